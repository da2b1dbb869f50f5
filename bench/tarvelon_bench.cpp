// Measures the engine's three operations on generated or real images, through the same cores
// and loaders the program uses. One line per operation on standard output; a bad argument or
// file gives one line on standard error and exit status 2. `tarvelon-bench --help` lists the
// commands.

#include "Mdl_Bmp.h"
#include "Mdl_BmpDC.h"
#include "Mdl_Container.h"
#include "Mdl_Engine.h"
#include "Mdl_Key.h"
#include "Mdl_Main.h"
#include "Mdl_Opts.h"
#include "Mdl_Scan.h"
#include "Prompter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <new>
#include <optional>
#include <sys/resource.h>
#include <time.h>

using namespace tvl;

namespace {

// Carries the message of the single error line; main catches it, prints it after the program name
// on standard error and exits with status 2.
struct BadInput {
    QString message;
};

// Every argument and file check ends here, so a caller can use it where a value is expected
// without a return after it.
[[noreturn]] void bad(const QString& message) { throw BadInput{message}; }

// The loaders report through the prompter; here their messages become the one error line.
class QuietPrompter final : public Prompter {
public:
    // Answers Ok whatever buttons were offered and drops the text, so nothing waits for a person.
    MsgAnswer message(const QString&, MsgIcon, MsgButtons, const QString&, int) override { return MsgAnswer::Ok; }
    // Reports the first button (index 0) and leaves the bool pointer untouched.
    int customBox(const QString&, const QString&, const QList<MsgBoxButton>&, MsgIcon, bool*, bool) override
    {
        return 0;
    }
    // No answer for input and an empty result for every file, folder or colour choice, the same as
    // a dismissed dialog.
    std::optional<QString> input(const QString&, const QString&, const QString&, bool) override { return std::nullopt; }
    QStringList openFiles(const QString&, const QString&, const QString&, bool) override { return {}; }
    QString saveFile(const QString&, const QString&, const QString&, const QString&) override { return {}; }
    QString selectFolder(const QString&, const QString&, bool) override { return {}; }
    std::optional<quint32> chooseColor(const QString&, quint32) override { return std::nullopt; }
};

// --name value pairs, then the remaining words.
struct Args {
    // Keyed by the whole flag with its dashes; a flag given twice keeps its last value.
    std::map<QString, QString> values;
    QStringList rest;

    // Any word starting with "--" must be in known and always takes the next word as its value,
    // even one that starts with "--": "--width --height" gives --width the value "--height". Other
    // words go to rest in their order, so "-h" after a command is a positional word.
    static Args parse(const QStringList& words, const QStringList& known)
    {
        Args a;
        for (qsizetype i = 0; i < words.size(); ++i) {
            const QString& w = words[i];
            if (w.startsWith(QLatin1String("--"))) {
                if (!known.contains(w))
                    bad(QStringLiteral("unknown option %1").arg(w));
                if (i + 1 >= words.size())
                    bad(QStringLiteral("%1 needs a value").arg(w));
                // The pre-increment consumes the value word, so the loop does not see it again.
                a.values[w] = words[++i];
            } else {
                a.rest << w;
            }
        }
        return a;
    }
    std::optional<QString> get(const QString& name) const
    {
        auto it = values.find(name);
        return it == values.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    // For flags without a default; absence becomes the one error line.
    QString need(const QString& name) const
    {
        auto v = get(name);
        if (!v)
            bad(QStringLiteral("%1 is required").arg(name));
        return *v;
    }
    // A missing flag returns the fallback without checking it against lo and hi, which imageSize
    // relies on by passing -1. A given value must parse whole with toLongLong, so "3.0" or "7x"
    // fails, and must lie in [lo, hi].
    qint64 number(const QString& name, qint64 fallback, qint64 lo, qint64 hi) const
    {
        auto v = get(name);
        if (!v)
            return fallback;
        bool ok = false;
        const qint64 n = v->toLongLong(&ok);
        if (!ok || n < lo || n > hi)
            bad(QStringLiteral("%1 must be a whole number from %2 to %3").arg(name).arg(lo).arg(hi));
        return n;
    }
};

// The stegosystem flags shared by synthetic, space, embed and extract; settingsFrom reads each
// one.
const QStringList kSettingFlags = {"--start-pt", "--dir", "--strength", "--method", "--skip-peaks", "--peak", "--noise"};

// Starts from a default StegoSettings, so an absent flag keeps the struct's value. The ranges all
// fit in quint8, so the casts keep the number.
StegoSettings settingsFrom(const Args& a)
{
    StegoSettings s;
    s.StartPt = quint8(a.number("--start-pt", s.StartPt, 0, 3));
    s.Dir = quint8(a.number("--dir", s.Dir, 0, 3));
    s.StegoStrength = quint8(a.number("--strength", s.StegoStrength, 0, 10));
    s.StegoMethod = quint8(a.number("--method", s.StegoMethod, 0, 30));
    // The fallback is 0, not the struct's value, for both SkipPeaks and Noise.
    s.SkipPeaks = a.number("--skip-peaks", 0, 0, 1) != 0;
    s.Peak = quint8(a.number("--peak", s.Peak, 0, 60));
    s.Noise = a.number("--noise", 0, 0, 1) != 0;
    // Each of start point and direction may be in 0 to 3 and still be refused as a pair.
    if (!IsLegalScanPair(s.StartPt, s.Dir))
        bad(ScanPairError(s.StartPt, s.Dir));
    return s;
}

// Wall time, the CPU time of this thread and the page faults of the process, so that figures
// taken on a busy machine can be told apart from the engine's own cost, and fresh memory from
// the work done in it.
class Stopwatch {
public:
    // Timing begins at construction, so a Stopwatch declared just before the work needs no
    // restart.
    Stopwatch() { restart(); }
    void restart()
    {
        m_wall.start();
        m_cpu = cpuNs();
        m_faults = faults();
    }
    struct Took {
        double ms;
        double cpuMs;
        long faults;
    };
    // Does not reset: each call measures from the last restart or construction, so one watch can
    // be read at several points.
    Took took() const
    {
        return {double(m_wall.nsecsElapsed()) / 1e6, double(cpuNs() - m_cpu) / 1e6, faults() - m_faults};
    }

private:
    // Counts only the calling thread, so work done on other threads does not appear in cpuMs.
    static qint64 cpuNs()
    {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }
    // Minor plus major faults of the whole process, cumulative, so only the difference between two
    // readings means anything.
    static long faults()
    {
        struct rusage ru {};
        getrusage(RUSAGE_SELF, &ru);
        return ru.ru_minflt + ru.ru_majflt;
    }
    QElapsedTimer m_wall;
    qint64 m_cpu = 0;
    long m_faults = 0;
};

// The memcpy pass of the same run, when one was measured: every time is also given as a
// multiple of it.
double g_memcpyMs = 0;

// The CPU and fault line goes to standard error first, marked with '#', so standard output keeps
// one line per operation. With ms=30.00 and a memcpy pass of 6.00 ms the line ends in ratio=5.00.
// The flush keeps lines in order when output is piped.
void report(const char* op, int w, int h, const StegoSettings& s, qint64 payload, Stopwatch::Took t)
{
    std::fprintf(stderr, "# op=%s cpu_ms=%.2f page_faults=%ld\n", op, t.cpuMs, t.faults);
    std::printf("op=%s width=%d height=%d strength=%d method=%d payload_bytes=%lld ms=%.2f", op, w, h,
                int(s.StegoStrength), int(s.StegoMethod), static_cast<long long>(payload), t.ms);
    if (g_memcpyMs > 0)
        std::printf(" ratio=%.2f", t.ms / g_memcpyMs);
    std::printf("\n");
    std::fflush(stdout);
}

// Only Aborted and Failed stop the run; any other status passes.
void check(const EngineResult& r, const char* op)
{
    if (r.Status == EngineStatus::Aborted)
        bad(QStringLiteral("%1 was aborted").arg(op));
    if (r.Status == EngineStatus::Failed)
        bad(QStringLiteral("%1 failed: %2").arg(op, r.Error));
}

// A picture with the structure of a photograph: smooth shading, a few edges and fine grain.
BmpImage syntheticCover(int w, int h, int bits)
{
    BmpImage img;
    img.Header.info.biWidth = w;
    img.Header.info.biHeight = h;
    // Built from biWidth and biHeight set just above; the 32-bit case below then replaces the
    // buffer, the pad and the sizes.
    if (NewBmpHeader(img.Header, img.Pixels, img.Pad) != 0)
        bad(QStringLiteral("cannot make a %1 x %2 image").arg(w).arg(h));
    const int bpp = bits / 8;
    if (bits == 32) {
        img.Header.info.biBitCount = 32;
        img.Pad = 0;
        // No row padding at 4 bytes a pixel, and 54 bytes of file and info header before the
        // pixels.
        img.Pixels.assign(std::size_t(w) * 4 * std::size_t(h), 0);
        img.Header.info.biSizeImage = qint32(img.Pixels.size());
        img.Header.bfSize = qint32(54 + img.Pixels.size());
    }
    // A fixed seed, so the same size always gives the same picture and runs compare.
    QRandomGenerator g(20260101);
    const qint64 stride = img.stride();
    for (int row = 0; row < h; ++row) {
        quint8* p = img.Pixels.data() + stride * row;
        // Rows lie bottom-up in the buffer, so y counts lines from the top.
        const int y = h - 1 - row;
        for (int x = 0; x < w; ++x, p += bpp) {
            const quint32 n = g.generate();
            // The base runs 0 to 179 across and 0 to 59 down, plus a band of 0, 20 or 40 that
            // steps every 97 columns and 61 rows. With w=h=1000, x=200, y=0 the band index is
            // (2+0)%3=2, so shade is 36+0+40=76. Red is then 76 to 79, green 87 to 90, blue 162 to
            // 169; the largest shade, 278, is clipped by min.
            const int shade = (x * 180 / w + y * 60 / h) + ((x / 97 + y / 61) % 3) * 20;
            p[2] = quint8(std::min(255, shade + int(n & 3)));
            p[1] = quint8(std::min(255, shade * 3 / 4 + 30 + int((n >> 2) & 3)));
            p[0] = quint8(std::min(255, 200 - shade / 2 + int((n >> 4) & 7)));
            // The fourth byte of a 32-bit pixel gets the top byte of the random word.
            if (bpp == 4)
                p[3] = quint8(n >> 24);
        }
    }
    return img;
}

// One memcpy and one read pass over `bytes` bytes, on buffers made and filled beforehand, so
// that only the passes are timed: the floor any operation on an image of this size stands on.
struct Limit {
    double memcpyMs = 0;
    double readMs = 0;
    // The same copy into memory the process has never touched, huge pages as the engine takes
    // them: what a first touch costs on this machine, which weighs on any operation that needs
    // memory it did not have (under some hypervisors far more than the copy itself).
    double freshMs = 0;
};

Limit measureLimit(std::size_t bytes)
{
    // Both vectors are allocated and zero-filled before any timing, so neither pass below meets
    // untouched memory.
    std::vector<quint8> from(bytes), to(bytes);
    for (std::size_t i = 0; i < bytes; i += 4096)
        from[i] = quint8(i >> 12);
    // Huge starting values make the first round's times the first minimum; freshMs stays 0 until
    // the single fresh copy.
    Limit best{1e300, 1e300};
    // The best of three: a pass is a floor, and the first one may meet a cold cache.
    for (int round = 0; round < 3; ++round) {
        Stopwatch t;
        std::memcpy(to.data(), from.data(), bytes);
        best.memcpyMs = std::min(best.memcpyMs, t.took().ms);
        t.restart();
        quint64 sum = 0;
        const quint8* p = from.data();
        // Sums 8-byte words; a tail shorter than 8 bytes is not read, so for bytes=20 only 16 are.
        for (std::size_t i = 0; i + 8 <= bytes; i += 8) {
            quint64 v;
            std::memcpy(&v, p + i, 8);
            sum += v;
        }
        best.readMs = std::min(best.readMs, t.took().ms);
        // An empty asm that takes the sum and the target as inputs and clobbers memory, so the
        // compiler cannot drop the copy or the summing loop as unused.
        asm volatile("" : : "r"(sum), "r"(to.data()) : "memory");
    }
    // Measured once, not best of three: a second copy into the same buffer would no longer be a
    // first touch.
    PixelBuffer fresh(bytes);
    Stopwatch t;
    std::memcpy(fresh.data(), from.data(), bytes);
    best.freshMs = t.took().ms;
    asm volatile("" : : "r"(fresh.data()) : "memory");
    return best;
}

void reportLimit(int w, int h, std::size_t bytes, const Limit& l)
{
    std::printf("op=memcpy width=%d height=%d bytes=%zu ms=%.2f\n", w, h, bytes, l.memcpyMs);
    std::printf("op=read width=%d height=%d bytes=%zu ms=%.2f\n", w, h, bytes, l.readMs);
    std::printf("op=memcpy-fresh width=%d height=%d bytes=%zu ms=%.2f\n", w, h, bytes, l.freshMs);
    std::fflush(stdout);
}

// --width, --height and --bits of the commands that make an image, checked.
struct ImageSize {
    int w = 0;
    int h = 0;
    int bits = 24;
};

// The -1 fallback is how an absent --width or --height is told apart, since number() does not
// range-check fallbacks. --bits accepts 24 to 32 there, so 25 to 31 need the second check.
ImageSize imageSize(const Args& a)
{
    ImageSize z;
    z.w = int(a.number("--width", -1, 1, 65535));
    z.h = int(a.number("--height", -1, 1, 65535));
    if (z.w < 0 || z.h < 0)
        bad(QStringLiteral("--width and --height are required"));
    z.bits = int(a.number("--bits", 24, 24, 32));
    if (z.bits != 24 && z.bits != 32)
        bad(QStringLiteral("--bits must be 24 or 32"));
    // Uses 64-bit arithmetic: 65535 x 65535 x 3 is about 12.9e9 and is refused. 16384 x 16384 x 4
    // is exactly 2^30 and passes, since only a larger product is refused.
    if (qint64(z.w) * z.h * (z.bits / 8) > (qint64(1) << 30))
        bad(QStringLiteral("the image would exceed 1 GiB of pixels"));
    return z;
}

// One row's length in bytes: the pixel bytes plus what BmpRowPad adds for that width and depth.
int imageBytes(int w, int bits)
{
    return w * (bits / 8) + BmpRowPad(quint16(bits), w);
}

int runLimit(const QStringList& words)
{
    // Takes no settings and no positional words.
    const Args a = Args::parse(words, {"--width", "--height", "--bits"});
    if (!a.rest.isEmpty())
        bad(QStringLiteral("unexpected argument %1").arg(a.rest.first()));
    const auto [w, h, bits] = imageSize(a);
    const std::size_t bytes = std::size_t(imageBytes(w, bits)) * std::size_t(h);
    reportLimit(w, h, bytes, measureLimit(bytes));
    return 0;
}

KeyTable syntheticTable()
{
    // 256 codes, one for each byte value, written as 8 binary digits: 5 becomes "00000101".
    std::vector<QByteArray> codes;
    for (int b = 0; b < 256; ++b)
        codes.push_back(QByteArray::number(b, 2).rightJustified(8, '0'));
    KeyTable t;
    t.setCodes(codes);
    // A fixed string key, so every run permutes the table the same way.
    PermuteKeyTable(t, QByteArrayLiteral("benchmark string key"));
    return t;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        bad(QStringLiteral("cannot read %1").arg(path));
    return f.readAll();
}

int runSynthetic(const QStringList& words)
{
    QStringList known = kSettingFlags;
    known << "--width" << "--height" << "--bits" << "--payload" << "--repeat";
    const Args a = Args::parse(words, known);
    if (!a.rest.isEmpty())
        bad(QStringLiteral("unexpected argument %1").arg(a.rest.first()));
    const auto [w, h, bits] = imageSize(a);
    const StegoSettings s = settingsFrom(a);

    // The floor is measured and printed before any engine work; setting g_memcpyMs next gives the
    // calc line a ratio.
    const Limit limit = measureLimit(std::size_t(imageBytes(w, bits)) * std::size_t(h));
    reportLimit(w, h, std::size_t(imageBytes(w, bits)) * std::size_t(h), limit);
    g_memcpyMs = limit.memcpyMs;

    BmpImage cover = syntheticCover(w, h, bits);
    cover.Stamp = NewBmpStamp();
    const KeyTable table = syntheticTable();
    const int L = table.codeLength();
    // Shared by the calculation and every embedding; the extraction in each round uses a cache of
    // its own.
    UsableMapCache cache;
    Stopwatch t;
    const EngineResult calc = CalcSpaceCore(cover, s, L, cache);
    const Stopwatch::Took calcTime = t.took();
    check(calc, "calculation");

    // One file that fills the useable space: its name and the two lengths take 8 + name bytes.
    const QString name = QStringLiteral("payload.bin");
    // With UseableSpace 1000 and this 11-character name, 1000 - 11 - 8 = 981 bytes fit. The name
    // is ASCII, so its character count equals its byte count.
    const qint64 fits = qint64(calc.UseableSpace) - name.size() - 8;
    // If fits is negative, this fallback is returned unchecked, but the check two lines down
    // refuses that case before the value is used.
    const qint64 payloadBytes = a.number("--payload", fits, 0, std::numeric_limits<qint32>::max());
    // Reported before the fit check, so the calculation line appears even when the payload is
    // refused.
    report("calc", w, h, s, std::max<qint64>(fits, 0), calcTime);
    if (fits < 0 || payloadBytes > fits)
        bad(QStringLiteral("the image holds only %1 bytes under these settings").arg(calc.UseableSpace));

    // Removed with its contents when this function returns, on the error paths too.
    QTemporaryDir dir;
    if (!dir.isValid())
        bad(QStringLiteral("cannot make a temporary folder"));
    QByteArray payload(payloadBytes, Qt::Uninitialized);
    // A fixed seed, so every run embeds the same bytes.
    QRandomGenerator g(42);
    for (char& c : payload)
        c = char(g.generate());
    const QString source = dir.filePath("source.bin");
    {
        QFile f(source);
        if (!f.open(QIODevice::WriteOnly) || f.write(payload) != payload.size())
            bad(QStringLiteral("cannot write %1").arg(source));
    }

    // The encrypted image goes into a buffer kept from one encryption to the next, as the
    // window keeps it; it is touched once before the first round so that no round pays for
    // making the memory.
    PixelBuffer enc(cover.Pixels.size(), 0);
    // The cover, settings, table and calculation cache are made once; only the steps inside the
    // loop repeat.
    const int rounds = int(a.number("--repeat", 1, 1, 1000));
    for (int round = 0; round < rounds; ++round) {
        // The memcpy pass again, right before this round and on its buffers, so that a busy
        // machine weighs on the pass and the operations alike; the ratios use the lower figure.
        t.restart();
        // This copy also loads the cover's pixels into enc before each embedding.
        std::memcpy(enc.data(), cover.Pixels.data(), enc.size());
        const double pass = t.took().ms;
        std::printf("op=memcpy-round width=%d height=%d bytes=%zu ms=%.2f\n", w, h, enc.size(), pass);
        g_memcpyMs = std::min(limit.memcpyMs, pass);
        WorkFiles work;
        QString why;
        t.restart();
        // t is not restarted after the feed is built, so the embed time below includes building
        // the feed as well as EmbedCore.
        if (BuildFeedData(work, {{name, source, true}}, {}, &why, table) != 0)
            bad(why);
        std::fprintf(stderr, "# embed: feed built after %.2f ms\n", t.took().ms);
        const EngineResult embed = EmbedCore(cover, s, cache, work, enc);
        report("embed", w, h, s, payloadBytes, t.took());
        check(embed, "embedding");
        // The feed data is deleted before the extraction, which reuses the same WorkFiles.
        work.deleteFeedData();

        // The window's picture of the encrypted image, made as the window makes it after the
        // scan, asking after each row whether to go on.
        t.restart();
        {
            QImage picture;
            // Never asks to stop, so the drawing runs over every row.
            const auto keepGoing = [] { return true; };
            // DrawBmpToDC runs only if CreateImageDC succeeded; the time is reported before the
            // failure check.
            const bool made = CreateImageDC(picture, cover.Header.info, keepGoing) &&
                              DrawBmpToDC(cover.Header, enc, cover.Pad, picture, 0, 0, keepGoing);
            report("picture", w, h, s, payloadBytes, t.took());
            if (!made)
                bad(QStringLiteral("cannot make the picture of a %1 x %2 image").arg(w).arg(h));
        }

        BmpImage encImg;
        encImg.Header = cover.Header;
        encImg.Pad = cover.Pad;
        // The encrypted bytes move into encImg by swap, without a copy. The swap back after the
        // extraction returns the same buffer to enc for the next round and leaves encImg empty.
        encImg.Pixels.swap(enc);
        // A folder of its own per round: out0, out1 and so on.
        const QString out = dir.filePath(QStringLiteral("out%1").arg(round));
        QDir().mkpath(out);
        std::vector<ContentsEntry> list1;
        UsableMapCache fresh; // an extraction usually starts without a calculation
        t.restart();
        const EngineResult extract = ExtractContents(cover, encImg, s, fresh, work, out, list1, nullptr, table);
        report("extract", w, h, s, payloadBytes, t.took());
        check(extract, "extraction");
        encImg.Pixels.swap(enc);

        // Passes only with exactly one entry, the same name and the same bytes. A mismatch returns
        // 1 directly rather than through bad(), so the exit status is 1, not 2.
        if (list1.size() != 1 || list1[0].Name != name || readAll(QDir(out).filePath(name)) != payload) {
            std::fprintf(stderr, "tarvelon-bench: the extracted contents differ from the embedded ones\n");
            return 1;
        }
        // Emptied each round, so the files extracted in earlier rounds do not build up.
        QDir(out).removeRecursively();
    }
    return 0;
}

struct RealSetup {
    BmpImage cover;
    StegoSettings s;
    int L = 0;
};

// Steps run in this order: the cover, the key file, the string key, the permutation of the global
// key table, the settings, then the scan check, which needs both the cover and the settings. Any
// failure becomes the one error line.
RealSetup loadReal(const Args& a)
{
    RealSetup r;
    const QString coverPath = a.need("--cover");
    const qint16 st = LoadBmp(coverPath, r.cover, false);
    // A status of 100 or more is reported as a missing or empty file; smaller ones through
    // BmpStatusText.
    if (st != BmpOk)
        bad(QStringLiteral("%1: %2").arg(coverPath, st >= 100 ? QStringLiteral("missing or empty file") : BmpStatusText(st)));
    const QString keyPath = a.need("--key-file");
    KeyFileInfo info;
    const qint16 ks = LoadKeyFile(info, keyPath, false);
    // StrengthChanged is accepted as well as KeyFileLoaded.
    if (ks != KeyFileLoaded && ks != StrengthChanged)
        bad(QStringLiteral("%1: %2").arg(keyPath, ks >= 100 ? QStringLiteral("missing or empty file") : KeyFileStatusText(ks)));
    const QByteArray key = a.need("--string-key").toUtf8();
    QString why;
    if (!IsStringKeyUsable(key, &why))
        bad(why);
    PermuteKeyTable(key);
    // Read from the global table just permuted, unlike synthetic, which builds a local table.
    r.L = g_KeyTable.codeLength();
    r.s = settingsFrom(a);
    if (const QString e = CheckScanInput(r.cover, r.s); !e.isEmpty())
        bad(e);
    return r;
}

// Writes the synthetic cover as a file, for comparisons with other programs.
int runCover(const QStringList& words)
{
    // No settings flags and no positional words.
    const Args a = Args::parse(words, {"--width", "--height", "--bits", "--out"});
    if (!a.rest.isEmpty())
        bad(QStringLiteral("unexpected argument %1").arg(a.rest.first()));
    const auto [w, h, bits] = imageSize(a);
    const BmpImage cover = syntheticCover(w, h, bits);
    const QString out = a.need("--out");
    if (SaveBmp(out, cover.Header, cover.Pixels) != 0)
        bad(QStringLiteral("cannot write %1").arg(out));
    return 0;
}

// Reports no payload and no ratio, since no memcpy pass is measured here.
int runSpace(const QStringList& words)
{
    QStringList known = kSettingFlags;
    known << "--cover" << "--key-file" << "--string-key";
    const Args a = Args::parse(words, known);
    if (!a.rest.isEmpty())
        bad(QStringLiteral("unexpected argument %1").arg(a.rest.first()));
    RealSetup r = loadReal(a);
    UsableMapCache cache;
    Stopwatch t;
    const EngineResult calc = CalcSpaceCore(r.cover, r.s, r.L, cache);
    const Stopwatch::Took took = t.took();
    check(calc, "calculation");
    report("space", r.cover.width(), r.cover.height(), r.s, 0, took);
    // The usable bits and bytes of the calculation, on a line of their own after the op line.
    std::printf("usable_bits=%lld useable_bytes=%d\n", static_cast<long long>(calc.UsableBits), calc.UseableSpace);
    return 0;
}

// The positional words are the files to hide, so rest is not refused here. --out is required
// before anything is loaded.
int runEmbed(const QStringList& words)
{
    QStringList known = kSettingFlags;
    known << "--cover"
          << "--key-file"
          << "--string-key"
          << "--out"
          << "--sync";
    const Args a = Args::parse(words, known);
    const QString outPath = a.need("--out");
    const bool sync = a.number("--sync", 1, 0, 1) != 0;
    if (a.rest.isEmpty())
        bad(QStringLiteral("no file to embed"));
    // Covers only the loading, printed right after it; the embed time is taken separately.
    Stopwatch whole;
    RealSetup r = loadReal(a);
    std::fprintf(stderr, "# embed: cover, key file and string key ready after %.2f ms\n", whole.took().ms);
    std::vector<ContentsSource> rows;
    qint64 payload = 0;
    // Each file is stored under its bare name; the payload is the sum of the sizes QFileInfo
    // reports.
    for (const QString& f : a.rest) {
        const QFileInfo fi(f);
        if (!fi.isFile())
            bad(QStringLiteral("%1 is not a file").arg(f));
        rows.push_back({fi.fileName(), fi.absoluteFilePath(), true});
        payload += fi.size();
    }
    WorkFiles work;
    UsableMapCache cache;
    QString why;
    Stopwatch t;
    if (BuildFeedData(work, rows, {}, &why) != 0)
        bad(why);
    // The cover is needed no more: it becomes the encrypted image in its own array.
    const EngineResult embed = EmbedInPlace(r.cover, r.s, cache, work);
    // Covers the feed build and the embedding, not loading or saving.
    const Stopwatch::Took took = t.took();
    check(embed, "embedding");
    const Stopwatch saving;
    if (sync) {
        if (SaveBmp(outPath, r.cover.Header, r.cover.Pixels) != 0)
            bad(QStringLiteral("cannot write %1").arg(outPath));
    } else {
        // The same bytes without the atomic writer's flush to the disk, to show what that
        // durability costs; the program itself always saves with it.
        QFile f(outPath);
        // Header bytes first, then the pixel array as it is; each write must report its full
        // length or the run stops.
        const auto head = BmpHeaderToBytes(r.cover.Header);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            f.write(reinterpret_cast<const char*>(head.data()), kBmpHeaderSize) != kBmpHeaderSize ||
            f.write(reinterpret_cast<const char*>(r.cover.Pixels.data()), qint64(r.cover.Pixels.size())) !=
                qint64(r.cover.Pixels.size()))
            bad(QStringLiteral("cannot write %1").arg(outPath));
    }
    std::fprintf(stderr, "# embed: saved (written%s) in %.2f ms\n", sync ? " and synced" : ", not synced",
                 saving.took().ms);
    report("embed", r.cover.width(), r.cover.height(), r.s, payload, took);
    return 0;
}

int runExtract(const QStringList& words)
{
    QStringList known = kSettingFlags;
    known << "--cover" << "--key-file" << "--string-key" << "--in" << "--to";
    const Args a = Args::parse(words, known);
    if (!a.rest.isEmpty())
        bad(QStringLiteral("unexpected argument %1").arg(a.rest.first()));
    // The target folder is checked before the slow loading, so a wrong path fails at once.
    const QString to = a.need("--to");
    if (!QFileInfo(to).isDir())
        bad(QStringLiteral("%1 is not a folder").arg(to));
    RealSetup r = loadReal(a);
    const QString inPath = a.need("--in");
    BmpImage enc;
    const qint16 st = LoadBmp(inPath, enc, false);
    if (st != BmpOk)
        bad(QStringLiteral("%1: %2").arg(inPath, st >= 100 ? QStringLiteral("missing or empty file") : BmpStatusText(st)));
    WorkFiles work;
    UsableMapCache cache;
    std::vector<ContentsEntry> list1;
    Stopwatch t;
    const EngineResult x = ExtractContents(r.cover, enc, r.s, cache, work, to, list1);
    const Stopwatch::Took took = t.took();
    // A failed extraction gets its own message here, so check() below can only stop on Aborted.
    if (x.Status == EngineStatus::Failed)
        bad(QStringLiteral("Unable to Decrypt the Contents of the Encrypted Image! (%1)").arg(x.Error));
    check(x, "extraction");
    qint64 payload = 0;
    // The payload reported is the sum of the extracted sizes, not of any file given on the command
    // line.
    for (const auto& e : list1)
        payload += e.Size;
    report("extract", r.cover.width(), r.cover.height(), r.s, payload, took);
    for (const auto& e : list1)
        std::fprintf(stderr, "extracted %s (%lld bytes)\n", qPrintable(e.Name), static_cast<long long>(e.Size));
    return 0;
}

} // namespace

const char kHelp[] =
    "tarvelon-bench: times the engine's operations as the program runs them.\n"
    "\n"
    "Commands (one line per operation on standard output: op=NAME ... ms=TIME; the CPU time of\n"
    "the thread and the peak memory go to standard error):\n"
    "  synthetic --width W --height H [--bits 24|32] [--payload BYTES] [--repeat N] [settings]\n"
    "      Makes a photograph-like cover in memory and times, in one process: the memcpy and\n"
    "      read passes over a buffer of the image's size (as `limit`), the space calculation,\n"
    "      the embedding of a payload that fills the useable space (or of BYTES bytes) and its\n"
    "      extraction, which is checked against the payload (N rounds of both). Each\n"
    "      operation also shows ratio=its time / the memcpy pass; picture is the window's\n"
    "      drawing surface of the encrypted image. The encrypted image goes into\n"
    "      a buffer kept from round to round, as the window keeps it.\n"
    "  limit --width W --height H [--bits 24|32]\n"
    "      Times one memcpy and one read pass over a buffer of the image's size (best of 3),\n"
    "      and one memcpy into memory never touched before (memcpy-fresh): what a first touch of\n"
    "      memory costs on this machine, paid by any operation on memory it did not have. The\n"
    "      ratios are to the first pass.\n"
    "  space --cover BMP --key-file TVLK --string-key KEY [settings]\n"
    "      The useable space of a cover under a key file and settings, as the window shows it:\n"
    "      usable_bits=... useable_bytes=...\n"
    "  cover --width W --height H [--bits 24|32] --out BMP\n"
    "      Writes the synthetic cover to a file (for comparisons with other programs).\n"
    "  embed --cover BMP --key-file TVLK --string-key KEY --out BMP [--sync 0|1] [settings] FILE...\n"
    "      Hides the files in the cover and writes the encrypted image, through the atomic\n"
    "      writer that flushes it to the disk as the program saves (--sync 0: a plain write\n"
    "      without the flush, to show what the durability costs).\n"
    "  extract --cover BMP --key-file TVLK --string-key KEY --in BMP --to FOLDER [settings]\n"
    "      Takes the files out of an encrypted image into FOLDER.\n"
    "\n"
    "Settings (the stegosystem options; defaults as a new installation has them):\n"
    "  --start-pt 0-3 (3)  --dir 0-3 (3)  --strength 0-10 (0)  --method 0-30 (0)\n"
    "  --skip-peaks 0|1 (0)  --peak 0-60 (0)  --noise 0|1 (0)\n"
    "\n"
    "Exit status: 0 done, 1 the extracted contents differ, 2 a bad argument or file.\n"
    "Pin to one processor with taskset -c N for single-core figures.\n";

int main(int argc, char** argv)
{
    // No QCoreApplication: nothing the bench runs needs one, and making it (locale files, an
    // event queue) is a measurable part of a whole run's time.
    QuietPrompter quiet;
    // Installed before any command runs, so every loader reports through the quiet prompter.
    setPrompter(&quiet);
    QStringList words;
    // Arguments are decoded with the local 8-bit encoding.
    for (int i = 1; i < argc; ++i)
        words << QString::fromLocal8Bit(argv[i]);
    try {
        if (words.isEmpty())
            bad(QStringLiteral("usage: tarvelon-bench synthetic|limit|space|cover|embed|extract [options] (--help)"));
        // The first word is the command and the rest go to it. Help is recognised only as the
        // first word; later, "--help" is an unknown option.
        const QString cmd = words.takeFirst();
        int rc = 0;
        if (cmd == QLatin1String("--help") || cmd == QLatin1String("-h") || cmd == QLatin1String("help")) {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (cmd == QLatin1String("synthetic"))
            rc = runSynthetic(words);
        else if (cmd == QLatin1String("limit"))
            rc = runLimit(words);
        else if (cmd == QLatin1String("space"))
            rc = runSpace(words);
        else if (cmd == QLatin1String("cover"))
            rc = runCover(words);
        else if (cmd == QLatin1String("embed"))
            rc = runEmbed(words);
        else if (cmd == QLatin1String("extract"))
            rc = runExtract(words);
        else
            bad(QStringLiteral("unknown command %1 (synthetic, limit, space, cover, embed or extract; --help)").arg(cmd));
        // Reached only when the command returned, including a mismatch with status 1. ru_maxrss is
        // in kilobytes on Linux, so dividing by 1024 gives MiB.
        struct rusage ru {};
        if (getrusage(RUSAGE_SELF, &ru) == 0)
            std::fprintf(stderr, "max_rss_mb=%ld\n", ru.ru_maxrss / 1024);
        return rc;
    } catch (const BadInput& e) {
        std::fprintf(stderr, "tarvelon-bench: %s\n", qPrintable(e.message));
        return 2;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "tarvelon-bench: not enough memory\n");
        return 2;
    }
}
