/*
 * Draws the two image panes, handles their zoom, scrolling, context menu, properties and file
 * drops, and wires the window's controls to their handlers. RedrawImage builds a PaneView from the
 * slot's surface, the pane's header, its zoom level and its scrollbar positions, and hands it to
 * the pane. Every zoom, scroll, preview and mouse-up handler ends by calling it. connectControls
 * routes buttons, menu actions, pane signals and the status timer to these handlers. Drops are
 * checked twice: by the pane's drop check when the drag arrives, and again when the deferred
 * handler runs.
 */
#include "Frm_Main.h"

#include "ImageSlots.h"
#include "MainServices.h"
#include "Mdl_Main.h"
#include "Prompter.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

namespace tvl {

void Frm_Main::RedrawImage(int Index)
{
    // Only pane indices 0 and 1 exist; any other index is ignored.
    if (Index < 0 || Index > 1)
        return;
    PaneView v;
    // Pane 1 shows the preview slot only while the preview is toggled on and that slot has a
    // surface; otherwise each pane shows its own slot.
    const int slot = (Index == 1 && Img.PreviewShown && Img.hasSurface(PreviewImage)) ? int(PreviewImage) : Index;
    // Without a surface, v.source keeps its default, so the pane still gets geometry but nothing
    // to copy from.
    if (Img.hasSurface(slot))
        v.source = &Img.ImgDC[slot];
    // Pane 1 takes its geometry from the encrypted image's header, also for the preview.
    const BmpHeader& h = Img.ImgHeader(Index);
    v.width = h.info.biWidth;
    v.height = h.info.biHeight;
    v.zoom = ZoomLevel[Index];
    v.scrollX = HScrl_Img[Index]->value();
    v.scrollY = VScrl_Img[Index]->value();
    Pic_Img[Index]->setView(v);
}

void Frm_Main::UpdateZoomLabel(int Index)
{
    // The label shows (ZoomLevel - 10) * 10: level 10 reads "Zoom 0%", level 20 reads "Zoom 100%"
    // and level 1 reads "Zoom -90%".
    Lbl_Zoom[Index]->setText(QStringLiteral("Zoom %1%").arg((ZoomLevel[Index] - 10) * 10));
}

void Frm_Main::Cmd_ZoomIn_Click(int Index)
{
    // Zoom is capped at 20.
    ZoomLevel[Index] = qMin<qint16>(ZoomLevel[Index] + 1, 20);
    UpdateZoomLabel(Index);
    RedrawImage(Index);
}

void Frm_Main::Cmd_ZoomOut_Click(int Index)
{
    // Zoom never drops below 1.
    ZoomLevel[Index] = qMax<qint16>(ZoomLevel[Index] - 1, 1);
    UpdateZoomLabel(Index);
    RedrawImage(Index);
}

void Frm_Main::Lbl_Zoom_Click(int Index)
{
    // Level 10 is the level whose label reads 0%.
    ZoomLevel[Index] = 10;
    UpdateZoomLabel(Index);
    RedrawImage(Index);
}

void Frm_Main::Cmd_ImgRPos_Click(int Index)
{
    // setValue redraws through valueChanged only if the value moves; the explicit redraw below
    // covers panes already at 0.
    HScrl_Img[Index]->setValue(0);
    VScrl_Img[Index]->setValue(0);
    RedrawImage(Index);
}

void Frm_Main::mnu_StegoSysPreview_Click()
{
    // Toggles the flag, updates both preview captions and the toolbar image, then repaints the
    // pane that shows the preview.
    Img.PreviewShown = !Img.PreviewShown;
    setPreviewPresentation(Img.PreviewShown);
    RedrawImage(EncryptedImage);
}

void Frm_Main::showImageProps(int slot, const QString& title)
{
    const BitmapInfoHeader& info = Img.ImgHeader(slot).info;
    QString text = QStringLiteral("Image Dimensions: %1x%2\nColor Depth: %3 bit").arg(info.biWidth).arg(info.biHeight).arg(info.biBitCount);
    const QString& path = Img.ImgPath[slot];
    // An image that exists only in memory has no file size.
    if (CheckFile(path, false) == FileOk)
        text += QStringLiteral("\nFile Size: ") + mw::formatThousands(QFileInfo(path).size()) + QStringLiteral(" bytes");
    prompter().message(text, MsgIcon::Information, MsgButtons::Ok, title);
}

void Frm_Main::mnu_ViewImgPropsK_Click()
{
    showImageProps(KeyImage, QStringLiteral("Key Image Properties"));
}

void Frm_Main::mnu_ViewImgPropsE_Click()
{
    showImageProps(EncryptedImage, QStringLiteral("Encrypted Image Properties"));
}

void Frm_Main::Pic_Img_MouseUp(int Index, bool RightButton, const QPoint& PosInPane)
{
    // The context menu opens only on a right release over a pane with a surface; the pane is
    // redrawn on every release.
    if (Img.hasSurface(Index) && RightButton) {
        // The preview command is enabled only when a preview exists, and its captions are
        // refreshed to match PreviewShown.
        if (Img.PreviewAvailable) {
            mnu_StegoSysPreview->setEnabled(true);
            toolbarButton(Command::StegoSysPreview)->setEnabled(true);
            setPreviewPresentation(Img.PreviewShown);
        } else {
            mnu_StegoSysPreview->setEnabled(false);
            toolbarButton(Command::StegoSysPreview)->setEnabled(false);
        }
        // Set in both branches, so the tooltip always matches the current menu caption minus its
        // mnemonic.
        toolbarButton(Command::StegoSysPreview)->setToolTip(mnu_StegoSysPreview->text().mid(1));
        // The pane-local position is mapped to screen coordinates for the popup.
        mnu_PopMenu[Index]->popup(Pic_Img[Index]->mapToGlobal(PosInPane));
    }
    RedrawImage(Index);
}

void Frm_Main::Pic_Img_OLEDragDrop(int Index, const QStringList& Paths)
{
    // A drop must not replace an image that an operation is working on. The pane refuses a drop
    // while the window is busy; one that became busy before the files came here hears it now.
    if (refusedWhileBusy())
        return;
    // Pane 1 also refuses drops while its own acceptDrops flag is off, as initialStates leaves it.
    if (Index == EncryptedImage && !Pic_Img[1]->acceptDrops())
        return;
    // Each dropped path is tried in order; folders and files that fail CheckFile are skipped
    // without a message.
    for (const QString& path : Paths) {
        if (QFileInfo(path).isDir())
            continue;
        if (CheckFile(path, true) != FileOk)
            continue;
        if (Index == KeyImage)
            openKeyImgFile(path);
        else
            openEncImgFile(path);
    }
}

void Frm_Main::connectControls()
{
    // Each lambda captures its pane index, so one handler serves both panes.
    for (int i = 0; i < 2; ++i) {
        connect(Cmd_ZoomIn[i], &QPushButton::clicked, this, [this, i] { Cmd_ZoomIn_Click(i); });
        connect(Cmd_ZoomOut[i], &QPushButton::clicked, this, [this, i] { Cmd_ZoomOut_Click(i); });
        // The guard stops a disabled zoom label from resetting the zoom.
        connect(Lbl_Zoom[i], &ClickLabel::clicked, this, [this, i] {
            if (Lbl_Zoom[i]->isEnabled())
                Lbl_Zoom_Click(i);
        });
        connect(Cmd_ImgRPos[i], &QPushButton::clicked, this, [this, i] { Cmd_ImgRPos_Click(i); });
        connect(HScrl_Img[i], &QScrollBar::valueChanged, this, [this, i] { RedrawImage(i); });
        connect(VScrl_Img[i], &QScrollBar::valueChanged, this, [this, i] { RedrawImage(i); });
        // StrongFocus lets the scrollbars take keyboard focus by tab or click.
        HScrl_Img[i]->setFocusPolicy(Qt::StrongFocus);
        VScrl_Img[i]->setFocusPolicy(Qt::StrongFocus);
        // The signal's (pos, right) arguments are reordered into the handler's (index, right,
        // pos).
        connect(Pic_Img[i], &ImagePane::rightReleased, this,
                [this, i](const QPoint& pos, bool right) { Pic_Img_MouseUp(i, right, pos); });
        // The pane accepts a drop only while the window is not busy.
        Pic_Img[i]->setDropCheck([this] { return !isBusy(); });
        connect(Pic_Img[i], &ImagePane::filesDropped, this, [this, i](const QStringList& paths) {
            // Leave the drag-and-drop machinery before dialogs and loading start.
            QTimer::singleShot(0, this, [this, i, paths] { Pic_Img_OLEDragDrop(i, paths); });
        });
        // The refusal message is also deferred, so it opens after the drag has finished.
        connect(Pic_Img[i], &ImagePane::dropRefused, this, [this] {
            QTimer::singleShot(0, this, [] {
                prompter().message(QStringLiteral("The Image cannot be loaded now.\n"
                                                  "Please wait until the current action is complete, "
                                                  "and then try again."),
                                   MsgIcon::Exclamation, MsgButtons::Ok, ProductTitle);
            });
        });
    }
    connect(Cmd_KeyImgLoad, &QPushButton::clicked, this, &Frm_Main::Cmd_KeyImgLoad_Click);
    connect(mnu_LoadKeyImg, &QAction::triggered, this, &Frm_Main::Cmd_KeyImgLoad_Click);
    connect(Cmd_EncImgLoad, &QPushButton::clicked, this, &Frm_Main::Cmd_EncImgLoad_Click);
    connect(mnu_LoadEncImg, &QAction::triggered, this, &Frm_Main::Cmd_EncImgLoad_Click);
    auto save = [this] { Cmd_EncImgSave_Click(); };
    connect(Cmd_EncImgSave, &QPushButton::clicked, this, save);
    connect(mnu_SaveEncImg, &QAction::triggered, this, save);
    connect(Cmd_CalcSpace, &QPushButton::clicked, this, &Frm_Main::Cmd_CalcSpace_Click);
    connect(mnu_CalculateSpace, &QAction::triggered, this, &Frm_Main::Cmd_CalcSpace_Click);
    connect(Cmd_Encrypt, &QPushButton::clicked, this, &Frm_Main::Cmd_Encrypt_Click);
    connect(mnu_Encrypt, &QAction::triggered, this, &Frm_Main::Cmd_Encrypt_Click);
    connect(Cmd_Decrypt, &QPushButton::clicked, this, &Frm_Main::Cmd_Decrypt_Click);
    connect(mnu_Decrypt, &QAction::triggered, this, &Frm_Main::Cmd_Decrypt_Click);
    connect(mnu_StegoSysPreview, &QAction::triggered, this, &Frm_Main::mnu_StegoSysPreview_Click);
    connect(mnu_mStegoSysPreview, &QAction::triggered, this, &Frm_Main::mnu_StegoSysPreview_Click);
    connect(mnu_KeyImgProps, &QAction::triggered, this, &Frm_Main::mnu_ViewImgPropsK_Click);
    connect(mnu_ViewImgPropsK, &QAction::triggered, this, &Frm_Main::mnu_ViewImgPropsK_Click);
    connect(mnu_EncImgProps, &QAction::triggered, this, &Frm_Main::mnu_ViewImgPropsE_Click);
    connect(mnu_ViewImgPropsE, &QAction::triggered, this, &Frm_Main::mnu_ViewImgPropsE_Click);
    connect(mnu_Quit, &QAction::triggered, this, &QWidget::close);
    // The timer clears the status hint that SetStatusHint set, then stops itself.
    connect(Tmr_Stat, &QTimer::timeout, this, &Frm_Main::Tmr_Stat_Timer);
    // Any edit to the key marks the session as modified.
    connect(Txt_Key, &QLineEdit::textChanged, this, [this] { SessionModified = true; });
}

} // namespace tvl
