#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

namespace tvl {

// Extracts ZIP archives. A new object extracts every member with its folders and overwrites
// existing files without asking; extraction never writes outside the target folder.
// Password requests (masked) and overwrite questions go through the Prompter.
class clsUnZip {
public:
    bool ExtractNewer() const { return m_extractNewer == 1; }
    void setExtractNewer(bool bExtractNewer) { m_extractNewer = bExtractNewer ? 1 : 0; }
    bool SpaceToUnderScore() const { return m_spaceToUnderScore == 1; }
    void setSpaceToUnderScore(bool bConvert) { m_spaceToUnderScore = bConvert ? 1 : 0; }
    bool PromptOverwrite() const { return m_promptOverwrite == 1; }
    void setPromptOverwrite(bool bPrompt) { m_promptOverwrite = bPrompt ? 1 : 0; }
    qint32 MessageLevel() const { return m_messageLevel; }
    void setMessageLevel(qint32 iLevel) { m_messageLevel = iLevel; }
    bool WriteToStdOut() const { return m_writeToStdOut == 1; }
    void setWriteToStdOut(bool bWrite) { m_writeToStdOut = bWrite ? 1 : 0; }
    bool TestZip() const { return m_testZip == 1; }
    void setTestZip(bool bTest) { m_testZip = bTest ? 1 : 0; }
    // 0 extract, 1 list.
    qint32 ExtractList() const { return m_extractList; }
    void setExtractList(qint32 zExType) { m_extractList = zExType; }
    bool ExtractOnlyNewer() const { return m_extractOnlyNewer == 1; }
    void setExtractOnlyNewer(bool bOnlyNewer) { m_extractOnlyNewer = bOnlyNewer ? 1 : 0; }
    bool DisplayComment() const { return m_displayComment == 1; }
    void setDisplayComment(bool bDisplay) { m_displayComment = bDisplay ? 1 : 0; }
    bool HonorDirectories() const { return m_honorDirectories == 1; }
    void setHonorDirectories(bool bHonor) { m_honorDirectories = bHonor ? 1 : 0; }
    bool OverWriteFiles() const { return m_overWriteFiles == 1; }
    void setOverWriteFiles(bool bOverWrite) { m_overWriteFiles = bOverWrite ? 1 : 0; }
    // Kept as a setting only: members are always written byte for byte.
    bool ConvertCRtoCRLF() const { return m_convertCRtoCRLF == 1; }
    void setConvertCRtoCRLF(bool bConvert) { m_convertCRtoCRLF = bConvert ? 1 : 0; }
    bool Verbose() const { return m_verbose == 1; }
    void setVerbose(bool bVerbose) { m_verbose = bVerbose ? 1 : 0; }
    bool CaseSensitive() const { return m_caseSensitive == 1; }
    void setCaseSensitive(bool bCaseSensitive) { m_caseSensitive = bCaseSensitive ? 1 : 0; }
    qint32 Privilege() const { return m_privilege; }
    void setPrivilege(qint32 zPriv) { m_privilege = zPriv; }
    QString ZipFileName() const { return m_zipFileName; }
    void setZipFileName(const QString& sZipFileName) { m_zipFileName = sZipFileName; }
    QString ExtractDir() const { return m_extractDir; }
    void setExtractDir(const QString& sExtractDir) { m_extractDir = sExtractDir; }

    // Non-empty arguments replace ZipFileName and ExtractDir first. 0 is success; any other
    // value is a failure (UnzipResult) explained by GetLastMessage.
    qint32 Unzip(const QString& sZipFileName, const QString& sExtractDir);
    // Called while members are written with the bytes written and the bytes the archive states
    // in all; false cancels the extraction.
    void setProgress(std::function<bool(qint64 done, qint64 total)> progress)
    {
        m_progress = std::move(progress);
    }

    // The last line the reader printed: after a failure, what went wrong.
    QString GetLastMessage() const { return m_lastMessage; }

private:
    qint16 m_extractNewer = 0;
    qint16 m_spaceToUnderScore = 0;
    qint16 m_promptOverwrite = 0;
    qint32 m_messageLevel = 2;
    qint16 m_writeToStdOut = 0;
    qint16 m_testZip = 0;
    qint32 m_extractList = 0;
    qint16 m_extractOnlyNewer = 0;
    qint16 m_displayComment = 0;
    qint16 m_honorDirectories = 1;
    qint16 m_overWriteFiles = 1;
    qint16 m_convertCRtoCRLF = 0;
    qint16 m_verbose = 0;
    qint16 m_caseSensitive = 1;
    qint32 m_privilege = 0;
    QString m_zipFileName;
    QString m_extractDir;
    QString m_lastMessage;
    std::function<bool(qint64, qint64)> m_progress;
};

} // namespace tvl
