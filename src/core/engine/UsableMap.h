#pragma once

#include "Mdl_Bmp.h"
#include "Mdl_Scan.h"
#include "MemoryAdvice.h"

#include <QString>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace tvl {

// Channel flags of a usable pixel, in the order data bits go into it: red, green, blue.
enum UsableChannel : quint8 { UsableRed = 1, UsableGreen = 2, UsableBlue = 4 };

struct UsableCell {
    qint64 index; // byte offset of the pixel in the key pixels (its blue byte)
    quint8 mask;  // UsableChannel flags, never 0
};

// TestPixel's verdict for every pixel of a key image under one set of stegosystem settings,
// computed once by whole-plane passes and read in the scan order of those settings. The space
// calculation, the embedding and the extraction all walk the same map, so they agree on every
// channel by construction.
class UsableMap {
public:
    // Called after each chunk of rows with the rows done so far; returning false stops the
    // build (it then returns false and the map is empty).
    using Progress = std::function<bool(int rowsDone, int rowsTotal)>;

    // False with a reason when the image cannot be scanned (no pixels, an illegal scan pair, a
    // pixel array shorter than its rows) or when progress asked to stop.
    bool build(const BmpImage& key, const StegoSettings& settings, const Progress& progress = {},
               QString* error = nullptr);
    void clear();
    // Whether every channel of every pixel is usable under these settings at this size, so
    // the map depends on nothing else.
    static bool isUniform(const StegoSettings& s, int width, int height);

    bool isValid() const { return m_width > 0; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    const ScanPlan& plan() const { return m_plan; }
    const StegoSettings& settings() const { return m_settings; }

    // Outer lines of the scan (columns when the plan is vertical, else rows), and pixels per line.
    int lineCount() const { return m_plan.Vertical ? m_width : m_height; }
    int lineLength() const { return m_plan.Vertical ? m_height : m_width; }
    qint64 totalBits() const { return m_totalBits; }
    // Bits carried by outer line `line` (0 = the first line the scan visits).
    qint64 lineBits(int line) const { return m_lineBits[size_t(line)]; }

    // Flags of pixel (x, y) (y = 0 is the top row); 0 when the pixel is not used.
    quint8 maskAt(int x, int y) const
    {
        return m_mask ? m_mask[size_t(y) * size_t(m_width) + size_t(x)] : kAllChannels;
    }
    // All flags, top row first (width() per row), for loops that walk them by pointer; nullptr
    // when every channel of every pixel is usable.
    const quint8* maskData() const { return m_mask.get(); }
    qint64 pixelIndex(int x, int y) const { return m_stride * (m_height - 1 - y) + qint64(m_bpp) * x; }

    // Calls f(qint64 index, quint8 mask) for every usable pixel of outer line `line`, in scan
    // order. When f returns bool, false stops the walk; the result tells whether it ran to the end.
    template <typename F>
    bool forEachUsable(int line, F&& f) const
    {
        const int outer = m_plan.OuterStart + line * m_plan.OuterStep;
        const int n = lineLength();
        int inner = m_plan.InnerStart;
        const int step = m_plan.InnerStep;
        for (int k = 0; k < n; ++k, inner += step) {
            const int x = m_plan.Vertical ? outer : inner;
            const int y = m_plan.Vertical ? inner : outer;
            const quint8 m = maskAt(x, y);
            if (!m)
                continue;
            if constexpr (std::is_same_v<std::invoke_result_t<F, qint64, quint8>, bool>) {
                if (!f(pixelIndex(x, y), m))
                    return false;
            } else {
                f(pixelIndex(x, y), m);
            }
        }
        return true;
    }

    // The usable pixels of one outer line, in scan order (out is replaced).
    void lineCells(int line, std::vector<UsableCell>& out) const;

private:
    static constexpr quint8 kAllChannels = UsableRed | UsableGreen | UsableBlue;

    int m_width = 0;
    int m_height = 0;
    int m_bpp = 3;
    qint64 m_stride = 0;
    ScanPlan m_plan;
    StegoSettings m_settings;
    qint64 m_totalBits = 0;
    // One byte per pixel, top row first; none when every channel of every pixel is usable
    // (strength 0 without the peak test), the settings most images are made with.
    std::unique_ptr<quint8[], FreeLarge> m_mask;
    std::vector<qint64> m_lineBits;  // per outer line, in scan order
};

} // namespace tvl
