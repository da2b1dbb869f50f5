/*
 * Connects the tutorial player to the main window. The host registers itself as the tutorial
 * opener, answers lesson conditions from the window's flags and open tool windows, drives controls
 * for a lesson, and finds lesson targets through a TutorialTargets member. It also filters the
 * main window's close events, so a close during an active lesson is put off: the lesson is
 * stopped, and the window is closed again from the event loop after lessonEnded. On destruction it
 * unregisters the opener and deletes the current player.
 */
#include "MainTutorialHost.h"

#include "Frm_ImgConverter.h"
#include "Frm_Main.h"
#include "Frm_Options.h"
#include "Frm_Tutorial.h"
#include "MainOptionsHost.h"
#include "Mdl_Agent.h"
#include "Mdl_Opts.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

namespace tvl {

// m_targets is built from the window; the filter installed here is what lets eventFilter see the
// window's Close events.
MainTutorialHost::MainTutorialHost(Frm_Main* window) : QObject(window), m_window(window), m_targets(window)
{
    setObjectName(QStringLiteral("MainTutorialHost"));
    setTutorialOpener([this]() -> QWidget* { return open(); });
    window->installEventFilter(this);
}

bool MainTutorialHost::eventFilter(QObject* watched, QEvent* e)
{
    Frm_Tutorial* t = Frm_Tutorial::current();
    // Every event except the window's Close during an active lesson passes on unchanged.
    if (watched != m_window || e->type() != QEvent::Close || !t || !t->isLessonActive())
        return QObject::eventFilter(watched, e);
    // The lesson and its player are on the stack below this event: closing now would free
    // them under it. The lesson stops, and the window closes (with its usual questions) once
    // it has unwound.
    e->ignore();
    // Repeated close attempts during one lesson connect only once, and the single-shot connection
    // drops itself after lessonEnded.
    if (!m_closeAfterLesson) {
        m_closeAfterLesson = true;
        // The window is held through a QPointer and the close is queued with zero delay, so it
        // happens only if the window still exists once the stack has unwound.
        QPointer<Frm_Main> window(m_window);
        connect(
            t, &Frm_Tutorial::lessonEnded, this,
            [this, window] {
                m_closeAfterLesson = false;
                QTimer::singleShot(0, window, [window] {
                    if (window)
                        window->close();
                });
            },
            Qt::SingleShotConnection);
    }
    t->tStop();
    return true;
}

MainTutorialHost::~MainTutorialHost()
{
    setTutorialOpener(nullptr);
    // The player is a window of its own: it goes with the main window.
    if (Frm_Tutorial* t = Frm_Tutorial::current())
        delete t;
}

Frm_Tutorial* MainTutorialHost::open()
{
    return Frm_Tutorial::Open(this, m_window);
}

QWidget* MainTutorialHost::mainWindow() const
{
    return m_window;
}

void MainTutorialHost::showMainWindow()
{
    // A minimized window is restored to its normal size; otherwise it is only shown.
    if (m_window->isMinimized())
        m_window->showNormal();
    else
        m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

bool MainTutorialHost::askNewSession()
{
    return m_window->startNewSessionIfAllowed();
}

void MainTutorialHost::newSession()
{
    m_window->NewSession();
}

void MainTutorialHost::setInTutorial(bool on)
{
    m_window->InTutorial = on;
}

bool MainTutorialHost::isBusy() const
{
    return m_window->isBusy();
}

void MainTutorialHost::setKeyMasked(bool masked)
{
    m_window->Txt_Key->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
}

void MainTutorialHost::setKeyText(const QString& text)
{
    m_window->Txt_Key->setText(text);
}

// The converter counts as loaded when TutorialTargets finds it, and as having rows when its list
// named LstView_Contents holds any top-level item.
bool MainTutorialHost::condition(LessonCondition c) const
{
    switch (c) {
    case LessonCondition::ConverterLoaded:
        return TutorialTargets::imageConverter() != nullptr;
    case LessonCondition::ConverterHasRows: {
        QWidget* conv = TutorialTargets::imageConverter();
        auto* list = conv ? conv->findChild<QTreeWidget*>(QStringLiteral("LstView_Contents")) : nullptr;
        return list && list->topLevelItemCount() > 0;
    }
    case LessonCondition::Calculated:
        return m_window->Calculated;
    case LessonCondition::Encrypted:
        return m_window->Encrypted;
    case LessonCondition::Decrypted:
        return m_window->Decrypted;
    case LessonCondition::SessionLoaded:
        return !m_window->SessionfPath.isEmpty();
    case LessonCondition::OptionsOpen: {
        const QWidget* dlg = TutorialTargets::optionsWindow();
        return dlg && dlg->isVisible();
    }
    }
    // Reached only for a value outside the enum's listed cases.
    return false;
}

void MainTutorialHost::clearFlag(LessonFlag f)
{
    switch (f) {
    case LessonFlag::Encrypted:
        m_window->Encrypted = false;
        break;
    case LessonFlag::Decrypted:
        m_window->Decrypted = false;
        break;
    case LessonFlag::SessionPath:
        m_window->SessionfPath.clear();
        break;
    }
}

std::optional<QRect> MainTutorialHost::targetRect(LessonTarget t)
{
    return m_targets.rect(t);
}

void MainTutorialHost::revealTarget(LessonTarget t)
{
    m_targets.reveal(t);
}

QWidget* MainTutorialHost::targetWindow(LessonTarget t)
{
    return m_targets.window(t);
}

void MainTutorialHost::setOptionsPreviewRunning(bool on)
{
    auto* dlg = qobject_cast<Frm_Options*>(TutorialTargets::optionsWindow());
    if (!dlg)
        return;
    if (on)
        dlg->preview().start();
    else
        dlg->preview().stop();
}

void MainTutorialHost::setOptionsPreset(int index)
{
    auto* combo = TutorialTargets::optionsWindow()
                      ? TutorialTargets::optionsWindow()->findChild<QComboBox*>(QStringLiteral("Cmb_Presets"))
                      : nullptr;
    // A missing dialog or combo, or an index out of range, is ignored; otherwise the index is set
    // and activated is emitted by hand, since setCurrentIndex alone does not emit it.
    if (!combo || index < 0 || index >= combo->count())
        return;
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

void MainTutorialHost::selectEncryptedRows(const QList<int>& rows)
{
    QTreeView* list = m_window->LstView_Contents[1];
    list->clearSelection();
    // Rows outside the model are skipped, and each valid row is added to the selection; then the
    // window's item-click handler for list 1 runs as if the user had clicked.
    for (int r : rows)
        if (r >= 0 && r < list->model()->rowCount())
            list->selectionModel()->select(list->model()->index(r, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    m_window->LstView_Contents_ItemClick(1);
}

void MainTutorialHost::selectAllEncryptedRows()
{
    // Hides popup menu 2 if it is showing, before selecting every row of list 1.
    if (m_window->mnu_PopMenu[2]->isVisible())
        m_window->mnu_PopMenu[2]->hide();
    m_window->Cmd_SelectAll_Click(1);
}

void MainTutorialHost::closeConverter()
{
    if (QWidget* conv = TutorialTargets::imageConverter())
        conv->close();
}

QList<QWidget*> MainTutorialHost::toolWindows() const
{
    QList<QWidget*> tools;
    if (QWidget* conv = TutorialTargets::imageConverter())
        tools << conv;
    return tools;
}

void MainTutorialHost::closeToolWindow(QWidget* w)
{
    // The pictures the lesson put in the list are the lesson's: the question whether to lose
    // them is not the user's to answer. A conversion still running is asked to stop instead.
    if (auto* conv = qobject_cast<Frm_ImgConverter*>(w); conv && !conv->converting())
        conv->LstView_Contents->clear();
    w->close();
}

void MainTutorialHost::optionsRestored()
{
    // A window the lesson left open would apply the lesson's settings again on OK.
    if (auto* dlg = qobject_cast<Frm_Options*>(TutorialTargets::optionsWindow()))
        dlg->Cmd_Cancel_Click();
    // The key box, list sorting, thought timer and assistant are reset from the current Opts
    // through the same host calls the options dialog uses.
    setKeyMasked(Opts.MaskStringKeys);
    m_window->optionsHost()->setContentsSorted(Opts.SortConLists);
    m_window->optionsHost()->setThoughtTimerEnabled(!Opts.DisAThoughts);
    m_window->optionsHost()->reloadAssistant();
}

// --- The main window's side ----------------------------------------------------------------

void Frm_Main::connectTutorial()
{
    // The host is created before the Tutorial command is enabled, so the opener is already
    // registered by the time the command can be used.
    m_tutorialHost = new MainTutorialHost(this);
    connect(mnu_Tutorial, &QAction::triggered, this, [] { StartTutorial(); });
    mnu_Tutorial->setEnabled(true);
}

} // namespace tvl
