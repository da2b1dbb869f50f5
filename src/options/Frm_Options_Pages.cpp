// Folder rows, the configuration file buttons, the colour swatch and the Assistant page.

#include "Frm_BrowseFolder.h"
#include "Frm_Options.h"

#include "Frm_Error.h"
#include "Mdl_Main.h"
#include "Mdl_StegoCfg.h"
#include "OptionsHost.h"
#include "OptionsWidgets.h"
#include "Prompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

namespace tvl {

namespace {

// Filter shared by the load and save dialogs below.
const QString kConfigFilter = QStringLiteral("Tarvelon Steganography Config. Files (*.tvlc)");

// The speech-tag values of the test buttons, as the assistant computes them from the options
// (kept here until the assistant's own routines are part of the program).
int CalcAgentSpeed(int level) { return level < 1 ? 0 : std::min(level * 10 + 100, 200); }
// Both functions map a slider level to the value put in a speech tag, and levels below 1 give 0
// for speed and 1 for volume. Volume steps by 6553 and is capped at 65530, which level 10 (the
// slider's top) reaches exactly; level 5 gives 32765. Speed is 100 plus ten per level, so level 5
// gives 150 and the cap of 200 is reached at level 10.
int CalcAgentVolume(int level) { return level < 1 ? 1 : std::min(level * 6553, 65530); }

} // namespace

// row is the position in m_folders, which buildFolderPages fills in the order of its table and
// passes to each Browse button. The dialog opens at the row's current text. An empty result, as
// from a cancelled dialog, leaves the text alone.
void Frm_Options::browseFolder(int row)
{
    QLineEdit* text = m_folders[size_t(row)].text;
    QString start = text->text();
    const QString folder = SelectFolder(this, QStringLiteral("Please select a folder."), start);
    if (!folder.isEmpty())
        text->setText(folder);
}

void Frm_Options::Pic_PreviewStego_Click()
{
    // A cancelled colour dialog keeps the swatch as it was.
    if (const std::optional<quint32> c = prompter().chooseColor(QStringLiteral("Color"), Pic_PreviewStego->bgr()))
        Pic_PreviewStego->setBgr(*c);
}

// Loads a configuration file into Opts and the host's string key. It then tells the host only
// about what actually changed and refreshes the Stegosystem controls from Opts.
void Frm_Options::Cmd_LoadBoth_Click()
{
    const QStringList files = prompter().openFiles(QStringLiteral("Load Steganography Configuration"),
                                                   Opts.LoadConfDir, kConfigFilter, false);
    const QString path = files.value(0);
    if (CheckFile(path, true) != FileOk)
        return;
    // Taken before loading, so the comparison below can tell whether any input of the
    // useable-space calculation changed.
    const SpaceInputs before = SpaceInputs::of(Opts);
    QString key = m_host ? m_host->stringKeyText() : QString();
    const QString keyBefore = key;
    QString error;
    // The file the user chose is the one loaded (not a companion derived from its name).
    if (!LoadStegoConfig(path, key, &error)) {
        // A failed load with an empty error text ends quietly, without a report.
        if (!error.isEmpty())
            ReportError(QString(kStegoCfgLoadErrorTitle), QString(kStegoCfgLoadErrorMsg), error, 0, true,
                        false, nullptr);
        return;
    }
    // The host's key is rewritten only when the file brought a different one.
    if (m_host && key != keyBefore)
        m_host->applyKeyText(key);
    if (m_host && !(SpaceInputs::of(Opts) == before))
        m_host->resetCalculated();

    // fillStegoControls does not touch the Skip Peaks box, so it is set from Opts here.
    Chk_SkipPeaks->setChecked(Opts.SkipPeaks);
    fillStegoControls(Opts);
    prompter().message(QStringLiteral("Steganography Configuration was Loaded successfully!"),
                       MsgIcon::Information, MsgButtons::Ok, programTitle());
}

// Asks for a path until one is usable. With no file name, it offers another try or gives up. A
// missing file is written. An existing file, empty or not, gets a three-way box. Anything else,
// such as a folder, asks again.
void Frm_Options::Cmd_SaveBoth_Click()
{
    const QList<MsgBoxButton> buttons = {{1, QStringLiteral("&Overwrite")},
                                         {0, QStringLiteral("&Reselect")},
                                         {2, QStringLiteral("&Cancel")}};
    QString path;
    for (;;) {
        path = prompter().saveFile(QStringLiteral("Save Steganography Configuration"), Opts.SaveConfDir,
                                   kConfigFilter, QString());
        const FileCheckResult c = CheckFile(path, false);
        if (c == NoFileName) {
            if (prompter().message(QStringLiteral("No file name was selected, would you like to select a file name?"),
                                   MsgIcon::Information, MsgButtons::YesNo, programTitle()) == MsgAnswer::Yes)
                continue;
            return;
        }
        if (c == FileMissing)
            break;
        if (c == FileEmpty || c == FileOk) {
            const QString first = c == FileEmpty
                ? QStringLiteral("A file with the same name already exists but appears to be empty...")
                : QStringLiteral("A file with the same name already exists...");
            // One answer leaves the loop to write over the file, another asks for a path again,
            // and any other result cancels.
            const int answer = prompter().customBox(programTitle(), first + QStringLiteral("\r\nWhat would you like to do?"),
                                                    buttons, MsgIcon::Question, nullptr, false);
            if (answer == 0)
                break;
            if (answer == 1)
                continue;
            return;
        }
        // A folder: choose again.
    }
    QString error;
    // Without a host, the configuration is saved with an empty key text.
    if (!SaveStegoConfig(path, m_host ? m_host->stringKeyText() : QString(), &error))
        ReportError(QString(kStegoCfgSaveErrorTitle), QString(kStegoCfgSaveErrorMsg), error, 0, true, false,
                    nullptr);
}

void Frm_Options::testAgent(int which)
{
    if (!m_host || !m_host->canPreviewAgent() || Cmb_AgentChars->currentIndex() < 0)
        return;
    // Other loaded characters are unloaded before the chosen one speaks.
    m_host->unloadOtherAgentChars();
    const QString name = Cmb_AgentChars->currentText();
    const QString hello = QStringLiteral("Hello! My Name is ") + name + QStringLiteral(".");
    QString text = hello;
    if (which == 1)
        text = QStringLiteral("\\Spd=") + QString::number(CalcAgentSpeed(Sldr_aSpeechSpeed->value())) +
               QStringLiteral("\\") + hello;
    else if (which == 2)
        text = QStringLiteral("\\Vol=") + QString::number(CalcAgentVolume(Sldr_aVolume->value())) +
               QStringLiteral("\\") + hello;
    m_host->previewAgent(name, text);
}

} // namespace tvl
