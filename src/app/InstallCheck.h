#pragma once

#include <QStringList>

namespace tvl {

// "--check-install": checks that the shipped data the program needs at start is where the path
// resolver finds it (help documents, the default key file, the default character, the icons,
// the tutorial helper program),
// prints one line per item to standard output and returns the exit code: 0 when all are there.
// It also tells whether the installation's desktop files cover the own file types.
// Used by packagers and the install test; it starts no window and touches no user file.
inline constexpr char InstallCheckOption[] = "--check-install";
int RunInstallCheck();

} // namespace tvl
