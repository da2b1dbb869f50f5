#pragma once

#include "Mdl_Main.h"
#include "Prompter.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tvl {

// The paths of this program's own arguments, in order: each argument is one path, whatever
// characters it holds, made absolute (the running instance that receives it has another
// working folder). The paths stay a list from here on, through the hand-over to a running
// instance, so that no quote or blank inside a name can ever make other paths of it.
QStringList CommandLinePathsFromArguments(const QStringList& args, const QString& workingDir);

// The paths of a hand-over text, in order. Only quoted paths separated by exactly one blank
// are recognised; an unquoted path yields nothing.
QStringList ParseCommandLineHandOver(const QString& text);

// Most paths of one command line or hand-over that are opened. Each path can ask a question, and
// a program of this user can hand over a frame of hundreds of thousands of them; the paths past
// this many are not opened, and the user is told how many there were.
inline constexpr int MaxCommandLinePaths = 1000;
// Most file names that one message about the files of a command line lists; the rest are counted.
inline constexpr int MaxNamesListed = 10;

// How a file named on the command line is opened.
enum class CommandLineFileKind {
    Skip,        // the file name does not hold exactly one dot
    Bitmap,      // ask how to use it (key image, encrypted image, content, skip)
    Session,     // load as the session
    StegoConfig, // ask, then load the stegosystem configuration
    KeyFile,     // ask, then load the key file
    Content,     // add to the contents to be encrypted
};

// Decided by the extension of the file name alone, in any case; dots in folder names do not
// count.
CommandLineFileKind ClassifyCommandLineFile(const QString& path);

// The questions and notices of the command-line files. Paths and names in them are shown as
// VisibleText, so that no character of a name can hide or turn round the text around it.
QString BitmapQuestionText(const QString& path);
QList<MsgBoxButton> BitmapQuestionButtons(); // result 0 key image, 1 encrypted image, 2 content
QString StegoConfigQuestionText(const QString& path);
QString KeyFileQuestionText(const QString& path);
QString StegoConfigNotLoadedStatus();
QString KeyFileLoadedText();
QString KeyStrengthChangedText(bool wasCalculated);
// The files of one command line that failed the file check (FileMissing or FileEmpty), told in
// one message: one file with the file check's own words, several as a list of the first names
// and the count of the others.
QString FailedFilesText(FileCheckResult failure, const QStringList& paths);
// The files of one command line that are there but whose names are not text in this locale.
QString UnreadableNamesText(const QStringList& paths);
// The paths past MaxCommandLinePaths of a command line of `count` paths.
QString TooManyPathsText(qsizetype count);

// What opening command-line files needs from the main window. The window implements it with its
// own procedures; tests record the calls.
class CommandLineTarget {
public:
    virtual ~CommandLineTarget() = default;
    // The file check, with no message: the files of one command line that fail it are told
    // together. FileOk when the file can be opened.
    virtual FileCheckResult CheckFile(const QString& path) = 0;
    virtual void LoadKeyImg(const QString& path) = 0;
    virtual void LoadEncImg(const QString& path) = 0;
    virtual void AddFilesInListTBE(const QStringList& paths) = 0;
    // Without a file dialog.
    virtual void LoadSession(const QString& path) = 0;
    virtual bool LoadStegoConfig(const QString& path) = 0;
    // The key file loader with its messages on; returns its status (0 loaded, 6 strength changed).
    virtual int LoadKeyFile(const QString& path) = 0;
    virtual bool Calculated() const = 0;
    virtual void ResetCalculated() = 0;
    virtual void pStat(const QString& text) = 0;
};

// Opens the first MaxCommandLinePaths paths in order: each is sorted by its extension, asked
// about where it must be, and handed to the target. Paths that fail the file check are skipped;
// the others are still handled. At the end one message names the missing files and the empty
// ones and says how many paths were past the limit.
void OpenCommandLineFiles(const QStringList& paths, CommandLineTarget& target);
// The same for the paths of a hand-over text.
void OpenCommandLineFiles(const QString& cmdLine, CommandLineTarget& target);

// What the files of one or more command lines could not open: told in one message, so that
// many later starts at once bring one box, not one box each.
struct CommandLineFailures {
    QStringList missing;
    QStringList unreadable; // names that cannot be read as text in this locale
    QStringList empty;
    QList<qsizetype> overLimit; // the path count of each command line past MaxCommandLinePaths

    bool isEmpty() const
    {
        return missing.isEmpty() && unreadable.isEmpty() && empty.isEmpty() && overLimit.isEmpty();
    }
    // The message; empty when there is nothing to tell.
    QString text() const;
};
// Opens as above, but adds what could not be opened to `failures` instead of telling it.
void OpenCommandLineFiles(const QStringList& paths, CommandLineTarget& target, CommandLineFailures& failures);
// Tells the failures in one box (nothing when there are none) and empties them.
void TellCommandLineFailures(CommandLineFailures& failures);

} // namespace tvl
