#include "LessonStop.h"

#include "Frm_cMsgBox.h"
#include "ScreenPixels.h"
#include "WindowRequests.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace tvl {

namespace {

// How long the word on a stopped lesson stays above every program.
constexpr qint64 kInFrontMs = 5000;
// How often the box is asked to the front again until it is seen there.
constexpr int kKeepInFrontMs = 125;
// How many looks in a row must find the box in front and the player in its place.
constexpr int kSteadyLooks = 4;

void closeDialog(QWidget* w)
{
    if (qobject_cast<Frm_cMsgBox*>(w))
        w->close();
    else if (auto* dlg = qobject_cast<QDialog*>(w))
        dlg->reject();
}

} // namespace

bool WaitsInALoop(const QWidget* w)
{
    const auto* dlg = qobject_cast<const QDialog*>(w);
    return dlg && (qobject_cast<const Frm_cMsgBox*>(dlg) || dlg->windowModality() != Qt::NonModal);
}

void LessonDialogCloser::closeAll()
{
    const QWidgetList tops = QApplication::topLevelWidgets();
    for (auto it = tops.crbegin(); it != tops.crend(); ++it)
        if ((*it)->isVisible() && WaitsInALoop(*it))
            closeDialog(*it);
    watch(true);
}

void LessonDialogCloser::watch(bool on)
{
    qApp->removeEventFilter(this);
    if (on)
        qApp->installEventFilter(this);
}

bool LessonDialogCloser::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::Show && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if (w->isWindow() && WaitsInALoop(w)) {
            // Once its wait has begun: closed in its own show, a dialog would wait for ever.
            QPointer<QWidget> guard(w);
            QTimer::singleShot(0, w, [guard] {
                if (guard && guard->isVisible())
                    closeDialog(guard);
            });
        }
    }
    return QObject::eventFilter(watched, e);
}

StopNoticeInFront::StopNoticeInFront(QWidget* player, const TutorialActions& actions)
    : m_player(player), m_screen(actions.screen)
{
    m_timer.setInterval(kKeepInFrontMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { keepInFront(); });
    qApp->installEventFilter(this);
    if (m_player)
        m_screen.bringToFront(m_player);
}

StopNoticeInFront::~StopNoticeInFront()
{
    qApp->removeEventFilter(this);
}

bool StopNoticeInFront::eventFilter(QObject* watched, QEvent* e)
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
                    WindowRequests::dropKeptAbove(w);
                }
            });
            m_shown.start();
            m_timer.start();
        }
    }
    return QObject::eventFilter(watched, e);
}

void StopNoticeInFront::keepInFront()
{
    if (!m_box || !m_box->isVisible() || m_shown.elapsed() > kInFrontMs) {
        m_timer.stop();
        return;
    }
    const bool boxInFront =
        m_screen.clickReaches(m_box, ScreenScaleOf(m_box).toDevice(m_box->frameGeometry()).center());
    const bool playerInPlace = playerAboveBoxOwner();
    if (boxInFront && playerInPlace) {
        // A busy window manager may still act on an earlier request (the box's own activation
        // takes its owner along, over the player): only a place kept for a few looks counts.
        if (++m_steadyLooks >= kSteadyLooks)
            m_timer.stop();
        return;
    }
    m_steadyLooks = 0;
    m_screen.bringToFront(m_box);
    // After the box, which takes the window it belongs to along: the player comes over that
    // window again whenever it has gone under it (a manager acting late on the box's own
    // activation takes that window over it once more), and the box's place above every window
    // keeps it over the player. A manager that keeps a transient's owner with its dialogs lets
    // the player over the owner only on a raise right after the box's activation.
    if (!playerInPlace)
        m_screen.raise(m_player);
}

bool StopNoticeInFront::playerAboveBoxOwner() const
{
    if (!m_player || !m_player->isVisible())
        return true;
    // The window the box belongs to on the screen: the prompter's boxes are given their owner
    // as a transient parent, not as a parent widget.
    QWidget* owner = m_box->parentWidget() ? m_box->parentWidget()->window() : nullptr;
    if (const QWindow* handle = m_box->windowHandle(); handle && handle->transientParent())
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->windowHandle() == handle->transientParent())
                owner = top;
    return !owner || owner == m_player || !owner->isVisible() || m_screen.stackedAbove(m_player, owner);
}

} // namespace tvl
