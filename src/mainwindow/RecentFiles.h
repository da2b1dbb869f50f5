#pragma once

#include <QString>
#include <QStringList>

namespace tvl {

// The session files used last, most recent first. Entry 1 of the menu is index 0 here; the list
// never holds "".
using RecentFileList = QStringList;

// The menu has ten recent items, so the option is only ever used within 0..10.
int ClampRecentFiles(int option);

// "recent files.dat" in the per-user folder.
QString DefaultRecentFilesPath();

// Reads the list file: one path per line (CR LF, LF alone read too), empty lines skipped, at
// most ClampRecentFiles(maxEntries) entries. A missing, empty or unreadable file gives an empty
// list.
RecentFileList LoadRecentFiles(const QString& path, int maxEntries);

// Writes one path per line ended by CR LF, atomically. Shutdown does not report a failure, but
// the caller can tell.
bool SaveRecentFiles(const QString& path, const RecentFileList& list);

// Puts path at the top: an entry equal to it (case-sensitive) moves up, otherwise the list grows
// until it holds `option` entries and then the last one falls off. Nothing happens while a
// tutorial plays. With the option at 0 nothing is added.
void AddRecentFile(RecentFileList& list, const QString& path, int option, bool inTutorial);

// The short text of a menu caption: the file name alone once the text would reach 20
// characters ("../" in front), otherwise as many folders as fit, or the whole path.
QString ShortenPath(const QString& path);

// Caption of menu item n (from 1): "&n " and the shortened path, with any "&" of the path doubled
// so that it shows as itself.
QString RecentMenuCaption(int n, const QString& path);

} // namespace tvl
