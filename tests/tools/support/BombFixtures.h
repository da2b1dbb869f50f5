#pragma once

// Hand-made archives whose directory claims more than their few bytes on disk: a member that
// inflates to gigabytes, and one block of data listed by many directory entries. The data is
// real deflate: one piece of zeros flushed so that it stands on its own, repeated.

#include <QByteArray>
#include <QFile>
#include <QList>

#include <zlib.h>

namespace tvl::test {

// Raw deflate data of `times` copies of `zeros` zero bytes, with the CRC-32 of what it unpacks to.
struct DeflatedZeros {
    QByteArray data;
    quint32 crc = 0;
    quint64 size = 0;
};

inline DeflatedZeros deflatedZeros(qsizetype zeros, int times)
{
    DeflatedZeros out;
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return out;
    const QByteArray input(zeros, '\0');
    QByteArray piece(qsizetype(deflateBound(&z, uLong(zeros))) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
    z.avail_in = uInt(input.size());
    z.next_out = reinterpret_cast<Bytef*>(piece.data());
    z.avail_out = uInt(piece.size());
    // A full flush leaves no reference to earlier data and ends on a byte, so the piece can be
    // repeated as it is.
    deflate(&z, Z_FULL_FLUSH);
    piece.truncate(piece.size() - qsizetype(z.avail_out));
    char tail[16];
    z.next_out = reinterpret_cast<Bytef*>(tail);
    z.avail_out = sizeof tail;
    deflate(&z, Z_FINISH);
    const QByteArray end(tail, qsizetype(sizeof tail - z.avail_out));
    deflateEnd(&z);

    out.data.reserve(piece.size() * times + end.size());
    for (int i = 0; i < times; ++i)
        out.data += piece;
    out.data += end;
    const uLong pieceCrc = crc32(0, reinterpret_cast<const Bytef*>(input.constData()), uInt(input.size()));
    uLong crc = 0;
    for (int i = 0; i < times; ++i)
        crc = crc32_combine(crc, pieceCrc, z_off_t(zeros));
    out.crc = quint32(crc);
    out.size = quint64(zeros) * quint64(times);
    return out;
}

namespace detail {

inline void put16(QByteArray& b, quint32 v)
{
    b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}
inline void put32(QByteArray& b, quint32 v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
inline void put64(QByteArray& b, quint64 v)
{
    put32(b, quint32(v));
    put32(b, quint32(v >> 32));
}

} // namespace detail

// An archive of one stored block of deflate data, listed under each of names by the central
// directory (all entries point at the one local header, which carries the first name). Sizes
// of 4 GB and more are written as ZIP64 fields.
inline bool writeBlockArchive(const QString& path, const DeflatedZeros& block, const QList<QByteArray>& names)
{
    using namespace detail;
    const bool zip64 = block.size >= 0xFFFFFFFFull || quint64(block.data.size()) >= 0xFFFFFFFFull;
    auto sizes = [&](QByteArray& b) {
        put32(b, block.crc);
        put32(b, zip64 ? 0xFFFFFFFFu : quint32(block.data.size()));
        put32(b, zip64 ? 0xFFFFFFFFu : quint32(block.size));
    };
    auto extra = [&](QByteArray& b) {
        if (!zip64)
            return;
        put16(b, 0x0001);
        put16(b, 16);
        put64(b, block.size);
        put64(b, quint64(block.data.size()));
    };
    const quint32 extraLength = zip64 ? 20 : 0;
    const quint32 version = zip64 ? 45 : 20;

    QByteArray out;
    put32(out, 0x04034b50);
    put16(out, version);
    put16(out, 0);      // flags
    put16(out, 8);      // deflate
    put16(out, 0);      // time
    put16(out, 0x0021); // 1980-01-01
    sizes(out);
    put16(out, quint32(names.first().size()));
    put16(out, extraLength);
    out += names.first();
    extra(out);
    out += block.data;

    const quint32 directoryAt = quint32(out.size());
    for (const QByteArray& name : names) {
        put32(out, 0x02014b50);
        put16(out, 0x0300 | version); // made on Unix
        put16(out, version);
        put16(out, 0);
        put16(out, 8);
        put16(out, 0);
        put16(out, 0x0021);
        sizes(out);
        put16(out, quint32(name.size()));
        put16(out, extraLength);
        put16(out, 0); // comment
        put16(out, 0); // disk
        put16(out, 0); // internal attributes
        put32(out, (0100644u) << 16);
        put32(out, 0); // the one local header
        out += name;
        extra(out);
    }
    const quint32 directorySize = quint32(out.size()) - directoryAt;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, quint32(names.size()));
    put16(out, quint32(names.size()));
    put32(out, directorySize);
    put32(out, directoryAt);
    put16(out, 0);

    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(out) == out.size();
}

} // namespace tvl::test
