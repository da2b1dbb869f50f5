#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The files of the report, all in the per-user data folder that the main program shares.

namespace tvl {

class clsZip;

// "sysinfo.nfo": the system information report.
QString SysInfoPath();
// "e_report.zip": the archive that the mail carries.
QString ReportArchivePath();

// options.dat as it may leave the machine: the string key's text removed, and in every other
// text the home folder shown as "~" and the account's names as "<user>", as the system report
// shows its paths. The other fields keep their bytes. The copy ends where the options reader
// stops: before a field cut short by the end of the file, and at the record's end. At most as
// many bytes are taken as the options reader ever reads.
QByteArray OptionsForReport(const QByteArray& optionsFile, const QString& home,
                            const QStringList& accountNames);

struct ReportArchiveChoice {
    bool ErrorLog = true;
    bool Options = true;
    bool SysInfo = true;
};

// Writes the report archive afresh with the chosen files that exist and are not empty, in the
// order "error log.txt", "options.dat", "sysinfo.nfo"; an earlier archive is removed first.
// Returns true when an archive was written; false with *error empty when there was nothing to
// pack, and false with *error set when the archive could not be written.
bool BuildReportArchive(clsZip& zip, const ReportArchiveChoice& choice, QString* error);

} // namespace tvl
