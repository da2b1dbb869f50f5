#include "Frm_WizardAnchor.h"

#include "Frm_Wizard.h"
#include "Frm_cMsgBox.h"
#include "Mdl_Agent.h"
#include "Mdl_Main.h"
#include "WizardHost.h"

#include <QCloseEvent>
#include <QFrame>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace tvl {

namespace {

QPointer<Frm_WizardAnchor> g_anchor;

constexpr int kAnchorPicture = 95;
constexpr int kHideWaitMs = 5000;

// The character's place and visibility from before the sequence that is running. The user may
// come back and go out again while the character still speaks: the new sequence starts inside
// the old one's wait, takes over what the old one remembered and alone puts the character back.
struct SequenceMemory {
    int generation = 0;
    bool running = false;
    bool wasVisible = false;
    QPoint old;
};
SequenceMemory g_sequence;

const char* const kFirstSentence[2] = {
    "From here you may Add the Contents to be Encrypted...",
    "From here you may Extract the Decrypted Contents...",
};
const char* const kSecondSentence =
    "And here, you may click once you are finished, to go back to the Wizard...";

// The anchor's picture: a ship's anchor on a round badge, drawn here.
QPixmap anchorPicture()
{
    QPixmap pm(kAnchorPicture, kAnchorPicture);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(24, 52, 96));
    p.setPen(QPen(QColor(250, 200, 60), 3));
    p.drawEllipse(QRectF(3, 3, kAnchorPicture - 6, kAnchorPicture - 6));
    QPen pen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const double cx = kAnchorPicture / 2.0;
    p.drawEllipse(QPointF(cx, 22), 6, 6);
    p.drawLine(QPointF(cx, 28), QPointF(cx, 72));
    p.drawLine(QPointF(cx - 16, 38), QPointF(cx + 16, 38));
    QPainterPath arc;
    arc.moveTo(cx - 26, 56);
    arc.quadTo(cx - 20, 78, cx, 74);
    arc.quadTo(cx + 20, 78, cx + 26, 56);
    p.drawPath(arc);
    return pm;
}

// A window's rectangle on the screen, right and bottom exclusive; a top-level window's
// includes its frame.
RectL screenRect(const QWidget* w)
{
    const QRect g = w->isWindow() ? w->frameGeometry() : QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
    return RectL{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

// Blinks one frame on the main window's trigger timer.
class HighlightBlinker final : public QObject {
public:
    HighlightBlinker(QTimer* trigger, QFrame* frame) : QObject(trigger), m_trigger(trigger), m_frame(frame)
    {
        m_step.setInterval(300);
        connect(trigger, &QTimer::timeout, this, &HighlightBlinker::start);
        connect(&m_step, &QTimer::timeout, this, &HighlightBlinker::tick);
    }

private:
    void start()
    {
        m_trigger->stop();
        m_toggles = 0;
        tick();
        m_step.start();
    }
    void tick()
    {
        if (!m_frame)
            return m_step.stop();
        if (!Frm_WizardAnchor::isOpen()) {
            m_frame->hide();
            return m_step.stop();
        }
        if (m_toggles == 10)
            return m_step.stop();
        m_frame->setVisible(!m_frame->isVisible());
        m_frame->raise();
        ++m_toggles;
    }

    QTimer* m_trigger;
    QPointer<QFrame> m_frame;
    QTimer m_step;
    int m_toggles = 0;
};

// Keeps the frame around the list and its button while the anchor is out: the main window lays
// its controls out anew when the user resizes it.
class FrameFollower final : public QObject {
public:
    FrameFollower(QWidget* list, QWidget* button, QFrame* frame, QObject* owner)
        : QObject(owner), m_list(list), m_button(button), m_frame(frame)
    {
        list->installEventFilter(this);
        button->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if ((e->type() == QEvent::Move || e->type() == QEvent::Resize) && m_list && m_button && m_frame)
            m_frame->setGeometry(
                HighlightRect(m_list, m_button, m_frame->parentWidget(), m_frame->lineWidth()));
        return QObject::eventFilter(watched, e);
    }

private:
    QPointer<QWidget> m_list;
    QPointer<QWidget> m_button;
    QPointer<QFrame> m_frame;
};

} // namespace

Frm_WizardAnchor::Frm_WizardAnchor(Frm_Wizard* wizard) : QWidget(nullptr), m_wizard(wizard)
{
    setObjectName(QStringLiteral("Frm_WizardAnchor"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setWindowTitle(QStringLiteral("Wizard"));
    Pic_Anchor = new QLabel(this);
    Pic_Anchor->setObjectName(QStringLiteral("Pic_Anchor"));
    Pic_Anchor->setPixmap(anchorPicture());
    Pic_Anchor->setFixedSize(kAnchorPicture, kAnchorPicture);
    Pic_Anchor->setCursor(Qt::PointingHandCursor);
    Pic_Anchor->setToolTip(QStringLiteral("Back to the Wizard"));
    Pic_Anchor->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(Pic_Anchor);
    setFixedSize(kAnchorPicture + 8, kAnchorPicture + 8);
}

Frm_WizardAnchor::~Frm_WizardAnchor()
{
    if (!m_unloaded)
        Unload();
}

Frm_WizardAnchor* Frm_WizardAnchor::current()
{
    return g_anchor && !g_anchor->m_unloaded ? g_anchor.data() : nullptr;
}

bool Frm_WizardAnchor::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == Pic_Anchor && e->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        close();
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

void Frm_WizardAnchor::closeEvent(QCloseEvent* e)
{
    Unload();
    QWidget::closeEvent(e);
}

void Frm_WizardAnchor::Unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    Frm_Wizard* wizard = m_wizard;
    WizardHost* host = wizard ? wizard->host() : nullptr;
    if (!host)
        return;
    if (QFrame* frame = host->highlightFrame())
        frame->hide();
    host->mainWindow()->setEnabled(false);
    wizard->show();
    wizard->raise();
    wizard->activateWindow();
    wizard->ReturnAnchor();
}

QRect HighlightRect(const QWidget* list, const QWidget* button, const QWidget* frameParent, int B)
{
    const QPoint listTop = list->mapTo(frameParent->window(), QPoint(0, 0)) -
                           frameParent->mapTo(frameParent->window(), QPoint(0, 0));
    const QPoint buttonTop = button->mapTo(frameParent->window(), QPoint(0, 0)) -
                             frameParent->mapTo(frameParent->window(), QPoint(0, 0));
    const int left = listTop.x() - 1;
    const int top = listTop.y() - 1;
    const int width = list->width() + 1 + B;
    const int height = int(std::lround(double(buttonTop.y() + button->height() - listTop.y()))) + 1 + B + 1;
    return QRect(left, top, width, height);
}

void ConnectHighlightBlinker(QTimer* flashTimer, QFrame* frame)
{
    new HighlightBlinker(flashTimer, frame);
}

void Frm_WizardAnchor::RunSequence(Frm_Wizard* wizard, int list)
{
    WizardHost* host = wizard->host();
    if (!host)
        return;
    // 1, 2.
    auto* anchor = new Frm_WizardAnchor(wizard);
    g_anchor = anchor;
    anchor->move(10, 10);
    wizard->hide();
    // The wizard is hidden now: the anchor stays above the main window the user works in.
    attachToOwner(anchor, host->mainWindow());
    anchor->show();

    // 3.
    QPointer<AgentCharacter> agent(AgentChar);
    const int generation = ++g_sequence.generation;
    if (!g_sequence.running) {
        g_sequence.wasVisible = agent && agent->Visible();
        g_sequence.old = agent ? QPoint(agent->Left(), agent->Top()) : QPoint();
    }
    g_sequence.running = true;
    const bool wasVisible = g_sequence.wasVisible;
    const QPoint old = g_sequence.old;
    const auto superseded = [generation] { return g_sequence.generation != generation; };
    const auto ended = qScopeGuard([superseded] {
        if (!superseded())
            g_sequence.running = false;
    });

    // 4, 5, 6.
    QWidget* main = host->mainWindow();
    main->setEnabled(true);
    QWidget* target = host->contentsList(list);
    QFrame* frame = host->highlightFrame();
    if (frame && target) {
        QWidget* button = host->contentsButton(list);
        frame->setGeometry(HighlightRect(target, button, frame->parentWidget(), frame->lineWidth()));
        frame->raise();
        frame->show();
        new FrameFollower(target, button, frame, anchor);
    }
    if (QTimer* t = host->flashTimer())
        t->start();
    main->raise();
    main->activateWindow();

    if (!agent || !target)
        return;
    // 7, 8, 9, 10. The wait is for the sentence itself: the move and the gesture queued ahead
    // of it complete first, and the anchor clicked while it is spoken must still skip step 11.
    const RectL r = screenRect(target);
    const QPoint corner(r.Right - agent->Width(), r.Bottom - agent->Height());
    if (wasVisible) {
        agent->MoveTo(corner.x(), corner.y());
    } else {
        agent->setLeft(corner.x());
        agent->setTop(corner.y());
        agent->Show();
    }
    agent->GestureAt(GetRectCenter(r, true), GetRectCenter(r, false));
    SpeakText(QString::fromLatin1(kFirstSentence[list == 0 ? 0 : 1]));
    WaitLastSpeechEnd();
    if (!agent || superseded())
        return;

    // 11. Skipped when the user has already gone back.
    if (Frm_WizardAnchor* a = current()) {
        const RectL r2 = screenRect(a);
        agent->MoveTo(r2.Right, r2.Top);
        agent->GestureAt(GetRectCenter(r2, true), GetRectCenter(r2, false));
        SpeakText(QString::fromLatin1(kSecondSentence));
        WaitLastSpeechEnd();
        if (!agent || superseded())
            return;
    }

    // 12. A lost hide report holds nobody for long; the way back is queued behind the hide, so
    // a character still on screen then does not jump. The move's report keeps the stored
    // position in step.
    if (wasVisible) {
        agent->MoveTo(old.x(), old.y());
    } else {
        agent->Hide();
        WaitWithEvents([&agent] { return !agent || !agent->Visible(); }, kHideWaitMs);
        if (agent && !superseded())
            agent->MoveTo(old.x(), old.y(), 0);
    }
}

} // namespace tvl
