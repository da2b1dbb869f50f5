/*
 * Reads a sentence's leading volume and speed tags, and produces timed speech clips. The silent
 * voice times each word from the speed alone. The espeak-ng voice synthesises synchronously and
 * collects samples and word events through a callback into the clip being built. A clip's samples
 * are wrapped in a WAV header and, when built with libcanberra, played from a temporary file.
 */
#include "AgentSpeech.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QtEndian>

#include <espeak-ng/speak_lib.h>

#ifdef TVL_HAVE_CANBERRA
#include <canberra.h>
#endif

#include <algorithm>

namespace tvl {

SpeechRequestText parseSpeechTags(const QString& tagged)
{
    // Tags are read only at the very start. Each match strips one tag and loops, so
    // "\Vol=70000\Hi" ends with volume 65535 and text "Hi". Nine digits at most keeps toInt within
    // an int.
    static const QRegularExpression tag(QStringLiteral("^\\\\(Vol|Spd)=(\\d{1,9})\\\\"),
                                        QRegularExpression::CaseInsensitiveOption);
    SpeechRequestText r;
    QString rest = tagged;
    for (;;) {
        const QRegularExpressionMatch m = tag.match(rest);
        if (!m.hasMatch())
            break;
        const int value = m.captured(2).toInt();
        if (m.captured(1).compare(QLatin1String("Vol"), Qt::CaseInsensitive) == 0)
            r.volume = std::clamp(value, 0, 65535);
        else
            r.speed = value;
        rest = rest.mid(m.capturedLength());
    }
    r.text = rest;
    return r;
}

namespace {

constexpr int kNormalWpm = 175;

int effectiveWpm(int speed)
{
    // Examples: speed 0 gives 175, 50 gives 80 and 600 gives 450.
    return speed <= 0 ? kNormalWpm : std::clamp(speed, 80, 450);
}

} // namespace

SpeechClip SilentSpeech::synthesize(const QString& text, int, int speed)
{
    SpeechClip clip;
    // At speed 150 each word takes 400 ms, so "Hi there" has words at 0 and 400 ms and lasts 800
    // ms.
    const int msPerWord = 60000 / effectiveWpm(speed);
    static const QRegularExpression word(QStringLiteral("\\S+"));
    int at = 0;
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        clip.words.append({int(m.capturedStart()), int(m.capturedLength()), at});
        at += msPerWord;
    }
    clip.durationMs = at;
    return clip;
}

QByteArray speechClipToWav(const SpeechClip& clip)
{
    QByteArray wav;
    auto u32 = [&](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        wav.append(b, 4);
    };
    auto u16 = [&](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        wav.append(b, 2);
    };
    const quint32 data = quint32(clip.pcm.size());
    wav.append("RIFF");
    // The RIFF size counts everything after this field: "WAVE" (4), the fmt chunk (8 + 16) and the
    // data header (8), hence 36 plus the samples.
    u32(36 + data);
    wav.append("WAVEfmt ");
    u32(16);
    // PCM format, one channel; the byte rate is the rate times 2 bytes, the block align 2 and the
    // sample width 16 bits.
    u16(1);
    u16(1);
    u32(quint32(clip.sampleRate));
    u32(quint32(clip.sampleRate) * 2);
    u16(2);
    u16(16);
    wav.append("data");
    u32(data);
    // Samples are stored little-endian; the machines this runs on are.
    wav.append(clip.pcm);
    return wav;
}

namespace {

// Synthesis is synchronous on the one user-interface thread, so the callback finds its clip here.
SpeechClip* g_clip = nullptr;

int synthCallback(short* wav, int numSamples, espeak_EVENT* events)
{
    if (!g_clip)
        return 0;
    // espeak's text positions start at 1, so one is taken off; the event list ends at the
    // terminator entry.
    for (espeak_EVENT* e = events; e && e->type != espeakEVENT_LIST_TERMINATED; ++e)
        if (e->type == espeakEVENT_WORD)
            g_clip->words.append({std::max(0, e->text_position - 1), e->length, e->audio_position});
    if (wav && numSamples > 0)
        g_clip->pcm.append(reinterpret_cast<const char*>(wav), qsizetype(numSamples) * 2);
    return 0;
}

class EspeakSpeech final : public SpeechEngine {
public:
    bool start()
    {
        // Returns the output sample rate, or a value of zero or below on failure. 200 is the
        // buffer length in milliseconds.
        m_rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 200, nullptr, 0);
        if (m_rate <= 0)
            return false;
        espeak_SetSynthCallback(synthCallback);
        espeak_SetVoiceByName("en");
        return true;
    }
    ~EspeakSpeech() override
    {
        stop();
#ifdef TVL_HAVE_CANBERRA
        if (m_ctx)
            ca_context_destroy(m_ctx);
#endif
        espeak_Terminate();
    }

    SpeechClip synthesize(const QString& text, int volume, int speed) override
    {
        SpeechClip clip;
        clip.sampleRate = m_rate;
        espeak_SetParameter(espeakRATE, effectiveWpm(speed), 0);
        // The assistant's volume scale tops out at 65535; espeak's normal loudness is 100.
        espeak_SetParameter(espeakVOLUME, volume < 0 ? 100 : int(qint64(volume) * 100 / 65535), 0);
        const QByteArray utf8 = text.toUtf8();
        g_clip = &clip;
        // The size includes the terminating zero byte. The end pause lets the sentence close with
        // silence.
        espeak_Synth(utf8.constData(), size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0,
                     espeakCHARS_UTF8 | espeakENDPAUSE, nullptr, nullptr);
        espeak_Synchronize();
        g_clip = nullptr;
        // Example: 44100 bytes at 22050 Hz are 22050 samples, so 1000 ms.
        clip.durationMs = int(qint64(clip.pcm.size() / 2) * 1000 / m_rate);
        return clip;
    }

    void play(const SpeechClip& clip) override
    {
        // A new sentence cuts off the one still playing. Effects use another id and are not
        // cancelled.
        stop();
        if (!clip.pcm.isEmpty())
            playWav(speechClipToWav(clip), kPlayId, m_file);
    }

    void playEffect(const QByteArray& wav) override
    {
        playWav(wav, kEffectId, m_effectFile);
    }

    void stop() override
    {
#ifdef TVL_HAVE_CANBERRA
        if (m_ctx)
            ca_context_cancel(m_ctx, kPlayId);
#endif
    }

private:
    // The sound layer plays files; the file stays until the next sound of its kind.
    void playWav(const QByteArray& wav, quint32 id, std::unique_ptr<QTemporaryFile>& file)
    {
#ifdef TVL_HAVE_CANBERRA
        // Once a play has failed, no later sound is attempted for the life of the engine.
        if (m_noDevice)
            return;
        if (!m_ctx && ca_context_create(&m_ctx) != CA_SUCCESS) {
            m_ctx = nullptr;
            return;
        }
        QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (dir.isEmpty() || !QDir(dir).exists())
            dir = QDir::tempPath();
        // Replacing the pointer destroys the previous file of this kind, which removes it from
        // disk.
        file = std::make_unique<QTemporaryFile>(dir + QStringLiteral("/tarvelon-voice-XXXXXX.wav"));
        if (!file->open() || file->write(wav) != wav.size() || !file->flush()) {
            file.reset();
            return;
        }
        const QByteArray path = QFile::encodeName(file->fileName());
        // Without a sound device the call fails; the sentence is timed all the same, and the
        // sound layer is not asked again (each attempt would complain on the terminal).
        const int rc =
            ca_context_play(m_ctx, id, CA_PROP_MEDIA_FILENAME, path.constData(),
                            CA_PROP_CANBERRA_CACHE_CONTROL, "never", CA_PROP_MEDIA_ROLE, "event", nullptr);
        if (rc != CA_SUCCESS)
            m_noDevice = true;
#else
        Q_UNUSED(wav);
        Q_UNUSED(id);
        Q_UNUSED(file);
#endif
    }

    // Separate ids let stop cancel speech without touching effects.
    static constexpr quint32 kPlayId = 0x7476;
    static constexpr quint32 kEffectId = 0x7477;
    int m_rate = 0;
    std::unique_ptr<QTemporaryFile> m_file;
    std::unique_ptr<QTemporaryFile> m_effectFile;
    bool m_noDevice = false;
#ifdef TVL_HAVE_CANBERRA
    ca_context* m_ctx = nullptr;
#endif
};

} // namespace

std::unique_ptr<SpeechEngine> makeDesktopSpeech()
{
    auto e = std::make_unique<EspeakSpeech>();
    // Null tells the caller to fall back, as the control's constructor takes null as the silent
    // voice.
    if (!e->start())
        return nullptr;
    return e;
}

} // namespace tvl
