/*
 * Starts the reporter window. Help and version are answered first, then the arguments are screened
 * so that only Qt's own options pass. A missing display is reported before QApplication is built,
 * and the window then runs until it signals programEnded.
 */
#include "DesktopServices.h"
#include "Frm_Reporter.h"
#include "GraphicalDisplay.h"
#include "ProgramInfo.h"
#include "QtOptions.h"
#include "WidgetPrompter.h"

#include <QApplication>

#include <cstdio>
#include <memory>

namespace {

constexpr char kUsage[] =
    "Usage: fault-courier\n"
    "       fault-courier --help | --version\n"
    "\n"
    "Fault Courier mails Tarvelon's error log, its options (without the string key) and a\n"
    "report on the system to technical support. Tarvelon starts it from Help > Fault\n"
    "Courier; it takes no files. The mail relay is set in [FaultCourier] of\n"
    "~/.config/Tarvelon/Tarvelon.ini.\n"
    "\n"
    "Qt's own options (such as -style) go to Qt; any other option ends the program with exit\n"
    "status 2. The window needs a graphical display; without one the program says so and\n"
    "ends with exit status 1.\n";

} // namespace

int main(int argc, char* argv[])
{
    // Answered without a display and without opening the window.
    if (tvl::AnswerHelpOrVersion(argc, argv, "fault-courier", kUsage))
        return 0;
    // Only Qt's options are taken; other arguments are not read.
    QStringList qtOptions;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        const tvl::QtOptionKind kind = tvl::ClassifyQtOption(arg);
        // A value option takes the next argument with it. When it comes last it has no value, so
        // it falls through and, starting with "-", is refused below.
        if (kind == tvl::QtOptionKind::WithValue && i + 1 < argc) {
            qtOptions << arg << QString::fromLocal8Bit(argv[++i]);
            continue;
        }
        if (kind == tvl::QtOptionKind::Switch || kind == tvl::QtOptionKind::WithEquals) {
            qtOptions << arg;
            continue;
        }
        // Arguments without a leading "-" are skipped, not refused.
        if (arg.startsWith(QLatin1Char('-'))) {
            std::fprintf(stderr, "fault-courier: unknown option '%s'\n\n%s", argv[i], kUsage);
            return 2;
        }
    }
    if (const QString missing = tvl::MissingDisplayReason(qtOptions); !missing.isEmpty()) {
        tvl::SayDisplayNeeded("fault-courier", missing);
        return tvl::kNoDisplayExitCode;
    }
    // The guard is held only while QApplication is being built and is released right after.
    auto displayGuard = std::make_unique<tvl::DisplayFailureGuard>("fault-courier");
    QApplication app(argc, argv);
    displayGuard.reset();
    QCoreApplication::setOrganizationName(QStringLiteral("Tarvelon"));
    QCoreApplication::setApplicationName(QStringLiteral("Fault Courier"));
    tvl::installDesktopServices();
    // Static, so the prompter outlives both the window and the application object.
    static tvl::WidgetPrompter widgetPrompter;
    tvl::setPrompter(&widgetPrompter);

    // The reporter reads no command line.
    tvl::reporter::Frm_Main window;
    tvl::WidgetPrompter::setOwner(&window);
    // Queued, so that a programEnded emitted before exec is still delivered once the event loop
    // runs and quits it.
    QObject::connect(&window, &tvl::reporter::Frm_Main::programEnded, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    // When Form_Load returns false, the program ends with status 0 without showing the window.
    if (!window.Form_Load())
        return 0;
    window.show();
    const int code = app.exec();
    // Cleared before the window is destroyed at the end of main.
    tvl::WidgetPrompter::setOwner(nullptr);
    return code;
}
