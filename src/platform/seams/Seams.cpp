/*
 * Provides the process-wide defaults behind shell(), systemSound(), clock() and randomSource().
 * Each accessor returns the object its setter installed, or the built-in fallback when none is
 * installed, and passing nullptr restores the fallback. The fallbacks open nothing, play nothing,
 * count milliseconds since construction, and draw a fixed-seed sequence.
 */
#include "Clock.h"
#include "RandomSource.h"
#include "Shell.h"
#include "SystemSound.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QUrl>

namespace tvl {

namespace {

class NullShell final : public Shell {
public:
    bool openDocument(const QString&) override { return false; }
    bool openUrl(const QString&) override { return false; }
    bool startProgram(const QString& program, const QStringList& arguments) override
    {
        // Only starting programs works without a desktop layer; it goes straight to
        // QProcess::startDetached.
        return QProcess::startDetached(program, arguments);
    }
};

class SilentSound final : public SystemSound {
public:
    void play(Sound) override {}
};

class MonotonicClock final : public Clock {
public:
    MonotonicClock() { m_timer.start(); }
    // For example, 250 ms after construction this returns 1250; the cast to 32 bits makes the
    // count wrap like a tick counter.
    quint32 tickCount() override { return static_cast<quint32>(m_timer.elapsed() + m_base); }

private:
    QElapsedTimer m_timer;
    // Start away from 0 so that wrap-around arithmetic is exercised like a real tick counter.
    qint64 m_base = 1000;
};

// splitmix64: small, fast and with a fixed seed the same sequence on every run.
class ProcessRandom final : public RandomSource {
public:
    double next() override
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        // Keeps the top 53 bits and scales them by 2^-53, so the result always lies in [0, 1).
        return static_cast<double>(z >> 11) * (1.0 / 9007199254740992.0);
    }
    void reset() { m_state = kSeed; }

private:
    static constexpr std::uint64_t kSeed = 0x54617276656C6F6Eull; // "Tarvelon"
    std::uint64_t m_state = kSeed;
};

NullShell g_nullShell;
Shell* g_shell = nullptr;
SilentSound g_silent;
SystemSound* g_sound = nullptr;
MonotonicClock g_monotonic;
Clock* g_clock = nullptr;
ProcessRandom g_random;
RandomSource* g_randomSource = nullptr;

} // namespace

Shell& shell() { return g_shell ? *g_shell : g_nullShell; }
void setShell(Shell* s) { g_shell = s; }
SystemSound& systemSound() { return g_sound ? *g_sound : g_silent; }
void setSystemSound(SystemSound* s) { g_sound = s; }
Clock& clock() { return g_clock ? *g_clock : g_monotonic; }
void setClock(Clock* c) { g_clock = c; }
RandomSource& randomSource() { return g_randomSource ? *g_randomSource : g_random; }
void setRandomSource(RandomSource* r) { g_randomSource = r; }
// Restarts only the built-in generator, even while another source is installed.
void resetRandom() { g_random.reset(); }

} // namespace tvl
