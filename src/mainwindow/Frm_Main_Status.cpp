#include "Frm_Main.h"

#include "Clock.h"
#include "MainServices.h"
#include "Mdl_Opts.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTimer>
#include <limits>

namespace tvl {

QString ProgressText(qint32 max, qint32 previousValue, qint32 count, qint64 tickInterval,
                     qint32 intervalUnits)
{
    // The ratio is single precision, as the bar has always computed it.
    const float ratio = max > 0 ? 100.0f / float(max) : 0.0f;
    const qint64 percent = mw::roundHalfEven(double(ratio * float(count)));
    // 64-bit and clamped: a long interval times a large remainder must not wrap to a
    // negative or nonsensical time.
    const qint64 remaining = qint64(max) - qint64(previousValue);
    // The interval covers intervalUnits units of progress: an update may stand for many lines.
    const double eta = double(remaining) * double(tickInterval) / double(qMax(1, intervalUnits));
    const qint64 ms = qint64(qBound(0.0, eta, double(std::numeric_limits<qint32>::max())));
    return QString::number(percent) + QStringLiteral("%    ETL ") + mw::formatDuration(ms);
}

void Frm_Main::pStat(const QString& Value)
{
    if (Value == Lbl_pStatus->text())
        return;
    Lbl_pStatus->setText(Value);
    refitLabel(Lbl_pStatus);
    // Let the label repaint while a long operation keeps the event loop busy.
    QCoreApplication::processEvents();
}

void Frm_Main::SetStatusHint(const QString& Text)
{
    if (!Opts.ShowBarInfo)
        return;
    if (statPanel1->text() == Text)
        return;
    statPanel1->setText(Text);
    Tmr_Stat->stop();
    Tmr_Stat->start();
}

void Frm_Main::Tmr_Stat_Timer()
{
    statPanel1->setText(QString());
    Tmr_Stat->stop();
}

void Frm_Main::UpdateProgress(qint32 Count)
{
    const bool withText = Opts.ShowPercTimeBar;
    ProgressStateRec& s = ProgressState;
    if (withText) {
        s.barReady = true;
        s.TextRect = PgBar->rect();
        if (s.CallCount < 16) {
            ++s.CallCount;
        } else {
            s.CallCount = 0;
            // Tick counts are 32-bit and wrap; their difference is taken modulo 2^32.
            s.TickInterval = quint32(clock().tickCount() - quint32(s.LastTick));
            s.intervalUnits = qMax(1, Count - s.lastCount);
        }
        PgBar->setOverlayText(
            ProgressText(PgBar->maximum(), PgBar->value(), Count, s.TickInterval, s.intervalUnits));
    } else {
        PgBar->setOverlayText(QString());
    }
    if (PgBar->maximum() > Count)
        PgBar->setValue(Count);
    if (withText) {
        s.LastTick = clock().tickCount();
        s.lastCount = Count;
    }
}

} // namespace tvl
