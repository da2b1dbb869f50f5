#pragma once

#include "Commands.h"
#include "PaneWidgets.h"

#include <QIcon>
#include <QList>
#include <array>

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QObject;
class QPushButton;
class QScrollBar;
class QStatusBar;
class QTimer;
class QToolBar;
class QTreeView;

namespace tvl::mw {

// The main window's widgets, under their own names. Frm_Main derives from it, so its code and
// the windows and tests that use the controls directly name them unqualified; Frm_Main makes
// them, and the window owns them as its children.
struct Controls {
    std::array<QTreeView*, 2> LstView_Contents{}; // show contents(0) and contents(1)
    QLineEdit* Txt_Key = nullptr;
    QLabel* Lbl_pStatus = nullptr;
    QLabel* Lbl_DDE = nullptr;
    QTimer* Tmr_AgentThink = nullptr;
    QTimer* Tmr_FlashBoxes = nullptr;
    QTimer* Tmr_Stat = nullptr;
    std::array<QFrame*, 1> Shp_Box{};
    QObject* Agent = nullptr;
    QList<QIcon> ImgLst_FileIcons;
    QLabel* Pic_Tmp = nullptr;
    QPushButton* Cmd_Add = nullptr;
    std::array<QPushButton*, 2> Cmd_RemoveSelected{};
    std::array<QPushButton*, 2> Cmd_SelectAll{};
    std::array<QPushButton*, 2> Cmd_DeselectAll{};
    QPushButton* Cmd_SaveContents = nullptr;
    QPushButton* Cmd_KeyImgLoad = nullptr;
    QPushButton* Cmd_EncImgLoad = nullptr;
    QPushButton* Cmd_EncImgSave = nullptr;
    QPushButton* Cmd_CalcSpace = nullptr;
    QPushButton* Cmd_Encrypt = nullptr;
    QPushButton* Cmd_Decrypt = nullptr;
    QToolBar* Tlbr = nullptr;
    QStatusBar* StatBar = nullptr;
    QLabel* statPanel1 = nullptr; // panel 1 of the status bar: the hints
    TextProgressBar* PgBar = nullptr;
    std::array<ImagePane*, 2> Pic_Img{};
    std::array<QScrollBar*, 2> HScrl_Img{};
    std::array<QScrollBar*, 2> VScrl_Img{};
    std::array<QPushButton*, 2> Cmd_ZoomIn{};
    std::array<QPushButton*, 2> Cmd_ZoomOut{};
    std::array<ClickLabel*, 2> Lbl_Zoom{};
    std::array<QPushButton*, 2> Cmd_ImgRPos{};
    std::array<QLabel*, 2> Lbl_ImgTitle{};
    std::array<QLineEdit*, 2> Txt_ImgFilePath{};
    std::array<QLabel*, 2> Lbl_ImgFilePath{};
    QLabel* Lbl_Key = nullptr;
    std::array<QLabel*, 2> Lbl_Contents{};
    QLabel* Lbl_SelectedSpace = nullptr;
    QLabel* Lbl_UsedSpace = nullptr;
    QLabel* Lbl_AvailSpace = nullptr;
    QLabel* Lbl_UseableSpace = nullptr;

    // Menus. Menu items and toolbar buttons are separate actions with their own enabled states.
    QMenu* mnu_File = nullptr;
    QMenu* mnu_Edit = nullptr;
    QMenu* mnu_view = nullptr;
    QMenu* mnu_Help = nullptr;
    QAction* mnu_NewSession = nullptr;
    QAction* mnu_LoadSession = nullptr;
    QAction* mnu_SaveSession = nullptr;
    QAction* mnu_SaveSessionAs = nullptr;
    QAction* mnu_LoadKeyImg = nullptr;
    QAction* mnu_SaveEncImg = nullptr;
    QAction* mnu_LoadEncImg = nullptr;
    QAction* mnu_CreateCompArcv = nullptr;
    QAction* mnu_OpenCompArcv = nullptr;
    std::array<QAction*, 10> mnu_RecentFile{};
    QAction* mnu_rsplit = nullptr;
    QAction* mnu_Quit = nullptr;
    QAction* mnu_CalculateSpace = nullptr;
    QAction* mnu_Encrypt = nullptr;
    QAction* mnu_Decrypt = nullptr;
    QAction* mnu_Options = nullptr;
    QAction* mnu_KeyImgProps = nullptr;
    QAction* mnu_EncImgProps = nullptr;
    QAction* mnu_mStegoSysPreview = nullptr;
    QAction* mnu_ImgConverter = nullptr;
    QAction* mnu_StepWizard = nullptr;
    QAction* mnu_Contents = nullptr;
    QAction* mnu_Search = nullptr;
    QAction* mnu_Tutorial = nullptr;
    QAction* mnu_DailyTip = nullptr;
    QAction* mnu_WelcomeScreen = nullptr;
    QAction* mnu_UpdateCheck = nullptr;
    QAction* mnu_FaultCourier = nullptr;
    QAction* mnu_About = nullptr;
    std::array<QMenu*, 3> mnu_PopMenu{};
    QAction* mnu_ViewImgPropsK = nullptr;
    QAction* mnu_ViewImgPropsE = nullptr;
    QAction* mnu_StegoSysPreview = nullptr;
    QAction* mnu_CheckSel = nullptr;
    QAction* mnu_UncheckSelected = nullptr;
    QAction* mnu_SelectAll = nullptr;
    QAction* mnu_UnselectAll = nullptr;
    QAction* mnu_RemoveSel = nullptr;
    QAction* mnu_RemainSel = nullptr;
    QAction* mnu_ExtractSel = nullptr;
    QAction* mnu_ExecuteSel = nullptr;

    // Pictures beside the menu items, by menu and position.
    QList<QIcon> ImgLst_MnuIcons;

    // The toolbar buttons by command (null for a command without one).
    std::array<QAction*, kCommandCount> toolbarButtons{};
    QAction* toolbarButton(Command command) const { return toolbarButtons[std::size_t(command)]; }
};

} // namespace tvl::mw
