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

const QString kShowPreview = QStringLiteral("&Show Stegosystem Preview");
const QString kHidePreview = QStringLiteral("&Hide Stegosystem Preview");

} // namespace

void Frm_Main::SetPaneControlsEnabled(int Index, bool Enable)
{
    for (QWidget* w : {static_cast<QWidget*>(Cmd_ZoomIn[Index]), static_cast<QWidget*>(Cmd_ZoomOut[Index]),
                       static_cast<QWidget*>(HScrl_Img[Index]), static_cast<QWidget*>(VScrl_Img[Index]),
                       static_cast<QWidget*>(Lbl_Zoom[Index]), static_cast<QWidget*>(Cmd_ImgRPos[Index])})
        w->setEnabled(Enable);
}

void Frm_Main::SetPreviewPresentation(bool Shown)
{
    const QString caption = Shown ? kHidePreview : kShowPreview;
    mnu_StegoSysPreview->setText(caption);
    mnu_mStegoSysPreview->setText(caption);
    SetToolbarImage(13, Shown ? 12 : 11);
    TlbrButton[13]->setToolTip(caption.mid(1));
}

void Frm_Main::LockControls(bool Enable)
{
    std::array<QWidget*, 12> pane{Cmd_ZoomIn[0], Cmd_ZoomOut[0], HScrl_Img[0], VScrl_Img[0], Lbl_Zoom[0], Cmd_ImgRPos[0],
                                  Cmd_ZoomIn[1], Cmd_ZoomOut[1], HScrl_Img[1], VScrl_Img[1], Lbl_Zoom[1], Cmd_ImgRPos[1]};
    QList<QAction*> unremembered{mnu_LoadKeyImg, mnu_Options, mnu_NewSession, mnu_SaveSession, mnu_SaveSessionAs,
                                 mnu_LoadSession};
    for (QAction* a : mnu_RecentFile)
        unremembered << a;

    if (!Enable) {
        // A second take without a release would remember the disabled states.
        if (m_lockHeld)
            return;
        m_lockHeld = true;
        SavedCtlStates[0] = mnu_CalculateSpace->isEnabled();
        SavedCtlStates[1] = mnu_Decrypt->isEnabled();
        SavedCtlStates[2] = mnu_Encrypt->isEnabled();
        SavedCtlStates[3] = mnu_LoadEncImg->isEnabled();
        SavedCtlStates[4] = mnu_SaveEncImg->isEnabled();
        for (int i = 0; i < 12; ++i)
            SavedCtlStates[5 + i] = pane[i]->isEnabled();
        SavedCtlStates[17] = mnu_ViewImgPropsK->isEnabled();
        SavedCtlStates[18] = mnu_ViewImgPropsE->isEnabled();
        SavedCtlStates[19] = mnu_mStegoSysPreview->isEnabled();

        mnu_CalculateSpace->setEnabled(false);
        Cmd_CalcSpace->setEnabled(false);
        mnu_Decrypt->setEnabled(false);
        Cmd_Decrypt->setEnabled(false);
        mnu_Encrypt->setEnabled(false);
        Cmd_Encrypt->setEnabled(false);
        mnu_LoadEncImg->setEnabled(false);
        Cmd_EncImgLoad->setEnabled(false);
        Pic_Img[1]->setAcceptDrops(false);
        mnu_SaveEncImg->setEnabled(false);
        Cmd_EncImgSave->setEnabled(false);
        for (int i = 1; i <= 18; ++i)
            if (!IsToolbarSeparator(i))
                TlbrButton[i]->setEnabled(false);
        for (QAction* a : {mnu_ViewImgPropsK, mnu_ViewImgPropsE, mnu_mStegoSysPreview, mnu_StegoSysPreview,
                           TlbrButton[13], mnu_EncImgProps, mnu_KeyImgProps})
            a->setEnabled(false);
        for (QWidget* w : pane)
            w->setEnabled(false);
        Cmd_KeyImgLoad->setEnabled(false);
        for (QAction* a : unremembered)
            a->setEnabled(false);
        return;
    }

    if (!m_lockHeld)
        return;
    const auto& s = SavedCtlStates;
    mnu_CalculateSpace->setEnabled(s[0]);
    Cmd_CalcSpace->setEnabled(s[0]);
    mnu_Decrypt->setEnabled(s[1]);
    Cmd_Decrypt->setEnabled(s[1]);
    mnu_Encrypt->setEnabled(s[2]);
    Cmd_Encrypt->setEnabled(s[2]);
    mnu_LoadEncImg->setEnabled(s[3]);
    Cmd_EncImgLoad->setEnabled(s[3]);
    Pic_Img[1]->setAcceptDrops(s[3]);
    mnu_SaveEncImg->setEnabled(s[4]);
    Cmd_EncImgSave->setEnabled(s[4]);
    for (int i = 0; i < 12; ++i)
        pane[i]->setEnabled(s[5 + i]);
    mnu_KeyImgProps->setEnabled(s[17]);
    mnu_ViewImgPropsK->setEnabled(s[17]);
    mnu_EncImgProps->setEnabled(s[18]);
    mnu_ViewImgPropsE->setEnabled(s[18]);
    mnu_mStegoSysPreview->setEnabled(s[19]);
    mnu_StegoSysPreview->setEnabled(s[19]);
    Cmd_KeyImgLoad->setEnabled(true);
    for (QAction* a : unremembered)
        a->setEnabled(true);
    // A button is on exactly when its command can run, which its menu item knows: a command
    // whose window the program does not have stays off.
    const QAction* twins[19] = {nullptr,
                                mnu_NewSession,
                                mnu_LoadSession,
                                mnu_SaveSession,
                                nullptr,
                                mnu_LoadKeyImg,
                                mnu_SaveEncImg,
                                mnu_LoadEncImg,
                                nullptr,
                                mnu_Encrypt,
                                mnu_CalculateSpace,
                                mnu_Decrypt,
                                nullptr,
                                mnu_mStegoSysPreview,
                                nullptr,
                                mnu_ImgConverter,
                                mnu_StepWizard,
                                nullptr,
                                mnu_Options};
    for (int i = 1; i <= 18; ++i)
        if (!IsToolbarSeparator(i))
            TlbrButton[i]->setEnabled(twins[i] && twins[i]->isEnabled());
    m_lockHeld = false;
}

void Frm_Main::UpdateCommandStates()
{
    Cmd_Encrypt->setEnabled(Calculated);
    mnu_Encrypt->setEnabled(Calculated);
    TlbrButton[9]->setEnabled(Calculated);
    mnu_mStegoSysPreview->setEnabled(Img.PreviewAvailable);
    TlbrButton[13]->setEnabled(Img.PreviewAvailable);
    SetPreviewPresentation(Img.PreviewShown);
    mnu_KeyImgProps->setEnabled(Img.hasSurface(KeyImage));
    mnu_EncImgProps->setEnabled(Img.hasSurface(EncryptedImage));
}

void Frm_Main::EnableAllControls(bool Enable)
{
    // Switching everything on while an operation holds the lock would let it be re-entered.
    if (Enable && m_lockHeld)
        return;
    for (QWidget* w : m_central->findChildren<QWidget*>())
        w->setEnabled(Enable);
    for (QAction* a : findChildren<QAction*>())
        if (!a->isSeparator())
            a->setEnabled(Enable);
}

void Frm_Main::InitialStates()
{
    for (int i = 0; i < 2; ++i) {
        UpdateZoomLabel(i);
        SetPaneControlsEnabled(i, false);
        HScrl_Img[i]->setRange(0, 0);
        VScrl_Img[i]->setRange(0, 0);
    }
    Pic_Img[0]->setAcceptDrops(true);
    Pic_Img[1]->setAcceptDrops(false);
    // Commands whose actions belong to windows and parts that are not part of this window yet
    // stay disabled rather than doing nothing.
    for (QAction* a : {mnu_NewSession, mnu_LoadSession, mnu_SaveSession, mnu_SaveSessionAs, mnu_SaveEncImg,
                       mnu_LoadEncImg, mnu_CreateCompArcv, mnu_OpenCompArcv, mnu_CalculateSpace, mnu_Encrypt,
                       mnu_Decrypt, mnu_Options, mnu_ImgConverter, mnu_StepWizard, mnu_Contents, mnu_Search,
                       mnu_Tutorial, mnu_DailyTip, mnu_WelcomeScreen, mnu_UpdateCheck, mnu_FaultCourier, mnu_About})
        a->setEnabled(false);
    for (int i : {1, 2, 3, 6, 7, 9, 10, 11, 15, 16, 18})
        TlbrButton[i]->setEnabled(false);
    for (QPushButton* b : {Cmd_EncImgLoad, Cmd_EncImgSave, Cmd_CalcSpace, Cmd_Encrypt, Cmd_Decrypt})
        b->setEnabled(false);
    UpdateCommandStates();
    LstView_Contents_Click(0);
    LstView_Contents_Click(1);
}

void Frm_Main::ResetCalculated()
{
    UseableSpace = 0;
    Calculated = false;
    Cmd_Encrypt->setEnabled(false);
    mnu_Encrypt->setEnabled(false);
    TlbrButton[9]->setEnabled(false);
    UpdateSpaceLabels();
}

void Frm_Main::LstView_Contents_Click(int Index)
{
    UpdateSpaceLabels();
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
    AvailSpace = UseableSpace - UsedSpace;
    const QLocale loc = QLocale::system();
    Lbl_SelectedSpace->setText(QStringLiteral("Checked Space: ") + loc.toString(SelSpace));
    Lbl_UsedSpace->setText(QStringLiteral("Used Space: ") + loc.toString(UsedSpace));
    Lbl_AvailSpace->setText(QStringLiteral("Available Space: ") + loc.toString(AvailSpace));
    Lbl_UseableSpace->setText(QStringLiteral("Useable Space: ") + loc.toString(UseableSpace));
    for (QLabel* l : {Lbl_SelectedSpace, Lbl_UsedSpace, Lbl_AvailSpace, Lbl_UseableSpace})
        RefitLabel(l);
}

} // namespace tvl
