#pragma once

#include "Clock.h"

namespace tvl::test {

// A tick counter the test moves by hand; step > 0 also moves it on every read.
class FakeClock final : public Clock {
public:
    FakeClock() { setClock(this); }
    ~FakeClock() override { setClock(nullptr); }
    quint32 tickCount() override
    {
        const quint32 t = now;
        now += step;
        return t;
    }
    quint32 now = 0xFFFFF000u; // close to the wrap, as a long-running system is
    quint32 step = 0;
};

} // namespace tvl::test
