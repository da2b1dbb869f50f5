#include "Frm_BrowseFolder.h"
#include "Frm_ImgConverter.h"
#include "Frm_Main.h"
#include "Frm_Options.h"
#include "Frm_Tutorial.h"
#include "HelperLink.h"
#include "ImageSlots.h"
#include "MainOptionsHost.h"
#include "MainTutorialHost.h"
#include "MainWindowFixture.h"
#include "Mdl_Agent.h"
#include "Mdl_Opts.h"
#include "QuietTutorial.h"
#include "ScriptedPrompter.h"
#include "TestEnv.h"
#include "TutorialLessons.h"
#include "TutorialTargets.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

using namespace tvl;
using test::ScriptedPrompter;

namespace {

MainTutorialHost* hostOf(Frm_Main& w)
{
    return w.findChild<MainTutorialHost*>(QStringLiteral("MainTutorialHost"));
}

QByteArray optionsBytes()
{
    QFile f(OptionsFilePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestMainTutorial : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        SetDefaultOptions();
        Frm_Tutorial::setWaitBoundForTests(0);
    }

    // Help > Tutorial is there and opens the player once its helper is installed.
    void menuOpensThePlayer()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        const QString helper = env.path(QStringLiteral("mentorvox-helper"));
        test::writeFile(helper, "#!/bin/sh\n");
        Frm_Tutorial::setHelperPath(helper);
        {
            Frm_Main w;
            QVERIFY(w.mnu_Tutorial->isEnabled());
            w.mnu_Tutorial->trigger();
            QVERIFY(Frm_Tutorial::current());
            QCOMPARE(Frm_Tutorial::current()->windowTitle(), QStringLiteral("Tutorial Player - Stopped"));
        }
        // The player goes with its main window.
        QVERIFY(!Frm_Tutorial::current());
        Frm_Tutorial::setHelperPath(QString());
    }

    // The helper finds each dialog by its caption: every dialog the lessons answer is asked
    // for with exactly that caption by the control the lesson clicks.
    void dialogCaptions()
    {
        test::TestEnv env;
        Frm_Main w;
        w.show();
        QSet<QString> named;
        for (const Lesson& l : Lessons())
            for (const LessonStep& s : l.script)
                for (const LessonPart& p : s)
                    for (const LessonBlock& b : p)
                        if (b.op == LessonOp::Helper)
                            named.insert(b.text);
        const QSet<QString> expected = {
            QStringLiteral("Add Image(s) in List"), QStringLiteral("Browse For Folder"),
            QStringLiteral("Load Key Image"),       QStringLiteral("Load Encrypted Image"),
            QStringLiteral("Select a Key File"),    QStringLiteral("Add File(s) in Contents"),
            QStringLiteral("Save Encrypted Image"), QStringLiteral("Save Session"),
            QStringLiteral("Load Session"),         QStringLiteral("Tarvelon")};
        QCOMPARE(named, expected);

        ScriptedPrompter p;
        auto asked = [&p](const QString& kind) {
            QStringList c;
            for (const auto& call : p.calls())
                if (call.kind == kind)
                    c << call.caption;
            return c;
        };
        const QString bmp = test::writeBmp(env.path(QStringLiteral("key.bmp")), 40, 30);
        // The handlers the buttons run (the lesson clicks them once they are enabled).
        w.Cmd_KeyImgLoad_Click();
        w.Cmd_EncImgLoad_Click();
        w.Cmd_Add_Click();
        w.mnu_LoadSession->trigger();
        p.cancel(); // no file name: the question that offers to choose one
        w.mnu_SaveSession->trigger();
        QCOMPARE(asked(QStringLiteral("open")),
                 (QStringList{QStringLiteral("Load Key Image"), QStringLiteral("Load Encrypted Image"),
                              QStringLiteral("Add File(s) in Contents"), QStringLiteral("Load Session")}));
        QVERIFY(asked(QStringLiteral("save")).contains(QStringLiteral("Save Session")));

        // An encrypted image in memory can be saved.
        QCOMPARE(w.LoadKeyImg(bmp), 0);
        QCOMPARE(w.LoadEncImg(test::writeBmp(env.path(QStringLiteral("enc.bmp")), 40, 30)), 0);
        p.clear();
        p.cancel();
        p.answer(MsgAnswer::No);
        w.Cmd_EncImgSave_Click();
        QCOMPARE(asked(QStringLiteral("save")).value(0), QStringLiteral("Save Encrypted Image"));

        // The options window's key file and its question after a change of the stegosystem.
        p.clear();
        w.showOptions();
        Frm_Options* d = w.optionsHost()->dialog();
        QVERIFY(d);
        d->findChild<QPushButton*>(QStringLiteral("Cmd_BrowseKeyFile"))->click();
        QCOMPARE(asked(QStringLiteral("open")), QStringList{QStringLiteral("Select a Key File")});
        w.Calculated = true;
        auto* s = d->findChild<QSlider*>(QStringLiteral("Sldr_StegoStrength"));
        s->setValue(s->value() == s->minimum() ? s->maximum() : s->minimum());
        p.answerIndex(0);
        d->Cmd_Ok_Click();
        QCOMPARE(asked(QStringLiteral("custom")).value(0), QStringLiteral("Tarvelon"));

        // The converter's add dialog; both folder pickers are the "Browse For Folder" window.
        p.clear();
        w.mnu_ImgConverter->trigger();
        auto* conv = qobject_cast<Frm_ImgConverter*>(TutorialTargets::imageConverter());
        QVERIFY(conv);
        conv->Cmd_Add->click();
        QCOMPARE(asked(QStringLiteral("open")), QStringList{QStringLiteral("Add Image(s) in List")});
        conv->close();
        w.Cmd_SaveContents_Click();
        QCOMPARE(asked(QStringLiteral("folder")).size(), 1);
        Frm_BrowseFolder picker(QStringLiteral("x"), env.root(), false);
        QCOMPARE(picker.windowTitle(), QStringLiteral("Browse For Folder"));
    }

    // Play, then the lesson's OK in the options window (which saves what the lesson set), then
    // Stop: options.dat holds exactly the bytes it held before Play, and the main window shows
    // the user's options again.
    void optionsByteIdenticalAfterStop()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Opts.MaskStringKeys = true;
        Opts.StegoStrength = 3;
        QVERIFY(SaveOptions());
        const QByteArray before = optionsBytes();
        const ProgramOptions kept = Opts;
        Frm_Main w;
        w.show();
        Frm_Tutorial* tut = nullptr;
        bool okPressed = false;
        auto onSay = [&](const QString& t) {
            if (okPressed || !t.startsWith(QStringLiteral("Hello.")))
                return;
            okPressed = true;
            Opts.ImgConvDir = QStringLiteral("/changed/by/the/lesson/");
            w.showOptions();
            Frm_Options* d = w.optionsHost()->dialog();
            auto* s = d->findChild<QSlider*>(QStringLiteral("Sldr_StegoStrength"));
            s->setValue(s->value() == s->minimum() ? s->maximum() : s->minimum());
            d->Cmd_Ok_Click();
            QVERIFY(optionsBytes() != before);
            // The lesson unmasks the key; the stop masks it again.
            w.Txt_Key->setEchoMode(QLineEdit::Normal);
            tut->CaughtEscape();
        };
        Frm_Tutorial player(hostOf(w), &w, test::quietActions(onSay));
        tut = &player;
        QVERIFY(!w.InTutorial);
        player.Img_Btn_Click(2);
        QVERIFY(okPressed);
        QVERIFY(!player.isPlaying());
        QCOMPARE(optionsBytes(), before);
        QVERIFY(Opts == kept);
        QCOMPARE(w.Txt_Key->echoMode(), QLineEdit::Password);
        QVERIFY(!w.InTutorial);
    }

    // The main window closed (by the window manager) while a lesson plays: the lesson stops
    // and unwinds first, then the window closes as it always does.
    void mainWindowClosedDuringALesson()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        auto* w = new Frm_Main;
        QPointer<Frm_Main> window(w);
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
        bool closing = false;
        bool aliveInTheLesson = false;
        Frm_Tutorial* tut = nullptr;
        auto onSay = [&](const QString& t) {
            if (closing || !t.startsWith(QStringLiteral("Hello.")))
                return;
            closing = true;
            QTimer::singleShot(0, w, [w] { w->close(); });
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
            aliveInTheLesson = window && tut && !tut->isPlaying();
        };
        auto* player = new Frm_Tutorial(hostOf(*w), w, test::quietActions(onSay));
        QPointer<Frm_Tutorial> playerAlive(player);
        tut = player;
        player->Img_Btn_Click(2);
        QVERIFY(closing);
        QVERIFY(aliveInTheLesson);
        QVERIFY(playerAlive);
        QVERIFY(!player->isLessonActive());
        QTRY_VERIFY(!window);
    }

    // A lesson given back closes the image converter it opened itself, without asking about
    // the pictures it put in its list; a converter the user had open before Play stays.
    void givenBackClosesTheConverterItOpened_data()
    {
        QTest::addColumn<bool>("usersConverter");
        QTest::newRow("opened by the lesson") << false;
        QTest::newRow("open before Play") << true;
    }
    void givenBackClosesTheConverterItOpened()
    {
        QFETCH(bool, usersConverter);
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        w.show();
        const QString picture = test::writeBmp(env.path(QStringLiteral("picture.bmp")), 40, 30);
        QPointer<Frm_ImgConverter> users;
        if (usersConverter) {
            w.mnu_ImgConverter->trigger();
            users = qobject_cast<Frm_ImgConverter*>(TutorialTargets::imageConverter());
            QVERIFY(users);
            users->AddImages({picture});
        }
        MainTutorialHost* host = hostOf(w);
        QWidget* converterButton = w.findChild<QToolBar*>(QStringLiteral("Tlbr"))
                                       ->widgetForAction(w.toolbarButton(Command::ImgConverter));
        QVERIFY(converterButton);
        QPointer<Frm_ImgConverter> lessons;
        Frm_Tutorial* tut = nullptr;
        auto onSay = [&](const QString& t) {
            if (!t.startsWith(QStringLiteral("Now, we have to Add the Image file")))
                return;
            // The helper's answer to the add dialog, then a stop key.
            lessons = qobject_cast<Frm_ImgConverter*>(TutorialTargets::imageConverter());
            if (lessons)
                lessons->AddImages({picture});
            tut->CaughtEscape();
        };
        TutorialActions a = test::quietActions(onSay);
        // The lesson's click lands where its pointer went: on the toolbar's converter button.
        QPoint at;
        a.input.moveMouse = [&](QPoint to, int, int) {
            at = to;
            return true;
        };
        a.input.leftButton = [&](int kind) {
            const std::optional<QRect> r = host->targetRect(LessonTarget::ToolbarImageConverter);
            if (kind == 0 && r && r->center() == at)
                QTest::mouseClick(converterButton, Qt::LeftButton);
        };
        Frm_Tutorial player(host, &w, a);
        tut = &player;
        player.Img_Btn_Click(2);
        QVERIFY(lessons);
        QVERIFY(!player.isLessonActive());
        if (usersConverter) {
            QCOMPARE(lessons.data(), users.data());
            QVERIFY(users->isVisible());
            QVERIFY(users->rowPaths().contains(picture));
        } else {
            QTRY_VERIFY(!lessons);
            QVERIFY(!TutorialTargets::imageConverter());
        }
        QVERIFY(!p.saw(QStringLiteral("The List is not empty")));
        if (users)
            delete users.data();
    }

    // The options window freed while its OK waits in the question to calculate (the options
    // put back after a lesson, or its own Cancel clicked meanwhile): the handler, back from
    // the question, finds its window gone and neither touches it nor applies anything.
    void optionsWindowClosedWhileItsOkAsks_data()
    {
        QTest::addColumn<bool>("byRestore");
        QTest::newRow("options put back after a lesson") << true;
        QTest::newRow("its own Cancel") << false;
    }
    void optionsWindowClosedWhileItsOkAsks()
    {
        QFETCH(bool, byRestore);
        test::TestEnv env;
        ScriptedPrompter p;
        Opts.PromptCalculate = true;
        const ProgramOptions users = Opts;
        Frm_Main w;
        w.show();
        w.showOptions();
        QPointer<Frm_Options> d = w.optionsHost()->dialog();
        QVERIFY(d);
        w.Calculated = true;
        auto* s = d->findChild<QSlider*>(QStringLiteral("Sldr_StegoStrength"));
        s->setValue(s->value() == s->minimum() ? s->maximum() : s->minimum());
        p.answerIndex(1); // Calculate Now
        p.whileOpen([&] {
            if (byRestore) {
                // What giving a lesson back does.
                Opts = users;
                hostOf(w)->optionsRestored();
            } else {
                d->findChild<QPushButton*>(QStringLiteral("Cmd_Cancel"))->click();
            }
            // The question's own loop lets the window's deferred deletion through.
            QTest::qWait(20);
        });
        d->Cmd_Ok_Click();
        QVERIFY(p.saw(QStringLiteral("A change has been made to the Encryption or Stegosystem options.")));
        QVERIFY(!d);
        QVERIFY(Opts == users);
        // Neither calculated again nor reset.
        QVERIFY(w.Calculated);
    }

    // Play asks before it throws unsaved work away; No keeps everything as it was.
    void playAsksBeforeDiscarding()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        w.show();
        w.setSessionModified(true);
        Opts.PromptSSNewSession = true;
        int said = 0;
        Frm_Tutorial player(hostOf(w), &w, test::quietActions([&](const QString&) { ++said; }));
        p.answerIndex(2); // Cancel
        player.Img_Btn_Click(2);
        QVERIFY(p.saw(QStringLiteral("Would you like to Save the changes made, to the current Session?")));
        QCOMPARE(said, 0);
        QVERIFY(w.sessionModified());
        QVERIFY(!w.InTutorial);
    }
};

QTEST_MAIN(TestMainTutorial)
#include "tst_mainwindow_tutorial.moc"
