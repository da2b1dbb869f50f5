#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

namespace tvl {

// The archive writer's options record. The field names are the ones the archive layer has
// always used; only the fields that clsZip's properties write are ever non-zero.
struct ZPOPT {
    QString Date;
    QString szRootDir;
    QString szTempDir;
    qint32 fTemp = 0;
    qint32 fSuffix = 0;
    qint32 fEncrypt = 0;
    qint32 fSystem = 0;
    qint32 fVolume = 0;
    qint32 fExtra = 0;
    qint32 fNoDirEntries = 0;
    qint32 fExcludeDate = 0;
    qint32 fIncludeDate = 0;
    qint32 fVerbose = 0;
    qint32 fQuiet = 0;
    qint32 fCRLF_LF = 0;
    qint32 fLF_CRLF = 0;
    qint32 fJunkDir = 0;
    qint32 fGrow = 0;
    qint32 fForce = 0;
    qint32 fMove = 0;
    qint32 fDeleteEntries = 0;
    qint32 fUpdate = 0;
    qint32 fFreshen = 0;
    qint32 fJunkSFX = 0;
    qint32 fLatestTime = 0;
    qint32 fComment = 0;
    qint32 fOffsets = 0;
    qint32 fPrivilege = 0;
    qint32 fEncryption = 0;
    qint32 fRecurse = 0;
    qint32 fRepair = 0;
    qint32 fLevel = 0;
};

// Results of Zip and Delete (LastResult). 0 is success; every other value is a failure.
enum ZipResult : qint32 {
    ZipOk = 0,
    ZipFormat = 3,       // the existing archive is not a ZIP archive or is damaged
    ZipMemory = 4,
    ZipLogic = 5,        // an operation of this object is already running
    ZipAborted = 9,      // cancelled by an event handler or an empty password / comment
    ZipRead = 11,        // a file to pack could not be read
    ZipNothingToDo = 12, // no file matched: no archive is written
    ZipNoArchive = 13,   // Delete on an archive that does not exist
    ZipWrite = 14,       // the archive could not be written
    ZipParams = 16,      // bad arguments: no archive name, too many specs, repeated names
    ZipOpen = 18,        // the base folder could not be entered
};

// Writes ZIP archives. Each object keeps its own options, file specs and result, so the main
// program and the error reporter can each hold one; one operation runs per object at a time.
//
// The events are plain callbacks, raised only from inside a running Zip or Delete; by-reference
// parameters are answers. Nothing is required to handle them: without a PasswordRequest or
// CommentRequest handler an Encrypt or AddComment run is aborted.
class clsZip {
public:
    clsZip();
    clsZip(const clsZip&) = delete;
    clsZip& operator=(const clsZip&) = delete;

    QString ZipFile() const { return m_zipFile; }
    void setZipFile(const QString& sFileName) { m_zipFile = sFileName; }
    // Relative file specs are taken from this folder; it is made the current folder before
    // archiving when it is not blank.
    QString BasePath() const { return m_opt.szRootDir; }
    void setBasePath(const QString& sBasePath) { m_opt.szRootDir = sBasePath; }
    bool Encrypt() const { return m_opt.fEncrypt != 0; }
    void setEncrypt(bool bState) { m_opt.fEncrypt = bState ? 1 : 0; }
    bool AddComment() const { return m_opt.fComment != 0; }
    void setAddComment(bool bState) { m_opt.fComment = bState ? 1 : 0; }
    // Hidden (dot) files found by a wildcard or a folder walk are packed only with this on;
    // a hidden file named outright is always packed.
    bool IncludeSystemAndHiddenFiles() const { return m_opt.fSystem != 0; }
    void setIncludeSystemAndHiddenFiles(bool bState) { m_opt.fSystem = bState ? 1 : 0; }
    // Kept for callers that set it; Linux file systems have no volume label to store.
    bool StoreVolumeLabel() const { return m_opt.fVolume != 0; }
    void setStoreVolumeLabel(bool bState) { m_opt.fVolume = bState ? 1 : 0; }
    bool StoreDirectories() const { return m_opt.fNoDirEntries == 0; }
    void setStoreDirectories(bool bState) { m_opt.fNoDirEntries = bState ? 0 : 1; }
    bool StoreFolderNames() const { return m_opt.fJunkDir == 0; }
    void setStoreFolderNames(bool bState) { m_opt.fJunkDir = bState ? 0 : 1; }
    bool RecurseSubDirs() const { return m_opt.fRecurse != 0; }
    void setRecurseSubDirs(bool bState) { m_opt.fRecurse = bState ? 2 : 0; }
    bool UpdateOnlyIfNewer() const { return m_opt.fUpdate != 0; }
    void setUpdateOnlyIfNewer(bool bState) { m_opt.fUpdate = bState ? 1 : 0; }
    bool FreshenFiles() const { return m_opt.fFreshen != 0; }
    void setFreshenFiles(bool bState) { m_opt.fFreshen = bState ? 1 : 0; }
    // 0 verbose, 1 quiet (no Progress lines), 2 normal; other values change nothing.
    qint32 MessageLevel() const;
    void setMessageLevel(qint32 eLevel);
    // Line-ending conversion is kept as a setting only: members are always stored byte for byte.
    bool ConvertCRLFToLF() const { return m_opt.fCRLF_LF != 0; }
    void setConvertCRLFToLF(bool bState) { m_opt.fCRLF_LF = bState ? 1 : 0; }
    bool ConvertLFToCRLF() const { return m_opt.fLF_CRLF != 0; }
    void setConvertLFToCRLF(bool bState) { m_opt.fLF_CRLF = bState ? 1 : 0; }

    void ClearFileSpecs() { m_specs.clear(); }
    qint32 AddFileSpec(const QString& sSpec);
    qint32 FileSpecCount() const { return qint32(m_specs.size()); }
    // nIndex counts from 1; outside 1..FileSpecCount() the result is an empty text.
    QString FileSpec(qint32 nIndex) const;

    // Kept as a setting only: an archive is always rewritten through a temporary file.
    bool AllowAppend() const { return m_opt.fGrow == 1; }
    void setAllowAppend(bool bState) { m_opt.fGrow = bState ? 1 : 0; }

    // With this on, Zip writes the archive afresh from the file specs; an existing archive is
    // replaced only once the new one is complete, so a failure or a cancel leaves it as it
    // was. Off (the start value), Zip adds to or updates an existing archive.
    bool ReplaceArchive() const { return m_replace; }
    void setReplaceArchive(bool bState) { m_replace = bState; }

    // With this on, the archive is readable by its owner only (mode 0600) from its first byte:
    // for an archive that holds what decrypts an image (a key file, a string key).
    bool OwnerOnly() const { return m_ownerOnly; }
    void setOwnerOnly(bool bState) { m_ownerOnly = bState; }

    // The settings of every archive the program packs its work into: written afresh at path
    // (an existing file is replaced only once the new archive is complete), members without
    // folder names, no encryption, comment or recursion, and no file specs yet.
    void StartFreshArchive(const QString& path)
    {
        setReplaceArchive(true);
        setOwnerOnly(false);
        setEncrypt(false);
        setAddComment(false);
        setZipFile(path);
        setStoreFolderNames(false);
        setRecurseSubDirs(false);
        ClearFileSpecs();
    }

    void Zip();
    bool Success() const { return m_lastResult == ZipOk; }
    // Removes the members matching the file specs (names or wildcards of member names) from
    // the archive ZipFile.
    void Delete();

    qint32 LastResult() const { return m_lastResult; }
    // Why the last operation failed, in one line; empty after a success.
    QString LastError() const { return m_lastError; }
    const ZPOPT& Options() const { return m_opt; }

    // Events.
    std::function<void(const QString& sMsg, bool& bCancel)> Cancel;
    std::function<void(QString& sPassword, qint32 lMaxPasswordLength, bool bConfirm, bool& bCancel)>
        PasswordRequest;
    std::function<void(QString& sComment, bool& bCancel)> CommentRequest;
    std::function<void(qint32 lCount, const QString& sMsg)> Progress;

private:
    friend class ZipRun;
    void RaiseProgress(const QString& sMsg);
    void RaisePasswordRequest(QString& sPassword, qint32 lMaxPasswordLength, bool bConfirm,
                              bool& bCancel);
    void RaiseCommentRequest(QString& sComment, bool& bCancel);
    void RaiseCancel(const QString& sMsg, bool& bCancel);

    ZPOPT m_opt;
    QString m_zipFile;
    QStringList m_specs;
    qint32 m_lastResult = ZipOk;
    QString m_lastError;
    bool m_replace = false;
    bool m_ownerOnly = false;
    bool m_busy = false;
};

} // namespace tvl
