#pragma once

#include <cstdint>

namespace tvl {

// The one process-wide uniform generator in [0, 1). It is never seeded from the clock, so
// every run draws the same sequence (noise bits, idle animations, the first tip).
class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual double next() = 0;
};

RandomSource& randomSource();
void setRandomSource(RandomSource* r); // not owned; nullptr restores the process generator

// The process generator: a fixed-seed 64-bit generator; resetRandom() starts its sequence anew.
void resetRandom();

} // namespace tvl
