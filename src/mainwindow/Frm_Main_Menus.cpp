#include "Frm_Main.h"

#include "FaultCourier.h"
#include "Frm_About.h"
#include "Frm_UpdateCheck.h"
#include "OpenCompressedArchive.h"

#include <QAction>
#include <QMenu>
#include <QStyle>

namespace tvl {

// From Frm_Help.h, whose HelpFile() would clash with the working path of that name.
void ShowHelpTopic(QWidget* owner, const QString& topic);
void ShowHelpSearch(QWidget* owner);

void Frm_Main::connectMenus()
{
    // Every toolbar button goes through the one dispatcher.
    for (QAction* b : toolbarButtons)
        if (b)
            connect(b, &QAction::triggered, this, [this, b] { Tlbr_ButtonClick(b); });
    disconnect(mnu_Quit, &QAction::triggered, this, nullptr);
    connect(mnu_Quit, &QAction::triggered, this, &Frm_Main::mnu_Quit_Click);
    connect(mnu_Contents, &QAction::triggered, this, &Frm_Main::mnu_Contents_Click);
    connect(mnu_Search, &QAction::triggered, this, &Frm_Main::mnu_Search_Click);
    connect(mnu_OpenCompArcv, &QAction::triggered, this, &Frm_Main::mnu_OpenCompArcv_Click);
    connect(mnu_UpdateCheck, &QAction::triggered, this, &Frm_Main::mnu_UpdateCheck_Click);
    connect(mnu_About, &QAction::triggered, this, &Frm_Main::mnu_About_Click);
    for (QAction* a : {mnu_Contents, mnu_Search, mnu_OpenCompArcv, mnu_UpdateCheck, mnu_About})
        a->setEnabled(true);
    connect(mnu_FaultCourier, &QAction::triggered, this, [] { StartFaultCourier(); });
    mnu_FaultCourier->setEnabled(true);

    // The pictures of the menu items (design artwork), numbered from 1 as SetMenuBitmaps uses them.
    static const QStyle::StandardPixmap pictures[] = {
        QStyle::SP_FileIcon,
        QStyle::SP_DialogOpenButton,
        QStyle::SP_DialogSaveButton,
        QStyle::SP_DirOpenIcon,
        QStyle::SP_DriveFDIcon,
        QStyle::SP_DirLinkIcon,
        QStyle::SP_FileDialogContentsView,
        QStyle::SP_ArrowRight,
        QStyle::SP_ArrowLeft,
        QStyle::SP_FileDialogDetailedView,
        QStyle::SP_ComputerIcon,
        QStyle::SP_CommandLink,
        QStyle::SP_DialogHelpButton,
        QStyle::SP_FileDialogInfoView,
        QStyle::SP_MediaPlay,
        QStyle::SP_MessageBoxInformation,
        QStyle::SP_DesktopIcon,
        QStyle::SP_BrowserReload,
    };
    ImgLst_MnuIcons.clear();
    for (QStyle::StandardPixmap p : pictures)
        ImgLst_MnuIcons.append(style()->standardIcon(p));
}

void Frm_Main::SetMenuBitmaps()
{
    // Menu (0 File, 1 Edit, 2 View, 3 Help), position in its drop-down (separators count),
    // picture number.
    static const struct {
        int menu, position, picture;
    } table[] = {
        {0, 0, 1},  {0, 1, 2},  {0, 2, 3},  {0, 5, 4},  {0, 6, 5},  {0, 7, 6},
        {1, 0, 7},  {1, 2, 8},  {1, 3, 9},  {1, 5, 10}, {2, 4, 11}, {2, 5, 12},
        {3, 0, 13}, {3, 1, 14}, {3, 3, 15}, {3, 4, 16}, {3, 5, 17}, {3, 7, 18},
    };
    const QMenu* menus[4] = {mnu_File, mnu_Edit, mnu_view, mnu_Help};
    if (ImgLst_MnuIcons.isEmpty())
        return;
    for (const auto& e : table) {
        const QList<QAction*> items = menus[e.menu]->actions();
        if (e.position >= items.size())
            continue;
        const int n = qMin(e.picture, int(ImgLst_MnuIcons.size()));
        items[e.position]->setIcon(ImgLst_MnuIcons[n - 1]);
    }
}

void Frm_Main::mnu_Quit_Click()
{
    // The shutdown asks its questions; a Cancel there keeps the program running.
    close();
}

void Frm_Main::mnu_Contents_Click()
{
    ShowHelpTopic(this, QStringLiteral("htmls/index"));
}

void Frm_Main::mnu_Search_Click()
{
    ShowHelpSearch(this);
}

void Frm_Main::mnu_OpenCompArcv_Click()
{
    if (isBusy())
        return;
    // The extraction lets events through: nothing may replace the images or close meanwhile.
    BusyScope busy(this);
    OpenCompressedArchive(this);
}

namespace {

// The window of that type this window owns, made on first use; one that is closing (hidden
// until it is deleted) is not reused.
template <class Window>
void showOwned(QWidget* owner)
{
    Window* w = owner->findChild<Window*>(QString(), Qt::FindDirectChildrenOnly);
    if (!w || !w->isVisible())
        w = new Window(owner);
    w->show();
    w->raise();
    w->activateWindow();
}

} // namespace

void Frm_Main::mnu_UpdateCheck_Click()
{
    showOwned<Frm_UpdateCheck>(this);
}

void Frm_Main::mnu_About_Click()
{
    showOwned<Frm_About>(this);
}

} // namespace tvl
