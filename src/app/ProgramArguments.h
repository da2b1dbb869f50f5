#pragma once

#include <QString>
#include <QStringList>

namespace tvl {

// What tarvelon's command line asks for, decided before any application object exists, so that
// every answer that shows no window also needs no display.
struct ProgramArguments {
    enum class Answer {
        Start,         // start the window with the files
        Help,          // "--help" or "-h"
        Version,       // "--version"
        CheckInstall,  // "--check-install"
        UnknownOption, // an argument that looks like an option and is none
    };
    Answer answer = Answer::Start;
    // The first argument taken for an unknown option.
    QString unknownOption;
    // The files, as given, in order.
    QStringList files;
    // Qt's own options (with their values) in order: the application object takes them.
    QStringList qtOptions;
};

// Several of the program's options answer as the first one does. An argument that starts with
// "-" is a file when it names one that exists (relative to workingDir) and no option of ours or
// of Qt's; after "--" every argument is a file. Anything else that starts with "-" is an unknown
// option, whatever else the line holds.
ProgramArguments ParseProgramArguments(const QStringList& args, const QString& workingDir);

} // namespace tvl
