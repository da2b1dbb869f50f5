/*
 * Answers "--help", "-h" and "--version" before any application object exists, printing the usage
 * text, or the program's name with TVL_VERSION, to standard output.
 */
#include "ProgramInfo.h"

#include <cstdio>
#include <cstring>

namespace tvl {

void PrintVersion(const char* program)
{
    std::printf("%s %s\n", program, TVL_VERSION);
}

bool AnswerHelpOrVersion(int argc, char* argv[], const char* program, const char* usage)
{
    // Any other count of arguments, extra ones included, leaves the answer to the program's own
    // parsing.
    if (argc != 2)
        return false;
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fputs(usage, stdout);
        return true;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        PrintVersion(program);
        return true;
    }
    return false;
}

} // namespace tvl
