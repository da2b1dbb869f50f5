/*
 * Provides the main window's session commands: a new, loaded or saved session and the recent-file
 * entries that lead to them. Each command first checks `refusedWhileBusy`, then holds a
 * `SessionScope` for its whole run, so questions asked on the way cannot start a second session
 * change. New and Load ask through `askBeforeSessionChange` whether to save first, then
 * `resetSession` clears both panes, the working folders, the counters and the buttons. Save and
 * Save As get a name through `AskSaveFileName` and build a `SessionData` from the window in
 * `WriteSession`. `LoadSession` reads one back, locating missing files with the user, then loading
 * the key image, encrypted image, key file, flags and contents rows in that order. `SessionfPath`
 * and `SessionModified` are shared by all of them: the path is set only after a successful write
 * or load.
 */
#include "ContentsModel.h"
#include "Frm_Main.h"

#include "Frm_Error.h"
#include "ImageSlots.h"
#include "MainServices.h"
#include "Mdl_Agent.h"
#include "Mdl_Key.h"
#include "Mdl_Main.h"
#include "Mdl_Opts.h"
#include "Prompter.h"
#include "SessionFile.h"
#include "TextCodec.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTreeView>
#include <algorithm>
#include <exception>
#include <limits>

namespace tvl {

namespace {

// Both the load dialog and the save dialog offer this filter.
const QString kSessionFilter = QStringLiteral("Tarvelon Session Files (*.tvls)");
// Shown in the status bar by `abortSessionLoad`, and as the message of the error report when
// loading throws.
const QString kLoadFailed = QStringLiteral("There was an error while trying to Load a Session.");

// The Yes / No / Cancel question with its check box; 0 yes, 1 no, anything else cancel.
int askYesNoCancel(const QString& text, bool& promptOption)
{
    // The box's check box; when ticked, the option passed by reference is cleared and saved at
    // once, so the caller skips this question from then on.
    bool doNotShow = false;
    const int choice = prompter().customBox(
        ProductTitle, text,
        {{1, QStringLiteral("&Yes")}, {0, QStringLiteral("&No")}, {2, QStringLiteral("&Cancel")}},
        MsgIcon::Exclamation, &doNotShow, false);
    if (doNotShow) {
        promptOption = false;
        mw::saveOptions();
    }
    return choice;
}

void emptyFolder(const QString& folder)
{
    // An unset folder would be the current one: never empty that.
    if (folder.isEmpty())
        return;
    // A folder that does not exist yet is left alone rather than created.
    const QDir dir(folder);
    if (!dir.exists())
        return;
    // `QDir::Files` lists no subfolders, so only plain files are removed, hidden and system ones
    // included; a file that cannot be removed is passed over silently.
    for (const QString& name :
         dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        QFile::remove(dir.filePath(name));
}

// A file name the container can store, made from one it cannot.
QString suggestedRowName(const QString& name)
{
    // Example: "a/b:c " becomes "a_b_c " and then "a_b_c" after trimming; " .. " trims to ".." and
    // becomes "file".
    QString s = name;
    for (QChar& c : s)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.isNull())
            c = QLatin1Char('_');
    s = s.trimmed();
    if (s.isEmpty() || s == QLatin1String(".") || s == QLatin1String(".."))
        s = QStringLiteral("file");
    // Chops from the end until `SessionFile` accepts the name or one character is left, so a
    // one-character result may still be rejected; the rename loop checks it again.
    while (!SessionFile::IsValidRowName(s) && s.size() > 1)
        s.chop(1);
    return s;
}

// Spaces and wildcard characters would split or widen the dialog's pattern; "?" still matches
// exactly one character in their place.
QString exactNamePattern(const QString& name)
{
    QString p = name;
    for (QChar& c : p)
        if (c.isSpace() || c == QLatin1Char('[') || c == QLatin1Char(']') || c == QLatin1Char('(') ||
            c == QLatin1Char(')') || c == QLatin1Char(';'))
            c = QLatin1Char('?');
    return p;
}

} // namespace

void Frm_Main::setupSessionCommands()
{
    // Their toolbar buttons reach these through Tlbr_ButtonClick.
    connect(mnu_NewSession, &QAction::triggered, this, &Frm_Main::mnu_NewSession_Click);
    connect(mnu_LoadSession, &QAction::triggered, this, &Frm_Main::mnu_LoadSession_Click);
    connect(mnu_SaveSession, &QAction::triggered, this, &Frm_Main::mnu_SaveSession_Click);
    connect(mnu_SaveSessionAs, &QAction::triggered, this, &Frm_Main::mnu_SaveSessionAs_Click);
    // The index is captured by value, so entry i always loads recent file i.
    for (int i = 0; i < int(mnu_RecentFile.size()); ++i)
        connect(mnu_RecentFile[i], &QAction::triggered, this, [this, i] { mnu_RecentFile_Click(i); });
    // The four session commands are enabled from the start, whatever else is disabled.
    for (Command c :
         {Command::NewSession, Command::LoadSession, Command::SaveSession, Command::SaveSessionAs})
        setCommandEnabled(c, true);
    LoadRecentFiles();
    BuildRecentMenu();
}

bool Frm_Main::refusedWhileBusy()
{
    // Not busy: the caller may go on.
    if (!isBusy())
        return false;
    // Under an operation's lock the commands are disabled: only a program's own call gets here,
    // and it is told by the result.
    if (m_lockHeld)
        return true;
    // Busy without an operation's lock, as while a dialog is open under a `BusyScope`: the user is
    // told why nothing happened.
    prompter().message(QStringLiteral("Another action is still in progress.\n"
                                      "Please wait until it is complete, and then try again."),
                       MsgIcon::Exclamation, MsgButtons::Ok, ProductTitle);
    return true;
}

bool Frm_Main::isEncImgUnsaved() const
{
    // True when pane 1 has contents, the encrypted image has no file path and the `Encrypted` flag
    // is set.
    return !contents(1).isEmpty() && Img.ImgPath[EncryptedImage].isEmpty() && Encrypted;
}

bool Frm_Main::askBeforeSessionChange(bool forLoad)
{
    // A reference, so a ticked check box clears the option for this kind of change only; Load and
    // New each have their own pair.
    bool& imageOption = forLoad ? Opts.PromptSEILoadSession : Opts.PromptSEINewSession;
    if (isEncImgUnsaved() && imageOption) {
        const QString lose = forLoad ? QStringLiteral("If you Load another Session, you will lose it.")
                                     : QStringLiteral("If you create a New Session, you will lose it.");
        const int choice = askYesNoCancel(
            QStringLiteral("The Encrypted Image has not been saved.\n") + lose +
                QStringLiteral("\nWould you like to Save the Encrypted Image, before proceeding?"),
            imageOption);
        // Cancel, or any other result than Yes (0) or No (1), keeps the current session.
        if (choice != 0 && choice != 1)
            return false;
        // Going on after a cancelled or failed save would throw the image away.
        if (choice == 0 && !withinSession([this] { return Cmd_EncImgSave_Click(); }))
            return false;
    }
    bool& changesOption = forLoad ? Opts.PromptSSLoadSession : Opts.PromptSSNewSession;
    if (SessionModified && changesOption) {
        const int choice =
            askYesNoCancel(QStringLiteral("Would you like to Save the changes made, to the current Session?"),
                           changesOption);
        if (choice != 0 && choice != 1)
            return false;
        if (choice == 0) {
            // `mnu_SaveSession_Click` returns nothing; whether it saved is read from
            // `SessionModified`, which `WriteSession` clears only after a successful write.
            withinSession([this] { mnu_SaveSession_Click(); });
            // The changes the user wanted kept are still unsaved: stay.
            if (SessionModified)
                return false;
        }
    }
    return true;
}

void Frm_Main::mnu_NewSession_Click()
{
    // The result is dropped here; `startNewSessionIfAllowed` returns it for other callers.
    startNewSessionIfAllowed();
}

bool Frm_Main::startNewSessionIfAllowed()
{
    if (refusedWhileBusy())
        return false;
    SessionScope session(this);
    // A cancelled question leaves the session untouched.
    if (!askBeforeSessionChange(false))
        return false;
    resetSession();
    return true;
}

void Frm_Main::mnu_LoadSession_Click()
{
    LoadSession(true);
}

void Frm_Main::NewSession()
{
    // No questions are asked here; `Form_Load` uses this at start-up to begin the first session.
    if (isBusy())
        return;
    resetSession();
}

void Frm_Main::resetSession()
{
    // Pane 0 and pane 1 are cleared alike.
    for (int i = 0; i < 2; ++i) {
        // The drawing surface is freed before the bitmap is replaced by an empty one.
        Img.freeSurface(i);
        Img.Bmp[i] = BmpImage();
        Img.ImgPath[i].clear();
        Pic_Img[i]->setToolTip(QString());
        Txt_ImgFilePath[i]->clear();
        for (QScrollBar* s : {HScrl_Img[i], VScrl_Img[i]}) {
            // Value 0 and maximum 0, so nothing scrolls until an image is loaded.
            s->setValue(0);
            s->setMaximum(0);
        }
        setPaneControlsEnabled(i, false);
        // The panes keep the user's zoom; the next image load puts it back to actual size.
        UpdateZoomLabel(i);
        RedrawImage(i);
        // The list is emptied before its click handler runs, so the handler sees an empty pane.
        contents(i).clear();
        LstView_Contents_Click(i);
    }
    // `emptyFolder` ignores an empty path, so an unset folder is never taken for the current one.
    emptyFolder(TempDir);
    emptyFolder(DecryptedDir);
    Img.freeSurface(PreviewImage);
    Img.PreviewShown = false;
    Img.PreviewAvailable = false;

    Txt_Key->clear();
    PgBar->setValue(0);
    statPanel1->clear();
    pStat(QStringLiteral("Status Information"));

    // All four space counters are zeroed before `UpdateSpaceLabels` shows them; the useable-space
    // label is then replaced by its not-calculated text.
    SelSpace = AvailSpace = UsedSpace = UseableSpace = 0;
    Calculated = Decrypted = Encrypted = false;
    UpdateSpaceLabels();
    Lbl_UseableSpace->setText(QStringLiteral("Useable Space: Not Calculated Yet..."));
    refitLabel(Lbl_UseableSpace);

    // Every image, space and contents command starts disabled; of the loads, only the key image's
    // stays enabled.
    for (QPushButton* b :
         {Cmd_EncImgLoad, Cmd_EncImgSave, Cmd_CalcSpace, Cmd_Decrypt, Cmd_Encrypt, Cmd_SaveContents})
        b->setEnabled(false);
    for (int i = 0; i < 2; ++i)
        for (QPushButton* b : {Cmd_RemoveSelected[i], Cmd_SelectAll[i], Cmd_DeselectAll[i]})
            b->setEnabled(false);
    for (Command c : {Command::LoadEncImg, Command::SaveEncImg, Command::CalculateSpace, Command::Decrypt,
                      Command::Encrypt})
        setCommandEnabled(c, false);
    toolbarButton(Command::StegoSysPreview)->setEnabled(false);
    Pic_Img[1]->setAcceptDrops(false);
    Cmd_KeyImgLoad->setEnabled(true);
    mnu_LoadKeyImg->setEnabled(true);

    // The key box is masked or not by the options and refilled with the option's string key.
    Txt_Key->setEchoMode(Opts.MaskStringKeys ? QLineEdit::Password : QLineEdit::Normal);
    Txt_Key->setText(Opts.StringKey);
    UpdateCommandStates();
    // Without a path, the next Save asks for a name.
    SessionfPath.clear();
    // After the key box: setting it marks the session modified.
    SessionModified = false;
    setWindowTitle(ProductTitle);
}

QString Frm_Main::AskSaveFileName(const QString& title)
{
    // Loops until the user gives a usable name (returned) or gives up (empty string returned).
    for (;;) {
        QString name;
        {
            // Nothing that arrives while the dialog is open may start another command.
            BusyScope busy(this);
            name = prompter().saveFile(title, Opts.SaveSessionDir, kSessionFilter, QString());
        }
        // Makes sure the name carries the "tvls" extension.
        name = mw::withTypeExtension(name, QStringLiteral("tvls"));
        FileCheckResult check = CheckFile(name, false);
        // A name that points at a folder is not a file to overwrite; it falls into the default
        // case.
        if (check != NoFileName && QFileInfo(name).isDir())
            check = FileIsFolder;
        switch (check) {
        case NoFileName:
            if (prompter().message(
                    QStringLiteral("No file name was selected, would you like to select a file name?"),
                    MsgIcon::Question, MsgButtons::YesNo, ProductTitle) == MsgAnswer::Yes)
                continue;
            return QString();
        case FileMissing:
            return name;
        case FileOk:
        case FileEmpty: {
            // 0 overwrites, 1 picks another name, anything else gives up.
            const int choice = mw::askOverwriteExisting(check == FileEmpty);
            if (choice == 0)
                return name;
            if (choice == 1)
                continue;
            return QString();
        }
        default:
            // Other results, a folder among them, reopen the dialog without a message of their
            // own.
            continue;
        }
    }
}

void Frm_Main::mnu_SaveSession_Click()
{
    if (refusedWhileBusy())
        return;
    // From the name to the written file the session is the one the user asked to save: a load
    // started from a question on the way would write its rows under this name.
    SessionScope session(this);
    // Kept so a cancelled write (result 2) restores the old name; after an error `WriteSession`
    // has already cleared the path.
    const QString previous = SessionfPath;
    // Only a session without a path asks for a name; otherwise it is written over its own file.
    if (SessionfPath.isEmpty()) {
        const QString name = AskSaveFileName(QStringLiteral("Save Session"));
        if (name.isEmpty())
            return;
        SessionfPath = name;
    }
    // `WriteSession` returns 0 on error, 1 when written, 2 when cancelled.
    const quint8 result = WriteSession(SessionfPath);
    if (result == 2)
        SessionfPath = previous;
    else if (result == 0)
        prompter().message(QStringLiteral("An error occurred while trying to Save Session."),
                           MsgIcon::Critical, MsgButtons::Ok, ProductTitle);
}

void Frm_Main::mnu_SaveSessionAs_Click()
{
    if (refusedWhileBusy())
        return;
    SessionScope session(this);
    // Save As always asks, even when the session already has a path.
    const QString name = AskSaveFileName(QStringLiteral("Save Session As..."));
    if (name.isEmpty())
        return;
    const QString previous = SessionfPath;
    SessionfPath = name;
    const quint8 result = WriteSession(SessionfPath);
    // A cancelled write keeps the session under the name it had, caption included.
    if (result == 2)
        SessionfPath = previous;
    else if (result == 0)
        prompter().message(QStringLiteral("An error occurred while trying to Save Session."),
                           MsgIcon::Critical, MsgButtons::Ok, ProductTitle);
}

quint8 Frm_Main::WriteSession(const QString& Path)
{
    const QString path = Path; // the caller's text may be SessionfPath itself
    // No path counts as an error (0); the caller shows the message.
    if (path.isEmpty())
        return 0;
    SessionScope session(this);
    if (isEncImgUnsaved() && Opts.PromptSaveEISaveSession) {
        const int choice = askYesNoCancel(
            QStringLiteral(
                "The Encrypted Image has not been saved.\n"
                "If you Save the Session, without first saving the Encrypted Image, you will lose the "
                "Encrypted Image and it's Contents.\n"
                "Would you like to Save the Encrypted Image, before proceeding?"),
            Opts.PromptSaveEISaveSession);
        // Cancel ends the save without writing (2).
        if (choice != 0 && choice != 1)
            return 2;
        if (choice == 0)
            withinSession([this] { return Cmd_EncImgSave_Click(); });
    }

    SessionData d;
    d.KeyImagePath = Img.ImgPath[KeyImage];
    d.EncImagePath = Img.ImgPath[EncryptedImage];
    d.KeyFilePath = Opts.KeyFile;
    d.Calculated = Calculated;
    d.Encrypted = Encrypted;
    d.Decrypted = Decrypted;
    // The file holds a 32-bit value: 3,000,000,000 is stored as 2147483647, and a negative value
    // as 0.
    d.UseableSpace = qint32(std::clamp<qint64>(UseableSpace, 0, std::numeric_limits<qint32>::max()));
    d.StringKey = Txt_Key->text();
    // Only pane 0's rows are stored, each with its check state, name and path.
    for (const ContentRow& row : contents(0).rows())
        d.Rows.append({row.Checked, row.Text, row.Path, false});
    QString error;
    PlayAssistantReaction({QStringLiteral("Write"), QStringLiteral("WriteReturn")}, false);
    if (!SessionFile::WriteFile(path, d, &error)) {
        // No half-remembered path: the next save asks for a name again.
        SessionfPath.clear();
        setWindowTitle(ProductTitle);
        return 0;
    }
    // Writing the configuration beside the session is optional; its failure is only noted in the
    // status bar, and the session still counts as saved.
    if (askYesAlwaysNo(
            QStringLiteral(
                "Would you like to Save the Steganography Configuration file along with the Session?"),
            Opts.ASaveOptSession, Opts.PromptAutoSaveCfgSession) &&
        !writeStegoConfig(mw::getStegoConfigPath(path)))
        pStat(QStringLiteral("Steganography Configuration was not Saved. Error(s) occurred."));

    // Only a completed write clears the modified flag, adds the file to the recent list and shows
    // its name in the caption.
    SessionModified = false;
    AddRecentFile(path);
    setWindowTitle(VisibleText(mw::getFileName(path)) + QStringLiteral(" - ") + ProductTitle);
    pStat(QStringLiteral("Session was Saved Successfully."));
    return 1;
}

bool Frm_Main::locateSessionFile(const QString& subject, QString& path)
{
    // The box returns the position of the chosen button: 0 is "Locate file", 1 is "Abort load".
    const int choice = prompter().customBox(
        ProductTitle,
        subject + QLatin1Char('\n') + VisibleText(path) +
            QStringLiteral("\nCould not be located in the specified location.\nWhat would you like to do?"),
        {{1, QStringLiteral("&Locate file")}, {2, QStringLiteral("&Abort load")}}, MsgIcon::Question, nullptr,
        false);
    // Only an abort returns false; the load is then abandoned.
    if (choice != 0)
        return false;
    const QString name = mw::getFileName(path);
    // The open-file dialog runs as busy, so nothing arriving meanwhile starts another command.
    BusyScope busy(this);
    const QStringList chosen =
        prompter().openFiles(QStringLiteral("Locate file ") + VisibleText(name), QString(),
                             name + QStringLiteral(" (") + exactNamePattern(name) + QLatin1Char(')'), false);
    const QString found = chosen.isEmpty() ? QString() : chosen.first();
    // A file chosen but not `FileOk`, or no choice, gives an empty path with true: the element is
    // skipped and the load goes on.
    path = CheckFile(found, false) == FileOk ? found : QString();
    return true;
}

void Frm_Main::abortSessionLoad()
{
    // A partly loaded session is cleared again before `LoadingSession` is dropped.
    resetSession();
    pStat(kLoadFailed);
    LoadingSession = false;
    PlayAssistantReaction({}, false);
}

bool Frm_Main::LoadSession(bool SelectFile, QString FileName)
{
    if (refusedWhileBusy())
        return false;
    // Held to the end of the load: a second load or a save started from one of its questions
    // would mix two sessions.
    SessionScope session(this);
    if (!askBeforeSessionChange(true))
        return false;
    // With `SelectFile` false, `FileName` is used as the caller gave it.
    if (SelectFile) {
        QStringList chosen;
        {
            BusyScope busy(this);
            chosen = prompter().openFiles(QStringLiteral("Load Session"), Opts.LoadSessionDir, kSessionFilter,
                                          false);
        }
        FileName = chosen.isEmpty() ? QString() : chosen.first();
    }
    // By now the user may already have saved the current session; a bad file still leaves it open.
    if (CheckFile(FileName, true) != FileOk)
        return false;
    // Cleared before reading; the path is set again only after a successful load.
    SessionfPath.clear();

    const QString cfg = mw::getStegoConfigPath(FileName);
    // With `ALoadOptSession` set, the configuration is loaded without asking or checking the file
    // first; otherwise only an existing file is offered.
    const bool loadCfg =
        Opts.ALoadOptSession ||
        (CheckFile(cfg, false) == FileOk &&
         askYesAlwaysNo(
             QStringLiteral(
                 "Would you like to Load the Steganography Configuration file along with the session?"),
             Opts.ALoadOptSession, Opts.PromptAutoLoadCfgSession));
    if (loadCfg) {
        // The key it carries is replaced by the session's own key below.
        QString key;
        mw::loadStegoConfig(cfg, key);
    }

    // The stored values are then loaded into a cleared window.
    resetSession();
    LoadingSession = true;
    PlayAssistantReaction({QStringLiteral("Reading")}, false);
    try {
        const SessionReadResult read = SessionFile::ReadFile(FileName);
        // Any status but `Ok` is explained by `SessionFile::ReadMessage`, and the load is
        // abandoned.
        if (read.Status != SessionReadStatus::Ok) {
            prompter().message(SessionFile::ReadMessage(read, FileName), MsgIcon::Information, MsgButtons::Ok,
                               ProductTitle);
            abortSessionLoad();
            return false;
        }
        const SessionData& d = read.Data;

        // Each element: locate it when its file has gone, then load it when it is there.
        auto present = [this](const QString& subject, QString path, QString& out) {
            if (CheckFile(path, false) == FileMissing && !locateSessionFile(subject, path))
                return false;
            out = path;
            return true;
        };
        QString keyImage, encImage, keyFile;
        // The key image aborts the load when the user aborts, or when `LoadKeyImg` returns
        // anything but 0.
        if (!present(QStringLiteral("The Key Image with the path:"), d.KeyImagePath, keyImage) ||
            (CheckFile(keyImage, false) == FileOk &&
             withinSession([&] { return LoadKeyImg(keyImage); }) != 0)) {
            abortSessionLoad();
            return false;
        }
        // A session stored without an encrypted image skips this step entirely.
        if (!d.EncImagePath.isEmpty() &&
            (!present(QStringLiteral("The Encrypted Image with the path:"), d.EncImagePath, encImage) ||
             (CheckFile(encImage, false) == FileOk &&
              withinSession([&] { return LoadEncImg(encImage); }) != 0))) {
            abortSessionLoad();
            return false;
        }
        if (!present(QStringLiteral("The Key File with the path:"), d.KeyFilePath, keyFile)) {
            abortSessionLoad();
            return false;
        }
        if (CheckFile(keyFile, false) == FileOk) {
            KeyFileInfo info;
            const qint16 status = LoadKeyFile(info, keyFile, true);
            // `KeyFileLoaded` and `StrengthChanged` are the only results that let the load go on.
            if (status != KeyFileLoaded && status != StrengthChanged) {
                abortSessionLoad();
                return false;
            }
        }

        // The flags come from the file, not from the images just loaded.
        Calculated = d.Calculated;
        Encrypted = d.Encrypted;
        Decrypted = d.Decrypted;
        UseableSpace = d.UseableSpace;
        // A stored calculation is redone with the loaded images and key.
        if (Calculated) {
            noteCalculatedSettings();
            withinSession([this] { Cmd_CalcSpace_Click(); });
        }
        Txt_Key->setText(d.StringKey);
        // Decryption runs only when the encrypted image was really loaded and the session says it
        // was encrypted or decrypted.
        if (CheckFile(Img.ImgPath[EncryptedImage], false) == FileOk && (Encrypted || Decrypted))
            withinSession([this] { Cmd_Decrypt_Click(); });

        ContentsModel& list = contents(0);
        list.beginBatch();
        // A row that cannot be taken as it is: fix it (button 0), skip it (1) or abort (2).
        auto askRow = [](const QString& what, const QString& value, const QString& problem,
                         const QString& fixCaption) {
            return prompter().customBox(
                ProductTitle,
                QStringLiteral("The file in the Contents To Be Encrypted with the ") + what +
                    QStringLiteral(":\n") + VisibleText(value) + QStringLiteral("\n") + problem +
                    QStringLiteral("\nWhat would you like to do?"),
                {{1, fixCaption}, {0, QStringLiteral("&Skip file")}, {2, QStringLiteral("&Abort load")}},
                MsgIcon::Question, nullptr, false);
        };
        for (const SessionRow& stored : d.Rows) {
            // A copy, so the name and path can be repaired without touching the read data.
            SessionRow row = stored;
            // A name the container cannot store must never reach an embedding.
            if (!SessionFile::IsValidRowName(row.Text) || !isUsableContentName(row.Text, false)) {
                const int choice = askRow(QStringLiteral("name"), row.Text,
                                          QStringLiteral("Cannot be stored in an Encrypted Image."),
                                          QStringLiteral("&Rename file"));
                // Any result but 0 (rename) or 1 (skip) abandons the whole load.
                if (choice != 0 && choice != 1) {
                    abortSessionLoad();
                    return false;
                }
                if (choice == 1)
                    continue;
                QString suggestion = suggestedRowName(row.Text);
                // Cleared, so an empty name after the loop means the user gave up.
                row.Text.clear();
                for (;;) {
                    const std::optional<QString> typed = prompter().input(
                        QStringLiteral("Rename file"),
                        QStringLiteral("Type a name that can be stored for the file:"), suggestion, false);
                    // A cancelled input skips the row.
                    if (!typed)
                        break;
                    if (SessionFile::IsValidRowName(*typed) && isUsableContentName(*typed, false)) {
                        row.Text = *typed;
                        break;
                    }
                    // A rejected name is cleaned and offered again: typing "a:b" offers "a_b".
                    suggestion = suggestedRowName(*typed);
                }
                if (row.Text.isEmpty())
                    continue;
            }
            // A folder or a missing path both count as not found.
            if (!QFileInfo(row.Path).isFile()) {
                const int choice = askRow(QStringLiteral("path"), row.Path,
                                          QStringLiteral("Could not be located in the specified location."),
                                          QStringLiteral("&Locate file"));
                if (choice != 0 && choice != 1) {
                    abortSessionLoad();
                    return false;
                }
                if (choice == 1)
                    continue;
                const QString name = mw::getFileName(row.Path);
                QStringList chosen;
                {
                    BusyScope busy(this);
                    chosen = prompter().openFiles(
                        QStringLiteral("Locate file ") + VisibleText(name), QString(),
                        name + QStringLiteral(" (") + exactNamePattern(name) + QLatin1Char(')'), false);
                }
                // No choice, or a choice that is not a file, skips the row without asking again.
                if (chosen.isEmpty() || !QFileInfo(chosen.first()).isFile())
                    continue;
                row.Path = chosen.first();
            }
            // The size is read from the file at its current path.
            appendContentRow(row.Text, row.Path, QFileInfo(row.Path).size(), row.Checked);
        }
        list.endBatch();
        LstView_Contents_Click(0);
    } catch (const std::exception& e) {
        // Any standard exception thrown while loading is reported and ends in the same reset as a
        // user abort.
        ReportError(QStringLiteral("Error on Load of Session"), kLoadFailed, QString::fromLocal8Bit(e.what()),
                    0);
        abortSessionLoad();
        return false;
    }

    // Reached only after every step succeeded: the session now has this file as its name.
    SessionfPath = FileName;
    SessionModified = false;
    AddRecentFile(SessionfPath);
    setWindowTitle(VisibleText(mw::getFileName(FileName)) + QStringLiteral(" - ") + ProductTitle);
    pStat(QStringLiteral("Session was Loaded Successfully."));
    LoadingSession = false;
    PlayAssistantReaction({}, false);
    return true;
}

} // namespace tvl
