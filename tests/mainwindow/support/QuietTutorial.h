#pragma once

#include "Frm_Tutorial.h"

#include <QCoreApplication>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace tvl::test {

// A lesson's actions with everything outside the main window left out: no speech, no pointer,
// no helper, no input blocked. What the lesson says goes to onSay, when given.
inline TutorialActions quietActions(std::function<void(const QString&)> onSay = {})
{
    TutorialActions a;
    a.speak = [onSay](const QString& t, bool) {
        if (onSay)
            onSay(t);
    };
    a.waitSpeech = [] {};
    a.pause = [](int) {};
    a.hold = [](int) {};
    a.moveMouse = [](QPoint, int, int) { return true; };
    a.leftButton = [](int) {};
    a.runHelper = [](const QStringList&) { return true; };
    a.waitHelper = [] { return true; };
    a.assistantPos = [] { return std::optional<QPoint>(); };
    a.assistantWidth = [] { return 0; };
    a.moveAssistant = [](QPoint, bool) {};
    a.stopAssistant = [] {};
    a.pump = [] { QCoreApplication::processEvents(); };
    a.ensureSamples = [](QString*) { return true; };
    a.blockInput = [](bool) { return true; };
    a.windowsOnX11 = [] { return true; };
    return a;
}

} // namespace tvl::test
