#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

namespace tvl {

// One word of a synthesised sentence: where it stands in the text and when it is heard.
struct SpeechWord {
    int textPos = 0; // characters from the start of the spoken text
    int textLen = 0;
    int atMs = 0; // from the start of the sound
};

struct SpeechClip {
    QByteArray pcm;     // 16-bit signed mono samples, native byte order
    int sampleRate = 0; // 0 when there is no sound (the silent voice)
    int durationMs = 0;
    QList<SpeechWord> words;
};

// The leading tags of a sentence handed to the assistant ("\Vol=65530\\Spd=150\Hello").
struct SpeechRequestText {
    QString text;    // without the tags
    int volume = -1; // 0 to 65535; -1 when not given
    int speed = -1;  // words per minute; 0 or -1: the voice's normal speed
};
SpeechRequestText parseSpeechTags(const QString& tagged);

// The assistant's voice. Synthesis is synchronous; playing only starts the sound.
class SpeechEngine {
public:
    virtual ~SpeechEngine() = default;
    // volume 0 to 65535 (-1: normal), speed in words per minute (<= 0: normal).
    virtual SpeechClip synthesize(const QString& text, int volume, int speed) = 0;
    virtual void play(const SpeechClip&) {}
    virtual void stop() {}
    // A character's sound effect (WAV bytes).
    virtual void playEffect(const QByteArray&) {}
};

// Times each word from the speed alone and makes no sound (tests, and a machine without the
// synthesiser).
class SilentSpeech : public SpeechEngine {
public:
    SpeechClip synthesize(const QString& text, int volume, int speed) override;
};

// espeak-ng, played through the desktop's sound layer when a device is there. Null when the
// synthesiser cannot start (its data is missing).
std::unique_ptr<SpeechEngine> makeDesktopSpeech();

// A WAV file (RIFF, 16-bit mono) of the clip's samples.
QByteArray speechClipToWav(const SpeechClip& clip);

} // namespace tvl
