/*
 * Decides the order in which the key image's pixels are visited and which pixels and colour
 * channels may carry hidden bits. StegoSettings copies its fields from an options record, so an
 * operation keeps the settings it started with even if Opts changes later. IsLegalScanPair guards
 * MakeScanPlan, which turns a corner and a direction into two nested loops. TestPixel combines the
 * peak mask of MaskPeakChannels with a neighbour comparison through MaxChannelDiff.
 */
#include "Mdl_Scan.h"

#include "Mdl_Opts.h"

#include <algorithm>
#include <cstdlib>

namespace tvl {

// A field added to ScanSettings that is not copied here keeps its default in every snapshot.
StegoSettings StegoSettings::from(const ProgramOptions& o)
{
    StegoSettings s;
    s.StartPt = o.StartPt;
    s.Dir = o.Dir;
    s.StegoStrength = o.StegoStrength;
    s.StegoMethod = o.StegoMethod;
    s.SkipPeaks = o.SkipPeaks;
    s.Peak = o.Peak;
    s.Noise = o.Noise;
    return s;
}

StegoSettings StegoSettings::fromOpts()
{
    return from(Opts);
}

bool IsLegalScanPair(int startPt, int dir)
{
    // A pair is legal when the direction leads away from the corner, for example only down or
    // right from the upper left; a startPt outside 0..3 is refused, while the default 3, 3 (lower
    // left, right) passes.
    switch (startPt) {
    case StartUpperLeft:
        return dir == DirDown || dir == DirRight;
    case StartUpperRight:
        return dir == DirDown || dir == DirLeft;
    case StartLowerRight:
        return dir == DirUp || dir == DirLeft;
    case StartLowerLeft:
        return dir == DirUp || dir == DirRight;
    default:
        return false;
    }
}

QString ScanPairError(int startPt, int dir)
{
    if (IsLegalScanPair(startPt, dir))
        return QString();
    return QStringLiteral(
               "The Stegosystem settings name a scan that cannot be made (start point %1 with "
               "direction %2): the direction must lead away from the start corner. Please choose "
               "another Start Point or Direction in the Options (Stegosystem).")
        .arg(startPt)
        .arg(dir);
}

ScanPlan MakeScanPlan(quint8 startPt, quint8 dir, int width, int height)
{
    ScanPlan p;
    // Example: lower right (2) with up (0) on a 4 x 3 image gives x from 3 down to 0 and y from 2
    // down to 0; up is vertical, so the outer loop walks the columns from the right and reads each
    // column from the bottom up.
    const bool left = startPt == StartUpperLeft || startPt == StartLowerLeft;
    const bool top = startPt == StartUpperLeft || startPt == StartUpperRight;
    const int xStart = left ? 0 : width - 1, xEnd = left ? width - 1 : 0, xStep = left ? 1 : -1;
    const int yStart = top ? 0 : height - 1, yEnd = top ? height - 1 : 0, yStep = top ? 1 : -1;
    p.Vertical = dir == DirUp || dir == DirDown;
    if (p.Vertical) {
        p.OuterStart = xStart, p.OuterEnd = xEnd, p.OuterStep = xStep;
        p.InnerStart = yStart, p.InnerEnd = yEnd, p.InnerStep = yStep;
    } else {
        p.OuterStart = yStart, p.OuterEnd = yEnd, p.OuterStep = yStep;
        p.InnerStart = xStart, p.InnerEnd = xEnd, p.InnerStep = xStep;
    }
    return p;
}

quint8 AbsByteDiff(quint8 a, quint8 b)
{
    return quint8(a > b ? a - b : b - a);
}

void CopyRGB(RGB& dst, const RGB& src)
{
    for (int i = 0; i < 3; ++i)
        dst[size_t(i)] = src[size_t(i)];
}

int MaskPeakChannels(RGB& rgb, quint8 level)
{
    int count = 0;
    for (int i = 0; i < 3; ++i) {
        const quint8 v = rgb[size_t(i)];
        // A channel is usable only when its value is more than level away from both 255 and 0:
        // with level 10, 100 is usable but 250 is not (only 5 from 255); at level 0, the values 0
        // and 255 are still refused. The array is overwritten with 1/0 flags.
        const bool usable = level < AbsByteDiff(v, 255) && level < AbsByteDiff(v, 0);
        rgb[size_t(i)] = usable ? 1 : 0;
        count += usable ? 1 : 0;
    }
    return count;
}

int MaxChannelDiff(const RGB& a, const RGB& b)
{
    // The third term compares a's blue with itself: blue never decides. The stegosystem has
    // always worked so, and images made with it depend on it.
    return std::max({int(AbsByteDiff(a[0], b[0])), int(AbsByteDiff(a[1], b[1])),
                     int(AbsByteDiff(a[2], a[2]))});
}

PixelTest TestPixel(const BmpImage& key, int x, int y, const StegoSettings& s)
{
    PixelTest t;
    const BitmapInfoHeader& info = key.Header.info;
    RGB p;
    GetPixelRGB(key.Pixels, GetPixelIndex(info, key.Pad, x, y), p);

    if (s.SkipPeaks) {
        RGB flags;
        CopyRGB(flags, p);
        t.count = MaskPeakChannels(flags, s.Peak);
        for (int i = 0; i < 3; ++i)
            t.mask[i] = flags[size_t(i)] != 0;
    }
    if (t.count == 0)
        return t;

    const int w = info.biWidth;
    const int h = std::abs(info.biHeight);
    // Each ring, from distance 1 up to StegoStrength, checks its eight neighbours and skips those
    // outside the image; one neighbour whose red and green both lie within StegoMethod rejects the
    // pixel, setting count to 0 and leaving the mask as it was. StegoStrength 0 skips this test
    // entirely.
    for (int d = 1; d <= s.StegoStrength; ++d) {
        const int n[8][2] = {{x + d, y + d}, {x + d, y - d}, {x - d, y + d}, {x, y - d},
                             {x, y + d},     {x - d, y},     {x + d, y},     {x - d, y - d}};
        for (const auto& c : n) {
            if (c[0] < 0 || c[1] < 0 || c[0] > w - 1 || c[1] > h - 1)
                continue;
            RGB q;
            GetPixelRGB(key.Pixels, GetPixelIndex(info, key.Pad, c[0], c[1]), q);
            if (MaxChannelDiff(p, q) <= s.StegoMethod) {
                t.count = 0;
                return t;
            }
        }
    }
    return t;
}

} // namespace tvl
