#include "AgentControl.h"
#include "AppPaths.h"
#include "CommandLine.h"
#include "DesktopServices.h"
#include "Frm_Main.h"
#include "Frm_Splash.h"
#include "HandOverQueue.h"
#include "InstallCheck.h"
#include "Mdl_Agent.h"
#include "Mdl_Forms.h"
#include "Mdl_Opts.h"
#include "ProgramInfo.h"
#include "Prompter.h"
#include "SingleInstance.h"
#include "WidgetPrompter.h"

#include <QApplication>
#include <QDir>

#include <cstring>
#include <memory>

namespace {

constexpr char kUsage[] =
    "Usage: tarvelon [FILE]...\n"
    "       tarvelon --check-install\n"
    "       tarvelon --help | --version\n"
    "\n"
    "Hides files inside uncompressed 24- and 32-bit bitmap images and gets them back.\n"
    "\n"
    "The FILEs are opened as a file manager hands them over: a bitmap (.bmp) asks whether it is\n"
    "the source, key or encrypted image, a session (.tvls) loads, a stegosystem configuration\n"
    "(.tvlc) or a key file (.tvlk) loads after a question, and any other file joins the contents\n"
    "to be hidden. When Tarvelon already runs for this user, the files go to that window and this\n"
    "start ends.\n"
    "\n"
    "  --check-install  check that the program finds its help, key file, character and icons,\n"
    "                   and tell whether its desktop files are installed; exit status 0 when\n"
    "                   everything is found. Needs no display and touches no file.\n"
    "  --help           show this text\n"
    "  --version        show the version\n";

} // namespace

int main(int argc, char* argv[])
{
    // Answered before anything starts: nothing is handed over or written.
    if (tvl::AnswerHelpOrVersion(argc, argv, "tarvelon", kUsage))
        return 0;
    // The check shows no window, so it runs without a display too.
    const bool checkInstall = argc == 2 && std::strcmp(argv[1], tvl::InstallCheckOption) == 0;
    if (checkInstall)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The program ends through the main window's shutdown. A start-up question answered before
    // the main window shows would otherwise be the "last window" and end the program at once.
    QApplication::setQuitOnLastWindowClosed(false);
    QCoreApplication::setOrganizationName(QStringLiteral("Tarvelon"));
    QCoreApplication::setApplicationName(QStringLiteral("Tarvelon"));

    // Checked before anything else: it must not hand over to a running program or touch files.
    if (checkInstall)
        return tvl::RunInstallCheck();

    tvl::installDesktopServices();
    tvl::installScreenSizeHook();
    static tvl::WidgetPrompter widgetPrompter;
    tvl::setPrompter(&widgetPrompter);

    // A later start hands its files to the running program and ends before it shows anything
    // or touches the folders and files that belong to the running one.
    const QStringList commandLine =
        tvl::CommandLinePathsFromArguments(app.arguments().mid(1), QDir::currentPath());
    tvl::SingleInstance instance;
    if (!instance.IsFirstInstance(commandLine)) {
        if (instance.role() == tvl::SingleInstance::Role::Failed) {
            tvl::prompter().message(instance.errorString(), tvl::MsgIcon::Critical);
            return 1;
        }
        return 0;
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
        services.makeAgent = [] { return new tvl::AgentControl(tvl::AgentCharsFolder(), tvl::makeDesktopSpeech()); };
        if (window->Form_Load(services))
            window->show();
    });
    splash.Form_Load();
    const int code = app.exec();
    tvl::WidgetPrompter::setOwner(nullptr);
    return code;
}
