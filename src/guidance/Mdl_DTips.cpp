#include "Mdl_DTips.h"

#include "AppPaths.h"
#include "Frm_Error.h"
#include "Mdl_Main.h"

#include <QFile>
#include <QStringDecoder>

namespace tvl {

QStringList DailyTips{QString()};

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The tips file is UTF-8; one written on Windows in its code page still reads.
QString decodeLine(const QByteArray& line)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(line);
    if (!utf8.hasError())
        return text;
    QStringDecoder cp1252("windows-1252");
    return cp1252.isValid() ? QString(cp1252(line)) : QString::fromLatin1(line);
}

void addLine(QStringList& tips, const QByteArray& raw)
{
    const QString line = decodeLine(raw);
    if (line.toUpper() == QLatin1String("<NEWTIP>")) {
        tips.append(QString());
        return;
    }
    // Appended in place: building a new text of the whole tip for every line costs time in the
    // square of the tip's length, and a tips file of many short lines froze the start-up.
    QString& tip = tips.last();
    if (tip.isEmpty()) {
        tip = line;
        return;
    }
    tip += kCrLf;
    tip += line;
}

// Calls line() for each line of bytes; a last line without its end counts too.
template <typename F> void forEachLine(const QByteArray& bytes, F line)
{
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n')
            continue;
        line(bytes.mid(start, i - start));
        if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        line(bytes.mid(start));
}

} // namespace

QString DailyTipsPath()
{
    return AppPaths::programFile(QStringLiteral("daily tips.txt"));
}

QStringList ParseDailyTips(const QByteArray& bytes)
{
    QStringList tips{QString()};
    forEachLine(bytes, [&tips](const QByteArray& line) { addLine(tips, line); });
    return tips;
}

void LoadDailyTips()
{
    DailyTips = QStringList{QString()};
    const QString path = DailyTipsPath();
    if (CheckFile(path, true, MsgNoFileSelected, QStringLiteral("The Daily tips file _ Does not Exist."),
                  QStringLiteral("The Daily tips file _ Appears to be Empty.")) != FileOk)
        return;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        ReportError(QStringLiteral("Error while loading Tips of the Day from file"), QString(),
                    f.errorString(), qint32(f.error()));
        return;
    }
    const QByteArray bytes = f.readAll();
    const bool failed = f.error() != QFileDevice::NoError;
    // What was read before a read error still counts.
    DailyTips = ParseDailyTips(bytes);
    if (failed)
        ReportError(QStringLiteral("Error while loading Tips of the Day from file"), QString(),
                    f.errorString(), qint32(f.error()));
}

int NextTipIndex(int index, int n)
{
    if (n < 1)
        return index;
    return index >= n ? 1 : index + 1;
}

int PrevTipIndex(int index, int n)
{
    if (n < 1)
        return index;
    return index <= 1 ? n : index - 1;
}

} // namespace tvl
