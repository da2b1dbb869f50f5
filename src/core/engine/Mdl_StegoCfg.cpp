/*
 * Reads and writes the .tvlc companion of an image, which carries the six stegosystem settings
 * and, optionally, the string key. StegoConfigBytes lays the fields out at fixed offsets, and
 * SaveStegoConfig writes them owner-only in one atomic step. LoadStegoConfig checks the magic, the
 * version, every value and the key length before it changes anything; only then does it apply the
 * settings to Opts and save the options.
 */
#include "Mdl_StegoCfg.h"

#include "AtomicFile.h"

#include "Mdl_Main.h"
#include "Mdl_Opts.h"
#include "Mdl_Scan.h"
#include "Prompter.h"
#include "TextCodec.h"

#include <QFile>
#include <QFileInfo>

namespace tvl {

namespace {

// The key box holds at most 16384 characters of up to four bytes each; a longer stored key can
// only come from a damaged or forged file.
constexpr qint64 kMaxStoredKeyBytes = 16384 * 4;

// Magic (41 bytes) and version (5) end at 46; seven field bytes (SkipPeaks takes two) bring the
// key length to 53. Its four bytes bring the key to 57, and the three-byte end marker then makes
// kStegoCfgFixedSize 60.
constexpr int kFieldsOffset = 46;
constexpr int kKeyLengthOffset = 53;
constexpr int kKeyOffset = 57;

void say(const QString& text)
{
    prompter().message(text, MsgIcon::Exclamation);
}

} // namespace

QString GetStegoConfigPath(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // The first dot after the last slash ends the stem, so /a.b/photo.x.bmp gives /a.b/photo.tvlc;
    // with no slash, the search starts at 0.
    const qsizetype dot = path.indexOf(QLatin1Char('.'), slash + 1);
    if (dot < 0)
        return QString();
    return path.left(dot) + QStringLiteral(".tvlc");
}

QByteArray StegoConfigBytes(const ProgramOptions& o, const QString& stringKey)
{
    QByteArray out;
    out.append(kStegoCfgMagic.data(), kStegoCfgMagic.size());
    out.append(kStegoCfgVersion.data(), kStegoCfgVersion.size());
    out.append(char(o.Peak));
    out.append(char(o.Dir));
    // SkipPeaks is a 16-bit Boolean, 0 or 0xFFFF, written as two equal bytes; the reader refuses
    // any other pair.
    const char flag = o.SkipPeaks ? char(0xFF) : char(0);
    out.append(flag).append(flag);
    out.append(char(o.StartPt));
    out.append(char(o.StegoMethod));
    out.append(char(o.StegoStrength));
    // With SaveStringKey off, the length is 0 and no key bytes follow, so a later load leaves the
    // key box as it is.
    const QByteArray key = o.SaveStringKey ? toAnsi(stringKey) : QByteArray();
    const auto n = LongToBytes(qint32(key.size()));
    out.append(reinterpret_cast<const char*>(n.data()), 4);
    out.append(key);
    out.append(kStegoCfgEnd.data(), kStegoCfgEnd.size());
    return out;
}

QByteArray StegoConfigBytes(const QString& stringKey)
{
    return StegoConfigBytes(Opts, stringKey);
}

bool SaveStegoConfig(const QString& path, const QString& stringKey, QString* errorDescription)
{
    if (path.isEmpty())
        return false;
    // Owner only: the file can carry the string key.
    return WriteFileAtomically(path, StegoConfigBytes(stringKey), true, errorDescription);
}

bool LoadStegoConfig(const QString& path, QString& keyText, QString* errorDescription)
{
    // Only the empty file is worth a message; a missing file is the usual case of an image
    // without companion.
    const FileCheckResult check = CheckFile(path, false);
    if (check == FileEmpty) {
        // The message holds one underscore, which marks where the file name goes.
        const QStringList pieces = QString(kStegoCfgEmptyMsg).split(QLatin1Char('_'));
        say(pieces.at(0) + VisibleText(GetFileName(path)) + pieces.at(1));
    }
    if (check != FileOk)
        return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (errorDescription)
            *errorDescription = f.errorString();
        return false;
    }
    const qint64 size = f.size();
    // The magic is tested before the length of head, so a short file of another kind is reported
    // as invalid rather than as a wrong version.
    const QByteArray head = f.read(kKeyOffset);
    if (!head.startsWith(QByteArray(kStegoCfgMagic.data(), kStegoCfgMagic.size()))) {
        say(kStegoCfgInvalidMsg);
        return false;
    }
    if (head.mid(kStegoCfgMagic.size(), kStegoCfgVersion.size()) !=
        QByteArray(kStegoCfgVersion.data(), kStegoCfgVersion.size())) {
        say(kStegoCfgVersionMsg);
        return false;
    }
    if (head.size() < kKeyOffset) {
        say(kStegoCfgInvalidMsg);
        return false;
    }
    const auto* u = reinterpret_cast<const unsigned char*>(head.constData());
    const quint8 peak = u[kFieldsOffset];
    const quint8 dir = u[kFieldsOffset + 1];
    const quint16 skipPeaks = quint16(u[kFieldsOffset + 2] | (u[kFieldsOffset + 3] << 8));
    const quint8 startPt = u[kFieldsOffset + 4];
    const quint8 method = u[kFieldsOffset + 5];
    const quint8 strength = u[kFieldsOffset + 6];
    const qint32 n =
        qint32(quint32(u[kKeyLengthOffset]) | (quint32(u[kKeyLengthOffset + 1]) << 8) |
               (quint32(u[kKeyLengthOffset + 2]) << 16) | (quint32(u[kKeyLengthOffset + 3]) << 24));

    // The length is checked against what the file holds before anything is read by it.
    const bool lengthOk = n >= 0 && n <= kMaxStoredKeyBytes && qint64(kStegoCfgFixedSize) + n <= size;
    // These are the ranges validateOptions enforces, so a loaded file cannot put an out-of-range
    // index into Opts; Opts is touched only after every check passes.
    const bool valuesOk = peak <= 60 && method <= 30 && strength <= 10 &&
                          (skipPeaks == 0 || skipPeaks == 0xFFFF) && IsLegalScanPair(startPt, dir);
    if (!lengthOk || !valuesOk) {
        say(kStegoCfgInvalidMsg);
        return false;
    }
    const QByteArray key = f.read(n);
    const QByteArray end = f.read(kStegoCfgEnd.size());
    if (f.error() != QFileDevice::NoError) {
        if (errorDescription)
            *errorDescription = f.errorString();
        return false;
    }
    // A file that shrank after its size was taken yields a short key, and a wrong end marker means
    // the stored length did not match the content.
    if (key.size() != n || end != QByteArray(kStegoCfgEnd.data(), kStegoCfgEnd.size())) {
        say(kStegoCfgInvalidMsg);
        return false;
    }
    f.close();

    Opts.Peak = peak;
    Opts.Dir = dir;
    Opts.SkipPeaks = skipPeaks != 0;
    Opts.StartPt = startPt;
    Opts.StegoMethod = method;
    Opts.StegoStrength = strength;
    // An empty stored key leaves whatever the key box already holds.
    if (n > 0)
        keyText = fromAnsi(key);
    // The settings are in force either way; a failed save is said, not hidden.
    SaveOptionsOrSay();
    return true;
}

} // namespace tvl
