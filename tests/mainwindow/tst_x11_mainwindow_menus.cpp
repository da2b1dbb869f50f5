#include "AppPaths.h"
#include "Frm_Main.h"
#include "Frm_Splash.h"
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
};

QTEST_MAIN(TestX11Menus)
#include "tst_x11_mainwindow_menus.moc"
