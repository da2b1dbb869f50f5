#include "AppPaths.h"
#include "Frm_Main.h"
#include "Frm_Splash.h"
#include "KeyboardDevice.h"
#include "Mdl_Opts.h"
#include "ScriptedPrompter.h"
#include "TestEnv.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>

#include <X11/keysym.h>

using namespace tvl;

// What a new user does on a real X server: the splash, each menu opened with the mouse, and
// the program ended from the File menu.
class TestX11Menus : public QObject {
    Q_OBJECT
private slots:
    void splashThenMenusThenQuit()
    {
        test::TestEnv env;
        test::ScriptedPrompter p;
        SetDefaultOptions();

        Frm_Splash splash;
        QSignalSpy gone(&splash, &Frm_Splash::unloaded);
        splash.Form_Load();
        QVERIFY(QTest::qWaitForWindowExposed(&splash));
        QTest::mouseClick(&splash, Qt::LeftButton);
        QTRY_COMPARE(gone.count(), 1);

        int ended = 0;
        Frm_Main w;
        Frm_Main::StartupServices s;
        s.endProgram = [&ended] { ++ended; };
        QVERIFY(w.Form_Load(s));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QFile sentinel(AppPaths::tempDir() + QStringLiteral("/work.dat"));
        QVERIFY(sentinel.open(QIODevice::WriteOnly));
        sentinel.close();

        QMenuBar* bar = w.menuBar();
        auto open = [bar](QMenu* m) {
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(m->menuAction()).center());
            return QTest::qWaitFor([m] { return m->isVisible(); }, 3000);
        };
        for (QMenu* m : {w.mnu_File, w.mnu_Edit, w.mnu_view, w.mnu_Help}) {
            QVERIFY2(open(m), qPrintable(m->title()));
            QTest::keyClick(m, Qt::Key_Escape);
            QTRY_VERIFY(!m->isVisible());
        }

        QVERIFY(open(w.mnu_File));
        QTest::mouseClick(w.mnu_File, Qt::LeftButton, {}, w.mnu_File->actionGeometry(w.mnu_Quit).center());
        QTRY_COMPARE(ended, 1);
        QVERIFY(!w.isVisible());
        QVERIFY(!QFile::exists(sentinel.fileName()));
        QVERIFY(QFile::exists(OptionsFilePath()));
        QVERIFY(p.calls().isEmpty());
    }

    // Keys typed on the keyboard while the string key box has the focus: the standard editing
    // keys work on the key's text (Ctrl+A selects it rather than saving the session), and the
    // program's own shortcuts still reach the menu. The key is shown, not masked: a masked box
    // neither copies nor undoes, so that the key cannot be read out of it.
    void editingKeysInTheKeyBox()
    {
        test::TestEnv env;
        test::ScriptedPrompter p;
        SetDefaultOptions();
        Opts.MaskStringKeys = false;
        Frm_Main w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.activateWindow();
        w.Txt_Key->setFocus();
        QTRY_VERIFY(w.Txt_Key->hasFocus());
        w.Txt_Key->setText(QStringLiteral("typed key"));
        w.Txt_Key->setCursorPosition(3);
        w.mnu_SaveSession->setEnabled(true);
        w.mnu_mStegoSysPreview->setEnabled(true);
        QSignalSpy saved(w.mnu_SaveSession, &QAction::triggered);
        QSignalSpy preview(w.mnu_mStegoSysPreview, &QAction::triggered);
        const auto ctrl = [](char c) { return KeyStroke{quint32(c), false, true, false}; };

        QVERIFY(x11Keyboard().type(ctrl('a')));
        QTRY_COMPARE(w.Txt_Key->selectedText(), QStringLiteral("typed key"));
        QVERIFY(x11Keyboard().type(ctrl('x')));
        QTRY_COMPARE(w.Txt_Key->text(), QString());
        QVERIFY(x11Keyboard().type(ctrl('z')));
        QTRY_COMPARE(w.Txt_Key->text(), QStringLiteral("typed key"));
        QVERIFY(x11Keyboard().type(KeyStroke{XK_End}));
        QVERIFY(x11Keyboard().type(ctrl('v')));
        QTRY_COMPARE(w.Txt_Key->text(), QStringLiteral("typed keytyped key"));
        QCOMPARE(saved.count(), 0);

        // Ctrl+R is no editing key: the preview's command runs from the box.
        QVERIFY(x11Keyboard().type(ctrl('r')));
        QTRY_COMPARE(preview.count(), 1);
        QCOMPARE(w.Txt_Key->text(), QStringLiteral("typed keytyped key"));
    }
};

QTEST_MAIN(TestX11Menus)
#include "tst_x11_mainwindow_menus.moc"
