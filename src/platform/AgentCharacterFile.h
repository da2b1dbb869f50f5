#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

namespace tvl {

// A character file ("*.tva") is a ZIP archive holding "manifest.json" and the pictures and
// sounds it names. The manifest:
//
//   { "format": "tarvelon-character", "version": 1, "name": "Finch",
//     "width": 128, "height": 128,
//     "animations": [ { "name": "Show", "loop": false,
//                       "frames": [ { "image": "frames/a.png", "ms": 80, "sound": "sounds/b.wav" } ] } ] }
//
// Every frame is a PNG of exactly width x height pixels with an alpha channel; "sound" is an
// optional WAV file played with the frame when the character's sound effects are on. A
// looping animation repeats for as long as nothing else waits behind it.

struct CharacterFrame {
    int image = 0;  // index into CharacterData::images
    int ms = 100;   // how long the frame stays
    int sound = -1; // index into CharacterData::sounds, -1 for none
};

struct CharacterAnimation {
    QString name;
    bool loop = false;
    QList<CharacterFrame> frames;
    int lengthMs() const;
};

struct CharacterData {
    QString name;
    QSize size;
    QList<CharacterAnimation> animations; // in manifest order
    QList<QImage> images;                 // ARGB32 premultiplied, each exactly size
    QList<QByteArray> sounds;             // WAV bytes

    // Index of the animation with this name (case ignored), -1 when there is none.
    int find(const QString& name) const;
    QStringList animationNames() const;
};

// Limits that keep a damaged or hostile file from costing more than a character needs.
namespace charlimits {
inline constexpr qint64 kMaxFileBytes = 32 * 1024 * 1024;
inline constexpr qint64 kMaxManifestBytes = 1024 * 1024;
inline constexpr qint64 kMaxImageBytes = 4 * 1024 * 1024;
inline constexpr qint64 kMaxSoundBytes = 2 * 1024 * 1024;
inline constexpr int kMaxEntries = 4096;
inline constexpr int kMinSide = 16;
inline constexpr int kMaxSide = 512;
inline constexpr int kMaxAnimations = 256;
inline constexpr int kMaxFramesPerAnimation = 512;
inline constexpr int kMaxFrames = 8192;
inline constexpr int kMaxImages = 1024;
inline constexpr int kMinFrameMs = 10;
inline constexpr int kMaxFrameMs = 10000;
// What all pictures (decoded, 4 bytes a pixel) and sounds of one character may take together:
// many times a real character (about 7 MiB), far below what the other limits allow (1,024
// pictures of 512 x 512 pixels are 1 GiB).
inline constexpr qint64 kMaxDecodedBytes = 128 * 1024 * 1024;
} // namespace charlimits

// The animations the program plays by name; a character without one of them is refused.
// Besides these, a character needs at least one animation whose name begins with "Idle".
const QStringList& requiredAnimationNames();

// Reads and checks a character file. False with a message naming the fault (a missing
// animation by name) when the file cannot serve as a character.
bool readCharacterFile(const QString& path, CharacterData& out, QString* error);
// The same on the bytes of a file (tests, the build's packer check).
bool readCharacterBytes(const QByteArray& bytes, CharacterData& out, QString* error);

} // namespace tvl
