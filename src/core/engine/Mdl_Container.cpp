/*
 * Builds a container of files (per record: a 4-byte little-endian name length, the name, a 4-byte
 * data length and the data, then an end marker), feeds it out as '0'/'1' code bits, gathers
 * written bits, decodes them back to bytes, and validates and unpacks the container into files.
 * FeedSource keeps the container as pieces, either held bytes or ranges of files left on disk, and
 * its Reader hands them out a chunk at a time. PackedCodes maps each byte to a code of L bits and
 * back. WorkFiles carries the shared state between calls: BuildFeedData or SetFeedContainer, then
 * ReadFeedBits until it returns -1, then CloseFeed; on the other side WriteBits, ClosePlaceData,
 * DecodeBits, then UnpackContainer.
 */
#include "Mdl_Container.h"

#include "AutoRename.h"
#include "Mdl_Engine.h"
#include "MemoryAdvice.h"
#include "TextCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <unistd.h>
#include <utility>

namespace tvl {

namespace {

// Codes of up to 20 bits decode through a direct table of 2^L entries (at most 1,048,576 bytes);
// longer codes go through a binary search.
constexpr int kDirectLimit = 20;
// The step by which appendSource grows past a file's stated size, and the largest single write in
// WriteContainerFiles.
constexpr qint64 kCopyChunk = 1 << 16;
// Files from this size up stay where they are until the embedding reads them; smaller ones are
// read into the container at once, which costs less than opening them again during the scan.
qint64 g_streamFrom = qint64(1) << 20;

QString unreadable(const QString& path, const QFile& f)
{
    return QStringLiteral("The file %1 could not be read: %2").arg(path, f.errorString());
}

// The error pointer is optional; a null one means the caller only wants the result.
void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// Least significant byte first, so 258 becomes 02 01 00 00; a negative value is stored as its
// two's-complement bit pattern.
void appendLong(QByteArray& out, qint32 v)
{
    const quint32 u = quint32(v);
    const char b[4] = {char(u & 0xFF), char((u >> 8) & 0xFF), char((u >> 16) & 0xFF), char((u >> 24) & 0xFF)};
    out.append(b, 4);
}

// Byte by byte, so the result depends neither on alignment nor on the host's byte order.
qint32 readLong(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return qint32(quint32(u[0]) | (quint32(u[1]) << 8) | (quint32(u[2]) << 16) | (quint32(u[3]) << 24));
}

// Packs L characters of a chunk; false when one of them is not '0' or '1'.
bool packChunk(const char* chunk, int length, quint64& value)
{
    // Character i sets bit i, so the chunk "10" packs to 1 and "01" to 2. Callers only pass
    // lengths of at most 64.
    quint64 v = 0;
    unsigned bad = 0;
    for (int i = 0; i < length; ++i) {
        const unsigned c = static_cast<unsigned char>(chunk[i]);
        // Clearing the low bit turns '0' (0x30) and '1' (0x31) into 0x30, and the XOR leaves 0
        // only for those: '2' (0x32) leaves 2. Every character is checked without an early exit.
        bad |= (c & 0xFEu) ^ 0x30u;
        v |= quint64(c & 1u) << i;
    }
    value = v;
    return bad == 0;
}

// Checks the stored name of a row and opens its file; at: where its record would start in the
// container. False with a reason when the name cannot be stored, the file cannot be opened, or
// the record would take the container past what its lengths can describe.
bool openSource(const ContentsSource& row, qint64 at, QByteArray& name, QFile& f, qint64& size,
                QString* error)
{
    name = toAnsi(row.Name);
    if (!IsStorableName(name)) {
        setError(error, QStringLiteral("The file name \"%1\" cannot be stored.").arg(VisibleText(row.Name)));
        return false;
    }
    f.setFileName(row.Path);
    if (!f.open(QIODevice::ReadOnly)) {
        setError(error, unreadable(row.Path, f));
        return false;
    }
    size = f.size();
    // A record takes its name, its data and 8 bytes of lengths, and every offset in the container
    // must fit in qint32 as ValidateContainer reads it. With at = 100, a 5-byte name and 1000
    // bytes of data, the record ends at byte 1113.
    if (size > std::numeric_limits<qint32>::max() ||
        at + size + name.size() + 8 > std::numeric_limits<qint32>::max()) {
        setError(error, QStringLiteral("The file %1 is too large to be hidden.").arg(row.Path));
        return false;
    }
    return true;
}

// Appends the record of a row to container, whose first byte lies `before` bytes into the
// whole container.
bool appendSource(const ContentsSource& row, QByteArray& container, QString* error, qint64 before = 0)
{
    QByteArray name;
    QFile f;
    qint64 size = 0;
    if (!openSource(row, before + container.size(), name, f, size, error))
        return false;
    container.reserve(container.size() + name.size() + 8 + qsizetype(size));
    appendLong(container, qint32(name.size()));
    container.append(name);
    // A zero placeholder length, patched once the real count of bytes read is known.
    const qsizetype lengthAt = container.size();
    appendLong(container, 0);
    // The length is what was actually read, so a file that changes meanwhile cannot leave a
    // record whose length disagrees with its data.
    // The file is read straight into the container: room for what it said it holds, then a
    // chunk at a time should it have grown meanwhile.
    const qsizetype dataAt = container.size();
    // The most data bytes this record may hold so that the whole container, including `before`,
    // stays within qint32.
    const qint64 limit = std::numeric_limits<qint32>::max() - before - qint64(dataAt);
    qint64 got = 0;
    for (;;) {
        // Room for the rest of the stated size, or at least one 64 KiB chunk once the file has
        // outgrown it. It is never more than one byte past the limit, so an oversized file shows
        // as got > limit without being read whole.
        const qint64 room = std::min(std::max<qint64>(size - got, kCopyChunk), limit - got + 1);
        container.resize(dataAt + qsizetype(got + room));
        const qint64 n = f.read(container.data() + dataAt + got, room);
        if (n < 0) {
            container.resize(dataAt + qsizetype(got));
            setError(error, unreadable(row.Path, f));
            return false;
        }
        got += n;
        if (got > limit) {
            container.resize(dataAt);
            setError(error, QStringLiteral("The file %1 is too large to be hidden.").arg(row.Path));
            return false;
        }
        // A read of 0 means end of file. Reaching the stated size also ends the loop when the file
        // is at its end; a short read loops again.
        if (n == 0 || (got >= size && f.atEnd()))
            break;
    }
    // Drops the spare room of the last read.
    container.resize(dataAt + qsizetype(got));
    QByteArray len;
    appendLong(len, qint32(got));
    std::memcpy(container.data() + lengthAt, len.constData(), 4);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------

namespace {
// Large enough that the reads cost little beside the scan, small enough to stay in the cache.
constexpr qint64 kFeedChunk = qint64(1) << 16;

QString changed(const QString& path)
{
    return QStringLiteral("The file %1 changed while it was being encrypted.").arg(path);
}
} // namespace

FeedSource::FeedSource() = default;
FeedSource::~FeedSource() = default;
FeedSource::FeedSource(FeedSource&&) noexcept = default;
FeedSource& FeedSource::operator=(FeedSource&&) noexcept = default;

// Rewinding drops any open file and the reading position along with the pieces.
void FeedSource::clear()
{
    m_pieces.clear();
    m_size = 0;
    rewind();
}

void FeedSource::append(const QByteArray& bytes)
{
    // Empty pieces are not kept: the Reader returns a held piece as one span, and an empty span
    // tells the caller the feed has ended.
    if (bytes.isEmpty())
        return;
    m_pieces.push_back({bytes, QString(), bytes.size()});
    m_size += bytes.size();
}

void FeedSource::appendFile(const QString& path, qint64 length)
{
    // A length of 0 or less would feed nothing, so no piece is kept for it.
    if (length <= 0)
        return;
    m_pieces.push_back({QByteArray(), path, length});
    m_size += length;
}

void FeedSource::rewind()
{
    // A fresh Reader starts again at the first piece with no file open.
    m_reader = Reader();
}

void FeedSource::close()
{
    // Only the file handle goes; At and Done stay, so the next call reopens the file and seeks to
    // Done.
    m_reader.File.reset();
}

// The span points into a held piece or into the shared buffer and is valid only until the next
// call.
std::span<const quint8> FeedSource::next()
{
    return m_reader.next(m_pieces, m_buffer);
}

void FeedSource::Reader::fail(const QString& why)
{
    // Once Error is set the loop in next() stops, and every call returns an empty span until
    // rewind.
    Error = why;
    File.reset();
}

std::span<const quint8> FeedSource::Reader::next(const std::vector<FeedSource::Piece>& pieces,
                                                 std::unique_ptr<quint8[]>& buffer)
{
    // An empty result means either the end or a failure, told apart by Error. A held piece comes
    // out whole in one call, a file piece at most 64 KiB per call.
    while (Error.isEmpty() && At < pieces.size()) {
        const FeedSource::Piece& p = pieces[At];
        if (p.Path.isEmpty()) {
            // For a held piece, Done == 0 means not yet given; setting it to the length lets the
            // next call move on.
            if (Done == 0) {
                Done = p.Length;
                return {reinterpret_cast<const quint8*>(p.Bytes.constData()), std::size_t(p.Length)};
            }
        } else {
            if (!File) {
                File = std::make_unique<QFile>(p.Path);
                if (!File->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
                    fail(unreadable(p.Path, *File));
                    break;
                }
                // Resumes a file closed midway at the byte it had reached.
                if (Done > 0 && !File->seek(Done)) {
                    fail(unreadable(p.Path, *File));
                    break;
                }
            }
            if (Done < p.Length) {
                if (!buffer)
                    buffer.reset(new quint8[std::size_t(kFeedChunk)]);
                const qint64 n =
                    File->read(reinterpret_cast<char*>(buffer.get()), std::min(kFeedChunk, p.Length - Done));
                // A file shorter now than when the feed was built reads 0 early and counts as
                // changed.
                if (n <= 0) {
                    fail(n < 0 ? unreadable(p.Path, *File) : changed(p.Path));
                    break;
                }
                Done += n;
                return {buffer.get(), std::size_t(n)};
            }
            // All it held when the feed was built has gone in; holding more now, it is not the
            // file whose length the record gives.
            char extra = 0;
            // Tries to read one more byte: any byte found, or a read error, fails the feed.
            if (const qint64 more = File->read(&extra, 1); more != 0) {
                fail(more < 0 ? unreadable(p.Path, *File) : changed(p.Path));
                break;
            }
            File.reset();
        }
        // Moves on to the next piece with nothing of it read yet.
        ++At;
        Done = 0;
    }
    return {};
}

// Uses a Reader of its own, so the feed's reading position is left as it was. On a read failure
// the partial bytes are dropped and an empty array is returned.
QByteArray FeedSource::bytes(QString* error) const
{
    QByteArray out;
    // The whole container must stay below qint32's maximum, as its stored lengths require.
    if (m_size >= std::numeric_limits<qint32>::max()) {
        setError(error, QStringLiteral("The Contents are too large to be hidden."));
        return out;
    }
    ReserveLargeBytes(out, qsizetype(m_size));
    Reader reader;
    std::unique_ptr<quint8[]> buffer;
    for (auto chunk = reader.next(m_pieces, buffer); !chunk.empty(); chunk = reader.next(m_pieces, buffer))
        out.append(reinterpret_cast<const char*>(chunk.data()), qsizetype(chunk.size()));
    if (!reader.Error.isEmpty()) {
        setError(error, reader.Error);
        return QByteArray();
    }
    return out;
}

// Each byte b gets its code as bits, m_words 64-bit words per byte, with bit i set where character
// i of the code is '1'. With L = 3 the code "110" gives bits 0b011 = 3. The lookup built
// afterwards depends on L.
void PackedCodes::load(const KeyTable& table)
{
    m_length = table.codeLength();
    m_words = (m_length + 63) / 64;
    // Resized to 256 codes even when L is 0, in which case everything stays zero.
    m_bits.assign(std::size_t(256) * m_words, 0);
    m_direct.clear();
    m_sorted.clear();
    m_texts.clear();
    if (m_length <= 0)
        return;
    QByteArray text;
    for (int b = 0; b < 256; ++b) {
        text.clear();
        table.appendCode(b, text);
        quint64* w = m_bits.data() + std::size_t(b) * m_words;
        for (int i = 0; i < m_length && i < text.size(); ++i)
            if (text[i] == '1')
                w[i >> 6] |= quint64(1) << (i & 63);
        if (m_length > 64)
            m_texts.emplace_back(text, quint8(b));
        if (m_length == 8)
            m_byteCodes[std::size_t(b)] = quint8(w[0]);
    }
    // The loop runs from 255 down to 0 so that a lower byte overwrites a higher one holding the
    // same code.
    if (m_length <= kDirectLimit) {
        m_direct.assign(std::size_t(1) << m_length, 0);
        // Codes are unique; should two be equal anyway, the lower byte wins as a linear search would.
        for (int b = 255; b >= 0; --b)
            m_direct[std::size_t(code(b)[0])] = quint8(b);
    } else if (m_length <= 64) {
        // Pairs of packed code and byte, sorted by code for the lower_bound in decodeValue.
        for (int b = 255; b >= 0; --b)
            m_sorted.emplace_back(code(b)[0], quint8(b));
        std::stable_sort(m_sorted.begin(), m_sorted.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    } else {
        // Texts of codes longer than 64 bits, sorted by text for the lower_bound in decode.
        std::stable_sort(m_texts.begin(), m_texts.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }
}

// v must be packed as load packs codes. A value matching no code gives 0, the same as byte 0.
quint8 PackedCodes::decodeValue(quint64 v) const
{
    if (m_length <= 0 || m_length > 64)
        return 0;
    if (m_length <= kDirectLimit) {
        // Only the low L bits index the table.
        return m_direct[std::size_t(v & ((quint64(1) << m_length) - 1))];
    }
    auto it = std::lower_bound(m_sorted.begin(), m_sorted.end(), v,
                               [](const auto& e, quint64 key) { return e.first < key; });
    return (it != m_sorted.end() && it->first == v) ? it->second : 0;
}

// Reads exactly m_length characters at chunk. A chunk holding anything besides '0' and '1', or
// matching no code, decodes to 0.
quint8 PackedCodes::decode(const char* chunk) const
{
    if (m_length <= 0)
        return 0;
    if (m_length <= 64) {
        quint64 v = 0;
        return packChunk(chunk, m_length, v) ? decodeValue(v) : 0;
    }
    const QByteArray key = QByteArray::fromRawData(chunk, m_length);
    auto it = std::lower_bound(m_texts.begin(), m_texts.end(), key,
                               [](const auto& e, const QByteArray& k) { return e.first < k; });
    return (it != m_texts.end() && it->first == key) ? it->second : 0;
}

// ---------------------------------------------------------------------------------------------

QByteArray WorkFiles::feedData() const
{
    // One character per code bit, L per byte: a 10-byte container with L = 8 gives 80 characters.
    // Feed.bytes is called without an error pointer, so a failed read leaves the text empty.
    QByteArray out;
    if (!FeedPresent)
        return out;
    const int L = Codes.length();
    const QByteArray container = Feed.bytes();
    out.reserve(container.size() * L);
    for (char c : container) {
        const int b = static_cast<unsigned char>(c);
        for (int i = 0; i < L; ++i)
            out.append(Codes.bit(b, i) ? '1' : '0');
    }
    return out;
}

// FeedExhausted is kept here; only deleteAll clears it.
void WorkFiles::deleteFeedData()
{
    Feed.clear();
    FeedPresent = false;
    FeedOpen = false;
    FeedLength = 0;
    FeedPos = 0;
    FeedChunk = {};
    FeedChunkAt = 0;
}

void WorkFiles::deletePlaceData()
{
    PlaceData = QByteArray();
    PlaceOpen = false;
    PlacePresent = false;
}

void WorkFiles::deletePlaceData2()
{
    PlaceData2 = QByteArray();
    PlaceData2Present = false;
}

void WorkFiles::deleteAll()
{
    deleteFeedData();
    FeedExhausted = false;
    deletePlaceData();
    deletePlaceData2();
}

// ---------------------------------------------------------------------------------------------

bool IsStorableName(const QByteArray& name)
{
    // A name passing these checks has no separator, drive colon or NUL, so dir.filePath joins it
    // as one entry of the directory.
    if (name.isEmpty() || name.size() > kMaxStoredNameBytes)
        return false;
    if (name == "." || name == "..")
        return false;
    for (char c : name)
        if (c == '\\' || c == '/' || c == ':' || c == '\0')
            return false;
    return true;
}

namespace {

// The container's source for the included rows of the two lists: the files of streamFrom bytes
// and more are left in place, the records of the others are read into held pieces. False with
// a reason as BuildContainer gives it.
bool buildSource(const std::vector<ContentsSource>& list0, const std::vector<ContentsSource>& list1,
                 qint64 streamFrom, FeedSource& source, QString* error)
{
    // Records of small files gather in held, which goes into the source whole before each
    // large file's data and at the end; it is sized once for all of them.
    QByteArray held;
    // The estimate counts the end marker, name plus 8 bytes per row, and the data of the files
    // read into held. It uses the sizes on disk now, so it only guides the reservation.
    qint64 heldExpected = kEndMarkerLength;
    for (const auto* list : {&list0, &list1})
        for (const ContentsSource& row : *list)
            if (row.Included) {
                const qint64 size = QFileInfo(row.Path).size();
                heldExpected += toAnsi(row.Name).size() + 8 + (size < streamFrom ? size : 0);
            }
    // No reservation at all when the estimate reaches qint32's limit.
    if (heldExpected < std::numeric_limits<qint32>::max())
        ReserveLargeBytes(held, qsizetype(heldExpected));
    for (const auto* list : {&list0, &list1})
        for (const ContentsSource& row : *list) {
            if (!row.Included)
                continue;
            const QFileInfo info(row.Path);
            // Anything that is not a regular file, or is smaller than streamFrom, is read into
            // held now.
            if (!info.isFile() || info.size() < streamFrom) {
                // source.size() is the offset of held within the container, so openSource's limit
                // counts every byte before this record.
                if (!appendSource(row, held, error, source.size()))
                    return false;
                continue;
            }
            QByteArray name;
            QFile f;
            qint64 size = 0;
            // The record begins after everything in source and held.
            if (!openSource(row, source.size() + held.size(), name, f, size, error))
                return false;
            appendLong(held, qint32(name.size()));
            held.append(name);
            // The length written is the size at opening; the Reader later fails with "changed" if
            // the file no longer holds exactly that many bytes.
            appendLong(held, qint32(size));
            // The gathered records go in before this file's data, which keeps the records in list
            // order; held starts empty for the next ones.
            source.append(std::exchange(held, QByteArray()));
            source.appendFile(row.Path, size);
        }
    held.append(kEndMarker, kEndMarkerLength);
    source.append(held);
    return true;
}

} // namespace

bool BuildContainer(const std::vector<ContentsSource>& list0, const std::vector<ContentsSource>& list1,
                    QByteArray& container, QString* error)
{
    FeedSource source;
    // With the threshold at the maximum every file is read into held, so the source holds only
    // bytes.
    if (!buildSource(list0, list1, std::numeric_limits<qint64>::max(), source, error))
        return false;
    container = source.bytes();
    return true;
}

void SetFeedContainer(WorkFiles& work, const QByteArray& container, const KeyTable& table)
{
    // Drops any earlier feed and its reading state before the new container is fed as given.
    work.deleteFeedData();
    work.Codes.load(table);
    work.Feed.append(container);
    work.FeedPresent = true;
}

void SetStreamedFilesFrom(qint64 bytes)
{
    // At least 1: with 1, only empty files are read into the container ahead of time.
    g_streamFrom = std::max<qint64>(bytes, 1);
}

qint16 BuildFeedData(WorkFiles& work, const std::vector<ContentsSource>& list0,
                     const std::vector<ContentsSource>& list1, QString* error, const KeyTable& table)
{
    // The old feed is dropped first, so after a failure FeedPresent stays false.
    work.deleteFeedData();
    FeedSource source;
    if (!buildSource(list0, list1, g_streamFrom, source, error))
        return 1;
    work.Codes.load(table);
    work.Feed = std::move(source);
    work.FeedPresent = true;
    return 0;
}

namespace {
// The feed byte at index i of a channel reading forward; 0 past the end of what could be read.
int feedByteAt(WorkFiles& work, qint64 i)
{
    // Moves only forward through the chunks: an index before FeedChunkAt cannot be served. With a
    // 65536-byte chunk at 0, i = 70000 fetches the next chunk and reads its byte 4464.
    while (i >= work.FeedChunkAt + qint64(work.FeedChunk.size())) {
        work.FeedChunkAt += qint64(work.FeedChunk.size());
        work.FeedChunk = work.Feed.next();
        if (work.FeedChunk.empty())
            return 0;
    }
    // Past the end, or after a read failure, the loop returns 0; the failure text stays in the
    // feed's reader.
    return work.FeedChunk[std::size_t(i - work.FeedChunkAt)];
}
} // namespace

// Returns n - 1 (0 to 2) after writing n bits to buffer, -1 when the feed runs out, and -2 on each
// later call until deleteAll.
qint16 ReadFeedBits(WorkFiles& work, int count, QByteArray& buffer)
{
    if (work.FeedExhausted)
        return -2;
    // The first call after CloseFeed starts the feed again from its first byte.
    if (!work.FeedOpen) {
        work.FeedOpen = true;
        work.FeedLength = work.feedSize();
        work.FeedPos = 0;
        work.Feed.rewind();
        work.FeedChunk = {};
        work.FeedChunkAt = 0;
    }
    const qint64 remaining = work.FeedLength - work.FeedPos;
    // A count below 1 ends the feed just as running out does.
    if (remaining <= 0 || count < 1) {
        work.FeedOpen = false;
        work.FeedLength = 0;
        work.FeedExhausted = true;
        return -1;
    }
    // At most 3 bits per call.
    const int n = int(std::min<qint64>(std::min(count, 3), remaining));
    buffer.resize(n);
    const int L = work.Codes.length();
    for (int i = 0; i < n; ++i) {
        const qint64 pos = work.FeedPos + i;
        // FeedPos counts bits: with L = 8, position 19 is bit 3 of feed byte 2.
        buffer[i] = work.Codes.bit(feedByteAt(work, pos / L), int(pos % L)) ? '1' : '0';
    }
    work.FeedPos += n;
    return qint16(n - 1);
}

// Leaves FeedExhausted alone, so the next ReadFeedBits reopens the feed from its start.
void CloseFeed(WorkFiles& work)
{
    work.FeedOpen = false;
    work.FeedLength = 0;
    work.FeedChunk = {};
    work.FeedChunkAt = 0;
    work.Feed.close();
}

// The characters are appended as given, with no check; DecodeBits turns any chunk holding a
// character besides '0' or '1' into 0.
qint16 WriteBits(WorkFiles& work, const char* data, qsizetype n)
{
    if (!work.PlaceOpen) {
        work.PlaceOpen = true;
        work.PlacePresent = true;
    }
    work.PlaceData.append(data, n);
    return 0;
}

qint16 WriteBits(WorkFiles& work, const QByteArray& buffer)
{
    return WriteBits(work, buffer.constData(), buffer.size());
}

// Only marks the data closed; the bits gathered so far are kept.
void ClosePlaceData(WorkFiles& work)
{
    work.PlaceOpen = false;
}

qint16 DecodeBits(WorkFiles& work, const PackedCodes& codes)
{
    const int L = codes.length();
    if (L < 1)
        return 1;
    const QByteArray& in = work.PlaceData;
    // A trailing part shorter than L is dropped: 20 characters with L = 8 give 2 bytes.
    const qsizetype chunks = in.size() / L;
    QByteArray out(chunks, Qt::Uninitialized);
    const char* p = in.constData();
    char* o = out.data();
    for (qsizetype i = 0; i < chunks; ++i, p += L)
        o[i] = char(codes.decode(p));
    work.PlaceData2 = std::move(out);
    work.PlaceData2Present = true;
    return 0;
}

qint16 DecodeBits(WorkFiles& work, qint32 L, const KeyTable& table)
{
    PackedCodes codes;
    codes.load(table);
    if (L < 1)
        return 1;
    // The length is checked against the loaded table's own code length.
    if (L != codes.length()) {
        // No code of the table has this length, so every chunk decodes to 0.
        const qsizetype chunks = work.PlaceData.size() / L;
        work.PlaceData2 = QByteArray(chunks, '\0');
        work.PlaceData2Present = true;
        return 0;
    }
    return DecodeBits(work, codes);
}

// ---------------------------------------------------------------------------------------------

bool ValidateContainer(const QByteArray& container, std::vector<ContainerRecord>* records, QString* error)
{
    // Walks the records from the start. After each record's data at least 4 bytes must remain;
    // either they begin the end marker, or they are read as the next record's name length.
    const qint64 size = container.size();
    const char* base = container.constData();
    qint64 pos = 0;
    std::vector<ContainerRecord> found;
    // Duplicate names are renamed: two records named a.txt become a.txt and a_0.txt.
    AutoRenamer names;
    auto fail = [&](const QString& why) {
        setError(error, why);
        return false;
    };
    for (;;) {
        if (size - pos < 4)
            return fail(QStringLiteral("The data ends before the end marker."));
        const qint32 nameLength = readLong(base + pos);
        pos += 4;
        if (nameLength < 0)
            return fail(QStringLiteral("A name length is negative."));
        if (nameLength > size - pos)
            return fail(QStringLiteral("A name runs past the end of the data."));
        if (nameLength > kMaxStoredNameBytes)
            return fail(QStringLiteral("A stored name is longer than a file name may be."));
        const QByteArray rawName(base + pos, nameLength);
        pos += nameLength;
        if (!IsStorableName(rawName))
            return fail(QStringLiteral("A stored name cannot be used as a file name."));
        if (size - pos < 4)
            return fail(QStringLiteral("The data ends before the end marker."));
        const qint32 dataLength = readLong(base + pos);
        pos += 4;
        if (dataLength < 0)
            return fail(QStringLiteral("A data length is negative."));
        if (dataLength > size - pos)
            return fail(QStringLiteral("A file runs past the end of the data."));
        ContainerRecord rec;
        rec.Name = names.claim(fromAnsi(rawName));
        // A name read as Windows-1252 or renamed can outgrow what a file name may hold.
        if (!IsStorableName(toAnsi(rec.Name)))
            return fail(QStringLiteral("A stored name cannot be used as a file name."));
        // The offset points into this container, so the records are only good with the same array.
        rec.DataOffset = pos;
        rec.DataLength = dataLength;
        found.push_back(std::move(rec));
        pos += dataLength;
        if (size - pos < 4)
            return fail(QStringLiteral("The data ends before the end marker."));
        if (std::memcmp(base + pos, kEndMarker, kEndMarkerLength) == 0)
            break;
    }
    // The records are given out only when the whole container checks out.
    if (records)
        *records = std::move(found);
    return true;
}

UnpackStatus WriteContainerFiles(const QByteArray& container, const std::vector<ContainerRecord>& records,
                                 const QString& decryptedDir, std::vector<ContentsEntry>& list1,
                                 QString* error, OperationHost* host)
{
    // Any failure removes every file created so far and empties list1.
    list1.clear();
    list1.reserve(records.size());
    std::vector<QString> written;
    written.reserve(records.size());
    const QDir dir(decryptedDir);
    auto undo = [&](UnpackStatus status, const QString& why) {
        for (const QString& path : written)
            QFile::remove(path);
        list1.clear();
        setError(error, why);
        return status;
    };
    // Progress counts bytes, each file weighing one byte more than its data, so a container of
    // many empty files moves the bar as well as one large file does.
    qint64 total = 0;
    // Records of 0 and 99 bytes give a total of 101.
    for (const ContainerRecord& rec : records)
        total += rec.DataLength + 1;
    qint64 done = 0;
    auto step = [&](qint64 bytes) {
        done += bytes;
        if (!host)
            return true;
        host->progress(int(done * kUnpackProgressSteps / std::max<qint64>(total, 1)));
        return host->keepGoing();
    };
    auto systemError = [] { return QString::fromLocal8Bit(std::strerror(errno)); };
    for (const ContainerRecord& rec : records) {
        list1.push_back({rec.Name, rec.DataLength});
        const QString path = dir.filePath(rec.Name);
        const QByteArray native = QFile::encodeName(path);
        // The file is made anew, never opened through whatever lies at the name (a link
        // included): it is created exclusively, and an old entry in the way is removed first.
        // Plain system calls, since a container can hold thousands of small files.
        constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
        // O_EXCL fails on an existing entry rather than writing through it.
        int fd = ::open(native.constData(), kFlags, 0666);
        // The old entry is removed and creation tried once more; a second failure is an error.
        if (fd < 0 && errno == EEXIST) {
            ::unlink(native.constData());
            fd = ::open(native.constData(), kFlags, 0666);
        }
        if (fd < 0)
            return undo(
                UnpackStatus::WriteFailed,
                QStringLiteral("The file %1 could not be created: %2").arg(VisibleText(path), systemError()));
        // Recorded right after creation, so undo also removes a file left half written.
        written.push_back(path);
        const char* p = container.constData() + rec.DataOffset;
        for (qint64 left = rec.DataLength; left > 0;) {
            const ssize_t n = ::write(fd, p, size_t(std::min(left, kCopyChunk)));
            // An interrupted write is simply retried.
            if (n < 0 && errno == EINTR)
                continue;
            // A write of 0 bytes is treated as a failure, which keeps the loop from running
            // forever.
            if (n <= 0) {
                const QString why = n < 0 ? systemError() : QStringLiteral("nothing could be written");
                ::close(fd);
                return undo(
                    UnpackStatus::WriteFailed,
                    QStringLiteral("The file %1 could not be written: %2").arg(VisibleText(path), why));
            }
            p += n;
            left -= n;
            // Progress after each write; an abort from the host undoes everything written so far.
            if (!step(n)) {
                ::close(fd);
                return undo(UnpackStatus::Aborted, QString());
            }
        }
        // A failed close counts as a failed write, since data may not have reached the file.
        if (::close(fd) != 0)
            return undo(
                UnpackStatus::WriteFailed,
                QStringLiteral("The file %1 could not be written: %2").arg(VisibleText(path), systemError()));
        // The extra byte each file weighs, counted once the file is closed.
        if (!step(1))
            return undo(UnpackStatus::Aborted, QString());
    }
    return UnpackStatus::Done;
}

// Unpacks the decoded bytes in PlaceData2 with no host, so there is no progress and no abort.
bool UnpackContainer(WorkFiles& work, const QString& decryptedDir, std::vector<ContentsEntry>& list1,
                     QString* error)
{
    std::vector<ContainerRecord> records;
    if (!ValidateContainer(work.PlaceData2, &records, error))
        return false;
    return WriteContainerFiles(work.PlaceData2, records, decryptedDir, list1, error) == UnpackStatus::Done;
}

} // namespace tvl
