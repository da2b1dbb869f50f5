#include "UsableMap.h"

#include "MemoryAdvice.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include <atomic>
#include <mutex>
#include <thread>

#include <sched.h>

namespace tvl {

namespace {

// Rows per chunk of the neighbour passes: with the rows they reach below, the chunk's slices
// of the three planes stay in the second-level cache.
constexpr int kChunkRows = 32;
// Pixels from which the map is built by several threads.
constexpr qint64 kParallelFrom = qint64(1) << 18;

// One neighbour offset over a run of n pixel pairs (a, b): where red and green of a and b are
// both within method of each other, neither pixel is used. The test is symmetric, so each
// unordered pair is looked at once and marks both of its pixels. Written on 32-byte vectors;
// the compiler makes an AVX2 and a baseline copy and picks one when the program starts.
typedef quint8 Bytes32 __attribute__((vector_size(32)));
typedef quint64 Words32 __attribute__((vector_size(32)));

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
__attribute__((target_clones("avx2", "default")))
#endif
void excludeSimilar(const quint8* ra, const quint8* ga, const quint8* rb, const quint8* gb,
                    quint8* ma, quint8* mb, int n, quint8 method)
{
    int i = 0;
    Bytes32 thr;
    for (int k = 0; k < 32; ++k)
        thr[k] = method;
    const bool exact = method == 0;
    for (; i + 32 <= n; i += 32) {
        Bytes32 a, b, c, d, va, vb;
        std::memcpy(&va, ma + i, 32);
        std::memcpy(&vb, mb + i, 32);
        // Pixels already out on both sides stay out whatever their distance: at the larger
        // strengths most of a busy picture is decided after the first few neighbours.
        const Words32 out = Words32(va | vb);
        if ((out[0] | out[1] | out[2] | out[3]) == 0)
            continue;
        std::memcpy(&a, ra + i, 32);
        std::memcpy(&b, rb + i, 32);
        std::memcpy(&c, ga + i, 32);
        std::memcpy(&d, gb + i, 32);
        Bytes32 near;
        if (exact) {
            // Method 0 asks for equal red and equal green: two comparisons say it.
            near = (a == b) & (c == d);
        } else {
            const Bytes32 dr = (a > b) ? a - b : b - a;
            const Bytes32 dg = (c > d) ? c - d : d - c;
            near = (((dr > dg) ? dr : dg) > thr) ? Bytes32{} : Bytes32{} - 1;
        }
        // a's slice is written before b's is read: the two overlap when the offset is short.
        va &= ~near;
        std::memcpy(ma + i, &va, 32);
        std::memcpy(&vb, mb + i, 32);
        vb &= ~near;
        std::memcpy(mb + i, &vb, 32);
    }
    for (; i < n; ++i) {
        const int dr = std::abs(int(ra[i]) - int(rb[i]));
        const int dg = std::abs(int(ga[i]) - int(gb[i]));
        if (std::max(dr, dg) <= method) {
            ma[i] = 0;
            mb[i] = 0;
        }
    }
}

constexpr quint8 kBitCount[8] = {0, 1, 1, 2, 1, 2, 2, 3};

} // namespace

namespace {

// A plane of the mask: large planes come in huge pages, since faulting in thousands of small
// pages costs more than the whole computation of a simple setting.
quint8* allocatePlane(size_t bytes)
{
    auto* p = static_cast<quint8*>(AllocateLarge(bytes));
    if (!p)
        throw std::bad_alloc();
    return p;
}

// Spill rows for the chunks of a map, handed out and taken back by the threads; memory once
// taken is kept for the next chunk until the map is built.
class SpillPool {
public:
    explicit SpillPool(size_t bytes) : m_bytes(bytes) {}
    quint8* take()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_free.empty()) {
            quint8* p = m_free.back();
            m_free.pop_back();
            return p;
        }
        m_owned.emplace_back(allocatePlane(m_bytes));
        m_free.reserve(m_owned.size());
        return m_owned.back().get();
    }
    void give(quint8* p)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_free.push_back(p);
    }

private:
    size_t m_bytes;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<quint8[], FreeLarge>> m_owned;
    std::vector<quint8*> m_free;
};

// Usable bits of a run of mask bytes: every byte holds at most the three low bits, so eight
// of them are counted at once by adding the three bit planes bytewise and then the bytes (the
// baseline processor has no population count instruction, and the library's stands in slowly).
qint64 countBits(const quint8* m, int n)
{
    constexpr quint64 kOnes = 0x0101010101010101ull;
    qint64 sum = 0;
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 word;
        std::memcpy(&word, m + i, 8);
        const quint64 perByte = (word & kOnes) + ((word >> 1) & kOnes) + ((word >> 2) & kOnes);
        sum += qint64((perByte * kOnes) >> 56);
    }
    for (; i < n; ++i)
        sum += std::popcount(unsigned(m[i]));
    return sum;
}

template <int Bpp>
void basePass(const quint8* row, quint8* mask, quint8* red, quint8* green, int w,
              const quint8 (&lut)[3][256], bool peaks)
{
    if (peaks)
        for (int x = 0; x < w; ++x)
            mask[x] = quint8(lut[0][row[Bpp * x + 2]] | lut[1][row[Bpp * x + 1]] | lut[2][row[Bpp * x]]);
    else
        std::memset(mask, UsableRed | UsableGreen | UsableBlue, size_t(w));
    if (red)
        for (int x = 0; x < w; ++x) {
            red[x] = row[Bpp * x + 2];
            green[x] = row[Bpp * x + 1];
        }
}

} // namespace

void UsableMap::clear()
{
    m_width = m_height = 0;
    m_stride = 0;
    m_totalBits = 0;
    m_mask.reset();
    m_lineBits.clear();
}

namespace {

// Threads an engine call may use: the processors this process may run on.
int workerCount()
{
    int n = 0;
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        n = CPU_COUNT(&set);
#endif
    if (n < 1)
        n = int(std::thread::hardware_concurrency());
    return std::clamp(n, 1, 32);
}

// Runs work(k, worker) for every k in [0, count) on the calling thread (worker 0) and on helper
// threads (1 to threadCount - 1) that live only for this call. Only the calling thread polls
// (after each of its items), so the caller's clock and abort question stay on its thread; a
// false poll lets the helpers finish the item they hold and stops the rest. False when stopped.
template <typename Work, typename Poll>
bool runParallel(int count, int threadCount, Work&& work, Poll&& poll)
{
    std::atomic<int> next{0};
    std::atomic<bool> stop{false};
    const auto loop = [&](int worker) {
        for (int k; !stop.load(std::memory_order_relaxed) && (k = next.fetch_add(1)) < count;)
            work(k, worker);
    };
    const int helpers = std::min(threadCount, count) - 1;
    std::vector<std::thread> threads;
    threads.reserve(size_t(std::max(helpers, 0)));
    for (int i = 0; i < helpers; ++i)
        threads.emplace_back(loop, i + 1);
    bool stopped = false;
    for (int k; !stopped && (k = next.fetch_add(1)) < count;) {
        work(k, 0);
        if (!poll()) {
            stopped = true;
            stop = true;
        }
    }
    for (std::thread& t : threads)
        t.join();
    // The last items may all have gone to helpers: the caller hears of the end all the same.
    return !stopped && poll();
}

} // namespace

bool UsableMap::build(const BmpImage& key, const StegoSettings& s, const Progress& progress,
                      QString* error)
{
    clear();
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        clear();
        return false;
    };

    const BitmapInfoHeader& info = key.Header.info;
    const int w = info.biWidth;
    const int h = info.biHeight;
    const int bpp = info.biBitCount == 32 ? 4 : info.biBitCount == 24 ? 3 : 0;
    if (w < 1 || h < 1 || bpp == 0)
        return fail(QStringLiteral("The key image has no pixels the stegosystem can scan."));
    const qint64 stride = qint64(w) * bpp + key.Pad;
    if (key.Pad < 0 || key.Pad > 3 || stride * h > qint64(key.Pixels.size()))
        return fail(QStringLiteral("The key image's pixels are incomplete."));
    if (!IsLegalScanPair(s.StartPt, s.Dir))
        return fail(ScanPairError(s.StartPt, s.Dir));

    m_width = w;
    m_height = h;
    m_bpp = bpp;
    m_stride = stride;
    m_settings = s;
    m_plan = MakeScanPlan(s.StartPt, s.Dir, w, h);

    // Distances beyond the image reach no neighbour.
    const int reach = std::min<int>(s.StegoStrength, std::max(w, h) - 1);
    const int lines = lineCount();
    m_lineBits.assign(size_t(lines), qint64(3) * lineLength());
    m_totalBits = qint64(3) * w * h;
    if (isUniform(s, w, h)) {
        if (progress && !progress(h, h))
            return fail(QString());
        return true;
    }

    // The peak test per channel value, as MaskPeakChannels decides it.
    quint8 lut[3][256];
    for (int v = 0; v < 256; ++v) {
        const bool ok = !s.SkipPeaks || (s.Peak < 255 - v && s.Peak < v);
        lut[0][v] = ok ? UsableRed : 0;
        lut[1][v] = ok ? UsableGreen : 0;
        lut[2][v] = ok ? UsableBlue : 0;
    }

    const size_t uw = size_t(w);
    m_mask.reset(allocatePlane(uw * size_t(h)));
    quint8* const mask = m_mask.get();
    const quint8* const px = key.Pixels.data();

    // The image is cut into chunks of rows that threads take in any order. A chunk compares
    // each of its rows with the rows up to `reach` below; the marks a pair leaves on a row of
    // the next chunk go into the chunk's spill rows, folded in afterwards, so no two threads
    // ever write one byte and the result does not depend on who did what.
    const int chunks = (h + kChunkRows - 1) / kChunkRows;
    // Threads cost more than they save on a small picture.
    const int threads = qint64(w) * h >= kParallelFrom ? workerCount() : 1;
    const int spillRows = std::min(reach, kChunkRows);
    // A chunk's spill rows live from the chunk's start until the next chunk is done too and
    // they are folded in; then they serve another chunk. So only about as many exist at once as
    // threads work, not one set per chunk (which at strength 10 came to a third of the image).
    SpillPool spills(size_t(spillRows) * uw);
    std::vector<quint8*> spillOf(size_t(chunks), nullptr);
    // For the border under chunk k: how many of chunk k and chunk k + 1 are done. The thread
    // that finishes the second folds the spill in, and then the rows of chunk k + 1 are final.
    const std::unique_ptr<std::atomic<int>[]> border(new std::atomic<int>[size_t(chunks)]);
    for (int k = 0; k < chunks; ++k)
        border[k].store(0, std::memory_order_relaxed);
    std::vector<qint64> rowBits(size_t(h), 0);
    const auto countRows = [&](int k) {
        const int y0 = k * kChunkRows;
        const int y1 = std::min(h, y0 + kChunkRows);
        for (int y = y0; y < y1; ++y)
            rowBits[size_t(y)] = countBits(mask + size_t(y) * uw, w);
    };
    const auto foldBorder = [&](int k) {
        const int y0 = (k + 1) * kChunkRows;
        const int y1 = std::min(h, y0 + kChunkRows);
        const quint8* from = spillOf[size_t(k)];
        for (int r = 0; r < spillRows && y0 + r < y1; ++r) {
            quint8* m = mask + size_t(y0 + r) * uw;
            const quint8* f = from + size_t(r) * uw;
            for (size_t x = 0; x < uw; ++x)
                m[x] &= f[x];
        }
        spills.give(spillOf[size_t(k)]);
        countRows(k + 1);
    };
    std::atomic<int> rowsDone{0};

    // Red and green of the rows a chunk reaches, laid out flat so the neighbour passes run on
    // plain byte runs; small enough to stay in the cache. One slice per thread, all in one
    // block of huge pages: fresh small pages for every thread would cost more faults than the
    // passes cost work.
    const size_t scratchBytes = reach > 0 ? uw * size_t(kChunkRows + reach) : 0;
    const std::unique_ptr<quint8[], FreeLarge> scratch(
        reach > 0 ? allocatePlane(2 * scratchBytes * size_t(threads)) : nullptr);
    const auto chunkWork = [&](int k, int worker) {
        quint8* const red = reach > 0 ? scratch.get() + 2 * scratchBytes * size_t(worker) : nullptr;
        quint8* const green = reach > 0 ? red + scratchBytes : nullptr;
        const int y0 = k * kChunkRows;
        const int y1 = std::min(h, y0 + kChunkRows);
        const int last = reach > 0 ? std::min(h, y1 + reach) : y1;
        for (int y = y0; y < last; ++y) {
            const quint8* row = px + stride * (h - 1 - y);
            quint8* r = reach > 0 ? red + size_t(y - y0) * uw : nullptr;
            quint8* g = reach > 0 ? green + size_t(y - y0) * uw : nullptr;
            if (y >= y1) {
                for (int x = 0; x < w; ++x) {
                    r[x] = row[bpp * x + 2];
                    g[x] = row[bpp * x + 1];
                }
                continue;
            }
            quint8* m = mask + size_t(y) * uw;
            if (bpp == 3)
                basePass<3>(row, m, r, g, w, lut, s.SkipPeaks);
            else
                basePass<4>(row, m, r, g, w, lut, s.SkipPeaks);
        }
        quint8* const ownSpill = spillRows > 0 ? spills.take() : nullptr;
        spillOf[size_t(k)] = ownSpill;
        if (ownSpill)
            std::memset(ownSpill, UsableRed | UsableGreen | UsableBlue, size_t(spillRows) * uw);
        for (int d = 1; d <= reach; ++d) {
            // The eight neighbours at distance d are four offsets and their mirrors.
            const int offsets[4][2] = {{d, 0}, {0, d}, {d, d}, {-d, d}};
            for (const auto& o : offsets) {
                const int dx = o[0], dy = o[1];
                const int xlo = std::max(0, -dx), xhi = std::min(w, w - dx);
                if (xlo >= xhi)
                    continue;
                const int yEnd = std::min(y1, h - dy);
                for (int y = y0; y < yEnd; ++y) {
                    const size_t a = size_t(y - y0) * uw + size_t(xlo);
                    const size_t b = size_t(y + dy - y0) * uw + size_t(xlo + dx);
                    quint8* ma = mask + size_t(y) * uw + size_t(xlo);
                    quint8* mb = (y + dy < y1 ? mask + size_t(y + dy) * uw
                                              : ownSpill + size_t(y + dy - y1) * uw) +
                                 size_t(xlo + dx);
                    excludeSimilar(red + a, green + a, red + b, green + b, ma, mb, xhi - xlo, s.StegoMethod);
                }
            }
        }
        if (spillRows == 0) {
            countRows(k);
        } else {
            // The order of the two counts' increments hands each side's rows and spill over.
            if (k == 0)
                countRows(0);
            else if (border[k - 1].fetch_add(1, std::memory_order_acq_rel) == 1)
                foldBorder(k - 1);
            if (k + 1 == chunks)
                spills.give(ownSpill); // nothing below the last chunk
            else if (border[k].fetch_add(1, std::memory_order_acq_rel) == 1)
                foldBorder(k);
        }
        rowsDone.fetch_add(y1 - y0, std::memory_order_relaxed);
    };
    int reported = 0;
    const auto poll = [&] {
        const int done = rowsDone.load(std::memory_order_relaxed);
        if (!progress || done == reported)
            return true;
        reported = done;
        return progress(done, h);
    };
    if (!runParallel(chunks, threads, chunkWork, poll))
        return fail(QString());

    // Bits per outer line, in scan order.
    if (m_plan.Vertical) {
        std::vector<qint64> col(uw, 0);
        for (int y = 0; y < h; ++y) {
            const quint8* m = mask + size_t(y) * uw;
            for (int x = 0; x < w; ++x)
                col[size_t(x)] += kBitCount[m[x] & 7];
        }
        for (int l = 0; l < lines; ++l)
            m_lineBits[size_t(l)] = col[size_t(m_plan.OuterStart + l * m_plan.OuterStep)];
    } else {
        for (int l = 0; l < lines; ++l)
            m_lineBits[size_t(l)] = rowBits[size_t(m_plan.OuterStart + l * m_plan.OuterStep)];
    }
    m_totalBits = 0;
    for (qint64 b : m_lineBits)
        m_totalBits += b;
    return true;
}

bool UsableMap::isUniform(const StegoSettings& s, int width, int height)
{
    return !s.SkipPeaks && std::min<int>(s.StegoStrength, std::max(width, height) - 1) == 0;
}

void UsableMap::lineCells(int line, std::vector<UsableCell>& out) const
{
    out.clear();
    forEachUsable(line, [&](qint64 index, quint8 mask) { out.push_back({index, mask}); });
}

} // namespace tvl
