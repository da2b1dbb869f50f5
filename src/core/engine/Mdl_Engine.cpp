#include "Mdl_Engine.h"

#include "Mdl_Main.h"
#include "MemoryAdvice.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <limits>
#include <vector>

#include <QtEndian>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// Functions for 32-byte vectors, compiled for processors that have them and chosen at run time.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define TVL_WIDE_VECTORS 1
#include <immintrin.h>
#endif

namespace tvl {

namespace {

// Channel values in the pixel bytes: blue, green, red[, alpha]. The engine's order is red,
// green, blue, so mask bit c belongs to byte kChannelByte[c].
constexpr int kChannelByte[3] = {2, 1, 0};
constexpr int kBitCount[8] = {0, 1, 1, 2, 1, 2, 2, 3};

struct ChannelTables {
    quint8 enc[2][256];
    ChannelTables()
    {
        for (int v = 0; v < 256; ++v) {
            enc[0][v] = quint8(v < 2 ? v + 2 : v - 1);
            enc[1][v] = quint8(v == 255 ? 253 : v + 1);
        }
    }
};

const ChannelTables& tables()
{
    static const ChannelTables t;
    return t;
}

// The bit rule: key - encrypted of -2 or +1 is "0", -1 or +2 is "1", anything else no bit.
inline char bitOf(quint8 k, quint8 e)
{
    static constexpr char kByDiff[5] = {'0', '1', 0, '0', '1'}; // d = -2 .. +2
    const unsigned i = unsigned(int(k) - int(e) + 2);
    return i < 5 ? kByDiff[i] : char(0);
}

// Where an outer line of the plan starts in the map and in the pixel bytes, and the steps of
// both along the line. Hot loops keep these in locals: their stores into byte buffers would
// otherwise make the compiler read the map's fields again after every pixel.
struct LineWalk {
    const quint8* mask;
    qint64 offset;
    qint64 maskStep;
    qint64 offsetStep;
    int length;
};

inline LineWalk lineWalk(const UsableMap& map, int line)
{
    const ScanPlan& p = map.plan();
    const int outer = p.OuterStart + line * p.OuterStep;
    const int x = p.Vertical ? outer : p.InnerStart;
    const int y = p.Vertical ? p.InnerStart : outer;
    const qint64 rowBytes = map.pixelIndex(0, 0) - map.pixelIndex(0, 1); // the stride
    const qint64 pixelBytes = map.width() > 1 ? map.pixelIndex(1, 0) - map.pixelIndex(0, 0) : 0;
    // A map without a mask plane has every channel of every pixel usable.
    static constexpr quint8 kAllUsable = UsableRed | UsableGreen | UsableBlue;
    const quint8* masks = map.maskData();
    LineWalk w;
    w.mask = masks ? masks + qint64(y) * map.width() + x : &kAllUsable;
    w.offset = map.pixelIndex(x, y);
    w.maskStep = !masks ? 0 : p.Vertical ? qint64(map.width()) * p.InnerStep : p.InnerStep;
    w.offsetStep = p.Vertical ? -rowBytes * p.InnerStep : pixelBytes * p.InnerStep;
    w.length = map.lineLength();
    return w;
}

// Calls f(byte offset, mask) for every usable pixel of outer line `line`, in scan order.
template <typename F>
inline void walkLine(const UsableMap& map, int line, F&& f)
{
    const LineWalk w = lineWalk(map, line);
    const quint8* m = w.mask;
    qint64 off = w.offset;
    for (int k = 0; k < w.length; ++k, m += w.maskStep, off += w.offsetStep)
        if (const quint8 mk = *m)
            f(off, mk);
}

bool wideVectors();

// The functions that hold the scans' loops start on a cache line. Otherwise where their loops
// fall depends on the code linked before them, and an unrelated change elsewhere in the engine
// moved the embedding's inner loop and cost it 12 %.
#define TVL_SCAN_LOOPS __attribute__((aligned(64)))

#if defined(TVL_WIDE_VECTORS)
// 64 bytes at a time: two lookups in the table's halves, the code's top bit choosing.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) TVL_SCAN_LOOPS void
lookUpBytesVbmi(const quint8* in, quint8* out, std::size_t n, const quint8* table)
{
    const __m512i t0 = _mm512_loadu_si512(table), t1 = _mm512_loadu_si512(table + 64);
    const __m512i t2 = _mm512_loadu_si512(table + 128), t3 = _mm512_loadu_si512(table + 192);
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        const __m512i c = _mm512_loadu_si512(in + i);
        const __m512i low = _mm512_permutex2var_epi8(t0, c, t1);
        const __m512i high = _mm512_permutex2var_epi8(t2, c, t3);
        _mm512_storeu_si512(out + i, _mm512_mask_blend_epi8(_mm512_movepi8_mask(c), low, high));
    }
    for (; i < n; ++i)
        out[i] = table[in[i]];
}

bool vbmi()
{
    static const bool has = __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw");
    return has && wideVectors();
}
#endif

// out[i] = table[in[i]] for n bytes; out may be in.
void lookUpBytes(const quint8* in, quint8* out, std::size_t n, const quint8* table)
{
#if defined(TVL_WIDE_VECTORS)
    if (vbmi())
        return lookUpBytesVbmi(in, out, n, table);
#endif
    for (std::size_t i = 0; i < n; ++i)
        out[i] = table[in[i]];
}

// The feed's bits in stream order, served from a 64-bit word (bit 0 first) that whole codes
// refill; codes longer than 32 bits are copied in bit by bit. The container's bytes come a
// chunk at a time from the feed's source. A plain value: hot loops copy it into a local and
// back, so that its fields stay in registers while they store pixel bytes. A source that
// fails gives no more bytes: the bits left then read as 0, and the caller checks the source.
// With 8-bit codes the feed can instead take its bytes already turned into their codes, a
// piece of the chunk at a time (Coded): then a refill is one load of a word.
class FeedBits {
public:
    struct Coded {
        static constexpr std::size_t kPiece = 4096;
        const quint8* table = nullptr; // byte -> its code
        std::span<const quint8> rest;  // of the source's chunk, not yet coded
        alignas(64) quint8 codes[kPiece];
    };

    FeedBits(WorkFiles& w, Coded* coded)
        : m_source(&w.Feed), m_codes(&w.Codes), m_table(w.Codes.code(0)), m_words(w.Codes.words()),
          m_L(w.Codes.length()), m_remaining(w.Feed.size() * w.Codes.length())
    {
        w.Feed.rewind();
        if (coded && w.Codes.byteCodes()) {
            m_coded = coded;
            coded->table = w.Codes.byteCodes();
            coded->rest = {};
        }
    }
    qint64 remaining() const { return m_remaining; }
    // The next n bits (1 to 3, at most remaining()); bit i of the result is the i-th of them.
    unsigned take(int n) { return unsigned(takeWide(n)); }
    // The same for up to 48 bits at a time, with codes of at most 16 bits.
    quint64 takeWide(int n)
    {
        if (m_count < n)
            refill();
        const quint64 v = m_acc & ((quint64(1) << n) - 1);
        m_acc >>= n;
        m_count -= n;
        m_remaining -= n;
        return v;
    }

private:
    // Inlined where bits are taken, so that a local copy's fields stay in registers; the end of
    // a chunk and codes longer than 32 bits take the out-of-line way.
    inline __attribute__((always_inline)) void refill()
    {
        if (m_coded) {
            // Whole codes up to the word's top; the last few of a piece go one by one.
            if (m_end - m_at >= 8) [[likely]] {
                const int room = (64 - m_count) >> 3; // 2 or more: bits are taken 48 at most
                quint64 word;
                std::memcpy(&word, m_at, 8);
                if (room < 8)
                    word &= (quint64(1) << (8 * room)) - 1;
                m_acc |= word << m_count;
                m_count += 8 * room;
                m_at += room;
                return;
            }
        } else if (m_L <= 32) [[likely]] {
            // Codes fill the word from m_count up; the loop works on locals, one store at the end.
            quint64 acc = m_acc;
            int count = m_count;
            const quint8* at = m_at;
            const quint8* const end = m_end;
            const int L = m_L;
            while (at < end && count + L <= 64) {
                acc |= m_table[std::size_t(*at++) * std::size_t(m_words)] << count;
                count += L;
            }
            m_acc = acc;
            m_count = count;
            m_at = at;
            if (at < end || count + L > 64) [[likely]]
                return;
        }
        refillAcrossChunks();
    }

    __attribute__((noinline)) void refillAcrossChunks()
    {
        const int step = m_L <= 32 ? m_L : 1;
        while (m_count + step <= 64) {
            if (m_at == m_end && !nextChunk(m_at, m_end))
                return;
            if (m_coded) {
                m_acc |= quint64(*m_at++) << m_count;
                m_count += 8;
                continue;
            }
            if (m_L <= 32) {
                m_acc |= m_table[std::size_t(*m_at++) * std::size_t(m_words)] << m_count;
                m_count += m_L;
                continue;
            }
            m_acc |= quint64(m_codes->bit(*m_at, m_bitInCode)) << m_count;
            ++m_count;
            if (++m_bitInCode == m_L) {
                m_bitInCode = 0;
                ++m_at;
            }
        }
    }

    // Once per chunk of the container: false at its end or when the source failed.
    bool nextChunk(const quint8*& at, const quint8*& end)
    {
        if (m_coded) {
            std::span<const quint8>& rest = m_coded->rest;
            if (rest.empty())
                rest = m_source->next();
            if (rest.empty())
                return false;
            const std::size_t n = std::min(rest.size(), Coded::kPiece);
            lookUpBytes(rest.data(), m_coded->codes, n, m_coded->table);
            rest = rest.subspan(n);
            at = m_coded->codes;
            end = m_coded->codes + n;
            return true;
        }
        const std::span<const quint8> chunk = m_source->next();
        if (chunk.empty())
            return false;
        at = chunk.data();
        end = chunk.data() + chunk.size();
        return true;
    }

    FeedSource* m_source;
    const PackedCodes* m_codes;
    const quint64* m_table; // the first word of every code, m_words apart
    int m_words;
    int m_L;
    qint64 m_remaining;
    Coded* m_coded = nullptr;
    const quint8* m_at = nullptr;
    const quint8* m_end = nullptr;
    int m_bitInCode = 0;
    quint64 m_acc = 0;
    int m_count = 0;
};

bool lineFinished(OperationHost* host, int linesDone)
{
    if (!host)
        return true;
    host->progress(linesDone);
    return host->keepGoing();
}

EngineResult failed(const QString& why)
{
    EngineResult r;
    r.Status = EngineStatus::Failed;
    r.Error = why;
    return r;
}

EngineResult aborted()
{
    EngineResult r;
    r.Status = EngineStatus::Aborted;
    return r;
}

// A fingerprint of the key pixels, so that a map is never reused for other pixels of the same
// size. Four independent lanes keep it at memory speed.
std::size_t contentHash(const BmpImage& key)
{
    const quint8* p = key.Pixels.data();
    const std::size_t n = key.Pixels.size();
    constexpr quint64 kMul = 0x9E3779B97F4A7C15ull;
    quint64 h[4] = {1, 2, 3, 4};
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32)
        for (int lane = 0; lane < 4; ++lane) {
            quint64 w;
            std::memcpy(&w, p + i + 8 * lane, 8);
            h[lane] = (h[lane] ^ w) * kMul;
            h[lane] ^= h[lane] >> 29;
        }
    quint64 tail = 0;
    for (int shift = 0; i < n; ++i, shift = (shift + 8) & 63)
        tail = (tail ^ (quint64(p[i]) << shift)) * kMul;
    quint64 out = n;
    for (quint64 v : h)
        out = (out ^ v) * kMul;
    return std::size_t((out ^ tail) * kMul);
}

} // namespace

// ---------------------------------------------------------------------------------------------

quint8 EncodeChannel(quint8 v, bool bit) { return tables().enc[bit ? 1 : 0][v]; }

char ChannelBit(quint8 keyValue, quint8 encValue) { return bitOf(keyValue, encValue); }

qint32 UseableSpaceFromBits(qint64 usableBits, qint32 L)
{
    if (L < 1 || usableBits <= 0)
        return 0;
    qint64 bytes = usableBits / L;
    if (bytes > 4)
        bytes -= 4;
    return qint32(std::min<qint64>(bytes, std::numeric_limits<qint32>::max()));
}

QString CheckScanInput(const BmpImage& key, const StegoSettings& s)
{
    const int bits = key.Header.info.biBitCount;
    if (key.width() < 1 || key.height() < 1 || (bits != 24 && bits != 32))
        return QStringLiteral("The Key Image cannot be scanned: it must be at least 1 x 1 pixel of 24 or 32 bit color depth.");
    if (key.Pad < 0 || key.Pad > 3 || key.stride() * key.height() > qint64(key.Pixels.size()))
        return QStringLiteral("The Key Image holds fewer pixel bytes than its size requires.");
    if (!IsLegalScanPair(s.StartPt, s.Dir))
        return ScanPairError(s.StartPt, s.Dir);
    if (s.StegoStrength > 10 || s.StegoMethod > 30 || s.Peak > 60)
        return QStringLiteral("The Stegosystem settings are out of range.");
    return QString();
}

// ---------------------------------------------------------------------------------------------

void UsableMapCache::clear()
{
    m_map.clear();
    m_keySize = m_keyHash = 0;
    m_keyStamp = 0;
    m_keyData = nullptr;
}

bool UsableMapCache::matches(const BmpImage& key, const StegoSettings& s) const
{
    // The scan settings of the space inputs, compared whole; Noise does not move a channel.
    const ScanSettings& built = m_map.settings();
    if (!m_map.isValid() || m_map.width() != key.width() || m_map.height() != key.height() ||
        !(built == static_cast<const ScanSettings&>(s)) ||
        m_map.pixelIndex(0, 0) != key.stride() * (key.height() - 1) ||
        (key.width() > 1 && m_map.pixelIndex(1, 0) - m_map.pixelIndex(0, 0) != key.bytesPerPixel()))
        return false;
    // Where every channel is usable, the map is a matter of size and settings alone.
    if (!m_map.maskData())
        return true;
    if (m_keySize != key.Pixels.size())
        return false;
    // A stamped image is the same content for as long as it keeps its stamp and its array; an
    // image made by hand has no stamp, and only its pixels can tell.
    if (key.Stamp != 0)
        return m_keyStamp == key.Stamp && m_keyData == key.Pixels.data();
    return m_keyStamp == 0 && m_keyHash == contentHash(key);
}

bool UsableMapCache::ensure(const BmpImage& key, const StegoSettings& s, OperationHost* host, QString* error)
{
    if (matches(key, s))
        return true;
    clear();
    UsableMap::Progress poll;
    if (host)
        poll = [host](int, int) { return host->keepGoing(); };
    if (!m_map.build(key, s, poll, error))
        return false;
    m_keySize = key.Pixels.size();
    m_keyStamp = key.Stamp;
    m_keyData = key.Pixels.data();
    if (key.Stamp == 0 && m_map.maskData())
        m_keyHash = contentHash(key);
    return true;
}

// ---------------------------------------------------------------------------------------------

namespace {

// The map for an operation: Ok, or the abort or failure to report.
bool prepareMap(const BmpImage& key, const StegoSettings& s, UsableMapCache& map, OperationHost* host,
                EngineResult& result)
{
    QString why;
    if (map.ensure(key, s, host, &why))
        return true;
    result.Status = why.isEmpty() ? EngineStatus::Aborted : EngineStatus::Failed;
    result.Error = why;
    return false;
}

} // namespace

EngineResult CalcSpaceCore(const BmpImage& key, const StegoSettings& s, qint32 L, UsableMapCache& cache,
                           OperationHost* host)
{
    if (const QString why = CheckScanInput(key, s); !why.isEmpty())
        return failed(why);
    if (L < 1)
        return failed(QStringLiteral("The Key File gives no code length."));
    EngineResult r;
    if (!prepareMap(key, s, cache, host, r))
        return r;

    const UsableMap& map = cache.map();
    const ScanPlan& plan = map.plan();
    const bool preview = host && host->wantsPreview();
    std::vector<PixelPos> linePixels;
    qint64 bits = 0;
    for (int line = 0; line < map.lineCount(); ++line) {
        bits += map.lineBits(line);
        if (preview) {
            linePixels.clear();
            const int outer = plan.OuterStart + line * plan.OuterStep;
            int inner = plan.InnerStart;
            for (int i = 0; i < map.lineLength(); ++i, inner += plan.InnerStep) {
                const PixelPos p = plan.Vertical ? PixelPos{outer, inner} : PixelPos{inner, outer};
                if (map.maskAt(p.X, p.Y))
                    linePixels.push_back(p);
            }
            host->usablePixels(linePixels);
        }
        if (!lineFinished(host, line + 1))
            return aborted();
    }
    r.UsableBits = bits;
    r.UseableSpace = UseableSpaceFromBits(bits, L);
    return r;
}

namespace {

std::atomic<bool> g_blockScans{true};

// The bits of 16 pixels' channels in stream order (red, green, blue of each pixel) put into the
// order of their bytes (blue, green, red): the first and third bit of every triple trade places.
// The same exchange takes them back.
inline quint64 swapTriples(quint64 w)
{
    constexpr quint64 kRed = 0x249249249249ull, kGreen = 0x492492492492ull, kBlue = 0x924924924924ull;
    return (w & kGreen) | ((w & kRed) << 2) | ((w & kBlue) >> 2);
}

// Each bit of a byte as a byte, 0x00 or 0xFF, the lowest bit first.
struct BitBytes {
    quint64 of[256];
    BitBytes()
    {
        for (int v = 0; v < 256; ++v) {
            quint64 w = 0;
            for (int b = 0; b < 8; ++b)
                if (v & (1 << b))
                    w |= quint64(0xFF) << (8 * b);
            of[v] = w;
        }
    }
};

const BitBytes& bitBytes()
{
    static const BitBytes t;
    return t;
}

typedef quint8 Bytes16 __attribute__((vector_size(16)));
typedef quint64 Words2 __attribute__((vector_size(16)));
typedef quint32 Words4 __attribute__((vector_size(16)));

typedef quint8 Bytes32 __attribute__((vector_size(32)));
typedef quint64 Words32x4 __attribute__((vector_size(32)));
typedef quint32 Words32x8 __attribute__((vector_size(32)));

// EncodeChannel on the pixels of one block, a vector of channels at a time: where sel is 0xFF
// the channel carries a 1. Every usable pixel of a 32-bit image gets its alpha byte as 255.
template <int Bpp, typename V>
inline __attribute__((always_inline)) void encodePixels(const quint8* in, quint8* px, const V (&sel)[Bpp])
{
    constexpr int n = int(sizeof(V));
    V alpha{};
    if constexpr (Bpp == 4)
        for (int k = 3; k < n; k += 4)
            alpha[k] = 255;
    for (int i = 0; i < Bpp; ++i) {
        V v;
        std::memcpy(&v, in + n * i, n);
        V out = ((v == 255 ? v - 2 : v + 1) & sel[i]) | ((v < 2 ? v + 2 : v - 1) & ~sel[i]);
        if constexpr (Bpp == 4)
            out |= alpha;
        std::memcpy(px + n * i, &out, n);
    }
}

// Blocks of 16 whole pixels of a run of pixels in storage order, each channel taking the next
// stream bit (red, green, blue), as the per-pixel embedding does with every channel usable.
// Returns the pixels done; stops before a block the stream cannot fill. The masks are built in
// registers: put together in memory, each 16-byte load of them would wait for the smaller
// stores to drain.
template <int Bpp>
inline __attribute__((always_inline)) int embedBlocks16(const quint8* from, quint8* row, int pixels,
                                                        FeedBits& bits, int done)
{
    const BitBytes& bb = bitBytes();
    for (; done + 16 <= pixels && bits.remaining() >= 48; done += 16) {
        const quint64 m = swapTriples(bits.takeWide(48));
        Bytes16 sel[Bpp];
        if constexpr (Bpp == 3) {
            for (int i = 0; i < 3; ++i) {
                const Words2 w = {bb.of[(m >> (16 * i)) & 0xFF], bb.of[(m >> (16 * i + 8)) & 0xFF]};
                sel[i] = Bytes16(w);
            }
        } else {
            // Three channel bits per pixel, then the alpha byte.
            for (int i = 0; i < 4; ++i) {
                const quint64 g = m >> (12 * i);
                const Words4 w = {quint32(bb.of[g & 7]), quint32(bb.of[(g >> 3) & 7]),
                                  quint32(bb.of[(g >> 6) & 7]), quint32(bb.of[(g >> 9) & 7])};
                sel[i] = Bytes16(w);
            }
        }
        encodePixels<Bpp>(from + Bpp * done, row + Bpp * done, sel);
    }
    return done;
}

// The same two blocks at a time on 32-byte vectors, where the processor has them; the blocks
// the pairs leave over go the 16-pixel way.
template <int Bpp>
inline __attribute__((always_inline)) int embedBlocks32(const quint8* from, quint8* row, int pixels,
                                                        FeedBits& bits)
{
    const BitBytes& bb = bitBytes();
    int done = 0;
    for (; done + 32 <= pixels && bits.remaining() >= 96; done += 32) {
        const quint64 m0 = swapTriples(bits.takeWide(48));
        const quint64 m1 = swapTriples(bits.takeWide(48));
        Bytes32 sel[Bpp];
        if constexpr (Bpp == 3) {
            // 96 channels: 48 of the first block, then 48 of the second.
            const quint64 lo = m0 | (m1 << 48), hi = m1 >> 16;
            const auto eight = [&](int at) { return bb.of[(at < 64 ? lo >> at : hi >> (at - 64)) & 0xFF]; };
            for (int i = 0; i < 3; ++i) {
                const Words32x4 w = {eight(32 * i), eight(32 * i + 8), eight(32 * i + 16),
                                     eight(32 * i + 24)};
                sel[i] = Bytes32(w);
            }
        } else {
            for (int i = 0; i < 4; ++i) {
                const quint64 g = (i < 2 ? m0 : m1) >> (24 * (i & 1));
                const Words32x8 w = {quint32(bb.of[g & 7]),         quint32(bb.of[(g >> 3) & 7]),
                                     quint32(bb.of[(g >> 6) & 7]),  quint32(bb.of[(g >> 9) & 7]),
                                     quint32(bb.of[(g >> 12) & 7]), quint32(bb.of[(g >> 15) & 7]),
                                     quint32(bb.of[(g >> 18) & 7]), quint32(bb.of[(g >> 21) & 7])};
                sel[i] = Bytes32(w);
            }
        }
        encodePixels<Bpp>(from + Bpp * done, row + Bpp * done, sel);
    }
    return embedBlocks16<Bpp>(from, row, pixels, bits, done);
}

#if defined(TVL_WIDE_VECTORS)
__attribute__((target("avx2"))) TVL_SCAN_LOOPS int embedBlocksAvx2(const quint8* from, quint8* row,
                                                                   int pixels, FeedBits& bits, bool alpha)
{
    return alpha ? embedBlocks32<4>(from, row, pixels, bits) : embedBlocks32<3>(from, row, pixels, bits);
}
#endif

std::atomic<bool> g_wideVectors{true};

bool wideVectors()
{
#if defined(TVL_WIDE_VECTORS)
    static const bool has = __builtin_cpu_supports("avx2");
    return has && g_wideVectors.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

TVL_SCAN_LOOPS int embedBlocks(const quint8* from, quint8* row, int pixels, FeedBits& feed, bool alpha)
{
    // A local copy: its fields stay in registers while the loops store pixel bytes.
    FeedBits bits = feed;
    int done;
#if defined(TVL_WIDE_VECTORS)
    if (wideVectors())
        done = embedBlocksAvx2(from, row, pixels, bits, alpha);
    else
#endif
        done = alpha ? embedBlocks16<4>(from, row, pixels, bits, 0)
                     : embedBlocks16<3>(from, row, pixels, bits, 0);
    feed = bits;
    return done;
}

// Whether the scans may take whole blocks of pixels: the plan walks the rows in storage order
// (bottom row first, left to right), every channel is usable and the codes are short.
bool blockPlan(const UsableMap& map, int L)
{
    const ScanPlan& p = map.plan();
    return g_blockScans.load(std::memory_order_relaxed) && !map.maskData() && !p.Vertical &&
           p.InnerStep == 1 && p.OuterStep == -1 && p.OuterStart == map.height() - 1 && L <= 16;
}

} // namespace

void SetBlockScans(bool on) { g_blockScans = on; }

void SetWideVectors(bool on)
{
    g_wideVectors = on;
}

namespace {

// The embedding's refusals, before any pixel changes: an image the scan cannot address, no
// feed, a map the host stopped, a stream that does not fit.
bool embedChecks(const BmpImage& key, const StegoSettings& s, UsableMapCache& cache, WorkFiles& work,
                 OperationHost* host, EngineResult& r)
{
    if (const QString why = CheckScanInput(key, s); !why.isEmpty()) {
        r = failed(why);
        return false;
    }
    const int L = work.Codes.length();
    if (!work.FeedPresent || L < 1 || work.Feed.isEmpty()) {
        r = failed(QStringLiteral("There is no data to encrypt."));
        return false;
    }
    if (!prepareMap(key, s, cache, host, r))
        return false;
    // The whole stream must fit; a stale space figure must never let a cut-off container pass
    // as a complete encryption.
    const qint64 streamBits = work.Feed.size() * L;
    const qint64 usable = cache.map().totalBits();
    if (streamBits > usable) {
        r = failed(QStringLiteral("The Contents need %1 bits, but the Image has only %2 useable bits under the "
                                  "current Stegosystem settings.")
                       .arg(streamBits)
                       .arg(usable));
        return false;
    }
    return true;
}

EngineResult embedScan(quint8* base, const quint8* from, const BmpImage& key, const StegoSettings& s,
                       const UsableMap& map, WorkFiles& work, OperationHost* host);

} // namespace

EngineResult EmbedCore(const BmpImage& key, const StegoSettings& s, UsableMapCache& cache, WorkFiles& work,
                       PixelBuffer& encPixels, OperationHost* host)
{
    struct FeedCloser {
        WorkFiles& w;
        ~FeedCloser() { CloseFeed(w); }
    } closer{work};
    EngineResult r;
    if (!embedChecks(key, s, cache, work, host, r))
        return r;
    // The encrypted image is made in the caller's buffer, which keeps its memory from one
    // embedding to the next. Where the block scan runs, it copies each key row into the buffer
    // as it passes it and writes every byte, so the buffer is only sized, not filled: one pass
    // over the image instead of a copy and then a pass.
    const bool copyAsWeGo = blockPlan(cache.map(), work.Codes.length());
    if (copyAsWeGo) {
        if (encPixels.size() != key.Pixels.size()) {
            encPixels.clear(); // nothing old is worth carrying into new room
            encPixels.resize(key.Pixels.size());
        }
    } else {
        encPixels.assign(key.Pixels.begin(), key.Pixels.end());
    }
    r = embedScan(encPixels.data(), copyAsWeGo ? key.Pixels.data() : encPixels.data(), key, s, cache.map(), work,
                  host);
    if (r.Status != EngineStatus::Ok)
        encPixels.assign(key.Pixels.begin(), key.Pixels.end()); // it holds nothing then
    return r;
}

EngineResult EmbedInPlace(BmpImage& image, const StegoSettings& s, UsableMapCache& cache, WorkFiles& work,
                          OperationHost* host)
{
    struct FeedCloser {
        WorkFiles& w;
        ~FeedCloser() { CloseFeed(w); }
    } closer{work};
    EngineResult r;
    if (!embedChecks(image, s, cache, work, host, r))
        return r;
    // The map was taken from the pixels as they were; each channel is read before it is written.
    r = embedScan(image.Pixels.data(), image.Pixels.data(), image, s, cache.map(), work, host);
    image.Stamp = NewBmpStamp();
    return r;
}

namespace {

// base: the pixels to change. from: where the block path reads them, the key pixels when base
// does not hold a copy of them yet (then each row is copied as the scan passes it), else base.
TVL_SCAN_LOOPS EngineResult embedScan(quint8* base, const quint8* from, const BmpImage& key,
                                      const StegoSettings& s, const UsableMap& map, WorkFiles& work,
                                      OperationHost* host)
{
    EngineResult r;
    const int L = work.Codes.length();
    const qint64 streamBits = work.Feed.size() * L;
    const ChannelTables& t = tables();
    const bool alpha = key.Header.info.biBitCount == 32;
    const bool noise = s.Noise;

    work.FeedOpen = true;
    work.FeedLength = streamBits;
    work.FeedPos = 0;
    work.FeedExhausted = false;
    // The codes of the common key come ready made, except on the pixel-by-pixel path, which
    // stays the plain reading of the feed that the block path is checked against.
    FeedBits::Coded coded;
    FeedBits bits(work, g_blockScans.load(std::memory_order_relaxed) ? &coded : nullptr);
    bool exhausted = false;

    const auto embedPixel = [&](qint64 index, quint8 m) __attribute__((always_inline)) {
        quint8* px = base + index;
        if (!exhausted) {
            const qint64 remaining = bits.remaining();
            if (remaining == 0) {
                // This pixel finds the feed empty: it gets no bits and no noise.
                exhausted = true;
            } else if (m == 7 && remaining >= 3) {
                const unsigned v = bits.take(3);
                px[2] = t.enc[v & 1][px[2]];
                px[1] = t.enc[(v >> 1) & 1][px[1]];
                px[0] = t.enc[(v >> 2) & 1][px[0]];
            } else {
                // The stream's last bits go into the first usable channels; the rest stay.
                const int n = int(std::min<qint64>(kBitCount[m & 7], remaining));
                const unsigned v = bits.take(n);
                int j = 0;
                for (int c = 0; c < 3 && j < n; ++c)
                    if (m & (1u << c)) {
                        quint8& ch = px[kChannelByte[c]];
                        ch = t.enc[(v >> j) & 1][ch];
                        ++j;
                    }
            }
        } else if (noise) {
            for (int c = 0; c < 3; ++c)
                if (m & (1u << c)) {
                    quint8& v = px[kChannelByte[c]];
                    v = t.enc[RandomInt(0, 1) ? 1 : 0][v];
                }
        }
        if (alpha)
            px[3] = 255;
    };
    const auto finish = [&] {
        work.FeedPos = streamBits - bits.remaining();
        work.FeedExhausted = exhausted;
    };

    // Without noise, nothing is left to do once the feed has run dry and a usable pixel has
    // found it so, but the alpha bytes of the usable pixels of a 32-bit image.
    const auto onlyAlphaLeft = [&] { return exhausted && !noise; };
    const bool blocks = blockPlan(map, L);
    const int width = map.width();
    const qint64 stride = key.stride();
    int line = 0;
    for (; line < map.lineCount() && !onlyAlphaLeft(); ++line) {
        if (blocks) {
            // Storage row `line`: whole blocks while the stream fills them, then pixel by pixel.
            quint8* row = base + stride * line;
            const quint8* in = from + stride * line;
            const int done = embedBlocks(in, row, width, bits, alpha);
            const int bpp = alpha ? 4 : 3;
            if (in != row)
                std::memcpy(row + bpp * done, in + bpp * done, size_t(stride - bpp * done));
            for (int x = done; x < width; ++x)
                embedPixel(qint64(row - base) + qint64(bpp) * x, 7);
        } else {
            walkLine(map, line, embedPixel);
        }
        if (!work.Feed.error().isEmpty()) {
            finish();
            return failed(work.Feed.error());
        }
        if (!lineFinished(host, line + 1)) {
            finish();
            return aborted();
        }
    }
    if (from != base) {
        // The rows the scan did not reach, and any bytes after the picture.
        const qint64 doneBytes = stride * line;
        std::memcpy(base + doneBytes, from + doneBytes, key.Pixels.size() - size_t(doneBytes));
    }
    if (line < map.lineCount()) {
        if (alpha) {
            for (int rest = line; rest < map.lineCount(); ++rest)
                walkLine(map, rest, [&](qint64 index, quint8) { base[index + 3] = 255; });
        }
        if (host)
            host->progress(map.lineCount());
    }
    finish();
    if (!work.Feed.error().isEmpty())
        return failed(work.Feed.error());
    if (bits.remaining() != 0)
        return failed(QStringLiteral("The Image could not take the whole of the Contents."));

    r.UsableBits = map.totalBits();
    r.UseableSpace = UseableSpaceFromBits(r.UsableBits, L);
    return r;
}

// The place data, kept as the original work file: one element per usable channel.
struct PlaceWriter {
    char* o;
    void settle() {}
    void put(char e) { *o++ = e; }
    // Three proper bits, the first in bit 0.
    void put3(unsigned b)
    {
        o[0] = char('0' + (b & 1));
        o[1] = char('0' + ((b >> 1) & 1));
        o[2] = char('0' + ((b >> 2) & 1));
        o += 3;
    }
    void pushWide(quint64 bits, int n)
    {
        for (int i = 0; i < n; ++i)
            *o++ = char('0' + ((bits >> i) & 1));
    }
};

// The place data decoded as it is made: L elements make one code, one byte of place_data2.dat.
// Elements queue up as bits in a word, with a second word marking the elements that never
// received a bit (0): they match no code, so their chunk decodes to 0. Codes of up to 60 bits.
struct DecodingWriter {
    static constexpr int kMaxLength = 60;
    static constexpr int kWideSlack = 2;
    const PackedCodes* codes;
    int L;
    char* o;
    const quint8* direct = codes->directTable();
    quint64 chunkMask = (quint64(1) << L) - 1;
    quint64 value = 0;
    quint64 invalid = 0;
    int pos = 0;
    // Where the bytes still held as codes start (null: none), looked up a run at a time.
    char* codesFrom = nullptr;

    // Every byte written so far decoded.
    void settle()
    {
        if (codesFrom) {
            lookUpBytes(reinterpret_cast<const quint8*>(codesFrom), reinterpret_cast<quint8*>(codesFrom),
                        std::size_t(o - codesFrom), direct);
            codesFrom = nullptr;
        }
    }

    void push(unsigned bits, unsigned missing, int n)
    {
        invalid |= quint64(missing) << pos;
        pushWide(bits, n);
    }
    void put(char e) { push(unsigned(e & 1), e ? 0u : 1u, 1); }
    void put3(unsigned b) { push(b, 0, 3); }
    // Up to 48 proper bits at once (codes of at most 16 bits leave room for them). The loop works
    // on locals: stored through the byte pointer, the fields would be read back after every byte.
    void pushWide(quint64 bits, int n)
    {
        if (L == 8 && direct && n == 48 && invalid == 0) {
            // The block scans' case with the common key: six whole codes, stored as they are and
            // looked up later with the rest of their run (settle). The store's last two bytes
            // fall where the next block writes, or in the kWideSlack bytes after the last byte
            // the buffer can get.
            const quint64 v = value | bits << pos;
            if (!codesFrom)
                codesFrom = o;
            std::memcpy(o, &v, 8);
            o += 6;
            value = v >> 48;
            return;
        }
        settle();
        quint64 v = value | bits << pos;
        quint64 bad = invalid;
        int at = pos + n;
        char* out = o;
        const int length = L;
        const quint64 chunk = chunkMask;
        while (at >= length) {
            *out++ = byte(v & chunk, !(bad & chunk));
            v >>= length;
            bad >>= length;
            at -= length;
        }
        value = v;
        invalid = bad;
        pos = at;
        o = out;
    }
    char byte(quint64 code, bool proper) const
    {
        if (!proper)
            return 0;
        return char(direct ? direct[code] : codes->decodeValue(code));
    }
};

// Follows the records of a container as its bytes come out of the scan, so that the scan can
// stop once the end marker is out: what follows the marker is never looked at. A negative
// length means no container the unpacking would take; the scan then runs to the end, as it
// always did, so a refusal reads the same.
class EndWatch {
public:
    explicit EndWatch(const char* data) : m_data(data) {}
    // Whether bytes [0, n) hold the records and the end marker.
    bool reached(qint64 n)
    {
        if (m_end >= 0)
            return n >= m_end;
        while (!m_invalid) {
            if (m_next + 4 > n)
                return false;
            const qint32 nameLength = readLong(m_next);
            const qint64 dataAt = m_next + 4 + qint64(nameLength);
            if (nameLength < 0 || dataAt + 4 > n) {
                m_invalid = nameLength < 0;
                return false;
            }
            const qint32 dataLength = readLong(dataAt);
            const qint64 markerAt = dataAt + 4 + qint64(dataLength);
            if (dataLength >= 0)
                m_atLeast = std::max(m_atLeast, markerAt + kEndMarkerLength);
            if (dataLength < 0 || markerAt + kEndMarkerLength > n) {
                m_invalid = dataLength < 0;
                return false;
            }
            if (std::memcmp(m_data + markerAt, kEndMarker, kEndMarkerLength) == 0) {
                m_end = markerAt + kEndMarkerLength;
                return true;
            }
            m_next = markerAt;
        }
        return false;
    }

    // How far the contents reach at least, as far as the records read so far tell.
    qint64 atLeast() const { return m_atLeast; }

private:
    qint32 readLong(qint64 at) const
    {
        quint32 v;
        std::memcpy(&v, m_data + at, 4);
        return qint32(qFromLittleEndian(v));
    }
    const char* m_data;
    qint64 m_next = 0;
    qint64 m_end = -1;
    qint64 m_atLeast = 0;
    bool m_invalid = false;
};

enum class ScanEnd { Aborted, Whole, AtMarker };

#if defined(__SSE2__)
// For 16 channel pairs: which carry a proper difference (bit i for channel i) and which of
// those stand for a 1.
inline void channelBits16(const quint8* k, const quint8* e, unsigned& valid, unsigned& ones)
{
    const __m128i d = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(k)),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(e)));
    const __m128i t = _mm_add_epi8(d, _mm_set1_epi8(2)); // -2 .. +2 become 0 .. 4
    const __m128i inRange = _mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(4)), t);
    const __m128i none = _mm_cmpeq_epi8(t, _mm_set1_epi8(2));
    const __m128i one = _mm_or_si128(_mm_cmpeq_epi8(t, _mm_set1_epi8(1)), _mm_cmpeq_epi8(t, _mm_set1_epi8(4)));
    valid = unsigned(_mm_movemask_epi8(_mm_andnot_si128(none, inRange)));
    ones = unsigned(_mm_movemask_epi8(one));
}
#endif

// The channel pairs of a run of bytes (a multiple of 16), one bit per byte in two bitmaps: bit i
// of valid says whether byte i carries a proper difference, bit i of ones whether it stands for
// a 1. A row is read this way once, ahead of the blocks that take its bits.
void channelBits(const quint8* k, const quint8* e, int bytes, quint8* valid, quint8* ones)
{
#if defined(__SSE2__)
    for (int i = 0; i < bytes; i += 16) {
        unsigned v, o;
        channelBits16(k + i, e + i, v, o);
        const quint16 v16 = quint16(v), o16 = quint16(o);
        std::memcpy(valid + i / 8, &v16, 2);
        std::memcpy(ones + i / 8, &o16, 2);
    }
#else
    Q_UNUSED(k);
    Q_UNUSED(e);
    std::memset(valid, 0, size_t(bytes / 8));
    std::memset(ones, 0, size_t(bytes / 8));
#endif
}

#if defined(TVL_WIDE_VECTORS)
// The same on 32-byte vectors.
__attribute__((target("avx2"))) TVL_SCAN_LOOPS void channelBitsAvx2(const quint8* k, const quint8* e,
                                                                    int bytes, quint8* valid, quint8* ones)
{
    int i = 0;
    for (; i + 32 <= bytes; i += 32) {
        const __m256i d = _mm256_sub_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(k + i)),
                                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(e + i)));
        const __m256i t = _mm256_add_epi8(d, _mm256_set1_epi8(2)); // -2 .. +2 become 0 .. 4
        const __m256i inRange = _mm256_cmpeq_epi8(_mm256_min_epu8(t, _mm256_set1_epi8(4)), t);
        const __m256i none = _mm256_cmpeq_epi8(t, _mm256_set1_epi8(2));
        const __m256i one = _mm256_or_si256(_mm256_cmpeq_epi8(t, _mm256_set1_epi8(1)),
                                            _mm256_cmpeq_epi8(t, _mm256_set1_epi8(4)));
        const quint32 v = quint32(_mm256_movemask_epi8(_mm256_andnot_si256(none, inRange)));
        const quint32 o = quint32(_mm256_movemask_epi8(one));
        std::memcpy(valid + i / 8, &v, 4);
        std::memcpy(ones + i / 8, &o, 4);
    }
    if (i < bytes)
        channelBits(k + i, e + i, bytes - i, valid + i / 8, ones + i / 8);
}
#endif

// Four bits per pixel (blue, green, red, alpha) to three, the alpha bit dropped: neighbouring
// groups close up in pairs, then pairs of pairs, and so on.
inline quint64 dropAlphaBits(quint64 x)
{
    x &= 0x7777777777777777ull;
    x = (x & 0x0707070707070707ull) | ((x & 0x7070707070707070ull) >> 1);
    x = (x & 0x003F003F003F003Full) | ((x & 0x3F003F003F003F00ull) >> 2);
    x = (x & 0x00000FFF00000FFFull) | ((x & 0x0FFF00000FFF0000ull) >> 4);
    return (x & 0x0000000000FFFFFFull) | ((x & 0x00FFFFFF00000000ull) >> 8);
}

// Block j of 16 whole pixels of a row read by channelBits: the 48 channel bits in stream order
// when every channel carries a proper difference; false otherwise.
template <int Bpp> inline bool blockBits(const quint8* valid, const quint8* ones, int j, quint64& stream)
{
    quint64 v, o;
    std::memcpy(&v, valid + 2 * Bpp * j, 8);
    std::memcpy(&o, ones + 2 * Bpp * j, 8);
    if constexpr (Bpp == 3) {
        v &= 0xFFFFFFFFFFFFull;
        o &= 0xFFFFFFFFFFFFull;
    } else {
        v = dropAlphaBits(v);
        o = dropAlphaBits(o);
    }
    if (v != 0xFFFFFFFFFFFFull)
        return false;
    stream = swapTriples(o);
    return true;
}

template <typename Writer, typename Stop>
ScanEnd extractScan(const UsableMap& map, const quint8* kp, const quint8* ep, Writer& out, OperationHost* host,
                    bool blocks, Stop&& stop)
{
    // A local copy whose address never escapes stays in registers; stores into the byte buffer
    // could otherwise alias its fields.
    Writer w = out;
    struct CopyBack {
        Writer& to;
        const Writer& from;
        ~CopyBack() { to = from; }
    } copyBack{out, w};
    // The bit buffer keeps what earlier pixels left in it; it is made anew (zeroed) whenever a
    // pixel has another number of usable channels than the last.
    char buf[3] = {0, 0, 0};
    int bufSize = 0;
    const auto pixel = [&](qint64 index, quint8 m) __attribute__((always_inline)) {
        if (m == 7 && bufSize == 3) {
            // The common case: all three channels, red first, each with a proper difference.
            const char r = bitOf(kp[index + 2], ep[index + 2]);
            const char g = bitOf(kp[index + 1], ep[index + 1]);
            const char b = bitOf(kp[index], ep[index]);
            if (r && g && b) {
                buf[0] = r;
                buf[1] = g;
                buf[2] = b;
                w.put3(unsigned(r & 1) | unsigned(g & 1) << 1 | unsigned(b & 1) << 2);
                return;
            }
        }
        const int count = kBitCount[m & 7];
        if (count != bufSize) {
            buf[0] = buf[1] = buf[2] = 0;
            bufSize = count;
        }
        int j = 0;
        for (int c = 0; c < 3; ++c) {
            if (!(m & (1u << c)))
                continue;
            const qint64 b = index + kChannelByte[c];
            if (const char bit = bitOf(kp[b], ep[b]))
                buf[j] = bit;
            ++j;
        }
        for (int k = 0; k < count; ++k)
            w.put(buf[k]);
    };
    // Storage row `line` in blocks of 16 pixels: a block whose channels all carry a proper
    // difference goes in at once, as 16 pixels of the common case would; any other pixel by itself.
    const int width = map.width();
    // The bitmaps of one row's whole blocks, with room for the last block's 8-byte read.
    const int rowBlocks = width / 16;
    std::vector<quint8> validBits(blocks ? size_t(8 * rowBlocks + 8) : 0), oneBits(validBits.size());
    [[maybe_unused]] const bool wide = wideVectors();
    const auto blockRow = [&]<int Bpp>(int line) {
        const qint64 row = map.pixelIndex(0, map.height() - 1 - line);
#if defined(TVL_WIDE_VECTORS)
        if (wide)
            channelBitsAvx2(kp + row, ep + row, 16 * Bpp * rowBlocks, validBits.data(), oneBits.data());
        else
#endif
            channelBits(kp + row, ep + row, 16 * Bpp * rowBlocks, validBits.data(), oneBits.data());
        int x = 0;
        quint64 lastBlock = 0;
        bool blockLast = false;
        // The bit buffer as the last block left it, made only where a pixel goes by itself.
        const auto settleBuf = [&] {
            if (!blockLast)
                return;
            const unsigned last = unsigned(lastBlock >> 45);
            buf[0] = char('0' + (last & 1));
            buf[1] = char('0' + ((last >> 1) & 1));
            buf[2] = char('0' + ((last >> 2) & 1));
            blockLast = false;
        };
        while (x < width) {
            quint64 stream;
            if (bufSize == 3 && x + 16 <= width &&
                blockBits<Bpp>(validBits.data(), oneBits.data(), x / 16, stream)) {
                w.pushWide(stream, 48);
                lastBlock = stream;
                blockLast = true;
                x += 16;
                continue;
            }
            settleBuf();
            const int upTo = std::min(width, x + 16);
            for (; x < upTo; ++x)
                pixel(row + qint64(Bpp) * x, 7);
        }
        settleBuf();
        w.settle();
    };
    const bool alpha = map.width() > 1 && map.pixelIndex(1, 0) - map.pixelIndex(0, 0) == 4;
    for (int line = 0; line < map.lineCount(); ++line) {
        if (blocks && alpha)
            blockRow.template operator()<4>(line);
        else if (blocks)
            blockRow.template operator()<3>(line);
        else
            walkLine(map, line, pixel);
        if (!lineFinished(host, line + 1))
            return ScanEnd::Aborted;
        if (stop(w)) {
            if (host)
                host->progress(map.lineCount());
            return ScanEnd::AtMarker;
        }
    }
    return ScanEnd::Whole;
}

} // namespace

TVL_SCAN_LOOPS EngineResult ExtractCore(const BmpImage& key, const BmpImage& enc, const StegoSettings& s,
                                        qint32 L, UsableMapCache& cache, WorkFiles& work, OperationHost* host,
                                        const PackedCodes* decodeWith)
{
    struct PlaceCloser {
        WorkFiles& w;
        ~PlaceCloser() { ClosePlaceData(w); }
    } closer{work};

    if (const QString why = CheckScanInput(key, s); !why.isEmpty())
        return failed(why);
    if (L < 1)
        return failed(QStringLiteral("The Key File gives no code length."));
    if (enc.width() != key.width() || enc.height() != key.height() ||
        enc.Header.info.biBitCount != key.Header.info.biBitCount || enc.Pad != key.Pad ||
        enc.Pixels.size() < std::size_t(key.stride() * key.height()))
        return failed(QStringLiteral("The Encrypted Image must be identical in Size, Color Depth and Dimensions with "
                                     "the Key Image."));
    if (decodeWith && (decodeWith->length() != L || L > DecodingWriter::kMaxLength))
        decodeWith = nullptr;
    EngineResult r;
    if (!prepareMap(key, s, cache, host, r))
        return r;
    const UsableMap& map = cache.map();
    const quint8* kp = key.Pixels.data();
    const quint8* ep = enc.Pixels.data();

    work.deletePlaceData();
    work.deletePlaceData2();
    ScanEnd end = ScanEnd::Whole;
    if (decodeWith) {
        const qint64 bytes = map.totalBits() / L;
        // Room for all the image can hold, though the contents may end far sooner.
        const qsizetype room = qsizetype(bytes) + DecodingWriter::kWideSlack;
        ReserveLargeBytes(work.PlaceData2, room, false);
        work.PlaceData2.resize(room);
        work.PlaceData2Present = true;
        char* const first = work.PlaceData2.data();
        DecodingWriter w{decodeWith, L, first};
        EndWatch watch(first);
        // Small contents fault in a few small pages; large ones are worth a whole huge page, made
        // as soon as the first record's length tells, before its small pages fault in one by one.
        constexpr qint64 kLargeFrom = qint64(256) << 10;
        bool headMade = false;
        end = extractScan(map, kp, ep, w, host, blockPlan(map, L), [&](const DecodingWriter& at) {
            const qint64 n = at.o - first;
            const bool done = watch.reached(n);
            if (!headMade && !done && (n >= kLargeFrom || watch.atLeast() >= kLargeFrom)) {
                MakeFirstHugePage(first);
                headMade = true;
            }
            return done;
        });
        work.PlaceData2.truncate(end == ScanEnd::AtMarker ? qsizetype(w.o - first) : qsizetype(bytes));
    } else {
        ReserveLargeBytes(work.PlaceData, qsizetype(map.totalBits()));
        work.PlaceData.resize(qsizetype(map.totalBits()));
        work.PlaceOpen = true;
        work.PlacePresent = true;
        PlaceWriter w{work.PlaceData.data()};
        end = extractScan(map, kp, ep, w, host, false, [](const PlaceWriter&) { return false; });
    }
    if (end == ScanEnd::Aborted) {
        work.deletePlaceData();
        work.deletePlaceData2();
        return aborted();
    }
    r.UsableBits = map.totalBits();
    r.UseableSpace = UseableSpaceFromBits(r.UsableBits, L);
    return r;
}

EngineResult ExtractContents(const BmpImage& key, const BmpImage& enc, const StegoSettings& s, UsableMapCache& map,
                             WorkFiles& work, const QString& decryptedDir, std::vector<ContentsEntry>& list1,
                             OperationHost* host, const KeyTable& table)
{
    struct Cleanup {
        WorkFiles& w;
        ~Cleanup()
        {
            w.deletePlaceData();
            w.deletePlaceData2();
        }
    } cleanup{work};

    PackedCodes codes;
    codes.load(table);
    EngineResult r = ExtractCore(key, enc, s, table.codeLength(), map, work, host, &codes);
    if (r.Status != EngineStatus::Ok)
        return r;
    if (!work.PlaceData2Present) {
        // Codes too long to decode on the fly go the long way, through place_data.dat.
        DecodeBits(work, codes);
        work.deletePlaceData();
    }
    QString why;
    std::vector<ContainerRecord> records;
    if (!ValidateContainer(work.PlaceData2, &records, &why)) {
        r.Status = EngineStatus::Failed;
        r.Error = why;
        return r;
    }
    switch (WriteContainerFiles(work.PlaceData2, records, decryptedDir, list1, &why, host)) {
    case UnpackStatus::Done:
        break;
    case UnpackStatus::Aborted:
        r.Status = EngineStatus::Aborted;
        break;
    case UnpackStatus::WriteFailed:
        r.Status = EngineStatus::Failed;
        r.Error = why;
        break;
    }
    return r;
}

} // namespace tvl
