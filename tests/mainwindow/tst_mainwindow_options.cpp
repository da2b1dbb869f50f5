/*
 * Tests the main window's handling of its non-modal options dialog, reached through optionsHost().
 * There is at most one dialog per window; it is opened from the menu, the toolbar, Ctrl+P or
 * showOptions with a page name. When OK follows a stego setting change, the window asks about
 * recalculating the useable space. Main-window settings are applied only on OK. While an operation
 * runs (LockControls(false) until LockControls(true)), the dialog's guarded controls stay off.
 * CountingWindow swaps the space calculation for a counter so the question's outcome can be
 * counted. Options live in the global Opts, which init resets before each test, and every prompt
 * is answered in order from the ScriptedPrompter's queue.
 */
#include "ContentsFixture.h"
#include "Frm_Main.h"
#include "Frm_Options.h"
#include "ImageSlots.h"
#include "MainOptionsHost.h"
#include "MainWindowFixture.h"
#include "Mdl_Engine.h"
#include "Mdl_Opts.h"
#include "ScriptedPrompter.h"
#include "TestEnv.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <memory>

using namespace tvl;
using test::ScriptedPrompter;

namespace {

// The main window with its space calculation replaced by a counter, so that what the options
// window's "&Calculate Now" starts can be seen.
class CountingWindow : public Frm_Main {
public:
    // How many times the options flow started a calculation.
    int calculations = 0;
    // Set during the calculation, so a test can check that the dialog was already hidden when it
    // ran.
    bool dialogVisibleDuringCalculation = false;

protected:
    // Replaces the real calculation: it counts the call, records whether the dialog is visible,
    // and marks the space as calculated with the fixed value 4242, so a recalculation is told
    // apart from the preset 1000.
    void calculateForOptions() override
    {
        ++calculations;
        Frm_Options* d = optionsHost()->dialog();
        dialogVisibleDuringCalculation = d && d->isVisible();
        Calculated = true;
        UseableSpace = 4242;
    }
};

// Looks up a dialog child by object name. A missing one stops the whole run with qFatal, because
// QVERIFY returns void and cannot be used in a function returning T*.
template <class T> T* control(QWidget* d, const char* name)
{
    T* c = d->findChild<T*>(QLatin1String(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}

// Moves the stego strength away from its stored value: a change the useable space depends on.
void changeStrength(Frm_Options* d)
{
    auto* s = control<QSlider>(d, "Sldr_StegoStrength");
    // Jumps to the other end of the range, so the value differs from the stored one whenever the
    // slider's minimum and maximum differ.
    s->setValue(s->value() == s->minimum() ? s->maximum() : s->minimum());
}

// The question text looked for with ScriptedPrompter::saw in several tests.
const QString kQuestion = QStringLiteral("In order to Encrypt, you must Calculate the Useable Space first.");

} // namespace

class TestMainOptions : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init before each test function; resetting the global Opts keeps one test's
    // settings from reaching the next.
    void init() { SetDefaultOptions(); }

    // The three openers that the test drives.
    void openedFromMenuAndToolbar_data()
    {
        QTest::addColumn<QString>("opener");
        QTest::newRow("menu") << "menu";
        QTest::newRow("toolbar") << "toolbar";
        QTest::newRow("shortcut") << "shortcut";
    }

    void openedFromMenuAndToolbar()
    {
        QFETCH(QString, opener);
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.mnu_Options->text(), QStringLiteral("O&ptions"));
        QCOMPARE(w.mnu_Options->shortcut(), QKeySequence(QStringLiteral("Ctrl+P")));
        QVERIFY(w.mnu_Options->isEnabled());
        QVERIFY(w.toolbarButton(Command::Options)->isEnabled());

        // The same opener is used twice, for the first opening and then for the repeat that must
        // reuse the window.
        auto trigger = [&] {
            if (opener == QLatin1String("menu"))
                w.mnu_Options->trigger();
            else if (opener == QLatin1String("toolbar"))
                w.toolbarButton(Command::Options)->trigger();
            else
                QTest::keyClick(&w, Qt::Key_P, Qt::ControlModifier);
        };
        trigger();
        // QPointer turns null once the dialog is deleted, which is how the end of the test sees
        // that Cancel destroyed it.
        QPointer<Frm_Options> d = w.optionsHost()->dialog();
        QVERIFY(d);
        QVERIFY(d->isVisible());
        // The dialog is not modal and is a child of the main window, and it opens on the "general"
        // page.
        QVERIFY(!d->isModal());
        QCOMPARE(d->parentWidget(), &w);
        QCOMPARE(d->windowTitle(), QStringLiteral("Options"));
        QCOMPARE(d->currentPageKey(), QStringLiteral("general"));
        // A second click brings the open window to the front instead of opening another.
        trigger();
        QCOMPARE(w.optionsHost()->dialog(), d.data());
        QCOMPARE(w.findChildren<Frm_Options*>().size(), 1);
        // Opening and bringing the window forward ask no questions.
        QCOMPARE(p.calls().size(), 0);

        d->Cmd_Cancel_Click();
        // QTRY_VERIFY keeps processing events, so deletion that happens later through the event
        // loop is still seen.
        QTRY_VERIFY(d.isNull());
        QVERIFY(w.isVisible());
    }

    void showOptionsOpensTheNamedPage()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        w.showOptions(QStringLiteral("Assistant"));
        QPointer<Frm_Options> d = w.optionsHost()->dialog();
        QVERIFY(d && d->isVisible());
        // The page name is given as "Assistant" and reported by its key "assistant".
        QCOMPARE(d->currentPageKey(), QStringLiteral("assistant"));
        // Nothing can speak yet: the Assistant page's test buttons stay off.
        QVERIFY(!control<QPushButton>(d, "Cmd_TestAgent")->isEnabled());
        // A second call with another page switches the existing dialog instead of creating a new
        // one.
        w.showOptions(QStringLiteral("Stegosystem"));
        QCOMPARE(w.optionsHost()->dialog(), d.data());
        QCOMPARE(d->currentPageKey(), QStringLiteral("stegosystem"));
        d->Cmd_Cancel_Click();
    }

    // Destroying the window while the dialog is open must also destroy the dialog, which is a
    // child of the window.
    void windowClosedWithTheOptionsOpen()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        auto w = std::make_unique<Frm_Main>();
        w->show();
        w->showOptions(QStringLiteral("Stegosystem"));
        QPointer<Frm_Options> d = w->optionsHost()->dialog();
        QVERIFY(d && d->isVisible());
        // The preview animation asks the host on every tick; the dialog goes with its host.
        QTest::qWait(50);
        // reset deletes the window here, while the QPointer still watches the dialog.
        w.reset();
        QVERIFY(d.isNull());
        // This wait lets any timer event still queued for the dialog run after its host is gone.
        QTest::qWait(50);
    }

    // An answer of 1 picks "&Calculate Now" and 0 picks "&OK". If no space was calculated, or the
    // question is switched off, nothing is asked; in every row but the first the calculation ends
    // up cleared.
    void okAfterStegoChange_data()
    {
        QTest::addColumn<bool>("calculated");
        QTest::addColumn<bool>("promptOn");
        QTest::addColumn<int>("answer"); // -1: no question expected
        QTest::addColumn<int>("calculations");
        QTest::addColumn<bool>("calculatedAfter");
        QTest::newRow("calculated, Calculate Now") << true << true << 1 << 1 << true;
        QTest::newRow("calculated, OK") << true << true << 0 << 0 << false;
        QTest::newRow("not calculated") << false << true << -1 << 0 << false;
        QTest::newRow("question switched off") << true << false << -1 << 0 << false;
    }

    void okAfterStegoChange()
    {
        QFETCH(bool, calculated);
        QFETCH(bool, promptOn);
        QFETCH(int, answer);
        QFETCH(int, calculations);
        QFETCH(bool, calculatedAfter);
        test::TestEnv env;
        ScriptedPrompter p;
        // Set before the window exists, so the window works with this setting from the start.
        Opts.PromptCalculate = promptOn;
        CountingWindow w;
        w.show();
        // A previous calculation is faked by hand: the flag, a space of 1000, and Encrypt enabled
        // to match.
        w.Calculated = calculated;
        w.UseableSpace = calculated ? 1000 : 0;
        w.Cmd_Encrypt->setEnabled(calculated);

        w.mnu_Options->trigger();
        QPointer<Frm_Options> d = w.optionsHost()->dialog();
        QVERIFY(d);
        changeStrength(d);
        // The answer is queued before OK, because the prompter hands out queued answers in the
        // order the questions come.
        if (answer >= 0)
            p.answerIndex(answer);
        d->Cmd_Ok_Click();

        // Every queued answer was used, so no expected question was skipped.
        QCOMPARE(p.pending(), 0);
        QCOMPARE(p.saw(kQuestion), answer >= 0);
        if (answer >= 0) {
            // The last prompt is the question, shown as a custom box with these two buttons.
            const auto& call = p.calls().last();
            QCOMPARE(call.kind, QStringLiteral("custom"));
            QCOMPARE(call.caption, QStringLiteral("Tarvelon"));
            QCOMPARE(call.buttons, QStringList({QStringLiteral("&OK"), QStringLiteral("&Calculate Now")}));
        }
        QCOMPARE(w.calculations, calculations);
        // The dialog steps aside before the calculation runs.
        QVERIFY(!w.dialogVisibleDuringCalculation);
        // Clearing the calculation also resets the space to 0 and turns Encrypt off on both its
        // button and its menu item.
        QCOMPARE(w.Calculated, calculatedAfter);
        QCOMPARE(w.UseableSpace, calculatedAfter ? qint64(4242) : qint64(0));
        if (!calculatedAfter) {
            QVERIFY(!w.Cmd_Encrypt->isEnabled());
            QVERIFY(!w.mnu_Encrypt->isEnabled());
        }
        QTRY_VERIFY(d.isNull());
    }

    // Runs the real calculation through the dialog and checks that its result matches a direct
    // CalcSpaceCore call made under the newly stored options.
    void calculateNowRunsTheWindowsCalculation()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        w.show();
        // A picture with edges and flat parts, so that the settings decide what is usable.
        const QString path = env.path(QStringLiteral("key.bmp"));
        // A 48x36 24-bit picture whose stripes switch between smooth gradients and scattered
        // colours, chosen so that the strength setting changes the usable space.
        QVERIFY(test::writeFile(path, test::bmpBytes(48, 36, 24, [](int x, int y) {
                                    return ((x / 6 + y / 4) % 3)
                                               ? QColor(120 + x, 90, 200 - y)
                                               : QColor((x * 37) % 256, (y * 53) % 256, (x * y) % 256);
                                })));
        // LoadKeyImg returns 0 on success.
        QCOMPARE(w.LoadKeyImg(path), quint8(0));
        // A first calculation under the old settings gives the value the new one must differ from.
        w.Cmd_CalcSpace_Click();
        QVERIFY(w.Calculated);
        const qint64 before = w.UseableSpace;

        w.mnu_Options->trigger();
        QPointer<Frm_Options> d = w.optionsHost()->dialog();
        QVERIFY(d);
        changeStrength(d);
        // Each enabledChanged emission of the menu item carrying false marks the lock being taken.
        QSignalSpy locks(w.mnu_Options, &QAction::enabledChanged);
        p.answerIndex(1);
        d->Cmd_Ok_Click();

        QVERIFY(p.saw(kQuestion));
        // One calculation took the lock once, and it counted under the settings OK stored.
        int taken = 0;
        // Only the false emissions are counted, so re-enabling after the calculation does not add
        // to the total.
        for (const QList<QVariant>& args : locks)
            taken += args.at(0).toBool() ? 0 : 1;
        QCOMPARE(taken, 1);
        QVERIFY(w.Calculated);
        QVERIFY(w.Lbl_pStatus->text().startsWith(
            QStringLiteral("Calculation of Useable space is complete. Took ")));
        // The reference value is computed directly from the key image using
        // StegoSettings::fromOpts, that is, from the settings OK just stored.
        UsableMapCache map;
        const EngineResult r = CalcSpaceCore(Img.Bmp[KeyImage], StegoSettings::fromOpts(),
                                             Opts.EncryptionStrength, map, nullptr);
        QCOMPARE(r.Status, EngineStatus::Ok);
        QCOMPARE(w.UseableSpace, qint64(r.UseableSpace));
        // Differing from the first value shows the calculation used the new strength rather than
        // the old one.
        QVERIFY(w.UseableSpace != before);
        QTRY_VERIFY(d.isNull());
        // After the calculation the options command is enabled again.
        QVERIFY(w.mnu_Options->isEnabled());
    }

    void okWithoutStegoChangeKeepsTheCalculation()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        CountingWindow w;
        w.Calculated = true;
        w.UseableSpace = 1000;
        w.showOptions();
        QPointer<Frm_Options> d = w.optionsHost()->dialog();
        // A change that the useable space does not depend on: OK must neither ask nor clear the
        // calculation.
        control<QCheckBox>(d, "Chk_Noise")->click();
        d->Cmd_Ok_Click();
        QVERIFY(!p.saw(kQuestion));
        QVERIFY(w.Calculated);
        QCOMPARE(w.UseableSpace, qint64(1000));
        QCOMPARE(w.calculations, 0);
    }

    // The three options are set alike, so a single flag describes the state before the boxes are
    // clicked.
    void mainWindowFollowsTheOptions_data()
    {
        QTest::addColumn<bool>("before"); // mask, sorting and thoughts-off as stored
        QTest::addColumn<bool>("ok");     // OK (else Cancel) after ticking the boxes over
        QTest::newRow("on, OK") << true << true;
        QTest::newRow("off, OK") << false << true;
        QTest::newRow("on, Cancel") << true << false;
        QTest::newRow("off, Cancel") << false << false;
    }

    void mainWindowFollowsTheOptions()
    {
        QFETCH(bool, before);
        QFETCH(bool, ok);
        test::TestEnv env;
        ScriptedPrompter p;
        Opts.MaskStringKeys = before;
        Opts.SortConLists = before;
        Opts.DisAThoughts = before;
        Frm_Main w;
        w.Txt_Key->setText(QStringLiteral("secret"));
        // The rows are added out of order, so a sorted list would show a.txt first.
        for (const char* name : {"b.txt", "a.txt", "c.txt"})
            w.appendContentRow(QLatin1String(name), QString(), 0);
        QCOMPARE(w.Txt_Key->echoMode(), before ? QLineEdit::Password : QLineEdit::Normal);

        w.showOptions();
        QPointer<Frm_Options> d = w.optionsHost()->dialog();
        // Each click flips its box away from the stored value.
        for (const char* box : {"Chk_MaskStringKeys", "Chk_SortConLists", "Chk_DisAThoughts"})
            control<QCheckBox>(d, box)->click();
        // The dialog's own key box follows its check box at once; the main window waits for OK.
        QCOMPARE(control<QLineEdit>(d, "Txt_StringKey")->echoMode(),
                 before ? QLineEdit::Normal : QLineEdit::Password);
        QCOMPARE(w.Txt_Key->echoMode(), before ? QLineEdit::Password : QLineEdit::Normal);
        if (ok)
            d->Cmd_Ok_Click();
        else
            d->Cmd_Cancel_Click();

        // OK takes the flipped values, and Cancel keeps the stored ones.
        const bool now = ok ? !before : before;
        QCOMPARE(Opts.MaskStringKeys, now);
        QCOMPARE(w.Txt_Key->echoMode(), now ? QLineEdit::Password : QLineEdit::Normal);
        // Switching the echo mode leaves the key text itself unchanged.
        QCOMPARE(w.Txt_Key->text(), QStringLiteral("secret"));
        if (ok) {
            for (QTreeView* list : w.LstView_Contents)
                QCOMPARE(list->isSortingEnabled(), now);
            if (now)
                QCOMPARE(test::cell(w, 0, 0, 0), QStringLiteral("a.txt"));
            // The think timer runs exactly when thoughts are not disabled.
            QCOMPARE(w.Tmr_AgentThink->isActive(), !now);
        }
    }

    // While an operation runs, the dialog stays open but cannot apply anything; once the operation
    // ends, the pending change applies through the usual question.
    void runningOperationKeepsTheOptions()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        CountingWindow w;
        w.show();
        w.Calculated = true;
        w.showOptions();
        QPointer<Frm_Options> d = w.optionsHost()->dialog();
        const quint8 strength = Opts.StegoStrength;
        changeStrength(d);

        // An operation starts: the commands that change the options at once are off before
        // it first lets events through.
        w.LockControls(false);
        QVERIFY(w.isBusy());
        QVERIFY(!w.mnu_Options->isEnabled());
        for (const QString& name : MainOptionsHost::guardedControls())
            QVERIFY2(!control<QWidget>(d, qPrintable(name))->isEnabled(), qPrintable(name));
        // OK is refused and changes nothing.
        d->Cmd_Ok_Click();
        // OK while busy shows this message and leaves the dialog open with the stored strength
        // untouched.
        QVERIFY(p.saw(QStringLiteral("Please wait until the current operation is complete")));
        QVERIFY(d && d->isVisible());
        QCOMPARE(Opts.StegoStrength, strength);
        QVERIFY(w.Calculated);
        QCOMPARE(w.calculations, 0);
        // Another opener brings the same window forward and does not load it again.
        w.showOptions();
        QCOMPARE(w.optionsHost()->dialog(), d.data());

        // The operation ends: the commands come back and OK applies.
        w.LockControls(true);
        QVERIFY(!w.isBusy());
        for (const QString& name : MainOptionsHost::guardedControls())
            QTRY_VERIFY2(control<QWidget>(d, qPrintable(name))->isEnabled(), qPrintable(name));
        // Answering 0 (OK) to the question applies the new strength and clears the calculation.
        p.answerIndex(0);
        d->Cmd_Ok_Click();
        QVERIFY(p.saw(kQuestion));
        QVERIFY(Opts.StegoStrength != strength);
        QVERIFY(!w.Calculated);
    }

    // While busy, showOptions opens nothing; once the lock is released, the same call opens the
    // dialog.
    void noNewWindowDuringAnOperation()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        w.LockControls(false);
        // The assistant's and the wizard's openers do not go through the menu item.
        w.showOptions();
        QVERIFY(!w.optionsHost()->dialog());
        QVERIFY(w.findChildren<Frm_Options*>().isEmpty());
        w.LockControls(true);
        w.showOptions();
        QVERIFY(w.optionsHost()->dialog());
        w.optionsHost()->dialog()->Cmd_Cancel_Click();
    }

    // The guard puts back only what it switched off itself, and takes again any guarded control
    // the dialog re-enables during an operation.
    void commandsSwitchedOffByTheDialogStayOff()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        w.showOptions();
        QPointer<Frm_Options> d = w.optionsHost()->dialog();
        auto* defaults = control<QPushButton>(d, "Cmd_Defaults");
        // Off for the dialog's own reasons before the operation: the operation's end must
        // not switch it on.
        defaults->setEnabled(false);
        w.LockControls(false);
        w.LockControls(true);
        // The wait gives any delayed re-enabling time to act before the check that it did not
        // happen.
        QTest::qWait(300);
        QVERIFY(!defaults->isEnabled());
        // Switched back on by the dialog during an operation: the guard takes it again.
        w.LockControls(false);
        defaults->setEnabled(true);
        // The guard catches the dialog's re-enabling only after events run, hence QTRY_VERIFY.
        QTRY_VERIFY(!defaults->isEnabled());
        w.LockControls(true);
        QTRY_VERIFY(defaults->isEnabled());
        d->Cmd_Cancel_Click();
    }
};

// Expands to a main function that runs every test slot of TestMainOptions.
QTEST_MAIN(TestMainOptions)
#include "tst_mainwindow_options.moc"
