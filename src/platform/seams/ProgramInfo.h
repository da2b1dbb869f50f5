#pragma once

namespace tvl {

// "--help" (or "-h") and "--version" of the three programs: the usage text, or the program's
// name and version, on standard output. Only as the sole argument, so a file of that name is
// still reached as "./--help". Called before any application object exists: neither needs a
// display. True when one of them was answered; the program then ends with exit status 0.
bool AnswerHelpOrVersion(int argc, char* argv[], const char* program, const char* usage);
// The program's name and version on standard output, as "--version" shows them.
void PrintVersion(const char* program);

} // namespace tvl
