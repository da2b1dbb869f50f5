/*
 * Tests general helpers: file checks with their warning messages, duration and number formatting,
 * file-name extraction, byte packing, random integers, rectangle centres, half-to-even rounding
 * and the characters folder. initTestCase builds one temporary fixture folder, and the CheckFile
 * rows reach it through the "@/" prefix. It holds plain, empty and dot files, folders, a named
 * pipe, links and a file whose name is not UTF-8. ScriptedPrompter records every message shown,
 * and QueuedRandom replaces the random source with listed draws so each result and draw count can
 * be traced by hand.
 */
#include "AppPaths.h"
#include "Mdl_Main.h"
#include "RandomSource.h"
#include "ScriptedPrompter.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QQueue>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

using namespace tvl;

namespace {

// A generator that hands out the values it was given and counts the draws.
class QueuedRandom final : public RandomSource {
public:
    // Installs itself as the random source for its own lifetime, so each test row gets its own
    // queue, and the destructor clears the source with nullptr.
    explicit QueuedRandom(const QList<double>& values)
    {
        for (double v : values)
            m_values.enqueue(v);
        setRandomSource(this);
    }
    ~QueuedRandom() override { setRandomSource(nullptr); }
    double next() override
    {
        ++draws;
        // Once the listed values run out, each draw returns 0.999, and draws counts those calls
        // too.
        return m_values.isEmpty() ? 0.999 : m_values.dequeue();
    }
    int draws = 0;

private:
    QQueue<double> m_values;
};

// Extremes of the 32-bit range, used by the overflow rows of several tests.
constexpr qint32 kMin = std::numeric_limits<qint32>::min();
constexpr qint32 kMax = std::numeric_limits<qint32>::max();

} // namespace

class TestMain : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Joins a path relative to the fixture folder without checking that the entry exists.
    QString at(const QString& rel) const { return m_dir.path() + QLatin1Char('/') + rel; }
    // Creates or truncates the fixture file and writes the bytes.
    void put(const QString& rel, const QByteArray& bytes)
    {
        QFile f(at(rel));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        put(QStringLiteral("full.txt"), "x");
        put(QStringLiteral("empty.dat"), QByteArray());
        put(QStringLiteral(".hidden"), "dot file");
        QVERIFY(QDir().mkpath(at(QStringLiteral("folder"))));
        put(QStringLiteral("folder/inner.txt"), "inner");
        QVERIFY(QDir().mkpath(at(QStringLiteral("emptyfolder"))));
        QVERIFY(QDir().mkpath(at(QStringLiteral("onlysub/sub"))));
        QVERIFY(QDir().mkpath(at(QStringLiteral("dotfolder"))));
        put(QStringLiteral("dotfolder/.only"), "dot");
        // The named pipe and both symbolic links need a POSIX system, and dangling points at
        // gone.txt, which is never created.
        QCOMPARE(::mkfifo(QFile::encodeName(at(QStringLiteral("fifo"))).constData(), 0600), 0);
        QVERIFY(QFile::link(at(QStringLiteral("full.txt")), at(QStringLiteral("link"))));
        QVERIFY(QFile::link(at(QStringLiteral("gone.txt")), at(QStringLiteral("dangling"))));
        // A name written in another code page: its byte E9 is not UTF-8.
        const QByteArray latin1Name = QFile::encodeName(m_dir.path()) + "/caf\xe9.bmp";
        // The raw byte name goes straight to open(), with no QString conversion on the way.
        const int fd = ::open(latin1Name.constData(), O_CREAT | O_WRONLY, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "x", 1), ssize_t(1));
        ::close(fd);
    }

    void CheckFile_data()
    {
        QTest::addColumn<QString>("path"); // "@/" stands for the fixture folder
        QTest::addColumn<bool>("show");
        QTest::addColumn<QString>("noFileMsg");
        QTest::addColumn<QString>("notExistMsg");
        QTest::addColumn<QString>("emptyMsg");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("shown");

        // The three standard texts, and each row can swap one of them for its own text or for an
        // empty string.
        const QString a = MsgNoFileSelected, b = MsgFileNotExist, c = MsgFileEmpty;
        // row() takes the expected result and shown texts before the three message texts, then
        // streams them in column order.
        auto row = [&](const char* name, const char* path, bool show, int result, QStringList shown,
                       const QString& m1, const QString& m2, const QString& m3) {
            QTest::newRow(name) << QString::fromUtf8(path) << show << m1 << m2 << m3 << result << shown;
        };
        row("empty path, shown", "", true, NoFileName, {"No file was selected."}, a, b, c);
        row("empty path, silent", "", false, NoFileName, {}, a, b, c);
        // An empty message text suppresses the prompt even when show is true.
        row("empty path, no message", "", true, NoFileName, {}, "", b, c);
        row("missing, shown", "@/missing.bmp", true, FileMissing, {"The file missing.bmp does not to exist."},
            a, b, c);
        row("missing, silent", "@/missing.bmp", false, FileMissing, {}, a, b, c);
        row("missing, no message", "@/missing.bmp", true, FileMissing, {}, a, "", c);
        // A text without an underscore gets the name appended. With underscores, "A_B_C" yields
        // "Amissing.bmpB": the name takes the first underscore's place and the text after the
        // second is dropped.
        row("missing, text without _", "@/missing.bmp", true, FileMissing, {"Gone: missing.bmp"}, a,
            "Gone: ", c);
        row("missing, two _", "@/missing.bmp", true, FileMissing, {"Amissing.bmpB"}, a, "A_B_C", c);
        // A path with no slash puts an empty name into the message, matching GetFileName's empty
        // result for a bare name.
        row("missing bare name", "nosuch.txt", true, FileMissing, {"The file  does not to exist."}, a, b, c);
        row("empty file, shown", "@/empty.dat", true, FileEmpty, {"The file empty.dat appears to be empty."},
            a, b, c);
        row("empty file, silent", "@/empty.dat", false, FileEmpty, {}, a, b, c);
        row("empty file, own text", "@/empty.dat", true, FileEmpty, {"Key file empty.dat holds nothing."}, a,
            b, "Key file _ holds nothing.");
        // FileOk rows expect no message at all.
        row("file", "@/full.txt", true, FileOk, {}, a, b, c);
        row("dot file", "@/.hidden", true, FileOk, {}, a, b, c);
        row("link to a file", "@/link", true, FileOk, {}, a, b, c);
        row("dangling link", "@/dangling", true, FileMissing, {"The file dangling does not to exist."}, a, b,
            c);
        // A named pipe counts as missing, and so does a link whose target is gone, while a link to
        // a regular file passes.
        row("named pipe", "@/fifo", true, FileMissing, {"The file fifo does not to exist."}, a, b, c);
        // A folder is recognised only with a trailing slash and only when it holds at least one
        // file, a dot file included. An empty folder, or one holding only subfolders, is reported
        // missing with an empty name, because the path ends in the slash.
        row("folder with files, trailing /", "@/folder/", true, FileIsFolder, {}, a, b, c);
        row("folder with a dot file, trailing /", "@/dotfolder/", true, FileIsFolder, {}, a, b, c);
        row("empty folder, trailing /", "@/emptyfolder/", true, FileMissing, {"The file  does not to exist."},
            a, b, c);
        row("folder of folders, trailing /", "@/onlysub/", false, FileMissing, {}, a, b, c);
        row("folder without /", "@/folder", true, FileMissing, {"The file folder does not to exist."}, a, b,
            c);
        row("file with trailing /", "@/full.txt/", false, FileMissing, {}, a, b, c);
        // Only '/' separates, so this is one missing name and not inner.txt inside folder.
        row("backslash is no separator", "@/folder\\inner.txt", false, FileMissing, {}, a, b, c);
        // A name cannot turn the message round, hide in it, or break it.
        row("missing, right-to-left override", "@/photo\u202Egpj.bmp", true, FileMissing,
            {"The file photo<U+202E>gpj.bmp does not to exist."}, a, b, c);
        row("missing, leading byte-order mark", "@/\uFEFFphoto.bmp", true, FileMissing,
            {"The file <U+FEFF>photo.bmp does not to exist."}, a, b, c);
        // Invisible and control characters are written as <U+XXXX>, so the message shows every
        // code point the name holds.
        row("missing, control characters", "@/pho\x1bto\nx.bmp", true, FileMissing,
            {"The file pho<U+001B>to<U+000A>x.bmp does not to exist."}, a, b, c);
        // A file that is there under a name that is not text here: not reported as missing.
        row("name not text in this locale", "@/caf\uFFFD.bmp", true, FileMissing,
            {"The name of the file caf\uFFFD.bmp cannot be read as text in this locale, so the file cannot "
             "be "
             "opened.\nPlease rename the file, and try again."},
            a, b, c);
        // The same replacement character in a name that matches no file gets the ordinary missing
        // text, so the special text depends on the fixture file being there.
        row("missing, replacement character", "@/other\uFFFD.bmp", true, FileMissing,
            {"The file other\uFFFD.bmp does not to exist."}, a, b, c);
    }
    void CheckFile()
    {
        QFETCH(QString, path);
        QFETCH(bool, show);
        QFETCH(QString, noFileMsg);
        QFETCH(QString, notExistMsg);
        QFETCH(QString, emptyMsg);
        QFETCH(int, result);
        QFETCH(QStringList, shown);
        // Expands the fixture prefix into the real temporary path before the call.
        path.replace(QStringLiteral("@/"), m_dir.path() + QLatin1Char('/'));

        test::ScriptedPrompter prompter;
        QCOMPARE(int(tvl::CheckFile(path, show, noFileMsg, notExistMsg, emptyMsg)), result);
        QCOMPARE(prompter.texts(), shown);
        // Every prompt, whatever the row, must be a message with the exclamation icon and the
        // application caption.
        for (const auto& call : prompter.calls()) {
            QCOMPARE(call.kind, QStringLiteral("message"));
            QCOMPARE(call.icon, MsgIcon::Exclamation);
            QCOMPARE(call.caption, QStringLiteral("Tarvelon"));
        }
    }

    void CheckFileDefaultsToTheStandardMessages()
    {
        test::ScriptedPrompter prompter;
        // The following one-argument call with no path records nothing, so its defaults show no
        // no-file message. Only the empty-file text ends up recorded.
        QCOMPARE(tvl::CheckFile(at(QStringLiteral("empty.dat")), true), FileEmpty);
        QCOMPARE(tvl::CheckFile(QString()), NoFileName);
        QCOMPARE(prompter.texts(), QStringList{QStringLiteral("The file empty.dat appears to be empty.")});
    }

    void FormatDuration_data()
    {
        QTest::addColumn<qint32>("ms");
        QTest::addColumn<QString>("text");
        const QString less = QStringLiteral("Less than a Second.");
        QTest::newRow("0") << 0 << less;
        QTest::newRow("499") << 499 << less;
        // Durations round to whole seconds, half to even. 500 ms is 0.5 s and rounds to 0, 1500
        // gives 2, 2500 gives 2 and 3500 gives 4.
        QTest::newRow("500 rounds to 0") << 500 << less;
        // Negative values, down to the 32-bit minimum, give the same text as zero.
        QTest::newRow("-1") << -1 << less;
        QTest::newRow("-5000") << -5000 << less;
        QTest::newRow("int min") << kMin << less;
        QTest::newRow("501") << 501 << QStringLiteral("1 Second");
        QTest::newRow("1000") << 1000 << QStringLiteral("1 Second");
        QTest::newRow("1500 halves to even") << 1500 << QStringLiteral("2 Seconds");
        QTest::newRow("2500 halves to even") << 2500 << QStringLiteral("2 Seconds");
        QTest::newRow("3500 halves to even") << 3500 << QStringLiteral("4 Seconds");
        // 59500 ms rounds to 60 s and so to one minute, and a text with no seconds part keeps its
        // trailing space.
        QTest::newRow("59500") << 59500 << QStringLiteral("1 Minute ");
        QTest::newRow("61000") << 61000 << QStringLiteral("1 Minute 1 Second");
        QTest::newRow("120000") << 120000 << QStringLiteral("2 Minutes ");
        QTest::newRow("3600000") << 3600000 << QStringLiteral("1 Hour ");
        QTest::newRow("3725000") << 3725000 << QStringLiteral("1 Hour 2 Minutes 5 Seconds");
        QTest::newRow("86400000") << 86400000 << QStringLiteral("1 Day ");
        QTest::newRow("90061000") << 90061000 << QStringLiteral("1 Day 1 Hour 1 Minute 1 Second");
        QTest::newRow("172800000") << 172800000 << QStringLiteral("2 Days ");
        // 2147483647 ms is 2147483.647 s, which rounds to 2147484 s. Taking 24 days of 86400 s
        // leaves 73884, 20 hours leave 1884, and 31 minutes leave 24 seconds.
        QTest::newRow("int max") << kMax << QStringLiteral("24 Days 20 Hours 31 Minutes 24 Seconds");
    }
    void FormatDuration()
    {
        QFETCH(qint32, ms);
        QFETCH(QString, text);
        QCOMPARE(tvl::FormatDuration(ms), text);
    }

    void FormatThousands_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<qint32>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("en_US 16384") << "en_US" << 16384 << "16,384";
        QTest::newRow("en_US negative") << "en_US" << -16384 << "-16,384";
        QTest::newRow("en_US 0") << "en_US" << 0 << "0";
        QTest::newRow("en_US 999") << "en_US" << 999 << "999";
        QTest::newRow("en_US max") << "en_US" << kMax << "2,147,483,647";
        QTest::newRow("en_US min") << "en_US" << kMin << "-2,147,483,648";
        QTest::newRow("de_DE") << "de_DE" << 1234567 << "1.234.567";
        // The C locale groups with commas, as en_US does.
        QTest::newRow("C") << "C" << 16384 << "16,384";
    }
    void FormatThousands()
    {
        QFETCH(QString, locale);
        QFETCH(qint32, value);
        QFETCH(QString, text);
        QCOMPARE(tvl::FormatThousands(value, QLocale(locale)), text);
    }

    void FormatThousandsGroupsEvenWhenTheLocaleOmitsIt()
    {
        QLocale l(QStringLiteral("en_US"));
        l.setNumberOptions(QLocale::OmitGroupSeparator);
        // The result is grouped even with OmitGroupSeparator set, and the call without a locale
        // must match the system locale's text.
        QCOMPARE(tvl::FormatThousands(16384, l), QStringLiteral("16,384"));
        QCOMPARE(tvl::FormatThousands(16384), QLocale::system().toString(16384));
    }

    void GetFileName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("full path") << "/home/ana/key image.bmp"
                                   << "key image.bmp";
        QTest::newRow("relative") << "images/a.bmp"
                                  << "a.bmp";
        // The name is what follows the last '/', so with no slash, as in a bare name or a
        // backslash path, the result is empty.
        QTest::newRow("bare name") << "a.bmp"
                                   << "";
        QTest::newRow("trailing /") << "/home/ana/"
                                    << "";
        QTest::newRow("root") << "/"
                              << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("backslashes") << "C:\\x\\y.bmp"
                                     << "";
        // Dots in folder names play no part, only the last slash does.
        QTest::newRow("dotted folder") << "/home/john.smith/.cache/f"
                                       << "f";
    }
    void GetFileName()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(tvl::GetFileName(path), name);
    }

    void LongToBytes_data()
    {
        QTest::addColumn<qint32>("value");
        QTest::addColumn<QByteArray>("bytes");
        // The four bytes are little-endian two's complement, so 0x12345678 becomes 78 56 34 12 and
        // -1 becomes four FF bytes.
        QTest::newRow("0") << 0 << QByteArray::fromHex("00000000");
        QTest::newRow("1") << 1 << QByteArray::fromHex("01000000");
        QTest::newRow("0x12345678") << 0x12345678 << QByteArray::fromHex("78563412");
        QTest::newRow("-1") << -1 << QByteArray::fromHex("ffffffff");
        QTest::newRow("min") << kMin << QByteArray::fromHex("00000080");
        QTest::newRow("max") << kMax << QByteArray::fromHex("ffffff7f");
    }
    void LongToBytes()
    {
        QFETCH(qint32, value);
        QFETCH(QByteArray, bytes);
        const auto b = tvl::LongToBytes(value);
        // The result is read as four raw bytes through its data pointer.
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(b.data()), 4), bytes);
    }

    void RandomInt_data()
    {
        QTest::addColumn<qint32>("min");
        QTest::addColumn<qint32>("max");
        QTest::addColumn<QList<double>>("draws");
        QTest::addColumn<qint32>("result");
        QTest::addColumn<int>("drawn");
        // When min is not below max, min comes back without any draw.
        QTest::newRow("min == max draws nothing") << 5 << 5 << QList<double>{} << 5 << 0;
        QTest::newRow("min > max draws nothing") << 7 << 3 << QList<double>{} << 7 << 0;
        // The rows trace as: scale the draw by max, round half to even, and draw again while below
        // min. Here 0.25 × 10 = 2.5 rounds to 2. In the next row 0.125 × 4 = 0.5 rounds to 0,
        // which is below 1, so the second draw gives 0.375 × 4 = 1.5, which rounds to 2.
        QTest::newRow("2.5 rounds to 2") << 1 << 10 << QList<double>{0.25} << 2 << 1;
        QTest::newRow("redrawn until >= min") << 1 << 4 << QList<double>{0.125, 0.375} << 2 << 2;
        // 0.5 × 4 = 2 and 0.625 × 4 = 2.5, which rounds to 2, are both below 3, and then 0.875 × 4
        // = 3.5 rounds to 4.
        QTest::newRow("halves to even, redrawn") << 3 << 4 << QList<double>{0.5, 0.625, 0.875} << 4 << 3;
        // 0.96875 × 10 = 9.6875 rounds up to 10, so max itself can come out.
        QTest::newRow("max is reachable") << 0 << 10 << QList<double>{0.96875} << 10 << 1;
        QTest::newRow("0 is reachable") << 0 << 10 << QList<double>{0.0} << 0 << 1;
    }
    void RandomInt()
    {
        QFETCH(qint32, min);
        QFETCH(qint32, max);
        QFETCH(QList<double>, draws);
        QFETCH(qint32, result);
        QFETCH(int, drawn);
        QueuedRandom random(draws);
        QCOMPARE(tvl::RandomInt(min, max), result);
        // The draw count pins how many times each row had to draw again.
        QCOMPARE(random.draws, drawn);
    }

    void RandomIntRepeatsFromRunToRun()
    {
        // resetRandom restarts the default source, so the two runs of 1000 draws after it must
        // match value for value, and both values must occur.
        resetRandom();
        QList<qint32> first;
        QSet<qint32> seen;
        for (int i = 0; i < 1000; ++i) {
            const qint32 v = tvl::RandomInt(1, 2);
            QVERIFY(v == 1 || v == 2);
            first << v;
            seen << v;
        }
        QCOMPARE(seen.size(), 2);
        resetRandom();
        for (int i = 0; i < 1000; ++i)
            QCOMPARE(tvl::RandomInt(1, 2), first.at(i));
    }

    void GetRectCenter_data()
    {
        QTest::addColumn<qint32>("a");
        QTest::addColumn<qint32>("b");
        QTest::addColumn<qint32>("center");
        // The centre is the midpoint rounded half to even: 0..5 gives 2.5 → 2, 1..6 gives 3.5 → 4,
        // -5..0 gives -2.5 → -2, and -3..0 gives -1.5 → -2.
        QTest::newRow("0..5") << 0 << 5 << 2;
        QTest::newRow("1..6") << 1 << 6 << 4;
        QTest::newRow("0..4") << 0 << 4 << 2;
        QTest::newRow("-5..0") << -5 << 0 << -2;
        QTest::newRow("-3..0") << -3 << 0 << -2;
        QTest::newRow("100..300") << 100 << 300 << 200;
        // kMin + kMax is -1, so the midpoint is -0.5, which rounds to 0. The max..max row must
        // return max, so the sum must not wrap in 32 bits.
        QTest::newRow("whole 32-bit range") << kMin << kMax << 0;
        QTest::newRow("max..max") << kMax << kMax << kMax;
    }
    void GetRectCenter()
    {
        QFETCH(qint32, a);
        QFETCH(qint32, b);
        QFETCH(qint32, center);
        // true takes the centre from the first and third fields, and false from the second and
        // fourth. The other pair is fixed at -1000 and 1000, so taking the wrong pair changes the
        // result.
        QCOMPARE(tvl::GetRectCenter(RectL{a, -1000, b, 1000}, true), center);
        QCOMPARE(tvl::GetRectCenter(RectL{-1000, a, 1000, b}, false), center);
    }

    void roundHalfEven_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<qint64>("r");
        // Ties go to the even neighbour on both sides of zero, and the last row is the value the
        // FormatDuration maximum produces.
        QTest::newRow("0.5") << 0.5 << qint64(0);
        QTest::newRow("1.5") << 1.5 << qint64(2);
        QTest::newRow("2.5") << 2.5 << qint64(2);
        QTest::newRow("2.4") << 2.4 << qint64(2);
        QTest::newRow("2.6") << 2.6 << qint64(3);
        QTest::newRow("-0.5") << -0.5 << qint64(0);
        QTest::newRow("-1.5") << -1.5 << qint64(-2);
        QTest::newRow("-2.5") << -2.5 << qint64(-2);
        QTest::newRow("-2.6") << -2.6 << qint64(-3);
        QTest::newRow("2147483.647") << 2147483.647 << qint64(2147484);
    }
    void roundHalfEven()
    {
        QFETCH(double, x);
        QFETCH(qint64, r);
        QCOMPARE(tvl::roundHalfEven(x), r);
    }

    void GetWindowsDirIsTheCharactersFolder()
    {
        test::TestEnv env(QStringLiteral("/opt/tarvelon/data"));
        // Under a TestEnv built on /opt/tarvelon/data, the result is that folder with characters/
        // appended, ending in a slash.
        QCOMPARE(tvl::GetWindowsDir(), QStringLiteral("/opt/tarvelon/data/characters/"));
    }
};

QTEST_GUILESS_MAIN(TestMain)
#include "tst_main.moc"
