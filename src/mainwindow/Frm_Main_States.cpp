/*
 * Sets the enabled state and captions of the main window's controls and recomputes the space
 * totals shown in its labels. initialStates puts both image panes into an empty state and disables
 * the listed commands and buttons. Only after that does it copy menu state to the toolbar and
 * refresh each content list. UpdateSpaceLabels is the one place SelSpace, UsedSpace and AvailSpace
 * are recomputed. ResetCalculated and LstView_Contents_Click both end by calling it, so the labels
 * follow every change to the lists or to UseableSpace.
 */
#include "Frm_Main.h"

#include "ContentsModel.h"
#include "ImageSlots.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeView>

namespace tvl {

namespace {

// Each caption starts with the '&' mnemonic marker, which setPreviewPresentation strips with
// mid(1) before using the text as a tooltip.
const QString kShowPreview = QStringLiteral("&Show Stegosystem Preview");
const QString kHidePreview = QStringLiteral("&Hide Stegosystem Preview");

} // namespace

void Frm_Main::setPaneControlsEnabled(int Index, bool Enable)
{
    for (QWidget* w : paneControls(Index))
        w->setEnabled(Enable);
}

void Frm_Main::setPreviewPresentation(bool Shown)
{
    const QString caption = Shown ? kHidePreview : kShowPreview;
    mnu_StegoSysPreview->setText(caption);
    mnu_mStegoSysPreview->setText(caption);
    setToolbarImage(Command::StegoSysPreview, Shown ? 12 : 11);
    // mid(1) drops the leading '&', so the tooltip reads "Hide Stegosystem Preview" rather than
    // showing the marker.
    toolbarButton(Command::StegoSysPreview)->setToolTip(caption.mid(1));
}

void Frm_Main::EnableAllControls(bool Enable)
{
    // Switching everything on while an operation holds the lock would let it be re-entered.
    if (Enable && m_lockHeld)
        return;
    // Widgets are searched only under the central widget, but actions are searched across the
    // whole window so menu and toolbar commands follow too; separators are left alone.
    for (QWidget* w : m_central->findChildren<QWidget*>())
        w->setEnabled(Enable);
    for (QAction* a : findChildren<QAction*>())
        if (!a->isSeparator())
            a->setEnabled(Enable);
}

void Frm_Main::initialStates()
{
    for (int i = 0; i < 2; ++i) {
        UpdateZoomLabel(i);
        setPaneControlsEnabled(i, false);
        // A zero range keeps the scrollbars inert until an image gives them something to scroll.
        HScrl_Img[i]->setRange(0, 0);
        VScrl_Img[i]->setRange(0, 0);
    }
    // At start only pane 0 takes drops; pane 1 refuses them until its flag is changed.
    Pic_Img[0]->setAcceptDrops(true);
    Pic_Img[1]->setAcceptDrops(false);
    // Commands whose actions belong to windows and parts that are not part of this window yet
    // stay disabled rather than doing nothing.
    for (QAction* a : {mnu_NewSession, mnu_LoadSession, mnu_SaveSession, mnu_SaveSessionAs, mnu_SaveEncImg,
                       mnu_LoadEncImg, mnu_CreateCompArcv, mnu_OpenCompArcv, mnu_CalculateSpace, mnu_Encrypt,
                       mnu_Decrypt, mnu_Options, mnu_ImgConverter, mnu_StepWizard, mnu_Contents, mnu_Search,
                       mnu_Tutorial, mnu_DailyTip, mnu_WelcomeScreen, mnu_UpdateCheck, mnu_FaultCourier, mnu_About})
        a->setEnabled(false);
    // Runs after the actions above are disabled, so the toolbar buttons copy their disabled state.
    syncToolbarWithMenus();
    for (QPushButton* b : {Cmd_EncImgLoad, Cmd_EncImgSave, Cmd_CalcSpace, Cmd_Encrypt, Cmd_Decrypt})
        b->setEnabled(false);
    UpdateCommandStates();
    // Refreshes the space labels and the list buttons for each of the two lists.
    LstView_Contents_Click(0);
    LstView_Contents_Click(1);
}

void Frm_Main::ResetCalculated()
{
    // Clearing the result also disables Encrypt, so it cannot run on a stale space figure.
    UseableSpace = 0;
    Calculated = false;
    setCommandEnabled(Command::Encrypt, false);
    UpdateSpaceLabels();
}

void Frm_Main::LstView_Contents_Click(int Index)
{
    UpdateSpaceLabels();
    setListButtonsEnabled(Index);
}

void Frm_Main::setListButtonsEnabled(int Index)
{
    // The row buttons are enabled only when the list has rows; the save-contents button exists
    // only for list 1.
    const bool rows = !contents(Index).isEmpty();
    Cmd_RemoveSelected[Index]->setEnabled(rows);
    Cmd_SelectAll[Index]->setEnabled(rows);
    Cmd_DeselectAll[Index]->setEnabled(rows);
    if (Index == 1)
        Cmd_SaveContents->setEnabled(rows);
}

void Frm_Main::UpdateSpaceLabels()
{
    SelSpace = 0;
    UsedSpace = 0;
    for (const ContentRow& row : contents(0).rows())
        if (row.Checked)
            SelSpace += RowSpace(row);
    for (const ContentRow& row : contents(1).rows())
        if (row.Tag == 0)
            UsedSpace += RowSpace(row);
    // Example: UseableSpace 10000 and UsedSpace 2500 give 7500; the result goes negative when used
    // space exceeds useable space.
    AvailSpace = UseableSpace - UsedSpace;
    const QLocale loc = QLocale::system();
    Lbl_SelectedSpace->setText(QStringLiteral("Checked Space: ") + loc.toString(SelSpace));
    Lbl_UsedSpace->setText(QStringLiteral("Used Space: ") + loc.toString(UsedSpace));
    Lbl_AvailSpace->setText(QStringLiteral("Available Space: ") + loc.toString(AvailSpace));
    Lbl_UseableSpace->setText(QStringLiteral("Useable Space: ") + loc.toString(UseableSpace));
    for (QLabel* l : {Lbl_SelectedSpace, Lbl_UsedSpace, Lbl_AvailSpace, Lbl_UseableSpace})
        refitLabel(l);
}

} // namespace tvl
