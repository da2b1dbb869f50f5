#include "Mdl_Shortcut.h"

#include "AtomicFile.h"
#include "DesktopEntry.h"
#include "Frm_Error.h"
#include "Mdl_AssocFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace tvl {

namespace {

// File managers whose context menu offers a Send To folder of desktop entries.
struct SendToFileManager {
    const char* program;   // its executable
    const char* dataDir;   // its per-user folder below $XDG_DATA_HOME
    const char* sendToDir; // the Send To folder below $XDG_DATA_HOME
};

constexpr SendToFileManager FileManagers[] = {
    {"thunar", "Thunar", "Thunar/sendto"},
};

QString entryPath(const QString& folder, const QString& name)
{
    return folder + name + QStringLiteral(".desktop");
}

// The program of our entry at path; "" when the file is not our entry, or is the entry an
// installation put there (it starts a program from PATH by its bare name: installed into
// ~/.local, the installation's share folder is the user's): that one is left to the
// installation.
QString ourProgram(const QString& path)
{
    if (!QFileInfo(path).isFile() || QFileInfo(path).isSymLink())
        return {};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = f.read(64 * 1024);
    if (iniRawValue(text, "Desktop Entry", SendToMarkerKey) != "true")
        return {};
    const QString program = desktopExecProgram(QString::fromUtf8(iniRawValue(text, "Desktop Entry", "Exec")));
    return program.contains(QLatin1Char('/')) ? program : QString();
}

void createIn(const QString& folder, const QString& TargetPath, const QString& ShortcutName)
{
    const QString link = entryPath(folder, ShortcutName);
    // Anything of that name, also a dangling link, stays as it is.
    if (QFileInfo(link).exists() || QFileInfo(link).isSymLink())
        return;
    QString error;
    if (!QDir().mkpath(folder))
        error = QStringLiteral("The folder %1 cannot be made.").arg(QDir::toNativeSeparators(folder));
    else
        WriteFileAtomically(link, sendToEntryText(TargetPath, ShortcutName), false, &error);
    if (!error.isEmpty())
        ReportError(QStringLiteral("Error at Create Shortcut"), QString(), error, 0, false, true, nullptr);
}

} // namespace

QByteArray sendToEntryText(const QString& TargetPath, const QString& ShortcutName)
{
    return desktopEntryText({
        {QStringLiteral("Type"), QStringLiteral("Application")},
        {QStringLiteral("Version"), QStringLiteral("1.0")},
        {QStringLiteral("Name"), ShortcutName},
        {QStringLiteral("Exec"), desktopExecLine(TargetPath)},
        {QStringLiteral("Icon"), QString::fromLatin1(ProgramIconName)},
        {QStringLiteral("Terminal"), QStringLiteral("false")},
        {QString::fromLatin1(SendToMarkerKey), QStringLiteral("true")},
    });
}

QStringList SendToFolders()
{
    QStringList folders;
    const QString data = xdgDataHome();
    if (data.isEmpty())
        return folders;
    for (const SendToFileManager& fm : FileManagers) {
        const bool installed = !QStandardPaths::findExecutable(QString::fromLatin1(fm.program)).isEmpty() ||
                               QFileInfo(data + QLatin1Char('/') + QLatin1String(fm.dataDir)).isDir();
        if (installed)
            folders << data + QLatin1Char('/') + QLatin1String(fm.sendToDir) + QLatin1Char('/');
    }
    return folders;
}

QString GetSpecialFolder(int CSIDL)
{
    if (CSIDL != CSIDL_SENDTO)
        return {};
    const QStringList folders = SendToFolders();
    return folders.isEmpty() ? QString() : folders.first();
}

void CreateShortcut(const QString& TargetPath, const QString& ShortcutName, int CSIDL)
{
    // Without the folder there is nowhere the file manager would look: nothing is written
    // (never a stray file in the current folder).
    const QString folder = GetSpecialFolder(CSIDL);
    if (!folder.isEmpty())
        createIn(folder, TargetPath, ShortcutName);
}

void UpdateSendToShortcut(bool add, const QString& TargetPath, bool installed)
{
    const QString name = QString::fromLatin1(SendToShortcutName);
    for (const QString& folder : SendToFolders()) {
        const QString link = entryPath(folder, name);
        const QString program = ourProgram(link);
        if (!program.isEmpty() && (!add || !QFileInfo(program).isFile() ||
                                   (installed && QFileInfo(program) == QFileInfo(TargetPath))))
            QFile::remove(link);
        if (add && !installed)
            createIn(folder, TargetPath, name);
    }
}

void UpdateSendToShortcut(bool add, const QString& TargetPath)
{
    UpdateSendToShortcut(add, TargetPath, isInstalledIn(defaultAssociationPlace().installedShare));
}

} // namespace tvl
