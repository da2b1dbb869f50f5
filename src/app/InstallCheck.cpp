/*
 * Checks that the shipped data the program needs at start can be found where the path resolver
 * puts it and can be used: the help documents, the default key file, the default character, the
 * icon and the tutorial helper program. Each problem helper returns an empty string when its item
 * is usable and a reason when it is not. report prints the matching line and turns that string
 * into a boolean for the exit code. The closing line about desktop files is only printed and never
 * changes the result.
 */
#include "InstallCheck.h"

#include "AgentCharacterFile.h"
#include "AppPaths.h"
#include "Frm_Help.h"
#include "Mdl_Agent.h"
#include "Mdl_AssocFile.h"
#include "Mdl_Key.h"
#include "Mdl_Opts.h"

#include <QFileInfo>
#include <QHelpEngineCore>
#include <QImage>

#include <cstdio>

namespace tvl {

namespace {

bool report(const char* what, const QString& path, const QString& problem)
{
    if (problem.isEmpty())
        std::printf("ok      %s: %s\n", what, qPrintable(path));
    else
        std::printf("MISSING %s: %s (%s)\n", what, qPrintable(path), qPrintable(problem));
    return problem.isEmpty();
}

QString helpProblem()
{
    for (const QString& f : {HelpFile(), HelpDocumentsFile()})
        if (!QFileInfo(f).isReadable())
            return QStringLiteral("%1 cannot be read").arg(f);
    // Readable is not enough: the documents file's namespace must match the program's, so help
    // built for another program is refused.
    if (QHelpEngineCore::namespaceName(HelpDocumentsFile()) != HelpNamespace())
        return QStringLiteral("not the program's help documents");
    return {};
}

QString keyFileProblem(const QString& path)
{
    KeyFileInfo info;
    KeyTable table;
    QString openError;
    const qint16 status = ReadKeyFile(info, path, 0, table, &openError);
    // A key file that reads with a changed strength still counts as found. For any other status
    // the open error is shown when there is one, and otherwise the status's own text.
    if (status == KeyFileLoaded || status == StrengthChanged)
        return {};
    return openError.isEmpty() ? KeyFileStatusText(status) : openError;
}

QString characterProblem(const QString& path)
{
    CharacterData data;
    QString error;
    return readCharacterFile(path, data, &error) ? QString() : error;
}

QString helperProblem(const QString& path)
{
    const QFileInfo f(path);
    if (!f.isFile())
        return QStringLiteral("not there");
    return f.isExecutable() ? QString() : QStringLiteral("not executable");
}

QString iconProblem(const QString& path)
{
    return QImage(path).isNull() ? QStringLiteral("not a readable picture") : QString();
}

} // namespace

int RunInstallCheck()
{
    std::printf("program folder: %s\n", qPrintable(AppPaths::programDir()));
    const ProgramOptions defaults = defaultOptions();
    const QString character = AgentCharsFolder() + QLatin1Char('/') + defaults.AgentCharFile;
    const QString icon = AppPaths::programFile(QStringLiteral("icons/48/tarvelon.png"));
    // report stands to the left of each &&, so every item is checked and printed even after an
    // earlier one has failed.
    bool ok = report("help", HelpFile(), helpProblem());
    ok = report("key file", defaults.KeyFile, keyFileProblem(defaults.KeyFile)) && ok;
    ok = report("character", character, characterProblem(character)) && ok;
    ok = report("icon", icon, iconProblem(icon)) && ok;
    ok = report("tutorial helper", AppPaths::helperProgram(), helperProblem(AppPaths::helperProgram())) && ok;
    // Told, not checked: a program run from its build folder registers itself per user instead.
    const QString share = defaultAssociationPlace().installedShare;
    if (isInstalledIn(share))
        std::printf("desktop files: installed in %s\n", qPrintable(share));
    else
        std::printf("desktop files: not installed, or not where the desktop looks (XDG_DATA_DIRS); "
                    "registered per user at start-up\n");
    std::fflush(stdout);
    return ok ? 0 : 1;
}

} // namespace tvl
