#pragma once

#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>

namespace tvl {

class AgentCharacter;

// The character's own window: frameless, above the others, never focused (the tutorial
// helper types into dialogs while it shows). Translucent where a compositor draws it,
// shaped from the frame's alpha elsewhere.
class AgentWindow : public QWidget {
    Q_OBJECT
public:
    explicit AgentWindow(AgentCharacter* owner);
    void setFrame(const QImage& image);

protected:
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    AgentCharacter* m_owner;
    QImage m_image;
    qint64 m_maskKey = 0;
    bool m_shaped = false;
    bool m_dragging = false;
    bool m_dragged = false;
    QPoint m_grab;
};

// A speech or thought balloon beside the character, shown as a tool tip is.
class AgentBalloon : public QWidget {
    Q_OBJECT
public:
    AgentBalloon();
    // shown: the words heard so far; full: the whole sentence, which decides the size.
    void setContent(const QString& shown, const QString& full, bool thought);
    // Places the balloon above the character (below it near the top of the screen).
    void placeNear(const QRect& character);
    QString text() const { return m_text; }
    bool thought() const { return m_thought; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QPainterPath shape() const;
    QString m_text;
    QString m_fullText;
    bool m_thought = false;
    bool m_tailDown = true;
    int m_tailX = 40;
    QRect m_textRect;
};

} // namespace tvl
