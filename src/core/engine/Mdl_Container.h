#pragma once

#include "Mdl_Key.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <array>
#include <memory>
#include <span>
#include <vector>

class QFile;

namespace tvl {

// The contents container: per file a 4-byte name length N, N name bytes, a 4-byte data length D
// and D data bytes (little-endian signed), closed by the end marker "#EoF".
inline constexpr char kEndMarker[] = "#EoF";
inline constexpr int kEndMarkerLength = 4;
// A stored name longer than this cannot be a file name on this system.
inline constexpr int kMaxStoredNameBytes = 255;

// One row of a contents list as the container needs it. List 0: Name = the row's text, Path =
// its source path, Included = checked. List 1: Name = the row's text, Path = the decrypted
// folder & "/" & the name, Included = kept (Tag 0).
struct ContentsSource {
    QString Name;
    QString Path;
    bool Included = true;
};

// One file unpacked from a container: the row list 1 gets (its size column is
// FormatThousands(Size)).
struct ContentsEntry {
    QString Name;
    qint64 Size = 0;
};

// The key table's codes as bits, taken once per operation so the hot loops do no text work.
// Bit i of a code (its i-th character) is bit i % 64 of word i / 64.
class PackedCodes {
public:
    void load(const KeyTable& table);
    int length() const { return m_length; }
    int words() const { return m_words; }
    const quint64* code(int b) const { return m_bits.data() + std::size_t(b) * m_words; }
    bool bit(int b, int i) const { return (code(b)[i >> 6] >> (i & 63)) & 1; }

    // The byte whose code equals the L characters at chunk; 0 when none does (a character other
    // than '0'/'1' matches nothing).
    quint8 decode(const char* chunk) const;
    // The same for a code of at most 64 bits already packed (bit i = character i).
    quint8 decodeValue(quint64 value) const;
    // For codes of up to 20 bits: the byte of every code value (0 for none, as decodeValue gives
    // it), else nullptr.
    const quint8* directTable() const { return m_direct.empty() ? nullptr : m_direct.data(); }
    // For 8-bit codes: the code of every byte, one byte each; else nullptr.
    const quint8* byteCodes() const { return m_length == 8 ? m_byteCodes.data() : nullptr; }

private:
    int m_length = 0;
    int m_words = 0;
    std::vector<quint64> m_bits;
    std::vector<quint8> m_direct;                       // L <= 20: code value -> byte, 0 none
    std::array<quint8, 256> m_byteCodes{};              // L == 8: byte -> code
    std::vector<std::pair<quint64, quint8>> m_sorted;   // 20 < L <= 64: sorted (value, byte)
    std::vector<std::pair<QByteArray, quint8>> m_texts; // L > 64: sorted (text, byte)
};

// The container's bytes in order, as the embedding reads them: bytes held in memory and, for
// large contents files, records whose data stays in the file and is read as the scan reaches
// it. A payload is then never copied whole into memory made for it alone, which on a machine
// that charges for every first touch of memory costs more than the embedding itself.
class FeedSource {
public:
    FeedSource();
    ~FeedSource();
    FeedSource(FeedSource&&) noexcept;
    FeedSource& operator=(FeedSource&&) noexcept;

    void clear();
    void append(const QByteArray& bytes);
    // length bytes of the file at path, which held that many when this was called.
    void appendFile(const QString& path, qint64 length);
    qint64 size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }

    // Reading from the first byte: each call gives the next bytes (valid until the next call),
    // nothing at the end or once a file could not be read or no longer holds what it held;
    // error() then says which and why.
    void rewind();
    std::span<const quint8> next();
    const QString& error() const { return m_reader.Error; }
    // Lets go of the file being read (reading can start again with rewind()).
    void close();

    // The whole container, read apart from the sequential reading; empty with a reason when a
    // file cannot be read as it was.
    QByteArray bytes(QString* error = nullptr) const;

private:
    struct Piece {
        QByteArray Bytes;
        QString Path; // empty: the piece is Bytes
        qint64 Length = 0;
    };
    // Where a reading of the pieces has got to; bytes() makes one of its own.
    struct Reader {
        std::size_t At = 0; // the piece being read
        qint64 Done = 0;    // bytes of the current piece given out
        std::unique_ptr<QFile> File;
        QString Error;
        std::span<const quint8> next(const std::vector<FeedSource::Piece>& pieces,
                                     std::unique_ptr<quint8[]>& buffer);
        void fail(const QString& why);
    };

    std::vector<Piece> m_pieces;
    qint64 m_size = 0;
    Reader m_reader;
    std::unique_ptr<quint8[]> m_buffer;
};

// The engine's three work files, held in memory: feed_data.dat (the bit stream, one "0"/"1"
// byte per bit), place_data.dat (one byte per usable channel read by an extraction) and
// place_data2.dat (one byte per decoded code). The feed is kept as the container's source (its
// large contents files left where they are) and the codes it was built with; feedData() gives
// the bytes the file holds.
class WorkFiles {
public:
    // feed_data.dat
    FeedSource Feed;
    PackedCodes Codes;
    bool FeedPresent = false;
    // The feed channel: open after the first ReadFeedBits, its noted length, the bits read, and
    // the bytes of the source it is reading.
    bool FeedOpen = false;
    qint64 FeedLength = 0;
    qint64 FeedPos = 0;
    bool FeedExhausted = false;
    std::span<const quint8> FeedChunk;
    qint64 FeedChunkAt = 0;

    // place_data.dat and its channel
    QByteArray PlaceData;
    bool PlaceOpen = false;
    bool PlacePresent = false;

    // place_data2.dat
    QByteArray PlaceData2;
    bool PlaceData2Present = false;

    qint64 feedSize() const { return FeedPresent ? Feed.size() * Codes.length() : 0; }
    qint64 feedRemaining() const { return FeedOpen ? FeedLength - FeedPos : feedSize(); }
    // The bytes of feed_data.dat ("0"/"1" characters).
    QByteArray feedData() const;

    void deleteFeedData();
    void deletePlaceData();
    void deletePlaceData2();
    void deleteAll();
};

// The container of the included rows of list 0 then list 1, in list order. Each file is read
// whole first, so its stored length is the number of bytes actually stored. False with a
// reason when a file cannot be read, is larger than a container can describe, or has a name
// the unpacking would refuse.
bool BuildContainer(const std::vector<ContentsSource>& list0, const std::vector<ContentsSource>& list1,
                    QByteArray& container, QString* error = nullptr);

// Writes feed_data.dat from the two lists with the current key table: the container
// BuildContainer would make, except that the data of large files is read only as the embedding
// reaches it (the embedding fails should such a file then not hold what it held here). 0 when
// written; 1 with a reason when BuildContainer would refuse (the feed is then absent).
qint16 BuildFeedData(WorkFiles& work, const std::vector<ContentsSource>& list0,
                     const std::vector<ContentsSource>& list1, QString* error = nullptr,
                     const KeyTable& table = g_KeyTable);
// Contents files of at least this many bytes (1 MiB unless changed) are the ones BuildFeedData
// leaves in place; smaller ones show the same reading in tests.
void SetStreamedFilesFrom(qint64 bytes);
// The same from container bytes made elsewhere.
void SetFeedContainer(WorkFiles& work, const QByteArray& container, const KeyTable& table = g_KeyTable);

// Delivers the next 1 to 3 bits of the feed into buffer ("0"/"1" bytes). Result: the upper
// index of the bits delivered; -1 when the feed has just run out (no unread bit was left on
// entry); -2 when it had already run out. The last bits of the stream are always delivered.
// Should a file of the feed no longer read as it did, its bits read as 0 and Feed.error() says
// why.
qint16 ReadFeedBits(WorkFiles& work, int count, QByteArray& buffer);
void CloseFeed(WorkFiles& work);

// Appends every element of buffer to place_data.dat. Status 0.
qint16 WriteBits(WorkFiles& work, const QByteArray& buffer);
qint16 WriteBits(WorkFiles& work, const char* data, qsizetype n);
void ClosePlaceData(WorkFiles& work);

// Turns place_data.dat into place_data2.dat: one byte per complete chunk of L bytes, the byte
// whose code the chunk holds (0 when none); a last short chunk is dropped. 0 done; 1 when L is
// not a usable code length.
qint16 DecodeBits(WorkFiles& work, qint32 L, const KeyTable& table = g_KeyTable);
qint16 DecodeBits(WorkFiles& work, const PackedCodes& codes);

// A record of a container found valid by the first pass.
struct ContainerRecord {
    QString Name;         // the name the file is written under (after any auto-rename)
    qint64 DataOffset = 0;
    qint64 DataLength = 0;
};

// The validation pass: walks the records from the first byte to the end marker without writing
// anything. False with a reason when the walk runs past the end, meets a negative length, or a
// stored name that cannot be a plain file name ("", ".", "..", "\", "/", ":", NUL, more than
// 255 bytes). A later record whose name an earlier one already took is given the
// AutoRename name. Whatever follows the end marker is ignored.
bool ValidateContainer(const QByteArray& container, std::vector<ContainerRecord>* records = nullptr,
                       QString* error = nullptr);

class OperationHost;

enum class UnpackStatus { Done, WriteFailed, Aborted };
// The scale of the progress WriteContainerFiles reports: 0 to this many steps.
inline constexpr int kUnpackProgressSteps = 1000;

// The writing pass over records ValidateContainer gave for container: clears list1 and writes
// every file into decryptedDir, adding one entry per file. With a host, reports progress by
// bytes (0 to kUnpackProgressSteps) and polls keepGoing after every piece; False from it is an
// abort. A file that cannot be written, or an abort, removes the files already written and
// leaves list1 empty.
UnpackStatus WriteContainerFiles(const QByteArray& container, const std::vector<ContainerRecord>& records,
                                 const QString& decryptedDir, std::vector<ContentsEntry>& list1,
                                 QString* error = nullptr, OperationHost* host = nullptr);

// Both passes over place_data2.dat: on a valid container, clears list1 and writes every file
// into decryptedDir, adding one entry per file; True then. On an invalid container neither list1
// nor the folder is touched. A file that cannot be written ends the unpacking as a failure: the
// files already written are removed and list1 is left empty.
bool UnpackContainer(WorkFiles& work, const QString& decryptedDir, std::vector<ContentsEntry>& list1,
                     QString* error = nullptr);

// Whether a stored name (as bytes) is usable as a plain file name in the decrypted folder.
bool IsStorableName(const QByteArray& name);

} // namespace tvl
