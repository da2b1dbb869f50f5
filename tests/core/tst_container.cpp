/*
 * Tests for the container byte format and the feed built from it. A container is a run of records
 * (4-byte little-endian name length, name, 4-byte data length, data) closed by "#EoF", and the
 * feed is its bytes written as key-table codes in '0'/'1' characters. Building goes through
 * BuildContainer or BuildFeedData, then Feed.bytes, Feed.next or ReadFeedBits. Extraction goes
 * through WriteBits, ClosePlaceData and DecodeBits, then UnpackContainer, or ValidateContainer
 * followed by WriteContainerFiles. Tests that change the process-wide SetStreamedFilesFrom
 * threshold reset it to 2^20 on exit so later tests start from the same setting.
 */
#include "AutoRename.h"
#include "Mdl_Container.h"
#include "Mdl_Engine.h"
#include "Mdl_Key.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include "KeyFixture.h"

using namespace tvl;
using tvl::test::identityTable;

namespace {

// Writes v in little-endian order, with negative values in two's complement: -5 gives FB FF FF FF,
// which lets tests forge negative lengths.
QByteArray le32(qint32 v)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char((quint32(v) >> (8 * i)) & 0xFF);
    return out;
}

// Lays out one record as the tests expect it: record("a.txt", "abc") is 05 00 00 00, "a.txt", 03
// 00 00 00, "abc", 16 bytes in all.
QByteArray record(const QByteArray& name, const QByteArray& data)
{
    return le32(qint32(name.size())) + name + le32(qint32(data.size())) + data;
}

QByteArray writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A fixture that cannot be written stops the whole run with qFatal instead of failing one test
    // on wrong input.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write fixture %s", qPrintable(path));
    return bytes;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, so a missing file only matches an empty
    // expectation.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Stops after a number of polls and keeps the progress it was shown.
class StoppingHost : public OperationHost {
public:
    explicit StoppingHost(int polls) : m_polls(polls) {}
    // Keeps each progress value in call order so a test can check the order and the last value.
    void progress(int done) override { Shown.push_back(done); }
    // With 3 polls the calls return true, true, false, so the third poll stops. A negative count
    // never stops.
    bool keepGoing() override { return m_polls < 0 || --m_polls > 0; }
    std::vector<int> Shown;

private:
    int m_polls;
};

QStringList entryNames(const std::vector<ContentsEntry>& list)
{
    QStringList names;
    for (const auto& e : list)
        names << e.Name;
    return names;
}

} // namespace

class TestContainer : public QObject {
    Q_OBJECT
private slots:
    // Files go into the container whole, whatever their size against the read chunk, whether
    // they are read at once or left for the embedding to read (the source then gives the same
    // bytes as BuildContainer, through both of its readings).
    void filesOfEverySizeGoIn_data()
    {
        // The threshold given to SetStreamedFilesFrom. 2^40 is above every test size, 1 is below
        // all but the empty file, and 65536 falls among the sizes, so both kinds mix in one feed.
        QTest::addColumn<qint64>("streamFrom");
        QTest::newRow("read at once") << (qint64(1) << 40);
        QTest::newRow("left in place") << qint64(1);
        QTest::newRow("large ones left in place") << qint64(65536);
    }
    void filesOfEverySizeGoIn()
    {
        QFETCH(qint64, streamFrom);
        SetStreamedFilesFrom(streamFrom);
        // The guard runs on any exit, including a failed QCOMPARE, so the global setting cannot
        // leak into the next test.
        const auto restore = qScopeGuard([] { SetStreamedFilesFrom(qint64(1) << 20); });
        QTemporaryDir dir;
        const KeyTable table = identityTable();
        std::vector<ContentsSource> rows;
        QByteArray expected;
        int k = 0;
        // The sizes are 0 and 1, sizes just below, at and above 65536, and one spanning several
        // 65536 blocks, so records end on both sides of a block boundary.
        for (int size : {0, 1, 65535, 65536, 65537, 3 * 65536 + 5, 7}) {
            QByteArray data(size, Qt::Uninitialized);
            // The pattern shifts with k, so data swapped between files or moved within one would
            // not match.
            for (int i = 0; i < size; ++i)
                data[i] = char(i * 31 + k);
            const QString name = QStringLiteral("f%1.bin").arg(k++);
            writeFile(dir.filePath(name), data);
            rows.push_back({name, dir.filePath(name), true});
            // Every name here is "f" plus one digit plus ".bin", 6 bytes, because k only runs from
            // 0 to 6.
            expected += QByteArray::fromHex("06000000") + name.toLatin1();
            QByteArray length(4, '\0');
            qToLittleEndian<quint32>(quint32(size), length.data());
            expected += length + data;
        }
        expected += "#EoF";
        QByteArray whole;
        QVERIFY(BuildContainer(rows, {}, whole));
        QVERIFY(whole == expected);
        WorkFiles work;
        // The feed, built from the same rows, must hold the same container bytes, whether it is
        // taken whole with bytes() or chunk by chunk below.
        QCOMPARE(BuildFeedData(work, rows, {}, nullptr, table), qint16(0));
        QCOMPARE(work.Feed.size(), expected.size());
        QVERIFY(work.Feed.bytes() == expected);
        QByteArray read;
        // Rewinding starts the chunked reading from the first byte. An empty chunk ends the loop.
        work.Feed.rewind();
        for (auto chunk = work.Feed.next(); !chunk.empty(); chunk = work.Feed.next())
            read.append(reinterpret_cast<const char*>(chunk.data()), qsizetype(chunk.size()));
        // An empty error() shows that no file read failed during the loop.
        QVERIFY(work.Feed.error().isEmpty());
        QVERIFY(read == expected);
    }

    // The bit-at-a-time channel reads a file left in place across its read chunks.
    void readFeedBitsReadsFilesLeftInPlace()
    {
        // Threshold 1 leaves the file in place, so ReadFeedBits has to read it across blocks.
        SetStreamedFilesFrom(1);
        const auto restore = qScopeGuard([] { SetStreamedFilesFrom(qint64(1) << 20); });
        QTemporaryDir dir;
        QByteArray data(2 * 65536 + 3, Qt::Uninitialized);
        // The i/251 term breaks the 256-byte period of i*7, so a block read twice or skipped
        // cannot match by chance.
        for (qsizetype i = 0; i < data.size(); ++i)
            data[i] = char(i * 7 + i / 251);
        writeFile(dir.filePath("big"), data);
        WorkFiles work;
        QCOMPARE(BuildFeedData(work, {{"big", dir.filePath("big"), true}}, {}, nullptr, identityTable(5)),
                 qint16(0));
        QByteArray got, buf;
        got.reserve(work.feedSize());
        // ReadFeedBits returns a non-negative value while it delivers bits and a negative one once
        // the feed is spent.
        while (ReadFeedBits(work, 3, buf) >= 0)
            got += buf;
        QVERIFY(work.Feed.error().isEmpty());
        QVERIFY(got == work.feedData());
    }

    // A file that no longer holds what it held when the feed was built is refused as it is
    // read, never stored cut short or with a length its data disagrees with.
    void aFileChangedMeanwhileIsRefused_data()
    {
        QTest::addColumn<QByteArray>("now");
        QTest::addColumn<bool>("removed");
        QTest::addColumn<QString>("why");
        // The file is 70000 bytes. The rows shorten it by one byte, empty it, grow it by one byte,
        // or delete it after the feed was built.
        const QByteArray was(70000, 'a');
        QTest::newRow("shortened") << was.left(69999) << false << QStringLiteral("changed while");
        QTest::newRow("emptied") << QByteArray() << false << QStringLiteral("changed while");
        QTest::newRow("grown") << was + "b" << false << QStringLiteral("changed while");
        QTest::newRow("removed") << QByteArray() << true << QStringLiteral("could not be read");
    }
    void aFileChangedMeanwhileIsRefused()
    {
        QFETCH(QByteArray, now);
        QFETCH(bool, removed);
        QFETCH(QString, why);
        SetStreamedFilesFrom(1);
        const auto restore = qScopeGuard([] { SetStreamedFilesFrom(qint64(1) << 20); });
        QTemporaryDir dir;
        const QString path = dir.filePath("f");
        writeFile(path, QByteArray(70000, 'a'));
        WorkFiles work;
        QCOMPARE(BuildFeedData(work, {{"f", path, true}}, {}, nullptr, identityTable()), qint16(0));
        // The file changes after BuildFeedData has recorded it and before the feed is read.
        if (removed)
            QVERIFY(QFile::remove(path));
        else
            writeFile(path, now);
        work.Feed.rewind();
        // The loop only drains the feed. The failure must show in error(), not in how the loop
        // ends.
        while (!work.Feed.next().empty()) {
        }
        QVERIFY2(work.Feed.error().contains(why), qPrintable(work.Feed.error()));
        QVERIFY(work.Feed.error().contains(path));
        QString bytesWhy;
        // On failure bytes() returns nothing and reports the same reason through its out
        // parameter.
        QVERIFY(work.Feed.bytes(&bytesWhy).isEmpty());
        QVERIFY2(bytesWhy.contains(why), qPrintable(bytesWhy));
    }

    void goldenContainerAndFeed()
    {
        QTemporaryDir dir;
        const QString src = dir.filePath("source.bin");
        writeFile(src, "abc");
        const KeyTable table = identityTable();
        WorkFiles work;
        // The second row is marked false and must not appear in the container.
        QCOMPARE(BuildFeedData(work, {{"a.txt", src, true}, {"skipped.txt", src, false}}, {}, nullptr, table), qint16(0));
        const QByteArray golden = QByteArray::fromHex("05000000") + "a.txt" + QByteArray::fromHex("03000000") + "abc#EoF";
        // 4 + 5 + 4 + 3 + 4 = 20 bytes: the name length, "a.txt", the data length, "abc" and
        // "#EoF".
        QCOMPARE(golden.size(), 20);
        QCOMPARE(work.Feed.bytes(), golden);
        const QByteArray feed = work.feedData();
        // 20 bytes at 8 characters per code give 160.
        QCOMPARE(feed.size(), 160);
        QByteArray expected;
        for (char c : golden)
            table.appendCode(static_cast<unsigned char>(c), expected);
        QCOMPARE(feed, expected);
        QCOMPARE(feed.left(8), QByteArray("00000101")); // the name length's first byte, 5
    }

    void listOrderAndKeptRows()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("one"), "1");
        writeFile(dir.filePath("two"), "22");
        writeFile(dir.filePath("kept"), "333");
        QByteArray c;
        // Rows of the second list follow those of the first. Its row marked false is dropped, its
        // kept row is appended.
        QVERIFY(BuildContainer({{"one", dir.filePath("one"), true}, {"two", dir.filePath("two"), true}},
                               {{"dropped", dir.filePath("one"), false}, {"kept", dir.filePath("kept"), true}}, c));
        QCOMPARE(c, record("one", "1") + record("two", "22") + record("kept", "333") + "#EoF");
    }

    void buildRefusesUnreadableSource()
    {
        WorkFiles work;
        QString why;
        // A source that cannot be read makes BuildFeedData return 1, sets no feed and fills the
        // reason.
        QCOMPARE(BuildFeedData(work, {{"gone.txt", "/nonexistent/gone.txt", true}}, {}, &why, identityTable()), qint16(1));
        QVERIFY(!work.FeedPresent);
        QVERIFY(!why.isEmpty());
    }

    void readFeedBitsDeliversTheLastBits_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("L");
        // The feed is "x#EoF", five bytes of L bits each, so 25, 35 or 40 bits. Counts 1 to 3
        // against these leave last reads of different lengths.
        for (int count = 1; count <= 3; ++count)
            for (int L : {5, 7, 8})
                QTest::addRow("count %d L %d", count, L) << count << L;
    }
    void readFeedBitsDeliversTheLastBits()
    {
        QFETCH(int, count);
        QFETCH(int, L);
        WorkFiles work;
        SetFeedContainer(work, QByteArray("x") + "#EoF", identityTable(L));
        QByteArray got, buf;
        qint16 r = 0;
        // Each call returns one less than the number of characters it put in buf.
        while ((r = ReadFeedBits(work, count, buf)) >= 0) {
            QCOMPARE(buf.size(), r + 1);
            got += buf;
        }
        // The end is reported as -1 once, then as -2 once FeedExhausted is set.
        QCOMPARE(r, qint16(-1));
        QCOMPARE(got, work.feedData()); // nothing of the end marker is lost
        QVERIFY(work.FeedExhausted);
        QCOMPARE(ReadFeedBits(work, count, buf), qint16(-2));
    }

    void decodeBitsDropsShortTail()
    {
        const KeyTable table = identityTable();
        WorkFiles work;
        QByteArray place;
        for (int b : {0x41, 0x00, 0xFF, 0x7E})
            table.appendCode(b, place);
        // "101" is shorter than one 8-bit code, so decoding must drop it.
        place += "101";
        QCOMPARE(place.size(), 4 * 8 + 3);
        // The split at 10 falls inside the second code, so the two writes must join without a
        // seam.
        WriteBits(work, place.left(10));
        WriteBits(work, place.mid(10));
        ClosePlaceData(work);
        QCOMPARE(work.PlaceData, place);
        QCOMPARE(DecodeBits(work, 8, table), qint16(0));
        // The four codes come back as 41 00 FF 7E and the 3-bit tail gives nothing.
        QCOMPARE(work.PlaceData2, QByteArray::fromHex("4100ff7e"));
    }

    void decodeUnknownChunksAsZero()
    {
        // A 9-bit table leaves codes unused; those, and chunks holding other bytes, decode to 0.
        std::vector<QByteArray> codes;
        // Each code is "1" plus the byte's 8-bit binary, so no 9-bit chunk that starts with 0 is a
        // code.
        for (int b = 0; b < 256; ++b)
            codes.push_back("1" + QByteArray::number(b, 2).rightJustified(8, '0'));
        KeyTable table;
        table.setCodes(codes);
        WorkFiles work;
        // The chunks are the code for 3, an unused code, nine NUL bytes and a chunk holding 'x'.
        // They decode to 03 00 00 00.
        WriteBits(work, QByteArray("100000011") + "000000011" + QByteArray(9, '\0') + "10000x011");
        QCOMPARE(DecodeBits(work, 9, table), qint16(0));
        QCOMPARE(work.PlaceData2, QByteArray::fromHex("03000000"));
    }

    void decodeLongCodes_data()
    {
        QTest::addColumn<int>("L");
        QTest::newRow("hash range") << 33;
        QTest::newRow("text range") << 100;
    }
    void decodeLongCodes()
    {
        QFETCH(int, L);
        const KeyTable table = identityTable(L);
        WorkFiles work;
        QByteArray place;
        for (int b : {7, 200, 0})
            table.appendCode(b, place);
        // The chunk of L ones follows three codes and decodes to 0. 0xc8 is 200.
        WriteBits(work, place + QByteArray(L, '1'));
        QCOMPARE(DecodeBits(work, L, table), qint16(0));
        QCOMPARE(work.PlaceData2, QByteArray::fromHex("07c80000"));
    }

    void unpackRejects_data()
    {
        QTest::addColumn<QByteArray>("container");
        const QByteArray ok = record("a.txt", "abc");
        QTest::newRow("end marker alone") << QByteArray("#EoF");
        QTest::newRow("empty") << QByteArray();
        // The name length claims far more bytes than the container holds.
        QTest::newRow("name length 1,000,000, short file") << le32(1000000) + "abc" + QByteArray(50, 'x');
        QTest::newRow("negative name length") << le32(-5) + "a.txt" + le32(3) + "abc#EoF";
        QTest::newRow("negative data length") << le32(5) + "a.txt" + le32(-3) + "abc#EoF";
        QTest::newRow("data length past the end") << le32(5) + "a.txt" + le32(1000) + "abc#EoF";
        QTest::newRow("end before the marker") << ok;
        QTest::newRow("marker cut short") << ok + "#Eo";
        QTest::newRow("second record cut") << ok + le32(5) + "b.t";
        QTest::newRow("name empty") << record("", "abc") + "#EoF";
        QTest::newRow("name .") << record(".", "abc") + "#EoF";
        QTest::newRow("name ..") << record("..", "abc") + "#EoF";
        // A backslash, a slash, a drive colon, a NUL or a 256-byte name each refuse the whole
        // container.
        QTest::newRow("name ..\\x") << record("..\\x", "abc") + "#EoF";
        QTest::newRow("name a/b") << record("a/b", "abc") + "#EoF";
        QTest::newRow("name c:") << record("c:", "abc") + "#EoF";
        QTest::newRow("name with NUL") << record(QByteArray("a\0b", 3), "abc") + "#EoF";
        QTest::newRow("name of 256 bytes") << record(QByteArray(256, 'n'), "abc") + "#EoF";
        // A valid first record is still not written when a later record is bad, as the checks
        // below show.
        QTest::newRow("valid first, bad second") << ok + record("../up", "x") + "#EoF";
    }
    void unpackRejects()
    {
        QFETCH(QByteArray, container);
        QTemporaryDir dir;
        writeFile(dir.filePath("earlier.txt"), "old");
        // A prefilled list and an existing file show that a refused container changes neither.
        std::vector<ContentsEntry> list1 = {{"earlier.txt", 3}};
        WorkFiles work;
        work.PlaceData2 = container;
        QString why;
        QVERIFY(!UnpackContainer(work, dir.path(), list1, &why));
        QVERIFY(!why.isEmpty());
        QCOMPARE(list1.size(), std::size_t(1));
        QCOMPARE(list1[0].Name, QString("earlier.txt"));
        // Hidden entries are listed too, so a leftover temporary file would also fail the check.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"earlier.txt"});
        QCOMPARE(readFile(dir.filePath("earlier.txt")), QByteArray("old"));
    }

    void unpackAcceptsGarbageAfterMarker()
    {
        QTemporaryDir dir;
        std::vector<ContentsEntry> list1 = {{"stale", 1}};
        WorkFiles work;
        const QByteArray big(70000, 'z'); // more than one write chunk
        // Bytes after the first marker are ignored, even when they look like a bad length and a
        // second marker.
        work.PlaceData2 = record("a.txt", "abc") + record("empty", "") + record("big.bin", big) + "#EoF" +
                          QByteArray::fromHex("ffffffff00") + "#EoF";
        QVERIFY(UnpackContainer(work, dir.path(), list1));
        // The list is replaced: "stale" is gone and the three records remain.
        QCOMPARE(list1.size(), std::size_t(3));
        QCOMPARE(list1[0].Name, QString("a.txt"));
        QCOMPARE(list1[0].Size, qint64(3));
        QCOMPARE(list1[1].Size, qint64(0));
        QCOMPARE(list1[2].Size, qint64(70000));
        QCOMPARE(readFile(dir.filePath("a.txt")), QByteArray("abc"));
        // A record with no data still creates a file.
        QVERIFY(QFileInfo::exists(dir.filePath("empty")));
        QCOMPARE(readFile(dir.filePath("big.bin")), big);
    }

    void unpackRenamesLaterRecordsOfOneName()
    {
        QTemporaryDir dir;
        std::vector<ContentsEntry> list1;
        WorkFiles work;
        // The second "notes.txt" becomes notes_0.txt, the stored "notes_0.txt" then finds that
        // taken and becomes notes_0_0.txt, and the fourth "notes.txt" skips the taken notes_0.txt
        // for notes_1.txt.
        work.PlaceData2 = record("notes.txt", "first") + record("notes.txt", "second") + record("notes_0.txt", "third") +
                          record("notes.txt", "fourth") + "#EoF";
        QVERIFY(UnpackContainer(work, dir.path(), list1));
        QStringList names;
        for (const auto& e : list1)
            names << e.Name;
        QCOMPARE(names, (QStringList{"notes.txt", "notes_0.txt", "notes_0_0.txt", "notes_1.txt"}));
        QCOMPARE(readFile(dir.filePath("notes.txt")), QByteArray("first"));
        QCOMPARE(readFile(dir.filePath("notes_0.txt")), QByteArray("second"));
        QCOMPARE(readFile(dir.filePath("notes_0_0.txt")), QByteArray("third"));
        QCOMPARE(readFile(dir.filePath("notes_1.txt")), QByteArray("fourth"));
    }

    void unpackReadsWindowsNames()
    {
        QTemporaryDir dir;
        std::vector<ContentsEntry> list1;
        WorkFiles work;
        // "caf\xe9" is not valid UTF-8 and is read as a single-byte code in which 0xE9 is é. The
        // second name is valid UTF-8 and is taken as such.
        work.PlaceData2 = record("caf\xe9.txt", "x") + record("\xc3\xa9t\xc3\xa9.txt", "y") + "#EoF";
        QVERIFY(UnpackContainer(work, dir.path(), list1));
        QCOMPARE(list1[0].Name, QString::fromUtf8("caf\xc3\xa9.txt"));
        QCOMPARE(list1[1].Name, QString::fromUtf8("\xc3\xa9t\xc3\xa9.txt"));
        QVERIFY(QFileInfo::exists(dir.filePath(QString::fromUtf8("caf\xc3\xa9.txt"))));
    }

    void unpackWriteFailureLeavesNothing()
    {
        QTemporaryDir dir;
        // A folder in the way of the second file makes its creation fail.
        QVERIFY(QDir(dir.path()).mkdir("b.txt"));
        // A non-empty folder named b.txt stands where the second file must go.
        QVERIFY(QDir(dir.path() + "/b.txt").mkdir("x"));
        std::vector<ContentsEntry> list1 = {{"stale", 1}};
        WorkFiles work;
        work.PlaceData2 = record("a.txt", "abc") + record("b.txt", "def") + "#EoF";
        QString why;
        QVERIFY(!UnpackContainer(work, dir.path(), list1, &why));
        // The failure also removes a.txt, written before it, and clears the list.
        QVERIFY(list1.empty());
        QVERIFY(!QFileInfo::exists(dir.filePath("a.txt")));
        QVERIFY(!why.isEmpty());
    }

    void unpackThousandsOfOneNameQuickly()
    {
        // Anyone holding the key can send such an image; renaming afresh from _0 for every
        // record took minutes.
        constexpr int kRecords = 16000;
        QByteArray container;
        // Each record is 4 + 1 + 4 + 1 = 10 bytes.
        container.reserve(kRecords * 10 + 4);
        for (int i = 0; i < kRecords; ++i)
            container += record("a", QByteArray(1, char('0' + i % 10)));
        container += "#EoF";
        QTemporaryDir dir;
        std::vector<ContentsEntry> list1;
        WorkFiles work;
        work.PlaceData2 = container;
        QElapsedTimer timer;
        timer.start();
        std::vector<ContainerRecord> records;
        QVERIFY(ValidateContainer(work.PlaceData2, &records));
        const qint64 validated = timer.elapsed();
        QCOMPARE(WriteContainerFiles(work.PlaceData2, records, dir.path(), list1), UnpackStatus::Done);
        const qint64 ms = timer.elapsed();
        qInfo("16000 records named \"a\": validated in %lld ms, validated and unpacked in %lld ms", validated,
              ms);
        // The 10 s bound catches a renaming that starts again from _0 for each record.
        QVERIFY2(ms < 10000, "unpacking repeated names is not linear");
        QCOMPARE(list1.size(), std::size_t(kRecords));
        QCOMPARE(list1[0].Name, QString("a"));
        QCOMPARE(list1[1].Name, QString("a_0"));
        // Record i (i >= 1) gets a_{i-1}, so the last, record 15999, gets a_15998.
        QCOMPARE(list1[kRecords - 1].Name, QString("a_%1").arg(kRecords - 2));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), kRecords);
        // a_12344 is record 12345, and 12345 % 10 = 5 gives '5'.
        QCOMPARE(readFile(dir.filePath("a_12344")), QByteArray("5"));
    }

    void unpackStopsOnAbort()
    {
        QTemporaryDir dir;
        const QByteArray container = record("a.txt", "abc") + record("big.bin", QByteArray(200000, 'b')) +
                                     record("c.txt", "c") + "#EoF";
        std::vector<ContainerRecord> records;
        QVERIFY(ValidateContainer(container, &records));
        std::vector<ContentsEntry> list1 = {{"stale", 1}};
        // The third poll returns false, which falls inside the 200000-byte record.
        StoppingHost host(3); // stops inside big.bin
        QCOMPARE(WriteContainerFiles(container, records, dir.path(), list1, nullptr, &host),
                 UnpackStatus::Aborted);
        // An abort clears the list and leaves no file in the folder.
        QVERIFY(list1.empty());
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());

        StoppingHost all(-1);
        QCOMPARE(WriteContainerFiles(container, records, dir.path(), list1, nullptr, &all),
                 UnpackStatus::Done);
        QCOMPARE(entryNames(list1), (QStringList{"a.txt", "big.bin", "c.txt"}));
        // Progress never goes back, moves more than three times, and ends at kUnpackProgressSteps.
        QVERIFY(std::is_sorted(all.Shown.begin(), all.Shown.end()));
        QVERIFY(all.Shown.size() > 3); // the large file moves the bar on its own
        QCOMPARE(all.Shown.back(), kUnpackProgressSteps);
    }

    void autoRenamerMatchesAutoRename_data()
    {
        QTest::addColumn<QStringList>("claims");
        QTest::newRow("one name many times") << QStringList{"a", "a", "a", "a"};
        QTest::newRow("stored renamed names in the way")
            << QStringList{"notes.txt", "notes_1.txt", "notes.txt", "notes.txt", "notes_0.txt", "notes.txt"};
        QTest::newRow("renamed name renamed again")
            << QStringList{"a", "a", "a_0", "a_0", "a", "a_0_0", "a_0"};
        QTest::newRow("names of several shapes") << QStringList{
            "x.tar.gz", ".rc", "x.tar.gz", ".rc", "_0.rc", ".rc", "x_0.tar.gz", "x.tar.gz", "X.tar.gz"};
    }
    void autoRenamerMatchesAutoRename()
    {
        QFETCH(QStringList, claims);
        AutoRenamer renamer;
        QSet<QString> taken;
        for (const QString& name : claims) {
            // A new name is kept as it is. A taken one goes through AutoRename against the set,
            // and the result joins the set, so each claim of the renamer must give the same
            // answer.
            const QString expected =
                taken.contains(name) ? AutoRename(name, [&](const QString& n) { return taken.contains(n); })
                                     : name;
            taken.insert(expected);
            QCOMPARE(renamer.claim(name), expected);
        }
    }

    void autoRename_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("expected");
        QTest::newRow("notes.txt") << "notes.txt" << QStringList{"notes.txt"} << "notes_0.txt";
        QTest::newRow("third notes.txt") << "notes.txt" << QStringList{"notes.txt", "notes_0.txt"} << "notes_1.txt";
        QTest::newRow("README") << "README" << QStringList{"README"} << "README_0";
        // The name splits at its first dot, so the whole ".tar.gz" stays after the suffix.
        QTest::newRow("a.tar.gz") << "a.tar.gz" << QStringList{"a.tar.gz"} << "a_0.tar.gz";
        // With the dot first, the whole name counts as the extension, giving "_0.profile".
        QTest::newRow("leading dot") << ".profile" << QStringList{".profile"} << "_0.profile";
    }
    void autoRename()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, taken);
        QFETCH(QString, expected);
        QCOMPARE(AutoRename(name, [&](const QString& n) { return taken.contains(n); }), expected);
    }
};

QTEST_GUILESS_MAIN(TestContainer)
#include "tst_container.moc"
