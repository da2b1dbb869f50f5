/*
 * Builds the "Create Compressed Archive" dialog and runs its OK command. ChooseArchiveName loops
 * on the save picker until it has a usable path or the user cancels. WriteArchive then adds each
 * checked item that exists to the host's clsZip object and zips them, and Cmd_Ok_Click reports the
 * result. While the command waits for boxes, m_running keeps the dialog disabled and makes
 * closeEvent refuse to close. A scope guard clears the flag and closes the dialog on every way
 * out. m_closed makes sure the host's archiveDialogClosed is called only once.
 */
#include "Frm_CreateCompArcv.h"

#include "Frm_cMsgBox.h"
#include "Mdl_Main.h"
#include "Mdl_Opts.h"
#include "Mdl_StegoCfg.h"
#include "Prompter.h"
#include "ToolsHost.h"
#include "clsZip.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace tvl {

Frm_CreateCompArcv::Frm_CreateCompArcv(ToolsHost* host, QWidget* owner) : QDialog(nullptr), m_host(host)
{
    setObjectName(QStringLiteral("Frm_CreateCompArcv"));
    // Because the dialog is deleted after a close it accepts, the close() in Cmd_Ok_Click's guard
    // is the last thing that may touch it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QStringLiteral("Create Compressed Archive"));
    setSizeGripEnabled(false);

    auto* layout = new QVBoxLayout(this);
    Label1 = new QLabel(
        QStringLiteral(
            "Please select from below which items you want to be included in the archive to be created."),
        this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    layout->addWidget(Label1);
    // Every box starts checked, so by default all four items are offered for the archive; the
    // layout shows the boxes in the order of the calls below.
    auto check = [this, layout](const char* name, const QString& caption) {
        auto* c = new QCheckBox(caption, this);
        c->setObjectName(QLatin1String(name));
        c->setChecked(true);
        layout->addWidget(c);
        return c;
    };
    Chk_IncludeEncImgInArcv =
        check("Chk_IncludeEncImgInArcv", QStringLiteral("Include &Encrypted Image in Archive"));
    Chk_IncludeStegCfgInArchv = check("Chk_IncludeStegCfgInArchv",
                                      QStringLiteral("Include Steganography &Configuration File in Archive"));
    Chk_IncludeKeyImgInArchv =
        check("Chk_IncludeKeyImgInArchv", QStringLiteral("Include Key &Image in Archive"));
    Chk_IncludeKeyFileInArchv =
        check("Chk_IncludeKeyFileInArchv", QStringLiteral("Include Key &File in Archive"));
    Label2 = new QLabel(QStringLiteral("*Compression may decrease a bitmap image file by 70%"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFont(QFont(QStringLiteral("Arial"), Label2->font().pointSize()));
    layout->addWidget(Label2);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Cmd_Ok = new QPushButton(QStringLiteral("OK"), this);
    Cmd_Ok->setObjectName(QStringLiteral("Cmd_Ok"));
    Cmd_Ok->setDefault(true);
    Cmd_Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    Cmd_Cancel->setObjectName(QStringLiteral("Cmd_Cancel"));
    buttons->addWidget(Cmd_Ok);
    buttons->addWidget(Cmd_Cancel);
    layout->addLayout(buttons);
    // With SetFixedSize the dialog takes the layout's size hint and cannot be resized, which suits
    // the fixed-size window hint above.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(Cmd_Ok, &QPushButton::clicked, this, &Frm_CreateCompArcv::Cmd_Ok_Click);
    connect(Cmd_Cancel, &QPushButton::clicked, this, &Frm_CreateCompArcv::Cmd_Cancel_Click);

    attachToOwner(this, owner);
}

void Frm_CreateCompArcv::Cmd_Cancel_Click()
{
    close();
}

void Frm_CreateCompArcv::reject()
{
    // Escape and the close box end in closeEvent, which knows whether the command is running.
    close();
}

void Frm_CreateCompArcv::closeEvent(QCloseEvent* e)
{
    // The command waits for boxes and for the archive writer, letting events through: the
    // dialog must not go away under it.
    if (m_running) {
        e->ignore();
        return;
    }
    e->accept();
    if (!m_closed) {
        // The flag is set before the host is called, so the host hears of the closing once even if
        // more than one close is accepted before the deferred delete.
        m_closed = true;
        if (m_host)
            m_host->archiveDialogClosed();
    }
}

Frm_CreateCompArcv::NameChoice Frm_CreateCompArcv::ChooseArchiveName(QString& name)
{
    // Each pass reopens the save picker, and only Proceed or Cancel leaves the loop. For example,
    // picking an existing folder turns the check into FileIsFolder, which falls to the default
    // case and reopens the picker without a message.
    for (;;) {
        name = prompter().saveFile(QStringLiteral("Save Compressed Archive"), QString(),
                                   QStringLiteral("Compressed Archive Files (*.zip)"), QString());
        qint16 check = CheckFile(name);
        // The folder test runs only for a non-empty name, so an empty answer always reaches the
        // NoFileName question.
        if (check != NoFileName && QFileInfo(name).isDir())
            check = FileIsFolder;
        switch (check) {
        case NoFileName:
            if (prompter().message(
                    QStringLiteral("No file name was selected, would you like to select a file name?"),
                    MsgIcon::Information, MsgButtons::YesNo) == MsgAnswer::Yes)
                continue;
            return NameChoice::Cancel;
        case FileMissing:
            return NameChoice::Proceed;
        case FileOk:
        case FileEmpty: {
            const QString text =
                check == FileOk
                    ? QStringLiteral(
                          "A file with the same name already exists...\r\nWhat would you like to do?")
                    : QStringLiteral(
                          "A file with the same name already exists but appears to be empty...\r\nWhat "
                          "would you like to do?");
            // The answer is read as the button's position in this list. 0 is Overwrite and
            // proceeds with the same path, 1 is Reselect and loops again, and anything else,
            // Cancel included, ends with Cancel.
            const int choice = prompter().customBox(programTitle(), text,
                                                    {{1, QStringLiteral("&Overwrite")},
                                                     {0, QStringLiteral("&Reselect")},
                                                     {2, QStringLiteral("&Cancel")}},
                                                    MsgIcon::Question, nullptr, false);
            if (choice == 0)
                return NameChoice::Proceed;
            if (choice == 1)
                continue;
            return NameChoice::Cancel;
        }
        // Any other check result, a folder among them, reopens the picker.
        default: // a folder
            continue;
        }
    }
}

bool Frm_CreateCompArcv::WriteArchive(const QString& archive)
{
    clsZip& z = m_host->zipObject();
    // Exactly the confirmed file is replaced, and only once the new archive is complete.
    z.StartFreshArchive(archive);

    // A path is added only when it is not empty and CheckFile reports FileOk; missing or empty
    // files are skipped silently.
    auto addIfPresent = [&z](const QString& path) {
        if (!path.isEmpty() && CheckFile(path) == FileOk)
            z.AddFileSpec(path);
    };
    const QString encImg = m_host->encryptedImagePath();
    if (Chk_IncludeEncImgInArcv->isChecked())
        addIfPresent(encImg);

    QString madeForArchive;
    // The configuration path is derived from the encrypted image's path, so nothing is tried for
    // it when there is no encrypted image, even with its box checked.
    if (Chk_IncludeStegCfgInArchv->isChecked() && !encImg.isEmpty()) {
        const QString cfg = GetStegoConfigPath(encImg);
        // A configuration file of the user's is packed as it is and never touched; one that
        // is missing is written for the archive only.
        if (!cfg.isEmpty() && !QFileInfo::exists(cfg) && m_host->writeStegoConfig(cfg))
            madeForArchive = cfg;
        addIfPresent(cfg);
    }

    if (Chk_IncludeKeyImgInArchv->isChecked()) {
        const QString keyImg = m_host->keyImagePath();
        if (!keyImg.isEmpty() && CheckFile(keyImg) == FileOk) {
            // Only file names are compared, not folders. Two files named picture.bmp in different
            // folders clash, so the key image is left out with a warning and the archive still
            // goes ahead.
            if (GetFileName(keyImg) == GetFileName(encImg))
                prompter().message(
                    QStringLiteral("The Key Image, could not be included in the Compressed Archive,"
                                   "\r\nsince it has the same file name with the Encrypted Image."),
                    MsgIcon::Exclamation, MsgButtons::Ok);
            else
                z.AddFileSpec(keyImg);
        }
    }

    if (Chk_IncludeKeyFileInArchv->isChecked())
        addIfPresent(Opts.KeyFile);

    // With no member the writer fails and writes nothing.
    z.Zip();
    // The configuration written for the archive is removed whether or not the zip succeeded.
    if (!madeForArchive.isEmpty())
        QFile::remove(madeForArchive);
    return z.Success();
}

void Frm_CreateCompArcv::Cmd_Ok_Click()
{
    // While the boxes wait, a second click does nothing; with no host there is nothing to pack.
    if (m_running || !m_host)
        return;
    m_running = true;
    // Nothing on the dialog may start the command again while it waits.
    setEnabled(false);
    // The guard clears m_running before calling close(), because closeEvent ignores every close
    // while the flag is set. It runs on every exit, a cancelled name included, so the dialog
    // always closes when the command ends.
    const auto done = qScopeGuard([this] {
        m_running = false;
        setEnabled(true);
        close();
    });

    QString name;
    if (ChooseArchiveName(name) == NameChoice::Cancel)
        return;
    if (WriteArchive(name)) {
        // Hiding first means the success box appears with the dialog already gone; the guard's
        // close() then ends it.
        hide();
        prompter().message(QStringLiteral("The Compressed Archive, has been created Successfully!"),
                           MsgIcon::Information, MsgButtons::Ok);
    } else {
        prompter().message(QStringLiteral("Failed to create Compressed Archive file."), MsgIcon::Exclamation,
                           MsgButtons::Ok);
    }
}

} // namespace tvl
