#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tvl {

// Icons of the standard message box and of ShowMsgBox (values 1 to 4 as the custom box uses them).
enum class MsgIcon { None = 0, Critical = 1, Exclamation = 2, Information = 3, Question = 4 };

enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };

enum class MsgAnswer { Ok, Cancel, Yes, No, Retry, Abort, Ignore };

// A captioned button of the custom message box. Role: 0 plain, 1 default, 2 cancel.
struct MsgBoxButton {
    int Role = 0;
    QString Caption;
};

// Every message box, question, input box and file/folder/colour dialog of the program goes
// through the current Prompter, so that tests can queue answers and read what was asked.
class Prompter {
public:
    virtual ~Prompter() = default;

    // The standard system message box. An empty caption means the program's title ("Tarvelon").
    virtual MsgAnswer message(const QString& text, MsgIcon icon = MsgIcon::Exclamation,
                              MsgButtons buttons = MsgButtons::Ok, const QString& caption = QString(),
                              int defaultButton = 0) = 0;

    // The custom message box with captioned buttons. doNotShow == nullptr: no check box;
    // otherwise the box shows "&Do not show this message again." with *doNotShow as its
    // state and writes the final state back. Result: index of the pressed button; a box closed
    // by its close box answers the cancel button when it has one, otherwise 255 (no button).
    virtual int customBox(const QString& caption, const QString& text,
                          const QList<MsgBoxButton>& buttons, MsgIcon icon, bool* doNotShow,
                          bool noWait) = 0;

    // Input box; nullopt on Cancel.
    virtual std::optional<QString> input(const QString& caption, const QString& prompt,
                                         const QString& defaultText, bool masked) = 0;

    // Open dialog; an empty list on Cancel. filter is Qt's "Name (*.x *.y);;..." form.
    virtual QStringList openFiles(const QString& caption, const QString& startDir,
                                  const QString& filter, bool multiple) = 0;

    // Save dialog; an empty text on Cancel. The dialog itself does not ask about overwriting:
    // the callers ask their own questions.
    virtual QString saveFile(const QString& caption, const QString& startDir,
                             const QString& filter, const QString& defaultName) = 0;

    // The "Browse For Folder" picker; an empty text on Cancel.
    virtual QString selectFolder(const QString& instruction, const QString& startDir,
                                 bool offerCreate) = 0;

    // Colour dialog with a 0x00BBGGRR colour; nullopt on Cancel.
    virtual std::optional<quint32> chooseColor(const QString& caption, quint32 initial) = 0;
};

// The process-wide prompter. Never null: before a window layer installs one, answers are the
// defaults (OK, Cancel, first button) and texts go to standard error.
Prompter& prompter();
// Installs p (not owned); nullptr restores the fallback.
void setPrompter(Prompter* p);

// The program's title, used as caption where a box has none of its own.
QString programTitle();

} // namespace tvl
