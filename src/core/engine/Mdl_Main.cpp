#include "Mdl_Main.h"

#include "AppPaths.h"
#include "Prompter.h"
#include "RandomSource.h"
#include "TextCodec.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <dirent.h>

namespace tvl {

namespace {

// The message of a CheckFile step: the piece before the first "_", the file name, the piece
// after it; pieces after a second "_" are dropped, a text without "_" gets the name appended.
// The name is shown visibly: no character of it can hide or turn round the message.
QString withFileName(const QString& message, const QString& path)
{
    const QString name = VisibleText(GetFileName(path));
    const QStringList pieces = message.split(QLatin1Char('_'));
    if (pieces.size() == 1)
        return message + name;
    return pieces.at(0) + name + pieces.at(1);
}

// A message is shown only with Show and when the caller gave one; "_" is filled in then.
void showCheckMessage(bool show, const QString& message, const QString& path)
{
    if (show && !message.isEmpty())
        prompter().message(path.isNull() ? message : withFileName(message, path), MsgIcon::Exclamation);
}

// The original directory search matched normal files only. Here that is a regular file (or a
// link to one): folders, devices, pipes and sockets are not matched. A path ending in "/" searches
// inside that folder. Dot files are matched: Linux has no hidden attribute, a leading dot only
// keeps a name out of listings, and the user named the file.
bool searchFindsFile(const QString& path)
{
    if (path.endsWith(QLatin1Char('/'))) {
        QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        return it.hasNext();
    }
    const QFileInfo fi(path);
    return fi.exists() && fi.isFile();
}

QSizeF defaultScreenSize()
{
    return QSizeF(1024, 768);
}
ScreenSizeHook g_screenHook = nullptr;

} // namespace

qint64 roundHalfEven(double x)
{
    const double r = std::round(x); // halves away from zero
    if (std::fabs(x - std::trunc(x)) == 0.5)
        return static_cast<qint64>(2.0 * std::round(x / 2.0));
    return static_cast<qint64>(r);
}

FileCheckResult CheckFile(const QString& Path, bool Show, const QString& NoFileMsg,
                          const QString& NotExistMsg, const QString& EmptyMsg)
{
    if (Path.isEmpty()) {
        showCheckMessage(Show, NoFileMsg, QString());
        return NoFileName;
    }
    if (!searchFindsFile(Path)) {
        showCheckMessage(Show, FileNameUnreadable(Path) ? QString(MsgFileNameUnreadable) : NotExistMsg, Path);
        return FileMissing;
    }
    if (Path.endsWith(QLatin1Char('/')))
        return FileIsFolder;
    if (QFileInfo(Path).size() == 0) {
        showCheckMessage(Show, EmptyMsg, Path);
        return FileEmpty;
    }
    return FileOk;
}

bool FileNameUnreadable(const QString& Path)
{
    // Undecodable bytes of a name come to the program as replacement characters.
    const QFileInfo fi(Path);
    const QString name = fi.fileName();
    if (!name.contains(QChar::ReplacementCharacter) || fi.exists())
        return false;
    // Qt's own folder listings leave such names out: the folder is read as bytes.
    DIR* dir = ::opendir(QFile::encodeName(fi.path()).constData());
    if (!dir)
        return false;
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray bytes(entry->d_name);
        if (!isValidUtf8(bytes) && QFile::decodeName(bytes) == name) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

QString FormatDuration(qint32 Milliseconds)
{
    const QString lessThanASecond = QStringLiteral("Less than a Second.");
    if (Milliseconds <= 0)
        return lessThanASecond;

    // Totals first, then each unit keeps its remainder; a month is 30 days, a year 12 months.
    qint64 s = roundHalfEven(Milliseconds / 1000.0);
    qint64 m = s / 60, h = 0, d = 0, mo = 0, y = 0;
    if (m > 0) {
        h = m / 60;
        if (h > 0) {
            d = h / 24;
            if (d > 0) {
                mo = d / 30;
                if (mo > 0)
                    y = mo / 12;
            }
        }
    }
    s -= 60 * m;
    m -= 60 * h;
    h -= 24 * d;
    d -= 30 * mo;
    mo -= 12 * y;

    struct Unit {
        qint64 value;
        const char* one;
        const char* many;
    };
    const Unit units[] = {
        {y, " Year ", " Years "}, {mo, " Month ", " Months "},  {d, " Day ", " Days "},
        {h, " Hour ", " Hours "}, {m, " Minute ", " Minutes "}, {s, " Second", " Seconds"},
    };
    QString text;
    for (const Unit& u : units) {
        if (u.value >= 1)
            text += QString::number(u.value) + QLatin1String(u.value == 1 ? u.one : u.many);
    }
    return text.isEmpty() ? lessThanASecond : text;
}

QString FormatThousands(qint32 Value, const QLocale& locale)
{
    QLocale grouped = locale;
    grouped.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return grouped.toString(static_cast<qlonglong>(Value));
}

QString GetFileName(const QString& Path)
{
    const qsizetype slash = Path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : Path.mid(slash + 1);
}

std::array<quint8, 4> LongToBytes(qint32 Value)
{
    const auto u = static_cast<quint32>(Value);
    return {static_cast<quint8>(u), static_cast<quint8>(u >> 8), static_cast<quint8>(u >> 16),
            static_cast<quint8>(u >> 24)};
}

qint32 RandomInt(qint32 Min, qint32 Max)
{
    if (Min >= Max)
        return Min;
    qint64 v = 0;
    do {
        v = roundHalfEven(randomSource().next() * Max);
    } while (v < Min);
    return static_cast<qint32>(v);
}

QString GetWindowsDir()
{
    return AppPaths::programFile(QStringLiteral("characters")) + QLatin1Char('/');
}

qint32 GetRectCenter(const RectL& Rect, bool Horizontal)
{
    const double c = Horizontal ? (double(Rect.Right) - Rect.Left) / 2.0 + Rect.Left
                                : (double(Rect.Bottom) - Rect.Top) / 2.0 + Rect.Top;
    return static_cast<qint32>(roundHalfEven(c));
}

void setScreenSizeHook(ScreenSizeHook hook)
{
    g_screenHook = hook;
}

QSizeF primaryScreenSize()
{
    const QSizeF size = g_screenHook ? g_screenHook() : defaultScreenSize();
    return size.isValid() && !size.isEmpty() ? size : defaultScreenSize();
}

} // namespace tvl
