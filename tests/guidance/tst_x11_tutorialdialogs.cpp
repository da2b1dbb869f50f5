#include "BuiltPrograms.h"
#include "ContentsModel.h"
#include "ForwardingPrompter.h"
#include "Frm_Main.h"
#include "HelperLink.h"
#include "ImageSlots.h"
#include "Mdl_Opts.h"
#include "ScriptedPrompter.h"
#include "SettingsStore.h"
#include "TestEnv.h"
#include "TutorialDialogs.h"
#include "TutorialSamples.h"
#include "WidgetPrompter.h"
#include "X11WindowFinder.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <functional>
#include <memory>

using namespace tvl;
using test::ScriptedPrompter;

// On a real X server: the real helper program, fed the tutorial's commands, answers every dialog
// the lessons open, and each dialog gives back what the lesson meant to choose.
namespace {

// The program's own dialogs for files, folders and the custom box; plain notices are recorded.
class RealDialogs final : public test::ForwardingPrompter {
public:
    RealDialogs() : ForwardingPrompter(m_real) { setPrompter(this); }
    // What the lesson player does with every dialog while a lesson plays.
    HelperDialogPreparer prepare;
    ~RealDialogs() override { setPrompter(nullptr); }
    QStringList notices;

    MsgAnswer message(const QString& t, MsgIcon, MsgButtons, const QString&, int) override
    {
        notices << t;
        return MsgAnswer::Ok;
    }
    std::optional<QString> input(const QString&, const QString&, const QString&, bool) override
    {
        return std::nullopt;
    }
    std::optional<quint32> chooseColor(const QString&, quint32) override { return std::nullopt; }

private:
    // Only bound by the base while constructing; first asked once the window exists.
    WidgetPrompter m_real;
};

QString helperPath()
{
    return test::builtProgram("mentorvox-helper");
}

// The lesson's side of the link, made anew for each test, and whether its lesson fast-forwards.
bool g_fastForward = true;
std::unique_ptr<HelperLink> g_link;

// Starts the helper with the commands, opens the dialog the way the program does once the
// event loop runs, and waits until the helper is done.
bool playHelper(const QStringList& commands, const std::function<void()>& open)
{
    // A dialog the helper failed to answer would hold the test for ever: it is closed once
    // the helper has had its time. The timer ends with this run, so it can never close the
    // dialog of a later one.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, qApp, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) {
                QString state;
                if (auto* f = qobject_cast<QFileDialog*>(d))
                    state = f->directory().path() + QStringLiteral(" | ") +
                            f->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
                const auto found = findWindowByTitle(d->windowTitle());
                state += QStringLiteral(" | found %1 (winId %2)").arg(found ? found->id : 0).arg(d->winId());
                QWidget* popup = QApplication::activePopupWidget();
                QWidget* focus = QApplication::focusWidget();
                state += QStringLiteral(" | popup %1 | focus %2 | active %3")
                             .arg(popup ? popup->metaObject()->className() : "none",
                                  focus ? focus->objectName() + focus->metaObject()->className() : "none",
                                  QApplication::activeWindow() ? QApplication::activeWindow()->windowTitle()
                                                               : "none");
                qWarning("closing \"%s\" that the helper left open (%s)", qPrintable(d->windowTitle()),
                         qPrintable(state));
                d->reject();
                d->hide(); // the custom box has no cancel button and waits until it is hidden
            }
    });
    watchdog.start(15000);
    QString why;
    if (!g_link->RunHelper(helperPath(), commands, &why)) {
        qWarning("%s", qPrintable(why));
        return false;
    }
    QTimer::singleShot(0, qApp, open);
    return g_link->WaitHelperDone(60000);
}

// One run of the helper answers the dialog: a run that misses it fails the test.
bool drive(const QStringList& commands, const std::function<void()>& open, const std::function<bool()>& done)
{
    if (!playHelper(commands, open))
        return false;
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 3000)
        QTest::qWait(50);
    return done();
}

enum class Call { OpenOne, OpenMany, Save };

} // namespace

class TestX11TutorialDialogs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server (run under xvfb-run)");
        QVERIFY2(QFileInfo::exists(helperPath()), qPrintable(helperPath()));
    }
    void init()
    {
        SettingsStore::resetAll();
        g_fastForward = true;
        g_link = std::make_unique<HelperLink>([] { return g_fastForward; });
        SetDefaultOptions();
    }
    void cleanup() { g_link.reset(); }

    // The accept buttons lie where the commands point, measured on the dialogs themselves.
    void offsetsPointInsideTheDialogs()
    {
        for (FileDialogMode m : {FileDialogMode::Open, FileDialogMode::Save}) {
            const HelperOffset o = FileDialogAcceptOffset(m);
            QVERIFY2(o.X < -10 && o.X > -200 && o.Y < -10 && o.Y > -150,
                     qPrintable(QStringLiteral("%1 %2").arg(o.X).arg(o.Y)));
        }
        const HelperOffset name = FileDialogNameBoxOffset(FileDialogMode::Open);
        QVERIFY(name.X > 0 && name.Y < 0);
        const HelperOffset ok = BrowseForFolderOkOffset();
        QVERIFY(ok.X < -93 && ok.X > -168 && ok.Y == -25);
    }

    // Through the main window itself: the key image, the contents, lesson 3's session, the
    // extract folder and the options dialog's calculation question.
    void mainWindowDialogs()
    {
        test::TestEnv env;
        QVERIFY(EnsureTutorialSamples());
        RealDialogs dialogs;
        Opts.ALoadOptSession = true;
        Opts.SortConLists = false;
        Frm_Main w;
        WidgetPrompter::setOwner(&w);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        const QString keyImage = TutorialFile(2, kTutorialKeyImages, kTutorialKeyImage);
        QVERIFY(drive(
            FileDialogCommands(kCaptionLoadKeyImage, TutorialFolder(2, kTutorialKeyImages), kTutorialKeyImage,
                               1, 40),
            [&] { w.Cmd_KeyImgLoad_Click(); }, [&] { return Img.ImgPath[KeyImage] == keyImage; }));
        QTRY_COMPARE_WITH_TIMEOUT(Img.ImgPath[KeyImage], keyImage, 10000);

        QVERIFY(drive(
            AddContentsCommands(TutorialFolder(1, kTutorialSourceFiles), TutorialSourceNames(1), 1, 40),
            [&] { w.Cmd_Add_Click(); }, [&] { return int(w.contents(0).rows().size()) == 3; }));
        QTRY_COMPARE_WITH_TIMEOUT(int(w.contents(0).rows().size()), 3, 10000);

        const QString session = TutorialFile(3, kTutorialSessions, kTutorialSession1);
        w.SessionfPath.clear();
        Opts.PromptSSLoadSession = false;
        Opts.PromptSEILoadSession = false;
        QVERIFY(drive(
            FileDialogCommands(kCaptionLoadSession, TutorialFolder(3, kTutorialSessions), kTutorialSession1,
                               1, 40),
            [&] { w.LoadSession(true); }, [&] { return w.SessionfPath == session; }));
        QTRY_COMPARE_WITH_TIMEOUT(w.SessionfPath, session, 15000);
        QVERIFY(int(w.contents(1).rows().size()) >= 2);

        // Lesson 2's "Select All": a right click in the encrypted contents, addressed by the main
        // window's id, and a click on the popup menu's first entry.
        QTreeView* list1 = w.LstView_Contents[1];
        list1->clearSelection();
        const QPoint inWindow = list1->viewport()->mapTo(&w, QPoint(15, 15));
        QVERIFY(drive(
            PopupFirstItemCommands(w.winId(), inWindow.x(), inWindow.y(), 1, 40), [] {},
            [&] { return list1->selectionModel()->selectedRows().size() == list1->model()->rowCount(); }));

        const QString extractTo = TutorialFolder(2, kTutorialDecryptedFiles);
        QString folder;
        QVERIFY(drive(
            BrowseForFolderOkCommands(1, 40),
            [&] { folder = dialogs.selectFolder(QStringLiteral("Extract to:"), extractTo, true); },
            [&] { return !folder.isEmpty(); }));
        QTRY_COMPARE_WITH_TIMEOUT(QDir::cleanPath(folder), extractTo, 10000);

        // With a session loaded the main window's caption is no longer the program's title alone,
        // so the only "Tarvelon" on the screen is the question (as in lesson 3).
        QVERIFY(w.windowTitle() != QLatin1String("Tarvelon"));
        int answer = -1;
        QVERIFY(drive(
            CalculatePromptCommands(),
            [&] {
                bool doNotShow = false;
                answer = dialogs.customBox(
                    QStringLiteral("Tarvelon"),
                    QStringLiteral("A change has been made to the Encryption or Stegosystem options.\r\n"
                                   "In order to Encrypt, you must Calculate the Useable Space first."),
                    {{1, QStringLiteral("&OK")}, {0, QStringLiteral("&Calculate Now")}}, MsgIcon::Information,
                    &doNotShow, false);
            },
            [&] { return answer == 1; }));
        QTRY_COMPARE_WITH_TIMEOUT(answer, 1, 10000);
        QVERIFY2(dialogs.notices.isEmpty(), qPrintable(dialogs.notices.join(" | ")));
        WidgetPrompter::setOwner(nullptr);
    }
    // The file dialogs the main window test does not open, with the caption, filter and start
    // folder the program gives them, answered with the commands the lessons send.
    void fileDialogs_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("call");
        QTest::addColumn<int>("lesson");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("fastForward");
        QTest::newRow("converter's add")
            << QString(kCaptionAddImages) << int(Call::OpenMany) << 1 << QString(kTutorialKeyImages)
            << QStringList{"village lake.jpg"} << true;

        QTest::newRow("encrypted image")
            << QString(kCaptionLoadEncryptedImage) << int(Call::OpenOne) << 2
            << QString(kTutorialEncryptedImages) << QStringList{"village lake - encrypted.bmp"} << true;
        QTest::newRow("key file") << QString(kCaptionSelectKeyFile) << int(Call::OpenOne) << 3
                                  << QString(kTutorialKeyFiles) << QStringList{"10bit key.tvlk"} << true;
        QTest::newRow("three contents") << QString(kCaptionAddContents) << int(Call::OpenMany) << 1
                                        << QString(kTutorialSourceFiles) << TutorialSourceNames(1) << false;

        QTest::newRow("save encrypted image")
            << QString(kCaptionSaveEncryptedImage) << int(Call::Save) << 1
            << QString(kTutorialEncryptedImages) << QStringList{"village lake - encrypted.bmp"} << true;
        QTest::newRow("save session")
            << QString(kCaptionSaveSession) << int(Call::Save) << 3 << QString(kTutorialSessions)
            << QStringList{"tutorial session 2"} << false;
    }
    void fileDialogs()
    {
        QFETCH(QString, caption);
        QFETCH(int, call);
        QFETCH(int, lesson);
        QFETCH(QString, folder);
        QFETCH(QStringList, names);
        QFETCH(bool, fastForward);
        test::TestEnv env;
        QVERIFY(EnsureTutorialSamples());
        RealDialogs dialogs;
        g_fastForward = fastForward;
        const QString dir = TutorialFolder(lesson, QLatin1StringView(folder.toLatin1()));
        const bool save = call == int(Call::Save);
        const QStringList commands =
            names.size() > 1 ? AddContentsCommands(dir, names, 1, 40)
                             : FileDialogCommands(caption, dir, names.first(), 1, 40, 500,
                                                  save ? FileDialogMode::Save : FileDialogMode::Open);
        QStringList got;
        // The dialog starts elsewhere, in the user's folder, as it would for a user's options.
        QVERIFY(drive(
            commands,
            [&] {
                if (save)
                    got = QStringList{
                        dialogs.saveFile(caption, env.root(), QStringLiteral("Any (*)"), QString())};
                else
                    got = dialogs.openFiles(caption, env.root(), QStringLiteral("All Files (*)"),
                                            call == int(Call::OpenMany));
            },
            [&] { return !got.isEmpty() && !got.first().isEmpty(); }));
        QStringList want;
        for (const QString& n : names)
            want << dir + QLatin1Char('/') + n;
        // Several files come back in the dialog's order.
        const auto sorted = [](QStringList l) {
            l.sort();
            return l;
        };
        QTRY_COMPARE_WITH_TIMEOUT(sorted(got), sorted(want), 10000);
        QVERIFY2(dialogs.notices.isEmpty(), qPrintable(dialogs.notices.join(" | ")));
    }
};

QTEST_MAIN(TestX11TutorialDialogs)
#include "tst_x11_tutorialdialogs.moc"
