#include "Frm_TipOfDay.h"
#include "Frm_WScreen.h"
#include "Mdl_DTips.h"
#include "Mdl_Forms.h"
#include "Mdl_Opts.h"
#include "ScriptedPrompter.h"
#include "TestEnv.h"
#include "WelcomeHost.h"

#include <QCheckBox>
#include <QFrame>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <QWindow>

using namespace tvl;
using test::ScriptedPrompter;

namespace {

// A main window that records what the welcome screen asks of it, and whether it was disabled
// while each action ran.
class FakeHost final : public WelcomeHost {
public:
    QWidget window;
    QStringList recent;
    bool wizardOpens = true;
    QStringList calls;

    QWidget* mainWindow() const override { return const_cast<QWidget*>(&window); }
    QStringList recentFiles() const override { return recent; }
    void newSession() override { note(QStringLiteral("new")); }
    void loadSession(bool selectFile, const QString& fileName) override
    {
        note(QStringLiteral("load:%1:%2").arg(selectFile ? "dialog" : "file", fileName));
    }
    void loadKeyImage() override { note(QStringLiteral("key")); }
    bool showWizard() override
    {
        note(QStringLiteral("wizard"));
        return wizardOpens;
    }
    void startTutorial() override { note(QStringLiteral("tutorial")); }

    // Whether the main window was enabled, and the welcome screen visible, while each action ran.
    QList<bool> mainEnabledDuring;
    QList<bool> welcomeShownDuring;

private:
    void note(const QString& what)
    {
        calls << what;
        mainEnabledDuring << window.isEnabled();
        bool shown = false;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("Frm_WScreen"))
                shown = w->isVisible();
        welcomeShownDuring << shown;
    }
};

void moveOver(QWidget* w)
{
    QMouseEvent e(QEvent::MouseMove, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void clickOn(QWidget* w)
{
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
}

} // namespace

class TestWelcome : public QObject {
    Q_OBJECT

private slots:
    void init() { SetDefaultOptions(); }

    // Button 1 ("Load Last Session") is usable only with a most recent session; otherwise it is
    // grey under its cover and ignores the mouse.
    void lastSessionButton_data()
    {
        QTest::addColumn<QStringList>("recent");
        QTest::addColumn<bool>("usable");
        QTest::newRow("no recent sessions") << QStringList() << false;
        QTest::newRow("first entry empty") << QStringList{QString(), QStringLiteral("/s/b.tvls")} << false;
        QTest::newRow("a recent session") << QStringList{QStringLiteral("/s/a.tvls")} << true;
    }

    void lastSessionButton()
    {
        QFETCH(QStringList, recent);
        QFETCH(bool, usable);
        test::TestEnv env;
        ScriptedPrompter p;
        FakeHost host;
        host.recent = recent;
        QPointer<Frm_WScreen> w = Frm_WScreen::Open(&host);
        QLabel* b = w->Img_Button[Frm_WScreen::LoadLastSession];
        QCOMPARE(b->isEnabled(), usable);
        QCOMPARE(w->Lbl_BtnTitle[Frm_WScreen::LoadLastSession]->isEnabled(), usable);
        QCOMPARE(w->Shp_Disabled->isVisible(), !usable);
        if (!usable) {
            // One pixel inside the button's left and top, one pixel smaller.
            const QRect g = b->geometry();
            QCOMPARE(w->Shp_Disabled->geometry(),
                     QRect(g.left() + 1, g.top() + 1, g.width() - 1, g.height() - 1));
        }
        moveOver(b);
        QCOMPARE(w->Lbl_Info->text(), usable ? QStringLiteral("Load the last used session.")
                                             : QStringLiteral("Make a selection..."));
        clickOn(b);
        if (usable) {
            QTRY_VERIFY(w.isNull());
            QCOMPARE(host.calls, QStringList{QStringLiteral("load:file:/s/a.tvls")});
        } else {
            QVERIFY(w && w->isVisible());
            QVERIFY(host.calls.isEmpty());
            w->close();
        }
    }

    // Each button hides the welcome screen, runs its action with the main window still disabled,
    // then unloads; the main window comes back unless the wizard took it over.
    void buttonsRunTheirActions_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("wizardOpens");
        QTest::addColumn<QString>("call");
        QTest::addColumn<bool>("mainEnabledAfter");
        QTest::newRow("new session") << 0 << true << "new" << true;
        QTest::newRow("load session") << 2 << true << "load:dialog:" << true;
        QTest::newRow("load key image") << 3 << true << "key" << true;
        QTest::newRow("wizard takes over") << 4 << true << "wizard" << false;
        QTest::newRow("no wizard to take over") << 4 << false << "wizard" << true;
        QTest::newRow("tutorial") << 5 << true << "tutorial" << true;
    }

    void buttonsRunTheirActions()
    {
        QFETCH(int, button);
        QFETCH(bool, wizardOpens);
        QFETCH(QString, call);
        QFETCH(bool, mainEnabledAfter);
        test::TestEnv env;
        ScriptedPrompter p;
        FakeHost host;
        host.wizardOpens = wizardOpens;
        host.window.show();
        QPointer<Frm_WScreen> w = Frm_WScreen::Open(&host);
        QVERIFY(!host.window.isEnabled());
        // Its own window: usable while the main window is disabled.
        QVERIFY(w->isEnabled() && w->Img_Button[button]->isEnabled());
        clickOn(w->Img_Button[button]);
        QTRY_VERIFY(w.isNull());
        QCOMPARE(host.calls, QStringList{call});
        QCOMPARE(host.mainEnabledDuring, QList<bool>{false});
        QCOMPARE(host.welcomeShownDuring, QList<bool>{false});
        QCOMPARE(host.window.isEnabled(), mainEnabledAfter);
    }

    void hoverHintsAndUnderline()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        FakeHost host;
        host.recent = QStringList{QStringLiteral("/s/a.tvls")};
        QPointer<Frm_WScreen> w = Frm_WScreen::Open(&host);
        QCOMPARE(w->windowTitle(), QStringLiteral("Welcome to Tarvelon"));
        QCOMPARE(w->Lbl_Info->text(), QStringLiteral("Make a selection..."));
        const QStringList hints{
            "Start a new session.", "Load the last used session.",   "Load a session.",
            "Load a Key Image.",    "Show the Step by Step Wizard.", "Start the Tutorial Lessons."};
        for (int i = 0; i < Frm_WScreen::kButtons; ++i) {
            moveOver(w->Img_Button[i]);
            QCOMPARE(w->Lbl_Info->text(), hints[i]);
            QVERIFY(w->Lbl_BtnTitle[i]->font().underline());
        }
        moveOver(w->Pic_MainHolder);
        QCOMPARE(w->Lbl_Info->text(), QStringLiteral("Make a selection..."));
        for (QLabel* t : w->Lbl_BtnTitle)
            QVERIFY(!t->font().underline());
        w->close();
    }

    // Enter and Escape close without any action; the check box is stored whichever way it
    // closes, and the main window comes back.
    void keysCloseAndStoreTheOption_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Escape") << int(Qt::Key_Escape);
        QTest::newRow("close box") << 0;
    }

    void keysCloseAndStoreTheOption()
    {
        QFETCH(int, key);
        test::TestEnv env;
        ScriptedPrompter p;
        FakeHost host;
        Opts.ShowWScreen = true;
        QPointer<Frm_WScreen> w = Frm_WScreen::Open(&host);
        QVERIFY(w->Chk_ShowWScreen->isChecked());
        w->Chk_ShowWScreen->setChecked(false);
        if (key)
            QTest::keyClick(w, Qt::Key(key));
        else
            w->close();
        QTRY_VERIFY(w.isNull());
        QVERIFY(host.calls.isEmpty());
        QVERIFY(host.window.isEnabled());
        QVERIFY(!Opts.ShowWScreen);
        Opts.ShowWScreen = true;
        QVERIFY(LoadOptions());
        QVERIFY(!Opts.ShowWScreen);
    }

    // The tip of the day opened above the welcome screen is a window of its own too, so it
    // stays usable while the main window is disabled, and it keeps the focus.
    void tipAboveTheWelcomeScreen()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        FakeHost host;
        host.window.show();
        DailyTips = QStringList{"", "a tip"};
        QPointer<Frm_WScreen> w = Frm_WScreen::Open(&host);
        QPointer<Frm_TipOfDay> tip = Frm_TipOfDay::Open(w, &host.window);
        QVERIFY(!host.window.isEnabled());
        QVERIFY(tip->isEnabled() && tip->Cmd_Next->isEnabled());
        QVERIFY(tip->parentWidget() == nullptr && w->parentWidget() == nullptr);
        QVERIFY(tip->windowHandle()->transientParent() == w->windowHandle());
        QVERIFY(w->windowHandle()->transientParent() == host.window.windowHandle());
        tip->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), tip.data());
        QTest::qWait(120); // past both 50 ms timers
        QCOMPARE(QApplication::activeWindow(), tip.data());
        tip->close();
        QTRY_VERIFY(tip.isNull());
        QTRY_COMPARE(QApplication::activeWindow(), w.data());
        w->close();
        QTRY_VERIFY(w.isNull());
        QVERIFY(host.window.isEnabled());
    }

    // The tip lies over the pictures: the second click of a double click on its OK lands on the
    // one beneath and must not start it. Once the double-click time has passed, the pictures
    // answer again.
    void doubleClickOnTheTipsOkStartsNothing()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        FakeHost host;
        host.window.show();
        DailyTips = QStringList{"", "a tip"};
        QPointer<Frm_WScreen> w = Frm_WScreen::Open(&host);
        QPointer<Frm_TipOfDay> tip = Frm_TipOfDay::Open(w, &host.window);
        QVERIFY(QTest::qWaitForWindowExposed(tip));
        QTest::mouseClick(tip->Cmd_Ok, Qt::LeftButton);
        QTRY_VERIFY(tip.isNull());
        clickOn(w->Img_Button[Frm_WScreen::Tutorial]);
        QVERIFY(!w.isNull() && w->isVisible());
        QVERIFY(host.calls.isEmpty());

        QTRY_VERIFY(!w->clicksIgnored());
        clickOn(w->Img_Button[Frm_WScreen::Tutorial]);
        QTRY_VERIFY(w.isNull());
        QCOMPARE(host.calls, QStringList{QStringLiteral("tutorial")});
    }

    // Asked for again while open, the welcome screen comes forward; there is only one.
    void openTwiceKeepsOneWindow()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        FakeHost host;
        Frm_WScreen* first = Frm_WScreen::Open(&host);
        QCOMPARE(Frm_WScreen::Open(&host), first);
        first->close();
        QVERIFY(host.window.isEnabled());
    }

    void picturesAreDrawn()
    {
        for (int i = 0; i < Frm_WScreen::kButtons; ++i) {
            const QImage img = Frm_WScreen::DrawPicture(i, 64).toImage();
            int painted = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    painted += qAlpha(img.pixel(x, y)) > 0;
            QVERIFY2(painted > 64 * 64 / 8, qPrintable(QString::number(i)));
        }
    }
};

QTEST_MAIN(TestWelcome)
#include "tst_welcome.moc"
