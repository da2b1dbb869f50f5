#include "Clock.h"
#include "ContentsAndOperations.h"
#include "ContentsSnapshot.h"
#include "Frm_Error.h"
#include "ImageSlots.h"
#include "MainServices.h"
#include "Mdl_Agent.h"
#include "Mdl_Key.h"
#include "Mdl_Main.h"
#include "Mdl_Opts.h"
#include "Prompter.h"
#include "TextCodec.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <algorithm>

namespace tvl {

using namespace road;

namespace {

void info(const QString& text)
{
    prompter().message(text, MsgIcon::Information, MsgButtons::Ok, ProductTitle);
}

} // namespace

bool road::replaceFileCopy(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    char buf[1 << 16];
    for (;;) {
        const qint64 n = in.read(buf, sizeof buf);
        if (n < 0) {
            out.cancelWriting();
            return false;
        }
        if (n == 0)
            break;
        if (out.write(buf, n) != n) {
            out.cancelWriting();
            return false;
        }
    }
    return out.commit();
}

bool road::copyToNewFile(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QFile out(target);
    // Never opens what is there already, nor follows a link placed at the name.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    char buf[1 << 16];
    for (;;) {
        const qint64 n = in.read(buf, sizeof buf);
        if (n == 0 && out.flush()) {
            out.close();
            if (out.error() == QFileDevice::NoError)
                return true;
            break;
        }
        if (n <= 0 || out.write(buf, n) != n)
            break;
    }
    out.close();
    out.remove();
    return false;
}

namespace {

// Everything that can refuse an encryption before anything changes; on success the key table
// is loaded and shuffled with the string key.
bool validateEncryption(Frm_Main& w)
{
    ContentsModel& list0 = w.contents(0);
    ContentsModel& list1 = w.contents(1);

    // 1. A space figure from other settings than the present ones is no figure at all.
    if (w.Calculated && w.calculatedSettingsStale())
        w.ResetCalculated();
    if (!w.Calculated) {
        info(QStringLiteral("You need to Calculate the Useable Image Space first."));
        return false;
    }

    // 2. Sizes as the files are now; a checked file that went away stops everything here.
    for (int i = 0; i < list0.count(); ++i) {
        // A copy: the boxes below let events through, and those can remove the row.
        const ContentRow row = list0.at(i);
        const QFileInfo fi(row.Path);
        if (!fi.isFile()) {
            if (row.Checked) {
                CheckFile(row.Path, true);
                w.pStat(QStringLiteral("Encryption was not started: a file to Encrypt is missing."));
                return false;
            }
            continue;
        }
        if (row.Checked && fi.size() > kMaxContentSize) {
            prompter().message(
                QStringLiteral("The file %1 is too large to be Encrypted.\n"
                               "Files of 2 GB (2,147,483,648 bytes) or more cannot be stored in an Image.")
                    .arg(VisibleText(row.Text)),
                MsgIcon::Exclamation, MsgButtons::Ok, ProductTitle);
            return false;
        }
        list0.setSize(row.id, fi.size());
    }
    w.UpdateSpaceLabels();

    // 3.
    if (w.AvailSpace < w.SelSpace) {
        prompter().message(
            QStringLiteral(
                "There is not enough Available Space in the Image for the Checked Contents to Encrypt.\n"
                "You may check fewer or smaller files to decrease the Checked Space,\n"
                "remove any of the Contents in Encrypted Image to Increase the Available Space or\n"
                "change the Steganography options to increase the Useable Space of the Image."),
            MsgIcon::Information, MsgButtons::Ok, QStringLiteral("Not Enough Available Space"));
        return false;
    }

    // 4. The key's characters are its UTF-8 bytes, as the shuffle reads them.
    const QByteArray stringKey = w.Txt_Key->text().toUtf8();
    if (stringKey.size() >= 1 && stringKey.size() <= 7) {
        const MsgAnswer a = prompter().message(
            QStringLiteral(
                "It is recommended, to use long Encryption (string) Keys (8 characters long or more)\n"
                "And better if they are consisted of Letters, Numbers and Symbols.\n"
                "Would you like to continue, anyway?"),
            MsgIcon::Information, MsgButtons::YesNo, ProductTitle);
        if (a != MsgAnswer::Yes) {
            w.Txt_Key->setFocus();
            return false;
        }
    }
    if (QString why; !IsStringKeyUsable(stringKey, &why)) {
        prompter().message(why, MsgIcon::Exclamation, MsgButtons::Ok, ProductTitle);
        w.Txt_Key->setFocus();
        return false;
    }

    // 5.
    const bool keptInImage = std::any_of(list1.rows().begin(), list1.rows().end(),
                                         [](const ContentRow& row) { return row.Tag == 0; });
    if (w.SelSpace == 0 && !keptInImage) {
        info(QStringLiteral("There are no checked files to Encrypt.\n") +
             (list0.isEmpty() ? QStringLiteral("Please add some files in the Contents to be Encrypted.")
                              : QStringLiteral("Please check some of the Contents to be Encrypted.")));
        return false;
    }

    // 6.
    if (!Img.ImgPath[EncryptedImage].isEmpty() && !w.Decrypted && !w.Encrypted) {
        const MsgAnswer a = prompter().message(
            QStringLiteral("You have not yet Decrypted the Encrypted Image.\n"
                           "If it contains any data and you Encrypt now without first Decrypting,\n"
                           "any previously Encrypted Data in the Encrypted Image, will be overwritten!\n"
                           "Would you like to proceed, anyway?"),
            MsgIcon::Question, MsgButtons::YesNo, ProductTitle);
        if (a != MsgAnswer::Yes)
            return false;
    }

    // 7.
    KeyFileInfo keyInfo;
    const qint16 keyStatus = LoadKeyFile(keyInfo, Opts.KeyFile, true);
    if (keyStatus == StrengthChanged) {
        w.ResetCalculated();
        prompter().message(
            QStringLiteral("The Encryption Strength in the Key File appears to be Different from the one "
                           "used to Calculate the Useable Space.\n"
                           "Please Calculate the Useable Space of the Image and try to Encrypt again."),
            MsgIcon::Exclamation, MsgButtons::Ok, ProductTitle);
        return false;
    }
    if (keyStatus != KeyFileLoaded)
        return false;
    PermuteKeyTable(stringKey);
    return true;
}

void reportEncryptionError(const QString& why)
{
    ReportError(QStringLiteral("Error during Encryption"), QString(), why, 0, true, false, nullptr);
}

} // namespace

void Frm_Main::Cmd_Encrypt_Click()
{
    if (refusedWhileBusy() || Img.KeyPixels().empty())
        return;
    // Busy until this handler returns, not only while the lock is held: a close that came
    // meanwhile must find the new image and Encrypted set, or it would not ask about them.
    OperationScope operation(this, true);
    if (!validateEncryption(*this))
        return;
    // From here on an Escape is the user's answer to this encryption: the preparation below
    // lets events through before the scan starts, and a key read then must not be forgotten.
    AbortRequest = false;

    // The rows that go into the container, exactly as they are now: whatever happens to the
    // lists while the scan lets events through, these are the rows that move afterwards.
    const EncryptSnapshot snapshot =
        TakeEncryptSnapshot(contents(0).rows(), contents(1).rows(), DecryptedDir);

    WorkFiles& work = m_road->Work;
    const StegoSettings settings = StegoSettings::fromOpts();
    const BmpImage& key = Img.Bmp[KeyImage];
    QString why;
    if (BuildFeedData(work, snapshot.toEncrypt, snapshot.kept, &why) != 0) {
        work.deleteAll();
        pStat(QStringLiteral("Encryption could not be started."));
        reportEncryptionError(why);
        return;
    }
    // The stream must fit the image under the present settings, whatever the space figure
    // says: a figure restored or kept from elsewhere must never cut the contents short.
    if (!m_road->Map.ensure(key, settings, nullptr, &why)) {
        work.deleteAll();
        reportEncryptionError(why);
        return;
    }
    if (work.feedSize() > m_road->Map.map().totalBits()) {
        work.deleteAll();
        ResetCalculated();
        prompter().message(
            QStringLiteral(
                "The Contents do not fit in the Useable Space of the Image with the current options.\n"
                "Please Calculate the Useable Space of the Image and try to Encrypt again."),
            MsgIcon::Exclamation, MsgButtons::Ok, ProductTitle);
        pStat(QStringLiteral("Encryption was not started: the Contents do not fit in the Image."));
        return;
    }

    // Preparation.
    SessionModified = true;
    Img.PreviewShown = true;
    mnu_StegoSysPreview_Click();
    mnu_Decrypt->setEnabled(false);
    Encrypted = false;
    PgBar->setValue(0);
    PgBar->setMaximum(qMax(1, [&] {
        const ScanPlan plan = MakeScanPlan(settings.StartPt, settings.Dir, key.width(), key.height());
        return plan.Vertical ? key.width() : key.height();
    }()));
    pStat(QStringLiteral("Please wait, Encrypting Data into the image...  (you may press ESC to abort)"));
    Lbl_UsedSpace->setText(QStringLiteral("Used Space: Encrypting..."));
    resetPanesForOperation();
    LockControls(false);
    PlayAssistantReaction({QStringLiteral("Thinking")}, true);
    Txt_Key->setReadOnly(true);
    Img.ImgPath[EncryptedImage].clear();
    Txt_ImgFilePath[1]->setText(QStringLiteral("Encrypted Image"));
    const quint32 start = clock().tickCount();
    PausedTime = 0;
    Img.Bmp[EncryptedImage].Header = key.Header;
    Img.Bmp[EncryptedImage].Pad = key.Pad;

    WindowHost host(*this, false);
    EngineResult r = EmbedCore(key, settings, m_road->Map, work, Img.EncPixels(), &host);
    emit scanEnded();
    work.deleteFeedData();
    // The scan stops where the contents end, often long before the last line, and the pane's
    // picture of a big image takes a while more: the bar stands still and the user presses
    // Escape then. The picture lets events through on the host's clock as it is made, so that
    // key is answered while it runs, and looked at once more before any file moves, so the
    // abort the status line offers still holds until the contents change place.
    QImage surface;
    if (r.Status == EngineStatus::Ok) {
        bool stopped = false;
        surface = mw::imageFromBmp(Img.Bmp[EncryptedImage], [&] { return !(stopped = !host.keepGoing()); });
        if (stopped || !host.keepGoingNow())
            r.Status = EngineStatus::Aborted;
    }

    const bool copyFailed =
        r.Status == EngineStatus::Ok &&
        !ApplyEncryptSnapshot(snapshot, contents(0), contents(1), [](const MovedRow& row) {
            return replaceFileCopy(row.Path, DecryptedDir + row.Name);
        });

    if (r.Status == EngineStatus::Ok && !copyFailed) {
        LockControls(true);
        toolbarButton(Command::SaveEncImg)->setEnabled(true);
        Cmd_EncImgSave->setEnabled(true);
        mnu_SaveEncImg->setEnabled(true);
        // The pane shows the image as it now is.
        if (!surface.isNull())
            Img.ImgDC[EncryptedImage] = std::move(surface);
        RedrawImage(EncryptedImage);
        LstView_Contents_Click(0);
        LstView_Contents_Click(1);
        PgBar->setValue(PgBar->maximum());
        UpdateProgress(PgBar->maximum());
        pStat(QStringLiteral("Encryption is complete. Took ") +
              mw::formatDuration(qint64(ticksSince(start)) - PausedTime));
        Encrypted = true;
        RefreshContentIcons();
        PlayAssistantReaction({}, true);
        finishOperation();
        return;
    }

    if (copyFailed)
        prompter().message(
            QStringLiteral("There seems to be an error while trying to Copy the Files To Be Encrypted.\n"
                           "Some of the Files may have been deleted or corrupted.\n"
                           "The Encryption Operation will be aborted."),
            MsgIcon::Exclamation, MsgButtons::Ok, ProductTitle);
    else if (r.Status == EngineStatus::Aborted)
        pStat(QStringLiteral("Encryption was Aborted by the user."));
    else
        pStat(QStringLiteral("Encryption has failed."));
    LockControls(true);
    Encrypted = false;
    Img.EncPixels().assign(key.Pixels.begin(), key.Pixels.end());
    contents(1).clear();
    LstView_Contents_Click(0);
    LstView_Contents_Click(1);
    Lbl_UsedSpace->setText(QStringLiteral("Used Space: Encryption was aborted"));
    refitLabel(Lbl_UsedSpace);
    work.deleteAll();
    if (r.Status == EngineStatus::Failed)
        reportEncryptionError(r.Error);
    PlayAssistantReaction({}, true);
    finishOperation();
}

} // namespace tvl
