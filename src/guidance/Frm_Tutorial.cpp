#include "Frm_Tutorial.h"

#include "AppPaths.h"
#include "AssistantPlacement.h"
#include "Clock.h"
#include "Frm_Error.h"
#include "HelperLink.h"
#include "InputBlocker.h"
#include "LessonStop.h"
#include "LessonWatchdog.h"
#include "Mdl_Main.h"
#include "Prompter.h"
#include "TutorialDialogs.h"
#include "TutorialHost.h"
#include "WindowRequests.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

namespace tvl {

namespace {

QPointer<Frm_Tutorial> g_current;
QString g_helperPath;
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

// ---- The window ---------------------------------------------------------------------------

Frm_Tutorial::Frm_Tutorial(TutorialHost* host, QWidget* owner, TutorialActions actions)
    : QWidget(owner, Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint), m_host(host)
{
    setObjectName(QStringLiteral("Frm_Tutorial"));
    setAttribute(Qt::WA_DeleteOnClose);
    HelperPath = helperPath();
    m_link = std::make_unique<HelperLink>([this] { return FastForward; });
    // Whatever a test leaves out is the real thing.
    m_actions = std::move(actions);
    m_actions.fillFrom(TutorialActions::real(HelperPath, *m_link));
    if (!m_actions.input.blockInput) {
        m_actions.input.blockInput = [this](bool on) {
            if (on && !m_blocker)
                m_blocker = std::make_unique<InputBlocker>(InputBlocker::fromKeyboardWatcher());
            if (m_blocker)
                m_blocker->setActive(on);
            return true;
        };
    }
    m_watchdog = new LessonWatchdog(this, m_actions);
    m_closer = new LessonDialogCloser(this);
    buildUi();
    Form_Load();
    // The player's close button (or a task list's Close) is the user's own way to end a lesson
    // sooner; while a lesson's dialog holds the program Qt drops that request.
    WindowRequests::watchCloseRequests(this, [this] { return takeCloseRequest(); });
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
    LessonRun::setWaitBoundForTests(ms);
}

HelperLink& Frm_Tutorial::helperLink() const
{
    return *m_link;
}

Frm_Tutorial* Frm_Tutorial::current()
{
    return g_current;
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
    if ((isPlaying() || m_lessonActive) && Index != 3)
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
    if (isPlaying() || m_inPlay || m_lessonActive || !m_host || !readyToPlay())
        return;
    // The lesson starts with a new session: the user decides about unsaved work while the
    // keyboard and mouse are still theirs.
    if (m_inPlay || m_host->isBusy() || !m_host->askNewSession())
        return;
    if (isPlaying() || m_lessonActive)
        return; // a second Play while the question waited
    beginLesson();
    m_inPlay = false;
    if (!m_run->stopping())
        m_run->play(ChosenStep);
    else
        tStop();
    // The lesson's own end: its last click may open a dialog yet (the session's, when nothing
    // was said after it), which the helper answers.
    if (!m_run->stopAsked() && !m_actions.time.stopRequested())
        m_actions.helper.wait();
    endLesson();
}

bool Frm_Tutorial::readyToPlay()
{
    // A lesson would move a pointer that does not reach these windows, and its helper would look
    // for dialogs it cannot see: it does not start.
    if (!m_actions.screen.windowsOnX11()) {
        prompter().message(
            QStringLiteral("The Tutorial Lesson cannot start.\n"
                           "Lessons move the mouse pointer and type into Tarvelon's windows, which "
                           "needs an X display (X11, or XWayland in a Wayland session). Start "
                           "Tarvelon on one: with DISPLAY set and no other platform chosen "
                           "(QT_QPA_PLATFORM, -platform), it opens there."),
            MsgIcon::Exclamation, MsgButtons::Ok, QStringLiteral("Tarvelon"));
        return false;
    }
    // The samples first: a lesson without them would wait for ever on a dialog.
    QString error;
    if (!m_actions.ensureSamples(&error)) {
        prompter().message(QStringLiteral("The Tutorial Lesson cannot start.\n") + error,
                           MsgIcon::Exclamation, MsgButtons::Ok, QStringLiteral("Tarvelon"));
        return false;
    }
    return true;
}

void Frm_Tutorial::beginLesson()
{
    // From here on a stop (a key, a close) is the lesson's: whatever comes, the lesson runs to
    // its end in Play and everything is given back there.
    m_inPlay = true;
    m_lessonActive = true;
    m_run = std::make_unique<LessonRun>(m_host, m_actions, Cmb_Lesson->currentIndex(),
                                        LessonRun::View{[this](int step) { Cmb_Step->setCurrentIndex(step); },
                                                        [this] {
                                                            setWindowTitle(kCaption +
                                                                           QStringLiteral(" - Playing"));
                                                            HighlightButton(2);
                                                        },
                                                        [this] { tStop(); },
                                                        [this](bool on) { FastForward = on; }});
    m_actions.screen.keepAwake(true);
    // A stop left over is forgotten before the stop keys are watched, so that a key pressed
    // from now on counts.
    m_link->status().WritePStatus(PlayerStatus::Playing);
    FastForward = false;
    // The user's options, kept in memory and on disk: stopping puts back exactly these.
    SaveOptions();
    m_userOptions = Opts;
    m_host->showMainWindow();
    HookKeyboard(isInjectingDeviceName, [this] { return m_link->HelperIsTyping(); });
    m_actions.time.pump();
    m_actions.assistant.stop();
    // Lesson 3 waits for the question that offers to calculate; it must be asked.
    if (Cmb_Lesson->currentIndex() == 2)
        Opts.PromptCalculate = true;
    m_host->setInTutorial(true);
    m_userToolWindows.clear();
    for (QWidget* tool : m_host->toolWindows())
        m_userToolWindows << tool;
    m_dialogs = std::make_unique<HelperDialogPreparer>(this);
    m_watchdog->start(m_run.get());
    if (m_run->stopping())
        return;
    m_actions.input.blockInput(true);
    showMinimized();
    PartCounter = 0;
    ChosenStep = qint16(std::max(0, Cmb_Step->currentIndex()));
    if (ChosenStep > 0)
        m_actions.speech.speak(
            QStringLiteral("The player, will now fast forward, to the Step of the Lesson you selected."),
            true);
    Cmb_Step->setCurrentIndex(0);
}

void Frm_Tutorial::endLesson()
{
    // The lesson has unwound: nothing of it is on the stack any more, so what it used (the
    // options window, the session, the rows) can go now. The run is not used past this point:
    // the word below lets events through, and a new Play may start a new run meanwhile.
    const std::optional<QString> word = m_run->stopWord();
    restoreAfterLesson();
    QPointer<Frm_Tutorial> self(this);
    if (word)
        tellStop(*word);
    if (!self)
        return;
    emit lessonEnded();
    if (self && m_closeAfterStop) {
        m_closeAfterStop = false;
        close();
    }
}

void Frm_Tutorial::tellStop(const QString& text)
{
    StopNoticeInFront front(this, m_actions);
    prompter().message(text, MsgIcon::Exclamation, MsgButtons::Ok, QStringLiteral("Tarvelon"));
}

void Frm_Tutorial::showStopped()
{
    if (m_run)
        m_run->halt();
    setWindowTitle(kCaption + QStringLiteral(" - Stopped"));
    HighlightButton(3);
    UnhookKeyboard();
    restoreFromMinimized();
    m_actions.assistant.stop();
}

void Frm_Tutorial::restoreFromMinimized()
{
    if (!isMinimized())
        return;
    showNormal();
    // Qt's request alone leaves an iconified window iconified under some window managers
    // (mutter): the manager is asked to give it back too.
    m_actions.screen.bringToFront(this);
}

void Frm_Tutorial::tStop()
{
    showStopped();
    if (!m_lessonActive || !m_host)
        return; // a Stop while nothing plays leaves the user's work alone
    // The lesson may be waiting deep below (in a dialog it opened, in a question): its waits end
    // now, and Play gives everything back once it has unwound. Freeing anything here would
    // free it under the code that waits.
    m_run->requestStop();
    m_closer->closeAll();
}

void Frm_Tutorial::restoreAfterLesson(bool closingDown)
{
    // What a click of the lesson still opens while it is given back is nobody's to answer.
    if (m_run)
        m_run->markStopAsked();
    m_watchdog->stop();
    m_closer->watch(true);
    m_dialogs.reset();
    showStopped();
    m_actions.helper.end();
    if (!closingDown)
        closeLessonToolWindows();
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
    m_actions.input.blockInput(false);
    if (!closingDown)
        AssistantPlacement(m_actions).offPlayer(this);
    // The stop and the fast-forward belong to this lesson: neither may silence the assistant
    // afterwards, nor the next lesson.
    FastForward = false;
    if (m_link->status().ReadPStatus() != quint8(PlayerStatus::Playing))
        m_link->status().WritePStatus(PlayerStatus::Playing);
    m_lessonActive = false;
    m_actions.screen.keepAwake(false);
    m_closer->watch(false);
}

void Frm_Tutorial::closeLessonToolWindows()
{
    // The user's are told by their identity; a window that has gone meanwhile is skipped.
    QList<QPointer<QWidget>> tools;
    for (QWidget* tool : m_host->toolWindows())
        if (!m_userToolWindows.contains(tool))
            tools << tool;
    for (const QPointer<QWidget>& tool : tools)
        if (tool)
            m_host->closeToolWindow(tool);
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
    m_actions.input.blockInput(false);
    tStop();
}

bool Frm_Tutorial::isInputBlocked() const
{
    return m_blocker && m_blocker->isActive();
}

bool Frm_Tutorial::takeCloseRequest()
{
    if (!m_lessonActive)
        return false;
    // Handled from the event loop, not from inside the server's event: the stop closes dialogs
    // and asks the window manager for the player.
    QMetaObject::invokeMethod(
        this, [this] { stopAndCloseAfter(); }, Qt::QueuedConnection);
    return true;
}

void Frm_Tutorial::stopAndCloseAfter()
{
    if (!m_lessonActive) {
        close(); // the lesson ended meanwhile: an ordinary close
        return;
    }
    // The lesson is on the stack below (in Play, in a dialog it opened): the window stays until
    // it has unwound. The stop is asked for as the stop key asks: the helper at work sees it too.
    m_closeAfterStop = true;
    m_link->status().WritePStatus(PlayerStatus::StopRequested);
    tStop();
}

void Frm_Tutorial::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        if (inTalk)
            m_actions.assistant.stop();
        else
            close();
        return;
    }
    QWidget::keyPressEvent(e);
}

void Frm_Tutorial::closeEvent(QCloseEvent* e)
{
    if (m_lessonActive) {
        e->ignore();
        stopAndCloseAfter();
        return;
    }
    UnhookKeyboard();
    QWidget::closeEvent(e);
}

} // namespace tvl
