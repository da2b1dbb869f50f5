#pragma once

#include <QLabel>

namespace tvl {

// The status bar's hint panel: text() keeps the whole hint; a hint wider than the panel is shown
// up to the last whole word that fits, followed by an ellipsis.
class HintLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    // What the panel shows at its present width.
    QString shownText() const;
    // The panel takes the room the status bar gives it; a long hint never widens the window.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
};

} // namespace tvl
