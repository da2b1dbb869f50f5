#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

namespace tvl {

class clsZip;

// Writes (or, with deleteEntries, thins out) the archive that Zipper describes and raises
// Zipper's events while it works. Returns a ZipResult.
qint32 RunZip(clsZip& Zipper, bool deleteEntries);

// The fifteen extraction flags, in the order the reader has always taken them.
struct UnzipFlags {
    qint16 ExtractOnlyNewer = 0;
    qint16 SpaceToUnderscore = 0;
    qint16 PromptToOverwrite = 0;
    qint16 fQuiet = 0;
    qint16 ncflag = 0; // write to standard output
    qint16 ntflag = 0; // test only
    qint16 nvflag = 0; // list only
    qint16 nfflag = 0; // freshen: only files that exist and are older
    qint16 nzflag = 0; // show the archive comment only
    qint16 ndflag = 1; // recreate the archive's folders
    qint16 noflag = 1; // overwrite without asking
    qint16 naflag = 0;
    qint16 nZIflag = 0; // long listing
    qint16 C_flag = 1;
    qint16 fPrivilege = 0;
};

// Results of RunUnzip / clsUnZip::Unzip. 0 is success.
enum UnzipResult : qint32 {
    UnzipOk = 0,
    UnzipWarning = 1,  // done, but some members were skipped (unsafe or unreadable)
    UnzipError = 2,    // some members could not be extracted
    UnzipNoZip = 9,    // the archive is missing or is not a ZIP archive
    UnzipParam = 10,   // bad arguments
    UnzipNoFiles = 11, // the archive holds no member
    UnzipDisk = 50,    // the target folder could not be written, or its disk is (or would be) full
    UnzipCancelled = 80,
    UnzipBadPassword = 82,
};

// Progress of an extraction by bytes written of the bytes the archive states; false cancels.
using UnzipProgress = std::function<bool(qint64 done, qint64 total)>;

// Extracts (tests, lists) ZipFile into ExtractDir as the flags say. Every printed line goes to
// print; the last one explains a failure. Before anything is written, the sizes the archive
// states are added up and compared with the free space of ExtractDir; no member is written past
// its stated size, so the extraction never takes more than the space it was checked against.
// With the archive's folders left out, members of one name never replace each other: the later
// ones take their AutoRename name.
qint32 RunUnzip(const QString& ZipFile, const QString& ExtractDir, const UnzipFlags& flags,
                const std::function<void(const QString&)>& print, const UnzipProgress& progress = {});

// The bytes free for this user on the disk of folder, or -1 when that cannot be found out.
// Tests install their own; an empty function restores the real one.
using FreeSpaceProbe = std::function<qint64(const QString& folder)>;
void setFreeSpaceProbe(FreeSpaceProbe probe);

// Turns a member name of any origin into a path below the target folder: "\" separators of
// Windows archives, drive letters, absolute names and "." / ".." parts cannot lead outside it.
// Without folders only the last part remains. Empty when nothing usable is left.
QString SafeMemberPath(const QString& memberName, bool keepFolders);

// Lets pending window events through, at most every 5 ms, while an archive is written or read.
void PumpEvents();

// Unexpected errors of the archive reader go to the program's error report. The main program
// installs its reporter at start; without one a critical message box names the error.
using ZipErrorReporter = std::function<void(const QString& title, const QString& message,
                                            const QString& description, qint32 number)>;
void setZipErrorReporter(ZipErrorReporter reporter);
void ReportZipError(const QString& title, const QString& message, const QString& description,
                    qint32 number);

} // namespace tvl
