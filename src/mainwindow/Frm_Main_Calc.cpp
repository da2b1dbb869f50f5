/*
 * Runs the usable-space calculation for the key image and lets the engine talk to the window while
 * it works. WindowHost is the engine's callback object: it throttles progress updates, pumps
 * events, asks whether to abort when ESC was pressed, and paints usable pixels onto the preview
 * image. Cmd_CalcSpace_Click locks the controls, copies the key image into the encrypted and
 * preview slots, and runs CalcSpaceCore with a WindowHost. It then records the result and the
 * inputs it was calculated from, so that calculatedSettingsStale can later tell whether they
 * changed.
 */
#include "Clock.h"
#include "ContentsAndOperations.h"
#include "Frm_Error.h"
#include "ImageSlots.h"
#include "MainServices.h"
#include "Mdl_Agent.h"
#include "Mdl_Opts.h"
#include "Prompter.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

namespace tvl {

// The preview is on only if it was asked for and a preview surface exists.
WindowHost::WindowHost(Frm_Main& w, bool preview) : m_w(w), m_preview(preview && Img.hasSurface(PreviewImage))
{
    // The colour option keeps red in the low byte, green in the next and blue in the third, so
    // 0x0000FF gives pure red.
    const quint32 c = quint32(Opts.PreviewStegoColor);
    m_colour = qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
    // The image is converted to 32-bit because usablePixels writes QRgb words straight into its
    // scan lines.
    if (m_preview && Img.ImgDC[PreviewImage].format() != QImage::Format_RGB32 &&
        Img.ImgDC[PreviewImage].format() != QImage::Format_ARGB32)
        Img.ImgDC[PreviewImage] = Img.ImgDC[PreviewImage].convertToFormat(QImage::Format_RGB32);
}

// The first call always reports. After that, a report goes out at most once every 5 ticks, and the
// unsigned subtraction still works when the tick counter wraps.
void WindowHost::progress(int linesDone)
{
    const quint32 now = clock().tickCount();
    if (m_reported && now - m_lastProgress < 5)
        return;
    m_reported = true;
    m_lastProgress = now;
    m_w.UpdateProgress(linesDone);
}

// Events are pumped on the first call and then at most every 5 ticks. The abort flag is cleared
// before the question, so a "No" answer carries on without asking again. The time the question was
// open goes into PausedTime, which the caller takes off the reported duration.
bool WindowHost::keepGoing()
{
    const quint32 now = clock().tickCount();
    if (!m_pumped || now - m_lastPump >= 5) {
        m_pumped = true;
        m_lastPump = now;
        if (m_preview)
            m_w.Pic_Img[1]->update();
        QCoreApplication::processEvents();
    }
    if (!m_w.abortRequest())
        return true;
    m_w.setAbortRequest(false);
    const quint32 asked = clock().tickCount();
    const MsgAnswer a = prompter().message(QString::fromLatin1(road::kAbortQuestion), MsgIcon::Question,
                                           MsgButtons::YesNo, ProductTitle);
    if (a == MsgAnswer::Yes)
        return false;
    m_w.PausedTime = ticksSince(asked);
    return true;
}

bool WindowHost::keepGoingNow()
{
    // A key read from the X connection in one pass reaches the window in the next: after a
    // long stretch without passes, a key pressed meanwhile needs both.
    QCoreApplication::processEvents();
    // Clearing m_pumped forces keepGoing to pump a second time at once.
    m_pumped = false;
    return keepGoing();
}

// Pixels outside the preview image are skipped.
void WindowHost::usablePixels(const std::vector<PixelPos>& pixels)
{
    QImage& dc = Img.ImgDC[PreviewImage];
    const int w = dc.width(), h = dc.height();
    for (const PixelPos& p : pixels)
        if (p.X >= 0 && p.Y >= 0 && p.X < w && p.Y < h)
            reinterpret_cast<QRgb*>(dc.scanLine(p.Y))[p.X] = m_colour;
}

// ---------------------------------------------------------------------------------------------

namespace {

// The key image's path and size join the inputs taken from the options, so loading a different key
// image also makes an earlier calculation stale.
SpaceInputs currentSpaceInputs()
{
    SpaceInputs in = SpaceInputs::of(Opts);
    in.KeyImage = {Img.ImgPath[KeyImage], Img.ImgHeader(KeyImage).info.biWidth,
                   Img.ImgHeader(KeyImage).info.biHeight};
    return in;
}

} // namespace

void Frm_Main::noteCalculatedSettings()
{
    m_road->Print = currentSpaceInputs();
    m_road->HavePrint = true;
}

bool Frm_Main::calculatedSettingsStale() const
{
    // This is false until a calculation has succeeded.
    return m_road->HavePrint && !(currentSpaceInputs() == m_road->Print);
}

void Frm_Main::finishOperation()
{
    Txt_Key->setReadOnly(false);
    // A close asked for during the operation happens now that nothing uses the images.
    if (m_closePending)
        QTimer::singleShot(0, this, &Frm_Main::retryPendingClose);
}

void Frm_Main::resetPanesForOperation()
{
    for (int i = 0; i < 2; ++i) {
        Lbl_Zoom_Click(i);
        Cmd_ImgRPos_Click(i);
    }
}

namespace {

// Gives the number of outer scan lines, which is used as the progress maximum. A start point and
// direction that are not a legal pair fall back to the height. A vertical plan runs over columns:
// a 640x480 key gives 640.
int outerLines(const BmpImage& key)
{
    if (!IsLegalScanPair(Opts.StartPt, Opts.Dir))
        return qMax(0, key.height());
    const ScanPlan plan = MakeScanPlan(Opts.StartPt, Opts.Dir, key.width(), key.height());
    return plan.Vertical ? key.width() : key.height();
}

} // namespace

void Frm_Main::Cmd_CalcSpace_Click()
{
    // Nothing happens while another operation runs, or when there are no key pixels or no key
    // surface.
    if (refusedWhileBusy() || Img.KeyPixels().empty() || !Img.hasSurface(KeyImage))
        return;
    // Busy until the handler returns: the work after the lock is released lets events through too.
    OperationScope operation(this, true);
    const BmpImage& key = Img.Bmp[KeyImage];
    const int W = key.width(), H = key.height();
    SessionModified = true;

    PgBar->setValue(0);
    // The value is at least 1, so an image with no lines still gives the bar a nonzero maximum.
    PgBar->setMaximum(qMax(1, outerLines(key)));
    pStat(QStringLiteral(
        "Please wait, Calculating Useable space in the image...  (you may press ESC to abort)"));
    Lbl_UseableSpace->setText(QStringLiteral("Useable Space: Calculating..."));

    HScrl_Img[1]->setValue(0);
    HScrl_Img[1]->setMaximum(qMax(0, W - 1));
    VScrl_Img[1]->setValue(0);
    VScrl_Img[1]->setMaximum(qMax(0, H - 1));
    setPaneControlsEnabled(EncryptedImage, true);
    resetPanesForOperation();

    LockControls(false);
    PlayAssistantReaction({QStringLiteral("Processing")}, true);
    Txt_Key->setReadOnly(true);
    if (Opts.PreviewStego && Img.ImgPath[EncryptedImage].isEmpty())
        Txt_ImgFilePath[1]->setText(QStringLiteral("Stegosystem Preview"));

    AbortRequest = false;
    const quint32 start = clock().tickCount();
    PausedTime = 0;

    Img.PreviewAvailable = false;
    Img.PreviewShown = true;
    // The encrypted slot starts as a copy of the key image, header and padding included, so the
    // preview shows the key until pixels are marked.
    Img.Bmp[EncryptedImage].Header = key.Header;
    Img.Bmp[EncryptedImage].Pad = key.Pad;
    Img.ImgDC[EncryptedImage] = Img.ImgDC[KeyImage].copy();
    Img.ImgDC[PreviewImage] = Img.ImgDC[KeyImage].copy();
    setPreviewPresentation(true);
    RedrawImage(EncryptedImage);

    WindowHost host(*this, Opts.PreviewStego);
    const EngineResult r =
        CalcSpaceCore(key, StegoSettings::fromOpts(), Opts.EncryptionStrength, m_road->Map, &host);

    if (r.Status == EngineStatus::Ok) {
        UseableSpace = r.UseableSpace;
        Calculated = true;
        noteCalculatedSettings();
        UpdateSpaceLabels();
        LockControls(true);
        Img.PreviewAvailable = true;
        UpdateCommandStates();
        PgBar->setValue(PgBar->maximum());
        UpdateProgress(PgBar->maximum());
        pStat(QStringLiteral("Calculation of Useable space is complete. Took ") +
              mw::formatDuration(qint64(ticksSince(start)) - PausedTime));
    } else {
        if (r.Status == EngineStatus::Aborted)
            pStat(QStringLiteral("Calculation was Aborted by the user."));
        else
            pStat(QStringLiteral("Calculation of Useable space has failed."));
        LockControls(true);
        Img.PreviewAvailable = true;
        UpdateCommandStates();
        // On failure or abort, an earlier successful result keeps its labels. Otherwise the label
        // says the calculation was aborted or shows zero.
        if (Calculated) {
            UpdateSpaceLabels();
        } else {
            Lbl_UseableSpace->setText(r.Status == EngineStatus::Aborted
                                          ? QStringLiteral("Useable Space: Calculation was aborted")
                                          : QStringLiteral("Useable Space: 0"));
            refitLabel(Lbl_UseableSpace);
        }
        if (r.Status == EngineStatus::Failed)
            ReportError(QStringLiteral("Error during Space Calculation"), QString(), r.Error, 0);
    }
    RedrawImage(EncryptedImage);
    PlayAssistantReaction({}, true);
    // This reopens the key field and retries any close that was asked for during the calculation.
    finishOperation();
}

} // namespace tvl
