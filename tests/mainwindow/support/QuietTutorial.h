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
    a.speech.speak = [onSay](const QString& t, bool) {
        if (onSay)
            onSay(t);
    };
    a.speech.waitSpeech = [] {};
    a.time.pause = [](int) {};
    a.time.hold = [](int) {};
    a.input.moveMouse = [](QPoint, int, int) { return true; };
    a.input.leftButton = [](int) {};
    a.helper.run = [](const QStringList&) { return true; };
    a.helper.wait = [] { return true; };
    a.assistant.pos = [] { return std::optional<QPoint>(); };
    a.assistant.width = [] { return 0; };
    a.assistant.move = [](QPoint, bool) {};
    a.assistant.stop = [] {};
    a.time.pump = [] { QCoreApplication::processEvents(); };
    a.ensureSamples = [](QString*) { return true; };
    a.input.blockInput = [](bool) { return true; };
    a.screen.windowsOnX11 = [] { return true; };
    return a;
}

} // namespace tvl::test
