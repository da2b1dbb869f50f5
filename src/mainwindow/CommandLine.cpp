/*
 * Turns file paths handed to the main window into actions. Arguments or a quoted hand-over text
 * become a list of paths. Each path is sorted by its extension, checked through the
 * CommandLineTarget, asked about where its kind needs a choice, and handed to the target's
 * loaders. Paths that fail the check are gathered in a CommandLineFailures rather than told one at
 * a time: its text() builds one message from the builders here, and TellCommandLineFailures shows
 * that message and empties the record. Every path placed in a message passes through shown().
 */
#include "CommandLine.h"

#include "TextCodec.h"

#include <QDir>

namespace tvl {

namespace {
// The split marker of a hand-over text: a closing quote, one blank and an opening quote.
const QString Separator = QStringLiteral("\" \"");
// The line break placed between the parts of every message built here.
const QString CrLf = QStringLiteral("\r\n");

// A path of a hand-over need not name anything that exists and may be of any length: a path
// is shown whole up to the longest one the system can open.
constexpr qsizetype MaxShownName = 4096;

// Cuts a text longer than MaxShownName to that many characters and appends "...", then makes it
// VisibleText. When the last kept character would be the high half of a surrogate pair, the cut
// falls one earlier, so no half character is left at the end.
QString shown(const QString& text)
{
    QString s = text;
    if (s.size() > MaxShownName) {
        s.truncate(s.at(MaxShownName - 1).isHighSurrogate() ? MaxShownName - 1 : MaxShownName);
        s += QStringLiteral("...");
    }
    return VisibleText(s);
}

// Widened to qint64 so that a single QString::number overload is chosen whatever type qsizetype
// is.
QString number(qsizetype n)
{
    return QString::number(qint64(n));
}
} // namespace

// Empty arguments are dropped. QDir::absoluteFilePath leaves an absolute argument as it is and
// joins a relative one to workingDir, so "a.txt" under "/home/u" becomes "/home/u/a.txt".
QStringList CommandLinePathsFromArguments(const QStringList& args, const QString& workingDir)
{
    const QDir base(workingDir);
    QStringList paths;
    for (const QString& arg : args)
        if (!arg.isEmpty())
            paths << base.absoluteFilePath(arg);
    return paths;
}

QStringList ParseCommandLineHandOver(const QString& text)
{
    if (text.isEmpty())
        return {};
    // The text is wrapped in a quote-blank pair on each side, so every path lies between two
    // separators. For example, "a" "b" becomes " "a" "b" ", which splits into "", a, b, "", and
    // the middle pieces are the paths. An unquoted a gives the single piece " a " and so yields
    // nothing.
    QStringList pieces = (QStringLiteral("\" ") + text + QStringLiteral(" \"")).split(Separator);
    // The first and the last piece are what lies outside the outermost quotes.
    if (pieces.size() < 3)
        return {};
    return pieces.mid(1, pieces.size() - 2);
}

CommandLineFileKind ClassifyCommandLineFile(const QString& path)
{
    // Only the last part of the path counts: lastIndexOf returns -1 when there is no slash, and
    // the +1 then takes the whole path.
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    // "archive.tar.gz" and "README" are skipped; "/x.y/photo.BMP" passes, because the folder's dot
    // is outside the name.
    if (name.count(QLatin1Char('.')) != 1)
        return CommandLineFileKind::Skip;
    const QString ext = name.mid(name.indexOf(QLatin1Char('.')) + 1).toLower();
    if (ext == QLatin1String("bmp"))
        return CommandLineFileKind::Bitmap;
    if (ext == QLatin1String("tvls"))
        return CommandLineFileKind::Session;
    if (ext == QLatin1String("tvlc"))
        return CommandLineFileKind::StegoConfig;
    if (ext == QLatin1String("tvlk"))
        return CommandLineFileKind::KeyFile;
    return CommandLineFileKind::Content;
}

QString BitmapQuestionText(const QString& path)
{
    return QStringLiteral("The following file, appears to be a Bitmap Image file.") + CrLf + shown(path) +
           CrLf + QStringLiteral("How would you like to treat the file?");
}

QList<MsgBoxButton> BitmapQuestionButtons()
{
    return {{1, QStringLiteral("&Key Image")},
            {0, QStringLiteral("&Encrypted Image")},
            {0, QStringLiteral("&Content To Be Encrypted")},
            {2, QStringLiteral("&Skip")}};
}

QString StegoConfigQuestionText(const QString& path)
{
    return QStringLiteral("Would you like to Load and set the Steganography Configuration of the file") +
           CrLf + shown(path) + CrLf + QStringLiteral("as the current, ready for use?");
}

QString KeyFileQuestionText(const QString& path)
{
    return QStringLiteral("Would you like to Load and set the Key file") + CrLf + shown(path) + CrLf +
           QStringLiteral("as the current, ready for use?");
}

QString StegoConfigNotLoadedStatus()
{
    return QStringLiteral("Steganography Configuration was not Loaded. Error(s) occurred.");
}

QString KeyFileLoadedText()
{
    return QStringLiteral("Encryption Key File was loaded successfully!");
}

QString KeyStrengthChangedText(bool wasCalculated)
{
    if (wasCalculated)
        return QStringLiteral("The Encryption Strength in the Key File appears to be Different from the one "
                              "used to Calculate the Useable Space.") +
               CrLf +
               QStringLiteral("Please Calculate the Useable Space of the Image and try to Encrypt again.");
    return QStringLiteral("The Encryption Strength in the Key File appears to be Different, from the one "
                          "previously used.") +
           CrLf +
           QStringLiteral("Please Calculate the Useable Space of the Image, before attempting to Encrypt.");
}

// One name: the text of MsgFileNameUnreadable before its first '_' and everything after that '_'
// surround the shown file name. Several names: a counted list.
QString UnreadableNamesText(const QStringList& paths)
{
    if (paths.size() == 1) {
        const QString message(MsgFileNameUnreadable);
        return message.section(QLatin1Char('_'), 0, 0) + shown(GetFileName(paths.first())) +
               message.section(QLatin1Char('_'), 1);
    }
    QString text =
        QStringLiteral("The names of these %1 files cannot be read as text in this locale, so they "
                       "cannot be opened:")
            .arg(number(paths.size()));
    // At most MaxNamesListed names are listed. With 13 paths, 10 names are shown, followed by "and
    // 3 more."
    for (qsizetype i = 0; i < paths.size() && i < MaxNamesListed; ++i)
        text += CrLf + shown(paths.at(i));
    if (paths.size() > MaxNamesListed)
        text += CrLf + QStringLiteral("and %1 more.").arg(number(paths.size() - MaxNamesListed));
    return text + CrLf + QStringLiteral("Please rename the files, and try again.");
}

// FileMissing chooses the "do not exist" wording; any other failure chooses the "empty" wording.
// One path is put between the two '_'-separated halves of the check's own message.
QString FailedFilesText(FileCheckResult failure, const QStringList& paths)
{
    const bool missing = failure == FileMissing;
    if (paths.size() == 1) {
        const QString message = missing ? QString(MsgFileNotExist) : QString(MsgFileEmpty);
        return message.section(QLatin1Char('_'), 0, 0) + shown(GetFileName(paths.first())) +
               message.section(QLatin1Char('_'), 1, 1);
    }
    QString text = missing ? QStringLiteral("These %1 files do not exist:").arg(number(paths.size()))
                           : QStringLiteral("These %1 files appear to be empty:").arg(number(paths.size()));
    for (qsizetype i = 0; i < paths.size() && i < MaxNamesListed; ++i)
        text += CrLf + shown(paths.at(i));
    if (paths.size() > MaxNamesListed)
        text += CrLf + QStringLiteral("and %1 more.").arg(number(paths.size() - MaxNamesListed));
    return text;
}

// For a count of 1500, the message reads: 1500 files named, the first 1000 taken, the other 500
// left alone.
QString TooManyPathsText(qsizetype count)
{
    return QStringLiteral("%1 files were named at once: only the first %2 were taken, the other %3 were "
                          "left alone.")
        .arg(number(count), number(MaxCommandLinePaths), number(count - MaxCommandLinePaths));
}

void OpenCommandLineFiles(const QString& cmdLine, CommandLineTarget& target)
{
    OpenCommandLineFiles(ParseCommandLineHandOver(cmdLine), target);
}

// The failures of this one list are told in a single box once all of its paths have been handled.
void OpenCommandLineFiles(const QStringList& paths, CommandLineTarget& target)
{
    CommandLineFailures failures;
    OpenCommandLineFiles(paths, target, failures);
    TellCommandLineFailures(failures);
}

// The parts come in a fixed order: missing, unreadable, empty, then one line for each over-limit
// command line, separated by a blank line.
QString CommandLineFailures::text() const
{
    QStringList told;
    if (!missing.isEmpty())
        told << FailedFilesText(FileMissing, missing);
    if (!unreadable.isEmpty())
        told << UnreadableNamesText(unreadable);
    if (!empty.isEmpty())
        told << FailedFilesText(FileEmpty, empty);
    for (qsizetype count : overLimit)
        told << TooManyPathsText(count);
    return told.join(CrLf + CrLf);
}

// The text is built before the record is emptied, so the message shown is the one gathered up to
// now.
void TellCommandLineFailures(CommandLineFailures& failures)
{
    const QString text = failures.text();
    // Emptied first: the box lets events through, and what fails meanwhile is told next time.
    failures = {};
    if (!text.isEmpty())
        prompter().message(text, MsgIcon::Exclamation);
}

void OpenCommandLineFiles(const QStringList& paths, CommandLineTarget& target, CommandLineFailures& failures)
{
    QStringList& missing = failures.missing;
    QStringList& unreadable = failures.unreadable;
    QStringList& empty = failures.empty;
    // Only the first MaxCommandLinePaths paths are looked at; the count of the others is recorded
    // after the loop.
    for (const QString& path : paths.mid(0, MaxCommandLinePaths)) {
        const CommandLineFileKind kind = ClassifyCommandLineFile(path);
        // A skipped path is neither checked nor recorded, so it appears in no message.
        if (kind == CommandLineFileKind::Skip)
            continue;
        const FileCheckResult check = target.CheckFile(path);
        // A missing path whose name cannot be read as text in this locale is reported as
        // unreadable rather than as missing.
        if (check == FileMissing)
            (FileNameUnreadable(path) ? unreadable : missing) << path;
        else if (check == FileEmpty)
            empty << path;
        if (check != FileOk)
            continue;
        switch (kind) {
        case CommandLineFileKind::Skip:
            break;
        case CommandLineFileKind::Bitmap:
            switch (prompter().customBox(programTitle(), BitmapQuestionText(path), BitmapQuestionButtons(),
                                         MsgIcon::Exclamation, nullptr, false)) {
            case 0:
                target.LoadKeyImg(path);
                break;
            case 1:
                target.LoadEncImg(path);
                break;
            case 2:
                target.AddFilesInListTBE({path});
                break;
            default:
                break;
            }
            break;
        case CommandLineFileKind::Session:
            target.LoadSession(path);
            break;
        case CommandLineFileKind::StegoConfig:
            // The short-circuit loads the configuration only after a Yes, and writes the status
            // line only when the load then fails.
            if (prompter().message(StegoConfigQuestionText(path), MsgIcon::Question, MsgButtons::YesNo) ==
                    MsgAnswer::Yes &&
                !target.LoadStegoConfig(path))
                target.pStat(StegoConfigNotLoadedStatus());
            break;
        case CommandLineFileKind::KeyFile: {
            if (prompter().message(KeyFileQuestionText(path), MsgIcon::Question, MsgButtons::YesNo) !=
                MsgAnswer::Yes)
                break;
            // Statuses other than 0 and 6 get no message here; the loader shows its own.
            const int status = target.LoadKeyFile(path);
            if (status == 0) {
                prompter().message(KeyFileLoadedText(), MsgIcon::Information);
            } else if (status == 6) {
                // Calculated() is read before ResetCalculated(), so the wording reflects whether
                // the space had been calculated until now.
                prompter().message(KeyStrengthChangedText(target.Calculated()), MsgIcon::Exclamation);
                target.ResetCalculated();
            }
            break;
        }
        case CommandLineFileKind::Content:
            target.AddFilesInListTBE({path});
            break;
        }
    }
    // The total path count is recorded, not the excess; TooManyPathsText subtracts the limit.
    if (paths.size() > MaxCommandLinePaths)
        failures.overLimit << paths.size();
}

} // namespace tvl
