/*
 * Keeps the recent-session list: it reads and writes the list's file, adds a path at the top and
 * builds the short menu captions. LoadRecentFiles and AddRecentFile both cap the list through
 * ClampRecentFiles; SaveRecentFiles writes whatever it is given, skipping empty entries. Paths go
 * to and from the file's bytes through toAnsi and fromAnsi, one per line.
 */
#include "RecentFiles.h"

#include "AppPaths.h"
#include "AtomicFile.h"
#include "TextCodec.h"

#include <QFile>
#include <QFileInfo>

namespace tvl {

namespace {
constexpr int MenuItems = 10;
// A line this long is no path of ours; it is skipped rather than read into memory whole.
constexpr qint64 MaxLineBytes = 64 * 1024;
} // namespace

int ClampRecentFiles(int option)
{
    return qBound(0, option, MenuItems);
}

QString DefaultRecentFilesPath()
{
    return AppPaths::userFile(QStringLiteral("recent files.dat"));
}

RecentFileList LoadRecentFiles(const QString& path, int maxEntries)
{
    RecentFileList list;
    const int max = ClampRecentFiles(maxEntries);
    const QFileInfo fi(path);
    if (!fi.isFile() || fi.size() == 0)
        return list;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return list;
    // Each read takes at most MaxLineBytes; a chunk with no newline that is not at the end of the
    // file is part of an overlong line.
    while (list.size() < max && !f.atEnd()) {
        QByteArray line = f.readLine(MaxLineBytes);
        // An empty read with an error ends the loop, since the file would not advance past it.
        if (line.isEmpty() && f.error() != QFileDevice::NoError)
            break;
        bool complete = line.endsWith('\n') || f.atEnd();
        if (!complete) {
            // Drop the rest of an overlong line.
            while (!f.atEnd() && !f.readLine(MaxLineBytes).endsWith('\n')) {
            }
            continue;
        }
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        // A line holding a NUL byte is skipped along with empty lines.
        if (line.isEmpty() || line.contains('\0'))
            continue;
        list.append(fromAnsi(line));
    }
    return list;
}

bool SaveRecentFiles(const QString& path, const RecentFileList& list)
{
    QByteArray out;
    for (const QString& entry : list) {
        if (entry.isEmpty())
            continue;
        out += toAnsi(entry);
        out += "\r\n";
    }
    return WriteFileAtomically(path, out, false);
}

void AddRecentFile(RecentFileList& list, const QString& path, int option, bool inTutorial)
{
    if (inTutorial || path.isEmpty())
        return;
    const int max = ClampRecentFiles(option);
    qsizetype k = list.indexOf(path);
    // Example with max 3: [a,b] plus c appends a blank, giving k = 2, and the move and overwrite
    // give [c,a,b]; the full [a,b,c] plus d takes k = 2 at once, so c goes and [d,a,b] results.
    if (k < 0) {
        if (list.size() < max)
            list.append(QString());
        // A full list (or the option lowered below its length while running) drops the last.
        k = list.size() - 1;
    }
    // Reached only with an empty list and max 0.
    if (k < 0)
        return;
    list.move(k, 0);
    list[0] = path;
}

QString ShortenPath(const QString& path)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    const qsizetype last = parts.size() - 1;
    QString text = parts[last];
    // Example: "/home/u/docs/a.ses" builds "docs/a.ses", "u/docs/a.ses", "home/u/docs/a.ses" (17)
    // and, for the empty first part, 0 + 17 + 1 = 18 < 20, so the whole path is kept. On the first
    // pass the file name's own length is counted twice, so a name of ten or more characters gets
    // "../" at once.
    for (qsizetype i = last; i >= 0; --i) {
        if (parts[i].size() + text.size() + 1 >= 20) {
            text = QStringLiteral("../") + text;
            break;
        }
        if (i != last)
            text = parts[i] + QLatin1Char('/') + text;
    }
    return text;
}

QString RecentMenuCaption(int n, const QString& path)
{
    QString shown = ShortenPath(path);
    // The doubled ampersands show as one each; the leading "&n" makes the digit the item's
    // accelerator.
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return QLatin1Char('&') + QString::number(n) + QLatin1Char(' ') + shown;
}

} // namespace tvl
