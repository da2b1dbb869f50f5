#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace tvl {

class HelperLink;
enum class HelperTrouble : quint8;

// What a lesson does to the world outside the main window, in groups by what each stands for.
// The real ones by default; a test replaces the members it watches and leaves the rest empty,
// which the real ones fill.

// The assistant's voice.
struct TutorialSpeech {
    std::function<void(const QString& text, bool waitEnd)> speak;
    std::function<void()> waitSpeech;
};

// The pointer and keys the lesson plays, and the user's own input held back meanwhile.
struct TutorialInput {
    std::function<bool(QPoint target, int delay, int step)> moveMouse;
    // kind: 0 click, 1 down, 2 up of the left button; 3 a right click
    std::function<void(int kind)> leftButton;
    std::function<bool(bool on)> blockInput; // false when the input cannot be told apart
};

// The helper program that answers the dialogs a lesson opens.
struct TutorialHelper {
    std::function<bool(const QStringList& commands)> run;
    std::function<bool()> wait;
    std::function<void()> end;              // ends one still waiting for a dialog that did not come
    std::function<void()> stop;             // asks one at work to end, without waiting
    std::function<bool()> gaveUp;           // it ended without playing all its commands
    std::function<HelperTrouble()> trouble; // what went wrong with it, for the user
    std::function<bool()> atWork;           // one runs, or its last keys may still come
};

// The program's windows as the screen shows them, and the desktop around them.
struct TutorialScreen {
    // The window a target lies in, on the screen: brought to the front before the pointer goes
    // there; whether the screen shows it where the program has placed it (a window just
    // opened, or placed anew by a window manager, is not there yet); whether a click at a point
    // reaches it, nothing covering it there.
    std::function<void(QWidget* window)> bringToFront;
    // Above the other windows, the keyboard focus left where it is.
    std::function<void(QWidget* window)> raise;
    std::function<bool(QWidget* window)> windowShown;
    std::function<bool(QWidget* window, QPoint at)> clickReaches;
    // Whether the server stacks the first window above the second.
    std::function<bool(QWidget* upper, QWidget* lower)> stackedAbove;
    // Whether the pointer and the helper can reach this program's windows: only on an X
    // display (X11, or XWayland), where they play their input.
    std::function<bool()> windowsOnX11;
    // While a lesson plays the desktop is asked not to go idle: the lesson's own input does not
    // count as the user's everywhere, and its screen must not lock under it.
    std::function<void(bool on)> keepAwake;
};

// The animated assistant; no position without a character.
struct TutorialAssistant {
    std::function<std::optional<QPoint>()> pos;
    std::function<int()> width;
    std::function<int()> height;
    std::function<void(QPoint to, bool jump)> move;
    std::function<void()> stop;
};

// The lesson's time: its pauses, the events it lets through, and a stop asked for by a key.
struct TutorialTime {
    std::function<void(int ms)> pause; // skipped while fast-forwarding or stopping
    std::function<void(int ms)> hold;  // always blocks
    std::function<void()> pump;
    std::function<bool()> stopRequested;
};

struct TutorialActions {
    TutorialSpeech speech;
    TutorialInput input;
    TutorialHelper helper;
    TutorialScreen screen;
    TutorialAssistant assistant;
    TutorialTime time;
    std::function<bool(QString* error)> ensureSamples;

    // The real ones; blockInput is left to the player, which owns the blocker. The helper's
    // seams, the pauses and the stop test go through link, which outlives them.
    static TutorialActions real(const QString& helperPath, HelperLink& link);
    // Takes from `from` whatever is left out here.
    void fillFrom(const TutorialActions& from);
};

} // namespace tvl
