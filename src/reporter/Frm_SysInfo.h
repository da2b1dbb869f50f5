#pragma once

#include <QWidget>

class QLabel;
class QTimer;

namespace tvl::reporter {

// "Please wait..." while the system information report is written to sysinfo.nfo. The
// reporter's main window is hidden meanwhile and shown again when this window goes, however it
// goes.
class Frm_SysInfo : public QWidget {
    Q_OBJECT
public:
    explicit Frm_SysInfo(QWidget* mainWindow);

    QLabel* Label1 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Lbl_PWait = nullptr;
    QTimer* Tmr_Once = nullptr;
    QTimer* Tmr_Loop = nullptr;

    // True once sysinfo.nfo exists and can be opened.
    static bool IsSysInfoReady();

signals:
    // The gathering is over, or the window was closed before it began (written false, no
    // failure); failure says why a report could not be written.
    void finished(bool written, const QString& failure);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Tmr_Once_Timer();
    void Tmr_Loop_Timer();

    QWidget* m_main = nullptr;
    bool m_done = false;
};

} // namespace tvl::reporter
