#pragma once

#include <QByteArray>
#include <QString>

// The files of the report, all in the per-user data folder that the main program shares.

namespace tvl {

class clsZip;

// "sysinfo.nfo": the system information report.
QString SysInfoPath();
// "e_report.zip": the archive that the mail carries.
QString ReportArchivePath();

// options.dat as it may leave the machine: the same bytes with the string key's text removed
// (its length field set to 0). A record cut short before the key is returned as it is; a key cut
// short by the end of the file leaves an empty key and nothing after it. At most as many bytes
// are taken as the options reader ever reads.
QByteArray OptionsWithoutStringKey(const QByteArray& optionsFile);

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
