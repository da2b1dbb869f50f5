#include "OpenCompressedArchive.h"

#include "Frm_BrowseFolder.h"

#include "Mdl_Main.h"
#include "Mdl_Opts.h"
#include "Prompter.h"
#include "clsUnZip.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProgressDialog>
#include <QWidget>
#include <QWindow>

namespace tvl {

namespace {

// Whether the folder holds anything but folders that a member could replace. Hidden files
// count: on this system they are the user's configuration. Links count too, broken ones
// included (QDir::System).
bool holdsFiles(const QString& folder)
{
    return !QDir(folder)
                .entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                .isEmpty();
}

// The owner is disabled while the reader lets events through, so the progress is a window of
// its own over the owner; Cancel (or Escape) stops between two pieces of data. The window ends
// with the extraction, so that its own show timer cannot bring it back afterwards.
qint32 unzipWithProgress(clsUnZip& unzip, QWidget* owner)
{
    constexpr int kSteps = 1000;
    QProgressDialog progress;
    progress.setWindowTitle(programTitle());
    progress.setLabelText(QStringLiteral("Extracting the Contents of the Compressed Archive..."));
    progress.setRange(0, kSteps);
    progress.setMinimumDuration(500);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    if (owner && owner->window()->windowHandle()) {
        progress.winId();
        progress.windowHandle()->setTransientParent(owner->window()->windowHandle());
    }
    unzip.setProgress([&progress](qint64 done, qint64 total) {
        progress.setValue(total > 0 ? int(double(done) / double(total) * kSteps) : 0);
        return !progress.wasCanceled();
    });
    const qint32 result = unzip.Unzip(QString(), QString());
    unzip.setProgress({});
    return result;
}

} // namespace

void OpenCompressedArchive(QWidget* owner)
{
    const QStringList picked =
        prompter().openFiles(QStringLiteral("Open Compressed Archive"), Opts.KeyImgDir,
                             QStringLiteral("Compressed Archive Files (*.zip)"), false);
    const QString archive = picked.value(0);
    if (CheckFile(archive, true) != FileOk)
        return;

    clsUnZip unzip;
    QString start;
    const QString folder = SelectFolder(
        owner, QStringLiteral("Please select a Folder to Extract the Archive's Contents."), start);
    if (folder.isEmpty())
        return;

    if (holdsFiles(folder) &&
        prompter().message(
            QStringLiteral("Warning:\r\nFiles with the same name in the directory, will be "
                           "overwritten without a prompt.\r\nWould you still like to proceed?"),
            MsgIcon::Question, MsgButtons::YesNo) != MsgAnswer::Yes)
        return;

    unzip.setZipFileName(archive);
    unzip.setExtractDir(folder);
    unzip.setHonorDirectories(false);

    QPointer<QWidget> guard(owner);
    const bool wasEnabled = owner && owner->isEnabled();
    if (owner)
        owner->setEnabled(false);
    const qint32 result = unzipWithProgress(unzip, owner);
    if (guard && wasEnabled)
        guard->setEnabled(true);

    if (result != 0) {
        QString why = unzip.GetLastMessage();
        if (why.isEmpty())
            why = QStringLiteral("The archive could not be extracted.");
        prompter().message(why, MsgIcon::Exclamation, MsgButtons::Ok);
        return;
    }
    prompter().message(QStringLiteral("Contents in the Compressed Archive, were Successfully Uncompressed and Extracted!"),
                       MsgIcon::Information, MsgButtons::Ok);
}

} // namespace tvl
