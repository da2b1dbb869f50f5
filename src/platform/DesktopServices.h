#pragma once

namespace tvl {

// Installs the desktop implementations of the Shell and SystemSound seams. The programs call
// this once at start-up; tests never do, so they open nothing and stay silent.
void installDesktopServices();

} // namespace tvl
