#include "Mdl_Mouse.h"

#include "Clock.h"
#include "HelperLink.h"

#include <algorithm>
#include <climits>

namespace tvl {

namespace {

bool stopped(const MouseHost& host)
{
    return host.StopRequested && host.StopRequested();
}

void pace(qint32 delayMs, const MouseHost& host)
{
    const quint32 t0 = CoarseTick();
    while (qint64(quint32(CoarseTick() - t0)) < qint64(delayMs)) {
        if (host.Pump)
            host.Pump();
    }
}

// One leg: positions from `from` towards `to` by `step` while the target is not passed.
bool leg(qint64 from, qint64 to, qint64 step, const std::function<void(qint64)>& place, qint32 delayMs,
         const MouseHost& host)
{
    for (qint64 v = from; step > 0 ? v <= to : v >= to; v += step) {
        place(v);
        pace(delayMs, host);
        if (stopped(host))
            return false;
    }
    return true;
}

int xButton(quint8 button)
{
    switch (button) {
    case quint8(MouseButton::Left):
        return 1;
    case quint8(MouseButton::Middle):
        return 2;
    case quint8(MouseButton::Right):
        return 3;
    default:
        return 0;
    }
}

void press(quint8 button, bool down, const MouseHost& host)
{
    const int b = xButton(button);
    if (b != 0 && host.Pointer)
        host.Pointer->button(b, down);
}

} // namespace

quint32 CoarseTick()
{
    return clock().tickCount() & ~(kCoarseTickMs - 1);
}

bool MoveMouse(int X, int Y, qint32 DelayMs, qint32 StepPx, const MouseHost& host)
{
    if (!host.Pointer)
        return false;
    QPoint c;
    if (!host.Pointer->position(&c))
        c = QPoint(X, Y);
    const qint64 step = StepPx < 1 ? 1 : StepPx;
    const qint64 cx = c.x(), cy = c.y();
    const qint64 hs = X > cx ? step : -step;
    const qint64 vs = Y > cy ? step : -step;
    PointerDevice* p = host.Pointer;
    // Positions are clamped into int before they reach the device; the arithmetic is 64-bit so
    // a huge step cannot wrap around.
    auto clampInt = [](qint64 v) { return int(std::clamp<qint64>(v, INT_MIN, INT_MAX)); };
    if (!leg(
            cy, Y, vs, [&](qint64 yi) { p->moveTo(int(cx), clampInt(yi)); }, DelayMs, host))
        return false;
    if (!leg(
            cx, X, hs, [&](qint64 xi) { p->moveTo(clampInt(xi), Y); }, DelayMs, host))
        return false;
    p->moveTo(X, Y);
    return true;
}

void MouseButtonDown(quint8 Button, const MouseHost& host)
{
    if (!stopped(host))
        press(Button, true, host);
}

// A release is never skipped: a drag stopped half way must not leave the button held.
void MouseButtonUp(quint8 Button, const MouseHost& host)
{
    press(Button, false, host);
}

void MouseClick(quint8 Button, const MouseHost& host)
{
    if (stopped(host))
        return;
    press(Button, true, host);
    press(Button, false, host);
}

MouseHost tutorialMouse(std::function<bool()> stopRequested)
{
    return MouseHost{&x11Pointer(), std::move(stopRequested), [] { PumpEventsBriefly(); }};
}

} // namespace tvl
