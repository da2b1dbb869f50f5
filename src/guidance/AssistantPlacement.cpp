/*
 * Moves the assistant character through the pos, size and move calls of m_actions.assistant.
 * remember stores its position, and stepBack returns to that spot only after one has been stored.
 * stepAside moves it to an x equal to its own width, at the stored height. offPlayer moves it only
 * when it overlaps the player's frame, widened by a gap.
 */
#include "AssistantPlacement.h"

#include <QGuiApplication>
#include <QList>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace tvl {

void AssistantPlacement::remember()
{
    if (const std::optional<QPoint> p = m_actions.assistant.pos()) {
        m_saved = *p;
        m_haveSaved = true;
    }
}

void AssistantPlacement::stepAside(bool jump)
{
    // No position means there is nothing to move; before remember stores a point, m_saved.y() is
    // still its default value.
    if (m_actions.assistant.pos())
        m_actions.assistant.move(QPoint(m_actions.assistant.width(), m_saved.y()), jump);
}

void AssistantPlacement::stepBack(bool jump)
{
    if (m_haveSaved && m_actions.assistant.pos())
        m_actions.assistant.move(m_saved, jump);
}

void AssistantPlacement::offPlayer(const QWidget* player)
{
    const std::optional<QPoint> at = m_actions.assistant.pos();
    if (!at)
        return;
    const QSize size(m_actions.assistant.width(), m_actions.assistant.height());
    constexpr int kGap = 8;
    const QRect around = player->frameGeometry().adjusted(-kGap, -kGap, kGap, kGap);
    if (!QRect(*at, size).intersects(around))
        return;
    const QScreen* screen = player->screen() ? player->screen() : QGuiApplication::primaryScreen();
    const QRect free = screen ? screen->availableGeometry() : QRect();
    // Beside the player where there is room: left, right, above, below; else the side with
    // the most room, kept on the screen.
    const QList<QPoint> places{
        QPoint(around.left() - size.width(), around.top()),
        QPoint(around.right() + 1, around.top()),
        QPoint(around.left(), around.top() - size.height()),
        QPoint(around.left(), around.bottom() + 1),
    };
    QPoint to = places.first();
    bool fits = false;
    // Example: a player at the screen's left edge leaves no room on its left, so the right-hand
    // spot is taken if it fits there.
    for (const QPoint& p : places)
        if (free.isEmpty() || free.contains(QRect(p, size))) {
            to = p;
            fits = true;
            break;
        }
    if (!fits) {
        const int leftRoom = around.left() - free.left();
        const int rightRoom = free.right() - around.right();
        to = QPoint(
            leftRoom >= rightRoom ? free.left() : free.right() + 1 - size.width(),
            std::clamp(around.top(), free.top(), std::max(free.top(), free.bottom() + 1 - size.height())));
    }
    m_actions.assistant.move(to, true);
}

} // namespace tvl
