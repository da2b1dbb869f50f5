/*
 * Tests the wizard's two contents buttons against a fake main window, a fake assistant and a voice
 * whose sentences last a fixed time. m_log records, in order, each completed agent request, each
 * sentence the voice begins and the moment the click returned, and each test compares it to an
 * expected list. init registers the assistant host and builds the fake window before any test body
 * runs. start then loads the character and attaches the loggers, and run opens the wizard and
 * clicks. cleanup closes the anchor and wizard before unregistering hosts and destroying the
 * objects they point at.
 */
#include "AgentControl.h"
#include "CharacterFixture.h"
#include "Frm_Wizard.h"
#include "Frm_WizardAnchor.h"
#include "Mdl_Agent.h"
#include "Mdl_Opts.h"
#include "TestEnv.h"
#include "WizardHost.h"

#include <QFrame>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

using namespace tvl;

namespace {

// A main window with the two contents lists, their buttons and the highlight frame.
class FakeMain final : public WizardHost {
public:
    // The lists, buttons and frame are created with window as parent, so Qt deletes them when the
    // window is destroyed.
    QWidget window;
    QTreeWidget* lists[2];
    QPushButton* buttons[2];
    QFrame* frame;
    QTimer flash;

    FakeMain()
    {
        // List 0 sits at x 10 and list 1 at x 350, both at y 10. Each button sits below its list
        // at y 220 and is 26 pixels tall.
        window.setGeometry(200, 300, 700, 300);
        for (int i = 0; i < 2; ++i) {
            lists[i] = new QTreeWidget(&window);
            lists[i]->setGeometry(10 + 340 * i, 10, 300, 200);
            buttons[i] = new QPushButton(QStringLiteral("Button"), &window);
            buttons[i]->setGeometry(10 + 340 * i, 220, 90, 26);
        }
        frame = new QFrame(&window);
        frame->setFrameStyle(QFrame::Box | QFrame::Plain);
        frame->setLineWidth(3);
        // Mouse clicks pass through the frame to the list and button it surrounds.
        frame->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The frame starts hidden; frameFollowsTheListWhenLaidOutAnew expects it to be visible
        // once the wizard's sequence has run.
        frame->hide();
        flash.setSingleShot(true);
        flash.setInterval(10);
        // The frame and this single-shot 10 ms timer go to ConnectHighlightBlinker; the same timer
        // is what flashTimer hands to the code under test.
        ConnectHighlightBlinker(&flash, frame);
        // The window must be shown for its children's isVisible checks to be true and for
        // mapToGlobal to place the lists on screen.
        window.show();
    }

    // The interface method is const but returns a non-const pointer, hence the cast.
    QWidget* mainWindow() const override { return const_cast<QWidget*>(&window); }
    QString imagePath(int) const override { return {}; }
    bool calculated() const override { return false; }
    bool encrypted() const override { return false; }
    bool decrypted() const override { return false; }
    qint64 useableSpace() const override { return 0; }
    // Counts top-level items only; the lists are never filled here, so this is 0.
    int contentsRows(int list) const override { return lists[list]->topLevelItemCount(); }
    QString statusText() const override { return {}; }
    bool isBusy() const override { return false; }
    void loadKeyImage() override {}
    void loadEncryptedImage() override {}
    void calculateSpace() override {}
    void encrypt() override {}
    void decrypt() override {}
    void saveEncryptedImage() override {}
    void saveSession() override {}
    bool newSession() override { return true; }
    QWidget* openImageConverter(QWidget*) override { return nullptr; }
    QWidget* openSteganographyOptions(QWidget*) override { return nullptr; }
    QWidget* contentsList(int list) const override { return lists[list]; }
    QWidget* contentsButton(int list) const override { return buttons[list]; }
    QFrame* highlightFrame() const override { return frame; }
    QTimer* flashTimer() const override { return const_cast<QTimer*>(&flash); }
};

class FakeAssistant final : public AssistantHost {
public:
    // m_assistant lives as long as the test object, so init clears this flag before every test.
    bool done = false;
    QTimer think;
    bool inTutorial() const override { return false; }
    bool loadingSession() const override { return false; }
    bool requestDone() const override { return done; }
    void setRequestDone(bool d) override { done = d; }
    void openHelpContents() override {}
    void openHelpSearch() override {}
    void showOptions(const QString&) override {}
    QStringList dailyTips() const override { return {QString()}; }
    QTimer* thinkTimer() const override { return const_cast<QTimer*>(&think); }
    QWidget* ownerWindow() const override { return nullptr; }
    // A fixed 1280x1024 screen.
    QSize screenSize() const override { return {1280, 1024}; }
};

// The voice: each sentence lasts a fixed time; onSay runs as a sentence starts.
class ScriptedVoice final : public SpeechEngine {
public:
    int ms;
    // This is a pointer to the test's std::function, so assigning a new hook to m_onSay changes
    // what the voice calls without recreating the voice.
    std::function<void(const QString&)>* onSay;
    ScriptedVoice(int durationMs, std::function<void(const QString&)>* hook) : ms(durationMs), onSay(hook) {}
    SpeechClip synthesize(const QString& text, int, int) override
    {
        // An empty std::function, as init and cleanup leave it, is skipped.
        if (*onSay)
            (*onSay)(text);
        SpeechClip c;
        // Every clip lasts ms. Tests that click 100 ms after a sentence starts use 600 ms, so the
        // click lands inside the sentence.
        c.durationMs = ms;
        return c;
    }
};

// Tests match the first 10 characters of this sentence to recognise the first sentence of a
// contents-to-be-encrypted run.
const QString kAddSentence = QStringLiteral("From here you may Add the Contents to be Encrypted...");
const QString kExtractSentence = QStringLiteral("From here you may Extract the Decrypted Contents...");
const QString kBackSentence =
    QStringLiteral("And here, you may click once you are finished, to go back to the Wizard...");

// Formats a point for the log, e.g. at(40, 50) gives "40,50".
QString at(int x, int y)
{
    return QStringLiteral("%1,%2").arg(x).arg(y);
}

QString at(const QPoint& p)
{
    return at(p.x(), p.y());
}

} // namespace

class TestWizardAnchor : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TestEnv> m_env;
    std::unique_ptr<FakeMain> m_main;
    FakeAssistant m_assistant;
    std::unique_ptr<AgentControl> m_control;
    std::function<void(const QString&)> m_onSay;
    // What the character did, in the order it was done, and where the sequence returned.
    QStringList m_log;

    void start(bool shown, int speechMs = 300)
    {
        // Each test writes the character file into its own fresh environment directory.
        const QString chars = m_env->path(QStringLiteral("characters"));
        QVERIFY(test::writeCharacter(chars, QStringLiteral("Finch.tva"), test::makeCharacterSpec(20)));
        m_control =
            std::make_unique<AgentControl>(chars, std::make_unique<ScriptedVoice>(speechMs, &m_onSay));
        // The control is registered before the character list is filled and the character loaded.
        setAgentControl(m_control.get());
        FillAgentCharList(chars);
        QCOMPARE(LoadAgentChar(shown), quint8(0));
        // Loading's own requests drain here, before the logger is connected, so they never appear
        // in m_log.
        QVERIFY(idle());
        QCOMPARE(AgentChar->Visible(), shown);
        // Move and Show entries record the character's position at the moment the request
        // completes.
        connect(m_control.get(), &AgentControl::RequestComplete, this, [this](AgentRequest* r) {
            const AgentCharacter* c = AgentChar;
            switch (r->kind) {
            case AgentRequest::Kind::Move:
                m_log << QStringLiteral("move ") + at(c->Left(), c->Top());
                break;
            case AgentRequest::Kind::Show:
                m_log << QStringLiteral("show ") + at(c->Left(), c->Top());
                break;
            case AgentRequest::Kind::Hide:
                m_log << QStringLiteral("hide");
                break;
            case AgentRequest::Kind::Gesture:
                m_log << QStringLiteral("gesture");
                break;
            case AgentRequest::Kind::Speak:
                m_log << QStringLiteral("said");
                break;
            default:
                m_log << QStringLiteral("other");
            }
        });
        // The hook is set only after loading, so any speech during loading stays out of the log.
        m_onSay = [this](const QString& text) { m_log << QStringLiteral("says ") + text; };
    }

    static bool idle(int ms = 5000)
    {
        // This is true at once when no character exists. Otherwise qWaitFor processes events until
        // no requests are pending or ms passes.
        return QTest::qWaitFor([] { return !AgentChar || AgentChar->pendingRequests() == 0; }, ms);
    }

    // Runs the wizard's button for list and notes where the sequence returned.
    Frm_Wizard* run(int list)
    {
        Frm_Wizard* wiz = Frm_Wizard::Open(m_main.get());
        // List 0 clicks the manage-contents button, and any other value clicks the extract button.
        // The "returned" entry's place in the log shows which requests had completed when the
        // click returned.
        list == 0 ? wiz->Cmd_ManageContents_Click() : wiz->Cmd_ExtractConts_Click();
        m_log << QStringLiteral("returned");
        return wiz;
    }

    // Where the character stands in the list's lower-right corner.
    QString listCorner(int list) const
    {
        const QWidget* l = m_main->lists[list];
        // mapToGlobal of (width, height) gives the point just past the list's bottom-right pixel.
        // Subtracting the character's size gives the top-left position the character should take
        // there.
        const QPoint br = l->mapToGlobal(QPoint(l->width(), l->height()));
        return at(br - QPoint(AgentChar->Width(), AgentChar->Height()));
    }

private slots:
    void init()
    {
        m_env = std::make_unique<test::TestEnv>();
        SetDefaultOptions();
        Opts.AgentChars = QStringLiteral("Finch");
        // 40,50 is the starting place that every test expects the character to walk back to.
        Opts.AgentLeft = 40;
        Opts.AgentTop = 50;
        Opts.ShowAgent = false;
        ResetAgentState();
        m_assistant.done = false;
        setAssistantHost(&m_assistant);
        m_main = std::make_unique<FakeMain>();
        m_log.clear();
        m_onSay = nullptr;
    }

    void cleanup()
    {
        // The anchor is closed before the wizard.
        if (Frm_WizardAnchor* a = Frm_WizardAnchor::current())
            a->close();
        if (Frm_Wizard* w = Frm_Wizard::current())
            w->close();
        // Processes events queued by the closes before the hosts and objects are torn down.
        QTest::qWait(0);
        m_onSay = nullptr;
        // The hosts are unregistered before the objects they point at are destroyed.
        setAgentControl(nullptr);
        setAssistantHost(nullptr);
        ResetAgentState();
        m_control.reset();
        m_main.reset();
        m_env.reset();
    }

    // The character walks to the list, points at it and says the first sentence; only then to
    // the right of the anchor, points and says the second; then back where it was. The
    // sequence holds until the second sentence has been said.
    void visibleCharacterExplainsThenGoesBack_data()
    {
        QTest::addColumn<int>("list");
        QTest::newRow("contents to be encrypted") << 0;
        QTest::newRow("contents in the encrypted image") << 1;
    }

    void visibleCharacterExplainsThenGoesBack()
    {
        QFETCH(int, list);
        start(true);
        Frm_Wizard* wiz = run(list);
        Frm_WizardAnchor* anchor = Frm_WizardAnchor::current();
        QVERIFY(anchor);
        QVERIFY(!wiz->isVisible());
        QVERIFY(idle());
        // The character is expected at the anchor's right edge (left + width) and level with its
        // top.
        const QRect a = anchor->frameGeometry();
        const QStringList expected{
            QStringLiteral("move ") + listCorner(list),
            QStringLiteral("gesture"),
            QStringLiteral("says ") + (list == 0 ? kAddSentence : kExtractSentence),
            QStringLiteral("said"),
            QStringLiteral("move ") + at(a.left() + a.width(), a.top()),
            QStringLiteral("gesture"),
            QStringLiteral("says ") + kBackSentence,
            QStringLiteral("said"),
            QStringLiteral("returned"),
            QStringLiteral("move ") + at(40, 50),
        };
        // "returned" comes after the second "said", so the click did not return until the back
        // sentence was finished. The walk back to 40,50 completes after that.
        QCOMPARE(m_log, expected);
        QVERIFY(AgentChar->Visible());
        // The stored position follows the way back.
        QCOMPARE(QPoint(Opts.AgentLeft, Opts.AgentTop), QPoint(40, 50));
    }

    // A hidden character is shown in the list's corner for the explanation and hidden again
    // afterwards; it is back at its old place, unseen, when the sequence returns.
    void hiddenCharacterIsShownForTheExplanationOnly()
    {
        start(false);
        run(0);
        const QRect a = Frm_WizardAnchor::current()->frameGeometry();
        const QStringList expected{
            QStringLiteral("show ") + listCorner(0),
            QStringLiteral("gesture"),
            QStringLiteral("says ") + kAddSentence,
            QStringLiteral("said"),
            QStringLiteral("move ") + at(a.left() + a.width(), a.top()),
            QStringLiteral("gesture"),
            QStringLiteral("says ") + kBackSentence,
            QStringLiteral("said"),
            QStringLiteral("hide"),
        };
        // The prefix is compared before waiting: by the time the click returns, the character is
        // already hidden again.
        QCOMPARE(m_log.mid(0, expected.size()), expected);
        QVERIFY(!AgentChar->Visible());
        QVERIFY(idle());
        // The walk back to 40,50 still happens, unseen, after the click has returned.
        QCOMPARE(m_log.mid(expected.size()),
                 (QStringList{QStringLiteral("returned"), QStringLiteral("move 40,50")}));
        QCOMPARE(QPoint(AgentChar->Left(), AgentChar->Top()), QPoint(40, 50));
        QCOMPARE(QPoint(Opts.AgentLeft, Opts.AgentTop), QPoint(40, 50));
        QVERIFY(!AgentChar->Visible());
    }

    // The user clicks the anchor during the first sentence: the wizard is back at once, the
    // character does not go to the anchor, and the frame is gone by the end of the blinking.
    void anchorClickedDuringTheFirstSentence()
    {
        start(true, 600);
        bool backAtOnce = false;
        m_onSay = [&](const QString& text) {
            m_log << QStringLiteral("says ") + text;
            if (!text.startsWith(kAddSentence.left(10)))
                return;
            // The timer fires while run is still inside its click, so the captured local
            // backAtOnce is still alive.
            QTimer::singleShot(100, this, [&] {
                Frm_WizardAnchor* a = Frm_WizardAnchor::current();
                QVERIFY(a);
                QTest::mouseClick(a->Pic_Anchor, Qt::LeftButton);
                Frm_Wizard* w = Frm_Wizard::current();
                // Straight after the click, the wizard must be visible, the main window disabled,
                // the frame hidden and the anchor closed.
                backAtOnce = w && w->isVisible() && !m_main->window.isEnabled() &&
                             !m_main->frame->isVisible() && !Frm_WizardAnchor::isOpen();
            });
        };
        run(0);
        QVERIFY(backAtOnce);
        QVERIFY(idle());
        // The log has no move to the anchor and no back sentence, because the click cut the
        // sequence short after the first sentence.
        const QStringList expected{
            QStringLiteral("move ") + listCorner(0),
            QStringLiteral("gesture"),
            QStringLiteral("says ") + kAddSentence,
            QStringLiteral("said"),
            QStringLiteral("returned"),
            QStringLiteral("move ") + at(40, 50),
        };
        QCOMPARE(m_log, expected);
        QVERIFY(!m_main->frame->isVisible());
        // The frame is checked again after 700 ms, once any blinking is over, and must still be
        // hidden.
        QTest::qWait(700);
        QVERIFY(!m_main->frame->isVisible());
    }

    // Back in the wizard and out again while the character still speaks: the second run takes
    // over, the second sentence is said once, and the character ends where it was before the
    // first run, shown or hidden as it was.
    void outAgainWhileTheCharacterSpeaks_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::newRow("character shown") << true;
        QTest::newRow("character hidden") << false;
    }

    void outAgainWhileTheCharacterSpeaks()
    {
        QFETCH(bool, shown);
        start(shown, 600);
        bool again = false;
        m_onSay = [&](const QString& text) {
            m_log << QStringLiteral("says ") + text;
            // Once again is set, the nested second run's own first sentence does not trigger
            // another click.
            if (again || !text.startsWith(kAddSentence.left(10)))
                return;
            again = true;
            QTimer::singleShot(100, this, [] {
                QTest::mouseClick(Frm_WizardAnchor::current()->Pic_Anchor, Qt::LeftButton);
                // This starts a second run from inside the first run's sentence, nested within the
                // first click.
                Frm_Wizard::current()->Cmd_ManageContents_Click();
            });
        };
        Frm_Wizard* wiz = run(0);
        QVERIFY(again);
        QVERIFY(idle());
        QCOMPARE(m_log.count(QStringLiteral("says ") + kBackSentence), 1);
        QCOMPARE(AgentChar->Visible(), shown);
        QCOMPARE(QPoint(AgentChar->Left(), AgentChar->Top()), QPoint(40, 50));
        // The final state is the second run's: the anchor is out, the wizard is hidden and the
        // main window is enabled.
        QVERIFY(Frm_WizardAnchor::isOpen());
        QVERIFY(!wiz->isVisible());
        QVERIFY(m_main->window.isEnabled());
    }

    // The main window lays its controls out anew (the user resized it) while the anchor is
    // out: the frame stays around the list and down to the bottom of its button.
    void frameFollowsTheListWhenLaidOutAnew()
    {
        // start is not called, so no character is loaded and only the frame is checked.
        run(0);
        QFrame* frame = m_main->frame;
        QVERIFY(frame->isVisible());
        // The frame's geometry is compared straight after the change, with no event processing in
        // between.
        m_main->lists[0]->setGeometry(20, 30, 400, 150);
        QCOMPARE(frame->geometry(), QRect(19, 29, 404, (246 - 30) + 1 + 3 + 1));
        // Moving the button from y 220 to 190 lowers its bottom by 30, and the expected frame
        // height shrinks by the same 30.
        m_main->buttons[0]->move(20, 190);
        QCOMPARE(frame->geometry(), QRect(19, 29, 404, (216 - 30) + 1 + 3 + 1));
    }
};

// QTEST_MAIN supplies main, creating the application object and running every private slot as a
// test.
QTEST_MAIN(TestWizardAnchor)
#include "tst_wizardanchor.moc"
