/*
 * Checks two helpers against live Qt widgets and the screen. IsFormLoaded must match a window by
 * its exact, case-sensitive object name from creation until destruction, shown or hidden. The
 * screen test expects a fixed 1024 by 768 with no hook and the primary screen's size once the hook
 * is installed.
 */
#include "Mdl_Forms.h"
#include "Mdl_Main.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <memory>

using namespace tvl;

class TestForms : public QObject {
    Q_OBJECT

private slots:
    void IsFormLoaded()
    {
        QVERIFY(!tvl::IsFormLoaded(QStringLiteral("Frm_Tutorial")));
        auto w = std::make_unique<QWidget>();
        w->setObjectName(QStringLiteral("Frm_Tutorial"));
        // Loaded from creation on, shown or not.
        QVERIFY(tvl::IsFormLoaded(QStringLiteral("Frm_Tutorial")));
        QVERIFY(!tvl::IsFormLoaded(QStringLiteral("frm_tutorial"))); // case-sensitive
        QVERIFY(!tvl::IsFormLoaded(QStringLiteral("Frm_Tutor")));
        w->show();
        QVERIFY(tvl::IsFormLoaded(QStringLiteral("Frm_Tutorial")));
        w->hide();
        QVERIFY(tvl::IsFormLoaded(QStringLiteral("Frm_Tutorial")));
        // A child widget is no window of its own.
        auto* child = new QWidget(w.get());
        child->setObjectName(QStringLiteral("Frm_Child"));
        // Parented to w, so its name is not matched even though the widget exists.
        QVERIFY(!tvl::IsFormLoaded(QStringLiteral("Frm_Child")));
        // Unnamed widgets never match the empty name.
        QWidget unnamed;
        QVERIFY(!tvl::IsFormLoaded(QString()));
        // Destroying the window is what ends the match, where hiding it did not.
        w.reset();
        QVERIFY(!tvl::IsFormLoaded(QStringLiteral("Frm_Tutorial")));
    }

    void screenSizeHook()
    {
        setScreenSizeHook(nullptr);
        QCOMPARE(primaryScreenSize(), QSizeF(1024, 768));
        installScreenSizeHook();
        QVERIFY(QGuiApplication::primaryScreen());
        QCOMPARE(primaryScreenSize(), QSizeF(QGuiApplication::primaryScreen()->size()));
        // Leaves the hook cleared, as it was at the start of the test.
        setScreenSizeHook(nullptr);
    }
};

QTEST_MAIN(TestForms)
#include "tst_forms.moc"
