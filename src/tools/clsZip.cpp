/*
 * Implements the parts of clsZip that are not inline. A new object stores neither folder entries
 * nor folder names and does not recurse. MessageLevel maps onto the fVerbose/fQuiet pair of the
 * options record. Zip and Delete clear the last result and hand the object to RunZip, and Delete
 * raises fDeleteEntries only for its own call. The Raise methods forward to whichever event
 * callback is set and do nothing otherwise.
 */
#include "clsZip.h"

#include "mZip.h"

namespace tvl {

clsZip::clsZip()
{
    setStoreDirectories(false);
    setStoreFolderNames(false);
    setRecurseSubDirs(false);
}

qint32 clsZip::MessageLevel() const
{
    // Verbose is checked first, so fVerbose 1 together with fQuiet 1 reads as 0.
    if (m_opt.fVerbose != 0)
        return 0;
    if (m_opt.fQuiet > 0)
        return 1;
    return 2;
}

void clsZip::setMessageLevel(qint32 eLevel)
{
    switch (eLevel) {
    case 0:
        m_opt.fVerbose = 1;
        m_opt.fQuiet = 0;
        break;
    case 1:
        m_opt.fQuiet = 1;
        m_opt.fVerbose = 0;
        break;
    case 2:
        m_opt.fVerbose = 0;
        m_opt.fQuiet = 0;
        break;
    default:
        break;
    }
}

qint32 clsZip::AddFileSpec(const QString& sSpec)
{
    m_specs.append(sSpec);
    return 0;
}

QString clsZip::FileSpec(qint32 nIndex) const
{
    if (nIndex < 1 || nIndex > m_specs.size())
        return QString();
    return m_specs.at(nIndex - 1);
}

void clsZip::Zip()
{
    m_lastResult = ZipOk;
    m_lastError.clear();
    m_lastResult = RunZip(*this, false);
}

void clsZip::Delete()
{
    m_opt.fDeleteEntries = 1;
    m_lastResult = ZipOk;
    m_lastError.clear();
    m_lastResult = RunZip(*this, true);
    m_opt.fDeleteEntries = 0;
}

void clsZip::RaiseProgress(const QString& sMsg)
{
    if (Progress)
        Progress(1, sMsg);
}

void clsZip::RaisePasswordRequest(QString& sPassword, qint32 lMaxPasswordLength, bool bConfirm,
                                  bool& bCancel)
{
    if (PasswordRequest)
        PasswordRequest(sPassword, lMaxPasswordLength, bConfirm, bCancel);
}

void clsZip::RaiseCommentRequest(QString& sComment, bool& bCancel)
{
    if (CommentRequest)
        CommentRequest(sComment, bCancel);
}

void clsZip::RaiseCancel(const QString& sMsg, bool& bCancel)
{
    if (Cancel)
        Cancel(sMsg, bCancel);
}

} // namespace tvl
