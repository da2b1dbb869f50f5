/*
 * Sorts the command-line arguments, left to right, into files, Qt's options and one of the
 * program's own answers, without needing an application object. Own options come from a fixed
 * table. Qt's options are classified elsewhere, and one that takes a value also takes the argument
 * after it.
 */
#include "ProgramArguments.h"

#include "InstallCheck.h"
#include "QtOptions.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <array>

namespace tvl {

namespace {

struct OwnOption {
    const char* name;
    ProgramArguments::Answer answer;
};

constexpr std::array OwnOptions{
    OwnOption{"--help", ProgramArguments::Answer::Help},
    OwnOption{"-h", ProgramArguments::Answer::Help},
    OwnOption{"--version", ProgramArguments::Answer::Version},
    OwnOption{InstallCheckOption, ProgramArguments::Answer::CheckInstall},
};

} // namespace

ProgramArguments ParseProgramArguments(const QStringList& args, const QString& workingDir)
{
    using Answer = ProgramArguments::Answer;
    ProgramArguments out;
    const QDir base(workingDir);
    bool onlyFiles = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (onlyFiles || !arg.startsWith(QLatin1Char('-'))) {
            out.files << arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            onlyFiles = true;
            continue;
        }
        const auto own = std::find_if(OwnOptions.begin(), OwnOptions.end(),
                                      [&arg](const OwnOption& o) { return arg == QLatin1String(o.name); });
        if (own != OwnOptions.end()) {
            // Only the first own option sets the answer, and later ones are skipped.
            if (out.answer == Answer::Start)
                out.answer = own->answer;
            continue;
        }
        const QtOptionKind qt = ClassifyQtOption(arg);
        if (qt == QtOptionKind::Switch || qt == QtOptionKind::WithEquals) {
            out.qtOptions << arg;
            continue;
        }
        // A value-taking Qt option in last place has no value, so it falls through to the file
        // check.
        if (qt == QtOptionKind::WithValue && i + 1 < args.size()) {
            out.qtOptions << arg << args.at(i + 1);
            ++i;
            continue;
        }
        // Looked up relative to workingDir, but kept in the list exactly as given.
        if (QFileInfo::exists(base.absoluteFilePath(arg))) {
            out.files << arg;
            continue;
        }
        // The first mistake is the one named; nothing else of the line is done.
        if (out.unknownOption.isEmpty())
            out.unknownOption = arg;
    }
    // An unknown option outranks any own option met before it, even one such as --help.
    if (!out.unknownOption.isEmpty())
        out.answer = Answer::UnknownOption;
    return out;
}

} // namespace tvl
