#pragma once

#include "Mdl_Bmp.h"

#include <QString>
#include <QtGlobal>
#include <vector>

namespace tvl {

enum StartPoint : quint8 { StartUpperLeft = 0, StartUpperRight = 1, StartLowerRight = 2, StartLowerLeft = 3 };
enum ScanDirection : quint8 { DirUp = 0, DirDown = 1, DirLeft = 2, DirRight = 3 };

struct ScanPlan {
    int OuterStart = 0, OuterEnd = 0, OuterStep = 1;
    int InnerStart = 0, InnerEnd = 0, InnerStep = 1;
    bool Vertical = false;
};

struct ProgramOptions;

// The stegosystem settings that decide which pixels and channels are usable. A setting that
// changes the usable space belongs here (and in StegoSettings::from): every place that asks
// "still the same space?" compares this type whole.
struct ScanSettings {
    quint8 StartPt = 3;
    quint8 Dir = 3;
    quint8 StegoStrength = 0;
    quint8 StegoMethod = 0;
    bool SkipPeaks = false;
    quint8 Peak = 0;

    bool operator==(const ScanSettings&) const = default;
};

// The stegosystem settings an operation works with, snapshotted from the options when it starts.
struct StegoSettings : ScanSettings {
    bool Noise = false; // changes the bits written, not where they go

    static StegoSettings from(const ProgramOptions& o);
    static StegoSettings fromOpts();
};

// Whether (startPt, dir) is one of the eight legal pairs.
bool IsLegalScanPair(int startPt, int dir);
// A message for an illegal pair, or "" when it is legal.
QString ScanPairError(int startPt, int dir);

// Precondition: a legal pair.
ScanPlan MakeScanPlan(quint8 startPt, quint8 dir, int width, int height);

quint8 AbsByteDiff(quint8 a, quint8 b);
void CopyRGB(RGB& dst, const RGB& src);
int MaskPeakChannels(RGB& rgb, quint8 level);
int MaxChannelDiff(const RGB& a, const RGB& b);

struct PixelTest {
    bool mask[3] = {true, true, true}; // red, green, blue
    int count = 3;
};

// The reference test of one pixel of the key image, literally as the stegosystem defines it.
PixelTest TestPixel(const BmpImage& key, int x, int y, const StegoSettings& s);

} // namespace tvl
