#include "AppPaths.h"
#include "Frm_Main.h"
#include "Mdl_Opts.h"
#include "ScriptedPrompter.h"
#include "X11Desktop.h"
#include "X11WindowFinder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>

using namespace tvl;

// The first start on small screens, as a user sees it: each screen an X server of its own with
// a window manager (openbox) drawing the frame and leaving the whole screen free (no panels).
// The main window is opened by a child process (this program, started again in its placing
// mode) on each display.
namespace {

// ---- The child: opens the main window as the program does and says where it lies --------------

// Prints "screen W H avail X Y W H outer L T R B status L T R B client W H".
int placeWindow()
{
    test::ScriptedPrompter p;
    SetDefaultOptions();
    auto* w = new Frm_Main;
    Frm_Main::StartupServices services;
    services.endProgram = [] {};
    if (!w->Form_Load(services)) {
        std::printf("the main window did not start\n");
        return 2;
    }
    w->show();
    if (!QTest::qWaitForWindowExposed(w, 20000)) {
        std::printf("main window not shown\n");
        return 2;
    }
    const QRect screen = w->screen()->geometry();
    const QRect avail = w->screen()->availableGeometry();
    const auto outer = [w]() -> QRect {
        const std::optional<ScreenWindow> s = windowById(w->winId());
        return s ? QRect(QPoint(s->left, s->top), QPoint(s->right - 1, s->bottom - 1)) : QRect();
    };
    const auto status = [w] { return QRect(w->StatBar->mapToGlobal(QPoint(0, 0)), w->StatBar->size()); };
    // The manager puts its frame around the window, then the window settles inside the free area.
    (void)QTest::qWaitFor([&] { return outer().height() > w->height(); }, 20000);
    (void)QTest::qWaitFor([&] { return avail.contains(outer()) && avail.contains(status()); }, 10000);
    QTest::qWait(200); // nothing moves it out again
    const QRect o = outer(), s = status();
    std::printf("screen %d %d avail %d %d %d %d outer %d %d %d %d status %d %d %d %d client %d %d\n",
                screen.width(), screen.height(), avail.x(), avail.y(), avail.width(), avail.height(),
                o.left(), o.top(), o.right() + 1, o.bottom() + 1, s.left(), s.top(), s.right() + 1,
                s.bottom() + 1, w->width(), w->height());
    std::fflush(stdout);
    return 0;
}

// ---- The parent: a display with a window manager, the child on it -----------------------------

struct Run : test::DesktopRun {
    QSize screen;
};

void startRun(Run& r)
{
    r.start(r.screen, {QStringLiteral("--place"), r.home.path()}, QProcess::SeparateChannels);
}

QRect rectFrom(const QStringList& f, const QString& key, bool corners)
{
    const qsizetype i = f.indexOf(key);
    if (i < 0 || i + 4 >= f.size())
        return {};
    const int a = f[i + 1].toInt(), b = f[i + 2].toInt(), c = f[i + 3].toInt(), d = f[i + 4].toInt();
    return corners ? QRect(QPoint(a, b), QPoint(c - 1, d - 1)) : QRect(a, b, c, d);
}

} // namespace

class TestX11Placement : public QObject {
    Q_OBJECT

    std::vector<std::unique_ptr<Run>> m_runs;

private slots:
    void initTestCase()
    {
        const QString missing = test::missingDesktopPrograms();
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        // Every screen at once: each has a display of its own.
        for (const QSize& s : {QSize(1024, 600), QSize(1000, 700), QSize(1200, 800), QSize(800, 600)}) {
            auto r = std::make_unique<Run>();
            r->screen = s;
            startRun(*r);
            m_runs.push_back(std::move(r));
        }
    }

    void cleanupTestCase()
    {
        for (auto& r : m_runs)
            r->end();
    }

    // The framed window and its status bar lie inside the screen's free area; where the design
    // size fits the window has it and stands in the middle, and where it does not the window is
    // as large as the area allows.
    void firstStartFitsTheScreen_data()
    {
        QTest::addColumn<int>("run");
        for (int i = 0; i < int(m_runs.size()); ++i)
            QTest::addRow("%dx%d", m_runs[i]->screen.width(), m_runs[i]->screen.height()) << i;
    }
    void firstStartFitsTheScreen()
    {
        QFETCH(int, run);
        Run& r = *m_runs[std::size_t(run)];
        QVERIFY2(r.startError.isEmpty(), qPrintable(r.startError));
        const bool ended = r.child.state() == QProcess::NotRunning || r.child.waitForFinished(120000);
        QVERIFY2(ended && r.child.error() != QProcess::FailedToStart, qPrintable(r.child.errorString()));
        const QString out = QString::fromLocal8Bit(r.child.readAllStandardOutput()).trimmed();
        const QString report = out + QStringLiteral("\n--- warnings:\n") +
                               QString::fromLocal8Bit(r.child.readAllStandardError()).right(3000);
        r.desktop.stop();
        QVERIFY2(r.child.exitStatus() == QProcess::NormalExit && r.child.exitCode() == 0, qPrintable(report));
        qInfo("%s", qPrintable(out));
        const QStringList f = out.split(QLatin1Char(' '));
        QCOMPARE(QSize(f.value(1).toInt(), f.value(2).toInt()), r.screen);
        const QRect avail = rectFrom(f, QStringLiteral("avail"), false);
        const QRect outer = rectFrom(f, QStringLiteral("outer"), true);
        const QRect status = rectFrom(f, QStringLiteral("status"), true);
        const QSize client(f.value(f.indexOf(QStringLiteral("client")) + 1).toInt(),
                           f.value(f.indexOf(QStringLiteral("client")) + 2).toInt());
        // No panel: the free area is the screen.
        QCOMPARE(avail, QRect(QPoint(0, 0), r.screen));
        QVERIFY2(outer.height() > client.height(), qPrintable(report)); // the manager's frame is there
        QVERIFY2(avail.contains(outer), qPrintable(report));
        QVERIFY2(status.height() > 0 && outer.contains(status), qPrintable(report));
        const int frameH = outer.height() - client.height(), frameW = outer.width() - client.width();
        if (r.screen.width() >= 800 + frameW && r.screen.height() >= 600 + frameH) {
            // The frame is not known before the window is on the screen: the middle is found
            // for the window without it.
            QCOMPARE(client, QSize(800, 600));
            QVERIFY2(qAbs(outer.left() - (avail.width() - outer.width()) / 2) <= frameW, qPrintable(report));
            QVERIFY2(qAbs(outer.top() - (avail.height() - outer.height()) / 2) <= frameH, qPrintable(report));
        } else {
            // Shrunk to the free area, not below it.
            QCOMPARE(outer.height(), avail.height());
        }
    }
};

int main(int argc, char* argv[])
{
    const QStringList args = [&] {
        QStringList out;
        for (int i = 0; i < argc; ++i)
            out << QString::fromLocal8Bit(argv[i]);
        return out;
    }();
    const qsizetype at = args.indexOf(QStringLiteral("--place"));
    if (at >= 0 && at + 1 < args.size()) {
        QApplication app(argc, argv);
        AppPaths::setOverride(args[at + 1], QString());
        AppPaths::ensureUserDirs();
        return placeWindow();
    }
    QApplication app(argc, argv);
    TestX11Placement t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_x11_mainwindow_placement.moc"
