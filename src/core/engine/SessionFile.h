#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

class QIODevice;

namespace tvl {

// One row of the contents to be encrypted, as a session file keeps it.
struct SessionRow {
    bool Checked = false;
    QString Text; // the file name shown in the list and stored in the container
    QString Path; // full path of the source file
    // Set by the reader: the name breaks the container's name rule, so the row must be renamed
    // or skipped before it may reach an embedding.
    bool BadName = false;
};

// Everything a .tvls file holds, in file order.
struct SessionData {
    QString KeyImagePath;
    QString EncImagePath; // "" while the encrypted image is unsaved or absent
    QString KeyFilePath;
    bool Calculated = false;
    bool Encrypted = false;
    bool Decrypted = false;
    qint32 UseableSpace = 0;
    QString StringKey;      // the key box text exactly as typed
    QList<SessionRow> Rows; // display order of contents list 0

    bool operator==(const SessionData&) const = default;
};

inline bool operator==(const SessionRow& a, const SessionRow& b)
{
    return a.Checked == b.Checked && a.Text == b.Text && a.Path == b.Path && a.BadName == b.BadName;
}

enum class SessionReadStatus {
    Ok,
    Empty,      // no bytes at all
    BadMagic,   // not "Tarvelon_Session File"
    BadVersion, // another version; the version text found is kept
    Damaged,    // cut inside a field, an impossible length or value, or no "..." at the end
    ReadError,  // the file could not be opened or read
};

struct SessionReadResult {
    SessionReadStatus Status = SessionReadStatus::ReadError;
    QString VersionFound; // for BadVersion
    SessionData Data;     // complete only when Status is Ok
};

namespace SessionFile {

inline constexpr char Magic[] = "Tarvelon_Session File";
inline constexpr char Version[] = "01.00";
inline constexpr char EndMarker[] = "...";

// The bytes of a session file.
QByteArray Encode(const SessionData& data);

// Reads a whole session from bytes. Nothing is trusted: every length is checked against the
// bytes that are left before anything is allocated.
SessionReadResult Decode(QByteArrayView bytes);
// The same from a device, reading only what the fields announce.
SessionReadResult Read(QIODevice& device);
SessionReadResult ReadFile(const QString& path);

// Writes atomically (the old file stays whole when anything fails) with owner-only access,
// since the file holds the string key. False with a reason on failure.
bool WriteFile(const QString& path, const SessionData& data, QString* error = nullptr);

// The message the loader shows for a failed read ("" for Ok); path names the file in the
// message about an empty file.
QString ReadMessage(const SessionReadResult& result, const QString& path = QString());

// The container's rule for a stored file name: it must be usable as a plain file name inside
// the decrypted folder.
bool IsValidRowName(const QString& name);

} // namespace SessionFile

} // namespace tvl
