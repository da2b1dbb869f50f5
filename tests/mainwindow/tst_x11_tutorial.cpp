#include "ContentsFixture.h"
#include "ForwardingPrompter.h"
#include "Frm_ImgConverter.h"
#include "Frm_Main.h"
#include "Frm_Options.h"
#include "Frm_Tutorial.h"
#include "Frm_cMsgBox.h"
#include "HelperLink.h"
#include "InputBlocker.h"
#include "KeyboardDevice.h"
#include "Keyboardhandler.h"
#include "MainOptionsHost.h"
#include "MainTutorialHost.h"
#include "MainWindowFixture.h"
#include "Mdl_Opts.h"
#include "ScriptedPrompter.h"
#include "SettingsStore.h"
#include "TestEnv.h"
#include "TutorialSamples.h"
#include "TutorialTargets.h"
#include "WidgetPrompter.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>

#include <X11/keysym.h>

using namespace tvl;
using test::ScriptedPrompter;

// On a real X server: where every lesson target lies, and whole lessons played fast.
namespace {

MainTutorialHost* hostOf(Frm_Main& w)
{
    return w.findChild<MainTutorialHost*>(QStringLiteral("MainTutorialHost"));
}

// The widget under the centre of a target, as the pointer would find it.
QWidget* under(const std::optional<QRect>& r)
{
    return r ? QApplication::widgetAt(r->center()) : nullptr;
}

QTreeWidgetItem* rowUnder(QTreeWidget* list, const std::optional<QRect>& r)
{
    if (!r || QApplication::widgetAt(r->center()) != list->viewport())
        return nullptr;
    return list->itemAt(list->viewport()->mapFromGlobal(r->center()));
}

// The row of a contents list under the point, by its position in the list; -1 when none.
int rowUnder(QTreeView* list, const std::optional<QRect>& r)
{
    if (!r || QApplication::widgetAt(r->center()) != list->viewport())
        return -1;
    const QModelIndex index = list->indexAt(list->viewport()->mapFromGlobal(r->center()));
    return index.isValid() ? index.row() : -1;
}

QString viewTextUnder(QAbstractItemView* view, const std::optional<QRect>& r)
{
    if (!r || QApplication::widgetAt(r->center()) != view->viewport())
        return QString();
    return view->indexAt(view->viewport()->mapFromGlobal(r->center())).data().toString();
}

// A visible top-level window of this title (a dialog, a question), or null.
QWidget* shownWindow(const QString& title)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == title)
            return w;
    return nullptr;
}

// Dialogs and questions still open: modal dialogs and message boxes.
QStringList openDialogs()
{
    QStringList out;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* d = qobject_cast<QDialog*>(w);
        if (d && d->isVisible() && (qobject_cast<Frm_cMsgBox*>(d) || d->windowModality() != Qt::NonModal))
            out << d->windowTitle();
    }
    return out;
}

// The program's dialogs as a loaded machine opens them: a file dialog comes seconds after the
// click that asks for it. Messages are recorded and answered at once.
class SlowDialogs final : public test::ForwardingPrompter {
public:
    SlowDialogs() : ForwardingPrompter(m_real) {}
    QStringList messages;
    QElapsedTimer dialogShown; // started when the late dialog is shown
    const int* looks = nullptr; // the lesson's looks at its helper so far
    int looksWhileOpen = -1;    // how many of them came while the late dialog was open
    qint64 openMs = -1;

    MsgAnswer message(const QString& text, MsgIcon, MsgButtons, const QString&, int) override
    {
        messages << text;
        return MsgAnswer::Ok;
    }
    QStringList openFiles(const QString& caption, const QString& startDir, const QString& filter,
                          bool multiple) override
    {
        // Opens only once the helper has given up on it (its "3"), however long that takes on
        // a loaded machine; the bound is for a helper that never does.
        QElapsedTimer t;
        t.start();
        while (SettingsStore::text(Setting::HelperStatus) != QLatin1String("3") && t.elapsed() < 60000) {
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
        dialogShown.start();
        const int before = looks ? *looks : 0;
        const QStringList files = m_real.openFiles(caption, startDir, filter, multiple);
        looksWhileOpen = (looks ? *looks : 0) - before;
        openMs = dialogShown.elapsed();
        return files;
    }

private:
    WidgetPrompter m_real;
};

// The windows of a test's lesson, and the prompter and bounds it sets, given back however the
// test ends: a check that fails returns from the test at once, and what it left would hold the
// next test (its lesson would play under these windows, its answers go to a prompter gone).
// Made after what the lesson's actions use, so it goes before them.
struct LessonWindows {
    explicit LessonWindows(Prompter& prompter) { setPrompter(&prompter); }
    ~LessonWindows()
    {
        delete player;
        delete main;
        setPrompter(nullptr);
        Frm_Tutorial::setWaitBoundForTests(0);
    }
    LessonWindows(const LessonWindows&) = delete;
    LessonWindows& operator=(const LessonWindows&) = delete;

    QPointer<Frm_Main> main;
    QPointer<Frm_Tutorial> player;
};

QByteArray digest(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                       : QByteArray();
}

} // namespace

class TestX11Tutorial : public QObject {
    Q_OBJECT

    // The main window and a quiet player on the lesson and step (-1: the last) chosen, the
    // samples in place. blocking: the user's input is blocked as in a real lesson.
    void openLesson(int lesson, int step, bool blocking, LessonWindows& windows)
    {
        Frm_Tutorial::setWaitBoundForTests(-1);
        QString error;
        QVERIFY2(EnsureTutorialSamples(&error), qPrintable(error));
        auto* w = new Frm_Main;
        windows.main = w;
        w->move(0, 0);
        w->resize(1000, 720);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        TutorialActions quiet;
        quiet.speech.speak = [](const QString&, bool) {};
        quiet.speech.waitSpeech = [] {};
        if (!blocking)
            quiet.input.blockInput = [](bool) { return true; };
        auto* p = new Frm_Tutorial(hostOf(*w), w, quiet);
        windows.player = p;
        p->move(700, 760);
        p->show();
        p->Cmb_Lesson->setCurrentIndex(lesson);
        p->Cmb_Lesson_Click();
        p->Cmb_Step->setCurrentIndex(step < 0 ? p->Cmb_Step->count() - 1 : step);
    }

private slots:
    void init() { SetDefaultOptions(); }

    // Every point target of the three lessons, resolved in the live windows, has its own
    // widget (or row, node, item) under its centre.
    void pointTargetsHitTheirWidgets()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        w.move(0, 0);
        w.resize(1000, 720);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        MainTutorialHost* host = hostOf(w);
        QVERIFY(host);
        QTreeView* list = w.LstView_Contents[1];
        for (int i = 0; i < 40; ++i)
            test::addImageRow(w, QStringLiteral("file %1.txt").arg(i, 2, 10, QLatin1Char('0')), 1);
        list->scrollToBottom();

        auto at = [host](LessonTarget t) {
            host->revealTarget(t);
            QCoreApplication::processEvents();
            return host->targetRect(t);
        };
        auto* bar = w.findChild<QToolBar*>(QStringLiteral("Tlbr"));
        const struct {
            LessonTarget t;
            QWidget* want;
        } plain[] = {
            {LessonTarget::ToolbarImageConverter,
             bar->widgetForAction(w.toolbarButton(Command::ImgConverter))},
            {LessonTarget::ToolbarOptions, bar->widgetForAction(w.toolbarButton(Command::Options))},
            {LessonTarget::ToolbarPreview, bar->widgetForAction(w.toolbarButton(Command::StegoSysPreview))},
            {LessonTarget::ToolbarSaveSession, bar->widgetForAction(w.toolbarButton(Command::SaveSession))},
            {LessonTarget::ToolbarLoadSession, bar->widgetForAction(w.toolbarButton(Command::LoadSession))},
            {LessonTarget::KeyImgLoad, w.Cmd_KeyImgLoad},
            {LessonTarget::EncImgLoad, w.Cmd_EncImgLoad},
            {LessonTarget::CalcSpace, w.Cmd_CalcSpace},
            {LessonTarget::AddContents, w.Cmd_Add},
            {LessonTarget::KeyBox, w.Txt_Key},
            {LessonTarget::Encrypt, w.Cmd_Encrypt},
            {LessonTarget::Decrypt, w.Cmd_Decrypt},
            {LessonTarget::EncImgSave, w.Cmd_EncImgSave},
            {LessonTarget::SaveContents, w.Cmd_SaveContents},
            {LessonTarget::RemoveSelected, w.Cmd_RemoveSelected[1]},
        };
        for (const auto& c : plain) {
            QVERIFY(c.want);
            QVERIFY2(under(at(c.t)) == c.want, qPrintable(c.want->objectName()));
        }
        // The rows, scrolled into view first.
        QCOMPARE(rowUnder(list, at(LessonTarget::EncryptedList)), 0);
        QCOMPARE(rowUnder(list, at(LessonTarget::EncryptedRow1)), 1);
        QCOMPARE(rowUnder(list, at(LessonTarget::EncryptedRow2)), 2);

        // The list's own menu, opened by a right click on its first row: "Select All".
        const std::optional<QRect> first = at(LessonTarget::EncryptedList);
        QVERIFY(!at(LessonTarget::EncryptedListSelectAll));
        w.LstView_Contents_MouseUp(1, true, list->viewport()->mapFromGlobal(first->center()));
        QTRY_VERIFY(w.mnu_PopMenu[2]->isVisible());
        const std::optional<QRect> all = at(LessonTarget::EncryptedListSelectAll);
        QVERIFY(all);
        QCOMPARE(under(all), static_cast<QWidget*>(w.mnu_PopMenu[2]));
        QCOMPARE(w.mnu_PopMenu[2]->actionAt(w.mnu_PopMenu[2]->mapFromGlobal(all->center())), w.mnu_SelectAll);
        w.mnu_PopMenu[2]->hide();

        // The converter's buttons.
        w.mnu_ImgConverter->trigger();
        auto* conv = qobject_cast<Frm_ImgConverter*>(TutorialTargets::imageConverter());
        QVERIFY(conv);
        QVERIFY(QTest::qWaitForWindowExposed(conv));
        QCOMPARE(under(at(LessonTarget::ConverterAdd)), static_cast<QWidget*>(conv->Cmd_Add));
        QCOMPARE(under(at(LessonTarget::ConverterConvert)), static_cast<QWidget*>(conv->Cmd_Convert));
        conv->close();
        QTRY_VERIFY(!TutorialTargets::imageConverter());

        // The options window: its two nodes, the preset list and its items, the key file
        // button and OK.
        w.showOptions();
        Frm_Options* d = w.optionsHost()->dialog();
        QVERIFY(d && QTest::qWaitForWindowExposed(d));
        auto* tree = d->findChild<QTreeWidget*>(QStringLiteral("TreeView_Options"));
        QTreeWidgetItem* stego = rowUnder(tree, at(LessonTarget::OptionsStegosystemNode));
        QVERIFY(stego);
        QCOMPARE(stego->data(0, Qt::UserRole).toString(), QStringLiteral("stegosystem"));
        d->TreeView_Options_NodeClick(stego);
        auto* presets = d->findChild<QComboBox*>(QStringLiteral("Cmb_Presets"));
        QTRY_COMPARE(under(at(LessonTarget::OptionsPresetsButton)), static_cast<QWidget*>(presets));
        presets->showPopup();
        QTRY_VERIFY(presets->view()->isVisible());
        QCOMPARE(viewTextUnder(presets->view(), at(LessonTarget::OptionsPresetMaxPerformance)),
                 QStringLiteral("Max. Performance"));
        QCOMPARE(viewTextUnder(presets->view(), at(LessonTarget::OptionsPresetBalanced)),
                 QStringLiteral("Balanced"));
        presets->hidePopup();
        QTreeWidgetItem* enc = rowUnder(tree, at(LessonTarget::OptionsEncryptionNode));
        QVERIFY(enc);
        QCOMPARE(enc->data(0, Qt::UserRole).toString(), QStringLiteral("encryption"));
        d->TreeView_Options_NodeClick(enc);
        QTRY_COMPARE(under(at(LessonTarget::OptionsBrowseKeyFile)),
                     d->findChild<QWidget*>(QStringLiteral("Cmd_BrowseKeyFile")));
        QCOMPARE(under(at(LessonTarget::OptionsOk)), d->findChild<QWidget*>(QStringLiteral("Cmd_Ok")));
        d->Cmd_Cancel_Click();
    }

    // Each lesson with its last step chosen: every earlier step is carried out at once on the
    // real windows with the real helper, then the last step plays; the lesson ends by itself
    // within a bound and leaves its outputs.
    void fastForwardRuns_data()
    {
        QTest::addColumn<int>("lesson");
        QTest::newRow("lesson 1") << 0;
        QTest::newRow("lesson 2") << 1;
        QTest::newRow("lesson 3") << 2;
    }
    void fastForwardRuns()
    {
        QFETCH(int, lesson);
        test::TestEnv env;
        WidgetPrompter real;
        LessonWindows windows(real);
        openLesson(lesson, -1, false, windows);
        Frm_Tutorial* player = windows.player;
        QVERIFY(player);

        // A lesson that hangs is stopped, as a user would, and fails the test.
        bool hung = false;
        QString openDialog;
        QTimer bound;
        QObject::connect(&bound, &QTimer::timeout, player, [&] {
            // The stop, and the Escape a dialog open at that moment would get.
            if (!hung) {
                hung = true;
                player->CaughtEscape();
            }
            if (QWidget* modal = QApplication::activeModalWidget()) {
                openDialog = modal->windowTitle();
                modal->close();
            }
            bound.start(2000);
        });
        bound.start(80000);
        QElapsedTimer t;
        t.start();
        player->Img_Btn_Click(2);
        bound.stop();
        const qint64 took = t.elapsed();
        QVERIFY2(!hung, qPrintable(QStringLiteral("stopped at step %1 after %2 ms, dialog \"%3\" open")
                                       .arg(player->Cmb_Step->currentIndex())
                                       .arg(took)
                                       .arg(openDialog)));
        QVERIFY(!player->isPlaying());
        QCOMPARE(player->Cmb_Step->currentIndex(), 0);
        // The lesson's own end leaves no stop and no fast-forward behind.
        player->helperLink().status().Forget();
        QVERIFY(!player->helperLink().status().IsStopRequested());
        QVERIFY(!player->FastForward);

        const int n = lesson + 1;
        const QStringList outputs = TutorialLessonOutputs(n);
        for (const QString& o : outputs)
            QVERIFY2(QFile::exists(o), qPrintable(o));
        if (n == 2) {
            // The extracted files are the sources lesson 2's image was made from.
            for (const QString& name : TutorialSourceNames(1))
                QCOMPARE(digest(TutorialFile(2, kTutorialDecryptedFiles, name)),
                         digest(TutorialFile(1, kTutorialSourceFiles, name)));
        }
    }

    // The real helper gives up on the converter's add dialog, which opens after the helper's
    // find time (as on a loaded machine): the lesson stops by itself with its message within
    // moments, the late dialog and the converter the lesson opened are closed, and the user's
    // input is given back.
    void helperGivingUpStopsTheLesson()
    {
        test::TestEnv env;
        SlowDialogs slow;
        InputBlocker blocker(InputBlocker::fromKeyboardWatcher());
        int looks = 0; // the lesson's looks at whether its helper has given up
        slow.looks = &looks;
        LessonWindows windows(slow);
        Frm_Tutorial::setWaitBoundForTests(-1);
        QString error;
        QVERIFY2(EnsureTutorialSamples(&error), qPrintable(error));
        auto* w = new Frm_Main;
        windows.main = w;
        w->move(0, 0);
        w->resize(1000, 720);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        TutorialActions quiet;
        quiet.speech.speak = [](const QString&, bool) {};
        quiet.speech.waitSpeech = [] {};
        quiet.input.blockInput = [&blocker](bool on) {
            blocker.setActive(on);
            return true;
        };
        Frm_Tutorial* player = nullptr;
        quiet.helper.gaveUp = [&looks, &player] {
            ++looks;
            return player->helperLink().HelperGaveUp();
        };
        player = new Frm_Tutorial(hostOf(*w), w, quiet);
        windows.player = player;
        player->helperLink().SetHelperFindTimeMs(1500);
        player->move(700, 760);
        player->show();
        player->Cmb_Lesson->setCurrentIndex(0);
        player->Cmb_Lesson_Click();
        player->Cmb_Step->setCurrentIndex(0);

        bool blockedInTheLesson = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, &watch, [&] { blockedInTheLesson |= blocker.isActive(); });
        watch.start(50);
        // A lesson that does not stop by itself is stopped, and fails the test.
        bool hung = false;
        QTimer bound;
        QObject::connect(&bound, &QTimer::timeout, &bound, [&] {
            if (!hung) {
                hung = true;
                qWarning("hung with \"%s\" open", qPrintable(openDialogs().join(QStringLiteral("\", \""))));
                player->tStop();
            }
            bound.start(2000);
        });
        bound.start(60000);
        QElapsedTimer t;
        t.start();
        player->Img_Btn_Click(2);
        bound.stop();
        watch.stop();
        const qint64 took = t.elapsed();
        QVERIFY(!hung);
        QVERIFY(slow.dialogShown.isValid());
        qInfo("lesson stopped %lld ms after Play, %lld ms after the late dialog showed; the dialog was "
              "open %lld ms, over %d of the lesson's looks at its helper",
              took, slow.dialogShown.elapsed(), slow.openMs, slow.looksWhileOpen);
        // Stopped as soon as the late dialog showed: the helper had given up before it, so the
        // lesson's first look at its helper closed it. Counted in the lesson's looks, not in
        // milliseconds: on a loaded machine every look comes late by the machine's time, and a
        // lesson that waited for one of its longer bounds instead would look many times.
        QVERIFY2(slow.looksWhileOpen >= 0 && slow.looksWhileOpen <= 1,
                 qPrintable(QString::number(slow.looksWhileOpen)));
        QCOMPARE(slow.messages,
                 QStringList{QStringLiteral(
                     "The Tutorial Lesson was stopped: a dialog it works with could not be answered "
                     "in time.")});
        QVERIFY(!player->isLessonActive());
        QCOMPARE(player->windowTitle(), QStringLiteral("Tutorial Player - Stopped"));
        QCOMPARE(openDialogs(), QStringList());
        QTRY_VERIFY(!TutorialTargets::imageConverter());
        // Input was blocked while it played, and is given back.
        QVERIFY(blockedInTheLesson);
        QVERIFY(!blocker.isActive());
        QVERIFY(!IsKeyboardHooked());
        QVERIFY(!w->InTutorial);
        QVERIFY(w->isEnabled());
        player->helperLink().status().Forget();
        QVERIFY(!player->helperLink().status().IsStopRequested());
    }

    // A stop in real lessons, in the middle of what they have open: the key file dialog of the
    // options window, the options window, lesson 3's question to calculate. Whatever the stop
    // (a user's key, an on-screen keyboard's key through XTest, a close of the player), the
    // dialogs close, the lesson unwinds, and everything is given back.
    void stopsInRealLessons_data()
    {
        QTest::addColumn<int>("lesson");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("at");   // the window open when the stop comes
        QTest::addColumn<QString>("stop"); // "user key", "xtest key", "close"
        QTest::addColumn<quint32>("key");
        QTest::newRow("user's Escape in the key file dialog")
            << 0 << 3 << QStringLiteral("Select a Key File") << QStringLiteral("user key")
            << quint32(XK_Escape);
        QTest::newRow("on-screen keyboard's Escape in the options")
            << 1 << 2 << QStringLiteral("Options") << QStringLiteral("xtest key") << quint32(XK_Escape);
        QTest::newRow("close in the key file dialog")
            << 1 << 3 << QStringLiteral("Select a Key File") << QStringLiteral("close") << quint32(0);
        QTest::newRow("user's Delete in lesson 3's key file dialog")
            << 2 << 4 << QStringLiteral("Select a Key File") << QStringLiteral("user key")
            << quint32(XK_Delete);
    }
    void stopsInRealLessons()
    {
        QFETCH(int, lesson);
        QFETCH(int, step);
        QFETCH(QString, at);
        QFETCH(QString, stop);
        QFETCH(quint32, key);
        test::TestEnv env;
        WidgetPrompter real;
        LessonWindows windows(real);
        openLesson(lesson, step, true, windows);
        Frm_Main* w = windows.main;
        Frm_Tutorial* player = windows.player;
        QVERIFY(player);
        QPointer<Frm_Tutorial> guard(player);
        const ProgramOptions before = Opts;

        // Watches for the window, then stops as the row says, once.
        bool stopped = false;
        bool keyTyped = false;
        QElapsedTimer sinceStop;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
            if (stopped)
                return;
            QWidget* open =
                at == QLatin1String("Options") ? TutorialTargets::optionsWindow() : shownWindow(at);
            if (!open)
                return;
            // An on-screen keyboard's key is told from the helper's by the helper not typing.
            if (stop == QLatin1String("xtest key") && player->helperLink().HelperIsTyping())
                return;
            stopped = true;
            sinceStop.start();
            if (stop == QLatin1String("close")) {
                player->close();
                return;
            }
            if (stop == QLatin1String("user key")) {
                // XTest counted as a user's device, as a real keyboard is.
                UnhookKeyboard();
                HookKeyboard([](const QString&) { return false; });
            }
            keyTyped = x11Keyboard().type(KeyStroke{key});
        });
        watch.start(20);
        // A lesson that does not stop is stopped as a user would, and fails the test.
        bool hung = false;
        QTimer bound;
        QObject::connect(&bound, &QTimer::timeout, &bound, [&] {
            if (!hung && guard) {
                hung = true;
                qWarning("hung with \"%s\" open", qPrintable(openDialogs().join(QStringLiteral("\", \""))));
                guard->tStop();
            }
            bound.start(2000);
        });
        bound.start(300000);
        player->Img_Btn_Click(2);
        bound.stop();
        watch.stop();
        QVERIFY2(stopped, qPrintable(at + QStringLiteral(" never came")));
        QVERIFY(!hung);
        if (stop != QLatin1String("close"))
            QVERIFY(keyTyped);
        // Stopped within moments, where it was, with everything given back.
        QVERIFY2(sinceStop.elapsed() < 15000, qPrintable(QString::number(sinceStop.elapsed())));
        QVERIFY(guard);
        QVERIFY(!player->isPlaying());
        QVERIFY(!player->isLessonActive());
        QVERIFY(!w->InTutorial);
        QCOMPARE(openDialogs(), QStringList());
        QTRY_VERIFY(!TutorialTargets::optionsWindow());
        QVERIFY(Opts == before);
        QVERIFY(!IsKeyboardHooked());
        player->helperLink().status().Forget();
        QVERIFY(!player->helperLink().status().IsStopRequested());
        QVERIFY(!player->FastForward);
        QCOMPARE(player->windowTitle(), QStringLiteral("Tutorial Player - Stopped"));
        if (stop == QLatin1String("close")) {
            QTRY_VERIFY(!guard);
        } else {
            QCOMPARE(player->Cmb_Step->currentIndex(), lesson == 2 ? 3 : 2);
            delete player;
        }
        // The main window is the user's again: it works, and closes.
        QVERIFY(w->isEnabled());
    }
};

QTEST_MAIN(TestX11Tutorial)
#include "tst_x11_tutorial.moc"
