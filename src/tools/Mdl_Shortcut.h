#pragma once

#include <QString>
#include <QStringList>

namespace tvl {

// The special folder of the Send To menu.
inline constexpr int CSIDL_SENDTO = 9;

// The name of our Send To entry and the key that marks an entry as ours.
inline constexpr char SendToShortcutName[] = "Tarvelon";
inline constexpr char SendToMarkerKey[] = "X-Tarvelon-SendTo";

// The folder for a special-folder number with a trailing "/", or "" when there is none. For
// CSIDL_SENDTO: the Send To folder of the first installed file manager that has one (Thunar's
// $XDG_DATA_HOME/Thunar/sendto/; Thunar counts as installed when its program is on the PATH or
// its per-user folder exists).
QString GetSpecialFolder(int CSIDL);

// Every Send To folder of the installed file managers, each with a trailing "/".
QStringList SendToFolders();

// Writes ShortcutName & ".desktop" into the special folder, an entry that hands the chosen files
// to TargetPath, unless a file of that name is already there (an existing entry is never
// replaced, also when it points elsewhere). With no such folder nothing is written. A failed
// write goes to the error report ("Error at Create Shortcut").
void CreateShortcut(const QString& TargetPath, const QString& ShortcutName, int CSIDL);

// The start-up's Send To step in every per-user Send To folder: with add the entry is created
// when missing, else our entry is deleted. An entry that is not ours (a file of that name
// without our marker) is neither replaced nor deleted. Our entry whose program is gone (a
// program run from a build folder that was removed since) is deleted in any case.
// An installed program (installed: its desktop files are where the desktop reads them) writes
// nothing for the user: the package ships the entry in <prefix>/share/Thunar/sendto, which
// goes with the package; an own per-user entry for this same program is deleted as a double.
// An entry that starts the program by its bare name is an installation's (installed into
// ~/.local, its share folder is the user's) and is left alone.
void UpdateSendToShortcut(bool add, const QString& TargetPath, bool installed);
// The same, installed when the program's desktop files are installed (Mdl_AssocFile).
void UpdateSendToShortcut(bool add, const QString& TargetPath);

// The Send To entry that an installation ships, below its share folder, for the file managers
// that read Send To folders of the system data folders too (Thunar).
inline constexpr char InstalledSendToEntry[] = "Thunar/sendto/Tarvelon.desktop";

// The text of our Send To entry for a program.
QByteArray sendToEntryText(const QString& TargetPath, const QString& ShortcutName);

} // namespace tvl
