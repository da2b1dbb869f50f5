#pragma once

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>

namespace tvl {

struct ProgramOptions;

// The stegosystem configuration file (.tvlc): the magic, the version, Peak, Dir, SkipPeaks,
// StartPt, StegoMethod, StegoStrength, the string-key length N and N key bytes, then "...".
inline constexpr QLatin1StringView kStegoCfgMagic{"Tarvelon_Steganography Configuration File"};
inline constexpr QLatin1StringView kStegoCfgVersion{"01.00"};
inline constexpr QLatin1StringView kStegoCfgEnd{"..."};
inline constexpr int kStegoCfgFixedSize = 60;

inline constexpr QLatin1StringView kStegoCfgEmptyMsg{"The Steganography Configuration file _, appears to be empty."};
inline constexpr QLatin1StringView kStegoCfgInvalidMsg{"The Steganography Configuration file, is invalid."};
inline constexpr QLatin1StringView kStegoCfgVersionMsg{"The Steganography Configuration file, is of invalid version."};
// Title and message of the error report when a file cannot be written or read.
inline constexpr QLatin1StringView kStegoCfgSaveErrorTitle{"Error while saving steg. config. file."};
inline constexpr QLatin1StringView kStegoCfgSaveErrorMsg{
    "An error occurred while trying to Save the Steganography Configuration file."};
inline constexpr QLatin1StringView kStegoCfgLoadErrorTitle{"Error while loading steg. config. file."};
inline constexpr QLatin1StringView kStegoCfgLoadErrorMsg{
    "An error occurred while trying to Load the Steganography Configuration file."};

// The configuration file paired with an image path: the folder, the file name up to its first
// ".", then ".tvlc". A file name without "." has none (""). Dots in folder names do not count.
QString GetStegoConfigPath(const QString& path);

// The bytes of a configuration file from the stegosystem fields of Opts; the string key is
// included when Opts.SaveStringKey is on.
QByteArray StegoConfigBytes(const QString& stringKey);
// The same from another options record (a configuration made for settings not in force).
QByteArray StegoConfigBytes(const ProgramOptions& o, const QString& stringKey);

// Writes the file atomically with owner-only access (it can hold the string key). False when
// path is empty or the file could not be written; then errorDescription (when given) holds the
// reason, and the caller reports it with kStegoCfgSaveErrorTitle / kStegoCfgSaveErrorMsg.
bool SaveStegoConfig(const QString& path, const QString& stringKey, QString* errorDescription = nullptr);

// Reads a file and, only when it is complete and every value is legal, applies the six
// stegosystem fields to Opts, saves the options and, when the file holds a key, puts it into
// keyText (the key box). Otherwise nothing changes: the messages of the format are shown through
// the prompter (an empty path or a missing file fails silently). A read error fills
// errorDescription, and the caller reports it with kStegoCfgLoadErrorTitle / kStegoCfgLoadErrorMsg.
bool LoadStegoConfig(const QString& path, QString& keyText, QString* errorDescription = nullptr);

} // namespace tvl
