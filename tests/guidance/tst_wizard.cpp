/*
 * Checks the step wizard against a real Frm_Main: the caption, panel and button states of every
 * step, going back, the windows it opens above itself, restarting, merging options changed for one
 * call, dialogs raised while the main window is disabled, the blinking frame shown while the user
 * works in the main window, and a full encryption and decryption. The helpers share one order of
 * use: openWizard opens the wizard and picks the process on the selection panel, Next moves on,
 * and stepButton then finds a button on whichever step is showing. clickAnchor is how a test
 * returns from the main window to the wizard. Each test makes its own TestEnv and prompter, and
 * init resets the global options first.
 */
#include "ContentsModel.h"
#include "Frm_ImgConverter.h"
#include "Frm_Main.h"
#include "Frm_Options.h"
#include "Frm_Wizard.h"
#include "Frm_WizardAnchor.h"
#include "ImageSlots.h"
#include "Mdl_Opts.h"
#include "WidgetPrompter.h"

#include "../mainwindow/support/RoadFixture.h"
#include "TestEnv.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeView>

using namespace tvl;
using test::ScriptedPrompter;

namespace {

// A row as the user's files make them (list 0 unchecked, list 1 kept).
void addRow(Frm_Main& w, int list, const QString& name)
{
    ContentRow row;
    row.Text = name;
    row.Size = 1;
    // Checked is false whichever list the row goes to; stepTable adds such a row to list 1 alone
    // to meet the "rows" condition.
    row.Checked = false;
    w.contents(list).append(std::move(row));
}

// Only the current panel's children are searched, so a button that lives on another step gives
// null; callers click the result at once and must stand on the right step first.
QPushButton* stepButton(Frm_Wizard* w, const char* name)
{
    return w->currentPanel()->findChild<QPushButton*>(QLatin1String(name));
}

// The process is picked only when the menu action left a wizard open; process indexes Opt_Choice,
// where 0 is encryption and 1 decryption in the step table below. The choice takes effect at the
// next Next.
Frm_Wizard* openWizard(Frm_Main& w, int process)
{
    w.mnu_StepWizard->trigger();
    Frm_Wizard* wiz = Frm_Wizard::current();
    if (wiz)
        wiz->Opt_Choice[size_t(process)]->setChecked(true);
    return wiz;
}

// A failed QVERIFY here returns only from this helper; the calling test goes on, with the failure
// already recorded.
void clickAnchor()
{
    Frm_WizardAnchor* a = Frm_WizardAnchor::current();
    QVERIFY(a);
    QTest::mouseClick(a->Pic_Anchor, Qt::LeftButton);
}

} // namespace

class TestWizard : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test function and every data row, so options changed by one test, such as
    // those saved in wholeEncryptionAndDecryption, do not reach the next.
    void init() { SetDefaultOptions(); }

    // Every step of both processes against the real main window: caption, panel, and Next
    // following the main window's state; Finish from the steps that enable it.
    void stepTable_data()
    {
        QTest::addColumn<int>("process");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("state"); // what makes Next possible; "always" / "never"
        QTest::addColumn<bool>("finish");
        // Encryption has 7 steps after the selection and decryption 5; state names the single
        // main-window condition that lets Next on, and finish whether Finish is on at that step.
        const struct {
            int process, step;
            const char *title, *state;
            bool finish;
        } rows[] = {
            {0, 1, "Load Key Image", "key", false},
            {0, 2, "Calculate Useable Space", "calculated", false},
            {0, 3, "Add Contents to be Encrypted", "rows", false},
            {0, 4, "Encrypt", "encrypted", false},
            {0, 5, "Save Encrypted Image", "encimage", false},
            {0, 6, "Save Session", "always", true},
            {0, 7, "Process Completed", "never", true},
            {1, 1, "Load Key Image", "key", false},
            {1, 2, "Load Encrypted Image", "encimage", false},
            {1, 3, "Decrypt", "decrypted", false},
            {1, 4, "Extract Contents", "always", true},
            {1, 5, "Process Completed", "never", true},
        };
        // A row is named like "decryption 3 Decrypt".
        for (const auto& r : rows)
            QTest::addRow("%s %d %s", r.process ? "decryption" : "encryption", r.step, r.title)
                << r.process << r.step << QString::fromLatin1(r.title) << QString::fromLatin1(r.state)
                << r.finish;
    }

    void stepTable()
    {
        QFETCH(int, process);
        QFETCH(int, step);
        QFETCH(QString, title);
        QFETCH(QString, state);
        QFETCH(bool, finish);
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        w.show();
        const int count = process == 0 ? 7 : 5;
        // Each row runs twice on a fresh wizard: first with its condition failing, then holding.
        // For state "key" the key image path is empty in the first pass, so Next must be off, and
        // "/k.bmp" in the second, so Next must be on.
        for (const bool met : {false, true}) {
            Frm_Wizard* wiz = openWizard(w, process);
            QVERIFY(wiz);
            QVERIFY(!w.isEnabled());
            QCOMPARE(wiz->windowTitle(), QStringLiteral("Tarvelon Wizard - Process Selection"));
            // A state in which each condition holds or fails alone.
            Img.ImgPath[KeyImage] =
                met && state == QLatin1String("key") ? QStringLiteral("/k.bmp") : QString();
            Img.ImgPath[EncryptedImage] =
                met && state == QLatin1String("encimage") ? QStringLiteral("/e.bmp") : QString();
            w.Calculated = met && state == QLatin1String("calculated");
            w.Encrypted = met && state == QLatin1String("encrypted");
            w.Decrypted = met && state == QLatin1String("decrypted");
            // Cleared in every pass so the row added in a passing run does not carry over into the
            // next one.
            w.contents(1).clear();
            if (met && state == QLatin1String("rows"))
                addRow(w, 1, QStringLiteral("a.txt"));
            // Calls the slot, not the button, so the wizard moves on even where Next is disabled;
            // step calls from the selection panel (index 0) must land on stepIndex == step.
            for (int i = 0; i < step; ++i)
                wiz->Cmd_Next_Click();
            QCOMPARE(wiz->stepIndex(), qint16(step));
            QCOMPARE(wiz->stepCount(), qint16(count));
            QCOMPARE(
                wiz->windowTitle(),
                QStringLiteral("Tarvelon Wizard - Step %1 out of %2 - %3").arg(step).arg(count).arg(title));
            // The panel index is zero-based: decryption step 3 must be "Pic_StepsC(2)", encryption
            // steps use B.
            const QString panel = QStringLiteral("Pic_Steps%1(%2)").arg(process ? 'C' : 'B').arg(step - 1);
            QCOMPARE(wiz->currentPanel()->objectName(), panel);
            // The pattern also matches the selection panel Pic_StepsA, so exactly one visible
            // match also proves that panel is hidden.
            int shown = 0;
            for (QWidget* pnl : wiz->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^Pic_Steps"))))
                shown += pnl->isVisible() ? 1 : 0;
            QCOMPARE(shown, 1);
            // "always" expects Next in both passes, "never" in neither, any other state only in
            // the pass where it is met.
            const bool expectNext =
                state == QLatin1String("always") || (state != QLatin1String("never") && met);
            QCOMPARE(wiz->Cmd_Next->isEnabled(), expectNext);
            QCOMPARE(wiz->Cmd_Finish->isEnabled(), finish);
            QVERIFY(wiz->Cmd_Previous->isEnabled());
            wiz->Cmd_Cancel->click();
            QVERIFY(w.isEnabled());
            QVERIFY(!wiz->isVisible());
            // The posted deletions are flushed after current() has cleared, so the next pass's
            // openWizard builds a new wizard.
            QVERIFY(QTest::qWaitFor([] { return !Frm_Wizard::current(); }));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // Img is global; clearing the paths keeps them out of later tests.
        Img.ImgPath[KeyImage].clear();
        Img.ImgPath[EncryptedImage].clear();
    }

    // Previous back to the selection switches Previous and Finish off; from a step that
    // enabled Finish, Finish stays on.
    void previousKeepsFinish()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        Frm_Wizard* wiz = openWizard(w, 0);
        // Six steps reach "Save Session", the first encryption step with Finish on; one Previous
        // lands on "Save Encrypted Image", whose own row has Finish off.
        for (int i = 0; i < 6; ++i)
            wiz->Cmd_Next_Click();
        QVERIFY(wiz->Cmd_Finish->isEnabled());
        wiz->Cmd_Previous->click();
        QCOMPARE(wiz->stepIndex(), qint16(5));
        QVERIFY(wiz->Cmd_Finish->isEnabled());
        for (int i = 0; i < 5; ++i)
            wiz->Cmd_Previous_Click();
        QCOMPARE(wiz->stepIndex(), qint16(0));
        QVERIFY(wiz->Pic_StepsA->isVisible());
        QVERIFY(!wiz->Cmd_Previous->isEnabled() && !wiz->Cmd_Finish->isEnabled() &&
                wiz->Cmd_Next->isEnabled());
        QCOMPARE(wiz->windowTitle(), QStringLiteral("Tarvelon Wizard - Process Selection"));
        // The wizard's toolbar button brings the open wizard forward rather than a second one.
        w.toolbarButton(Command::StepWizard)->trigger();
        QCOMPARE(Frm_Wizard::current(), wiz);
        // Counts visible top-level widgets named Frm_Wizard; a second wizard from the toolbar
        // would make it 2.
        int wizards = 0;
        for (QWidget* t : QApplication::topLevelWidgets())
            wizards += t->objectName() == QLatin1String("Frm_Wizard") && t->isVisible() ? 1 : 0;
        QCOMPARE(wizards, 1);
    }

    // The converter and the options open above the wizard and stay usable while the main
    // window is disabled; the wizard's own controls wait until they are closed, and the
    // converter hands back to the wizard.
    void ownedWindowsWait()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        w.show();
        Frm_Wizard* wiz = openWizard(w, 0);
        // One Next reaches "Load Key Image", the panel holding Cmd_OpenImgConv.
        wiz->Cmd_Next_Click();
        stepButton(wiz, "Cmd_OpenImgConv")->click();
        // The lambda casts its null return so both returns share one type; the converter is looked
        // for among top-level widgets, not among the wizard's children.
        auto* conv = qobject_cast<Frm_ImgConverter*>([] {
            for (QWidget* t : QApplication::topLevelWidgets())
                if (t->objectName() == QLatin1String("Frm_ImgConverter") && t->isVisible())
                    return t;
            return static_cast<QWidget*>(nullptr);
        }());
        QVERIFY(conv);
        QVERIFY(conv->isEnabled() && !w.isEnabled());
        // While the converter is open the step counts as running and Cancel is off; closing it
        // hands back asynchronously, hence the wait.
        QVERIFY(wiz->stepRunning());
        QVERIFY(!wiz->Cmd_Cancel->isEnabled());
        conv->close();
        QVERIFY(QTest::qWaitFor([&] { return !wiz->stepRunning(); }));
        QVERIFY(wiz->isVisible() && wiz->Cmd_Cancel->isEnabled());

        // The second Next reaches "Calculate Useable Space"; the options form, unlike the
        // converter, is found as a child of the wizard.
        wiz->Cmd_Next_Click();
        stepButton(wiz, "Cmd_StegosysOpts")->click();
        auto* options = wiz->findChild<Frm_Options*>();
        QVERIFY(options);
        QVERIFY(options->isVisible() && options->isEnabled());
        QCOMPARE(options->currentPageKey(), QStringLiteral("steganography"));
        QVERIFY(wiz->stepRunning());
        wiz->close(); // refused while the options are open
        QVERIFY(Frm_Wizard::current());
        options->Cmd_Cancel_Click();
        QVERIFY(QTest::qWaitFor([&] { return !wiz->stepRunning(); }));
        QVERIFY(wiz->isVisible());
        // After the options close, the wizard still holds the main window disabled.
        QVERIFY(!w.isEnabled());
    }

    // Calculating without a key image: the main window explains, the label stays empty and
    // Next off.
    void calculateWithoutKeyImage()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        Frm_Wizard* wiz = openWizard(w, 0);
        // Two Nexts reach "Calculate Useable Space" with no key image loaded.
        wiz->Cmd_Next_Click();
        wiz->Cmd_Next_Click();
        stepButton(wiz, "Cmd_CalculateSpace")->click();
        QVERIFY(wiz->isVisible());
        QVERIFY(wiz->Lbl_UseableSpace->text().isEmpty());
        QVERIFY(!wiz->Cmd_Next->isEnabled());
        QVERIFY(!w.isEnabled());
    }

    // Restart throws nothing unsaved away without the New Session questions: Cancel keeps the
    // finished panel and the session; No starts over with an empty main window.
    void restartAsksFirst()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        Frm_Wizard* wiz = openWizard(w, 1);
        // Five Nexts on the decryption process reach "Process Completed", where Cmd_Restart lives.
        for (int i = 0; i < 5; ++i)
            wiz->Cmd_Next_Click();
        // A row and the modified flag give the restart unsaved work to ask about.
        addRow(w, 0, QStringLiteral("a.txt"));
        w.setSessionModified(true);
        // Scripts Cancel for the next question, so the restart must leave both the step and the
        // row as they were.
        p.cancel();
        stepButton(wiz, "Cmd_Restart")->click();
        QVERIFY(p.saw(QStringLiteral("Would you like to Save the changes made, to the current Session?")));
        QCOMPARE(wiz->stepIndex(), qint16(5));
        QCOMPARE(w.contents(0).count(), 1);
        p.answerIndex(1); // No: do not save
        stepButton(wiz, "Cmd_Restart")->click();
        QCOMPARE(wiz->stepIndex(), qint16(0));
        QVERIFY(wiz->Pic_StepsA->isVisible());
        QCOMPARE(w.contents(0).count(), 0);
        QVERIFY(!w.isEnabled());
    }

    // The options of one call come back from memory, keeping only what the call changed.
    void optionsForOneCall_data()
    {
        // before is the user's options, during the values set for the call, after what the options
        // held when it returned. A field equal in during and after goes back to before; one that
        // changed keeps after. "answered Always": ASave false to true is kept, Prompt unchanged
        // returns to false. "do not show again": Prompt true to false is kept, ASave returns to
        // true.
        QTest::addColumn<bool>("duringASave");
        QTest::addColumn<bool>("duringPrompt");
        QTest::addColumn<bool>("afterASave");
        QTest::addColumn<bool>("afterPrompt");
        QTest::addColumn<bool>("expectASave");
        QTest::addColumn<bool>("expectPrompt");
        // before: ASaveOptEI true (save silently), PromptAutoSaveCfgEI false.
        QTest::newRow("answered Yes") << false << true << false << true << true << false;
        QTest::newRow("answered Always") << false << true << true << true << true << false;
        QTest::newRow("do not show again") << false << true << false << false << true << false;
    }

    void optionsForOneCall()
    {
        QFETCH(bool, duringASave);
        QFETCH(bool, duringPrompt);
        QFETCH(bool, afterASave);
        QFETCH(bool, afterPrompt);
        QFETCH(bool, expectASave);
        QFETCH(bool, expectPrompt);
        ProgramOptions before;
        before.ASaveOptEI = true;
        before.PromptAutoSaveCfgEI = false;
        before.StegoMethod = 4;
        ProgramOptions during = before;
        during.ASaveOptEI = duringASave;
        during.PromptAutoSaveCfgEI = duringPrompt;
        ProgramOptions after = during;
        after.ASaveOptEI = afterASave;
        after.PromptAutoSaveCfgEI = afterPrompt;
        // Changed only after the call, so it is kept; StegoMethod is 4 in all three and stays 4.
        after.EncImgDirSave = QStringLiteral("/chosen");
        const ProgramOptions out = KeepChangedOptions(before, during, after);
        QCOMPARE(out.ASaveOptEI, expectASave);
        QCOMPARE(out.PromptAutoSaveCfgEI, expectPrompt);
        QCOMPARE(out.EncImgDirSave, QStringLiteral("/chosen"));
        QCOMPARE(out.StegoMethod, quint8(4));
    }

    // A dialog asked for while the wizard holds the main window disabled can be used: it does
    // not hang on the disabled window.
    void dialogsUsableWhileMainWindowDisabled()
    {
        test::TestEnv env;
        WidgetPrompter prompter;
        // A real widget prompter, owned by the main window that the wizard is about to disable.
        setPrompter(&prompter);
        Frm_Main w;
        w.show();
        WidgetPrompter::setOwner(&w);
        Frm_Wizard* wiz = openWizard(w, 0);
        QVERIFY(!w.isEnabled());
        wiz->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(wiz));
        bool enabled = false;
        bool seen = false;
        // The zero-delay timer fires inside the message box's own loop, records whether the box
        // could be used and closes it, so message() returns; without it the call would not return.
        QTimer::singleShot(0, [&] {
            QWidget* box = QApplication::activeModalWidget();
            seen = box != nullptr;
            if (box) {
                enabled = box->isEnabled();
                box->close();
            }
        });
        prompter.message(QStringLiteral("Test"), MsgIcon::Information, MsgButtons::Ok, QString(), 0);
        // Owner and prompter are reset so later code does not use this widget prompter or a
        // destroyed main window.
        WidgetPrompter::setOwner(nullptr);
        setPrompter(nullptr);
        QVERIFY(seen);
        QVERIFY(enabled);
    }

    // The frame around each list reaches down to the bottom of its button, blinks without
    // holding the event loop, and is gone once the user is back.
    void anchorFrameAndReturn_data()
    {
        QTest::addColumn<int>("list");
        QTest::newRow("contents to be encrypted") << 0;
        QTest::newRow("contents in the encrypted image") << 1;
    }

    void anchorFrameAndReturn()
    {
        QFETCH(int, list);
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        w.show();
        // List 0 goes to encryption step 3, "Add Contents to be Encrypted"; list 1 to decryption
        // step 4, "Extract Contents", whose Next is on in every state.
        Frm_Wizard* wiz = openWizard(w, list == 0 ? 0 : 1);
        const int step = list == 0 ? 3 : 4;
        for (int i = 0; i < step; ++i)
            wiz->Cmd_Next_Click();
        QVERIFY(!wiz->Cmd_Next->isEnabled() || list == 1);
        // Going to the main window hides the wizard, opens the anchor and enables the main window.
        stepButton(wiz, list == 0 ? "Cmd_ManageContents" : "Cmd_ExtractConts")->click();
        QVERIFY(!wiz->isVisible());
        QVERIFY(Frm_WizardAnchor::isOpen());
        QCOMPARE(Frm_WizardAnchor::current()->windowTitle(), QStringLiteral("Wizard"));
        QVERIFY(w.isEnabled());
        // The same frame, Shp_Box[0], is placed around whichever list is asked for.
        QFrame* frame = w.Shp_Box[0];
        QVERIFY(frame->isVisible());
        QWidget* listView = w.LstView_Contents[list];
        QWidget* button = list == 0 ? static_cast<QWidget*>(w.Cmd_Add) : w.Cmd_SaveContents;
        const QRect r = frame->geometry();
        // List and button rectangles are mapped into the frame's parent so they compare with its
        // geometry.
        const QRect lr(listView->mapTo(frame->parentWidget(), QPoint()), listView->size());
        const QRect br(button->mapTo(frame->parentWidget(), QPoint()), button->size());
        const int B = frame->lineWidth();
        // With the list at (10, 20), 200 wide, and a line width of 2, the frame must sit at (9,
        // 19), be 203 wide, and end 3 pixels below the button's bottom edge.
        QCOMPARE(r.topLeft(), lr.topLeft() - QPoint(1, 1));
        QCOMPARE(r.width(), lr.width() + 1 + B);
        QCOMPARE(r.y() + r.height(), br.y() + br.height() + B + 1);
        // It blinks while the event loop runs on, and ends shown after ten toggles.
        QVERIFY(QTest::qWaitFor([&] { return !frame->isVisible(); }, 1000));
        QVERIFY(QTest::qWaitFor([&] { return frame->isVisible(); }, 1000));
        // Only the second row waits the blinking out; 3.2 s on, the frame must still be visible.
        if (list == 1) {
            QTest::qWait(3200);
            QVERIFY(frame->isVisible());
        }
        // The user works in the main window meanwhile.
        addRow(w, 0, QStringLiteral("a.txt"));
        clickAnchor();
        QVERIFY(!frame->isVisible());
        QVERIFY(!w.isEnabled());
        QVERIFY(wiz->isVisible());
        QVERIFY(!Frm_WizardAnchor::isOpen());
        // On the Add Contents step, the row added to list 0 while away is enough for Next once the
        // user is back.
        if (list == 0)
            QVERIFY(wiz->Cmd_Next->isEnabled());
        // 400 ms on, the frame is still hidden, so the blinking stopped when the user returned.
        QTest::qWait(400);
        QVERIFY(!frame->isVisible());
        wiz->Cmd_Cancel->click();
        QVERIFY(w.isEnabled());
    }

    // A whole encryption and a whole decryption led by the wizard: the files come back byte
    // for byte, the one-call options are as they were, and the configuration file written
    // beside the image brings back the settings and the string key.
    void wholeEncryptionAndDecryption()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        // Collects the titles of error messages; the test ends by checking none were raised.
        test::ErrorCatcher errors;
        // With automatic compression, configuration saving and loading and their prompts all off,
        // any configuration question must come from the wizard itself.
        Opts.AutoCompEncImg = false;
        Opts.PromptCompressEI = false;
        Opts.ASaveOptEI = false;
        Opts.PromptAutoSaveCfgEI = false; // never asked, never saved: the wizard asks anyway
        Opts.ALoadOptEI = false;
        Opts.PromptAutoLoadCfgEI = false;
        QVERIFY(SaveOptions());
        // Snapshot taken after saving, to check that the one-call option changes leave the options
        // as they were.
        const ProgramOptions atStart = Opts;
        Frm_Main w;
        w.show();

        const QString key = test::writeNoisyBmp(env.path("key.bmp"), 64, 48);
        QDir().mkpath(env.path("in"));
        QByteArray binary;
        // 500 bytes from (i * 7919) & 0xFF give varied binary data; note.txt carries CR LF so line
        // endings must survive the round trip.
        for (int i = 0; i < 500; ++i)
            binary.append(char((i * 7919) & 0xFF));
        const QMap<QString, QByteArray> files{
            {QStringLiteral("binary.bin"), binary},
            {QStringLiteral("note.txt"), QByteArrayLiteral("hidden\r\nnote")}};
        // QMap iterates in key order, so paths go binary.bin first, then note.txt.
        QStringList paths;
        for (auto it = files.begin(); it != files.end(); ++it)
            paths << test::writeBytes(env.path("in/") + it.key(), it.value());

        // ---- Encryption ----
        Frm_Wizard* wiz = openWizard(w, 0);
        // Clicking the button, not calling the slot, also checks that Next is enabled at each
        // step.
        wiz->Cmd_Next->click();
        QVERIFY(!wiz->Cmd_Next->isEnabled());
        // Scripts the file dialog that Cmd_LoadKeyImg opens.
        p.answerFiles({key});
        stepButton(wiz, "Cmd_LoadKeyImg")->click();
        QVERIFY(wiz->Cmd_Next->isEnabled());
        wiz->Cmd_Next->click();
        stepButton(wiz, "Cmd_CalculateSpace")->click();
        QVERIFY(w.Calculated);
        QVERIFY(wiz->Lbl_UseableSpace->text().startsWith(QLatin1String("Calculated Useable Space: ")));
        QVERIFY(wiz->Cmd_Next->isEnabled() && wiz->isVisible() && !w.isEnabled());
        wiz->Cmd_Next->click();
        QVERIFY(!wiz->Cmd_Next->isEnabled());
        stepButton(wiz, "Cmd_ManageContents")->click();
        // The user adds the files and types a string key in the main window.
        p.answerFiles(paths);
        w.Cmd_Add->click();
        w.Txt_Key->setText(QStringLiteral("wizard led key"));
        clickAnchor();
        QVERIFY(wiz->Cmd_Next->isEnabled());
        wiz->Cmd_Next->click();
        stepButton(wiz, "Cmd_Encrypt")->click();
        // On failure the message joins every text the prompter saw, to show which question stopped
        // the encryption.
        QVERIFY2(w.Encrypted, qPrintable(p.texts().join(QLatin1String(" | "))));
        QVERIFY(p.saw(QStringLiteral("Encryption is complete. Took ")));
        QVERIFY(wiz->Cmd_Next->isEnabled() && !w.isEnabled() && wiz->isVisible());
        wiz->Cmd_Next->click();
        const QString encPath = env.path("encrypted.bmp");
        p.answerText(encPath);
        p.answerIndex(0); // "&Yes": the configuration file beside the image
        stepButton(wiz, "Cmd_SaveEncImg")->click();
        QVERIFY(p.saw(QStringLiteral(
            "Would you like to Save the Steganography Configuration file along with the Encrypted Image?")));
        QVERIFY(QFile::exists(encPath));
        QVERIFY(QFile::exists(env.path("encrypted.tvlc")));
        // The wizard asked about the configuration file although both options are off, and put
        // them back afterwards.
        QCOMPARE(Opts.ASaveOptEI, atStart.ASaveOptEI);
        QCOMPARE(Opts.PromptAutoSaveCfgEI, atStart.PromptAutoSaveCfgEI);
        QVERIFY(wiz->Cmd_Next->isEnabled());
        wiz->Cmd_Next->click();
        QVERIFY(wiz->Cmd_Finish->isEnabled());
        p.answerText(env.path("road.tvls"));
        stepButton(wiz, "Cmd_SaveSession")->click();
        QVERIFY(QFile::exists(env.path("road.tvls")));
        wiz->Cmd_Next->click();
        QCOMPARE(wiz->stepTitle(), QStringLiteral("Process Completed"));
        // Restart from "Process Completed" returns to the selection and clears the key image and
        // the string key.
        stepButton(wiz, "Cmd_Restart")->click();
        QCOMPARE(wiz->stepIndex(), qint16(0));
        QVERIFY(Img.ImgPath[KeyImage].isEmpty());
        QVERIFY(w.Txt_Key->text().isEmpty());

        // ---- Decryption, with settings that differ from the encryption's ----
        Opts.StegoMethod = quint8((atStart.StegoMethod + 5) % 30);
        Opts.StartPt = 0;
        Opts.Dir = 3;
        // Restart left the wizard on the selection panel, so decryption is picked there directly.
        wiz->Opt_Choice[1]->setChecked(true);
        wiz->Cmd_Next->click();
        QCOMPARE(wiz->windowTitle(), QStringLiteral("Tarvelon Wizard - Step 1 out of 5 - Load Key Image"));
        p.answerFiles({key});
        stepButton(wiz, "Cmd_LoadKeyImg")->click();
        wiz->Cmd_Next->click();
        p.answerFiles({encPath});
        p.answerIndex(0); // "&Yes": load the configuration file found beside the image
        stepButton(wiz, "Cmd_LoadEncImg")->click();
        QVERIFY(p.saw(QStringLiteral(
            "Would you like to Load the Steganography Configuration file along with the Encrypted Image?")));
        // The string key comes back from the configuration file, since the main window's key was
        // cleared on restart.
        QCOMPARE(w.Txt_Key->text(), QStringLiteral("wizard led key"));
        QCOMPARE(Opts.StegoMethod, atStart.StegoMethod);
        QCOMPARE(Opts.ALoadOptEI, atStart.ALoadOptEI);
        QCOMPARE(Opts.PromptAutoLoadCfgEI, atStart.PromptAutoLoadCfgEI);
        QVERIFY(wiz->Cmd_Next->isEnabled());
        wiz->Cmd_Next->click();
        stepButton(wiz, "Cmd_Decrypt")->click();
        QVERIFY2(w.Decrypted, qPrintable(p.texts().join(QLatin1String(" | "))));
        QVERIFY(p.saw(QStringLiteral("Decryption is complete. Took ")));
        wiz->Cmd_Next->click();
        stepButton(wiz, "Cmd_ExtractConts")->click();
        const QString out = env.path("out");
        QDir().mkpath(out);
        // Selects every row of the decrypted contents before saving them into out.
        w.Cmd_SelectAll[1]->click();
        p.answerText(out);
        w.Cmd_SaveContents->click();
        clickAnchor();
        // Each extracted file must match its original byte for byte.
        for (auto it = files.begin(); it != files.end(); ++it)
            QCOMPARE(test::readAll(out + QLatin1Char('/') + it.key()), it.value());
        wiz->Cmd_Next->click();
        QCOMPARE(wiz->stepTitle(), QStringLiteral("Process Completed"));
        QVERIFY(!wiz->Cmd_Next->isEnabled() && wiz->Cmd_Finish->isEnabled());
        wiz->Cmd_Finish->click();
        QVERIFY(w.isEnabled());
        QVERIFY(!wiz->isVisible());
        QVERIFY(errors.titles.isEmpty());
    }
};

// QTEST_MAIN builds the application object and runs every private slot; the moc include is needed
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestWizard)
#include "tst_wizard.moc"
