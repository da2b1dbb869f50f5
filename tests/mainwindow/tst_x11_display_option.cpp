#include "AppPaths.h"
#include "ForwardingPrompter.h"
#include "Frm_Tutorial.h"
#include "GraphicalDisplay.h"
#include "LessonChild.h"
#include "Mdl_Opts.h"
#include "TutorialSamples.h"
#include "WidgetPrompter.h"
#include "X11Desktop.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <vector>

using namespace tvl;

// The display named on the command line only (-display, DISPLAY not set), as a user starts the
// program on another display: the lesson's pointer, its stop-key watcher and its helper must
// reach the display the window is on.
namespace {

constexpr int kChildBoundMs = 300000;
const QString kStopWord = QStringLiteral("The Tutorial Lesson was stopped");

// The program's boxes are shown for real (the helper answers those of the lesson); the word on
// a stopped lesson is only recorded, as nobody would answer it.
class LessonPrompter final : public test::ForwardingPrompter {
public:
    explicit LessonPrompter(Prompter& real) : ForwardingPrompter(real) {}
    MsgAnswer message(const QString& text, MsgIcon icon, MsgButtons buttons, const QString& caption,
                      int defaultButton) override
    {
        if (text.startsWith(kStopWord)) {
            stops << text;
            return MsgAnswer::Ok;
        }
        return ForwardingPrompter::message(text, icon, buttons, caption, defaultButton);
    }
    QStringList stops;
};

// Lesson 1 from its last step (the steps before fast-forwarded: every pointing and every dialog
// of the lesson, quickly); prints "finished <ms>" or why not. Everything but the speech is the
// program's own: the pointer, the clicks, the helper, the stop-key watcher and the blocked input.
int playLessonOne()
{
    WidgetPrompter real;
    LessonPrompter prompter(real);
    test::LessonStage stage;
    if (!stage.begin(prompter))
        return 2;
    stage.mainWindow()->move(0, 0);
    stage.mainWindow()->resize(1000, 720);
    if (!stage.showMainWindow())
        return 2;
    Frm_Tutorial* player = stage.openQuietPlayer();
    player->move(700, 760);
    player->show();
    stage.choose(0, -1);
    test::LessonBound bound(player, kChildBoundMs - 60000);
    QElapsedTimer took;
    took.start();
    player->Img_Btn_Click(2);
    bound.stop();
    const bool outputs = [] {
        for (const QString& o : TutorialLessonOutputs(1))
            if (!QFile::exists(o))
                return false;
        return true;
    }();
    if (bound.hung() || !prompter.stops.isEmpty() || !outputs || player->isPlaying())
        std::printf("not finished after %lld ms: %s%s%s\n", took.elapsed(), bound.hung() ? "hung " : "",
                    outputs ? "" : "outputs missing ", qPrintable(prompter.stops.join(QLatin1Char(' '))));
    else
        std::printf("finished %lld\n", took.elapsed());
    std::fflush(stdout);
    return !bound.hung() && prompter.stops.isEmpty() && outputs ? 0 : 1;
}

// The child: started as tarvelon is, with "-display" and no DISPLAY, it plays lesson 1's last
// step (playLessonOne).
int playWithDisplayOption(const QString& programPath, const QString& home, const QString& display)
{
    // What tarvelon's start does with Qt's options before the application object is made.
    QStringList qtOptions{QStringLiteral("-display"), display};
    ShareDisplayOption(qtOptions);
    const QString platform = PlatformWhereNoneChosen(qtOptions);
    if (!platform.isEmpty())
        qtOptions << QStringLiteral("-platform") << platform;
    std::vector<QByteArray> qtArgs{programPath.toLocal8Bit()};
    for (const QString& o : qtOptions)
        qtArgs.push_back(o.toLocal8Bit());
    std::vector<char*> qtArgv;
    for (QByteArray& a : qtArgs)
        qtArgv.push_back(a.data());
    qtArgv.push_back(nullptr);
    int qtArgc = int(qtArgs.size());
    QApplication app(qtArgc, qtArgv.data());
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::printf("not on X11: %s\n", qPrintable(QGuiApplication::platformName()));
        return 2;
    }
    AppPaths::setOverride(home, QString());
    AppPaths::ensureUserDirs();
    SetDefaultOptions();
    return playLessonOne();
}

} // namespace

class TestX11DisplayOption : public QObject {
    Q_OBJECT
private slots:
    // With DISPLAY not set and the display named by "-display", a lesson step plays to its end:
    // its pointer moves and clicks on the window's display, its helper answers the dialogs
    // there, and no stop comes ("...has been closed." came at the first pointing, the pointer
    // never having moved).
    void lessonPlaysOnTheDisplayOption()
    {
        const QString display = qEnvironmentVariable("DISPLAY");
        if (display.isEmpty())
            QSKIP("needs an X display (xvfb-run -a)");
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        test::useHomeFolders(env, home.path());
        QProcess child;
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--child-lesson"), home.path(), QStringLiteral("-display"), display});
        QVERIFY2(child.waitForStarted(20000), qPrintable(child.errorString()));
        const bool ended = child.waitForFinished(kChildBoundMs);
        const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
        const QString report = out + QStringLiteral("--- warnings:\n") +
                               QString::fromLocal8Bit(child.readAllStandardError()).right(4000);
        if (!ended)
            child.kill();
        QVERIFY2(ended, qPrintable(report));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(report));
        QVERIFY2(out.startsWith(QLatin1String("finished ")), qPrintable(report));
        qInfo("%s", qPrintable(out.trimmed()));
    }
};

int main(int argc, char* argv[])
{
    for (int i = 1; i + 3 < argc; ++i) {
        if (qstrcmp(argv[i], "--child-lesson") == 0 && qstrcmp(argv[i + 2], "-display") == 0)
            return playWithDisplayOption(QString::fromLocal8Bit(argv[0]), QString::fromLocal8Bit(argv[i + 1]),
                                         QString::fromLocal8Bit(argv[i + 3]));
    }
    if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(kChildBoundMs + 60000));
    QApplication app(argc, argv);
    TestX11DisplayOption t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_x11_display_option.moc"
