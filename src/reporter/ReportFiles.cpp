/*
 * Names the report files in the user folder and builds the zip archive that goes with a report.
 * BuildReportArchive removes an old archive, sets the zipper up for a flat, unencrypted archive,
 * and adds the error log, a scrubbed options copy and the system report as the choice asks and
 * each file checks out. A false result with an empty error means there was nothing to pack; other
 * failures set error when it is given.
 */
#include "ReportFiles.h"

#include "AppPaths.h"
#include "AtomicFile.h"
#include "Mdl_Main.h"
#include "Mdl_Opts.h"
#include "SystemReport.h"
#include "clsZip.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace tvl {

QString SysInfoPath()
{
    return AppPaths::userFile(QStringLiteral("sysinfo.nfo"));
}

QString ReportArchivePath()
{
    return AppPaths::userFile(QStringLiteral("e_report.zip"));
}

QByteArray OptionsForReport(const QByteArray& optionsFile, const QString& home,
                            const QStringList& accountNames)
{
    // Only the first MaxOptionsFileSize bytes are used. The StringKey field becomes empty, and the
    // other fields passed in go through shownPath with the home folder and account names.
    return rewriteOptionStrings(optionsFile.left(MaxOptionsFileSize),
                                [&](QString ProgramOptions::*field, const QString& text) {
                                    if (field == &ProgramOptions::StringKey)
                                        return QString();
                                    return sysreport::shownPath(text, home, accountNames);
                                });
}

namespace {

bool readCapped(const QString& path, QByteArray* bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    *bytes = f.read(MaxOptionsFileSize);
    return true;
}

} // namespace

bool BuildReportArchive(clsZip& zip, const ReportArchiveChoice& choice, QString* error)
{
    if (error)
        error->clear();
    const QString archive = ReportArchivePath();
    const FileCheckResult old = CheckFile(archive);
    // Only a present archive, full or empty, is removed; other results of CheckFile leave the path
    // as it is.
    if (old == FileOk || old == FileEmpty)
        QFile::remove(archive);

    zip.setZipFile(archive);
    zip.setEncrypt(false);
    zip.setAddComment(false);
    zip.setStoreFolderNames(false);
    zip.setRecurseSubDirs(false);
    zip.setReplaceArchive(true);
    zip.setBasePath(QString());
    zip.ClearFileSpecs();

    // The options copy that leaves the machine has no string key and names neither the home
    // folder nor the account; it sits in a private folder under the same name so the member is
    // still "options.dat".
    QTemporaryDir work(AppPaths::userFile(QStringLiteral("courier-XXXXXX")));
    const QString errorLog = AppPaths::userFile(QStringLiteral("error log.txt"));
    const QString options = OptionsFilePath();
    if (choice.ErrorLog && CheckFile(errorLog) == FileOk)
        zip.AddFileSpec(errorLog);
    if (choice.Options && CheckFile(options) == FileOk) {
        QByteArray bytes;
        QString why;
        const QString copy = work.filePath(QStringLiteral("options.dat"));
        // Any failure here stops the whole archive, even if the log was already added; why gives
        // the write failure, and otherwise the temporary folder's error is used.
        if (!work.isValid() || !readCapped(options, &bytes) ||
            !WriteFileAtomically(
                copy, OptionsForReport(bytes, QDir::homePath(), sysreport::ownAccountNames()), true, &why)) {
            if (error)
                *error = QStringLiteral("The options could not be prepared: %1")
                             .arg(why.isEmpty() ? work.errorString() : why);
            return false;
        }
        zip.AddFileSpec(copy);
    }
    if (choice.SysInfo && CheckFile(SysInfoPath()) == FileOk)
        zip.AddFileSpec(SysInfoPath());
    // With nothing added, false comes back with error left empty.
    if (zip.FileSpecCount() == 0)
        return false;
    zip.Zip();
    if (!zip.Success()) {
        if (error)
            *error = zip.LastError().isEmpty() ? QStringLiteral("error %1").arg(zip.LastResult())
                                               : zip.LastError();
        return false;
    }
    return true;
}

} // namespace tvl
