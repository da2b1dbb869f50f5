#pragma once

#include "IniText.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

// Files of the freedesktop desktop integration: desktop entries, mimeapps.list and the
// programs that rebuild the desktop's caches from them.
namespace tvl {

// $XDG_DATA_HOME (~/.local/share) and $XDG_CONFIG_HOME (~/.config), without a trailing "/".
QString xdgDataHome();
QString xdgConfigHome();

// A value of the desktop-entry "string" type as it is written in the file: backslash, line
// breaks, tabs and a leading blank escaped.
QString desktopEntryEscape(const QString& value);
// The value back from the file: "\s", "\n", "\t", "\r" and "\\" read as what they stand for.
QString desktopEntryUnescape(const QString& fileValue);

// One argument of an Exec line, before the file-level escaping, with "%" doubled so that no part
// of a path reads as a field code. It goes in double quotes only when it holds a character that
// the desktop entry rules reserve (blank, quotes, "$", "(", ";" ...), with the characters that
// stay special inside them (" ` $ \) escaped: launchers that split the line crudely, as
// xdg-open's generic mode does, take a quoted plain path for a program name with quotes in it.
// ExecQuoting::Always quotes every argument, the form that earlier versions wrote.
enum class ExecQuoting { WhereNeeded, Always };
QString desktopExecArgument(const QString& argument, ExecQuoting quoting = ExecQuoting::WhereNeeded);

// The whole Exec line of a program that takes files: the path and %F.
QString desktopExecLine(const QString& program, ExecQuoting quoting = ExecQuoting::WhereNeeded);

// The program of an Exec value as it stands in the file (file-level escapes still in): its
// first argument, unquoted, with "%%" made "%" again. Reads what desktopExecLine writes.
QString desktopExecProgram(const QString& fileValue);

// A "[Desktop Entry]" group made of the given keys in order, values escaped.
using DesktopKeys = std::vector<std::pair<QString, QString>>;
QByteArray desktopEntryText(const DesktopKeys& keys);

// The user's default desktop entry for a MIME type in a mimeapps.list text ("[Default
// Applications]", the first of its list); "" when it names none.
QString mimeAppsDefault(const QByteArray& mimeAppsText, const QString& mimeType);
// The same from the file $XDG_CONFIG_HOME/mimeapps.list (configHome given).
QString mimeAppsDefaultIn(const QString& configHome, const QString& mimeType);

// Runs a program that rebuilds a desktop cache (update-mime-database, update-desktop-database).
// True when it could be started.
using DesktopCommandRunner = std::function<bool(const QString& program, const QStringList& arguments)>;
// The runner in use: none (nothing is run) until the program installs the desktop's (see
// installDesktopServices) or a test installs its own.
DesktopCommandRunner desktopCommandRunner();
void setDesktopCommandRunner(DesktopCommandRunner runner);

} // namespace tvl
