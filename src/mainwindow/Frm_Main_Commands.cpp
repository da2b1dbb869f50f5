#include "Frm_Main.h"

#include "ImageSlots.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QToolBar>

namespace tvl {

namespace {

// What the operation lock does with a command's menu item, popup twin and form button. Its
// toolbar button is switched off on lock whatever the rule, and on release takes the state of
// the menu item again.
enum class LockRule : quint8 {
    Untouched,     // left as it is
    Release,       // off while locked, on afterwards whatever it was before
    Remember,      // remembered from the menu item on lock, put back on release
    RememberPopup, // the same, remembered from the popup twin
};

// A toolbar button: its object name (the tutorial finds buttons by it, so it never changes),
// tool tip, picture number and the object name of a separator in front of it.
struct ToolbarSpec {
    const char* name = nullptr; // null: the command has no button
    const char* tip = nullptr;
    int image = 0;
    const char* separatorBefore = nullptr;
};

} // namespace

struct Frm_Main::CommandRow {
    Command command;
    QAction* Frm_Main::*menu = nullptr;       // the menu-bar item; its state is the command's
    QAction* Frm_Main::*popup = nullptr;      // the popup-menu item of the same command
    QPushButton* Frm_Main::*button = nullptr; // the form button of the same command
    ToolbarSpec toolbar;
    LockRule lock = LockRule::Untouched;
    bool (*state)(const Frm_Main&) = nullptr; // the enabled state UpdateCommandStates derives
    void (*run)(Frm_Main&) = nullptr;
};

// One row per command, in the order of the enum (and so of the toolbar).
const std::array<Frm_Main::CommandRow, kCommandCount>& Frm_Main::commandTable()
{
    using M = Frm_Main;
    static constexpr std::array<CommandRow, kCommandCount> rows{{
        {.command = Command::NewSession,
         .menu = &M::mnu_NewSession,
         .toolbar = {"Tlbr_1", "New Session", 1},
         .lock = LockRule::Release,
         .run = [](M& w) { w.mnu_NewSession_Click(); }},
        {.command = Command::LoadSession,
         .menu = &M::mnu_LoadSession,
         .toolbar = {"Tlbr_2", "Load Session", 2},
         .lock = LockRule::Release,
         .run = [](M& w) { w.mnu_LoadSession_Click(); }},
        {.command = Command::SaveSession,
         .menu = &M::mnu_SaveSession,
         .toolbar = {"Tlbr_3", "Save Session", 3},
         .lock = LockRule::Release,
         .run = [](M& w) { w.mnu_SaveSession_Click(); }},
        {.command = Command::SaveSessionAs,
         .menu = &M::mnu_SaveSessionAs,
         .toolbar = {},
         .lock = LockRule::Release,
         .run = [](M& w) { w.mnu_SaveSessionAs_Click(); }},
        {.command = Command::LoadKeyImg,
         .menu = &M::mnu_LoadKeyImg,
         .button = &M::Cmd_KeyImgLoad,
         .toolbar = {"Tlbr_5", "Load Key Image", 4, "Tlbr_4"},
         .lock = LockRule::Release,
         .run = [](M& w) { w.Cmd_KeyImgLoad_Click(); }},
        {.command = Command::SaveEncImg,
         .menu = &M::mnu_SaveEncImg,
         .button = &M::Cmd_EncImgSave,
         .toolbar = {"Tlbr_6", "Save Encrypted Image", 5},
         .lock = LockRule::Remember,
         .run = [](M& w) { w.Cmd_EncImgSave_Click(); }},
        {.command = Command::LoadEncImg,
         .menu = &M::mnu_LoadEncImg,
         .button = &M::Cmd_EncImgLoad,
         .toolbar = {"Tlbr_7", "Load Encrypted Image", 6},
         .lock = LockRule::Remember,
         .run = [](M& w) { w.Cmd_EncImgLoad_Click(); }},
        {.command = Command::Encrypt,
         .menu = &M::mnu_Encrypt,
         .button = &M::Cmd_Encrypt,
         .toolbar = {"Tlbr_9", "Encrypt", 7, "Tlbr_8"},
         .lock = LockRule::Remember,
         .state = [](const M& w) { return w.Calculated; },
         .run = [](M& w) { w.Cmd_Encrypt_Click(); }},
        {.command = Command::CalculateSpace,
         .menu = &M::mnu_CalculateSpace,
         .button = &M::Cmd_CalcSpace,
         .toolbar = {"Tlbr_10", "Calculate Useable Space", 8},
         .lock = LockRule::Remember,
         .run = [](M& w) { w.Cmd_CalcSpace_Click(); }},
        {.command = Command::Decrypt,
         .menu = &M::mnu_Decrypt,
         .button = &M::Cmd_Decrypt,
         .toolbar = {"Tlbr_11", "Decrypt", 9},
         .lock = LockRule::Remember,
         .run = [](M& w) { w.Cmd_Decrypt_Click(); }},
        {.command = Command::KeyImgProps,
         .menu = &M::mnu_KeyImgProps,
         .popup = &M::mnu_ViewImgPropsK,
         .toolbar = {},
         .lock = LockRule::RememberPopup,
         .state = [](const M&) { return Img.hasSurface(KeyImage); },
         .run = [](M& w) { w.mnu_ViewImgPropsK_Click(); }},
        {.command = Command::EncImgProps,
         .menu = &M::mnu_EncImgProps,
         .popup = &M::mnu_ViewImgPropsE,
         .toolbar = {},
         .lock = LockRule::RememberPopup,
         .state = [](const M&) { return Img.hasSurface(EncryptedImage); },
         .run = [](M& w) { w.mnu_ViewImgPropsE_Click(); }},
        {.command = Command::StegoSysPreview,
         .menu = &M::mnu_mStegoSysPreview,
         .popup = &M::mnu_StegoSysPreview,
         .toolbar = {"Tlbr_13", "Show Stegosystem Preview", 11, "Tlbr_12"},
         .lock = LockRule::Remember,
         .state = [](const M&) { return Img.PreviewAvailable; },
         .run = [](M& w) { w.mnu_StegoSysPreview_Click(); }},
        {.command = Command::ImgConverter,
         .menu = &M::mnu_ImgConverter,
         .toolbar = {"Tlbr_15", "Image Converter", 13, "Tlbr_14"},
         .run = [](M& w) { w.mnu_ImgConverter_Click(); }},
        {.command = Command::StepWizard,
         .menu = &M::mnu_StepWizard,
         .toolbar = {"Tlbr_16", "Step by Step Wizard", 14},
         .run = [](M& w) { w.mnu_StepWizard_Click(); }},
        {.command = Command::Options,
         .menu = &M::mnu_Options,
         .toolbar = {"Tlbr_18", "Options", 15, "Tlbr_17"},
         .lock = LockRule::Release,
         .run = [](M& w) { w.mnu_Options_Click(); }},
    }};
    static_assert(
        [] {
            for (std::size_t i = 0; i < rows.size(); ++i)
                if (std::size_t(rows[i].command) != i)
                    return false;
            return true;
        }(),
        "one row per command, in the order of the enum");
    return rows;
}

void Frm_Main::buildToolbar()
{
    QStyle* s = style();
    // Pictures of the toolbar's image list, numbered as the buttons refer to them.
    const std::pair<int, QStyle::StandardPixmap> pictures[] = {
        {1, QStyle::SP_FileIcon},
        {2, QStyle::SP_DialogOpenButton},
        {3, QStyle::SP_DialogSaveButton},
        {4, QStyle::SP_DirOpenIcon},
        {5, QStyle::SP_DriveFDIcon},
        {6, QStyle::SP_DirLinkIcon},
        {7, QStyle::SP_ArrowRight},
        {8, QStyle::SP_FileDialogContentsView},
        {9, QStyle::SP_ArrowLeft},
        {11, QStyle::SP_TitleBarUnshadeButton},
        {12, QStyle::SP_TitleBarShadeButton},
        {13, QStyle::SP_FileDialogDetailedView},
        {14, QStyle::SP_CommandLink},
        {15, QStyle::SP_ComputerIcon},
    };
    for (const auto& [n, pm] : pictures)
        m_images.insert(n, s->standardIcon(pm));

    Tlbr = addToolBar(QStringLiteral("Tlbr"));
    Tlbr->setObjectName(QStringLiteral("Tlbr"));
    Tlbr->setMovable(false);
    Tlbr->setFloatable(false);
    Tlbr->setIconSize(QSize(16, 16));
    for (const CommandRow& row : commandTable()) {
        const ToolbarSpec& t = row.toolbar;
        if (!t.name)
            continue;
        if (t.separatorBefore)
            Tlbr->addSeparator()->setObjectName(QLatin1String(t.separatorBefore));
        QAction* a = Tlbr->addAction(QLatin1String(t.tip));
        a->setObjectName(QLatin1String(t.name));
        a->setToolTip(QLatin1String(t.tip));
        toolbarButtons[std::size_t(row.command)] = a;
        setToolbarImage(row.command, t.image);
    }
}

int Frm_Main::toolbarImage(Command command) const
{
    return m_toolbarImages[std::size_t(command)];
}

void Frm_Main::setToolbarImage(Command command, int image)
{
    m_toolbarImages[std::size_t(command)] = image;
    if (QAction* b = toolbarButton(command))
        b->setIcon(m_images.value(image));
}

void Frm_Main::Tlbr_ButtonClick(QAction* Button)
{
    if (!Button)
        return;
    for (const CommandRow& row : commandTable())
        if (toolbarButton(row.command) == Button) {
            row.run(*this);
            return;
        }
}

void Frm_Main::setCommandEnabled(Command command, bool enabled)
{
    const CommandRow& row = commandTable()[std::size_t(command)];
    (this->*row.menu)->setEnabled(enabled);
    if (row.button)
        (this->*row.button)->setEnabled(enabled);
    if (QAction* b = toolbarButton(command))
        b->setEnabled(enabled);
}

void Frm_Main::syncToolbarWithMenus()
{
    // A button is on exactly when its command can run, which its menu item knows: a command
    // whose window the program does not have stays off.
    for (const CommandRow& row : commandTable())
        if (QAction* b = toolbarButton(row.command))
            b->setEnabled((this->*row.menu)->isEnabled());
}

std::array<QWidget*, 6> Frm_Main::paneControls(int Index) const
{
    return {Cmd_ZoomIn[Index], Cmd_ZoomOut[Index], HScrl_Img[Index],
            VScrl_Img[Index],  Lbl_Zoom[Index],    Cmd_ImgRPos[Index]};
}

void Frm_Main::LockControls(bool Enable)
{
    auto setControls = [this](const CommandRow& row, bool on) {
        (this->*row.menu)->setEnabled(on);
        if (row.popup)
            (this->*row.popup)->setEnabled(on);
        if (row.button)
            (this->*row.button)->setEnabled(on);
    };
    auto& saved = SavedCtlStates;

    if (!Enable) {
        // A second take without a release would remember the disabled states.
        if (m_lockHeld)
            return;
        m_lockHeld = true;
        for (const CommandRow& row : commandTable()) {
            bool& slot = saved.commands[std::size_t(row.command)];
            if (row.lock == LockRule::Remember)
                slot = (this->*row.menu)->isEnabled();
            else if (row.lock == LockRule::RememberPopup)
                slot = (this->*row.popup)->isEnabled();
        }
        for (int pane = 0; pane < 2; ++pane) {
            const auto controls = paneControls(pane);
            for (std::size_t i = 0; i < controls.size(); ++i)
                saved.panes[pane][i] = controls[i]->isEnabled();
        }

        for (const CommandRow& row : commandTable()) {
            if (row.lock != LockRule::Untouched)
                setControls(row, false);
            if (QAction* b = toolbarButton(row.command))
                b->setEnabled(false);
        }
        // The encrypted image pane keeps taking drops, as the key image pane does: its drop
        // check refuses them while the operation runs and says why.
        for (int pane = 0; pane < 2; ++pane)
            for (QWidget* w : paneControls(pane))
                w->setEnabled(false);
        for (QAction* a : mnu_RecentFile)
            a->setEnabled(false);
        return;
    }

    if (!m_lockHeld)
        return;
    for (const CommandRow& row : commandTable()) {
        if (row.lock == LockRule::Remember || row.lock == LockRule::RememberPopup)
            setControls(row, saved.commands[std::size_t(row.command)]);
        else if (row.lock == LockRule::Release)
            setControls(row, true);
    }
    // The encrypted image pane takes drops exactly when its load command is on.
    Pic_Img[1]->setAcceptDrops(saved.commands[std::size_t(Command::LoadEncImg)]);
    for (int pane = 0; pane < 2; ++pane) {
        const auto controls = paneControls(pane);
        for (std::size_t i = 0; i < controls.size(); ++i)
            controls[i]->setEnabled(saved.panes[pane][i]);
    }
    for (QAction* a : mnu_RecentFile)
        a->setEnabled(true);
    syncToolbarWithMenus();
    m_lockHeld = false;
}

void Frm_Main::UpdateCommandStates()
{
    for (const CommandRow& row : commandTable())
        if (row.state)
            setCommandEnabled(row.command, row.state(*this));
    setPreviewPresentation(Img.PreviewShown);
}

} // namespace tvl
