/*
 * Sorts command-line arguments into Qt's own options by name, after stripping one or two dashes,
 * and reads option values from a list of them. ClassifyQtOption checks switches first, then
 * options that take the next argument, then the attached name=value forms. QtOptionValue walks the
 * list, pairing each value-taking option with the argument after it. ChosenQtPlatform falls back
 * to the environment.
 */
#include "QtOptions.h"

#include <array>

namespace tvl {

namespace {

// Names are compared after the dashes are stripped, so "-style" and "--style" both match. "style"
// and "stylesheet" also sit in the equals list for their attached form.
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

// The name of an option without its dashes, or nothing for an argument that is no option.
QString optionName(const QString& arg)
{
    if (arg.startsWith(QLatin1String("--")))
        return arg.mid(2);
    if (arg.startsWith(QLatin1Char('-')))
        return arg.mid(1);
    return {};
}

} // namespace

QtOptionKind ClassifyQtOption(const QString& arg)
{
    const QString name = optionName(arg);
    if (name.isEmpty())
        return QtOptionKind::None;
    if (isOneOf(name, QtSwitches))
        return QtOptionKind::Switch;
    if (isOneOf(name, QtOptionsWithValue))
        return QtOptionKind::WithValue;
    const qsizetype equals = name.indexOf(QLatin1Char('='));
    // equals > 0 rules out a bare "-=x". For example, "--style=fusion" gives the name
    // "style=fusion" and the prefix "style", hence WithEquals.
    if (equals > 0 && isOneOf(name.left(equals), QtOptionsWithEquals))
        return QtOptionKind::WithEquals;
    return QtOptionKind::None;
}

QString QtOptionValue(const QStringList& qtOptions, const char* name)
{
    QString value;
    // i + 1 < size skips a value-taking option at the very end, which has no value. For example,
    // {"-platform","xcb","-platform","wayland"} yields "wayland", the last one.
    for (qsizetype i = 0; i + 1 < qtOptions.size(); ++i) {
        if (ClassifyQtOption(qtOptions.at(i)) != QtOptionKind::WithValue)
            continue;
        if (optionName(qtOptions.at(i)) == QLatin1String(name))
            value = qtOptions.at(i + 1);
        ++i; // a value is never an option
    }
    return value;
}

QString ChosenQtPlatform(const QStringList& qtOptions)
{
    const QString chosen = QtOptionValue(qtOptions, "platform");
    return chosen.isEmpty() ? qEnvironmentVariable("QT_QPA_PLATFORM") : chosen;
}

} // namespace tvl
