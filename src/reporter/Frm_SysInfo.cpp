/*
 * Shows a separate please-wait window while the system report is written, and hides the main
 * window until this window goes. The constructor starts a 100 ms one-shot timer that does the
 * whole job and a 250 ms timer that blinks Lbl_PWait. Tmr_Once_Timer writes the report, emits
 * finished and closes. closeEvent stops both timers and shows the main window again; it emits
 * finished(false) only when the job never reported. m_done keeps finished to a single emission.
 */
#include "Frm_SysInfo.h"

#include "Frm_Reporter.h"
#include "ReportFiles.h"
#include "SystemReport.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace tvl::reporter {

// Qt::Window makes this a top-level window while it stays a child of the main window; with
// WA_DeleteOnClose it is deleted after closing, which nulls the main window's QPointer to it.
Frm_SysInfo::Frm_SysInfo(QWidget* mainWindow) : QWidget(mainWindow, Qt::Window), m_main(mainWindow)
{
    setObjectName(QStringLiteral("Frm_SysInfo"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromLatin1(ReporterCaption));
    Label1 = new QLabel(QStringLiteral("System Information is being gathered..."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label3 = new QLabel(QStringLiteral("This may take a few minutes to complete."), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Lbl_PWait = new QLabel(QStringLiteral("Please wait..."), this);
    Lbl_PWait->setObjectName(QStringLiteral("Lbl_PWait"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Label3);
    layout->addWidget(Lbl_PWait, 0, Qt::AlignHCenter);

    Tmr_Once = new QTimer(this);
    Tmr_Once->setSingleShot(true);
    // The 100 ms delay lets the constructor return and the event loop run before the blocking work
    // starts.
    Tmr_Once->setInterval(100);
    connect(Tmr_Once, &QTimer::timeout, this, &Frm_SysInfo::Tmr_Once_Timer);
    Tmr_Once->start();
    Tmr_Loop = new QTimer(this);
    Tmr_Loop->setInterval(250);
    connect(Tmr_Loop, &QTimer::timeout, this, &Frm_SysInfo::Tmr_Loop_Timer);
    Tmr_Loop->start();
}

bool Frm_SysInfo::IsSysInfoReady()
{
    QFile f(SysInfoPath());
    return f.exists() && f.open(QIODevice::ReadOnly);
}

void Frm_SysInfo::Tmr_Loop_Timer()
{
    // The text blinks by keeping its place while it is hidden.
    QSizePolicy keep = Lbl_PWait->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    Lbl_PWait->setSizePolicy(keep);
    Lbl_PWait->setVisible(!Lbl_PWait->isVisible());
}

void Frm_SysInfo::Tmr_Once_Timer()
{
    Tmr_Once->stop();
    show();
    if (m_main)
        m_main->hide();
    QPointer<Frm_SysInfo> self(this);
    // Lets this window paint before the blocking write. The window may go away during the call,
    // and self is null if it was deleted.
    QApplication::processEvents();
    if (!self)
        return;
    // A report left from an earlier run is never taken for the new one.
    QFile::remove(SysInfoPath());
    QString error;
    // The report is written in one piece, so there is no tool to wait for.
    const bool written = writeSystemReport(SysInfoPath(), &error) && IsSysInfoReady();
    if (!written && error.isEmpty())
        error = QStringLiteral("The report could not be opened.");
    // Set before close(), so closeEvent does not emit a second finished.
    m_done = true;
    if (m_main)
        m_main->show();
    emit finished(written, error);
    close();
}

void Frm_SysInfo::closeEvent(QCloseEvent* event)
{
    Tmr_Once->stop();
    Tmr_Loop->stop();
    if (m_main)
        m_main->show();
    if (!m_done) {
        m_done = true;
        emit finished(false, QString());
    }
    event->accept();
}

} // namespace tvl::reporter
