#include "AgentControl.h"
#include "AppPaths.h"
#include "CommandLine.h"
#include "DesktopServices.h"
#include "Frm_Main.h"
#include "Frm_Splash.h"
#include "GraphicalDisplay.h"
#include "HandOverQueue.h"
#include "InstallCheck.h"
#include "Mdl_Agent.h"
#include "Mdl_Forms.h"
#include "Mdl_Opts.h"
#include "ProgramArguments.h"
#include "ProgramInfo.h"
#include "Prompter.h"
#include "Shell.h"
#include "SingleInstance.h"
#include "StartupId.h"
#include "WidgetPrompter.h"
#include "WindowRequests.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr char kUsage[] =
    "Usage: tarvelon [--] [FILE]...\n"
    "       tarvelon --check-install\n"
    "       tarvelon --help | --version\n"
    "\n"
    "Hides files inside uncompressed 24- and 32-bit bitmap images and gets them back.\n"
    "\n"
    "The FILEs are opened as a file manager hands them over: a bitmap (.bmp) asks whether it is\n"
    "the source, key or encrypted image, a session (.tvls) loads, a stegosystem configuration\n"
    "(.tvlc) or a key file (.tvlk) loads after a question, and any other file joins the contents\n"
    "to be hidden. Only names with exactly one dot are opened: \"notes\" and \"archive.tar.gz\" are\n"
    "skipped. When Tarvelon already runs for this user, the files go to that window and this\n"
    "start ends; when that window does not answer, this start says so and ends with exit status\n"
    "1. A FILE whose name starts with \"-\" is taken as a file when it exists; after \"--\" every\n"
    "argument is a FILE.\n"
    "\n"
    "  --check-install  check that the program finds its help, key file, character and icons,\n"
    "                   and tell whether its desktop files are installed; exit status 0 when\n"
    "                   everything is found. Needs no display and touches no file.\n"
    "  --help, -h       show this text\n"
    "  --version        show the version\n"
    "\n"
    "Of several options the first one answers. Qt's own options (such as -style) go to Qt; any\n"
    "other option ends the program with exit status 2.\n"
    "\n"
    "The window needs a graphical display; without one the program says so and ends with exit\n"
    "status 1. Unless a platform is chosen (-platform, QT_QPA_PLATFORM), it opens on the X\n"
    "display named by -display or DISPLAY, in a Wayland session through XWayland, and on\n"
    "Wayland only where no X server answers: the tutorial lessons work only on X.\n";

} // namespace

int main(int argc, char* argv[])
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    // Answered before anything starts: nothing is handed over or written, and no display is needed.
    const tvl::ProgramArguments parsed = tvl::ParseProgramArguments(args, QDir::currentPath());
    switch (parsed.answer) {
    case tvl::ProgramArguments::Answer::Help:
        std::fputs(kUsage, stdout);
        return 0;
    case tvl::ProgramArguments::Answer::Version:
        tvl::PrintVersion("tarvelon");
        return 0;
    case tvl::ProgramArguments::Answer::UnknownOption:
        std::fprintf(stderr, "tarvelon: unknown option '%s'\n\n%s", qPrintable(parsed.unknownOption), kUsage);
        return 2;
    case tvl::ProgramArguments::Answer::CheckInstall:
    case tvl::ProgramArguments::Answer::Start:
        break;
    }
    // The check shows no window and needs no display. Without a GUI application object it also
    // touches no file: the GUI's start makes a runtime folder where XDG_RUNTIME_DIR is unset.
    if (parsed.answer == tvl::ProgramArguments::Answer::CheckInstall) {
        int coreArgc = 1;
        QCoreApplication core(coreArgc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("Tarvelon"));
        QCoreApplication::setApplicationName(QStringLiteral("Tarvelon"));
        return tvl::RunInstallCheck();
    }
    // Without a display the window cannot start: said plainly, before Qt would abort.
    if (const QString missing = tvl::MissingDisplayReason(parsed.qtOptions); !missing.isEmpty()) {
        tvl::SayDisplayNeeded("tarvelon", missing);
        return tvl::kNoDisplayExitCode;
    }
    // The application object sees Qt's own options and nothing else: a file named like one of
    // them after "--" stays a file. Where the user chose no platform, an X display is used
    // whenever one answers (XWayland in a Wayland session): the lessons work only there.
    // Wayland comes next, so the window still opens where no X server answers.
    tvl::ShareDisplayOption(parsed.qtOptions);
    QStringList qtOptions = parsed.qtOptions;
    if (const QString platform = tvl::PlatformWhereNoneChosen(parsed.qtOptions); !platform.isEmpty())
        qtOptions << QStringLiteral("-platform") << platform;
    std::vector<QByteArray> qtArgs{QByteArray(argv[0])};
    for (const QString& option : qtOptions)
        qtArgs.push_back(option.toLocal8Bit());
    std::vector<char*> qtArgv;
    for (QByteArray& a : qtArgs)
        qtArgv.push_back(a.data());
    qtArgv.push_back(nullptr);
    int qtArgc = int(qtArgs.size());
    // The desktop's id of this start: read before Qt, which takes it out of the environment
    // to end the launch of a first start itself, once its first window shows. A later start
    // shows none: the running program ends its launch, or this start does where the running
    // one is of an earlier build.
    const QString startupId = tvl::StartupIdFromBytes(qgetenv("DESKTOP_STARTUP_ID"));
    auto displayGuard = std::make_unique<tvl::DisplayFailureGuard>("tarvelon");
    QApplication app(qtArgc, qtArgv.data());
    displayGuard.reset();
    // Not for the programs we start (the next start, the fault courier): they would claim this
    // launch as their own. Qt leaves it set away from X11.
    qunsetenv("DESKTOP_STARTUP_ID");
    // The program ends through the main window's shutdown. A start-up question answered before
    // the main window shows would otherwise be the "last window" and end the program at once.
    QApplication::setQuitOnLastWindowClosed(false);
    QCoreApplication::setOrganizationName(QStringLiteral("Tarvelon"));
    QCoreApplication::setApplicationName(QStringLiteral("Tarvelon"));

    tvl::installDesktopServices();
    tvl::installScreenSizeHook();
    static tvl::WidgetPrompter widgetPrompter;
    tvl::setPrompter(&widgetPrompter);

    // A later start hands its files to the running program and ends before it shows anything
    // or touches the folders and files that belong to the running one.
    const QStringList commandLine = tvl::CommandLinePathsFromArguments(parsed.files, QDir::currentPath());
    tvl::SingleInstance instance;
    if (!instance.IsFirstInstance(commandLine, startupId)) {
        if (instance.role() == tvl::SingleInstance::Role::HandedOver) {
            if (!instance.startupIdHandedOver())
                tvl::WindowRequests::endStartup(startupId);
            return 0;
        }
        // Not handed over: said where a terminal shows it and where a file manager's user sees
        // it, never an end in silence that looks like success.
        std::fprintf(stderr, "tarvelon: %s\n", qPrintable(instance.errorString()));
        tvl::prompter().message(instance.errorString(), tvl::MsgIcon::Critical);
        return 1;
    }

    // A later start may hand its files over while the splash is still up: they wait here, in
    // order, until the window has started.
    tvl::HandOverQueue handOvers;
    QObject::connect(&instance, &tvl::SingleInstance::handOverReceived, &handOvers,
                     &tvl::HandOverQueue::enqueue);

    QString error;
    if (!tvl::AppPaths::ensureUserDirs(&error)) {
        tvl::prompter().message(error, tvl::MsgIcon::Critical);
        return 1;
    }

    // The main window reads the options as it builds itself, so it is made once the splash has
    // loaded them.
    std::unique_ptr<tvl::Frm_Main> window;
    tvl::Frm_Splash splash;
    QObject::connect(&splash, &tvl::Frm_Splash::unloaded, &app, [&] {
        window = std::make_unique<tvl::Frm_Main>();
        tvl::WidgetPrompter::setOwner(window.get());
        tvl::Frm_Main::StartupServices services;
        services.instance = &instance;
        services.handOvers = &handOvers;
        services.commandLine = commandLine;
        services.guidanceWindows = true;
        services.openInNextStart = [](const QStringList& paths) {
            tvl::shell().startProgram(QCoreApplication::applicationFilePath(),
                                      QStringList{QStringLiteral("--")} + paths);
        };
        services.makeAgent = [] { return new tvl::AgentControl(tvl::AgentCharsFolder(), tvl::makeDesktopSpeech()); };
        if (window->Form_Load(services))
            window->show();
    });
    splash.Form_Load();
    const int code = app.exec();
    tvl::WidgetPrompter::setOwner(nullptr);
    return code;
}
