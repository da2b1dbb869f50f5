/*
 * Drives the Stegosystem page's preview animation. A pass is computed in full when it begins: the
 * sample picture is scanned in the order given by the current settings, and each visited pixel is
 * stored with a flag saying whether TestPixel accepts it. Each timer tick then turns the elapsed
 * time into credit and spends it pixel by pixel, painting accepted pixels red on a copy of the
 * clean picture. tick is a small state machine: Idle or a restart request begins a pass, Running
 * advances it, and Resting waits kRestMillis before beginning again.
 */
#include "StegoPreview.h"

#include "Clock.h"

namespace tvl {

QImage BmpToImage(const BmpImage& picture)
{
    // A null or zero-sized picture gives a null image, which the preview shows as empty.
    if (picture.isNull() || picture.width() < 1 || picture.height() < 1)
        return {};
    QImage img(picture.width(), picture.height(), QImage::Format_RGB32);
    RGB c{};
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            GetPixelRGB(picture.Pixels, GetPixelIndex(picture.Header.info, picture.Pad, x, y), c);
            line[x] = qRgb(c[0], c[1], c[2]);
        }
    }
    return img;
}

StegoPreview::StegoPreview(QObject* parent) : QObject(parent)
{
    m_timer.setInterval(kTimerInterval);
    connect(&m_timer, &QTimer::timeout, this, &StegoPreview::tick);
}

void StegoPreview::setPicture(const BmpImage& picture)
{
    m_picture = picture;
    m_clean = BmpToImage(m_picture);
    m_canvas = m_clean;
    m_order.clear();
    m_pos = 0;
    m_phase = Phase::Idle;
    emit canvasChanged();
}

void StegoPreview::start() { m_timer.start(); }

void StegoPreview::stop()
{
    // A later start then begins a fresh pass rather than continuing the interrupted one.
    m_restart = true;
    m_timer.stop();
}

std::vector<StegoPreview::Step> StegoPreview::Scan(const BmpImage& picture, StegoSettings s)
{
    std::vector<Step> out;
    if (picture.isNull() || picture.width() < 1 || picture.height() < 1)
        return out;
    // An illegal start and direction pair falls back to lower-left scanning right, so the scan
    // still has a plan.
    if (!IsLegalScanPair(s.StartPt, s.Dir)) {
        s.StartPt = StartLowerLeft;
        s.Dir = DirRight;
    }
    const ScanPlan p = MakeScanPlan(s.StartPt, s.Dir, picture.width(), picture.height());
    out.reserve(size_t(picture.width()) * size_t(picture.height()));
    // Both loops test their end after each visit, so the ends are inclusive and a step can run up
    // or down; a 2 x 3 picture yields 6 steps.
    for (int o = p.OuterStart;; o += p.OuterStep) {
        for (int i = p.InnerStart;; i += p.InnerStep) {
            const int x = p.Vertical ? o : i;
            const int y = p.Vertical ? i : o;
            out.push_back({qint16(x), qint16(y), TestPixel(picture, x, y, s).count > 0});
            if (i == p.InnerEnd)
                break;
        }
        if (o == p.OuterEnd)
            break;
    }
    return out;
}

std::vector<QPoint> StegoPreview::PaintOrder(const BmpImage& picture, const StegoSettings& s)
{
    std::vector<QPoint> out;
    for (const Step& st : Scan(picture, s))
        if (st.usable)
            out.emplace_back(st.x, st.y);
    return out;
}

void StegoPreview::beginPass()
{
    m_restart = false;
    m_canvas = m_clean;
    m_pos = 0;
    m_creditMicros = 0;
    m_order = Scan(m_picture, m_settings ? m_settings() : StegoSettings{});
    m_last = clock().tickCount();
    m_phase = Phase::Running;
    emit canvasChanged();
}

void StegoPreview::advance()
{
    const quint32 now = clock().tickCount();
    // tickCount is in milliseconds, so the credit is kept in microseconds; the quint32 difference
    // stays correct when the counter wraps.
    m_creditMicros += qint64(now - m_last) * 1000;
    m_last = now;
    const int speed = qBound(0, m_speed ? m_speed() : 10, 50);
    // The speed is clamped to 0..50 and defaults to 10 when no source is set. At speed 10 a pixel
    // costs 41 x 20 = 820 microseconds, so a 10 ms tick visits 12 pixels and keeps 160
    // microseconds of credit.
    const qint64 cost = qint64(4 * speed + 1) * kStepMicros;
    bool painted = false;
    while (m_pos < m_order.size() && m_creditMicros >= cost) {
        m_creditMicros -= cost;
        const Step& st = m_order[m_pos++];
        // Pixels the test rejects still cost time, which keeps the pace tied to the scan rather
        // than to the painted count.
        if (st.usable) {
            m_canvas.setPixel(st.x, st.y, qRgb(255, 0, 0));
            painted = true;
            emit pixelPainted(st.x, st.y);
        }
    }
    if (painted)
        emit canvasChanged();
    // Once every step has been visited the pass rests; the rest starts at this tick's time.
    if (m_pos >= m_order.size()) {
        m_phase = Phase::Resting;
        m_restStart = now;
    }
}

void StegoPreview::tick()
{
    if (m_paused && m_paused())
        return;
    if (m_restart || m_phase == Phase::Idle) {
        beginPass();
        return;
    }
    if (m_phase == Phase::Running) {
        advance();
        return;
    }
    // After the rest, the next pass starts from the clean picture with freshly read settings.
    if (ticksSince(m_restStart) >= quint32(kRestMillis))
        beginPass();
}

} // namespace tvl
