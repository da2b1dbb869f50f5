#pragma once

#include <QtGlobal>

namespace tvl {

// The millisecond tick counter. Elapsed times are differences modulo 2^32, as the program
// has always taken them.
class Clock {
public:
    virtual ~Clock() = default;
    virtual quint32 tickCount() = 0;
};

Clock& clock();
void setClock(Clock* c); // not owned; nullptr restores the monotonic clock

inline quint32 ticksSince(quint32 start) { return clock().tickCount() - start; }

} // namespace tvl
