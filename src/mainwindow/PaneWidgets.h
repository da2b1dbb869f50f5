#pragma once

#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QStringList>
#include <QWidget>
#include <functional>

class QPainter;

namespace tvl {

// What one image pane shows: a source surface, the geometry of its image header, the zoom
// level (10 = actual size) and the scroll position in image pixels.
struct PaneView {
    const QImage* source = nullptr;
    int width = 0;
    int height = 0;
    int zoom = 10;
    int scrollX = 0;
    int scrollY = 0;
};

inline const QColor kPaneBackground{222, 235, 244};

// Draws a pane: background, then the image from (scrollX, scrollY) on, scaled by zoom / 10
// without smoothing, anchored at the pane's top-left corner.
void RenderPane(QPainter& p, const QSize& paneSize, const PaneView& view);

// An image pane: paints its view, takes dropped files as a copy and reports the right-button
// release.
class ImagePane : public QWidget {
    Q_OBJECT
public:
    explicit ImagePane(QWidget* parent = nullptr);
    // Asked at a drop whether the window can load an image now; unset: always.
    void setDropCheck(std::function<bool()> canTakeDrop) { m_canTakeDrop = std::move(canTakeDrop); }
    void setView(const PaneView& view);
    const PaneView& view() const { return m_view; }
    // While set, paint requests draw nothing (the window is being laid out).
    void setFrozen(bool frozen) { m_frozen = frozen; }

signals:
    void filesDropped(const QStringList& paths);
    // Files were dropped while the window could not load them; the source was told so.
    void dropRefused();
    void rightReleased(const QPoint& posInPane, bool rightButton);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    PaneView m_view;
    bool m_frozen = false;
    std::function<bool()> m_canTakeDrop;
};

// A label that can be clicked (the zoom caption resets the zoom).
class ClickLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
};

// The progress bar with the "P%    ETL ..." text drawn on top, white, centred at the top edge.
class TextProgressBar : public QProgressBar {
    Q_OBJECT
public:
    explicit TextProgressBar(QWidget* parent = nullptr);
    void setOverlayText(const QString& text);
    // The text as the bar shows it now.
    QString overlayText() const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString m_overlay;
    int m_overlayMax = 0; // the range and the value the text was written at
    int m_overlayValue = 0;
};

} // namespace tvl
