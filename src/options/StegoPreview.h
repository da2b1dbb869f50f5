#pragma once

#include "Mdl_Bmp.h"
#include "Mdl_Scan.h"

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QTimer>
#include <functional>
#include <vector>

namespace tvl {

// The animation of the Stegosystem page: the sample picture's pixels are visited in the scan
// order of the page's settings, and every pixel the engine's usable-pixel test accepts is
// painted red as the scan reaches it. After a pass the picture rests for 1500 ms and the
// animation starts over; a restart request begins a fresh pass at the next tick.
//
// The whole pass is worked out when it starts (the settings cannot change within a pass: every
// change requests a restart), and the timer then only moves along the prepared order. The pace
// follows the speed slider: each visited pixel costs 4 x speed + 1 steps of kStepMicros.
class StegoPreview : public QObject {
    Q_OBJECT
public:
    static constexpr int kTimerInterval = 10;
    static constexpr int kRestMillis = 1500;
    static constexpr int kStepMicros = 20;

    explicit StegoPreview(QObject* parent = nullptr);

    // The sample picture; a null image leaves the preview empty (every pass paints nothing).
    void setPicture(const BmpImage& picture);
    bool hasPicture() const { return !m_picture.isNull(); }

    void setSettingsSource(std::function<StegoSettings()> f) { m_settings = std::move(f); }
    void setSpeedSource(std::function<int()> f) { m_speed = std::move(f); }
    void setPausedSource(std::function<bool()> f) { m_paused = std::move(f); }

    void start();
    void stop();
    bool isRunning() const { return m_timer.isActive(); }

    void requestRestart() { m_restart = true; }
    bool restartRequested() const { return m_restart; }

    // One timer tick (public so that tests can drive the animation with their own clock).
    void tick();

    // The picture as it is painted now (clean picture plus the red pixels so far).
    const QImage& canvas() const { return m_canvas; }
    // Position in the current pass: pixels visited so far, of how many.
    int visited() const { return int(m_pos); }
    int total() const { return int(m_order.size()); }
    bool resting() const { return m_phase == Phase::Resting; }

    // The pixels that a pass with these settings paints, in the order it paints them.
    static std::vector<QPoint> PaintOrder(const BmpImage& picture, const StegoSettings& s);

signals:
    void pixelPainted(int x, int y);
    void canvasChanged();

private:
    enum class Phase { Idle, Running, Resting };
    struct Step {
        qint16 x;
        qint16 y;
        bool usable;
    };

    static std::vector<Step> Scan(const BmpImage& picture, StegoSettings s);
    void beginPass();
    void advance();

    BmpImage m_picture;
    QImage m_clean;
    QImage m_canvas;
    std::vector<Step> m_order;
    size_t m_pos = 0;
    Phase m_phase = Phase::Idle;
    bool m_restart = false;
    quint32 m_last = 0;
    quint32 m_restStart = 0;
    qint64 m_creditMicros = 0;
    QTimer m_timer;
    std::function<StegoSettings()> m_settings;
    std::function<int()> m_speed;
    std::function<bool()> m_paused;
};

// The picture's pixels as a displayable image (rows top-down).
QImage BmpToImage(const BmpImage& picture);

} // namespace tvl
