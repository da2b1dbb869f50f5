// The Encryption page's key-file row and the Key File Generator page.

#include "Frm_Options.h"

#include "Clock.h"
#include "Mdl_Key.h"
#include "Mdl_KeyGen.h"
#include "Mdl_Main.h"
#include "OptionsHost.h"
#include "Prompter.h"
#include "SystemSound.h"
#include "TextCodec.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTreeWidget>

namespace tvl {

namespace {

// The caption and filter are shared by the save dialog in Cmd_CreateKey_Click and the open dialog
// in Cmd_BrowseKeyFile_Click, so a generated file matches the filter used later to pick it.
const QString kKeyFileCaption = QStringLiteral("Select a Key File");
const QString kKeyFileFilter = QStringLiteral("Tarvelon Key Files (*.tvlk)");

} // namespace

// Switches the slider's upper bound between kKeyGenMaxBits and 2048, and the tick spacing between
// 512 and 128. The page step stays 32, as set in buildKeyGenPage. When the bound drops below the
// current value, QSlider clamps the value down and emits valueChanged, and that refreshes
// Lbl_EncryptionBits through its connection.
void Frm_Options::Chk_MaxBits_Click()
{
    const bool max = Chk_MaxBits->isChecked();
    Sldr_EncryptionBits->setMaximum(max ? kKeyGenMaxBits : 2048);
    Sldr_EncryptionBits->setPageStep(32);
    Sldr_EncryptionBits->setTickInterval(max ? 512 : 128);
}

// FormatThousands groups the digits of the slider value. This runs on both valueChanged and
// sliderMoved, so the label follows a drag as well as keyboard steps.
void Frm_Options::UpdateEncryptionBitsLabel()
{
    Lbl_EncryptionBits->setText(QStringLiteral("Encryption Strength is of ") +
                                FormatThousands(Sldr_EncryptionBits->value()) + QStringLiteral(" bit."));
}

// Turns off the category tree, every page frame (the generator page with its own button included)
// and the four window buttons. Nothing can then be started, and the window cannot be closed, while
// keyGenPoll pumps events in the middle of a generation.
void Frm_Options::SetKeyGenControlsEnabled(bool enable)
{
    TreeView_Options->setEnabled(enable);
    for (QFrame* f : m_frames)
        f->setEnabled(enable);
    for (QPushButton* b : {Cmd_Cancel, Cmd_Defaults, Cmd_Help, Cmd_Ok})
        b->setEnabled(enable);
}

// Progress callback handed to GenerateKeyCodes; returning false asks the generator to stop. The
// bar is clamped to its maximum, so with the range 0..256 set in buildKeyGenPage an accepted count
// of 300 shows 256. The bar is only written when the shown value would change.
bool Frm_Options::keyGenPoll(int accepted)
{
    if (PgBar_KeyfGen->value() != std::min(accepted, PgBar_KeyfGen->maximum()))
        PgBar_KeyfGen->setValue(std::min(accepted, PgBar_KeyfGen->maximum()));
    // Events are pumped at most once every 5 ticks of clock(). This keeps the window repainting
    // and answering input without paying for processEvents on every call.
    if (ticksSince(m_keyGenLastPump) >= 5) {
        QCoreApplication::processEvents();
        m_keyGenLastPump = clock().tickCount();
    }
    if (!m_keyGenAbort)
        return true;
    // The flag is cleared before asking, so after a No answer generation goes on until the next
    // abort request.
    m_keyGenAbort = false;
    const quint32 asked = clock().tickCount();
    if (prompter().message(QStringLiteral("You are about to Abort the current Operation, Are you Sure?"),
                           MsgIcon::Question, MsgButtons::YesNo, programTitle()) == MsgAnswer::Yes)
        return false;
    // The ticks the question stayed open are kept in m_keyGenPause, which Cmd_CreateKey_Click
    // subtracts from the reported duration.
    m_keyGenPause = ticksSince(asked);
    return true;
}

// Confirms unusual strengths and overwrites, then locks the window. It runs GenerateKeyCodes with
// keyGenPoll as its progress and abort callback. Finally it writes the codes with the creator name
// and reports the outcome in Lbl_KeyFileStatus.
void Frm_Options::Cmd_CreateKey_Click()
{
    // keyGenPoll calls processEvents, so a second click could arrive while a generation runs; this
    // guard refuses it.
    if (m_keyGenRunning)
        return;
    const int bits = Sldr_EncryptionBits->value();
    // The slider's lowest value is 8, so 8 and 9 reach the first warning. Values above 10000 are
    // only reachable with Chk_MaxBits checked, since otherwise the slider tops out at 2048.
    if (bits < 10 || bits > 10000) {
        const QString first = bits < 10
            ? QStringLiteral("Generating a Key File with Encryption Strength less than 10 bit,")
            : QStringLiteral("Generating a Key File with Encryption Strength more than 10.000 bit,");
        if (prompter().message(first + QStringLiteral("\r\nmay take very long to complete (depending the computing power).\r\n"
                                                      "Would you like to continue, anyway?"),
                               MsgIcon::Question, MsgButtons::YesNo, programTitle()) != MsgAnswer::Yes)
            return;
    }

    const QString path = prompter().saveFile(kKeyFileCaption, Opts.LoadKeyFiles, kKeyFileFilter, QString());
    if (path.isEmpty())
        return; // the dialog was cancelled: no sound
    const FileCheckResult check = CheckFile(path, false);
    // FileOk and FileEmpty both mean a file already sits at the path; any other result goes
    // straight on to generate.
    if (check == FileOk || check == FileEmpty) {
        if (prompter().message(QStringLiteral("The file ") + VisibleText(GetFileName(path)) +
                                   QStringLiteral(" already exists... Would you like to overwrite it?"),
                               MsgIcon::Question, MsgButtons::YesNo, programTitle()) != MsgAnswer::Yes)
            return;
    }

    // All per-run state is reset before the lock. A stale abort flag would stop the new run at its
    // first poll. Starting m_keyGenLastPump at start makes the first pump happen 5 ticks in.
    const quint32 start = clock().tickCount();
    m_keyGenAbort = false;
    m_keyGenPause = 0;
    m_keyGenLastPump = start;
    Lbl_KeyFileStatus->setText(QStringLiteral("Please wait, Key File Generation in progress... (you may press ESC to abort)"));
    m_keyGenRunning = true;
    SetKeyGenControlsEnabled(false);
    PgBar_KeyfGen->setValue(PgBar_KeyfGen->minimum());

    std::vector<QByteArray> codes;
    const bool complete = GenerateKeyCodes(bits, codes, [this](int n) { return keyGenPoll(n); });
    bool success = false;
    // complete is false only when keyGenPoll returned false, that is, after the user confirmed the
    // abort question.
    if (!complete) {
        Lbl_KeyFileStatus->setText(QStringLiteral("Key File Generation was Aborted by the user."));
    } else {
        QString error;
        if (WriteKeyFile(path, codes, Txt_CreatorUser->text(), &error)) {
            // The duration leaves out the time the abort question was open: for example, 900 ticks
            // elapsed with a 150-tick pause reports 750.
            Lbl_KeyFileStatus->setText(QStringLiteral("Key File generation completed successfully. Took ") +
                                       FormatDuration(qint32(ticksSince(start) - m_keyGenPause)));
            PgBar_KeyfGen->setValue(PgBar_KeyfGen->maximum());
            success = true;
        } else {
            Lbl_KeyFileStatus->setText(QStringLiteral("The Key File could not be written."));
            prompter().message(QStringLiteral("The Key File ") + VisibleText(GetFileName(path)) +
                                   QStringLiteral(" could not be written.\r\n") + error,
                               MsgIcon::Exclamation, MsgButtons::Ok, programTitle());
        }
    }
    // Unlocks on every path (aborted, written or failed), so the window is usable again.
    m_keyGenRunning = false;
    SetKeyGenControlsEnabled(true);
    // The sound marks a finished or aborted run; a write failure already has its own message box.
    if (success || !complete)
        systemSound().play(Sound::Asterisk);
}

// setText fires textChanged, whose handler in buildEncryptionPage stores the shown text as
// m_keyFilePath. Assigning the real path afterwards keeps the stored path apart from its visible
// form, so this order must stay. The cursor is moved to the end so the file name, not the start of
// a long path, is in view.
void Frm_Options::showKeyFilePath(const QString& path)
{
    Txt_KeyFile->setText(VisibleText(path));
    Txt_KeyFile->setCursorPosition(int(Txt_KeyFile->text().size()));
    m_keyFilePath = path;
}

// Fills the two labels from the key file and, only when it loads, shows its path. A failed load
// leaves Txt_KeyFile and m_keyFilePath as they were.
void Frm_Options::ShowKeyFileInfo(const QString& path)
{
    KeyFileInfo info;
    const qint16 status = LoadKeyFile(info, path, false);
    // StrengthChanged still counts as a successful load; it also makes the host drop its
    // calculation further down.
    if (status == KeyFileLoaded || status == StrengthChanged) {
        // An InOrder value of false inserts "not ", giving "Keys are not in order".
        Lbl_KeyFileBits->setText(
            QStringLiteral("Encryption Strength is ") + QString::number(info.EncryptionStrength) +
            QStringLiteral(" bit, Keys are ") + (info.InOrder ? QString() : QStringLiteral("not ")) +
            QStringLiteral("in order and the version is ") + VisibleText(info.Version));
        // The names come from the file, which anyone may have made: plain text, shown visibly.
        Lbl_KeyFileCreatedBy->setText(QStringLiteral("Created with the program ") +
                                      VisibleText(info.CreatorAppName) + QStringLiteral(", by the user ") +
                                      VisibleText(info.CreatorUser) + QStringLiteral("."));
        showKeyFilePath(path);
        // The code length is what the useable space is counted in: a calculation made with
        // the old length no longer holds.
        if (status == StrengthChanged && m_host)
            m_host->resetCalculated();
    } else {
        Lbl_KeyFileBits->setText(QStringLiteral("Key file is missing or is invalid."));
        Lbl_KeyFileCreatedBy->clear();
    }
}

void Frm_Options::Cmd_BrowseKeyFile_Click()
{
    // value(0) returns an empty string when the dialog was cancelled and the list is empty,
    // instead of indexing past the end. Only a path that CheckFile reports as FileOk is loaded.
    const QStringList files = prompter().openFiles(kKeyFileCaption, Opts.LoadKeyFiles, kKeyFileFilter, false);
    const QString path = files.value(0);
    if (CheckFile(path, true) == FileOk)
        ShowKeyFileInfo(path);
}

} // namespace tvl
