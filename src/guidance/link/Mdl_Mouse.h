#pragma once

#include "PointerDevice.h"

#include <QtGlobal>

#include <functional>

namespace tvl {

enum class MouseButton : quint8 { Left = 0, Middle = 1, Right = 2 };

// What the mouse routines work with. Both programs pass their own stop test: the main program
// its lesson's IsStopRequested, the tutorial helper a test that ends its run.
struct MouseHost {
    PointerDevice* Pointer = nullptr;
    std::function<bool()> StopRequested;
    // Lets pending events through once (and may sleep a moment so a wait does not spin).
    std::function<void()> Pump;
};

// The pacing clock: the millisecond tick counter in steps of 16 ms, as coarse as the one the
// lessons were timed on, so a delay of 1 ms holds each position until the next step.
quint32 CoarseTick();
inline constexpr quint32 kCoarseTickMs = 16;

// Stepped move to (X, Y): first up or down in the start column, then sideways on the target
// row, then onto the target. False when a stop was requested on the way (the cursor then stays
// where the last step put it).
bool MoveMouse(int X, int Y, qint32 DelayMs, qint32 StepPx, const MouseHost& host);

// Once a stop is requested no button goes down and no click is made (a release still goes
// through); buttons other than Left, Middle and Right do nothing.
void MouseButtonDown(quint8 Button, const MouseHost& host);
void MouseButtonUp(quint8 Button, const MouseHost& host);
void MouseClick(quint8 Button, const MouseHost& host);

// The main program's host: the real pointer, the lesson's stop test, the event loop.
MouseHost tutorialMouse(std::function<bool()> stopRequested);

} // namespace tvl
