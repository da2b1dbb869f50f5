#include "Frm_Main.h"

#include "Mdl_Opts.h"
#include "RecentFiles.h"

#include <QAction>

namespace tvl {

void Frm_Main::LoadRecentFiles()
{
    RecentFileList = tvl::LoadRecentFiles(RecentFilesPath, Opts.RecentFiles);
    // Only a list that was read is written back at shutdown.
    m_recentLoaded = true;
}

void Frm_Main::SaveRecentFiles()
{
    // Shutdown goes on whether or not the list could be written.
    tvl::SaveRecentFiles(RecentFilesPath, RecentFileList);
}

void Frm_Main::AddRecentFile(const QString& Path)
{
    if (InTutorial)
        return;
    tvl::AddRecentFile(RecentFileList, Path, Opts.RecentFiles, InTutorial);
    BuildRecentMenu();
}

void Frm_Main::BuildRecentMenu()
{
    for (QAction* a : mnu_RecentFile)
        a->setVisible(false);
    const int shown = qMin<int>(RecentFileList.size(), int(mnu_RecentFile.size()));
    for (int i = 0; i < shown; ++i) {
        mnu_RecentFile[i]->setText(RecentMenuCaption(i + 1, RecentFileList[i]));
        mnu_RecentFile[i]->setVisible(true);
    }
    mnu_rsplit->setVisible(shown > 0);
}

void Frm_Main::mnu_RecentFile_Click(int Index)
{
    if (Index < 0 || Index >= RecentFileList.size())
        return;
    // A copy: the load reorders the list it came from.
    const QString path = RecentFileList[Index];
    LoadSession(false, path);
}

} // namespace tvl
