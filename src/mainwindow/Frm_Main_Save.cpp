/*
 * Writes the encrypted image held in memory to a bitmap file, then may write the steganography
 * configuration beside it and pack the image into a zip archive. Cmd_EncImgSave_Click reopens the
 * save dialog until a name passes its checks, writes the bitmap, and then asks, through
 * askYesAlwaysNo and two option flags each, whether to write the configuration and whether to
 * compress. CompressEncImg gets a target from chooseArchivePath, which never hands back a path
 * that is the same existing file as the image, its key image or the key file. It then fills a
 * clsZip writer and drives the progress bar from the writer's messages. BusyScope is held around
 * each step that lets events through, so the image cannot be replaced while it is being saved.
 */
#include "Frm_Main.h"

#include "Frm_Error.h"
#include "ImageSlots.h"
#include "MainServices.h"
#include "Mdl_Bmp.h"
#include "Mdl_Main.h"
#include "Mdl_Opts.h"
#include "Mdl_StegoCfg.h"
#include "Prompter.h"
#include "TextCodec.h"
#include "clsZip.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

namespace tvl {

namespace {

const QString kBitmapFilter = QStringLiteral("Bitmap Files (*.bmp)");

// True when both paths lead to one existing file (links and "." / ".." parts resolved).
bool sameExistingFile(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    // canonicalFilePath is empty for a path that does not exist, so the emptiness test keeps two
    // missing paths from counting as one file.
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

} // namespace

void Frm_Main::mnu_SaveEncImg_Click()
{
    Cmd_EncImgSave_Click();
}

// Example: "/d/pic.bmp" gives "/d/pic.zip"; ".hidden" has its dot at 0, so the whole name is kept
// and gives ".hidden.zip"; "/d/x.zip" would give itself, so it becomes "/d/x.zip.zip".
QString Frm_Main::encImgArchivePath(const QString& imagePath)
{
    const QFileInfo fi(imagePath);
    const QString name = fi.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A name without an extension keeps all of it; a leading dot is part of the name.
    const QString base = dot > 0 ? name.left(dot) : name;
    // The folder is cut from the given string, so the result keeps the caller's form of the path,
    // relative or absolute.
    const QString folder = imagePath.left(imagePath.size() - name.size());
    QString archive = folder + base + QStringLiteral(".zip");
    // An image saved as "x.zip" would otherwise be its own archive and be replaced by it.
    if (archive == imagePath || sameExistingFile(archive, imagePath))
        archive = imagePath + QStringLiteral(".zip");
    return archive;
}

// A set alwaysOption answers yes without asking, and a cleared promptOption answers no. Otherwise
// a choice of 1 also turns alwaysOption on, and 0 or 1 counts as yes.
bool Frm_Main::askYesAlwaysNo(const QString& text, bool& alwaysOption, bool& promptOption)
{
    if (alwaysOption)
        return true;
    if (!promptOption)
        return false;
    bool doNotShow = false;
    const int choice = prompter().customBox(
        ProductTitle, text,
        {{1, QStringLiteral("&Yes")}, {0, QStringLiteral("&Always")}, {2, QStringLiteral("&No")}},
        MsgIcon::Question, &doNotShow, false);
    bool changed = false;
    // Ticking the do-not-show box clears promptOption whatever was chosen. After that, unless
    // alwaysOption is set, later calls answer no without asking. Options are saved only when one
    // of the two flags changed.
    if (doNotShow) {
        promptOption = false;
        changed = true;
    }
    if (choice == 1) {
        alwaysOption = true;
        changed = true;
    }
    if (changed)
        mw::saveOptions();
    return choice == 0 || choice == 1;
}

// The configuration holds the current key text. A failure that comes with no error text returns
// false without a report.
bool Frm_Main::writeStegoConfig(const QString& path)
{
    QString error;
    if (SaveStegoConfig(path, Txt_Key->text(), &error))
        return true;
    if (!error.isEmpty())
        ReportError(QString(kStegoCfgSaveErrorTitle), QString(kStegoCfgSaveErrorMsg), error, 0, true, false,
                    nullptr);
    return false;
}

// Returns true once the bitmap is written, even if the configuration or the archive then fails.
// Those failures only show in the status line.
bool Frm_Main::Cmd_EncImgSave_Click()
{
    if (refusedWhileBusy())
        return false;
    // Only an image made in memory by an encryption has anything to write.
    if (Img.EncPixels().empty())
        return false;
    // The questions below let events through; the image they are about must stay the one
    // that is written, so nothing may replace it until it is saved.
    BusyScope busyUntilSaved(this);
    const QString keyPath = Img.ImgPath[KeyImage];

    QString name;
    for (;;) {
        {
            BusyScope busy(this);
            name = prompter().saveFile(QStringLiteral("Save Encrypted Image"), Opts.EncImgDirSave,
                                       kBitmapFilter, QString());
        }
        name = mw::withTypeExtension(name, QStringLiteral("bmp"));
        // Decryption needs the key image as it is: it must never be written over.
        if (sameExistingFile(name, keyPath)) {
            prompter().message(
                QStringLiteral(
                    "The Encrypted Image cannot be saved over its own Key Image.\n"
                    "The Key Image is needed to Decrypt the Encrypted Image, please select another file."),
                MsgIcon::Exclamation, MsgButtons::Ok, ProductTitle);
            continue;
        }
        // A different folder but the same file name: the two files could not both go into one
        // archive. Choice 1 reopens the dialog, and anything but 0 or 1 gives up.
        if (!name.isEmpty() && mw::getFileName(name) == mw::getFileName(keyPath)) {
            const int choice = prompter().customBox(
                ProductTitle,
                QStringLiteral(
                    "The Key Image has the same name. This, is not recommended.\n"
                    "Two files with the same name, cannot coexist in the same compressed archive.\n"
                    "What would you like to do?"),
                {{1, QStringLiteral("&Continue")},
                 {0, QStringLiteral("&Reselect")},
                 {2, QStringLiteral("&Cancel")}},
                MsgIcon::Question, nullptr, false);
            if (choice == 1)
                continue;
            if (choice != 0)
                return false;
        }
        // A folder is given its own result so that it reopens the dialog with no message.
        FileCheckResult check = CheckFile(name, false);
        if (check != NoFileName && QFileInfo(name).isDir())
            check = FileIsFolder;
        if (check == NoFileName) {
            if (prompter().message(
                    QStringLiteral("No file name was selected, would you like to select a file name?"),
                    MsgIcon::Question, MsgButtons::YesNo, ProductTitle) == MsgAnswer::Yes)
                continue;
            return false;
        }
        if (check == FileIsFolder)
            continue;
        // An existing file, empty or not, is replaced only on confirmation. Choice 1 reopens the
        // dialog, and anything but 0 or 1 gives up.
        if (check == FileOk || check == FileEmpty) {
            const int choice = mw::askOverwriteExisting(check == FileEmpty);
            if (choice == 1)
                continue;
            if (choice != 0)
                return false;
        }
        break;
    }

    {
        BusyScope busy(this);
        // A nonzero result is a failure. ImgPath is then left unchanged.
        if (SaveBmp(name, Img.ImgHeader(EncryptedImage), Img.EncPixels()) != 0) {
            // The image stays unsaved, so every unsaved-image question still protects it.
            pStat(QStringLiteral("Encrypted Image could not be saved. Error(s) occurred."));
            prompter().message(
                QStringLiteral("An error occurred while trying to Save the Encrypted Image.\n") +
                    VisibleText(name),
                MsgIcon::Critical, MsgButtons::Ok, ProductTitle);
            return false;
        }
    }
    pStat(QStringLiteral("Encrypted Image was saved successfully."));
    mw::showFileName(Txt_ImgFilePath[1], name);
    // The path is recorded only after a successful write, which marks the image as saved.
    Img.ImgPath[EncryptedImage] = name;

    // The && means the configuration is written only after a yes. A failed write is reported in
    // the status line and the save still counts as done.
    if (askYesAlwaysNo(QStringLiteral("Would you like to Save the Steganography Configuration file along "
                                      "with the Encrypted Image?"),
                       Opts.ASaveOptEI, Opts.PromptAutoSaveCfgEI) &&
        !writeStegoConfig(mw::getStegoConfigPath(name)))
        pStat(QStringLiteral("Steganography Configuration was not Saved. Error(s) occurred."));

    if (askYesAlwaysNo(QStringLiteral("Would you like to Compress the Encrypted Image into an Archive?"),
                       Opts.AutoCompEncImg, Opts.PromptCompressEI)) {
        bool keptExisting = false;
        // A false return with keptExisting set means no archive path was chosen, so no archive was
        // attempted.
        if (!CompressEncImg(name, &keptExisting))
            pStat(keptExisting
                      ? QStringLiteral("Encrypted Image was saved successfully. The Compressed Archive "
                                       "was not created: the existing file was kept.")
                      : QStringLiteral("Compressed Archive could not be created. Error(s) occurred."));
    }
    return true;
}

// Returns the archive path to write, or an empty string when the user cancels. A clash with a
// protected file shows a message and falls through to the dialog. An existing folder skips the
// question and goes straight to the dialog.
QString Frm_Main::chooseArchivePath(const QString& EncImgPath)
{
    QString archive = encImgArchivePath(EncImgPath);
    for (;;) {
        // The archive takes the place of the file it is saved as: never the image just saved,
        // the key image or the key file, which decryption needs.
        if (sameExistingFile(archive, EncImgPath) || sameExistingFile(archive, Img.ImgPath[KeyImage]) ||
            sameExistingFile(archive, Opts.KeyFile)) {
            prompter().message(
                QStringLiteral("The Compressed Archive cannot be saved over the Encrypted Image, "
                               "its Key Image or its Key File:\n") +
                    VisibleText(archive),
                MsgIcon::Exclamation, MsgButtons::Ok, ProductTitle);
        } else {
            const QFileInfo fi(archive);
            // A dangling link does not exist but is still a name in use, so it is asked about like
            // a file.
            if (!fi.exists() && !fi.isSymLink())
                return archive;
            if (!fi.isDir()) {
                // Whatever the user keeps under the archive's name is theirs: it is replaced only on
                // their word.
                const bool empty = fi.isFile() && fi.size() == 0;
                const int choice = prompter().customBox(
                    ProductTitle,
                    (empty ? QStringLiteral("A file with the same name as the Compressed Archive already "
                                            "exists but appears to be empty...\n")
                           : QStringLiteral("A file with the same name as the Compressed Archive already "
                                            "exists...\n")) +
                        VisibleText(archive) + QStringLiteral("\nWhat would you like to do?"),
                    {{1, QStringLiteral("&Overwrite")},
                     {0, QStringLiteral("&Reselect")},
                     {2, QStringLiteral("&Cancel")}},
                    MsgIcon::Question, nullptr, false);
                if (choice == 0)
                    return archive;
                if (choice != 1)
                    return QString();
            }
        }
        QString chosen;
        {
            BusyScope busy(this);
            chosen = prompter().saveFile(
                QStringLiteral("Save Compressed Archive"), QFileInfo(archive).absolutePath(),
                QStringLiteral("Compressed Archives (*.zip)"), QFileInfo(archive).fileName());
        }
        if (chosen.isEmpty())
            return QString();
        // The newly chosen name gets its extension and goes back through every check on the next
        // pass.
        archive = mw::withTypeExtension(chosen, QStringLiteral("zip"));
    }
}

bool Frm_Main::CompressEncImg(const QString& EncImgPath, bool* keptExisting)
{
    if (keptExisting)
        *keptExisting = false;
    // An image whose check is anything but FileOk, including an empty one, stops before any
    // question is asked.
    if (CheckFile(EncImgPath, false) != FileOk)
        return false;
    const QString archive = chooseArchivePath(EncImgPath);
    if (archive.isEmpty()) {
        if (keptExisting)
            *keptExisting = true;
        return false;
    }
    // With no writer set, one is made and kept by this window for later calls.
    if (!m_cZ) {
        m_ownZip = std::make_shared<clsZip>();
        m_cZ = m_ownZip.get();
    }
    clsZip& z = *m_cZ;
    // The old archive is replaced only once the new one is complete.
    z.StartFreshArchive(archive);

    auto addIfPresent = [&z](const QString& path) {
        if (CheckFile(path, false) == FileOk)
            z.AddFileSpec(path);
    };
    addIfPresent(EncImgPath);
    QString madeForArchive;
    // The configuration is written only when none exists yet. That copy is removed after zipping,
    // so it ends up in the archive but not left on disk.
    if (Opts.IncludeStegCfgInArchv) {
        const QString cfg = mw::getStegoConfigPath(EncImgPath);
        if (!cfg.isEmpty() && CheckFile(cfg, false) == FileMissing && writeStegoConfig(cfg))
            madeForArchive = cfg;
        if (!cfg.isEmpty())
            addIfPresent(cfg);
    }
    if (Opts.IncludeKeyImgInArchv) {
        const QString keyPath = Img.ImgPath[KeyImage];
        // Two files of one name cannot share the archive, so the key image is left out with a
        // message.
        if (mw::getFileName(keyPath) == mw::getFileName(EncImgPath))
            prompter().message(
                QStringLiteral("The Key Image, could not be included in the Compressed Archive,\n"
                               "since it has the same file name with the Encrypted Image."),
                MsgIcon::Exclamation, MsgButtons::Ok, ProductTitle);
        else
            addIfPresent(keyPath);
    }
    // holdsAKey makes the archive owner-only when it holds the key file, or a configuration that
    // may contain a saved string key.
    bool holdsAKey = false;
    if (Opts.IncludeKeyFileInArchv && CheckFile(Opts.KeyFile, false) == FileOk) {
        z.AddFileSpec(Opts.KeyFile);
        holdsAKey = true;
    }
    // The key file and a saved string key decrypt the image: an archive holding either is the
    // owner's alone, as the configuration file beside the image is.
    if (Opts.IncludeStegCfgInArchv && Opts.SaveStringKey && !Txt_Key->text().isEmpty())
        holdsAKey = true;
    z.setOwnerOnly(holdsAKey);

    // The writer lets window events through while it works: nothing may start meanwhile.
    const QString status = Lbl_pStatus->text();
    const int oldMax = PgBar->maximum();
    LockControls(false);
    bool ok = false;
    {
        BusyScope busy(this);
        pStat(QStringLiteral("Please Wait, Compressing the Encrypted Image into an Archive..."));
        PgBar->setMaximum(100);
        PgBar->setValue(0);
        // Progress messages containing "NN% done" move the bar. For example, "37% done" sets 37,
        // and values are clamped to 0..100; other messages are ignored.
        static const QRegularExpression percentDone(QStringLiteral("(\\d+)% done"));
        z.Progress = [this](qint32, const QString& msg) {
            const QRegularExpressionMatch m = percentDone.match(msg);
            if (m.hasMatch())
                PgBar->setValue(qBound(0, m.captured(1).toInt(), 100));
        };
        z.Zip();
        // The callback captures this window, so it is cleared before the writer, which may be
        // shared, is used again.
        z.Progress = nullptr;
        ok = z.Success();
        PgBar->setValue(0);
        PgBar->setMaximum(oldMax);
    }
    LockControls(true);
    pStat(status);
    // The temporary configuration is removed whether or not the archive was written.
    if (!madeForArchive.isEmpty())
        QFile::remove(madeForArchive);
    if (!ok)
        prompter().message(QStringLiteral("Failed to create Compressed Archive file."), MsgIcon::Exclamation,
                           MsgButtons::Ok, ProductTitle);
    return ok;
}

} // namespace tvl
