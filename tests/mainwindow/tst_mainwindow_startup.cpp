/*
 * Drives the main window's start-up and shutdown through Frm_Main::Form_Load with injected
 * StartupServices, so the screen size, the end of the program, the ZIP object, speech, the command
 * line and the instance check come from each test rather than from the platform. Each test builds
 * a TestEnv and a ScriptedPrompter, which records every message box and file dialog and answers
 * them from a queue. Many tests also hold an ErrorWindows guard that clicks OK on every error
 * window and keeps its caption. QuitWindow replaces the two saves that the quit questions can
 * call, so each data row picks their results and counts them. The counter m_ended, reset in init,
 * counts calls to the endProgram service and is how the tests tell whether the program ended.
 */
#include "AppPaths.h"
#include "ContentsFixture.h"
#include "Frm_Error.h"
#include "Frm_Main.h"
#include "HandOverQueue.h"
#include "ImageSlots.h"
#include "MainWindowFixture.h"
#include "Mdl_DTips.h"
#include "Mdl_Opts.h"
#include "ScriptedPrompter.h"
#include "SettingsStore.h"
#include "SingleInstance.h"
#include "TestEnv.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeView>
#include <QWindow>

#include <stdexcept>

using namespace tvl;
using test::ScriptedPrompter;

namespace {

// Answers every error window with OK and keeps its title.
struct ErrorWindows {
    // Installs the handler for as long as the guard lives, so an error window raised during a test
    // is answered at once instead of waiting for a user.
    ErrorWindows()
    {
        // The handler captures this, so it must be removed before the guard is destroyed; the
        // destructor does that.
        setErrorWindowHandler([this](Frm_Error& w) {
            // The caption is stored before OK is clicked, so the list keeps the windows in the
            // order they were raised.
            titles << w.Lbl_ErrorCaption->text();
            // Clicking OK lets the code that raised the window carry on; without an answer the
            // window would wait for input that never comes.
            w.Cmd_Ok->click();
        });
    }
    // Installing an empty handler means no later error window can reach a lambda that points at
    // this destroyed guard.
    ~ErrorWindows() { setErrorWindowHandler({}); }
    // Captions in the order the windows came; an empty list means no error was reported.
    QStringList titles;
};

// What the toolbar dispatcher is given besides a command's button.
enum NotAButton { EverySeparator = -1, NoAction = -2, MenuItem = -3 };

// The saves that the quit questions offer, with results the test decides.
class QuitWindow : public Frm_Main {
public:
    // Returned by the overridden encrypted-image save; false stands for a save that did not
    // happen, which the quit question must treat like Cancel.
    bool encSaveResult = true;
    bool sessionSaveResult = true;
    // Counted so that tests can check the save was offered exactly once after Yes and never after
    // No or Cancel.
    int encSaves = 0;
    int sessionSaves = 0;
    bool Cmd_EncImgSave_Click() override
    {
        ++encSaves;
        return encSaveResult;
    }

protected:
    // Replaces the session save offered by the quit question, with the same counting and chosen
    // result as the image save above.
    bool saveSessionBeforeQuit() override
    {
        ++sessionSaves;
        return sessionSaveResult;
    }
};

// Returns the marker "<missing>" when the file cannot be opened, so comparing it with the expected
// contents fails visibly instead of matching an empty file.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The start of the question asked when a configuration file is opened; finding it in the
// prompter's record shows that a .tvlc file from the command line was processed.
const QString kStegoQuestion =
    QStringLiteral("Would you like to Load and set the Steganography Configuration of the file");

} // namespace

class TestMainStartup : public QObject {
    Q_OBJECT

    int m_ended = 0;

    // Sets only the screen size and the end of the program; tests fill in commandLine, makeZip,
    // instance, speak or guidanceWindows on the copy they get back. The default 1280x1024 passes
    // the resolution check, so only screenCheck sees a report; services(QSize(799, 600)) produces
    // the report "Invalid Screen Resolution 799x600".
    Frm_Main::StartupServices services(QSize screen = QSize(1280, 1024))
    {
        Frm_Main::StartupServices s;
        // The size is captured by value, so the lambda stays valid after this function returns.
        s.screenSize = [screen] { return screen; };
        // Each call adds one, so a test can tell whether the window ended the program once, never,
        // or more than once.
        s.endProgram = [this] { ++m_ended; };
        return s;
    }

    // Puts one file in each working folder; sentinelsThere and workingFoldersEmpty then tell
    // whether start-up or shutdown emptied those folders.
    static void putSentinels()
    {
        test::writeFile(AppPaths::tempDir() + QStringLiteral("/sentinel.dat"), "t");
        test::writeFile(AppPaths::decryptedDir() + QStringLiteral("/sentinel.txt"), "d");
    }
    static bool sentinelsThere()
    {
        return QFile::exists(AppPaths::tempDir() + QStringLiteral("/sentinel.dat")) &&
               QFile::exists(AppPaths::decryptedDir() + QStringLiteral("/sentinel.txt"));
    }
    // Hidden files count as well, so a leftover dot-file also fails the check; subfolders are not
    // counted because the filter lists files only.
    static bool workingFoldersEmpty()
    {
        return QDir(AppPaths::tempDir()).isEmpty(QDir::Files | QDir::Hidden) &&
               QDir(AppPaths::decryptedDir()).isEmpty(QDir::Files | QDir::Hidden);
    }

private slots:
    // Returns null when no top-level widget has the name, which tests use to see whether the
    // welcome screen or the tip window is open or already gone.
    static QWidget* topLevelNamed(const QString& name)
    {
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->objectName() == name)
                return t;
        return nullptr;
    }

    // Opts is shared global state that tests change, so the defaults are restored and the end
    // counter cleared before every test and every data row.
    void init()
    {
        SetDefaultOptions();
        m_ended = 0;
    }

    // The whole sequence with injected services: working folders emptied, recent files read and
    // written back at the end, the own command line opened after the new session, the menu
    // pictures in place, hand-overs accepted once it is done, and the clean-up at the end.
    void startupAndShutdown()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        ErrorWindows errors;
        putSentinels();
        const QString recent = AppPaths::userFile(QStringLiteral("recent files.dat"));
        // The list uses CRLF endings; the exact bytes are compared after close, so the list must
        // be kept in memory from start-up and written back unchanged.
        test::writeFile(recent, "/s/one.tvls\r\n/s/two.tvls\r\n");
        const QString cfg = env.path(QStringLiteral("own.tvlc"));
        test::writeFile(cfg, "x");
        // No is the answer to the steganography configuration question raised by opening cfg, so
        // the file is seen but its configuration is not applied.
        p.answer(MsgAnswer::No);

        Frm_Main w;
        auto s = services();
        s.commandLine = QStringList({cfg});
        // A true result means start-up went all the way through; the failing paths are covered by
        // startupEndsEarly and laterInstanceTouchesNothing.
        QVERIFY(w.Form_Load(s));
        QVERIFY(errors.titles.isEmpty());
        QVERIFY(!sentinelsThere());
        QVERIFY(p.saw(kStegoQuestion));
        // Hand-overs from other instances are accepted only once start-up is complete.
        QVERIFY(w.startupDone() && w.handOvers()->isReady());
        // These objects are created during start-up and must be released by close again, as
        // checked further down.
        QVERIFY(w.m_cZ != nullptr && w.crc() != nullptr);
        QCOMPARE(w.windowTitle(), QStringLiteral("Tarvelon"));
        // Pictures by menu position; separators count, items off the table get none.
        for (QAction* a :
             {w.mnu_NewSession, w.mnu_SaveSession, w.mnu_LoadKeyImg, w.mnu_LoadEncImg, w.mnu_CalculateSpace,
              w.mnu_Decrypt, w.mnu_Options, w.mnu_ImgConverter, w.mnu_StepWizard, w.mnu_Contents,
              w.mnu_Tutorial, w.mnu_WelcomeScreen, w.mnu_UpdateCheck})
            QVERIFY2(!a->icon().isNull(), qPrintable(a->objectName()));
        for (QAction* a : {w.mnu_SaveSessionAs, w.mnu_CreateCompArcv, w.mnu_Quit, w.mnu_KeyImgProps,
                           w.mnu_mStegoSysPreview, w.mnu_FaultCourier, w.mnu_About})
            QVERIFY2(a->icon().isNull(), qPrintable(a->objectName()));

        // The list is written back at the end, whatever happened to the file meanwhile.
        test::writeFile(recent, "changed by hand\n");
        // The sentinels are put back, so the later check proves that shutdown empties the folders
        // and not only start-up.
        putSentinels();
        // close returning true means the window accepted the close; endProgram then has to have
        // run exactly once.
        QVERIFY(w.close());
        QCOMPARE(m_ended, 1);
        QVERIFY(w.unloaded());
        QCOMPARE(readAll(recent), QByteArray("/s/one.tvls\r\n/s/two.tvls\r\n"));
        QVERIFY(workingFoldersEmpty());
        QVERIFY(QFile::exists(OptionsFilePath()));
        QVERIFY(w.m_cZ == nullptr && w.crc() == nullptr);
        // The global image store must no longer hold the key image's surface after shutdown.
        QVERIFY(!Img.hasSurface(KeyImage));
    }

    // The options saved at the end (and after a "do not show again") cannot be lost in silence.
    void failedOptionsSaveIsReported()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        ErrorWindows errors;
        Frm_Main w;
        QVERIFY(w.Form_Load(services()));
        // A folder at the options file's path makes writing the file fail; the report names that
        // path.
        QVERIFY(QDir().mkpath(OptionsFilePath())); // nothing can be written there
        QVERIFY(w.close());
        QVERIFY(w.unloaded());
        QVERIFY(p.saw(QStringLiteral("The options could not be saved to the file ") + OptionsFilePath()));
    }

    void screenCheck_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QString>("report");
        // 800x600 is the smallest size that passes; one pixel less in either dimension is
        // reported, with the size written as width x height.
        QTest::newRow("800x600") << QSize(800, 600) << QString();
        QTest::newRow("799x600") << QSize(799, 600) << QStringLiteral("Invalid Screen Resolution 799x600");
        QTest::newRow("800x599") << QSize(800, 599) << QStringLiteral("Invalid Screen Resolution 800x599");
    }

    void screenCheck()
    {
        QFETCH(QSize, screen);
        QFETCH(QString, report);
        test::TestEnv env;
        ScriptedPrompter p;
        ErrorWindows errors;
        Frm_Main w;
        QVERIFY(w.Form_Load(services(screen)));
        // At most one report per start, and none for a size that passes.
        QCOMPARE(errors.titles, report.isEmpty() ? QStringList() : QStringList{report});
        // A reported resolution still lets start-up finish.
        QVERIFY(w.startupDone());
        w.close();
    }

    void startupEndsEarly_data()
    {
        QTest::addColumn<bool>("throws");
        QTest::addColumn<QString>("report");
        QTest::newRow("no ZIP object") << false << QStringLiteral("Unable to initialize Zip");
        QTest::newRow("run-time error") << true << QStringLiteral("Error during Load of main");
    }

    // A start-up that ends before the instance check reports why, ends the program, and leaves
    // the working folders and the recent files as they were.
    void startupEndsEarly()
    {
        QFETCH(bool, throws);
        QFETCH(QString, report);
        test::TestEnv env;
        ScriptedPrompter p;
        ErrorWindows errors;
        putSentinels();
        const QString recent = AppPaths::userFile(QStringLiteral("recent files.dat"));
        test::writeFile(recent, "/kept.tvls\n");
        Frm_Main w;
        auto s = services();
        // Both rows stop start-up at the ZIP object: returning null gives "Unable to initialize
        // Zip", and an exception is caught and reported as "Error during Load of main".
        s.makeZip = [throws]() -> clsZip* {
            if (throws)
                throw std::runtime_error("out of something");
            return nullptr;
        };
        // A false result together with the checks below shows that start-up stopped before the
        // working folders were emptied or the recent files were touched.
        QVERIFY(!w.Form_Load(s));
        QCOMPARE(errors.titles, QStringList{report});
        QCOMPARE(m_ended, 1);
        QVERIFY(sentinelsThere());
        QCOMPARE(readAll(recent), QByteArray("/kept.tvls\n"));
        QVERIFY(!w.startupDone() && w.unloaded());
    }

    // A later instance (here one that finds the lock held and nobody listening) ends at once:
    // no question, no options, no recent files, the working folders as they were.
    void laterInstanceTouchesNothing()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        ErrorWindows errors;
        putSentinels();
        const QString runDir = env.path(QStringLiteral("instances"));
        QVERIFY(makePrivateDir(runDir));
        // A separate run folder keeps this instance check apart from any other test or running
        // program.
        SingleInstance later(AppId(), runDir);
        // A 200 ms hand-over timeout keeps the test short, since nobody is listening to accept the
        // hand-over.
        later.setHandOverTimeout(200);
        // Taking the lock here makes the window's instance check find it held, just as if an
        // earlier instance were running.
        QLockFile held(later.lockPath());
        QVERIFY(held.tryLock(0));

        Frm_Main w;
        w.setSessionModified(true); // would be asked about in a normal shutdown
        auto s = services();
        s.instance = &later;
        // This file would be handed over to the earlier instance; the check must not open it here.
        s.commandLine = QStringList({env.path(QStringLiteral("x.bmp"))});
        QVERIFY(!w.Form_Load(s));
        // uFlag is set, which, as at the end of quitQuestions, lets the window close without
        // asking the quit questions.
        QVERIFY(w.uFlag);
        QCOMPARE(m_ended, 1);
        QVERIFY(p.calls().isEmpty());
        QVERIFY(errors.titles.isEmpty());
        QVERIFY(sentinelsThere());
        // Neither the options file nor the recent-files list may be created by an instance that
        // ends at once.
        QVERIFY(!QFile::exists(OptionsFilePath()));
        QVERIFY(!QFile::exists(AppPaths::userFile(QStringLiteral("recent files.dat"))));
    }

    void quitQuestions_data()
    {
        QTest::addColumn<bool>("aboutImage"); // else about the session
        QTest::addColumn<int>("answer");      // 0 Yes, 1 No, 2 Cancel
        QTest::addColumn<bool>("saveWorks");
        QTest::addColumn<bool>("tick");
        QTest::addColumn<bool>("ends");
        // Six rows for each subject. The program ends after No, and after Yes only when the save
        // works. Cancel or a failed save keeps it running. The ticked box is independent of
        // whether the program ends.
        for (bool image : {true, false}) {
            const char* what = image ? "image" : "session";
            QTest::addRow("%s cancel", what) << image << 2 << true << false << false;
            QTest::addRow("%s no", what) << image << 1 << true << false << true;
            QTest::addRow("%s yes, saved", what) << image << 0 << true << false << true;
            QTest::addRow("%s yes, save failed", what) << image << 0 << false << false << false;
            QTest::addRow("%s no, not again", what) << image << 1 << true << true << true;
            QTest::addRow("%s cancel, not again", what) << image << 2 << true << true << false;
        }
    }

    // From the File menu's Quit: Cancel, or a save that did not happen, keeps the program
    // running as it was; the ticked box switches the question off and is saved at once.
    void quitQuestions()
    {
        QFETCH(bool, aboutImage);
        QFETCH(int, answer);
        QFETCH(bool, saveWorks);
        QFETCH(bool, tick);
        QFETCH(bool, ends);
        test::TestEnv env;
        ScriptedPrompter p;
        QuitWindow w;
        QVERIFY(w.Form_Load(services()));
        w.show();
        if (aboutImage) {
            // One row in contents list 1 and no path for the encrypted image: an image that exists
            // only in memory and has contents, which is the case that asks.
            test::addImageRow(w, QStringLiteral("a.txt"), 1);
            Img.ImgPath[EncryptedImage].clear();
            w.Encrypted = true;
            // The session is marked unmodified, so only the image question can be asked in these
            // rows.
            w.setSessionModified(false);
            w.encSaveResult = saveWorks;
        } else {
            w.setSessionModified(true);
            w.sessionSaveResult = saveWorks;
        }
        // The index picks the button (0 Yes, 1 No, 2 Cancel) and the second argument ticks the "do
        // not ask again" box.
        p.answerIndex(answer, tick);
        w.mnu_Quit->trigger();

        QCOMPARE(p.calls().size(), 1);
        QCOMPARE(p.calls()[0].kind, QStringLiteral("custom"));
        QCOMPARE(p.calls()[0].buttons,
                 (QStringList{QStringLiteral("&Yes"), QStringLiteral("&No"), QStringLiteral("&Cancel")}));
        QCOMPARE(p.calls()[0].icon, MsgIcon::Exclamation);
        QVERIFY(p.calls()[0].text.startsWith(
            aboutImage ? QStringLiteral("The Encrypted Image has not been saved.\r\nIf you Quit")
                       : QStringLiteral("Would you like to Save the changes made")));
        // The save is called exactly once after Yes, whether it works or not, and never after No
        // or Cancel.
        QCOMPARE(aboutImage ? w.encSaves : w.sessionSaves, answer == 0 ? 1 : 0);
        QCOMPARE(m_ended, ends ? 1 : 0);
        // The window is hidden only when the program ended.
        QCOMPARE(w.isVisible(), !ends);
        if (!ends) {
            QVERIFY(!w.unloaded() && w.handOvers()->isReady());
            // When the quit stops, the contents row and the flag that caused the question must
            // remain as they were.
            QCOMPARE(w.contents(1).count(), aboutImage ? 1 : 0);
            QVERIFY(aboutImage ? w.Encrypted : w.sessionModified());
        }
        // With the defaults set in init the option is on, so it stays on unless the box was
        // ticked.
        bool& option = aboutImage ? Opts.PromptSEIonQuit : Opts.PromptSSonQuit;
        QCOMPARE(option, !tick);
        if (tick) {
            // Reloading from the file proves that the switched-off option was saved at once, even
            // in the Cancel rows where the program keeps running.
            SetDefaultOptions();
            QVERIFY(LoadOptions());
            QCOMPARE(aboutImage ? Opts.PromptSEIonQuit : Opts.PromptSSonQuit, false);
        }
        if (!ends)
            w.uFlag = true; // let the fixture go without asking again
    }

    // The image question only when an encrypted image exists only in memory and has contents.
    void noImageQuestionWhenNothingIsLost_data()
    {
        QTest::addColumn<bool>("rows");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("encrypted");
        // Each row breaks exactly one condition: no contents, a path on disk, or an image not
        // encrypted here.
        QTest::newRow("no contents") << false << QString() << true;
        QTest::newRow("loaded from a file") << true << QStringLiteral("/x/enc.bmp") << true;
        QTest::newRow("not encrypted here") << true << QString() << false;
    }

    void noImageQuestionWhenNothingIsLost()
    {
        QFETCH(bool, rows);
        QFETCH(QString, path);
        QFETCH(bool, encrypted);
        test::TestEnv env;
        ScriptedPrompter p;
        QuitWindow w;
        QVERIFY(w.Form_Load(services()));
        if (rows)
            test::addImageRow(w, QStringLiteral("a.txt"), 1);
        Img.ImgPath[EncryptedImage] = path;
        w.Encrypted = encrypted;
        w.setSessionModified(false);
        QVERIFY(w.close());
        QVERIFY(p.calls().isEmpty());
        QCOMPARE(m_ended, 1);
        // Img is global, so the path set for this row is cleared for the tests that follow.
        Img.ImgPath[EncryptedImage].clear();
    }

    // Quit under a running operation asks it to stop and closes once it has returned.
    void quitDuringAnOperation()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        QVERIFY(w.Form_Load(services()));
        w.show();
        putSentinels();
        // In these tests LockControls(false) stands for an operation in progress, and
        // LockControls(true) for its return.
        w.LockControls(false);
        // The abort flag is cleared first, so the check after the close proves that the close
        // request set it.
        w.setAbortRequest(false);
        QVERIFY(!w.close()); // the close box
        QVERIFY(w.abortRequest() && w.closePending());
        // Waiting 120 ms shows the pending close does not finish on its own while the operation
        // still runs.
        QTest::qWait(120);
        QCOMPARE(m_ended, 0);
        QVERIFY(w.isVisible() && sentinelsThere());
        w.LockControls(true);
        // Once the controls are unlocked, the pending close completes through the event loop, so
        // the count is polled instead of read at once.
        QTRY_COMPARE(m_ended, 1);
        QVERIFY(!w.isVisible() && workingFoldersEmpty());
        // The abort request is cleared again after the close it served.
        QVERIFY(!w.abortRequest());
    }

    // Hand-overs before the start-up has finished and under an operation wait, and are then
    // opened one after the other in the order they came.
    void handOversWaitAndKeepTheirOrder()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        QStringList files;
        for (const char* n : {"own", "early", "during1", "during2"}) {
            files << env.path(QLatin1String(n) + QStringLiteral(".tvlc"));
            test::writeFile(files.last(), "x");
        }
        // One No for each of the four configuration questions, so no file's configuration is
        // loaded.
        for (int i = 0; i < 4; ++i)
            p.answer(MsgAnswer::No);
        // Takes the second CRLF-separated line of each question's text; the check compares that
        // line with the file paths, so the list gives the order in which the files were asked
        // about.
        auto asked = [&p] {
            QStringList order;
            for (const auto& c : p.calls())
                order << c.text.section(QStringLiteral("\r\n"), 1, 1);
            return order;
        };

        Frm_Main w;
        // A hand-over that arrives before Form_Load; the check after the wait shows it is held and
        // not opened.
        w.openHandOver(QStringList({files[1]}));
        QTest::qWait(60);
        QVERIFY(p.calls().isEmpty());
        auto s = services();
        s.commandLine = QStringList({files[0]});
        QVERIFY(w.Form_Load(s));
        // The own command line is opened first, then the early hand-over, in that order.
        QTRY_COMPARE(asked(), files.mid(0, 2));

        // An operation in progress: the two hand-overs that arrive now must wait as well.
        w.LockControls(false);
        w.openHandOver(QStringList({files[2]}));
        w.openHandOver(QStringList({files[3]}));
        QTest::qWait(150);
        QCOMPARE(asked(), files.mid(0, 2));
        w.LockControls(true);
        // After the operation returns, the waiting hand-overs are opened in the order they
        // arrived.
        QTRY_COMPARE(asked(), files);
        QVERIFY(w.isVisible()); // brought up to ask
        QTRY_VERIFY(w.handOvers()->isReady());
        w.close();
    }

    // The files of the own command line reach the window's own loaders, in order.
    void commandLineFilesReachTheWindow()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        ErrorWindows errors;
        Opts.ALoadOptEI = false;
        const QString key = test::writeBmp(env.path(QStringLiteral("key.bmp")), 4, 3);
        const QString enc = test::writeBmp(env.path(QStringLiteral("enc.BMP")), 4, 3);
        const QString keyFile = env.path(QStringLiteral("8bit key.tvlk"));
        QVERIFY(QFile::copy(AppPaths::programFile(QStringLiteral("key files/8bit key.tvlk")), keyFile));
        const QString cfg = env.path(QStringLiteral("broken.tvlc"));
        test::writeFile(cfg, "not a configuration");
        const QString plain = env.path(QStringLiteral("notes.txt"));
        test::writeFile(plain, "to be hidden");
        // The answers are taken in the order the files are processed: the two image choices, the
        // key file question and its notice, then the configuration question.
        p.answerIndex(0);         // key.bmp as the key image
        p.answerIndex(1);         // enc.BMP as the encrypted image
        p.answer(MsgAnswer::Yes); // load the key file
        p.answer(MsgAnswer::Ok);  // its notice
        p.answer(MsgAnswer::Yes); // load the configuration

        Frm_Main w;
        auto s = services();
        // The plain text file is not an image, key or configuration, and it ends up as a row in
        // contents list 0.
        s.commandLine = QStringList({key, enc, keyFile, cfg, plain});
        QVERIFY(w.Form_Load(s));
        QCOMPARE(w.contents(0).count(), 1);
        QCOMPARE(test::cell(w, 0, 0, 0), QStringLiteral("notes.txt"));
        QCOMPARE(Img.ImgPath[KeyImage], key);
        QCOMPARE(Img.ImgPath[EncryptedImage], enc);
        QCOMPARE(Opts.KeyFile, keyFile);
        QVERIFY(p.saw(QStringLiteral("Encryption Key File was loaded successfully!")));
        // The configuration file holds no valid configuration, so loading it is reported in the
        // status label instead of in a message box.
        QCOMPARE(w.Lbl_pStatus->text(),
                 QStringLiteral("Steganography Configuration was not Loaded. Error(s) occurred."));
        // Every scripted answer was used, so no expected question was skipped.
        QCOMPARE(p.pending(), 0);
        w.close();
    }

    void welcomeSpeechCounter()
    {
        test::TestEnv env;
        // All stored settings are cleared, so the speech counter starts at zero.
        SettingsStore::resetAll();
        QStringList said;
        // The "think: " prefix tells the lines that are thought apart from the lines that are
        // spoken.
        auto speak = [&said](const QString& text, bool think) {
            said << (think ? QStringLiteral("think: ") : QString()) + text;
        };

        // Through the start-up: the first start speaks and counts.
        {
            ScriptedPrompter p;
            Frm_Main w;
            auto s = services();
            s.speak = speak;
            QVERIFY(w.Form_Load(s));
            w.close();
        }
        // The first start gives seven lines, the last one announcing the next time, and raises the
        // counter to 1.
        QCOMPARE(said.size(), 7);
        QCOMPARE(said.first(), QStringLiteral("Welcome to Tarvelon."));
        QCOMPARE(said[5], QStringLiteral("Thank you, for choosing our program."));
        QCOMPARE(said[6],
                 QStringLiteral(
                     "think: This welcome speech, will be announced one more time, at the next startup."));
        QCOMPARE(SettingsStore::value(Setting::WelcomeSpeech).toInt(), 1);

        said.clear();
        // The second time gives six lines ending "once more" and raises the counter to 2.
        Frm_Main::WelcomeSpeech(speak);
        QCOMPARE(said.size(), 6);
        QCOMPARE(said.last(), QStringLiteral("Thank you, for choosing our program, once more."));
        QCOMPARE(SettingsStore::value(Setting::WelcomeSpeech).toInt(), 2);

        said.clear();
        // From a counter of 2 on nothing is said and the counter stays at 2, so the speech is
        // given at most twice.
        Frm_Main::WelcomeSpeech(speak);
        QVERIFY(said.isEmpty());
        QCOMPARE(SettingsStore::value(Setting::WelcomeSpeech).toInt(), 2);

        // Without an assistant the step is left out and the counter kept for it.
        SettingsStore::setValue(Setting::WelcomeSpeech, 0);
        {
            ScriptedPrompter p;
            Frm_Main w;
            // services() leaves speak unset, so start-up skips the speech and the counter set to 0
            // just above must stay 0.
            QVERIFY(w.Form_Load(services()));
            w.close();
        }
        QCOMPARE(SettingsStore::value(Setting::WelcomeSpeech).toInt(), 0);
    }

    void keyFileRepair_data()
    {
        QTest::addColumn<QString>("keyFile");  // relative to the test folder, or "" for none
        QTest::addColumn<QByteArray>("bytes"); // written when not null
        QTest::addColumn<bool>("repaired");
        QTest::newRow("deleted") << QStringLiteral("gone.tvlk") << QByteArray() << true;
        QTest::newRow("empty file") << QStringLiteral("empty.tvlk") << QByteArray("") << true;
        QTest::newRow("no name") << QString() << QByteArray() << true;
        QTest::newRow("a folder") << QStringLiteral("dir.tvlk") << QByteArray() << true;
        QTest::newRow("usable") << QStringLiteral("mine.tvlk") << QByteArray("anything") << false;
    }

    void keyFileRepair()
    {
        QFETCH(QString, keyFile);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, repaired);
        test::TestEnv env;
        ScriptedPrompter p;
        // The "no name" row leaves the path empty.
        const QString path = keyFile.isEmpty() ? QString() : env.path(keyFile);
        // A null array means no file is written; QByteArray("") is empty but not null, so the
        // "empty file" row writes a zero-byte file.
        if (!bytes.isNull())
            test::writeFile(path, bytes);
        // The "a folder" row puts a folder where the key file should be.
        if (keyFile.startsWith(QStringLiteral("dir")))
            QDir().mkpath(path);
        Opts.KeyFile = path;
        Frm_Main w;
        QVERIFY(w.Form_Load(services()));
        QVERIFY(p.calls().isEmpty()); // repaired without a word
        const QString shipped = AppPaths::programFile(QStringLiteral("key files/8bit key.tvlk"));
        QVERIFY(QFile::exists(shipped));
        // Every row except "usable" is replaced with the key file shipped with the program.
        QCOMPARE(Opts.KeyFile, repaired ? shipped : path);
        if (repaired) {
            // Saved at once, not only at the end.
            SetDefaultOptions();
            Opts.KeyFile.clear();
            QVERIFY(LoadOptions());
            QCOMPARE(Opts.KeyFile, shipped);
        }
        w.close();
    }

    void shortcuts_data()
    {
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("dialog"); // the file dialog the handler opens, if any
        // Each row is named after its key text; an empty dialog means the handler opens no file
        // dialog.
        auto row = [](const char* keys, const char* action, const char* dialog = "") {
            QTest::newRow(keys) << QKeySequence(QString::fromLatin1(keys)) << QString::fromLatin1(action)
                                << QString::fromLatin1(dialog);
        };
        row("Ctrl+N", "mnu_NewSession");
        row("Ctrl+O", "mnu_LoadSession");
        row("Ctrl+A", "mnu_SaveSession");
        row("Ctrl+K", "mnu_LoadKeyImg", "Load Key Image");
        row("Ctrl+S", "mnu_SaveEncImg");
        row("Ctrl+L", "mnu_LoadEncImg", "Load Encrypted Image");
        row("Ctrl+T", "mnu_CalculateSpace");
        row("Ctrl+E", "mnu_Encrypt");
        row("Ctrl+D", "mnu_Decrypt");
        row("Ctrl+P", "mnu_Options");
        row("Ctrl+R", "mnu_mStegoSysPreview");
        row("Ctrl+I", "mnu_ImgConverter");
        row("Ctrl+W", "mnu_StepWizard");
        row("F1", "mnu_Contents");
        row("F3", "mnu_Search");
    }

    // Each shortcut reaches exactly its own item, and through it the item's handler.
    void shortcuts()
    {
        QFETCH(QKeySequence, keys);
        QFETCH(QString, action);
        QFETCH(QString, dialog);
        test::TestEnv env;
        ScriptedPrompter p;
        QuitWindow w;
        QVERIFY(w.Form_Load(services()));
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.Cmd_KeyImgLoad->setFocus(); // not a text box, which keeps its own editing keys
        QList<QAction*> items;
        // Every non-separator item of the four menus is watched, so the check after the key press
        // can prove that only the target fired.
        for (QMenu* m : {w.mnu_File, w.mnu_Edit, w.mnu_view, w.mnu_Help})
            for (QAction* a : m->actions())
                if (!a->isSeparator())
                    items << a;
        QAction* target = w.findChild<QAction*>(action);
        QVERIFY(target);
        // Some items are disabled right after start-up; the target is enabled so that its shortcut
        // can reach it.
        target->setEnabled(true);
        QList<QSignalSpy*> spies;
        // The spies are allocated here and freed with qDeleteAll after the check.
        for (QAction* a : items)
            spies << new QSignalSpy(a, &QAction::triggered);
        // The preview item toggles a global flag, so the state before the key press is kept to
        // compare with.
        const bool wasShown = Img.PreviewShown;

        QTest::keySequence(&w, keys);

        for (int i = 0; i < items.size(); ++i)
            QVERIFY2(spies[i]->count() == (items[i] == target ? 1 : 0), qPrintable(items[i]->objectName()));
        qDeleteAll(spies);
        if (!dialog.isEmpty()) {
            // The file dialog first (what follows a cancelled dialog is the handler's business).
            QVERIFY(!p.calls().isEmpty());
            QVERIFY(p.calls()[0].kind == QLatin1String("open") || p.calls()[0].kind == QLatin1String("save"));
            QCOMPARE(p.calls()[0].caption, dialog);
        }
        // QuitWindow counts encrypted-image saves, so the save shortcut must have reached the
        // overridden handler exactly once.
        if (action == QLatin1String("mnu_SaveEncImg"))
            QCOMPARE(w.encSaves, 1);
        if (action == QLatin1String("mnu_mStegoSysPreview"))
            QCOMPARE(Img.PreviewShown, !wasShown);
        // Img is global; the preview flag is reset for the following rows.
        Img.PreviewShown = false;
        w.close();
    }

    // Right after typing the key the focus is in the key box, which would take Ctrl+E for its
    // own use; the menu's shortcuts win there and in the lists. The standard editing keys stay
    // with the box: Ctrl+A selects the key's text there, and saves the session from a list.
    void shortcutsFromTheKeyBox_data()
    {
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("toMenu");
        // Two focus places: Ctrl+E reaches the menu from both, while Ctrl+A reaches the menu only
        // from the list.
        for (const char* focus : {"Txt_Key", "LstView_Contents(0)"}) {
            // qstrcmp returns 0 for equal strings.
            const bool box = qstrcmp(focus, "Txt_Key") == 0;
            QTest::addRow("Ctrl+E in %s", focus)
                << QKeySequence(QStringLiteral("Ctrl+E")) << QStringLiteral("mnu_Encrypt")
                << QString::fromLatin1(focus) << true;
            QTest::addRow("Ctrl+A in %s", focus)
                << QKeySequence(QStringLiteral("Ctrl+A")) << QStringLiteral("mnu_SaveSession")
                << QString::fromLatin1(focus) << !box;
        }
    }

    void shortcutsFromTheKeyBox()
    {
        QFETCH(QKeySequence, keys);
        QFETCH(QString, action);
        QFETCH(QString, focus);
        QFETCH(bool, toMenu);
        test::TestEnv env;
        ScriptedPrompter p;
        QuitWindow w;
        QVERIFY(w.Form_Load(services()));
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QAction* target = w.findChild<QAction*>(action);
        QVERIFY(target);
        target->setEnabled(true);
        // The focus column holds an object name, so the list is found by its name just like the
        // key box.
        auto* box = w.findChild<QWidget*>(focus);
        QVERIFY(box);
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
        // The cursor sits at position 3, so the whole text can only be selected after the key if
        // Ctrl+A reached the box.
        w.Txt_Key->setText(QStringLiteral("typed key"));
        w.Txt_Key->setCursorPosition(3);
        QSignalSpy fired(target, &QAction::triggered);
        QTest::keySequence(box, keys);
        QCOMPARE(fired.count(), toMenu ? 1 : 0);
        // The key box's text must be unchanged whatever the key did.
        QCOMPARE(w.Txt_Key->text(), QStringLiteral("typed key"));
        if (!toMenu)
            QCOMPARE(w.Txt_Key->selectedText(), QStringLiteral("typed key"));
        w.close();
    }

    void quitShortcut()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        QVERIFY(w.Form_Load(services()));
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // Right after start-up nothing is modified and no answers are scripted, so Ctrl+Q has to
        // end the program without a question.
        QTest::keySequence(&w, QKeySequence(QStringLiteral("Ctrl+Q")));
        QCOMPARE(m_ended, 1);
        QVERIFY(!w.isVisible());
    }

    // The preview's toolbar button and the View menu's item switch the same preview with the same
    // captions.
    void toolbarPreviewButtonIsTheMenuItem()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        QVERIFY(w.Form_Load(services()));
        // A key image must be loaded, with the loader returning 0, before the preview can be made
        // available.
        QCOMPARE(int(w.LoadKeyImg(test::writeBmp(env.path(QStringLiteral("k.bmp")), 4, 3))), 0);
        Img.PreviewAvailable = true;
        Img.PreviewShown = false;
        // Recomputes which commands are enabled from the image flags set just above.
        w.UpdateCommandStates();
        QVERIFY(w.toolbarButton(Command::StegoSysPreview)->isEnabled() &&
                w.mnu_mStegoSysPreview->isEnabled());

        w.toolbarButton(Command::StegoSysPreview)->trigger();
        QVERIFY(Img.PreviewShown);
        QCOMPARE(w.mnu_mStegoSysPreview->text(), QStringLiteral("&Hide Stegosystem Preview"));
        QCOMPARE(w.mnu_StegoSysPreview->text(), QStringLiteral("&Hide Stegosystem Preview"));
        // The toolbar shows image 12 while the preview is shown and 11 while it is hidden.
        QCOMPARE(w.toolbarImage(Command::StegoSysPreview), 12);
        w.mnu_mStegoSysPreview->trigger();
        QVERIFY(!Img.PreviewShown);
        QCOMPARE(w.toolbarImage(Command::StegoSysPreview), 11);
        // Each press toggles, so two presses leave the preview hidden again.
        w.toolbarButton(Command::StegoSysPreview)->trigger();
        w.toolbarButton(Command::StegoSysPreview)->trigger();
        QVERIFY(!Img.PreviewShown);
        QCOMPARE(w.mnu_mStegoSysPreview->text(), QStringLiteral("&Show Stegosystem Preview"));
        QVERIFY(p.calls().isEmpty());
        Img.PreviewAvailable = false;
        w.close();
    }

    void toolbarDispatch_data()
    {
        QTest::addColumn<int>("button"); // a Command, or one of NotAButton
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<int>("saves");
        QTest::addColumn<bool>("toggles");
        QTest::newRow("key image") << int(Command::LoadKeyImg) << QStringLiteral("Load Key Image") << 0
                                   << false;
        QTest::newRow("save image") << int(Command::SaveEncImg) << QString() << 1 << false;
        QTest::newRow("encrypted image")
            << int(Command::LoadEncImg) << QStringLiteral("Load Encrypted Image") << 0 << false;
        QTest::newRow("preview") << int(Command::StegoSysPreview) << QString() << 0 << true;
        QTest::newRow("load session")
            << int(Command::LoadSession) << QStringLiteral("Load Session") << 0 << false;
        QTest::newRow("save session")
            << int(Command::SaveSession) << QStringLiteral("Save Session") << 0 << false;
        QTest::newRow("new session") << int(Command::NewSession) << QString() << 0 << false;
        QTest::newRow("options") << int(Command::Options) << QString() << 0 << false;
        QTest::newRow("separators") << int(EverySeparator) << QString() << 0 << false;
        QTest::newRow("no action") << int(NoAction) << QString() << 0 << false;
        QTest::newRow("menu item") << int(MenuItem) << QString() << 0 << false;
    }

    void toolbarDispatch()
    {
        QFETCH(int, button);
        QFETCH(QString, dialog);
        QFETCH(int, saves);
        QFETCH(bool, toggles);
        test::TestEnv env;
        ScriptedPrompter p;
        QuitWindow w;
        QVERIFY(w.Form_Load(services()));
        Img.PreviewShown = false;
        // Separators, a null action and a menu item must all be ignored: no prompt, no save and no
        // preview toggle.
        if (button == EverySeparator) {
            for (QAction* a : w.Tlbr->actions())
                if (a->isSeparator())
                    w.Tlbr_ButtonClick(a);
        } else if (button == NoAction) {
            w.Tlbr_ButtonClick(nullptr);
        } else if (button == MenuItem) {
            w.Tlbr_ButtonClick(w.mnu_Quit);
        } else {
            w.Tlbr_ButtonClick(w.toolbarButton(Command(button)));
        }
        // A prompt appears only for rows that expect a file dialog, and then it is that dialog.
        QCOMPARE(p.calls().isEmpty(), dialog.isEmpty());
        if (!dialog.isEmpty()) {
            QVERIFY(p.calls()[0].kind == QLatin1String("open") || p.calls()[0].kind == QLatin1String("save"));
            QCOMPARE(p.calls()[0].caption, dialog);
        }
        QCOMPARE(w.encSaves, saves);
        QCOMPARE(Img.PreviewShown, toggles);
        Img.PreviewShown = false;
        w.close();
    }

    // Commands whose windows are not part of the program yet stay disabled; those that work
    // are on.
    void commandsAvailable()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        QVERIFY(w.Form_Load(services()));
        for (QAction* a :
             {w.mnu_Contents, w.mnu_Search, w.mnu_OpenCompArcv, w.mnu_Quit, w.mnu_LoadKeyImg, w.mnu_Options,
              w.mnu_NewSession, w.mnu_LoadSession, w.mnu_SaveSession, w.mnu_SaveSessionAs,
              w.mnu_CreateCompArcv, w.mnu_ImgConverter, w.mnu_UpdateCheck, w.mnu_About, w.mnu_FaultCourier,
              w.mnu_DailyTip, w.mnu_WelcomeScreen, w.mnu_StepWizard, w.mnu_Tutorial})
            QVERIFY2(a->isEnabled(), qPrintable(a->objectName()));
        // The toolbar buttons for these three commands must be enabled as well.
        for (Command c : {Command::ImgConverter, Command::StepWizard, Command::Options})
            QVERIFY(w.toolbarButton(c)->isEnabled());
        w.close();
    }

    // The welcome screen and the tip of the day open as the options say, the tip above the
    // welcome screen when both do; the main window stays disabled while the welcome screen is
    // open. The tips are loaded either way.
    void guidanceWindowsAtStartup_data()
    {
        QTest::addColumn<bool>("welcome");
        QTest::addColumn<bool>("tip");
        QTest::newRow("both") << true << true;
        QTest::newRow("welcome screen only") << true << false;
        QTest::newRow("tip only") << false << true;
        QTest::newRow("neither") << false << false;
    }

    void guidanceWindowsAtStartup()
    {
        QFETCH(bool, welcome);
        QFETCH(bool, tip);
        test::TestEnv env;
        ScriptedPrompter p;
        SettingsStore::remove(Setting::FirstRun);
        // One empty tip stands for "not loaded"; the size check after start-up proves that
        // start-up loaded the tips.
        DailyTips = QStringList{QString()};
        Opts.ShowWScreen = welcome;
        Opts.ShowTipOfDay = tip;
        Frm_Main w;
        auto s = services();
        // Only with this set does start-up open the guidance windows; the default services()
        // leaves them shut, as the second window below shows.
        s.guidanceWindows = true;
        QVERIFY(w.Form_Load(s));
        QVERIFY(DailyTips.size() > 1);
        QVERIFY(p.calls().isEmpty());
        QWidget* welcomeWindow = topLevelNamed(QStringLiteral("Frm_WScreen"));
        QWidget* tipWindow = topLevelNamed(QStringLiteral("Frm_TipOfDay"));
        QCOMPARE(welcomeWindow != nullptr, welcome);
        QCOMPARE(tipWindow != nullptr, tip);
        QCOMPARE(w.isEnabled(), !welcome);
        if (tipWindow) {
            // With both windows open, the tip window belongs to the welcome screen; otherwise it
            // belongs to the main window.
            QWidget* owner = welcomeWindow ? welcomeWindow : &w;
            QVERIFY(tipWindow->windowHandle()->transientParent() == owner->windowHandle());
            QVERIFY(tipWindow->isEnabled());
            QCOMPARE(tipWindow->findChild<QLabel*>(QStringLiteral("Lbl_TipOfDay"))->property("Tag").toString(),
                     QStringLiteral("1"));
            tipWindow->close();
        }
        if (welcomeWindow) {
            QVERIFY(welcomeWindow->isEnabled());
            welcomeWindow->close();
        }
        // Waits until both windows are gone from the top-level list.
        QTRY_VERIFY(!topLevelNamed(QStringLiteral("Frm_WScreen")) && !topLevelNamed(QStringLiteral("Frm_TipOfDay")));
        // Closing the welcome screen enables the main window again.
        QVERIFY(w.isEnabled());
        // The tests' default: neither window.
        DailyTips = QStringList{QString()};
        {
            Frm_Main quiet;
            QVERIFY(quiet.Form_Load(services()));
            QVERIFY(!topLevelNamed(QStringLiteral("Frm_WScreen")) && !topLevelNamed(QStringLiteral("Frm_TipOfDay")));
            QVERIFY(DailyTips.size() > 1);
            quiet.close();
        }
        w.close();
    }

    // The Help menu opens both windows on demand.
    void guidanceWindowsFromTheMenu()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        QVERIFY(w.Form_Load(services()));
        w.mnu_WelcomeScreen->trigger();
        QWidget* welcomeWindow = topLevelNamed(QStringLiteral("Frm_WScreen"));
        QVERIFY(welcomeWindow);
        QVERIFY(!w.isEnabled());
        // Escape closes the welcome screen, and the main window is enabled again once it is gone.
        QTest::keyClick(welcomeWindow, Qt::Key_Escape);
        QTRY_VERIFY(!topLevelNamed(QStringLiteral("Frm_WScreen")));
        QVERIFY(w.isEnabled());
        w.mnu_DailyTip->trigger();
        QWidget* tipWindow = topLevelNamed(QStringLiteral("Frm_TipOfDay"));
        QVERIFY(tipWindow);
        tipWindow->close();
        w.close();
    }

    // Every start registers the file types; the Send To entry follows the option.
    void desktopRegistrationAtStart()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        QTemporaryDir xdg;
        // The old values are kept to be restored at the end.
        const QByteArray oldData = qgetenv("XDG_DATA_HOME");
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        // The XDG data and config folders are moved into a temporary folder, so registration
        // writes there instead of into the user's own folders.
        qputenv("XDG_DATA_HOME", QFile::encodeName(xdg.path() + QStringLiteral("/data")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(xdg.path() + QStringLiteral("/config")));
        QDir().mkpath(xdg.path() + QStringLiteral("/data/Thunar"));
        const QString sendTo = xdg.path() + QStringLiteral("/data/Thunar/sendto/Tarvelon.desktop");

        Opts.AddSendTo = true;
        {
            Frm_Main w;
            QVERIFY(w.Form_Load(services()));
            w.close();
        }
        QVERIFY(QFile::exists(xdg.path() + QStringLiteral("/data/applications/tarvelon.desktop")));
        // The session file type must be associated with the program's desktop entry.
        QVERIFY(readAll(xdg.path() + QStringLiteral("/config/mimeapps.list"))
                    .contains("application/x-tarvelon-session=tarvelon.desktop;"));
        QVERIFY(QFile::exists(sendTo));

        Opts.AddSendTo = false;
        {
            Frm_Main w;
            QVERIFY(w.Form_Load(services()));
            w.close();
        }
        // With the option off, a start removes the Send To entry made by the earlier start.
        QVERIFY(!QFile::exists(sendTo));
        Opts.AddSendTo = true;
        qputenv("XDG_DATA_HOME", oldData);
        qputenv("XDG_CONFIG_HOME", oldConfig);
    }
};

// Creates the application object and runs every private slot, calling init before each test and
// each data row.
QTEST_MAIN(TestMainStartup)
#include "tst_mainwindow_startup.moc"
