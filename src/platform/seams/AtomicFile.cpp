/*
 * Writes one buffer, or several pieces in turn, to a file through QSaveFile, so the old file is
 * replaced only by a successful commit. On any failure the write is cancelled, and the reason goes
 * to *error when it is given.
 */
#include "AtomicFile.h"

#include <QSaveFile>

namespace tvl {

bool WriteFileAtomically(const QString& path, const QByteArray& bytes, bool ownerOnly, QString* error)
{
    return WriteFileAtomically(path, {QByteArrayView(bytes)}, ownerOnly, error);
}

bool WriteFileAtomically(const QString& path, std::initializer_list<QByteArrayView> pieces, bool ownerOnly,
                         QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (path.isEmpty())
        return fail(QStringLiteral("No file name was given."));
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return fail(f.errorString());
    // The mode is set on the save file before any byte is written to it.
    if (ownerOnly && !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        const QString why = f.errorString();
        f.cancelWriting();
        return fail(why);
    }
    qint64 total = 0;
    bool written = true;
    for (QByteArrayView piece : pieces) {
        written = written && f.write(piece.data(), piece.size()) == piece.size();
        total += piece.size();
    }
    // The size compared is the sum of the pieces: pieces of 10, 0 and 5 bytes must leave f.size()
    // at 15.
    if (!written || !f.flush() || f.size() != total) {
        const QString why = f.error() != QFileDevice::NoError
                                ? f.errorString()
                                : QStringLiteral("The file could not be written whole (is the disk full?).");
        f.cancelWriting();
        return fail(why);
    }
    if (!f.commit())
        return fail(f.errorString());
    return true;
}

} // namespace tvl
