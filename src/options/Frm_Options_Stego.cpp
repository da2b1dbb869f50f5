// The Stegosystem page: presets, the "User" slot, legal corner/direction pairs.

#include "Frm_Options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QSlider>

namespace tvl {

// Hands PresetValues the sliders' real limits as built in buildStegosystemPage (strength 0..10,
// intensity 0..30, peak 0..60). Presets are therefore computed against the ranges the controls can
// show.
LevelRanges Frm_Options::levelRanges() const
{
    LevelRanges r;
    r.strengthMin = Sldr_StegoStrength->minimum();
    r.strengthMax = Sldr_StegoStrength->maximum();
    r.methodMin = Sldr_StegoMethod->minimum();
    r.methodMax = Sldr_StegoMethod->maximum();
    r.peakMin = Sldr_Peak->minimum();
    r.peakMax = Sldr_Peak->maximum();
    return r;
}

// Returns -1 when no corner is checked; previewSettings and Cmd_SavePreset_Click handle that case
// apart.
int Frm_Options::selectedStartPt() const
{
    for (int i = 0; i < 4; ++i)
        if (Opt_StartPt[size_t(i)]->isChecked())
            return i;
    return -1;
}

int Frm_Options::selectedDir() const
{
    for (int i = 0; i < 4; ++i)
        if (Opt_Dir[size_t(i)]->isChecked())
            return i;
    return -1;
}

void Frm_Options::selectStartPt(int index)
{
    if (index >= 0 && index < 4)
        Opt_StartPt[size_t(index)]->setChecked(true);
}

void Frm_Options::selectDir(int index)
{
    // A direction the corner does not allow is refused; the corner's own stays selected.
    if (index >= 0 && index < 4 && Opt_Dir[size_t(index)]->isEnabled())
        Opt_Dir[size_t(index)]->setChecked(true);
}

// A missing selection (-1) becomes 0 through std::max, so the preview always gets an index from 0
// to 3 for corner and direction.
StegoSettings Frm_Options::previewSettings() const
{
    StegoSettings s;
    s.StartPt = quint8(std::max(0, selectedStartPt()));
    s.Dir = quint8(std::max(0, selectedDir()));
    s.StegoStrength = quint8(Sldr_StegoStrength->value());
    s.StegoMethod = quint8(Sldr_StegoMethod->value());
    s.SkipPeaks = Chk_SkipPeaks->isChecked();
    s.Peak = quint8(Sldr_Peak->value());
    s.Noise = Chk_Noise->isChecked();
    return s;
}

// Shows the User slot in the combo box after a manual change. While a preset is being applied, the
// change comes from the preset itself, so the box is left alone. Signals are blocked and
// m_switchingToUser makes Cmb_Presets_Click return, so this index change never re-applies a
// preset.
void Frm_Options::switchToUser()
{
    m_switchingToUser = true;
    if (!m_presetApplying) {
        const QSignalBlocker block(Cmb_Presets);
        Cmb_Presets->setCurrentIndex(PresetUser);
    }
    m_switchingToUser = false;
}

void Frm_Options::Chk_Noise_Click() { switchToUser(); }

// Skip Peaks changes which pixels are used, so the preview restarts; Chk_Noise_Click only switches
// to User.
void Frm_Options::Chk_SkipPeaks_Click()
{
    m_preview.requestRestart();
    switchToUser();
}

void Frm_Options::levelChanged()
{
    m_preview.requestRestart();
    switchToUser();
}

// Enables only the directions LegalDirections allows for the corner and checks the corner's
// default one; that check fires Opt_Dir_Click through its toggled connection. An out-of-range
// index skips this step but still restarts the preview.
void Frm_Options::Opt_StartPt_Click(int index)
{
    if (index >= 0 && index < 4) {
        const std::array<bool, 4> legal = LegalDirections(index);
        for (int d = 0; d < 4; ++d)
            Opt_Dir[size_t(d)]->setEnabled(legal[size_t(d)]);
        Opt_Dir[size_t(DefaultDirection(index))]->setChecked(true);
    }
    m_preview.requestRestart();
    switchToUser();
}

void Frm_Options::Opt_Dir_Click(int)
{
    m_preview.requestRestart();
    switchToUser();
}

// m_presetApplying stays set throughout, so the change handlers each setter fires do not flip the
// combo box back to User. Index 0 and indexes at or past kPresetCount change nothing.
void Frm_Options::Cmb_Presets_Click()
{
    if (m_switchingToUser)
        return;
    m_presetApplying = true;
    const int index = Cmb_Presets->currentIndex();
    if (index == PresetUser) {
        const UserPresetRec& u = m_userPreset;
        Chk_Noise->setChecked(u.Noise);
        Chk_SkipPeaks->setChecked(u.SkipPeaks);
        Sldr_StegoStrength->setValue(u.StegoStrength);
        // Called directly, so the preview restarts even when setValue found the value unchanged
        // and emitted nothing.
        levelChanged();
        // Runs before selectDir, so the corner's legal directions are enabled by the time
        // selectDir checks isEnabled; otherwise the stored direction could be refused.
        Opt_StartPt_Click(u.StartPt);
        selectStartPt(u.StartPt);
        selectDir(u.Dir);
        Sldr_Peak->setValue(u.Peak);
        Sldr_StegoMethod->setValue(u.StegoMethod);
    } else if (index > 0 && index < kPresetCount) {
        const UserPresetRec v = PresetValues(index, levelRanges());
        // When the corner changes, its toggled connection runs Opt_StartPt_Click, which enables
        // the legal directions before selectDir below.
        selectStartPt(v.StartPt);
        selectDir(v.Dir);
        Chk_Noise->setChecked(v.Noise);
        Chk_SkipPeaks->setChecked(v.SkipPeaks);
        Sldr_StegoStrength->setValue(v.StegoStrength);
        Sldr_Peak->setValue(v.Peak);
        Sldr_StegoMethod->setValue(v.StegoMethod);
    }
    m_presetApplying = false;
}

// Copies the current controls into the User slot, which lives only in this window. Corner and
// direction are only taken when one is checked; otherwise the slot keeps its earlier values.
void Frm_Options::Cmd_SavePreset_Click()
{
    UserPresetRec& u = m_userPreset;
    u.Noise = Chk_Noise->isChecked();
    u.SkipPeaks = Chk_SkipPeaks->isChecked();
    u.StegoStrength = quint8(Sldr_StegoStrength->value());
    u.Peak = Sldr_Peak->value();
    u.StegoMethod = quint8(Sldr_StegoMethod->value());
    if (selectedDir() >= 0)
        u.Dir = quint8(selectedDir());
    if (selectedStartPt() >= 0)
        u.StartPt = quint8(selectedStartPt());
}

// ValidateScanPair may turn the stored corner and direction into a legal pair before they are
// shown. Opt_StartPt_Click is called directly because checking an already-checked corner emits no
// toggled, yet the directions must still be enabled for that corner before selectDir. The Noise
// and Skip Peaks boxes are not set here.
void Frm_Options::fillStegoControls(const ProgramOptions& o)
{
    quint8 start = o.StartPt;
    quint8 dir = o.Dir;
    ValidateScanPair(start, dir);
    Sldr_StegoStrength->setValue(o.StegoStrength);
    Sldr_StegoMethod->setValue(o.StegoMethod);
    Sldr_Peak->setValue(o.Peak);
    levelChanged();
    Opt_StartPt_Click(start);
    selectStartPt(start);
    selectDir(dir);
}

void Frm_Options::loadStegosystemPage(const ProgramOptions& o)
{
    // The User slot is filled from the loaded fields first, so choosing User below replays exactly
    // those fields.
    fillStegoControls(o);
    Cmd_SavePreset_Click();

    // A stored preset whose values the stored fields no longer hold (a configuration loaded
    // in the main window changes the fields, not the preset) would silently put the preset
    // back at OK; the fields are what images were made with, so they win.
    int preset = o.Presets;
    if (preset >= kPresetCount)
        preset = PresetUser;
    // For example, a stored preset 2 whose computed values differ from the fields just loaded
    // falls back to User.
    if (preset != PresetUser && !(PresetValues(preset, levelRanges()) == m_userPreset))
        preset = PresetUser;
    {
        const QSignalBlocker block(Cmb_Presets);
        Cmb_Presets->setCurrentIndex(preset);
    }
    // Called explicitly to apply the chosen index, since setting it with signals blocked ran
    // nothing.
    Cmb_Presets_Click();
}

} // namespace tvl
