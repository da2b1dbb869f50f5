#include "WidgetPrompter.h"

#include "Frm_BrowseFolder.h"
#include "Frm_cMsgBox.h"
#include "MessageText.h"
#include "SystemSound.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontMetrics>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>

namespace tvl {

namespace {
QPointer<QWidget> g_owner;

// The window a dialog stays above (it is never its child: a child of a disabled window is
// disabled with it). The main window is disabled while the wizard, the welcome screen or the
// archive dialog is open: then the dialog belongs to the window the user works in, unless that
// one is minimized (until the window manager has moved the focus, a window just minimized is
// still the active one): some window managers (mutter) keep a dialog hidden while the window it
// belongs to is minimized, and nobody could answer it.
QWidget* dialogOwner()
{
    if (g_owner && g_owner->isEnabled())
        return g_owner;
    QWidget* active = QApplication::activeWindow();
    if (active && active->isEnabled() && active->isVisible() && !active->isMinimized())
        return active;
    return g_owner;
}

QMessageBox::Icon toQt(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Critical: return QMessageBox::Critical;
    case MsgIcon::Question: return QMessageBox::Question;
    case MsgIcon::Exclamation: return QMessageBox::Warning;
    case MsgIcon::Information: return QMessageBox::Information;
    case MsgIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

void playIconSound(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Critical: systemSound().play(Sound::Critical); break;
    case MsgIcon::Question: systemSound().play(Sound::Question); break;
    case MsgIcon::Exclamation: systemSound().play(Sound::Exclamation); break;
    case MsgIcon::Information: systemSound().play(Sound::Asterisk); break;
    case MsgIcon::None: break;
    }
}
} // namespace

void WidgetPrompter::setOwner(QWidget* w) { g_owner = w; }
QWidget* WidgetPrompter::owner() { return g_owner; }

MsgAnswer WidgetPrompter::message(const QString& text, MsgIcon icon, MsgButtons buttons,
                                  const QString& caption, int defaultButton)
{
    struct Entry { QMessageBox::StandardButton qt; MsgAnswer answer; };
    QList<Entry> entries;
    switch (buttons) {
    case MsgButtons::Ok: entries = {{QMessageBox::Ok, MsgAnswer::Ok}}; break;
    case MsgButtons::OkCancel: entries = {{QMessageBox::Ok, MsgAnswer::Ok}, {QMessageBox::Cancel, MsgAnswer::Cancel}}; break;
    case MsgButtons::YesNo: entries = {{QMessageBox::Yes, MsgAnswer::Yes}, {QMessageBox::No, MsgAnswer::No}}; break;
    case MsgButtons::YesNoCancel:
        entries = {{QMessageBox::Yes, MsgAnswer::Yes}, {QMessageBox::No, MsgAnswer::No}, {QMessageBox::Cancel, MsgAnswer::Cancel}};
        break;
    case MsgButtons::RetryCancel: entries = {{QMessageBox::Retry, MsgAnswer::Retry}, {QMessageBox::Cancel, MsgAnswer::Cancel}}; break;
    case MsgButtons::AbortRetryIgnore:
        entries = {{QMessageBox::Abort, MsgAnswer::Abort}, {QMessageBox::Retry, MsgAnswer::Retry}, {QMessageBox::Ignore, MsgAnswer::Ignore}};
        break;
    }
    QMessageBox::StandardButtons set;
    for (const Entry& e : entries)
        set |= e.qt;
    // Never a child of the owner: a disabled owner (under the welcome screen, the wizard or the
    // archive dialog) would disable the box it waits for.
    QMessageBox box(toQt(icon), caption.isEmpty() ? programTitle() : caption, QString(), set);
    attachToOwner(&box, dialogOwner());
    // Messages are plain text, whatever a name in them holds; a long name must not push the
    // box past the screen.
    box.setTextFormat(Qt::PlainText);
    box.setText(FitMessageLines(text, QFontMetrics(box.font()), MessageLineLimit(dialogOwner())));
    if (defaultButton >= 0 && defaultButton < entries.size())
        box.setDefaultButton(entries[defaultButton].qt);
    playIconSound(icon);
    const auto pressed = static_cast<QMessageBox::StandardButton>(box.exec());
    for (const Entry& e : entries)
        if (e.qt == pressed)
            return e.answer;
    // Closed by the window's close box or Escape.
    return entries.size() == 1 ? entries.front().answer : MsgAnswer::Cancel;
}

int WidgetPrompter::customBox(const QString& caption, const QString& text,
                              const QList<MsgBoxButton>& buttons, MsgIcon icon, bool* doNotShow,
                              bool noWait)
{
    const quint8 r = RunMsgBox(text, buttons, icon, caption, g_owner, doNotShow != nullptr,
                               doNotShow && *doNotShow, noWait ? nullptr : doNotShow, noWait);
    if (noWait || r != MsgBoxNoButton)
        return r;
    // Closed by its close box: the caller's cancel button where there is one, otherwise a
    // value that matches none of its buttons.
    for (int i = 0; i < buttons.size(); ++i)
        if (buttons[i].Role == 2)
            return i;
    return MsgBoxNoButton;
}

std::optional<QString> WidgetPrompter::input(const QString& caption, const QString& prompt,
                                             const QString& defaultText, bool masked)
{
    QInputDialog dialog;
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    dialog.setTextValue(defaultText);
    attachToOwner(&dialog, dialogOwner());
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

QStringList WidgetPrompter::openFiles(const QString& caption, const QString& startDir,
                                      const QString& filter, bool multiple)
{
    QFileDialog dialog(nullptr, caption, startDir, filter);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    attachToOwner(&dialog, dialogOwner());
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList files = dialog.selectedFiles();
    return multiple ? files : files.mid(0, 1);
}

QString WidgetPrompter::saveFile(const QString& caption, const QString& startDir,
                                 const QString& filter, const QString& defaultName)
{
    QString start = startDir;
    if (!defaultName.isEmpty())
        start = startDir.isEmpty() ? defaultName : startDir + QLatin1Char('/') + defaultName;
    QFileDialog dialog(nullptr, caption, start, filter);
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    attachToOwner(&dialog, dialogOwner());
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

QString WidgetPrompter::selectFolder(const QString& instruction, const QString& startDir, bool offerCreate)
{
    return Frm_BrowseFolder::browse(dialogOwner(), instruction, startDir, offerCreate);
}

std::optional<quint32> WidgetPrompter::chooseColor(const QString& caption, quint32 initial)
{
    const QColor start(initial & 0xFF, (initial >> 8) & 0xFF, (initial >> 16) & 0xFF);
    QColorDialog dialog(start);
    dialog.setWindowTitle(caption);
    attachToOwner(&dialog, dialogOwner());
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QColor c = dialog.selectedColor();
    if (!c.isValid())
        return std::nullopt;
    return static_cast<quint32>(c.red() | (c.green() << 8) | (c.blue() << 16));
}

} // namespace tvl
