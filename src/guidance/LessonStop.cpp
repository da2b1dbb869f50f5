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
    if (m_playerRaised && boxInFront) {
        m_timer.stop();
        return;
    }
    m_screen.bringToFront(m_box);
    // Once only: where the raised player came over the box (a manager that keeps no window
    // above the others), the box wins from then on.
    if (!m_playerRaised && m_player && m_player->isVisible())
        m_screen.raise(m_player);
    m_playerRaised = true;
}

} // namespace tvl
