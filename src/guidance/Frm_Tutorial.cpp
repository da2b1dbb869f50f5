#include "Frm_Tutorial.h"

#include "AppPaths.h"
#include "Clock.h"
#include "Frm_Error.h"
#include "Frm_cMsgBox.h"
#include "HelperCommandLine.h"
#include "HelperLink.h"
#include "IdleInhibit.h"
#include "InputBlocker.h"
#include "Mdl_Agent.h"
#include "Mdl_Main.h"
#include "Mdl_Mouse.h"
#include "Prompter.h"
#include "ScreenPixels.h"
#include "TutorialDialogs.h"
#include "TutorialHost.h"
#include "TutorialSamples.h"
#include "X11WindowStack.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWindow>

namespace tvl {

namespace {

// How long the lesson waits for a question before it goes on without it.
constexpr quint32 kQuestionWaitMs = 8000;
// How long the lesson looks for the window it points at.
constexpr quint32 kTargetWaitMs = 10000;
// How long the lesson waits for an opened list to close on the click that chooses from it.
constexpr quint32 kPopupCloseMs = 3000;
// How long a click waits for its window to come out from under another one.
constexpr quint32 kCoveredWaitMs = 5000;
// A window brought to the front may go under again (a window manager raising another): it is
// asked again this often while the lesson waits for it.
constexpr quint32 kRaiseAgainMs = 250;
// How long an Until may wait while the main window does nothing and no dialog is open: the
// state it waits for will not come any more (its window was closed, an error was shown). What
// the lessons wait for follows a click within moments, or comes with work (busy) or a dialog.
constexpr quint32 kIdleStateWaitMs = 10000;
// A pass that took longer than this held a dialog or a question: not idle time.
constexpr quint32 kLongPassMs = 1000;
// How often the lesson looks whether its helper has given up.
constexpr int kHelperWatchMs = 200;
// How long a question or a dialog may stay open with no helper at work to answer it: a helper's
// click or key that closes it has arrived long before.
constexpr quint32 kUnansweredMs = 4000;

QPointer<Frm_Tutorial> g_current;

// The word on a lesson its helper stopped: what became of the helper.
QString helperStopText(HelperTrouble why)
{
    switch (why) {
    case HelperTrouble::NotAlone:
        return QStringLiteral("The Tutorial Lesson was stopped: its helper program could not start, as an "
                              "earlier one is still running.");
    case HelperTrouble::NotStarted:
        return QStringLiteral("The Tutorial Lesson was stopped: its helper program did not start in time.");
    case HelperTrouble::NoProgress:
        return QStringLiteral("The Tutorial Lesson was stopped: its helper program stopped responding, "
                              "and has been ended.");
    case HelperTrouble::Ended:
        return QStringLiteral("The Tutorial Lesson was stopped: its helper program ended before it had "
                              "finished.");
    case HelperTrouble::TooLong:
        return QStringLiteral("The Tutorial Lesson was stopped: its helper program did not finish in time.");
    case HelperTrouble::None:
    case HelperTrouble::GaveUp:
        break;
    }
    return QStringLiteral("The Tutorial Lesson was stopped: a dialog it works with could not be answered "
                          "in time.");
}
QString g_helperPath;
int g_waitBound = -1;

// How long a wait of the lesson may last: its own bound, or the one tests set.
quint32 waitBound(quint32 normal)
{
    return g_waitBound >= 0 ? quint32(g_waitBound) : normal;
}

const QString kCaption = QStringLiteral("Tutorial Player");

// The pictures of the six buttons, drawn here: two bars and arrows for the lesson jumps, one
// arrow for the steps, a triangle to play and a square to stop.
QPixmap buttonPicture(int index)
{
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor body = index == 2   ? QColor(30, 140, 60)
                        : index == 3 ? QColor(180, 40, 40)
                                     : QColor(40, 80, 160);
    p.setPen(QPen(body.darker(140), 1));
    p.setBrush(body);
    auto triangle = [&p](bool right, double x0, double w) {
        QPainterPath path;
        if (right) {
            path.moveTo(x0, 5);
            path.lineTo(x0 + w, 12);
            path.lineTo(x0, 19);
        } else {
            path.moveTo(x0 + w, 5);
            path.lineTo(x0, 12);
            path.lineTo(x0 + w, 19);
        }
        path.closeSubpath();
        p.drawPath(path);
    };
    switch (index) {
    case 0: // previous lesson
        p.drawRect(QRectF(4, 5, 2.5, 14));
        triangle(false, 7, 6.5);
        triangle(false, 13.5, 6.5);
        break;
    case 1: // previous step
        p.drawRect(QRectF(6, 5, 2.5, 14));
        triangle(false, 9, 9);
        break;
    case 2: // play
        triangle(true, 7, 11);
        break;
    case 3: // stop
        p.drawRoundedRect(QRectF(6, 6, 12, 12), 1.5, 1.5);
        break;
    case 4: // next step
        triangle(true, 6, 9);
        p.drawRect(QRectF(15.5, 5, 2.5, 14));
        break;
    default: // next lesson
        triangle(true, 4, 6.5);
        triangle(true, 10.5, 6.5);
        p.drawRect(QRectF(17.5, 5, 2.5, 14));
        break;
    }
    return pm;
}

} // namespace

// ---- Image buttons ------------------------------------------------------------------------

class TutorialButton : public QLabel {
public:
    TutorialButton(Frm_Tutorial* owner, int index) : QLabel(owner), m_owner(owner), m_index(index)
    {
        setPixmap(buttonPicture(index));
        setAlignment(Qt::AlignCenter);
        setMouseTracking(true);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() != Qt::LeftButton)
            return;
        move(m_owner->BtnPos[size_t(m_index)] + QPoint(1, 1));
        QCoreApplication::processEvents();
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() != Qt::LeftButton)
            return;
        move(m_owner->BtnPos[size_t(m_index)]);
        if (rect().contains(e->position().toPoint()))
            m_owner->Img_Btn_Click(m_index);
    }
    void mouseMoveEvent(QMouseEvent*) override
    {
        QFrame* ln = m_owner->Ln_Sel;
        ln->setGeometry(x(), ln->y(), width(), ln->height());
        ln->show();
    }

private:
    Frm_Tutorial* m_owner;
    int m_index;
};

// ---- The real actions ---------------------------------------------------------------------

TutorialActions TutorialActions::real(const QString& helperPath, HelperLink& link)
{
    TutorialActions a;
    a.speak = [](const QString& text, bool wait) { SpeakText(text, wait); };
    a.waitSpeech = [] { WaitSpeechEnd(); };
    a.pause = [&link](int ms) { link.TutorialWait(ms); };
    a.hold = [](int ms) { QThread::msleep(ulong(ms)); };
    const MouseHost mouse = tutorialMouse([&link] { return link.status().IsStopRequested(); });
    a.moveMouse = [mouse](QPoint p, int delay, int step) {
        return MoveMouse(p.x(), p.y(), delay, step, mouse);
    };
    a.leftButton = [mouse](int kind) {
        const quint8 left = quint8(MouseButton::Left);
        if (kind == 0)
            MouseClick(left, mouse);
        else if (kind == 1)
            MouseButtonDown(left, mouse);
        else if (kind == 3)
            MouseClick(quint8(MouseButton::Right), mouse);
        else
            MouseButtonUp(left, mouse);
    };
    a.runHelper = [helperPath, &link](const QStringList& commands) {
        QString error;
        const bool ok = link.RunHelper(helperPath, commands, &error);
        if (!ok && !link.status().IsStopRequested())
            qWarning("tutorial: %s", qPrintable(error));
        return ok;
    };
    a.waitHelper = [&link] { return link.WaitHelperDone(); };
    a.endHelper = [&link] { link.EndRunningHelper(); };
    a.stopHelper = [&link] { link.AskRunningHelperToEnd(); };
    a.helperGaveUp = [&link] { return link.HelperGaveUp(); };
    a.helperTrouble = [&link] { return link.LastHelperTrouble(); };
    a.helperAtWork = [&link] { return link.HelperIsTyping(); };
    a.assistantPos = []() -> std::optional<QPoint> {
        if (!AgentChar)
            return std::nullopt;
        return QPoint(AgentChar->Left(), AgentChar->Top());
    };
    a.assistantWidth = [] { return AgentChar ? AgentChar->Width() : 0; };
    a.assistantHeight = [] { return AgentChar ? AgentChar->Height() : 0; };
    a.moveAssistant = [](QPoint to, bool jump) {
        if (AgentChar)
            AgentChar->MoveTo(to.x(), to.y(), jump ? 0 : -1);
    };
    a.stopAssistant = [] {
        if (AgentChar)
            AgentChar->StopAll();
    };
    a.pump = [] { PumpEventsBriefly(); };
    a.stopRequested = [&link] { return link.status().IsStopRequested(); };
    a.ensureSamples = [](QString* error) { return EnsureTutorialSamples(error); };
    // Only windows of an X server have a place in its stacking.
    auto onX11 = [](QWidget* w) { return w && QGuiApplication::platformName() == QLatin1String("xcb"); };
    // The window the server has now: a widget keeps the id its window was first made with
    // after Qt has made that window anew (a dialog does so on its way to the screen).
    auto xid = [](QWidget* w) {
        const QWindow* handle = w->windowHandle();
        return handle ? quint64(handle->winId()) : quint64(w->winId());
    };
    a.bringToFront = [onX11, xid](QWidget* w) {
        if (onX11(w))
            tvl::bringToFront(xid(w));
    };
    a.raise = [onX11, xid](QWidget* w) {
        if (onX11(w))
            tvl::raiseWindow(xid(w));
    };
    a.windowShown = [onX11, xid](QWidget* w) {
        if (!onX11(w))
            return true;
        // Compared where Qt counts: its place of the window came from the server's in the
        // same way, so a scaled screen's rounding cannot tell them apart. The size counts too:
        // a window the manager has made smaller lays its buttons out anew.
        const std::optional<QRect> at = windowPlace(xid(w));
        const ScreenScale scale = ScreenScaleOf(w);
        return at && scale.toLogical(at->topLeft()) == w->geometry().topLeft() &&
               scale.toLogical(at->size()) == w->geometry().size();
    };
    a.clickReaches = [onX11, xid](QWidget* w, QPoint at) {
        return !onX11(w) || tvl::clickReaches(xid(w), at);
    };
    a.windowsOnX11 = [] { return QGuiApplication::platformName() == QLatin1String("xcb"); };
    a.keepAwake = [](bool on) {
        if (on)
            IdleInhibit::forThisProgram()->hold();
        else
            IdleInhibit::forThisProgram()->release();
    };
    return a;
}

// ---- The window ---------------------------------------------------------------------------

Frm_Tutorial::Frm_Tutorial(TutorialHost* host, QWidget* owner, TutorialActions actions)
    : QWidget(owner, Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint), m_host(host)
{
    setObjectName(QStringLiteral("Frm_Tutorial"));
    setAttribute(Qt::WA_DeleteOnClose);
    HelperPath = helperPath();
    m_link = std::make_unique<HelperLink>([this] { return FastForward; });
    // Whatever a test leaves out is the real thing.
    const TutorialActions real = TutorialActions::real(HelperPath, *m_link);
    auto pick = [](auto& mine, const auto& fallback) {
        if (!mine)
            mine = fallback;
    };
    m_actions = std::move(actions);
    pick(m_actions.speak, real.speak);
    pick(m_actions.waitSpeech, real.waitSpeech);
    pick(m_actions.pause, real.pause);
    pick(m_actions.hold, real.hold);
    pick(m_actions.moveMouse, real.moveMouse);
    pick(m_actions.leftButton, real.leftButton);
    pick(m_actions.runHelper, real.runHelper);
    pick(m_actions.waitHelper, real.waitHelper);
    pick(m_actions.endHelper, real.endHelper);
    pick(m_actions.stopHelper, real.stopHelper);
    pick(m_actions.helperGaveUp, real.helperGaveUp);
    pick(m_actions.helperTrouble, real.helperTrouble);
    pick(m_actions.helperAtWork, real.helperAtWork);
    pick(m_actions.assistantPos, real.assistantPos);
    pick(m_actions.assistantWidth, real.assistantWidth);
    pick(m_actions.assistantHeight, real.assistantHeight);
    pick(m_actions.moveAssistant, real.moveAssistant);
    pick(m_actions.stopAssistant, real.stopAssistant);
    pick(m_actions.pump, real.pump);
    pick(m_actions.stopRequested, real.stopRequested);
    pick(m_actions.ensureSamples, real.ensureSamples);
    pick(m_actions.bringToFront, real.bringToFront);
    pick(m_actions.raise, real.raise);
    pick(m_actions.windowShown, real.windowShown);
    pick(m_actions.clickReaches, real.clickReaches);
    pick(m_actions.windowsOnX11, real.windowsOnX11);
    pick(m_actions.keepAwake, real.keepAwake);
    if (!m_actions.blockInput) {
        m_actions.blockInput = [this](bool on) {
            if (on && !m_blocker)
                m_blocker = std::make_unique<InputBlocker>(InputBlocker::fromKeyboardWatcher());
            if (m_blocker)
                m_blocker->setActive(on);
            return true;
        };
    }
    buildUi();
    Form_Load();
    // A timer, not the lesson's own waits: a dialog the helper gave up on holds the lesson
    // inside the dialog's loop, where only events come.
    m_helperWatch = new QTimer(this);
    m_helperWatch->setInterval(kHelperWatchMs);
    connect(m_helperWatch, &QTimer::timeout, this, [this] {
        if (m_actions.helperGaveUp())
            helperFailed();
        else
            watchUnanswered();
    });
    // The player there is: the main window asks it whether a lesson plays.
    g_current = this;
}

Frm_Tutorial::~Frm_Tutorial()
{
    // Only when the main window goes while a lesson plays: give back what can be given.
    if (m_lessonActive)
        restoreAfterLesson(true);
    UnhookKeyboard();
    if (KeyboardHandler() == this)
        SetKeyboardHandler(nullptr);
}

QString Frm_Tutorial::helperPath()
{
    if (!g_helperPath.isEmpty())
        return g_helperPath;
    return AppPaths::helperProgram();
}

bool Frm_Tutorial::checkHelper()
{
    const QString path = helperPath();
    // The file this installation has, by the name it has: wherever the helper is kept, the
    // user can find and restore that file.
    const QString name = QFileInfo(path).fileName();
    const FileCheckResult r = CheckFile(path, false);
    if (r != FileEmpty && r != FileMissing)
        return r == FileOk;
    const bool empty = r == FileEmpty;
    ReportError(
        empty ? QStringLiteral("Mentorvox Helper is empty!")
              : QStringLiteral("Mentorvox Helper does not exist!"),
        QStringLiteral("The file '%1' appears %2! Repair/Reinstall the application to fix the problem "
                       "and retry.")
            .arg(name, empty ? QStringLiteral("to be empty") : QStringLiteral("not to exist")),
        QString(), 0, false, false, nullptr);
    return false;
}

void Frm_Tutorial::setHelperPath(const QString& path)
{
    g_helperPath = path;
}

void Frm_Tutorial::setWaitBoundForTests(int ms)
{
    g_waitBound = ms;
}

Frm_Tutorial* Frm_Tutorial::current()
{
    return g_current;
}

HelperLink& Frm_Tutorial::helperLink() const
{
    return *m_link;
}

Frm_Tutorial* Frm_Tutorial::Open(TutorialHost* host, QWidget* owner, TutorialActions actions)
{
    if (g_current) {
        // Opened again, as a first opening: a stop left over is forgotten (not while a lesson
        // plays, whose stop key may just have been pressed).
        if (!g_current->m_lessonActive)
            g_current->m_link->status().WritePStatus(PlayerStatus::Playing);
        g_current->restoreFromMinimized();
        g_current->showNormal();
        g_current->raise();
        g_current->activateWindow();
        return g_current;
    }
    // The check the player makes on loading: without its helper no lesson can answer a dialog.
    if (!checkHelper())
        return nullptr;
    // A stop left over from the last lesson must not stop the next one.
    LinkStatus().WritePStatus(PlayerStatus::Playing);
    auto* w = new Frm_Tutorial(host, owner, std::move(actions));
    g_current = w;
    w->show();
    return w;
}

void Frm_Tutorial::buildUi()
{
    setFixedSize(290, 140);
    Lbl_Info[1] = new QLabel(QStringLiteral("Lesson:"), this);
    Lbl_Info[1]->setGeometry(8, 6, 274, 16);
    Cmb_Lesson = new QComboBox(this);
    Cmb_Lesson->setObjectName(QStringLiteral("Cmb_Lesson"));
    Cmb_Lesson->setGeometry(8, 24, 274, 22);
    Lbl_Info[0] = new QLabel(QStringLiteral("Step:"), this);
    Lbl_Info[0]->setGeometry(8, 54, 274, 16);
    Cmb_Step = new QComboBox(this);
    Cmb_Step->setObjectName(QStringLiteral("Cmb_Step"));
    Cmb_Step->setGeometry(8, 72, 274, 22);
    static const char* const tips[6] = {"Previous Lesson", "Previous Step", "Play", "Stop",
                                        "Next Step",       "Next Lesson"};
    for (int i = 0; i < 6; ++i) {
        auto* b = new TutorialButton(this, i);
        b->setObjectName(QStringLiteral("Img_Btn(%1)").arg(i));
        b->setToolTip(QString::fromLatin1(tips[i]));
        b->setGeometry(53 + 32 * i, 104, 24, 24);
        Img_Btn[size_t(i)] = b;
    }
    Shp_CurBtn = new QFrame(this);
    Shp_CurBtn->setObjectName(QStringLiteral("Shp_CurBtn"));
    Shp_CurBtn->setAutoFillBackground(true);
    QPalette pal = Shp_CurBtn->palette();
    pal.setColor(QPalette::Window, QColor(230, 160, 0));
    Shp_CurBtn->setPalette(pal);
    Shp_CurBtn->resize(8, 8);
    Ln_Sel = new QFrame(this);
    Ln_Sel->setFrameShape(QFrame::HLine);
    Ln_Sel->setGeometry(0, 128, 0, 2);
    Ln_Sel->hide();
    Tmr_Flash = new QTimer(this);
    Tmr_Flash->setInterval(500);
    connect(Tmr_Flash, &QTimer::timeout, this, [this] { Shp_CurBtn->setVisible(!Shp_CurBtn->isVisible()); });
    Tmr_Flash->start();
    connect(Cmb_Lesson, &QComboBox::activated, this, [this] { Cmb_Lesson_Click(); });
}

void Frm_Tutorial::Form_Load()
{
    SetKeyboardHandler(this);
    Cmb_Lesson->clear();
    for (const Lesson& l : Lessons())
        Cmb_Lesson->addItem(l.name);
    fitLists();
    Cmb_Lesson->setCurrentIndex(0);
    Cmb_Lesson_Click();
    for (int i = 0; i < 6; ++i)
        BtnPos[size_t(i)] = Img_Btn[size_t(i)]->pos();
    HighlightButton(3);
    setWindowTitle(kCaption + QStringLiteral(" - Stopped"));
}

void Frm_Tutorial::fitLists()
{
    // The lists are as wide as their longest entry (every lesson's steps included) in the
    // font they are shown with, at least their design width; the window grows with them.
    int width = 274;
    width = std::max(width, Cmb_Lesson->sizeHint().width());
    for (int lesson = 0; lesson < Lessons().size(); ++lesson) {
        Cmb_Lesson->setCurrentIndex(lesson);
        Cmb_Lesson_Click();
        width = std::max(width, Cmb_Step->sizeHint().width());
    }
    for (QWidget* w : {static_cast<QWidget*>(Cmb_Lesson), static_cast<QWidget*>(Cmb_Step),
                       static_cast<QWidget*>(Lbl_Info[0]), static_cast<QWidget*>(Lbl_Info[1])})
        w->resize(width, w->height());
    const int windowWidth = width + 16;
    setFixedSize(windowWidth, height());
    const int left = (windowWidth - (32 * 5 + 24)) / 2;
    for (int i = 0; i < 6; ++i)
        Img_Btn[size_t(i)]->move(left + 32 * i, Img_Btn[size_t(i)]->y());
}

void Frm_Tutorial::Cmb_Lesson_Click()
{
    Cmb_Step->clear();
    const int lesson = Cmb_Lesson->currentIndex();
    if (lesson < 0 || lesson >= Lessons().size())
        return;
    const QStringList& steps = Lessons()[lesson].steps;
    for (int i = 0; i < steps.size(); ++i)
        Cmb_Step->addItem(QString::number(i + 1) + QStringLiteral(")  ") + steps[i]);
    Cmb_Step->setCurrentIndex(0);
}

void Frm_Tutorial::HighlightButton(int Index)
{
    const QWidget* b = Img_Btn[size_t(Index)];
    Shp_CurBtn->move(b->x() + b->width() - Shp_CurBtn->width(), b->y());
    Shp_CurBtn->raise();
}

void Frm_Tutorial::Img_Btn_Click(int Index)
{
    // While a lesson plays, and until it has unwound, only Stop means anything: the lists
    // belong to the lesson then.
    if ((m_playing || m_lessonActive) && Index != 3)
        return;
    switch (Index) {
    case 0:
        if (Cmb_Lesson->currentIndex() >= 1) {
            Cmb_Lesson->setCurrentIndex(Cmb_Lesson->currentIndex() - 1);
            Cmb_Lesson_Click();
        }
        break;
    case 1:
        if (Cmb_Step->currentIndex() >= 1) {
            PartCounter = 0;
            Cmb_Step->setCurrentIndex(Cmb_Step->currentIndex() - 1);
        }
        break;
    case 2:
        Play();
        break;
    case 3:
        tStop();
        break;
    case 4:
        if (Cmb_Step->currentIndex() < Cmb_Step->count() - 1) {
            PartCounter = 0;
            Cmb_Step->setCurrentIndex(Cmb_Step->currentIndex() + 1);
        }
        break;
    case 5:
        if (Cmb_Lesson->currentIndex() < Cmb_Lesson->count() - 1) {
            Cmb_Lesson->setCurrentIndex(Cmb_Lesson->currentIndex() + 1);
            Cmb_Lesson_Click();
        }
        break;
    default:
        break;
    }
}

// ---- Play and stop ------------------------------------------------------------------------

void Frm_Tutorial::Play()
{
    if (m_playing || m_inPlay || m_lessonActive || !m_host)
        return;
    // A lesson would move a pointer that does not reach these windows, and its helper would look
    // for dialogs it cannot see: it does not start.
    if (!m_actions.windowsOnX11()) {
        prompter().message(
            QStringLiteral("The Tutorial Lesson cannot start.\n"
                           "Lessons move the mouse pointer and type into Tarvelon's windows, which "
                           "needs an X display (X11, or XWayland in a Wayland session). Start "
                           "Tarvelon on one: with DISPLAY set and no other platform chosen "
                           "(QT_QPA_PLATFORM, -platform), it opens there."),
            MsgIcon::Exclamation, MsgButtons::Ok, QStringLiteral("Tarvelon"));
        return;
    }
    // The samples first: a lesson without them would wait for ever on a dialog.
    QString error;
    if (!m_actions.ensureSamples(&error)) {
        prompter().message(QStringLiteral("The Tutorial Lesson cannot start.\n") + error,
                           MsgIcon::Exclamation, MsgButtons::Ok, QStringLiteral("Tarvelon"));
        return;
    }
    // The lesson starts with a new session: the user decides about unsaved work while the
    // keyboard and mouse are still theirs.
    if (m_inPlay || m_host->isBusy() || !m_host->askNewSession())
        return;
    if (m_playing || m_lessonActive)
        return; // a second Play while the question waited

    // From here on a stop (a key, a close) is the lesson's: whatever comes, the lesson runs to
    // its end below and everything is given back there.
    m_inPlay = true;
    m_lessonActive = true;
    m_actions.keepAwake(true);
    m_stopAsked = false;
    m_lost = false;
    m_helperFailed = false;
    m_helperTrouble = HelperTrouble::None;
    m_playing = true;
    // A stop left over is forgotten before the stop keys are watched, so that a key pressed
    // from now on counts.
    m_link->status().WritePStatus(PlayerStatus::Playing);
    FastForward = false;
    // The user's options, kept in memory and on disk: stopping puts back exactly these.
    SaveOptions();
    m_userOptions = Opts;
    m_host->showMainWindow();
    HookKeyboard(isInjectingDeviceName, [this] { return m_link->HelperIsTyping(); });
    m_actions.pump();
    m_actions.stopAssistant();
    // Lesson 3 waits for the question that offers to calculate; it must be asked.
    if (Cmb_Lesson->currentIndex() == 2)
        Opts.PromptCalculate = true;
    m_host->setInTutorial(true);
    m_userToolWindows.clear();
    for (QWidget* tool : m_host->toolWindows())
        m_userToolWindows << tool;
    m_dialogs = std::make_unique<HelperDialogPreparer>(this);
    m_helperWatch->start();
    if (!stopping()) {
        m_actions.blockInput(true);
        showMinimized();
        PartCounter = 0;
        ChosenStep = qint16(std::max(0, Cmb_Step->currentIndex()));
        if (ChosenStep > 0)
            m_actions.speak(
                QStringLiteral("The player, will now fast forward, to the Step of the Lesson you selected."),
                true);
        Cmb_Step->setCurrentIndex(0);
    }
    m_inPlay = false;
    if (!stopping())
        PlayLessonPart();
    else
        tStop();
    // The lesson's own end: its last click may open a dialog yet (the session's, when nothing
    // was said after it), which the helper answers.
    if (!m_stopAsked && !m_actions.stopRequested())
        m_actions.waitHelper();

    // The lesson has unwound: nothing of it is on the stack any more, so what it used (the
    // options window, the session, the rows) can go now.
    const bool lostWindow = m_lost;
    const LostBy lostBy = m_lostBy;
    const bool helperGaveUp = m_helperFailed;
    const HelperTrouble helperTrouble = m_helperTrouble;
    const std::optional<QString> unexpected = m_unexpected;
    restoreAfterLesson();
    QPointer<Frm_Tutorial> self(this);
    if (unexpected)
        tellStop(QStringLiteral("The Tutorial Lesson was stopped: it met a message it does not expect:\n\n") +
                 *unexpected);
    else if (helperGaveUp)
        tellStop(helperStopText(helperTrouble));
    else if (lostWindow)
        tellStop(lostStopText(lostBy));
    if (!self)
        return;
    emit lessonEnded();
    if (self && m_closeAfterStop) {
        m_closeAfterStop = false;
        close();
    }
}

namespace {

// While the word on a stopped lesson is open: the box it comes in stays above every other
// window (the one that covered the lesson may be kept on top), and the player, minimized
// while the lesson played, stands in front of the main window again. Window managers place a
// window that appears without the user's input below the active one, so the box is brought to
// the front as the user would, until it is seen on top. A box that belongs to the main window
// takes the main window along, so the player is raised after it, leaving the box the focus;
// the box's place above every window keeps it over the player.
class StopNoticeInFront final : public QObject {
public:
    StopNoticeInFront(QWidget* player, const TutorialActions& actions)
        : m_player(player), m_bringToFront(actions.bringToFront), m_raise(actions.raise),
          m_clickReaches(actions.clickReaches)
    {
        m_timer.setInterval(int(kRaiseAgainMs / 2));
        connect(&m_timer, &QTimer::timeout, this, [this] { keepInFront(); });
        qApp->installEventFilter(this);
        if (m_player)
            m_bringToFront(m_player);
    }
    ~StopNoticeInFront() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Show && !m_box && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (w->isWindow() && w != m_player && qobject_cast<QDialog*>(w)) {
                m_box = w;
                // On the window before the server maps it; the widget's own flags are left
                // alone (changing them would hide it again).
                if (QWindow* handle = w->windowHandle())
                    handle->setFlag(Qt::WindowStaysOnTopHint, true);
                // Above every program for its time in front only; left there, it would stay
                // over whatever the user turns to next.
                QTimer::singleShot(kInFrontMs, w, [w] {
                    if (QWindow* handle = w->windowHandle()) {
                        handle->setFlag(Qt::WindowStaysOnTopHint, false);
                        if (QGuiApplication::platformName() == QLatin1String("xcb"))
                            tvl::dropKeptAbove(handle->winId());
                    }
                });
                m_shown.start();
                m_timer.start();
            }
        }
        return QObject::eventFilter(watched, e);
    }

private:
    static constexpr qint64 kInFrontMs = 5000;

    void keepInFront()
    {
        if (!m_box || !m_box->isVisible() || m_shown.elapsed() > kInFrontMs) {
            m_timer.stop();
            return;
        }
        const bool boxInFront =
            m_clickReaches(m_box, ScreenScaleOf(m_box).toDevice(m_box->frameGeometry()).center());
        if (m_playerRaised && boxInFront) {
            m_timer.stop();
            return;
        }
        m_bringToFront(m_box);
        // Once only: where the raised player came over the box (a manager that keeps no window
        // above the others), the box wins from then on.
        if (!m_playerRaised && m_player && m_player->isVisible())
            m_raise(m_player);
        m_playerRaised = true;
    }

    QPointer<QWidget> m_player;
    QPointer<QWidget> m_box;
    std::function<void(QWidget*)> m_bringToFront;
    std::function<void(QWidget*)> m_raise;
    std::function<bool(QWidget*, QPoint)> m_clickReaches;
    QTimer m_timer;
    QElapsedTimer m_shown;
    bool m_playerRaised = false;
};

} // namespace

void Frm_Tutorial::tellStop(const QString& text)
{
    StopNoticeInFront front(this, m_actions);
    prompter().message(text, MsgIcon::Exclamation, MsgButtons::Ok, QStringLiteral("Tarvelon"));
}

void Frm_Tutorial::showStopped()
{
    m_playing = false;
    setWindowTitle(kCaption + QStringLiteral(" - Stopped"));
    HighlightButton(3);
    UnhookKeyboard();
    restoreFromMinimized();
    m_actions.stopAssistant();
}

void Frm_Tutorial::restoreFromMinimized()
{
    if (!isMinimized())
        return;
    showNormal();
    // Qt's request alone leaves an iconified window iconified under some window managers
    // (mutter): the manager is asked to give it back too.
    m_actions.bringToFront(this);
}

void Frm_Tutorial::tStop()
{
    showStopped();
    if (!m_lessonActive || !m_host)
        return; // a Stop while nothing plays leaves the user's work alone
    // The lesson may be waiting deep below (in a dialog it opened, in a question): its waits end
    // now, and Play gives everything back once it has unwound. Freeing anything here would
    // free it under the code that waits.
    m_stopAsked = true;
    m_actions.blockInput(false);
    // A helper at work would go on typing into whatever has the focus once its dialog is gone
    // (it looks at "pStatus" only while it moves the pointer).
    m_actions.stopHelper();
    closeLessonDialogs();
}

void Frm_Tutorial::restoreAfterLesson(bool closingDown)
{
    // What a click of the lesson still opens while it is given back is nobody's to answer.
    m_stopAsked = true;
    m_helperWatch->stop();
    watchStopDialogs(true);
    m_dialogs.reset();
    showStopped();
    m_actions.endHelper();
    if (!closingDown) {
        // The user's are told by their identity; a window that has gone meanwhile is skipped.
        QList<QPointer<QWidget>> tools;
        for (QWidget* tool : m_host->toolWindows())
            if (!m_userToolWindows.contains(tool))
                tools << tool;
        for (const QPointer<QWidget>& tool : tools)
            if (tool)
                m_host->closeToolWindow(tool);
    }
    m_userToolWindows.clear();
    m_host->newSession();
    m_host->setInTutorial(false);
    if (m_userOptions) {
        Opts = *m_userOptions;
        SaveOptions();
        m_host->optionsRestored();
    }
    m_userOptions.reset();
    if (Opts.MaskStringKeys)
        m_host->setKeyMasked(true);
    m_actions.blockInput(false);
    if (!closingDown)
        assistantOffPlayer();
    // The stop and the fast-forward belong to this lesson: neither may silence the assistant
    // afterwards, nor the next lesson.
    FastForward = false;
    if (m_link->status().ReadPStatus() != quint8(PlayerStatus::Playing))
        m_link->status().WritePStatus(PlayerStatus::Playing);
    m_stopAsked = false;
    m_lost = false;
    m_helperFailed = false;
    m_helperTrouble = HelperTrouble::None;
    m_lostBy = LostBy::Closed;
    m_unexpected.reset();
    m_unanswered.clear();
    m_helperCaptions.clear();
    m_helperById = false;
    m_pointed.reset();
    m_lessonActive = false;
    m_actions.keepAwake(false);
    watchStopDialogs(false);
}

bool Frm_Tutorial::waitsInALoop(const QWidget* w)
{
    // Only what waits in a loop of its own (a modal dialog, a question); the windows the lesson
    // works in (the options, the converter) close when the lesson is given back.
    const auto* dlg = qobject_cast<const QDialog*>(w);
    return dlg && (qobject_cast<const Frm_cMsgBox*>(dlg) || dlg->windowModality() != Qt::NonModal);
}

namespace {
void closeDialog(QWidget* w)
{
    if (qobject_cast<Frm_cMsgBox*>(w))
        w->close();
    else if (auto* dlg = qobject_cast<QDialog*>(w))
        dlg->reject();
}
} // namespace

void Frm_Tutorial::closeLessonDialogs()
{
    // Newest first: a question over a file dialog is closed before the dialog.
    const QWidgetList tops = QApplication::topLevelWidgets();
    for (auto it = tops.crbegin(); it != tops.crend(); ++it)
        if ((*it)->isVisible() && waitsInALoop(*it))
            closeDialog(*it);
    // What the closed dialogs' handlers show on their way out ("No file was selected.") is
    // closed as well, until the lesson has unwound.
    watchStopDialogs(true);
}

void Frm_Tutorial::watchStopDialogs(bool on)
{
    // Installed once however often a stop asks for it.
    qApp->removeEventFilter(this);
    if (on)
        qApp->installEventFilter(this);
}

bool Frm_Tutorial::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::Show && m_lessonActive && m_stopAsked && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if (w->isWindow() && waitsInALoop(w)) {
            // Once its wait has begun: closed in its own show, a dialog would wait for ever.
            QPointer<QWidget> guard(w);
            QTimer::singleShot(0, w, [guard] {
                if (guard && guard->isVisible())
                    closeDialog(guard);
            });
        }
    }
    return QWidget::eventFilter(watched, e);
}

void Frm_Tutorial::helperFailed()
{
    // A stop already asked for (or the helper ended by this program) explains itself.
    if (!m_lessonActive || m_stopAsked || m_actions.stopRequested())
        return;
    m_helperFailed = true;
    m_helperTrouble = m_actions.helperTrouble();
    qWarning("tutorial: the helper ended without finishing its commands (%d)", int(m_helperTrouble));
    tStop();
}

void Frm_Tutorial::assistantOffPlayer()
{
    // The player is back on the screen: its buttons and lists are the user's next click.
    const std::optional<QPoint> at = m_actions.assistantPos();
    if (!at)
        return;
    const QSize size(m_actions.assistantWidth(), m_actions.assistantHeight());
    constexpr int kGap = 8;
    const QRect player = frameGeometry().adjusted(-kGap, -kGap, kGap, kGap);
    if (!QRect(*at, size).intersects(player))
        return;
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect free = screen ? screen->availableGeometry() : QRect();
    // Beside the player where there is room: left, right, above, below; else the side with
    // the most room, kept on the screen.
    const QList<QPoint> places{
        QPoint(player.left() - size.width(), player.top()),
        QPoint(player.right() + 1, player.top()),
        QPoint(player.left(), player.top() - size.height()),
        QPoint(player.left(), player.bottom() + 1),
    };
    QPoint to = places.first();
    bool fits = false;
    for (const QPoint& p : places)
        if (free.isEmpty() || free.contains(QRect(p, size))) {
            to = p;
            fits = true;
            break;
        }
    if (!fits) {
        const int leftRoom = player.left() - free.left();
        const int rightRoom = free.right() - player.right();
        to = QPoint(
            leftRoom >= rightRoom ? free.left() : free.right() + 1 - size.width(),
            std::clamp(player.top(), free.top(), std::max(free.top(), free.bottom() + 1 - size.height())));
    }
    m_actions.moveAssistant(to, true);
}

void Frm_Tutorial::watchUnanswered()
{
    if (!m_lessonActive || stopping()) {
        m_unanswered.clear();
        return;
    }
    QWidget* open = nullptr;
    auto isMessage = [](const QWidget* w) {
        return qobject_cast<const Frm_cMsgBox*>(w) || qobject_cast<const QMessageBox*>(w);
    };
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible() && waitsInALoop(w)) {
            // A message over a dialog is what holds the lesson, and what the user is told.
            if (!open || !isMessage(open))
                open = w;
            // One the helper at work looks for is answered in its time (its find time bounds it).
            if (m_actions.helperAtWork() && (m_helperById || m_helperCaptions.contains(w->windowTitle())))
                return void(m_unanswered.clear());
        }
    if (!open) {
        m_unanswered.clear();
        return;
    }
    if (m_unanswered != open) {
        m_unanswered = open;
        m_unansweredSince = clock().tickCount();
        return;
    }
    if (ticksSince(m_unansweredSince) < kUnansweredMs)
        return;
    // A message says what went wrong: the user is told what it said. A dialog left open by a
    // helper that has ended is one the lesson could not answer.
    QString text;
    if (const auto* box = qobject_cast<const Frm_cMsgBox*>(open))
        text = box->Lbl_Msg->text();
    else if (const auto* qbox = qobject_cast<const QMessageBox*>(open))
        text = qbox->text();
    qWarning("tutorial: \"%s\" is open with nobody to answer it", qPrintable(open->windowTitle()));
    m_unanswered.clear();
    if (text.isEmpty())
        m_helperFailed = true;
    else
        m_unexpected = text;
    tStop();
}

void Frm_Tutorial::lost(LostBy why)
{
    if (stopping())
        return;
    m_lost = true;
    m_lostBy = why;
    tStop();
}

QString Frm_Tutorial::lostStopText(LostBy why)
{
    switch (why) {
    case LostBy::Covered:
        return QStringLiteral(
            "The Tutorial Lesson was stopped: another window covers the one it works with.");
    case LostBy::NoState:
        return QStringLiteral("The Tutorial Lesson was stopped: the program did not come to the state the "
                              "lesson waits for.");
    case LostBy::NotShown:
        return QStringLiteral("The Tutorial Lesson was stopped: the window manager does not report where it "
                              "puts a window the lesson works with, so the lesson cannot point at it.");
    case LostBy::Unsettled:
        return QStringLiteral("The Tutorial Lesson was stopped: a window it works with does not stay in "
                              "one place.");
    case LostBy::Closed:
        break;
    }
    return QStringLiteral("The Tutorial Lesson was stopped: a window or a dialog it works with has been "
                          "closed.");
}

bool Frm_Tutorial::CaughtEscape()
{
    StopByKeyboard();
    return false;
}

bool Frm_Tutorial::CaughtAltCtrlDel()
{
    StopByKeyboard();
    return false;
}

void Frm_Tutorial::StopByKeyboard()
{
    const quint32 now = clock().tickCount();
    if (LastStopTime != 0 && now - LastStopTime < kStopDebounceMs)
        return;
    // The request lives as long as the lesson: it is cleared once the lesson has unwound.
    if (m_lessonActive)
        m_link->status().WritePStatus(PlayerStatus::StopRequested);
    LastStopTime = now;
    m_actions.blockInput(false);
    tStop();
}

void Frm_Tutorial::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        if (inTalk)
            m_actions.stopAssistant();
        else
            close();
        return;
    }
    QWidget::keyPressEvent(e);
}

void Frm_Tutorial::closeEvent(QCloseEvent* e)
{
    if (m_lessonActive) {
        // The lesson is on the stack below this event: the window stays until it has unwound.
        e->ignore();
        m_closeAfterStop = true;
        tStop();
        return;
    }
    UnhookKeyboard();
    QWidget::closeEvent(e);
}

// ---- The player ---------------------------------------------------------------------------

bool Frm_Tutorial::stopping() const
{
    return !m_playing || m_stopAsked || m_actions.stopRequested();
}

void Frm_Tutorial::PlayLessonPart()
{
    // One pass per part; a part ends by choosing the next one, so the lesson is a loop.
    for (;;) {
        setWindowTitle(kCaption + QStringLiteral(" - Playing"));
        HighlightButton(2);
        const int lesson = Cmb_Lesson->currentIndex();
        const int step = Cmb_Step->currentIndex();
        if (step < ChosenStep) {
            if (!FastForward) {
                FastForward = true;
                MoveDelay = 0;
                MoveStep = 1000;
            }
        } else {
            FastForward = false;
            MoveDelay = 1;
            MoveStep = 4;
        }
        if (const std::optional<QPoint> p = m_actions.assistantPos()) {
            m_savedAssistant = *p;
            m_haveSavedAssistant = true;
        }
        m_nextStep = false;
        m_actions.pump();

        bool ended = false;
        const QList<LessonStep>& script = Lessons()[lesson].script;
        if (step >= 0 && step < script.size() && PartCounter >= 0 && PartCounter < script[step].size()) {
            for (const LessonBlock& b : script[step][PartCounter]) {
                if (!playBlock(b)) {
                    ended = true;
                    break;
                }
            }
        } else {
            m_nextStep = true;
        }
        if (ended)
            return;
        if (stopping()) {
            tStop();
            return;
        }
        if (m_nextStep) {
            if (Cmb_Step->currentIndex() >= Cmb_Step->count() - 1) {
                // A lesson always ends in its last part; a table without one just stops.
                tStop();
                return;
            }
            PartCounter = 0;
            Cmb_Step->setCurrentIndex(Cmb_Step->currentIndex() + 1);
        } else {
            ++PartCounter;
        }
    }
}

bool Frm_Tutorial::playBlock(const LessonBlock& b)
{
    switch (b.op) {
    case LessonOp::Say:
    case LessonOp::SayNoWait:
        if (!stopping() && !FastForward)
            m_actions.speak(b.text, b.op == LessonOp::Say);
        break;
    case LessonOp::Pause:
        if (!stopping() && !FastForward)
            m_actions.pause(b.n);
        break;
    case LessonOp::Hold:
        m_actions.hold(b.n);
        break;
    case LessonOp::Pump:
        m_actions.pump();
        break;
    case LessonOp::WaitSpeech:
        if (!stopping() && !FastForward)
            m_actions.waitSpeech();
        break;
    case LessonOp::Point:
        if (!stopping())
            pointAt(LessonTarget(b.n));
        break;
    case LessonOp::Click:
        click(0);
        break;
    case LessonOp::RightClick:
        click(3);
        break;
    case LessonOp::Press:
        if (!clickReady() || stopping())
            break;
        m_actions.leftButton(1);
        m_actions.hold(500);
        m_actions.leftButton(2);
        break;
    case LessonOp::Helper: {
        // The dialogs open over the main window, on its screen; the helper counts that
        // screen's own pixels.
        const QStringList commands =
            HelperOffsetsInDevicePixels(helperCommandsFor(b), ScreenScaleOf(m_host->mainWindow()).factor);
        HelperCommands = commands.join(QLatin1Char('~'));
        m_helperCaptions.clear();
        m_helperById = false;
        for (const QString& c : commands)
            if (const std::optional<HelperCommand> parsed = ParseHelperCommand(c)) {
                if (parsed->ByCaption)
                    m_helperCaptions << parsed->Target;
                else
                    m_helperById = true;
            }
        if (!stopping())
            m_actions.runHelper(commands);
        break;
    }
    case LessonOp::WaitHelper:
        if (!m_actions.waitHelper() && !stopping()) {
            // Given up, gone, or past the lesson's bound: the dialog it was to answer waits
            // for nobody.
            m_actions.endHelper();
            helperFailed();
        }
        break;
    case LessonOp::Until: {
        const quint32 t0 = clock().tickCount();
        quint32 last = t0;
        quint32 idle = 0;
        while (!m_host->condition(LessonCondition(b.n)) && !stopping()) {
            if (g_waitBound >= 0 && ticksSince(t0) >= quint32(g_waitBound))
                break;
            m_actions.pump();
            const quint32 now = clock().tickCount();
            const quint32 pass = now - last;
            last = now;
            // Work of the main window, and a dialog held open inside a pass, is progress.
            if (!m_host->isBusy() && pass < kLongPassMs)
                idle += pass;
            if (idle >= kIdleStateWaitMs && !m_host->condition(LessonCondition(b.n))) {
                qWarning("tutorial: condition %d did not come", b.n);
                lost(LostBy::NoState);
                break;
            }
        }
        break;
    }
    case LessonOp::AwaitCalculation: {
        // The options window asks only while a calculation stands; a key file of another
        // strength withdraws it at once. Then the lesson calculates with the button. The
        // question comes while the click on OK is handled, before the window closes, and the
        // helper's answer calculates: once the window is gone the question has been and gone,
        // or never came. The bound is for a click that never arrives.
        const quint32 t0 = clock().tickCount();
        while (!m_host->condition(LessonCondition::Calculated) && !stopping() &&
               m_host->targetRect(LessonTarget::OptionsOk) && ticksSince(t0) < kQuestionWaitMs)
            m_actions.pump();
        if (!m_host->condition(LessonCondition::Calculated) && !stopping()) {
            // The helper still looking for the question would answer the next box of that
            // caption (a message of the program's) in its stead.
            m_actions.endHelper();
            pointAt(LessonTarget::CalcSpace);
            click(0);
        }
        LessonBlock untilCalculated{};
        untilCalculated.op = LessonOp::Until;
        untilCalculated.n = int(LessonCondition::Calculated);
        playBlock(untilCalculated);
        break;
    }
    case LessonOp::StepAside:
        if (m_actions.assistantPos())
            m_actions.moveAssistant(QPoint(m_actions.assistantWidth(), m_savedAssistant.y()), FastForward);
        m_actions.pump();
        m_actions.hold(500);
        break;
    case LessonOp::StepBack:
        if (m_haveSavedAssistant && m_actions.assistantPos())
            m_actions.moveAssistant(m_savedAssistant, FastForward);
        m_actions.pump();
        break;
    case LessonOp::RemoveOutput:
        removeOutput(b.text);
        break;
    case LessonOp::RemoveExtracted:
        removeExtracted(b.text);
        break;
    case LessonOp::Set:
        applySetting(LessonSetting(b.n));
        break;
    case LessonOp::Finish:
        // The lesson's own end: Play gives everything back once this part has returned.
        m_playing = false;
        Cmb_Step->setCurrentIndex(0);
        return false;
    }
    return true;
}

void Frm_Tutorial::pointAt(LessonTarget t)
{
    // The window a target lives in may still be opening: the click that opens it is carried
    // out by the events let through here. Under a window manager it is placed (and stacked)
    // by the manager a moment after the program shows it; until the screen shows it where the
    // program has it, a point taken from the program would miss.
    m_pointed.reset();
    const quint32 t0 = clock().tickCount();
    std::optional<QRect> r;
    std::optional<quint32> raised;
    for (;;) {
        m_host->revealTarget(t);
        r = m_host->targetRect(t);
        QWidget* window = r ? m_host->targetWindow(t) : nullptr;
        if (window && (!raised || ticksSince(*raised) >= kRaiseAgainMs)) {
            m_actions.bringToFront(window);
            raised = clock().tickCount();
        }
        if ((r && (!window || m_actions.windowShown(window))) || stopping())
            break;
        if (ticksSince(t0) >= waitBound(kTargetWaitMs)) {
            if (r) {
                qWarning("tutorial: target %d: its window is not shown where it is placed", int(t));
                return lost(LostBy::NotShown);
            }
            break;
        }
        m_actions.pump();
    }
    if (!r) {
        if (!stopping()) {
            qWarning("tutorial: target %d not found", int(t));
            lost();
        }
        return;
    }
    m_pointed = t;
    m_pointAt = r->center();
    m_actions.moveMouse(m_pointAt, MoveDelay, MoveStep);
    // A jump is one motion, and a menu opened by a click ignores the first motion it sees:
    // a little more movement lets the item under the pointer know it is there.
    if (FastForward && !stopping()) {
        m_actions.moveMouse(m_pointAt + QPoint(1, 0), MoveDelay, MoveStep);
        m_actions.moveMouse(m_pointAt, MoveDelay, MoveStep);
    }
}

bool Frm_Tutorial::clickReady()
{
    // After a stop there is nothing to check: the click does not go out.
    if (!m_pointed || stopping())
        return true;
    const LessonTarget t = *m_pointed;
    const quint32 t0 = clock().tickCount();
    quint32 raised = t0;
    // A target that does not settle in time is given up, and the lesson with it.
    auto outOfTime = [&](const char* what, LostBy why) {
        if (ticksSince(t0) < waitBound(kCoveredWaitMs))
            return false;
        qWarning("tutorial: target %d %s", int(t), what);
        lost(why);
        return true;
    };
    for (;;) {
        const std::optional<QRect> r = m_host->targetRect(t);
        // Every wait below lets events through, which may close the window: it is found again
        // on each pass and never used after a wait.
        const QPointer<QWidget> window = m_host->targetWindow(t);
        if (!r) {
            qWarning("tutorial: target %d has gone", int(t));
            lost();
            return false;
        }
        if (!r->contains(m_pointAt)) {
            // Its window moved (placed, or brought onto the screen) since the pointer went there.
            if (outOfTime("does not stay in place", LostBy::Unsettled))
                return false;
            m_pointAt = r->center();
            m_actions.moveMouse(m_pointAt, MoveDelay, MoveStep);
            if (stopping())
                return false;
            continue;
        }
        // Until the screen shows the window where the program has it (the program has just
        // moved it, or the window manager has placed it anew and the program has not heard
        // yet), a click at the pointer would land elsewhere in it than on the target.
        if (window && !m_actions.windowShown(window)) {
            if (outOfTime("is not shown where it is placed", LostBy::NotShown))
                return false;
            m_actions.pump();
            if (stopping())
                return false;
            continue;
        }
        // A dialog the helper has just answered is still closing: while it is open it holds
        // the other windows, and a click on them now would be dropped.
        const QWidget* modal = QApplication::activeModalWidget();
        const bool held = window && modal && modal->window() != window;
        if (!held && (!window || m_actions.clickReaches(window, m_pointAt)))
            return true;
        if (stopping())
            return false;
        if (ticksSince(t0) >= waitBound(kCoveredWaitMs)) {
            // Names the program's own windows there, for whoever reads the log.
            QStringList there;
            if (held)
                there << modal->windowTitle() + QStringLiteral(" (still open)");
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top != window && top->isVisible() &&
                    ScreenScaleOf(top).toDevice(top->frameGeometry()).contains(m_pointAt))
                    there << (top->windowTitle().isEmpty()
                                  ? QString::fromLatin1(top->metaObject()->className())
                                  : top->windowTitle());
            qWarning("tutorial: target %d is covered (here: %s)", int(t),
                     qPrintable(there.isEmpty() ? QStringLiteral("another program's window")
                                                : there.join(QStringLiteral(", "))));
            lost(LostBy::Covered);
            return false;
        }
        if (ticksSince(raised) >= kRaiseAgainMs) {
            m_actions.bringToFront(window);
            raised = clock().tickCount();
        }
        m_actions.pump();
    }
}

void Frm_Tutorial::click(int kind)
{
    // After a stop of any kind nothing more is clicked: the pointer itself only knows of a stop
    // key, and a click still going out once a close or a lost window stopped the lesson lands
    // on whatever is there by then (the main window's toolbar opening the converter again).
    if (!clickReady() || stopping())
        return;
    // An opened list or menu closes on the click that chooses from it. The lesson goes on only
    // once it has: whatever comes next (a word of the assistant, the next part) must find the
    // choice made, not the click still on its way.
    // Fast-forwarding says nothing and goes on as the clicks come (waiting there for the list
    // changed how the options window took the jumps that follow).
    QPointer<QWidget> popup = m_pointed && !FastForward ? m_host->targetWindow(*m_pointed) : nullptr;
    if (popup && popup->windowType() != Qt::Popup)
        popup.clear();
    m_actions.leftButton(kind);
    const quint32 t0 = clock().tickCount();
    while (popup && popup->isVisible() && !stopping() && ticksSince(t0) < kPopupCloseMs)
        m_actions.pump();
}

QStringList Frm_Tutorial::helperCommandsFor(const LessonBlock& b) const
{
    const QString root = TutorialFilesRoot() + QLatin1Char('/');
    // The dialogs that write a file accept with Save, the others with Open.
    const FileDialogMode mode =
        b.text.startsWith(QLatin1String("Save ")) ? FileDialogMode::Save : FileDialogMode::Open;
    switch (LessonDialog(b.n)) {
    case LessonDialog::File:
        return FileDialogCommands(b.text, root + b.folder, b.file, MoveDelay, MoveStep, 500, mode);
    case LessonDialog::ConverterAdd:
        return FileDialogCommands(b.text, root + b.folder, b.file, MoveDelay, MoveStep, 200);
    case LessonDialog::BrowseForFolderOk:
        return BrowseForFolderOkCommands(MoveDelay, MoveStep);
    case LessonDialog::AddContents:
        return AddContentsCommands(root + b.folder, TutorialSourceNames(Cmb_Lesson->currentIndex() + 1),
                                   MoveDelay, MoveStep);
    case LessonDialog::CalculatePrompt:
        return CalculatePromptCommands();
    }
    return {};
}

void Frm_Tutorial::applySetting(LessonSetting s)
{
    const QString root = TutorialFilesRoot();
    switch (s) {
    case LessonSetting::ImgConvDir:
        Opts.ImgConvDir = root + QStringLiteral("/lesson 1/key images/");
        break;
    case LessonSetting::ImgConvdDir:
        Opts.ImgConvdDir = Opts.ImgConvDir;
        break;
    case LessonSetting::ALoadOptSession:
        Opts.ALoadOptSession = true;
        break;
    case LessonSetting::NoConfigWithEncImg:
        Opts.ALoadOptEI = false;
        Opts.PromptAutoLoadCfgEI = false;
        break;
    case LessonSetting::SaveEncImgCompanions:
        Opts.AutoCompEncImg = true;
        Opts.IncludeKeyImgInArchv = true;
        Opts.ASaveOptEI = true;
        break;
    case LessonSetting::ASaveOptSession:
        Opts.ASaveOptSession = true;
        break;
    case LessonSetting::SaveContents:
        Opts.SaveContents = root + QStringLiteral("/lesson 2/decrypted files/");
        break;
    case LessonSetting::PreviewOff:
        m_host->setOptionsPreviewRunning(false);
        break;
    case LessonSetting::PreviewOn:
        m_host->setOptionsPreviewRunning(true);
        break;
    case LessonSetting::PresetBalanced:
        m_host->setOptionsPreset(1);
        break;
    case LessonSetting::PresetMaxPerformance:
        m_host->setOptionsPreset(3);
        break;
    case LessonSetting::KeyUnmasked:
        m_host->setKeyMasked(false);
        break;
    case LessonSetting::SampleKey:
        m_host->setKeyText(kTutorialStringKey);
        break;
    case LessonSetting::EncryptedFalse:
        m_host->clearFlag(LessonFlag::Encrypted);
        break;
    case LessonSetting::DecryptedFalse:
        m_host->clearFlag(LessonFlag::Decrypted);
        break;
    case LessonSetting::SessionPathEmpty:
        m_host->clearFlag(LessonFlag::SessionPath);
        break;
    case LessonSetting::SelectRows12:
        m_host->selectEncryptedRows({1, 2});
        break;
    case LessonSetting::SelectAllRows:
        m_host->selectAllEncryptedRows();
        break;
    case LessonSetting::CloseConverter:
        m_host->closeConverter();
        break;
    }
}

void Frm_Tutorial::removeOutput(const QString& relative)
{
    // Only what this lesson writes (the file with its archive and configuration file), as
    // the sample list names it; a folder of that name, or anything else, stays.
    const QFileInfo named(TutorialFilesRoot() + QLatin1Char('/') + relative);
    const QString folder = QDir::cleanPath(named.absolutePath());
    for (const QString& out : TutorialLessonOutputs(Cmb_Lesson->currentIndex() + 1)) {
        const QFileInfo fi(out);
        if (QDir::cleanPath(fi.absolutePath()) != folder || fi.completeBaseName() != named.completeBaseName())
            continue;
        if (CheckFile(out, false) != FileMissing && (fi.isFile() || fi.isSymLink()))
            QFile::remove(out);
    }
}

void Frm_Tutorial::removeExtracted(const QString& relativeFolder)
{
    // What the extraction wrote last time: the sample contents by name. Anything else the
    // user keeps in that folder stays.
    const QString folder = QDir::cleanPath(TutorialFilesRoot() + QLatin1Char('/') + relativeFolder);
    for (const QString& out : TutorialLessonOutputs(Cmb_Lesson->currentIndex() + 1)) {
        const QFileInfo fi(out);
        if (QDir::cleanPath(fi.absolutePath()) == folder && (fi.isFile() || fi.isSymLink()))
            QFile::remove(out);
    }
}

} // namespace tvl
