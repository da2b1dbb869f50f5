/*
 * Resolves the folder and file paths the programs use. It tries, in order, a test override,
 * environment variables, the executable's location and the home folder. setOverride replaces the
 * user and runtime roots until clearOverride, and replaces the program folder only when one was
 * given. The temp, decrypted and file paths are all built from userDir or programDir, so they
 * follow the override too.
 */
#include "AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace tvl {

namespace {
QString g_userOverride;
QString g_programOverride;

QString cleanNoSlash(QString p)
{
    p = QDir::cleanPath(p);
    // The size check keeps the root "/" from being chopped to an empty string.
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

QString exeDir()
{
    // Without a QCoreApplication the application folder is unknown, so the current folder stands
    // in for it.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}
} // namespace

QString AppPaths::programDir()
{
    if (!g_programOverride.isEmpty())
        return g_programOverride;
    const QString env = qEnvironmentVariable("TARVELON_DATA_DIR");
    if (!env.isEmpty())
        return cleanNoSlash(env);
    const QString beside = exeDir() + QStringLiteral("/data");
    if (QFileInfo(beside).isDir())
        return cleanNoSlash(beside);
    return cleanNoSlash(exeDir() + QStringLiteral("/../share/tarvelon"));
}

QString AppPaths::userDir()
{
    if (!g_userOverride.isEmpty())
        return g_userOverride + QStringLiteral("/data");
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, as the XDG base directory rules ask, and ~/.local/share
    // is used instead.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return cleanNoSlash(base + QStringLiteral("/tarvelon"));
}

QString AppPaths::tempDir() { return userDir() + QStringLiteral("/temp"); }
QString AppPaths::decryptedDir() { return userDir() + QStringLiteral("/decrypted"); }

QString AppPaths::runtimeDir()
{
    if (!g_userOverride.isEmpty())
        return g_userOverride + QStringLiteral("/run");
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Without an absolute XDG_RUNTIME_DIR, the runtime folder falls back below the user folder,
    // e.g. ~/.local/share/tarvelon/run.
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return cleanNoSlash(xdg + QStringLiteral("/tarvelon"));
    return userDir() + QStringLiteral("/run");
}

QString AppPaths::helperProgram()
{
    const QString name = QStringLiteral("mentorvox-helper");
    const QString beside = exeDir() + QLatin1Char('/') + name;
    const QString installed = cleanNoSlash(exeDir() + QStringLiteral("/../libexec/tarvelon/") + name);
    // The build-tree copy beside the executable wins over the installed one when both exist.
    if (QFileInfo::exists(beside))
        return beside;
    if (QFileInfo::exists(installed))
        return installed;
    // Neither is there: the message about the missing helper names where this kind of program
    // would have it.
    return QFileInfo(exeDir() + QStringLiteral("/data")).isDir() ? beside : installed;
}

QString AppPaths::programFile(const QString& relative) { return programDir() + QLatin1Char('/') + relative; }
QString AppPaths::userFile(const QString& relative) { return userDir() + QLatin1Char('/') + relative; }

bool makePrivateDir(const QString& path)
{
    if (!QDir().mkpath(path))
        return false;
    // mkpath also succeeds on a folder that already exists, so the 0700 mode is set on every call,
    // including on a folder made earlier.
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

bool AppPaths::ensureUserDirs(QString* error)
{
    for (const QString& d : {userDir(), tempDir(), decryptedDir()}) {
        if (!makePrivateDir(d)) {
            if (error)
                *error = QStringLiteral("The folder %1 could not be created.").arg(d);
            return false;
        }
    }
    return true;
}

void AppPaths::setOverride(const QString& userRoot, const QString& programDir)
{
    g_userOverride = cleanNoSlash(userRoot);
    g_programOverride = programDir.isEmpty() ? QString() : cleanNoSlash(programDir);
}

void AppPaths::clearOverride()
{
    g_userOverride.clear();
    g_programOverride.clear();
}

} // namespace tvl
