#pragma once

#include <functional>
#include <memory>

namespace tvl {

class SystemSound;

// The desktop's system sounds (libcanberra); deviceFound is asked before the sound layer is
// first opened, and nothing is played while it says no.
std::unique_ptr<SystemSound> makeDesktopSound(std::function<bool()> deviceFound);

// Installs the desktop implementations of the Shell and SystemSound seams and the runner of the
// desktop cache programs. The programs call this once at start-up; tests never do, so they open
// nothing, run nothing and stay silent.
void installDesktopServices();

} // namespace tvl
