#pragma once

#include "Commands.h"
#include "TutorialHost.h"

#include <QRect>

#include <optional>

class QWidget;

namespace tvl {

class Frm_Main;

// The one place that knows which widget each lesson target is: toolbar buttons through their
// actions' object names, the other windows and controls through theirs. A rename touches
// only this file.
class TutorialTargets {
public:
    explicit TutorialTargets(Frm_Main* window) : m_window(window) {}

    // The open image converter and options window, or null.
    static QWidget* imageConverter();
    static QWidget* optionsWindow();

    // The screen rectangle of the target in the screen's own pixels, as the X server and the
    // pointer count them; nothing when its window is not open or the row is not there.
    std::optional<QRect> rect(LessonTarget t) const;
    // The top-level window the target lies in; null when it is not open.
    QWidget* window(LessonTarget t) const;
    // Scrolls the encrypted-contents list to the row a target names.
    void reveal(LessonTarget t) const;

private:
    // The same in Qt's device-independent pixels.
    std::optional<QRect> logicalRect(LessonTarget t) const;
    QWidget* toolbarButton(Command command) const;
    Frm_Main* m_window;
};

} // namespace tvl
