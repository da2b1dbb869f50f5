/*
 * Pure helpers behind the options dialog. They name the presets and give each preset's combination
 * of stego and scan settings. They copy such a combination out of and into ProgramOptions, keep a
 * scan start corner and direction legal, and turn typed text into the recent-files count. Only the
 * name table holds state.
 */
#include "OptionsLogic.h"

#include "Mdl_Main.h"
#include "Mdl_Scan.h"
#include "Prompter.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace tvl {

const std::array<QString, kPresetCount>& PresetNames()
{
    // Built once on first use; entry 0 is the User preset.
    static const std::array<QString, kPresetCount> names = {
        QStringLiteral("User"), QStringLiteral("Balanced"), QStringLiteral("Max. Security"),
        QStringLiteral("Max. Performance"), QStringLiteral("25/75 Sec./Perf.")};
    return names;
}

UserPresetRec PresetValues(int preset, const LevelRanges& r)
{
    UserPresetRec v;
    // The User preset and any unknown number keep the default-constructed record.
    switch (preset) {
    case PresetBalanced:
        v = {3, 0, 3, true, true, 4, 1};
        break;
    case PresetMaxSecurity:
        v = {quint8(r.strengthMax), 0, 1, true, true, r.peakMax, quint8(r.methodMax)};
        break;
    case PresetMaxPerformance:
        v = {quint8(r.strengthMin), 3, 3, false, false, r.peakMin, quint8(r.methodMin)};
        break;
    case Preset25x75:
        // Each value is a quarter of its maximum: a maximum of 10 gives 2.5, rounded by
        // roundHalfEven.
        v = {quint8(roundHalfEven(r.strengthMax / 4.0)), 3, 3, true, true,
             qint32(roundHalfEven(r.peakMax / 4.0)), quint8(roundHalfEven(r.methodMax / 4.0))};
        break;
    default:
        break;
    }
    return v;
}

UserPresetRec StoredCombination(const ProgramOptions& o)
{
    return {o.StegoStrength, o.StartPt, o.Dir, o.Noise, o.SkipPeaks, o.Peak, o.StegoMethod};
}

void ApplyCombination(ProgramOptions& o, const UserPresetRec& v)
{
    o.StegoStrength = v.StegoStrength;
    o.StartPt = v.StartPt;
    o.Dir = v.Dir;
    o.Noise = v.Noise;
    o.SkipPeaks = v.SkipPeaks;
    // The record holds Peak as qint32, but it is narrowed to quint8 here.
    o.Peak = quint8(v.Peak);
    o.StegoMethod = v.StegoMethod;
}

std::array<bool, 4> LegalDirections(int corner)
{
    // The order up, down, left, right is the index that ValidateScanPair looks dir up with.
    return {IsLegalScanPair(corner, DirUp), IsLegalScanPair(corner, DirDown), IsLegalScanPair(corner, DirLeft),
            IsLegalScanPair(corner, DirRight)};
}

int DefaultDirection(int corner)
{
    // Corners 0 and 1 get index 1 (down); the others get index 0 (up).
    return (corner == 0 || corner == 1) ? 1 : 0;
}

void ValidateScanPair(quint8& startPt, quint8& dir)
{
    // The corner is clamped first, so LegalDirections is only asked about corners 0 to 3.
    if (startPt > 3)
        startPt = 3;
    if (dir > 3 || !LegalDirections(startPt)[dir])
        dir = quint8(DefaultDirection(startPt));
}

qint16 ParseRecentFiles(const QString& text, qint16 current)
{
    // Plain decimal numbers as a user types them: sign, digits, a fraction, an exponent;
    // blanks around them are allowed, the locale's decimal comma too.
    static const QRegularExpression number(
        QStringLiteral("^\\s*[+-]?(\\d+([.,]\\d*)?|[.,]\\d+)([eE][+-]?\\d+)?\\s*$"));
    // Text that does not match keeps current. Every result is clamped to 0..10, so "12" gives 10
    // and "3,6" reads as 3.6 and gives 4.
    double value = current;
    if (number.match(text).hasMatch()) {
        QString t = text.trimmed();
        t.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        const double v = QLocale::c().toDouble(t, &ok);
        if (ok && std::isfinite(v))
            value = double(roundHalfEven(std::clamp(v, -1e9, 1e9)));
    }
    return qint16(std::clamp(value, 0.0, 10.0));
}

} // namespace tvl
