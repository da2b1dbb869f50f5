#include "CommandLine.h"

#include <QDir>

namespace tvl {

namespace {
const QString Separator = QStringLiteral("\" \"");
const QString CrLf = QStringLiteral("\r\n");
} // namespace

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
    QStringList pieces = (QStringLiteral("\" ") + text + QStringLiteral(" \"")).split(Separator);
    // The first and the last piece are what lies outside the outermost quotes.
    if (pieces.size() < 3)
        return {};
    return pieces.mid(1, pieces.size() - 2);
}

CommandLineFileKind ClassifyCommandLineFile(const QString& path)
{
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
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
    return QStringLiteral("The following file, appears to be a Bitmap Image file.") + CrLf + path + CrLf +
           QStringLiteral("How would you like to treat the file?");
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
           CrLf + path + CrLf + QStringLiteral("as the current, ready for use?");
}

QString KeyFileQuestionText(const QString& path)
{
    return QStringLiteral("Would you like to Load and set the Key file") + CrLf + path + CrLf +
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

void OpenCommandLineFiles(const QString& cmdLine, CommandLineTarget& target)
{
    OpenCommandLineFiles(ParseCommandLineHandOver(cmdLine), target);
}

void OpenCommandLineFiles(const QStringList& paths, CommandLineTarget& target)
{
    for (const QString& path : paths) {
        const CommandLineFileKind kind = ClassifyCommandLineFile(path);
        if (kind == CommandLineFileKind::Skip)
            continue;
        if (target.CheckFile(path) != FileOk)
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
            if (prompter().message(StegoConfigQuestionText(path), MsgIcon::Question, MsgButtons::YesNo) ==
                    MsgAnswer::Yes &&
                !target.LoadStegoConfig(path))
                target.pStat(StegoConfigNotLoadedStatus());
            break;
        case CommandLineFileKind::KeyFile: {
            if (prompter().message(KeyFileQuestionText(path), MsgIcon::Question, MsgButtons::YesNo) !=
                MsgAnswer::Yes)
                break;
            const int status = target.LoadKeyFile(path);
            if (status == 0) {
                prompter().message(KeyFileLoadedText(), MsgIcon::Information);
            } else if (status == 6) {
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
}

} // namespace tvl
