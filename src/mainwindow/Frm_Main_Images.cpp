/*
 * Loads the key image and the encrypted image from bitmap files into the window's image slots.
 * Each public entry refuses while the window is busy, then loads inside a BusyScope that catches
 * out-of-memory. A new key image replaces its slot only after both the file and its screen surface
 * were made, and then clears everything derived from the old one: the encrypted and preview slots,
 * the decrypted contents list and the space figure. An encrypted image is accepted only when its
 * geometry matches the loaded key image; after it loads, the contents list is cleared and an
 * optional companion configuration may be read.
 */
#include "ContentsModel.h"
#include "Frm_Main.h"

#include "Clock.h"
#include "ImageSlots.h"
#include "MainServices.h"
#include "Mdl_Bmp.h"
#include "Mdl_Main.h"
#include "Mdl_Opts.h"
#include "Prompter.h"
#include "SpaceInputs.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeView>

#include <new>

namespace tvl {

namespace {

const QString kBitmapFilter = QStringLiteral("Bitmap Files (*.bmp)");

// A cancelled dialog gives an empty list and so an empty name; of several picked files only the
// first is used.
QString firstChosen(const QStringList& files) { return files.isEmpty() ? QString() : files.first(); }

// Compression, palette and file size are not compared: a 640 x -480 24-bit file matches a 640 x
// 480 24-bit key image.
bool sameGeometry(const BmpHeader& a, const BmpHeader& b)
{
    // A top-down file states its height negative; it loads bottom-up all the same.
    return a.info.biWidth == b.info.biWidth && qAbs(a.info.biHeight) == qAbs(b.info.biHeight) &&
           a.info.biBitCount == b.info.biBitCount;
}

void showInvalidEncImg()
{
    prompter().message(QStringLiteral("The Encrypted Image must be identical in Size,\nColor Depth and Dimensions with the Key Image."),
                       MsgIcon::Information, MsgButtons::Ok, QStringLiteral("Invalid Encrypted Image"));
}

// The maximum is the last pixel index, never below zero: a 1-pixel-wide image gets a horizontal
// maximum of 0.
void resetScrollBars(QScrollBar* h, QScrollBar* v, const BmpHeader& header)
{
    h->setValue(0);
    h->setMaximum(qMax(0, header.info.biWidth - 1));
    v->setValue(0);
    v->setMaximum(qMax(0, header.info.biHeight - 1));
}

// Shown after a bad_alloc, and when a surface failed for an image whose pixel count was within the
// limit.
const QString kNoMemoryText = QStringLiteral(
    "There is not enough free memory to Load this Image.\nClose other programs, or use a smaller Image.");

// Why a bitmap the reader accepted could not be put on the screen: the pane's surface takes four
// bytes a pixel, more than the file's three for a 24-bit image.
QString surfaceRefusalText(const BitmapInfoHeader& info)
{
    // Example: 20000 x 20000 is 400,000,000 pixels, 1,600,000,000 bytes at four a pixel; adding 1
    // MiB - 1 and shifting by 20 rounds up to 1,526 MiB.
    const qint64 pixels = qint64(info.biWidth) * qAbs(qint64(info.biHeight));
    if (pixels <= kMaxBmpPixelBytes / 4)
        return kNoMemoryText;
    return QStringLiteral(
               "The Image you are trying to Load is too large to be shown: its %1 x %2 pixels need "
               "%3 MiB on the screen, and at most 1,024 MiB can be shown.")
        .arg(info.biWidth)
        .arg(qAbs(qint64(info.biHeight)))
        .arg(mw::formatThousands((pixels * 4 + (1 << 20) - 1) >> 20));
}

void sayUnableToLoad(const QString& why)
{
    prompter().message(QStringLiteral("Unable to Load Image...\n") + why, MsgIcon::Information,
                       MsgButtons::Ok, ProductTitle);
}

} // namespace

void Frm_Main::Cmd_KeyImgLoad_Click()
{
    // A new key image withdraws the encrypted image made from the old one.
    if (refusedWhileBusy() || !continueAfterUnsavedQuestion(KeyImage))
        return;
    QString name;
    {
        // The dialog runs busy so nothing else starts meanwhile; the scope must end before
        // LoadKeyImg, which returns 1 while busy.
        BusyScope busy(this);
        name = firstChosen(prompter().openFiles(QStringLiteral("Load Key Image"), Opts.KeyImgDir, kBitmapFilter, false));
    }
    if (CheckFile(name, true) == FileOk)
        LoadKeyImg(name);
}

// Returns 0 on success and 1 otherwise; only a bad_alloc is told to the user, other exceptions
// reach the status line alone.
quint8 Frm_Main::LoadKeyImg(const QString& FilePath)
{
    if (isBusy())
        return 1;
    BusyScope busy(this);
    try {
        return loadKeyImgImpl(FilePath);
    } catch (const std::bad_alloc&) {
        // Out of memory for a very large image: the old images stay.
        pStat(QStringLiteral("Key Image could not be loaded..."));
        sayUnableToLoad(kNoMemoryText);
        return 1;
    } catch (const std::exception&) {
        pStat(QStringLiteral("Key Image could not be loaded..."));
        return 1;
    }
}

quint8 Frm_Main::loadKeyImgImpl(const QString& FilePath)
{
    const quint32 start = clock().tickCount();
    pStat(QStringLiteral("Please Wait, Loading the Key Image..."));

    // Nothing derived from the old key image may be used once a new one is attempted.
    Cmd_Encrypt->setEnabled(false);
    mnu_Encrypt->setEnabled(false);
    setPaneControlsEnabled(EncryptedImage, false);

    BmpImage bmp;
    const qint16 status = mw::loadBmp(FilePath, bmp);
    if (IsBmpRefusal(status)) {
        QString text = QStringLiteral("Unable to Load Image...\n") + mw::bmpStatusText(status);
        // Only the last three characters are compared, so a name ending in .jpeg gets no converter
        // hint.
        const QString tail = FilePath.right(3).toLower();
        if (status == 6 && (tail == QLatin1String("jpg") || tail == QLatin1String("gif")))
            text += QStringLiteral("\nYou can Convert this Image file into a Compatible Bitmap Image, with the Image Converter.");
        prompter().message(text, MsgIcon::Information, MsgButtons::Ok, ProductTitle);
    }
    QImage surface;
    if (status == 0) {
        surface = mw::imageFromBmp(bmp);
        if (surface.isNull())
            sayUnableToLoad(surfaceRefusalText(bmp.Header.info));
    }
    if (status != 0 || surface.isNull()) {
        // The previous images stay as they were.
        pStat(QStringLiteral("Key Image could not be loaded..."));
        return 1;
    }

    // The old slots are emptied only here, after file and surface both succeeded, so every failure
    // above leaves the previous images in place.
    Img.freeSurface(EncryptedImage);
    Img.freeSurface(PreviewImage);
    Img.Bmp[EncryptedImage] = BmpImage();
    // The encrypted image made with the old key image is gone: nothing is left to save.
    setCommandEnabled(Command::SaveEncImg, false);
    Img.ImgPath[KeyImage] = FilePath;
    Img.ImgPath[EncryptedImage].clear();
    Img.PreviewAvailable = false;
    Img.PreviewShown = false;
    // The decrypted contents belong to the encrypted image that was just dropped.
    contents(1).clear();
    UpdateSpaceLabels();

    Img.Bmp[KeyImage] = std::move(bmp);
    Img.ImgDC[KeyImage] = std::move(surface);
    resetScrollBars(HScrl_Img[0], VScrl_Img[0], Img.ImgHeader(KeyImage));
    Lbl_Zoom_Click(KeyImage);
    mw::showFileName(Txt_ImgFilePath[0], FilePath);
    pStat(QStringLiteral("Key Image Loaded in ") + mw::formatDuration(ticksSince(start)));

    setPaneControlsEnabled(KeyImage, true);
    Txt_ImgFilePath[1]->clear();
    RedrawImage(EncryptedImage);

    // The space figure was worked out for the old key image and must be calculated again before
    // encrypting.
    UsedSpace = 0;
    Encrypted = false;
    ResetCalculated();
    setCommandEnabled(Command::LoadEncImg, true);
    setCommandEnabled(Command::CalculateSpace, true);
    Pic_Img[1]->setAcceptDrops(true);
    SessionModified = true;
    UpdateCommandStates();
    return 0;
}

// Returns true when the caller may go on. Unsaved means an encryption produced contents
// (Encrypted) and the result has no file path. The answer is the pressed button's position: 0 Yes,
// 1 No, 2 Cancel.
bool Frm_Main::continueAfterUnsavedQuestion(int slot)
{
    const bool unsaved = Img.ImgPath[EncryptedImage].isEmpty() && !contents(1).isEmpty() && Encrypted;
    if (!unsaved || !Opts.PromptSEILoadEncImg)
        return true;
    bool doNotShow = false;
    const int choice = prompter().customBox(
        ProductTitle,
        QStringLiteral("The Encrypted Image has not been saved.\n") +
            (slot == KeyImage ? QStringLiteral("If you Load another Key Image, you will lose it.\n")
                              : QStringLiteral("If you Load another Encrypted Image, you will lose it.\n")) +
            QStringLiteral("Would you like to Save the Encrypted Image, before proceeding?"),
        {{1, QStringLiteral("&Yes")}, {0, QStringLiteral("&No")}, {2, QStringLiteral("&Cancel")}},
        MsgIcon::Exclamation, &doNotShow, false);
    // The tick box is kept whatever button was pressed, Cancel included.
    if (doNotShow) {
        Opts.PromptSEILoadEncImg = false;
        mw::saveOptions();
    }
    if (choice == 0)
        // Going on after a cancelled or failed save would throw the unsaved image away.
        return Cmd_EncImgSave_Click();
    return choice == 1;
}

void Frm_Main::Cmd_EncImgLoad_Click()
{
    if (refusedWhileBusy() || !continueAfterUnsavedQuestion(EncryptedImage))
        return;
    QString name;
    {
        BusyScope busy(this);
        name = firstChosen(prompter().openFiles(QStringLiteral("Load Encrypted Image"), Opts.EncImgDirLoad, kBitmapFilter, false));
    }
    if (CheckFile(name, true) != FileOk)
        return;
    if (LoadEncImg(name) != 0)
        return;
    // Only after a successful load: the listed contents were decrypted from the image now
    // replaced.
    contents(1).clear();
    UpdateSpaceLabels();
    Decrypted = false;
    loadCompanionConfig(name);
}

// For a path that did not come from the dialog; unlike the click handler it makes no CheckFile
// call first and reports success as a bool.
bool Frm_Main::openKeyImgFile(const QString& FilePath)
{
    if (isBusy() || !continueAfterUnsavedQuestion(KeyImage))
        return false;
    return LoadKeyImg(FilePath) == 0;
}

bool Frm_Main::openEncImgFile(const QString& FileName)
{
    if (isBusy() || !continueAfterUnsavedQuestion(EncryptedImage))
        return false;
    if (LoadEncImg(FileName) != 0)
        return false;
    contents(1).clear();
    UpdateSpaceLabels();
    Decrypted = false;
    loadCompanionConfig(FileName);
    return true;
}

// With ALoadOptEI set the configuration is loaded without asking and without the CheckFile test;
// otherwise the question is asked only when the file checks out and the prompt is enabled. With
// neither, nothing is loaded.
void Frm_Main::loadCompanionConfig(const QString& imagePath)
{
    if (isBusy())
        return;
    BusyScope busy(this);
    const QString cfg = mw::getStegoConfigPath(imagePath);
    bool load = Opts.ALoadOptEI;
    if (!Opts.ALoadOptEI && CheckFile(cfg, false) == FileOk && Opts.PromptAutoLoadCfgEI) {
        bool doNotShow = false;
        const int choice = prompter().customBox(
            ProductTitle, QStringLiteral("Would you like to Load the Steganography Configuration file along with the Encrypted Image?"),
            {{1, QStringLiteral("&Yes")}, {0, QStringLiteral("&Always")}, {2, QStringLiteral("&No")}}, MsgIcon::Question,
            &doNotShow, false);
        bool changed = false;
        if (doNotShow) {
            Opts.PromptAutoLoadCfgEI = false;
            changed = true;
        }
        if (choice == 1) {
            Opts.ALoadOptEI = true;
            changed = true;
        }
        if (changed)
            mw::saveOptions();
        // Yes (0) and Always (1) load now; No or a closed box loads nothing.
        load = choice == 0 || choice == 1;
    }
    if (!load)
        return;
    // The key goes in and out by reference so the configuration can supply the string key; the
    // field is written back only when loading succeeded.
    QString key = Txt_Key->text();
    const SpaceInputs before = SpaceInputs::of(Opts);
    if (mw::loadStegoConfig(cfg, key)) {
        Txt_Key->setText(key);
        // A space figure made under the settings that were replaced no longer holds.
        if (!(SpaceInputs::of(Opts) == before))
            ResetCalculated();
    }
}

int Frm_Main::LoadEncImg(const QString& FileName)
{
    if (isBusy())
        return 1;
    BusyScope busy(this);
    try {
        return loadEncImgImpl(FileName);
    } catch (const std::bad_alloc&) {
        pStat(QStringLiteral("Encrypted Image could not be loaded."));
        sayUnableToLoad(kNoMemoryText);
        return 1;
    } catch (const std::exception&) {
        pStat(QStringLiteral("Encrypted Image could not be loaded."));
        return 1;
    }
}

// Returns 0 on success, 1 after any failure, with the status line set by fail.
int Frm_Main::loadEncImgImpl(const QString& FileName)
{
    const quint32 start = clock().tickCount();
    auto fail = [this] {
        pStat(QStringLiteral("Encrypted Image could not be loaded."));
        return 1;
    };

    // The image is compared with the key image by what the reader made of it: the file's
    // first bytes are laid out differently in each header format (12 bytes in the oldest one).
    if (CheckFile(FileName, false) != FileOk)
        return fail();
    pStat(QStringLiteral("Please Wait, Loading the Encrypted Image..."));
    BmpImage bmp;
    const qint16 status = mw::loadBmp(FileName, bmp);
    // Not-a-bitmap and unreadable files get the product title; every other refusal is titled as an
    // unsupported image.
    if (IsBmpRefusal(status) && status != BmpNotBitmap && status != BmpUnreadable)
        prompter().message(QStringLiteral("Unable to Load Image...\n") + mw::bmpStatusText(status), MsgIcon::Information,
                           MsgButtons::Ok, QStringLiteral("Image not Supported"));
    else if (IsBmpRefusal(status))
        prompter().message(QStringLiteral("Unable to Load Image...\n") + mw::bmpStatusText(status), MsgIcon::Information,
                           MsgButtons::Ok, ProductTitle);
    // A nonzero status that is not a refusal fails with the status line alone.
    if (status != 0)
        return fail();
    // Compared with the key image's header as loaded, so a key image must already be present for
    // any encrypted image to pass.
    if (!sameGeometry(bmp.Header, Img.ImgHeader(KeyImage))) {
        showInvalidEncImg();
        return fail();
    }
    QImage surface = mw::imageFromBmp(bmp);
    if (surface.isNull()) {
        sayUnableToLoad(surfaceRefusalText(bmp.Header.info));
        return fail();
    }

    // Installed only after every check passed; the old preview was made from the previous
    // encrypted image and is freed.
    Img.Bmp[EncryptedImage] = std::move(bmp);
    Img.ImgDC[EncryptedImage] = std::move(surface);
    Img.freeSurface(PreviewImage);
    Img.PreviewShown = false;
    resetScrollBars(HScrl_Img[1], VScrl_Img[1], Img.ImgHeader(EncryptedImage));
    Lbl_Zoom_Click(EncryptedImage);
    Img.ImgPath[EncryptedImage] = FileName;
    mw::showFileName(Txt_ImgFilePath[1], FileName);
    pStat(QStringLiteral("Encrypted Image Loaded in ") + mw::formatDuration(ticksSince(start)));

    // The loaded image is neither decrypted yet nor the product of an encryption in this session.
    Decrypted = false;
    Encrypted = false;
    setPaneControlsEnabled(EncryptedImage, true);
    setCommandEnabled(Command::Decrypt, true);
    SessionModified = true;
    Img.PreviewAvailable = false;
    UpdateCommandStates();
    return 0;
}

} // namespace tvl
