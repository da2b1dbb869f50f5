#include "GraphicalDisplay.h"

#include "QtOptions.h"

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace tvl {

namespace {

// The names of a platform choice such as "wayland;xcb" or "xcb:option", lower-cased.
QStringList platformNames(const QString& chosen)
{
    QStringList names;
    for (const QString& part : chosen.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        names << part.section(QLatin1Char(':'), 0, 0).trimmed().toLower();
    return names;
}

bool displayOptionGiven(const QStringList& qtOptions)
{
    return !QtOptionValue(qtOptions, "display").isEmpty();
}

const char* g_program = nullptr;
QtMessageHandler g_previous = nullptr;
QStringList g_failures; // what Qt said about each display it could not open, in order

bool isDisplayFailure(const QString& text)
{
    return text.contains(QLatin1String("could not connect to display"), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("Failed to create wl_display"), Qt::CaseInsensitive);
}

void guardHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // Qt's platform plugins say why they cannot start, and Qt then tries the next platform of
    // the list: the reason is kept for the end, told only when no platform opened.
    if (type != QtFatalMsg && isDisplayFailure(text)) {
        g_failures << text.trimmed();
        return;
    }
    // Then it says that the plugin could not be loaded, or that the next one is not installed:
    // the display is what is missing.
    if (type != QtFatalMsg && !g_failures.isEmpty() &&
        (text.contains(QLatin1String("Could not load the Qt platform plugin"), Qt::CaseInsensitive) ||
         text.contains(QLatin1String("Could not find the Qt platform plugin"), Qt::CaseInsensitive)))
        return;
    if (type == QtFatalMsg && !g_failures.isEmpty() && g_program) {
        SayDisplayNeeded(g_program, g_failures.join(QLatin1String("; ")));
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(kNoDisplayExitCode);
    }
    if (g_previous)
        g_previous(type, context, text);
}

} // namespace

QString PlatformWhereNoneChosen(const QStringList& qtOptions)
{
    if (!ChosenQtPlatform(qtOptions).trimmed().isEmpty())
        return {};
    return QStringLiteral("xcb;wayland");
}

void ShareDisplayOption(const QStringList& qtOptions)
{
    const QString display = QtOptionValue(qtOptions, "display");
    if (!display.isEmpty())
        qputenv("DISPLAY", display.toLocal8Bit());
}

QString MissingDisplayReason(const QStringList& qtOptions)
{
    const bool x11 = !qEnvironmentVariableIsEmpty("DISPLAY") || displayOptionGiven(qtOptions);
    const QStringList names = platformNames(ChosenQtPlatform(qtOptions));
    if (names.isEmpty()) {
        if (x11 || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            return {};
        return QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set");
    }
    // Only a choice of X11 alone is certain to fail here; any other platform is tried.
    if (names == QStringList{QStringLiteral("xcb")} && !x11)
        return QStringLiteral("DISPLAY is not set");
    return {};
}

void SayDisplayNeeded(const char* program, const QString& reason)
{
    std::fprintf(stderr,
                 "%s: needs a graphical display: %s.\n"
                 "Start it in a desktop session (X11, or Wayland with XWayland).\n",
                 program, qPrintable(reason));
}

DisplayFailureGuard::DisplayFailureGuard(const char* program)
{
    g_program = program;
    g_failures.clear();
    g_previous = qInstallMessageHandler(guardHandler);
}

DisplayFailureGuard::~DisplayFailureGuard()
{
    qInstallMessageHandler(g_previous);
    g_previous = nullptr;
    g_program = nullptr;
    g_failures.clear();
}

} // namespace tvl
