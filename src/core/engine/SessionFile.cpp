/*
 * Stores a session as one binary record: magic, version, three paths, three 16-bit flags, the
 * usable space, the string key, a row count, rows of flag, name and path, then an end marker.
 * Encode builds it with little-endian lengths and refuses any text over 1 MiB. Read walks it
 * through Source, which never reads past the data, and reports the first fault as a status. Decode
 * and ReadFile feed Read from memory or a file, WriteFile saves owner-only and atomically, and
 * ReadMessage turns a status into the user's text.
 */
#include "SessionFile.h"

#include "AtomicFile.h"
#include "TextCodec.h"

#include <QBuffer>
#include <QFile>
#include <QtEndian>

#include <optional>

namespace tvl::SessionFile {

namespace {

// No real field comes near this (paths, a key of at most 16384 characters, file names); a
// larger length only comes from a damaged file and is refused before anything is allocated.
constexpr qint64 MaxTextBytes = 1 << 20;

// Smallest row on disk: checked flag, two lengths.
constexpr qint64 MinRowBytes = 2 + 4 + 4;

// Writes four bytes, lowest first, whatever the host order; long32 reads them back the same way.
void putLong(QByteArray& out, qint32 v)
{
    char b[4];
    qToLittleEndian<qint32>(v, b);
    out.append(b, 4);
}

void putBool(QByteArray& out, bool v)
{
    // The file's Booleans are 16-bit: 0 or -1.
    out.append(v ? "\xFF\xFF" : "\x00\x00", 2);
}

// The text is encoded with toAnsi and prefixed by its byte length; a text over MaxTextBytes writes
// nothing and returns false, which Encode turns into an empty result.
bool putText(QByteArray& out, const QString& text)
{
    const QByteArray bytes = toAnsi(text);
    if (bytes.size() > MaxTextBytes)
        return false;
    putLong(out, qint32(bytes.size()));
    out.append(bytes);
    return true;
}

// Reads from a device without ever asking for more than it holds.
class Source {
public:
    explicit Source(QIODevice& d) : m_dev(d) {}

    // For a sequential device, only the bytes already available count; otherwise it is the
    // distance from the position to the end.
    qint64 remaining() const
    {
        if (m_dev.isSequential())
            return m_dev.bytesAvailable();
        return m_dev.size() - m_dev.pos();
    }

    // Refuses a negative or oversized n before read allocates anything, so a forged length cannot
    // cause a large allocation; a short read is refused too.
    std::optional<QByteArray> bytes(qint64 n)
    {
        if (n < 0 || n > remaining())
            return std::nullopt;
        QByteArray b = m_dev.read(n);
        if (b.size() != n)
            return std::nullopt;
        return b;
    }

    std::optional<qint32> long32()
    {
        const auto b = bytes(4);
        if (!b)
            return std::nullopt;
        return qFromLittleEndian<qint32>(b->constData());
    }

    // Any nonzero 16-bit value reads as true, not only -1.
    std::optional<bool> boolean()
    {
        const auto b = bytes(2);
        if (!b)
            return std::nullopt;
        return qFromLittleEndian<qint16>(b->constData()) != 0;
    }

    std::optional<QString> text()
    {
        const auto n = long32();
        // Example: a length of 2000000 is over 1 MiB and fails at once, even if the data were that
        // long.
        if (!n || *n < 0 || *n > MaxTextBytes)
            return std::nullopt;
        const auto b = bytes(*n);
        if (!b)
            return std::nullopt;
        return fromAnsi(*b);
    }

private:
    QIODevice& m_dev;
};

SessionReadResult failed(SessionReadStatus s)
{
    SessionReadResult r;
    r.Status = s;
    return r;
}

} // namespace

// The putText results are chained through ok, but bytes keep being appended after a failure; only
// the final test discards them and returns an empty array.
QByteArray Encode(const SessionData& d)
{
    QByteArray out;
    out.append(Magic, sizeof(Magic) - 1);
    out.append(Version, sizeof(Version) - 1);
    bool ok = putText(out, d.KeyImagePath) && putText(out, d.EncImagePath) && putText(out, d.KeyFilePath);
    putBool(out, d.Calculated);
    putBool(out, d.Encrypted);
    putBool(out, d.Decrypted);
    putLong(out, d.UseableSpace);
    ok = ok && putText(out, d.StringKey);
    putLong(out, qint32(d.Rows.size()));
    for (const SessionRow& r : d.Rows) {
        putBool(out, r.Checked);
        ok = ok && putText(out, r.Text) && putText(out, r.Path);
    }
    out.append(EndMarker, sizeof(EndMarker) - 1);
    return ok ? out : QByteArray();
}

SessionReadResult Read(QIODevice& device)
{
    Source src(device);
    // No data at all is Empty, kept apart from data that is merely short, which is Damaged.
    if (src.remaining() == 0)
        return failed(SessionReadStatus::Empty);

    // The magic is read straight from the device: a shorter result cannot equal it, so a cut file
    // whose first bytes match is still BadMagic.
    const QByteArray magic = device.read(sizeof(Magic) - 1);
    if (magic != QByteArrayView(Magic))
        return failed(SessionReadStatus::BadMagic);

    const auto version = src.bytes(sizeof(Version) - 1);
    if (!version)
        return failed(SessionReadStatus::Damaged);
    if (*version != QByteArrayView(Version)) {
        // The version found is kept so that the message can name it.
        SessionReadResult r = failed(SessionReadStatus::BadVersion);
        r.VersionFound = fromAnsi(*version);
        return r;
    }

    SessionReadResult r;
    SessionData& d = r.Data;
    const auto keyImg = src.text();
    const auto encImg = src.text();
    const auto keyFile = src.text();
    const auto calc = src.boolean();
    const auto enc = src.boolean();
    const auto dec = src.boolean();
    const auto space = src.long32();
    const auto key = src.text();
    const auto count = src.long32();
    // Each read above fails once the data runs out, so one test covers a cut anywhere.
    if (!keyImg || !encImg || !keyFile || !calc || !enc || !dec || !space || !key || !count)
        return failed(SessionReadStatus::Damaged);
    // A space the program never writes; the count must fit in the bytes that are left.
    if (*space < 0 || *count < 0 || *count > src.remaining() / MinRowBytes)
        return failed(SessionReadStatus::Damaged);

    d.KeyImagePath = *keyImg;
    d.EncImagePath = *encImg;
    d.KeyFilePath = *keyFile;
    d.Calculated = *calc;
    d.Encrypted = *enc;
    d.Decrypted = *dec;
    d.UseableSpace = *space;
    d.StringKey = *key;
    // Bounded by the check above: each row takes at least MinRowBytes (10), so with 95 bytes left,
    // at most 9 rows are reserved.
    d.Rows.reserve(*count);
    for (qint32 i = 0; i < *count; ++i) {
        const auto checked = src.boolean();
        const auto name = src.text();
        const auto path = src.text();
        if (!checked || !name || !path)
            return failed(SessionReadStatus::Damaged);
        SessionRow row;
        row.Checked = *checked;
        row.Text = *name;
        row.Path = *path;
        // A row with a bad name is kept and flagged; it does not make the file Damaged.
        row.BadName = !IsValidRowName(row.Text);
        d.Rows.append(row);
    }

    const auto end = src.bytes(sizeof(EndMarker) - 1);
    if (!end || *end != QByteArrayView(EndMarker))
        return failed(SessionReadStatus::Damaged);
    // Whatever follows the end marker is ignored, as it always was.
    r.Status = SessionReadStatus::Ok;
    return r;
}

SessionReadResult Decode(QByteArrayView bytes)
{
    // QBuffer works on a QByteArray, so the view is copied once.
    QByteArray copy = bytes.toByteArray();
    QBuffer buf(&copy);
    buf.open(QIODevice::ReadOnly);
    return Read(buf);
}

SessionReadResult ReadFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return failed(SessionReadStatus::ReadError);
    SessionReadResult r = Read(f);
    // A device error during the read replaces whatever Read reported, even Ok.
    if (f.error() != QFileDevice::NoError)
        return failed(SessionReadStatus::ReadError);
    return r;
}

bool WriteFile(const QString& path, const SessionData& data, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (path.isEmpty())
        return fail(QStringLiteral("No file name was given."));
    const QByteArray bytes = Encode(data);
    // Encode returns an empty array only when some text passed MaxTextBytes.
    if (bytes.isEmpty())
        return fail(QStringLiteral("A text of the session is too long to be stored."));

    // Owner-only: the file carries the string key in the clear.
    return WriteFileAtomically(path, bytes, true, error);
}

QString ReadMessage(const SessionReadResult& result, const QString& path)
{
    switch (result.Status) {
    case SessionReadStatus::Ok:
        return QString();
    case SessionReadStatus::Empty: {
        // Only the part of the path after the last '/' is named, passed through VisibleText.
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        const QString name = slash < 0 ? QString() : path.mid(slash + 1);
        return QStringLiteral("The file ") + VisibleText(name) + QStringLiteral(" appears to be empty.");
    }
    case SessionReadStatus::BadMagic:
        return QStringLiteral("The file you are trying to Load is not a valid Tarvelon Session File.");
    case SessionReadStatus::BadVersion:
        return QStringLiteral("The version ") + VisibleText(result.VersionFound) +
               QStringLiteral(" of the Tarvelon Session File you are trying to Load, is not supported.");
    case SessionReadStatus::Damaged:
        return QStringLiteral("The file you are trying to Load, is not a valid Tarvelon Session File.");
    case SessionReadStatus::ReadError:
        return QStringLiteral("There was an error while trying to Load a Session.");
    }
    // Reached only by a Status outside the enumerators.
    return QString();
}

bool IsValidRowName(const QString& name)
{
    // Refuses names that cannot be a single plain entry in a folder: empty, '.', '..', or any name
    // containing '/', '\', ':' or NUL.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.isNull())
            return false;
    // Longer names cannot be created in the decrypted folder.
    return toAnsi(name).size() <= 255;
}

} // namespace tvl::SessionFile
