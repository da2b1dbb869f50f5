#pragma once

#include "Mdl_Opts.h"
#include "SpaceInputs.h"

#include <QString>
#include <QtGlobal>
#include <array>

// The options dialog's rules that need no widget: presets, legal scan pairs, the recent-files
// text and what the useable space depends on.

namespace tvl {

enum StegoPreset : quint8 {
    PresetUser = 0,
    PresetBalanced = 1,
    PresetMaxSecurity = 2,
    PresetMaxPerformance = 3,
    Preset25x75 = 4,
};
constexpr int kPresetCount = 5;

// The names of the preset list, in list order.
const std::array<QString, kPresetCount>& PresetNames();

// One combination of the seven stegosystem controls; also the "User" slot of the dialog.
struct UserPresetRec {
    quint8 StegoStrength = 0;
    quint8 StartPt = 3;
    quint8 Dir = 3;
    bool Noise = false;
    bool SkipPeaks = false;
    qint32 Peak = 0;
    quint8 StegoMethod = 0;

    bool operator==(const UserPresetRec&) const = default;
};

// The ranges of the three level sliders the presets take their Min and Max from.
struct LevelRanges {
    int strengthMin = 0, strengthMax = 10;
    int methodMin = 0, methodMax = 30;
    int peakMin = 0, peakMax = 60;
};

// Values of the named presets 1..4 (a quarter of a maximum rounds half to even).
UserPresetRec PresetValues(int preset, const LevelRanges& r = {});

// The stegosystem fields of a record as a combination, and a combination put into a record.
UserPresetRec StoredCombination(const ProgramOptions& o);
void ApplyCombination(ProgramOptions& o, const UserPresetRec& v);

// Directions that may follow a start corner (enabled buttons), and the one a click on the
// corner selects (also the fallback for an illegal stored pair).
std::array<bool, 4> LegalDirections(int corner);
int DefaultDirection(int corner);

// A stored pair made legal: an unknown corner becomes lower-left, an illegal direction the
// corner's first legal one.
void ValidateScanPair(quint8& startPt, quint8& dir);

// Txt_RecentFiles applied to the stored count: a numeric text rounds half to even and clamps
// to 0..10; any other text keeps the current value (clamped all the same).
qint16 ParseRecentFiles(const QString& text, qint16 current);

} // namespace tvl
