/*
 * Runs one extraction: non-empty arguments replace the stored archive and folder names, the three
 * 32-bit settings must fit in 16 bits, and every setting is then copied into an UnzipFlags record
 * for RunUnzip, whose printed lines each overwrite the last message.
 */
#include "clsUnZip.h"

#include "mZip.h"

#include <limits>

namespace tvl {

namespace {

constexpr qint32 kOverflow = 6;

bool fitsShort(qint32 v)
{
    // True only for -32768..32767; for example, a message level of 40000 fails.
    return v >= std::numeric_limits<qint16>::min() && v <= std::numeric_limits<qint16>::max();
}

} // namespace

qint32 clsUnZip::Unzip(const QString& sZipFileName, const QString& sExtractDir)
{
    if (!sZipFileName.isEmpty())
        m_zipFileName = sZipFileName;
    if (!sExtractDir.isEmpty())
        m_extractDir = sExtractDir;
    m_lastMessage.clear();

    // The reader has always taken these three as 16-bit values.
    if (!fitsShort(m_messageLevel) || !fitsShort(m_extractList) || !fitsShort(m_privilege)) {
        // On overflow nothing is opened: the error goes through ReportZipError with kOverflow, and
        // UnzipParam is returned.
        m_lastMessage = QStringLiteral("Overflow");
        ReportZipError(QStringLiteral("Error while Uncompressing Archive"), QString(), m_lastMessage, kOverflow);
        return UnzipParam;
    }

    UnzipFlags f;
    f.ExtractOnlyNewer = m_extractOnlyNewer;
    f.SpaceToUnderscore = m_spaceToUnderScore;
    f.PromptToOverwrite = m_promptOverwrite;
    f.fQuiet = qint16(m_messageLevel);
    f.ncflag = m_writeToStdOut;
    f.ntflag = m_testZip;
    f.nvflag = qint16(m_extractList);
    f.nfflag = m_extractNewer;
    f.nzflag = m_displayComment;
    f.ndflag = m_honorDirectories;
    f.noflag = m_overWriteFiles;
    f.naflag = m_convertCRtoCRLF;
    f.nZIflag = m_verbose;
    f.C_flag = m_caseSensitive;
    f.fPrivilege = qint16(m_privilege);
    return RunUnzip(
        m_zipFileName, m_extractDir, f, [this](const QString& line) { m_lastMessage = line; }, m_progress);
}

} // namespace tvl
