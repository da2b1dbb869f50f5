#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>

namespace tvl {

// The one options record of the main program, stored whole in options.dat. The field order is
// the file order. Byte = quint8, Integer = qint16, Boolean = bool (16-bit 0 / -1 on disk),
// Long = qint32, String = QString (length-prefixed bytes on disk).
struct ProgramOptions {
    quint8 StegoStrength = 0;
    quint8 StegoMethod = 0;
    quint8 StartPt = 3;
    quint8 Dir = 3;
    bool Noise = false;
    bool SkipPeaks = false;
    quint8 Peak = 0;
    quint8 Presets = 3;
    QString KeyFile;
    qint32 EncryptionStrength = 8;
    QString StringKey;
    bool MaskStringKeys = true;
    QString CreatorUser;
    QString EncryptionBits;
    bool MaxBits = true;
    bool ReservedFlag = false;
    bool PreviewStego = true;
    qint32 PreviewStegoColor = 0x000000FF;
    bool ShowSplash = true;
    bool SortConLists = true;
    bool ShowPercTimeBar = true;
    qint16 RecentFiles = 4;
    bool AddSendTo = true;
    bool PromptCalculate = true;
    bool PromptSEINewSession = true;
    bool PromptSEILoadSession = true;
    bool PromptSEILoadEncImg = true;
    bool PromptSEIonQuit = true;
    bool PromptAutoSaveCfgSession = false;
    bool PromptAutoSaveCfgEI = false;
    bool PromptAutoLoadCfgSession = false;
    bool PromptAutoLoadCfgEI = false;
    bool PromptSSNewSession = true;
    bool PromptSSLoadSession = true;
    bool PromptSSonQuit = true;
    bool PromptSaveEISaveSession = true;
    bool PromptCompressEI = true;
    bool PromptExecuteContents = true;
    QString KeyImgDir;
    QString EncImgDirLoad;
    QString EncImgDirSave;
    QString SaveContents;
    QString LoadContents;
    QString LoadKeyFiles;
    QString SaveSessionDir;
    QString LoadSessionDir;
    QString LoadConfDir;
    QString SaveConfDir;
    QString ImgConvDir;
    QString ImgConvdDir;
    bool SaveStringKey = true;
    bool ASaveOptSession = true;
    bool ASaveOptEI = false;
    bool ALoadOptSession = true;
    bool ALoadOptEI = true;
    bool AutoCompEncImg = true;
    bool IncludeStegCfgInArchv = true;
    bool IncludeKeyImgInArchv = true;
    bool IncludeKeyFileInArchv = true;
    bool ShowTipOfDay = true;
    bool ShowWScreen = true;
    bool ShowBarInfo = true;
    bool SkipTutorialWS = false;
    bool DisAThoughts = false;
    bool ShowAgent = true;
    QString AgentChars;
    QString AgentCharFile;
    bool WaitAgentToExit = true;
    qint32 AgentLeft = 0;
    qint32 AgentTop = 0;
    bool AgentSoundsOn = true;
    qint32 aVolume = 10;
    qint32 aSpeechSpeed = 0;

    bool operator==(const ProgramOptions&) const = default;
};

// The global record, read and written directly by every window of the main program.
extern ProgramOptions Opts;

// The assistant character that ships with Tarvelon (our own; the platform's are not ours to
// ship): the default of AgentChars, and the extension of every character file, so that
// AgentCharFile = AgentChars & "." & AgentCharExtension.
inline constexpr char DefaultAgentChar[] = "Finch";
inline constexpr char AgentCharExtension[] = "tva";
// AgentChars & "." & AgentCharExtension: what AgentCharFile holds whenever AgentChars is stored.
QString agentCharFileName(const QString& agentChars);

// Sets every field of Opts to its default; does not save.
void SetDefaultOptions();
// Fills Opts from options.dat in the per-user folder; writes a default file first when there is
// none or it is empty. Damaged files load without a crash; out-of-range index fields fall back.
// False when the file could neither be read nor written; Opts then holds the defaults and
// error (when given) says why. A file that exists but cannot be read is kept: SaveOptions
// leaves it alone until an option differs from those defaults.
bool LoadOptions(QString* error = nullptr);
// Writes Opts whole to options.dat (atomically, mode 0600). False when the file could not be
// written; the old file then stays as it was.
bool SaveOptions();
// SaveOptions, and a message naming the file when it fails.
bool SaveOptionsOrSay();
// The save at the program's end. Options change on their own during a run (the character's
// place, a folder remembered): a file that could not be read at start is not replaced for
// those; only a save the user asked for (the options dialog, a question's answer) replaces it.
bool SaveOptionsAtExit();

// The record as it was before a call that overrode some options for its length (before: the
// record then; during: with the overrides), keeping every field the call itself changed
// (after differs from during) at the call's value.
ProgramOptions KeepChangedOptions(const ProgramOptions& before, const ProgramOptions& during,
                                  const ProgramOptions& after);

// Path of options.dat.
QString OptionsFilePath();

// The pieces behind the three routines, for the options dialog and the tests.
// The record with every default (KeyFile in the program folder, the assistant's
// position from primaryScreenSize() of Mdl_Main.h).
ProgramOptions defaultOptions();
// The record in the layout of options.dat.
QByteArray optionsToBytes(const ProgramOptions& o);
// The safer reader: fields are read in file order until the bytes run out; every field that
// cannot be read whole keeps its default, and then validateOptions is applied. Bytes after the
// record are not looked at.
ProgramOptions optionsFromBytes(const QByteArray& bytes);
// The record of an options file with the text of every String field passed through change
// (given the field and its text); every other field, and a text that change leaves as it is,
// keeps its bytes, unchecked. The fields are taken as the reader takes them: the copy ends
// before the first field that the bytes do not hold whole, and bytes after the record are left
// out.
QByteArray
rewriteOptionStrings(const QByteArray& bytes,
                     const std::function<QString(QString ProgramOptions::*, const QString&)>& change);
// Puts every field used as an index or divisor back to its default when it is out of range:
// StegoStrength 0..10, StegoMethod 0..30, StartPt/Dir one of the eight legal pairs (else 3, 3),
// Peak 0..60, Presets 0..5, EncryptionStrength >= 1, RecentFiles 0..10.
void validateOptions(ProgramOptions& o);
// Longest record the file can hold (every string at 65535 bytes); the reader reads no more.
inline constexpr qint64 MaxOptionsFileSize = 152 + 18 * 65535;

} // namespace tvl
