#pragma once

namespace tvl {

// Installs the desktop implementations of the Shell and SystemSound seams and the runner of the
// desktop cache programs. The programs call this once at start-up; tests never do, so they open
// nothing, run nothing and stay silent.
void installDesktopServices();

} // namespace tvl
