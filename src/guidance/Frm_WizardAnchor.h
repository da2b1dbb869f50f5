#pragma once

#include <QLabel>
#include <QPointer>
#include <QWidget>

class QFrame;
class QTimer;

namespace tvl {

class Frm_Wizard;

// "Wizard": the small floating window that brings the user back to the step wizard once the
// work on the main window is done. Clicking its picture (or closing it) unloads it, and every
// unload takes the one way back: frame hidden, main window disabled, wizard shown,
// ReturnAnchor.
class Frm_WizardAnchor : public QWidget {
    Q_OBJECT
public:
    explicit Frm_WizardAnchor(Frm_Wizard* wizard);
    ~Frm_WizardAnchor() override;

    // The anchor sequence of the wizard's "Add Contents" (list 0) and "Extract Contents"
    // (list 1): the wizard steps aside, the main window is handed to the user with the list
    // and its button framed, and the assistant points at the list and at the anchor.
    static void RunSequence(Frm_Wizard* wizard, int list);
    // The anchor that is out, null when none (one being unloaded does not count).
    static Frm_WizardAnchor* current();
    static bool isOpen() { return current() != nullptr; }

    // The wizard has gone: the anchor no longer returns to it.
    void detachWizard() { m_wizard = nullptr; }

    QLabel* Pic_Anchor = nullptr;

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void Unload();
    QPointer<Frm_Wizard> m_wizard;
    bool m_unloaded = false;
};

// The frame's place around a contents list and the button below it, in the frame's parent's
// coordinates (border width B = the frame's line width).
QRect HighlightRect(const QWidget* list, const QWidget* button, const QWidget* frameParent, int borderWidth);

// Makes flashTimer (a one-shot trigger) blink frame: ten toggles 300 ms apart, without
// holding the event loop. When the anchor has gone back, the frame is hidden and the blinking
// ends at once.
void ConnectHighlightBlinker(QTimer* flashTimer, QFrame* frame);

} // namespace tvl
