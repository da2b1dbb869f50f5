#include "ContentsAndOperations.h"
#include "Frm_Main.h"

#include "AppPaths.h"
#include "CommandLine.h"
#include "Frm_Error.h"
#include "Frm_Tutorial.h"
#include "HandOverQueue.h"
#include "ImageSlots.h"
#include "MainServices.h"
#include "Mdl_Agent.h"
#include "Mdl_AssocFile.h"
#include "Mdl_Key.h"
#include "Mdl_Main.h"
#include "Mdl_Opts.h"
#include "Mdl_Shortcut.h"
#include "Prompter.h"
#include "SettingsStore.h"
#include "SingleInstance.h"
#include "WindowRequests.h"
#include "clsCRC.h"
#include "clsZip.h"
#include "mZip.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>
#include <QTreeView>
#include <QWindow>

#include <algorithm>
#include <climits>
#include <exception>
#include <memory>
#include <utility>

namespace tvl {

namespace {

const QString CrLf = QStringLiteral("\r\n");

// How long a hand-over waits for the window manager to bring the window back before its files
// open regardless.
constexpr int kPresentWaitMs = 3000;
// How long the assistant's figure is looked after once the window is presented, how often, and
// how long a request for it is given before it is asked again.
constexpr int kFigureBackWaitMs = 3000;
constexpr int kFigureLookMs = 40;
constexpr int kFigureAskAgainMs = 500;

// How many owners stand between a window and the main window; -1 when it is not one of its own.
int ownerDepth(const QWindow* w, const QWindow* main)
{
    int depth = 0;
    for (const QWindow* p = w ? w->transientParent() : nullptr; p && depth < 16; p = p->transientParent()) {
        ++depth;
        if (p == main)
            return depth;
    }
    return -1;
}

QString unsavedEncImgPrompt()
{
    return QStringLiteral("The Encrypted Image has not been saved.") + CrLf +
           QStringLiteral("If you Quit the program now, you will lose it.") + CrLf +
           QStringLiteral("Would you like to Save the Encrypted Image, before proceeding?");
}

QString modifiedSessionPrompt()
{
    return QStringLiteral("Would you like to Save the changes made, to the current Session?");
}

// Only files: a folder or anything else a user put there is not ours to remove, and a link is
// removed as a link, never followed.
void deleteFilesIn(const QString& folder)
{
    const QDir dir(folder);
    if (!dir.exists())
        return;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(dir.filePath(name));
}

} // namespace

// The command-line files reach the window's own procedures through this adapter: the window's
// public state (Calculated) and its loaders (which return their status) share names with the
// interface's functions, so the window cannot take the interface itself.
class Frm_Main::CommandLineFiles final : public CommandLineTarget {
public:
    explicit CommandLineFiles(Frm_Main& w) : m(w) {}
    FileCheckResult CheckFile(const QString& path) override { return tvl::CheckFile(path, false); }
    void LoadKeyImg(const QString& path) override { m.openKeyImgFile(path); }
    // The questions about an unsaved encrypted image (and its configuration) come with both.
    void LoadEncImg(const QString& path) override { m.openEncImgFile(path); }
    // The window's list procedure takes its files from element 1 on, as its dialog gives them.
    void AddFilesInListTBE(const QStringList& paths) override
    {
        QStringList files{QString()};
        files += paths;
        m.AddFilesInListTBE(files);
    }
    void LoadSession(const QString& path) override { m.LoadSession(false, path); }
    bool LoadStegoConfig(const QString& path) override
    {
        if (m.isBusy())
            return false;
        QString key = m.Txt_Key->text();
        if (!mw::loadStegoConfig(path, key))
            return false;
        m.Txt_Key->setText(key);
        return true;
    }
    int LoadKeyFile(const QString& path) override
    {
        // The key table must not change under a running operation.
        if (m.isBusy())
            return -1;
        KeyFileInfo info;
        return tvl::LoadKeyFile(info, path, true);
    }
    bool Calculated() const override { return m.Calculated; }
    void ResetCalculated() override { m.ResetCalculated(); }
    void pStat(const QString& text) override { m.pStat(text); }

private:
    Frm_Main& m;
};

void Frm_Main::prepareStartup()
{
    m_cmdLineFiles = std::make_shared<CommandLineFiles>(*this);
    m_handOverFailures = std::make_shared<CommandLineFailures>();
    m_handOvers = new HandOverQueue(this);
    connect(m_handOvers, &HandOverQueue::openRequested, this, &Frm_Main::handOverRequested);
    m_handOverRetry = new QTimer(this);
    m_handOverRetry->setInterval(50);
    connect(m_handOverRetry, &QTimer::timeout, this, &Frm_Main::retryHeldHandOvers);
    m_closeRetry = new QTimer(this);
    m_closeRetry->setInterval(50);
    connect(m_closeRetry, &QTimer::timeout, this, &Frm_Main::retryPendingClose);
    // A hand-over the queue is to open in a moment presents the window then; should it be kept
    // back longer, the launch still ends soon.
    m_laterStartupEnd = new QTimer(this);
    m_laterStartupEnd->setSingleShot(true);
    m_laterStartupEnd->setInterval(1000);
    connect(m_laterStartupEnd, &QTimer::timeout, this, &Frm_Main::endLaterStartup);
}

bool Frm_Main::Form_Load(const StartupServices& services)
{
    m_services = services;
    if (m_services.handOvers && m_services.handOvers != m_handOvers) {
        delete m_handOvers;
        m_handOvers = m_services.handOvers;
        connect(m_handOvers, &HandOverQueue::openRequested, this, &Frm_Main::handOverRequested,
                Qt::UniqueConnection);
    }
    if (!m_services.screenSize)
        m_services.screenSize = [] {
            const QScreen* s = QGuiApplication::primaryScreen();
            return s ? s->size() : QSize(1024, 768);
        };
    if (!m_services.makeZip)
        m_services.makeZip = [] { return new clsZip; };
    if (!m_services.endProgram)
        m_services.endProgram = [] { QCoreApplication::exit(0); };

    try {
        m_CRC = std::make_shared<clsCRC>();

        InitWorkingPaths(); // the help file among them

        const QSize screen = m_services.screenSize();
        if (screen.width() < 800 || screen.height() < 600)
            ReportError(
                QStringLiteral("Invalid Screen Resolution %1x%2").arg(screen.width()).arg(screen.height()),
                QStringLiteral("Tarvelon is designed to run in Screen Resolutions, larger than 800x600. "
                               "You may change the Screen Resolution, from the Display Properties of the "
                               "Control Panel and on the 'Settings' Tab."),
                QString(), 0, false, true, this);

        // The archive reader's unexpected errors go to the error log and window, as every other.
        setZipErrorReporter([this](const QString& title, const QString& message, const QString& description,
                                   qint32 number) { ReportError(title, message, description, number, false, true, this); });
        m_zip.reset(m_services.makeZip());
        m_cZ = m_zip.get();
        if (!m_cZ) {
            ReportError(QStringLiteral("Unable to initialize Zip"), QString(), QString(), 0, false, false,
                        this);
            return failStartup();
        }

        setWindowTitle(ProductTitle);
        for (QTreeView* list : LstView_Contents)
            road::setListSorted(list, Opts.SortConLists);
        for (QMenu* popup : mnu_PopMenu)
            popup->hide();

        // Normally decided before the splash; a window started without that check makes it here.
        if (SingleInstance* si = m_services.instance) {
            if (si->role() == SingleInstance::Role::Unknown)
                si->IsFirstInstance(m_services.commandLine);
            if (si->role() != SingleInstance::Role::First) {
                // The working folders and the recent files belong to the running instance.
                uFlag = true;
                return failStartup();
            }
            connect(si, &SingleInstance::handOverReceived, m_handOvers, &HandOverQueue::enqueue,
                    Qt::UniqueConnection);
            connect(si, &SingleInstance::handOverReceived, this, &Frm_Main::presentOnArrival,
                    Qt::UniqueConnection);
        }
        m_ownsWorkingFolders = true;

        // The new session of this start: the working folders left by an earlier run emptied,
        // the key box filled from the options.
        emptyWorkingFolders();
        NewSession();

        LoadRecentFiles();
        BuildRecentMenu();

        // After the new session, so that it does not clear what the command line opens.
        OpenCommandLineFiles(m_services.commandLine, *m_cmdLineFiles);

        AssociateFiles();

        SetMenuBitmaps();
        InitCommonCtrls();

        if (!startAssistantSteps())
            return failStartup();

        UpdateSendToShortcut(Opts.AddSendTo, QCoreApplication::applicationFilePath());

        startupGuidance();

        if (m_services.speak)
            WelcomeSpeech(m_services.speak);

        repairKeyFileOption();
    } catch (const std::exception& e) {
        ReportError(QStringLiteral("Error during Load of main"), QString(), QString::fromLocal8Bit(e.what()),
                    0, false, false, this);
        return failStartup();
    } catch (...) {
        ReportError(QStringLiteral("Error during Load of main"), QString(), QStringLiteral("Unknown error"),
                    0, false, false, this);
        return failStartup();
    }

    m_startupDone = true;
    m_handOvers->setReady(true);
    return true;
}

bool Frm_Main::failStartup()
{
    // A start-up that ends early leaves the recent-files list as the last run wrote it.
    m_recentLoaded = false;
    Form_Unload();
    return false;
}

bool Frm_Main::InitCommonCtrls()
{
    // Qt's widgets need no registration of control classes.
    return true;
}

void Frm_Main::WelcomeSpeech(const std::function<void(const QString& text, bool think)>& speak)
{
    const int n = SettingsStore::value(Setting::WelcomeSpeech).toInt();
    if (n < 0 || n >= 2)
        return;
    for (const char* line :
         {"Welcome to Tarvelon.",
          "You may read the Tips of the Day, and learn some Tips and Tricks about the program.",
          "From the Welcome Screen, you can Select the Tutorial Lessons, and Learn from Live Presentations, "
          "how to "
          "perform the Basic Tasks of the program.",
          "Another choice, is the Step by Step Wizard. You should use it, after you have watched the "
          "Tutorial "
          "Lessons. It will help you perform the Basic Tasks, with Step by Step Assistance and Guidance.",
          "If for any reason, you want Extensive Information or Help, on a subject, simply press the F1 key, "
          "on "
          "your keyboard."})
        speak(QString::fromLatin1(line), false);
    if (n == 0) {
        speak(QStringLiteral("Thank you, for choosing our program."), false);
        speak(QStringLiteral("This welcome speech, will be announced one more time, at the next startup."),
              true);
    } else {
        speak(QStringLiteral("Thank you, for choosing our program, once more."), false);
    }
    SettingsStore::setValue(Setting::WelcomeSpeech, n + 1);
}

void Frm_Main::repairKeyFileOption()
{
    if (CheckFile(Opts.KeyFile, false) == FileOk)
        return;
    Opts.KeyFile = AppPaths::programFile(QStringLiteral("key files/8bit key.tvlk"));
    mw::saveOptions();
}

void Frm_Main::emptyWorkingFolders()
{
    deleteFilesIn(TempDir);
    deleteFilesIn(DecryptedDir);
}

bool Frm_Main::saveSessionBeforeQuit()
{
    // A written session is no longer modified; a cancelled or failed save leaves it so.
    mnu_SaveSession_Click();
    return !SessionModified;
}

bool Frm_Main::askQuitQuestion(const QString& prompt, bool& option, const std::function<bool()>& save)
{
    bool doNotShow = false;
    const int choice = prompter().customBox(
        ProductTitle, prompt,
        {{1, QStringLiteral("&Yes")}, {0, QStringLiteral("&No")}, {2, QStringLiteral("&Cancel")}},
        MsgIcon::Exclamation, &doNotShow, false);
    if (doNotShow) {
        option = false;
        mw::saveOptions();
    }
    if (choice == 0)
        // Quitting after a save that failed or was cancelled would lose what the user meant to keep.
        return save();
    return choice == 1;
}

bool Frm_Main::Form_Unload()
{
    if (m_unloaded)
        return true;
    if (m_unloading)
        return false; // a second close while a quit question is open
    m_unloading = true;
    if (m_handOvers)
        m_handOvers->setReady(false);
    // A later start while the quit questions are open waits for their answer: its files open
    // here when the program keeps running, and in the later start itself when it ends.
    if (m_services.instance)
        m_services.instance->setTaking(false);
    auto keepRunning = [this] {
        m_unloading = false;
        if (m_services.instance)
            m_services.instance->setTaking(true);
        if (m_startupDone)
            retryHeldHandOvers();
        return false;
    };

    if (!uFlag) {
        if (!closeToolWindows())
            return keepRunning();
        if (!contents(1).isEmpty() && Img.ImgPath[EncryptedImage].isEmpty() && Encrypted &&
            Opts.PromptSEIonQuit && !askQuitQuestion(unsavedEncImgPrompt(), Opts.PromptSEIonQuit, [this] {
                return Cmd_EncImgSave_Click();
            }))
            return keepRunning();
        if (SessionModified && Opts.PromptSSonQuit &&
            !askQuitQuestion(modifiedSessionPrompt(), Opts.PromptSSonQuit,
                             [this] { return saveSessionBeforeQuit(); }))
            return keepRunning();
        assistantExitWait();
        SaveOptionsAtExit();
        // A start-up that ended before reading the list leaves the file as it was.
        if (m_recentLoaded)
            SaveRecentFiles();
        assistantUnload();
    }

    m_CRC.reset();
    for (int slot : {KeyImage, EncryptedImage, PreviewImage})
        Img.freeSurface(slot);
    m_cZ = nullptr;
    m_zip.reset();
    setZipErrorReporter({});

    // Only the running instance owns the working folders; a later start never touches them.
    if (m_ownsWorkingFolders && !uFlag)
        emptyWorkingFolders();
    if (m_services.instance)
        m_services.instance->ReleaseInstanceMutex();

    if (m_handOverRetry)
        m_handOverRetry->stop();
    if (m_closeRetry)
        m_closeRetry->stop();
    handOversToNextStart();
    endLaterStartup();
    m_presenting.reset();
    m_closePending = false;
    m_unloaded = true;
    m_unloading = false;
    if (m_services.endProgram)
        m_services.endProgram();
    return true;
}

bool Frm_Main::closeToolWindows()
{
    // The program's end closes them without their own questions: each is asked first, as its
    // own close box would ask, and one that stays open (its list kept, or a question of its own
    // still waiting) keeps the program running, in front where the user sees why.
    // The questions let events through: a window may go away while another one asks.
    QList<QPointer<QWidget>> tools;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && (w->objectName() == QLatin1String("Frm_ImgConverter") ||
                               w->objectName() == QLatin1String("Frm_CreateCompArcv")))
            tools << w;
    for (const QPointer<QWidget>& tool : tools) {
        if (!tool || !tool->isVisible())
            continue;
        tool->close();
        if (tool && tool->isVisible()) {
            tool->raise();
            tool->activateWindow();
            return false;
        }
    }
    return true;
}

void Frm_Main::closeRequested(QCloseEvent* e)
{
    if (m_unloaded) {
        e->accept();
        return;
    }
    // Closing now would free the images and buffers an operation works on: ask the operation to
    // stop and close once it has returned.
    if (isBusy()) {
        if (m_lockHeld)
            AbortRequest = true;
        m_closePending = true;
        m_closeRetry->start();
        e->ignore();
        return;
    }
    if (!Form_Unload()) {
        e->ignore();
        return;
    }
    e->accept();
}

void Frm_Main::retryPendingClose()
{
    if (isBusy())
        return;
    m_closeRetry->stop();
    m_closePending = false;
    // The request was for the operation that has just returned, not for the next one.
    AbortRequest = false;
    close();
}

bool Frm_Main::canOpenHandOver() const
{
    return m_startupDone && !m_unloading && !m_unloaded && !m_closePending && !isBusy() &&
           !lessonHoldsHandOvers();
}

bool Frm_Main::lessonHoldsHandOvers() const
{
    Frm_Tutorial* player = Frm_Tutorial::current();
    if (!m_lessonHolding && player && player->isLessonActive()) {
        // The lesson is given back before its player tells how it ended; the box that tells it
        // belongs to the lesson too.
        m_lessonHolding = player;
        connect(
            player, &Frm_Tutorial::lessonEnded, this, [this] { m_lessonHolding.clear(); },
            Qt::SingleShotConnection);
    }
    return bool(m_lessonHolding);
}

void Frm_Main::handOversToNextStart()
{
    // Files a later start handed over and the window took but never opened (it was busy, a
    // lesson played, or they arrived just before the quit): the later start has ended
    // believing them opened, so a new start of the program opens them.
    QStringList left;
    for (const QStringList& paths : std::as_const(m_heldHandOvers))
        left += paths;
    m_heldHandOvers.clear();
    if (m_handOvers)
        for (const QStringList& paths : m_handOvers->takeAll())
            left += paths;
    if (!left.isEmpty() && m_startupDone && m_ownsWorkingFolders && !uFlag && m_services.openInNextStart)
        m_services.openInNextStart(left);
}

void Frm_Main::openHandOver(const QStringList& paths)
{
    m_handOvers->enqueue(paths);
}

void Frm_Main::handOverRequested(const QStringList& paths)
{
    if (!canOpenHandOver()) {
        // Held in front of everything still in the queue, so the order stays as it arrived.
        m_heldHandOvers.append(paths);
        m_handOvers->setReady(false);
        m_handOverRetry->start();
        // The user sees at once that the program took the files, even when it opens them later;
        // a lesson keeps its windows as it placed them.
        if (m_startupDone && !m_unloading && !m_unloaded && !lessonHoldsHandOvers())
            presentForHandOver();
        endLaterStartup();
        return;
    }
    runHandOver(paths);
}

void Frm_Main::retryHeldHandOvers()
{
    if (!canOpenHandOver()) {
        if (!m_unloaded && !m_handOverRetry->isActive())
            m_handOverRetry->start();
        return;
    }
    m_handOverRetry->stop();
    while (!m_heldHandOvers.isEmpty()) {
        if (!runHandOver(m_heldHandOvers.takeFirst()))
            return;
        if (!canOpenHandOver()) {
            if (!m_unloaded)
                m_handOverRetry->start();
            return;
        }
    }
    m_handOvers->setReady(true);
}

bool Frm_Main::runHandOver(const QStringList& paths)
{
    // The user started us with these files: they see the window that takes them, and its
    // questions about them come up where the user is, not on a desktop left behind.
    if (!m_presenting) {
        presentForHandOver();
        m_presenting = QDeadlineTimer(kPresentWaitMs);
    }
    // Another start's presenting still waits for the window: this start's launch ends here.
    endLaterStartup();
    if (!shownToUser() && !m_presenting->hasExpired()) {
        m_heldHandOvers.prepend(paths);
        m_handOvers->setReady(false);
        m_handOverRetry->start();
        return false;
    }
    m_presenting.reset();
    ++m_openingHandOver;
    const auto opened = qScopeGuard([this] { --m_openingHandOver; });
    const std::shared_ptr<CommandLineFailures> failures = m_handOverFailures;
    OpenCommandLineFiles(paths, *m_cmdLineFiles, *failures);
    // Later starts that came while this one asked its questions open next: what none of them
    // could open is told in one box after the last, not in a box for each start.
    const bool moreNow = canOpenHandOver() && (!m_heldHandOvers.isEmpty() || m_handOvers->pendingCount() > 0);
    if (!moreNow)
        TellCommandLineFailures(*failures);
    return true;
}

void Frm_Main::presentForHandOver()
{
    if (isMinimized())
        showNormal();
    show();
    // A window the main window waits on (the welcome screen, the wizard, and a tip above them)
    // stays in front of it: they are brought forward after it, owners first.
    QList<QWidget*> windows{this};
    windows += windowsWaitingForUser();
    // Asked at the time of the user's start, with each window named as its answer; the
    // desktop's busy cursor for that start stops once they have been asked.
    if (m_laterStartupEnd)
        m_laterStartupEnd->stop();
    const QString startupId = std::exchange(m_laterStartup, QString());
    for (QWidget* w : windows)
        WindowRequests::presentToUser(w, startupId);
    WindowRequests::endStartup(startupId);
    figureBackWithWindow();
}

void Frm_Main::figureBackWithWindow()
{
    // The figure the user had with the window comes back with it: a manager leaving "show
    // desktop" for the window activated here keeps every other window put away (openbox), and
    // one asked for the figure before it has done so puts it away again. So the figure is asked
    // for once the window is back, again now and then while it stays away, for a few seconds at
    // most. One the user hid stays hidden.
    if (!AgentChar || !AgentChar->Visible())
        return;
    if (!m_figureBack) {
        m_figureBack = new QTimer(this);
        m_figureBack->setInterval(kFigureLookMs);
    }
    auto since = std::make_shared<QElapsedTimer>();
    since->start();
    auto askedAt = std::make_shared<qint64>(-kFigureAskAgainMs);
    m_figureBack->disconnect();
    connect(m_figureBack, &QTimer::timeout, this, [this, since, askedAt] {
        QWidget* figure = AgentChar && AgentChar->Visible() ? AgentChar->window() : nullptr;
        if (!figure || !figure->isVisible() || since->elapsed() > kFigureBackWaitMs ||
            WindowRequests::viewable(figure)) {
            m_figureBack->stop();
            return;
        }
        if (!WindowRequests::viewable(this) || since->elapsed() - *askedAt < kFigureAskAgainMs)
            return;
        *askedAt = since->elapsed();
        WindowRequests::giveBack(figure);
    });
    m_figureBack->start();
}

void Frm_Main::presentOnArrival(const QStringList& /*paths*/, const QString& startupId)
{
    noteLaterStartup(startupId);
    // Every start with files is the user asking for the window: it comes forward, with the
    // question or dialog holding it, even while an earlier hand-over still waits there (which
    // keeps this one queued). A lesson keeps its windows where it put them.
    if (!m_startupDone || m_unloading || m_unloaded || InTutorial) {
        endLaterStartup();
        return;
    }
    // A hand-over the queue delivers at once presents the window itself.
    if (m_openingHandOver > 0 || !m_heldHandOvers.isEmpty() || !m_handOvers->isReady())
        presentForHandOver();
}

void Frm_Main::noteLaterStartup(const QString& startupId)
{
    if (startupId.isEmpty())
        return;
    // One start's launch at a time is answered: an earlier one still open ends now.
    endLaterStartup();
    m_laterStartup = startupId;
    if (m_laterStartupEnd)
        m_laterStartupEnd->start();
}

void Frm_Main::endLaterStartup()
{
    if (m_laterStartupEnd)
        m_laterStartupEnd->stop();
    WindowRequests::endStartup(std::exchange(m_laterStartup, QString()));
}

bool Frm_Main::shownToUser() const
{
    if (!isVisible())
        return false;
    // A window manager may have put the window away without Qt knowing it.
    return WindowRequests::viewable(this);
}

QList<QWidget*> Frm_Main::windowsWaitingForUser() const
{
    QList<QWidget*> waiting;
    if (isEnabled() && !QApplication::activeModalWidget())
        return waiting;
    const QWindow* main = windowHandle();
    QList<QPair<int, QWidget*>> owned;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == this || !w->isVisible() || !w->windowHandle())
            continue;
        const Qt::WindowType type = w->windowType();
        if ((type != Qt::Window && type != Qt::Dialog) ||
            w->windowFlags().testAnyFlags(Qt::WindowDoesNotAcceptFocus | Qt::FramelessWindowHint))
            continue;
        const int depth = ownerDepth(w->windowHandle(), main);
        if (depth > 0)
            owned.append({depth, w});
        else if (w == QApplication::activeModalWidget())
            owned.append({INT_MAX, w}); // a modal window of no owner of ours still comes last, on top
    }
    // Owners first: a window in front of its owner is brought forward after it.
    std::stable_sort(owned.begin(), owned.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : owned)
        waiting << entry.second;
    return waiting;
}

} // namespace tvl
