#pragma once

#include "TutorialHost.h"
#include "TutorialTargets.h"

#include <QObject>

namespace tvl {

class Frm_Main;
class Frm_Tutorial;

// The main window as the tutorial player sees it.
class MainTutorialHost final : public QObject, public TutorialHost {
    Q_OBJECT
public:
    explicit MainTutorialHost(Frm_Main* window);
    ~MainTutorialHost() override;

    // Opens the player (or brings it to the front); null when its helper is missing.
    Frm_Tutorial* open();

    QWidget* mainWindow() const override;
    void showMainWindow() override;
    bool askNewSession() override;
    void newSession() override;
    void setInTutorial(bool on) override;
    bool isBusy() const override;
    void setKeyMasked(bool masked) override;
    void setKeyText(const QString& text) override;
    bool condition(LessonCondition c) const override;
    void clearFlag(LessonFlag f) override;
    std::optional<QRect> targetRect(LessonTarget t) override;
    void revealTarget(LessonTarget t) override;
    QWidget* targetWindow(LessonTarget t) override;
    void setOptionsPreviewRunning(bool on) override;
    void setOptionsPreset(int index) override;
    void selectEncryptedRows(const QList<int>& rows) override;
    void selectAllEncryptedRows() override;
    void closeConverter() override;
    QList<QWidget*> toolWindows() const override;
    void closeToolWindow(QWidget* w) override;
    void optionsRestored() override;

protected:
    // A close of the main window while a lesson plays waits for the lesson to unwind.
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    Frm_Main* m_window;
    TutorialTargets m_targets;
    bool m_closeAfterLesson = false;
};

} // namespace tvl
