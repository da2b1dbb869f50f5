/*
 * Decrypts the loaded Encrypted Image with the Key Image, the typed string key and the key file,
 * and lists the recovered files in list 1. Nothing is cleared until both images are loaded and the
 * string key is accepted. Then the working folder and list 1 are emptied and the key file is
 * loaded. ExtractCore scans the pixels, with progress and Escape going through a WindowHost. The
 * data is then decoded, the container is validated and its files are written into DecryptedDir.
 * Every failure empties the list and the folder again, and OperationScope keeps the window busy
 * until the handler returns.
 */
#include "Clock.h"
#include "ContentsAndOperations.h"
#include "Frm_Error.h"
#include "ImageSlots.h"
#include "MainServices.h"
#include "Mdl_Agent.h"
#include "Mdl_Key.h"
#include "Mdl_Opts.h"
#include "Prompter.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tvl {

using namespace road;

namespace {

// Removes only the plain files directly inside the folder, hidden and system ones included.
// Subfolders and their contents stay, and a file that cannot be removed is passed over without a
// word.
void emptyFolder(const QString& folder)
{
    QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(dir.filePath(name));
}

} // namespace

void Frm_Main::Cmd_Decrypt_Click()
{
    if (refusedWhileBusy())
        return;
    // Busy until the handler returns: the work after the lock is released lets events through too.
    OperationScope operation(this, false);
    auto info = [](const QString& text) {
        prompter().message(text, MsgIcon::Information, MsgButtons::Ok, ProductTitle);
    };
    // A path without pixels counts as no image, so both must be present before anything below may
    // change.
    if (Img.ImgPath[KeyImage].isEmpty() || Img.KeyPixels().empty()) {
        info(QStringLiteral("You need to load the Key Image first."));
        return;
    }
    if (Img.ImgPath[EncryptedImage].isEmpty() || Img.EncPixels().empty()) {
        info(QStringLiteral("You need to load an Encrypted Image."));
        return;
    }
    // This is the last refusal that leaves the previous list 1 and its decrypted files untouched.
    const QByteArray stringKey = Txt_Key->text().toUtf8();
    if (QString why; !IsStringKeyUsable(stringKey, &why)) {
        prompter().message(why, MsgIcon::Exclamation, MsgButtons::Ok, ProductTitle);
        return;
    }
    ContentsModel& list1 = contents(1);

    // The old files and rows go before the key file is read, so even a key file that fails to load
    // leaves list 1 empty and in step with the emptied folder.
    emptyFolder(DecryptedDir);
    SessionModified = true;
    list1.clear();
    Img.PreviewShown = false;
    setPreviewPresentation(false);
    RedrawImage(EncryptedImage);

    KeyFileInfo keyInfo;
    const qint16 keyStatus = LoadKeyFile(keyInfo, Opts.KeyFile, true);
    // A key file loaded with a changed strength makes earlier calculated results stale, and
    // decryption goes on. Any status other than these two ends the handler here.
    if (keyStatus == StrengthChanged) {
        ResetCalculated();
    } else if (keyStatus != KeyFileLoaded) {
        pStat(QStringLiteral("Unable to Decrypt. Key File could not be loaded."));
        LstView_Contents_Click(1);
        return;
    }
    PermuteKeyTable(stringKey);
    Decrypted = false;
    // From here on an Escape is the user's answer to this decryption: the preparation below
    // lets events through before the scan starts, and a key read then must not be forgotten.
    AbortRequest = false;

    const BmpImage& key = Img.Bmp[KeyImage];
    const BmpImage& enc = Img.Bmp[EncryptedImage];
    const StegoSettings settings = StegoSettings::fromOpts();
    PgBar->setValue(0);
    // The bar counts the outer loop of the scan: columns for a vertical plan, rows otherwise. For
    // example, a 640×480 key with a vertical plan gives 640. An illegal start and direction pair
    // falls back to the height, and qMax keeps the maximum at least 1 for an empty image.
    PgBar->setMaximum(qMax(1, IsLegalScanPair(settings.StartPt, settings.Dir) ? [&] {
        const ScanPlan plan = MakeScanPlan(settings.StartPt, settings.Dir, key.width(), key.height());
        return plan.Vertical ? key.width() : key.height();
    }()
                                                                                : key.height()));
    pStat(QStringLiteral("Please wait, Decrypting Data from the image...  (you may press ESC to abort)"));
    Lbl_UsedSpace->setText(QStringLiteral("Used Space: Decrypting..."));
    Lbl_UseableSpace->setText(QStringLiteral("Useable Space: Decrypting..."));
    resetPanesForOperation();
    LockControls(false);
    PlayAssistantReaction({QStringLiteral("Thinking")}, true);
    Txt_Key->setReadOnly(true);
    UsedSpace = 0;
    // The duration reported on success is the ticks since this point minus PausedTime, which is
    // reset here.
    const quint32 start = clock().tickCount();
    PausedTime = 0;

    WorkFiles& work = m_road->Work;
    const qint32 L = g_KeyTable.codeLength();
    PackedCodes codes;
    codes.load(g_KeyTable);
    WindowHost host(*this, false);
    EngineResult r = ExtractCore(key, enc, settings, L, m_road->Map, work, &host, &codes);
    // Emitted whatever the scan's status, before any outcome is decided.
    emit scanEnded();

    enum class Outcome { Done, Unreadable, Aborted, Error, WriteError } outcome = Outcome::Done;
    QString why = r.Error;
    std::vector<ContentsEntry> entries;
    if (r.Status == EngineStatus::Aborted) {
        outcome = Outcome::Aborted;
    } else if (r.Status == EngineStatus::Failed) {
        outcome = Outcome::Error;
    } else {
        UseableSpace = r.UseableSpace;
        // When the scan did not produce PlaceData2 itself, the raw bits are decoded with the
        // packed codes and the intermediate place data is dropped.
        if (!work.PlaceData2Present) {
            DecodeBits(work, codes);
            work.deletePlaceData();
        }
        // Wrong keys or settings show only here; a container that is sound but cannot be
        // written out is another matter and is reported as such.
        std::vector<ContainerRecord> records;
        if (!ValidateContainer(work.PlaceData2, &records, &why)) {
            outcome = Outcome::Unreadable;
        } else {
            PgBar->setValue(0);
            PgBar->setMaximum(kUnpackProgressSteps);
            // Decoding and checking let no events through: an Escape pressed meanwhile is read
            // here, before the first file is made, so an abort writes nothing at all.
            if (!host.keepGoingNow()) {
                outcome = Outcome::Aborted;
            } else {
                const UnpackStatus u =
                    WriteContainerFiles(work.PlaceData2, records, DecryptedDir, entries, &why, &host);
                // Only an abort inside the writing is told apart; every other unpack status
                // becomes a write error carrying its reason in why.
                if (u != UnpackStatus::Done)
                    outcome = u == UnpackStatus::Aborted ? Outcome::Aborted : Outcome::WriteError;
            }
        }
    }
    // Controls come back on every path, before success and failure part ways.
    LockControls(true);

    if (outcome == Outcome::Done) {
        list1.beginBatch();
        for (const ContentsEntry& e : entries) {
            // Rows of list 1 carry only name and size; their icons are looked up from DecryptedDir
            // plus the name.
            ContentRow row;
            row.Text = e.Name;
            row.Size = e.Size;
            list1.append(std::move(row));
        }
        list1.endBatch();
        Cmd_Encrypt->setEnabled(true);
        mnu_Encrypt->setEnabled(true);
        toolbarButton(Command::Encrypt)->setEnabled(true);
        work.deleteAll();
        PgBar->setValue(PgBar->maximum());
        UpdateProgress(PgBar->maximum());
        pStat(QStringLiteral("Decryption is complete. Took ") +
              mw::formatDuration(qint64(ticksSince(start)) - PausedTime));
        Calculated = true;
        noteCalculatedSettings();
        Decrypted = true;
        LstView_Contents_Click(1);
        RefreshContentIcons();
        PlayAssistantReaction({QStringLiteral("Pleased")}, true);
        finishOperation();
        return;
    }

    switch (outcome) {
    case Outcome::Aborted:
        PlayAssistantReaction({}, true);
        pStat(QStringLiteral("Decryption was Aborted by the user."));
        break;
    case Outcome::Unreadable:
        pStat(QStringLiteral("Unable to Decrypt the Contents of the Encrypted Image..."));
        PlayAssistantReaction({QStringLiteral("Confused")}, true);
        prompter().message(
            QStringLiteral("Unable to Decrypt the Contents of the Encrypted Image!\n"
                           "Please check the Encryption Keys, Stegosystem Options and try again."),
            MsgIcon::Exclamation, MsgButtons::Ok, ProductTitle);
        break;
    case Outcome::WriteError:
        PlayAssistantReaction({}, true);
        pStat(QStringLiteral("Decryption has failed."));
        prompter().message(
            QStringLiteral("The Decrypted Contents could not be written to the working folder:\n") + why +
                QStringLiteral(
                    "\nPlease close any applications that may be using these files and try again."),
            MsgIcon::Exclamation, MsgButtons::Ok, ProductTitle);
        break;
    default:
        PlayAssistantReaction({}, true);
        pStat(QStringLiteral("Decryption has failed."));
        ReportError(QStringLiteral("Error during Decryption"), QString(), why, 0, true, false, nullptr);
        break;
    }
    // Files that WriteContainerFiles had already written before failing or being aborted are
    // removed here too.
    list1.clear();
    emptyFolder(DecryptedDir);
    // Earlier calculated space figures are kept. Without them, both counts are zeroed, and the
    // labels show the aborted text for every failure.
    if (Calculated) {
        LstView_Contents_Click(1);
    } else {
        UseableSpace = 0;
        UsedSpace = 0;
        LstView_Contents_Click(1);
        Lbl_UseableSpace->setText(QStringLiteral("Useable Space: Decryption was aborted"));
        Lbl_UsedSpace->setText(QStringLiteral("Used Space: Decryption was aborted"));
        refitLabel(Lbl_UseableSpace);
        refitLabel(Lbl_UsedSpace);
    }
    work.deleteAll();
    Decrypted = false;
    finishOperation();
}

} // namespace tvl
