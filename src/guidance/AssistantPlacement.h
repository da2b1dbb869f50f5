#pragma once

#include "TutorialSeams.h"

#include <QPoint>

class QWidget;

namespace tvl {

// Where a lesson puts the assistant: aside while it works where the character stands, back
// afterwards, and out of the player's way once the lesson is over.
class AssistantPlacement {
public:
    // actions is not owned and must outlive this.
    explicit AssistantPlacement(const TutorialActions& actions) : m_actions(actions) {}

    // Where the character stands as a part begins: the place it steps back to.
    void remember();
    void stepAside(bool jump);
    void stepBack(bool jump);
    // The player is back on the screen: its buttons and lists are the user's next click, so
    // the character moves beside it when it stands over it.
    void offPlayer(const QWidget* player);

private:
    const TutorialActions& m_actions;
    QPoint m_saved;
    bool m_haveSaved = false;
};

} // namespace tvl
