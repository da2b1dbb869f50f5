/*
 * Qt Test cases that each build a Frm_Main window and check its starting state, its derived file
 * paths, its shortcuts, its toolbar layout and how its controls are locked and restored around an
 * operation. Every test makes a test::TestEnv, then a ScriptedPrompter, then the window, in that
 * order. Prompts the window raises are read back through p.calls(), and p.cancel() is called just
 * before a command that asks for a file. LockControls(false) takes the lock and LockControls(true)
 * releases it, and several tests check which controls come back on afterwards.
 */
#include "ContentsFixture.h"
#include "Frm_Main.h"
#include "ImageSlots.h"
#include "MainWindowFixture.h"
#include "Mdl_Opts.h"
#include "ScriptedPrompter.h"
#include "TestEnv.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolBar>
#include <QTreeView>

using namespace tvl;
using test::ScriptedPrompter;

class TestMainStates : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs init before every test function, so options changed in one test start from the
    // defaults in the next.
    void init() { SetDefaultOptions(); }

    void stateAndPaths()
    {
        // Locals are destroyed in reverse order, so the window goes before the prompter and the
        // environment it was built with.
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Tarvelon"));
        QCOMPARE(ProductTitle, QStringLiteral("Tarvelon"));
        QCOMPARE(BuildVersion, QStringLiteral(TVL_VERSION));
        // The directory paths keep a trailing slash, so the data files below are formed by plain
        // concatenation, as with feed_data.dat.
        QCOMPARE(TempDir, AppPaths::tempDir() + QLatin1Char('/'));
        QCOMPARE(FeedDataPath, TempDir + QStringLiteral("feed_data.dat"));
        QCOMPARE(PlaceData2Path, TempDir + QStringLiteral("place_data2.dat"));
        QCOMPARE(DecryptedDir, AppPaths::decryptedDir() + QLatin1Char('/'));
        QCOMPARE(RecentFilesPath, AppPaths::userFile(QStringLiteral("recent files.dat")));
        QCOMPARE(w.SelSpace + w.AvailSpace + w.UsedSpace + w.UseableSpace, qint64(0));
        QVERIFY(!w.Calculated && !w.Decrypted && !w.Encrypted && !w.uFlag && !w.InTutorial);
        // Pane 0 names its column at index 2 "Path"; pane 1 has four columns, the last at index 3
        // being "Extracted".
        QCOMPARE(w.LstView_Contents[0]->model()->headerData(2, Qt::Horizontal).toString(),
                 QStringLiteral("Path"));
        QCOMPARE(w.LstView_Contents[1]->model()->columnCount(), 4);
        QCOMPARE(w.LstView_Contents[1]->model()->headerData(3, Qt::Horizontal).toString(),
                 QStringLiteral("Extracted"));
        QCOMPARE(w.Txt_Key->maxLength(), 16384);
        QCOMPARE(w.Txt_Key->echoMode(), QLineEdit::Password);
        QCOMPARE(w.Lbl_UseableSpace->text(), QStringLiteral("Useable Space: 0"));
        // Shortcuts of the image commands.
        QCOMPARE(w.mnu_LoadKeyImg->shortcut(), QKeySequence(QStringLiteral("Ctrl+K")));
        QCOMPARE(w.mnu_LoadEncImg->shortcut(), QKeySequence(QStringLiteral("Ctrl+L")));
        QCOMPARE(w.mnu_mStegoSysPreview->shortcut(), QKeySequence(QStringLiteral("Ctrl+R")));
        // Typing a key marks the session modified.
        w.setSessionModified(false);
        w.Txt_Key->setText(QStringLiteral("abc"));
        QVERIFY(w.sessionModified());
    }

    void shortcutsReachTheImageCommands()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        w.show();
        w.activateWindow();
        // Key clicks only reach the window's shortcuts once it is active, so the test waits for
        // activation before sending them.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        p.cancel();
        QTest::keyClick(&w, Qt::Key_K, Qt::ControlModifier);
        // A cancelled Ctrl+K leaves two recorded prompts: the file prompt with its caption, then
        // the message that no file was chosen.
        QCOMPARE(p.calls().size(), 2);
        QCOMPARE(p.calls()[0].caption, QStringLiteral("Load Key Image"));
        QCOMPARE(p.calls()[1].text, QStringLiteral("No file was selected."));
        // Without a key image the encrypted-image command is off, so Ctrl+L does nothing.
        QTest::keyClick(&w, Qt::Key_L, Qt::ControlModifier);
        // The count staying at 2 proves that Ctrl+L opened no prompt while no key image was
        // loaded.
        QCOMPARE(p.calls().size(), 2);
        // A 4x4 bitmap is written and loaded as the key image; the result cast to int is expected
        // to be 0, after which Ctrl+L should open its prompt.
        QCOMPARE(int(w.LoadKeyImg(test::writeBmp(env.path("k.bmp"), 4, 4))), 0);
        p.cancel();
        QTest::keyClick(&w, Qt::Key_L, Qt::ControlModifier);
        // Index 2 is the first prompt after the two left by the earlier Ctrl+K.
        QCOMPARE(p.calls()[2].caption, QStringLiteral("Load Encrypted Image"));
    }

    void lockRemembersAndRestores()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        QCOMPARE(int(w.LoadKeyImg(test::writeBmp(env.path("k.bmp"), 4, 4))), 0);
        // Before: calculate on, encrypt off (no calculation), key pane on, encrypted pane off.
        QVERIFY(w.Cmd_CalcSpace->isEnabled());
        QVERIFY(!w.Cmd_Encrypt->isEnabled());
        // These three controls are switched off before the lock, to check which earlier states the
        // release keeps and which it overrides.
        w.toolbarButton(Command::ImgConverter)
            ->setEnabled(false);               // a plain button that was off, its command on
        w.mnu_NewSession->setEnabled(false);   // a session command that was off
        w.mnu_StepWizard->setEnabled(false);   // a command that cannot run at the moment

        w.LockControls(false);
        for (QWidget* c : std::initializer_list<QWidget*>{w.Cmd_CalcSpace, w.Cmd_KeyImgLoad, w.Cmd_EncImgLoad,
                                                          w.Cmd_ZoomIn[0], w.HScrl_Img[0], w.Lbl_Zoom[0]})
            QVERIFY2(!c->isEnabled(), qPrintable(c->objectName()));
        // Separators are skipped, so every real toolbar action must be off while the lock is held.
        for (QAction* b : w.Tlbr->actions())
            if (!b->isSeparator())
                QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
        // Both panes still take drops: their drop check refuses them while the lock is held,
        // and says why.
        QVERIFY(w.Pic_Img[1]->acceptDrops());
        QVERIFY(w.Pic_Img[0]->acceptDrops());
        QVERIFY(w.mnu_Quit->isEnabled());
        QVERIFY(w.LstView_Contents[0]->isEnabled() && w.Txt_Key->isEnabled());
        // A second take must not remember the disabled states.
        w.LockControls(false);

        // Releasing the lock restores from the state at the first lock: calculate on, encrypt and
        // decrypt off because nothing has been calculated or loaded.
        w.LockControls(true);
        QVERIFY(w.Cmd_CalcSpace->isEnabled() && w.mnu_CalculateSpace->isEnabled() &&
                w.toolbarButton(Command::CalculateSpace)->isEnabled());
        QVERIFY(!w.Cmd_Encrypt->isEnabled() && !w.mnu_Encrypt->isEnabled() &&
                !w.toolbarButton(Command::Encrypt)->isEnabled());
        QVERIFY(w.Cmd_EncImgLoad->isEnabled() && w.toolbarButton(Command::LoadEncImg)->isEnabled() &&
                w.Pic_Img[1]->acceptDrops());
        QVERIFY(!w.Cmd_Decrypt->isEnabled() && !w.toolbarButton(Command::Decrypt)->isEnabled());
        QVERIFY(!w.toolbarButton(Command::SaveEncImg)->isEnabled() &&
                !w.toolbarButton(Command::StegoSysPreview)->isEnabled());
        QVERIFY(w.Cmd_ZoomIn[0]->isEnabled() && w.HScrl_Img[0]->isEnabled());
        // Pane 1 has no encrypted image, so its zoom and scroll controls stay off.
        QVERIFY(!w.Cmd_ZoomIn[1]->isEnabled() && !w.VScrl_Img[1]->isEnabled());
        // The key image and session commands come back on, whatever they were, and their
        // buttons with them; a button whose command cannot run stays off.
        QVERIFY(w.mnu_NewSession->isEnabled() && w.toolbarButton(Command::NewSession)->isEnabled());
        QVERIFY(w.Cmd_KeyImgLoad->isEnabled() && w.mnu_LoadKeyImg->isEnabled() &&
                w.toolbarButton(Command::LoadKeyImg)->isEnabled());
        QVERIFY(w.toolbarButton(Command::LoadSession)->isEnabled() &&
                w.toolbarButton(Command::SaveSession)->isEnabled());
        QVERIFY(w.mnu_ImgConverter->isEnabled() && w.toolbarButton(Command::ImgConverter)->isEnabled());
        // StepWizard was switched off in the menu before locking, so its toolbar button follows
        // the command and stays off.
        QVERIFY(!w.mnu_StepWizard->isEnabled() && !w.toolbarButton(Command::StepWizard)->isEnabled());
        QVERIFY(!w.isBusy());
        // Once its command can run, the button comes back on with the others.
        w.mnu_StepWizard->setEnabled(true);
        w.LockControls(false);
        w.LockControls(true);
        QVERIFY(w.toolbarButton(Command::StepWizard)->isEnabled());
    }

    // The tutorial finds the toolbar buttons by their object names: each command keeps its
    // button's name, and the toolbar keeps its order and separators.
    void toolbarButtons_data()
    {
        // The named buttons skip Tlbr_4, 8, 12, 14 and 17, which toolbarOrder shows are the
        // separators.
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tip");
        QTest::newRow("new session") << int(Command::NewSession) << "Tlbr_1"
                                     << "New Session";
        QTest::newRow("load session") << int(Command::LoadSession) << "Tlbr_2"
                                      << "Load Session";
        QTest::newRow("save session") << int(Command::SaveSession) << "Tlbr_3"
                                      << "Save Session";
        QTest::newRow("key image") << int(Command::LoadKeyImg) << "Tlbr_5"
                                   << "Load Key Image";
        QTest::newRow("save image") << int(Command::SaveEncImg) << "Tlbr_6"
                                    << "Save Encrypted Image";
        QTest::newRow("encrypted image") << int(Command::LoadEncImg) << "Tlbr_7"
                                         << "Load Encrypted Image";
        QTest::newRow("encrypt") << int(Command::Encrypt) << "Tlbr_9"
                                 << "Encrypt";
        QTest::newRow("calculate") << int(Command::CalculateSpace) << "Tlbr_10"
                                   << "Calculate Useable Space";
        QTest::newRow("decrypt") << int(Command::Decrypt) << "Tlbr_11"
                                 << "Decrypt";
        QTest::newRow("preview") << int(Command::StegoSysPreview) << "Tlbr_13"
                                 << "Show Stegosystem Preview";
        QTest::newRow("converter") << int(Command::ImgConverter) << "Tlbr_15"
                                   << "Image Converter";
        QTest::newRow("wizard") << int(Command::StepWizard) << "Tlbr_16"
                                << "Step by Step Wizard";
        QTest::newRow("options") << int(Command::Options) << "Tlbr_18"
                                 << "Options";
        // Commands without a toolbar button carry an empty name and tip, and toolbarButton is
        // expected to return nullptr for them.
        QTest::newRow("no button: save as") << int(Command::SaveSessionAs) << QString() << QString();
        QTest::newRow("no button: key props") << int(Command::KeyImgProps) << QString() << QString();
    }

    void toolbarButtons()
    {
        QFETCH(int, command);
        QFETCH(QString, name);
        QFETCH(QString, tip);
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        QAction* b = w.toolbarButton(Command(command));
        // The action is null exactly when the row gives no name, so one comparison covers both
        // kinds of row.
        QCOMPARE(b == nullptr, name.isEmpty());
        if (!b)
            return;
        QCOMPARE(b->objectName(), name);
        QCOMPARE(b->toolTip(), tip);
        QVERIFY(w.Tlbr->actions().contains(b));
        // Looking the action up by its object name must find this same action, which is how the
        // tutorial reaches it.
        QCOMPARE(w.findChild<QAction*>(name), b);
    }

    void toolbarOrder()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        QStringList names;
        for (const QAction* a : w.Tlbr->actions())
            names << (a->isSeparator() ? QStringLiteral("-") : QString()) + a->objectName();
        QCOMPARE(names.join(u' '),
                 QStringLiteral("Tlbr_1 Tlbr_2 Tlbr_3 -Tlbr_4 Tlbr_5 Tlbr_6 Tlbr_7 -Tlbr_8 Tlbr_9 "
                                "Tlbr_10 Tlbr_11 -Tlbr_12 Tlbr_13 -Tlbr_14 Tlbr_15 Tlbr_16 "
                                "-Tlbr_17 Tlbr_18"));
    }

    void enableAllControls()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        // Passing false switches off every control, Quit included, as well as the contents lists.
        w.EnableAllControls(false);
        QVERIFY(!w.Cmd_KeyImgLoad->isEnabled() && !w.mnu_Quit->isEnabled() && !w.LstView_Contents[1]->isEnabled());
        w.EnableAllControls(true);
        QVERIFY(w.Cmd_Decrypt->isEnabled() && w.mnu_About->isEnabled() &&
                w.toolbarButton(Command::StegoSysPreview)->isEnabled());
        // Not while an operation holds the lock.
        w.LockControls(false);
        w.EnableAllControls(true);
        QVERIFY(!w.Cmd_Decrypt->isEnabled());
        w.LockControls(true);
    }

    void closingWaitsForTheOperation()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        w.show();
        w.LockControls(false);
        // Closing is refused while an operation holds the lock, and the window stays visible;
        // after the release, close succeeds.
        QVERIFY(!w.close());
        QVERIFY(w.isVisible());
        w.LockControls(true);
        QVERIFY(w.close());
    }

    void spaceLabels()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        for (const char* name : {"a.txt", "bb.txt"})
            w.appendContentRow(QString::fromLatin1(name), QString(), 1000);
        test::addImageRow(w, QStringLiteral("c.txt"), 100);
        test::addImageRow(w, QStringLiteral("d.txt"), 100, 1);
        // Clicking row 1 recalculates the counters: AvailSpace is UseableSpace minus UsedSpace, 50
        // - 113 = -63, and the label shows that negative number in the system locale.
        w.UseableSpace = 50;
        w.LstView_Contents_Click(1);
        QCOMPARE(w.SelSpace, 2027);
        QCOMPARE(w.UsedSpace, 113);
        QCOMPARE(w.AvailSpace, -63);
        QCOMPARE(w.Lbl_AvailSpace->text(), QStringLiteral("Available Space: ") + QLocale::system().toString(-63));
        QVERIFY(w.Cmd_SaveContents->isEnabled());
        // ResetCalculated sets UseableSpace back to 0, clears Calculated and switches off Encrypt
        // in both the button and the toolbar.
        w.ResetCalculated();
        QCOMPARE(w.UseableSpace, 0);
        QVERIFY(!w.Calculated && !w.Cmd_Encrypt->isEnabled() &&
                !w.toolbarButton(Command::Encrypt)->isEnabled());
    }
};

// QTEST_MAIN supplies main and the application object; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestMainStates)
#include "tst_mainwindow_states.moc"
