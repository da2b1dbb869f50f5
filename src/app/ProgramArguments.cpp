#include "ProgramArguments.h"

#include "InstallCheck.h"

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

// The options every Qt program takes (with one dash or two). A desktop session restarts the
// program with "-session", and a user may choose a style or a display; they must not be refused.
constexpr std::array QtOptionsWithValue{"platform",
                                        "platformpluginpath",
                                        "platformtheme",
                                        "plugin",
                                        "qwindowgeometry",
                                        "qwindowtitle",
                                        "qwindowicon",
                                        "session",
                                        "display",
                                        "geometry",
                                        "title",
                                        "icon",
                                        "name",
                                        "style",
                                        "stylesheet"};
constexpr std::array QtSwitches{"reverse", "widgetcount", "sync", "nograb", "dograb", "testability"};
// Options Qt also takes in the form -name=value.
constexpr std::array QtOptionsWithEquals{"style", "stylesheet", "qmljsdebugger"};

template <std::size_t N> bool isOneOf(const QString& name, const std::array<const char*, N>& names)
{
    for (const char* n : names)
        if (name == QLatin1String(n))
            return true;
    return false;
}

// The name of a Qt option without its dashes, or nothing for an argument that is no option.
QString qtOptionName(const QString& arg)
{
    if (arg.startsWith(QLatin1String("--")))
        return arg.mid(2);
    if (arg.startsWith(QLatin1Char('-')))
        return arg.mid(1);
    return {};
}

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
            if (out.answer == Answer::Start)
                out.answer = own->answer;
            continue;
        }
        const QString name = qtOptionName(arg);
        if (isOneOf(name, QtSwitches)) {
            out.qtOptions << arg;
            continue;
        }
        if (isOneOf(name, QtOptionsWithValue) && i + 1 < args.size()) {
            out.qtOptions << arg << args.at(i + 1);
            ++i;
            continue;
        }
        const qsizetype equals = name.indexOf(QLatin1Char('='));
        if (equals > 0 && isOneOf(name.left(equals), QtOptionsWithEquals)) {
            out.qtOptions << arg;
            continue;
        }
        if (QFileInfo::exists(base.absoluteFilePath(arg))) {
            out.files << arg;
            continue;
        }
        // The first mistake is the one named; nothing else of the line is done.
        if (out.unknownOption.isEmpty())
            out.unknownOption = arg;
    }
    if (!out.unknownOption.isEmpty())
        out.answer = Answer::UnknownOption;
    return out;
}

} // namespace tvl
