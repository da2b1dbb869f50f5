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
#include <QTreeView>

using namespace tvl;
using test::ScriptedPrompter;

class TestMainStates : public QObject {
    Q_OBJECT
private slots:
    void init() { SetDefaultOptions(); }

    void stateAndPaths()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Tarvelon"));
        QCOMPARE(ProductTitle, QStringLiteral("Tarvelon"));
        QCOMPARE(BuildVersion, QStringLiteral(TVL_VERSION));
        QCOMPARE(TempDir, AppPaths::tempDir() + QLatin1Char('/'));
        QCOMPARE(FeedDataPath, TempDir + QStringLiteral("feed_data.dat"));
        QCOMPARE(PlaceData2Path, TempDir + QStringLiteral("place_data2.dat"));
        QCOMPARE(DecryptedDir, AppPaths::decryptedDir() + QLatin1Char('/'));
        QCOMPARE(RecentFilesPath, AppPaths::userFile(QStringLiteral("recent files.dat")));
        QCOMPARE(w.SelSpace + w.AvailSpace + w.UsedSpace + w.UseableSpace, qint64(0));
        QVERIFY(!w.Calculated && !w.Decrypted && !w.Encrypted && !w.uFlag && !w.InTutorial);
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
        w.SessionModified = false;
        w.Txt_Key->setText(QStringLiteral("abc"));
        QVERIFY(w.SessionModified);
    }

    void shortcutsReachTheImageCommands()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        p.cancel();
        QTest::keyClick(&w, Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(p.calls().size(), 2);
        QCOMPARE(p.calls()[0].caption, QStringLiteral("Load Key Image"));
        QCOMPARE(p.calls()[1].text, QStringLiteral("No file was selected."));
        // Without a key image the encrypted-image command is off, so Ctrl+L does nothing.
        QTest::keyClick(&w, Qt::Key_L, Qt::ControlModifier);
        QCOMPARE(p.calls().size(), 2);
        QCOMPARE(int(w.LoadKeyImg(test::writeBmp(env.path("k.bmp"), 4, 4))), 0);
        p.cancel();
        QTest::keyClick(&w, Qt::Key_L, Qt::ControlModifier);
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
        w.TlbrButton[15]->setEnabled(false);   // a plain button that was off, its command on
        w.mnu_NewSession->setEnabled(false);   // a session command that was off
        w.mnu_StepWizard->setEnabled(false);   // a command that cannot run at the moment

        w.LockControls(false);
        for (QWidget* c : std::initializer_list<QWidget*>{w.Cmd_CalcSpace, w.Cmd_KeyImgLoad, w.Cmd_EncImgLoad,
                                                          w.Cmd_ZoomIn[0], w.HScrl_Img[0], w.Lbl_Zoom[0]})
            QVERIFY2(!c->isEnabled(), qPrintable(c->objectName()));
        for (int i = 1; i <= 18; ++i)
            if (!Frm_Main::IsToolbarSeparator(i))
                QVERIFY(!w.TlbrButton[i]->isEnabled());
        QVERIFY(!w.Pic_Img[1]->acceptDrops());
        QVERIFY(w.Pic_Img[0]->acceptDrops());
        QVERIFY(w.mnu_Quit->isEnabled());
        QVERIFY(w.LstView_Contents[0]->isEnabled() && w.Txt_Key->isEnabled());
        // A second take must not remember the disabled states.
        w.LockControls(false);

        w.LockControls(true);
        QVERIFY(w.Cmd_CalcSpace->isEnabled() && w.mnu_CalculateSpace->isEnabled() && w.TlbrButton[10]->isEnabled());
        QVERIFY(!w.Cmd_Encrypt->isEnabled() && !w.mnu_Encrypt->isEnabled() && !w.TlbrButton[9]->isEnabled());
        QVERIFY(w.Cmd_EncImgLoad->isEnabled() && w.TlbrButton[7]->isEnabled() && w.Pic_Img[1]->acceptDrops());
        QVERIFY(!w.Cmd_Decrypt->isEnabled() && !w.TlbrButton[11]->isEnabled());
        QVERIFY(!w.TlbrButton[6]->isEnabled() && !w.TlbrButton[13]->isEnabled());
        QVERIFY(w.Cmd_ZoomIn[0]->isEnabled() && w.HScrl_Img[0]->isEnabled());
        QVERIFY(!w.Cmd_ZoomIn[1]->isEnabled() && !w.VScrl_Img[1]->isEnabled());
        // The key image and session commands come back on, whatever they were, and their
        // buttons with them; a button whose command cannot run stays off.
        QVERIFY(w.mnu_NewSession->isEnabled() && w.TlbrButton[1]->isEnabled());
        QVERIFY(w.Cmd_KeyImgLoad->isEnabled() && w.mnu_LoadKeyImg->isEnabled() &&
                w.TlbrButton[5]->isEnabled());
        QVERIFY(w.TlbrButton[2]->isEnabled() && w.TlbrButton[3]->isEnabled());
        QVERIFY(w.mnu_ImgConverter->isEnabled() && w.TlbrButton[15]->isEnabled());
        QVERIFY(!w.mnu_StepWizard->isEnabled() && !w.TlbrButton[16]->isEnabled());
        QVERIFY(!w.IsBusy());
        // Once its command can run, the button comes back on with the others.
        w.mnu_StepWizard->setEnabled(true);
        w.LockControls(false);
        w.LockControls(true);
        QVERIFY(w.TlbrButton[16]->isEnabled());
    }

    void enableAllControls()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        w.EnableAllControls(false);
        QVERIFY(!w.Cmd_KeyImgLoad->isEnabled() && !w.mnu_Quit->isEnabled() && !w.LstView_Contents[1]->isEnabled());
        w.EnableAllControls(true);
        QVERIFY(w.Cmd_Decrypt->isEnabled() && w.mnu_About->isEnabled() && w.TlbrButton[13]->isEnabled());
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
            w.AppendContentRow(QString::fromLatin1(name), QString(), 1000);
        test::addImageRow(w, QStringLiteral("c.txt"), 100);
        test::addImageRow(w, QStringLiteral("d.txt"), 100, 1);
        w.UseableSpace = 50;
        w.LstView_Contents_Click(1);
        QCOMPARE(w.SelSpace, 2027);
        QCOMPARE(w.UsedSpace, 113);
        QCOMPARE(w.AvailSpace, -63);
        QCOMPARE(w.Lbl_AvailSpace->text(), QStringLiteral("Available Space: ") + QLocale::system().toString(-63));
        QVERIFY(w.Cmd_SaveContents->isEnabled());
        w.ResetCalculated();
        QCOMPARE(w.UseableSpace, 0);
        QVERIFY(!w.Calculated && !w.Cmd_Encrypt->isEnabled() && !w.TlbrButton[9]->isEnabled());
    }
};

QTEST_MAIN(TestMainStates)
#include "tst_mainwindow_states.moc"
