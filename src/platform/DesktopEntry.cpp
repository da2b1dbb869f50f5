#include "DesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace tvl {

namespace {

DesktopCommandRunner g_runner;

QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// One line of an ini-style text: where it starts, its bytes without the line break, and the
// line break itself ("\n", "\r\n" or nothing on a last line).
struct IniLine {
    qsizetype start = 0;
    QByteArray body;
    QByteArray ending;
};

std::vector<IniLine> splitLines(const QByteArray& text)
{
    std::vector<IniLine> lines;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype nl = text.indexOf('\n', pos);
        IniLine line;
        line.start = pos;
        if (nl < 0) {
            line.body = text.mid(pos);
            pos = text.size();
        } else {
            qsizetype end = nl;
            if (end > pos && text.at(end - 1) == '\r')
                --end;
            line.body = text.mid(pos, end - pos);
            line.ending = text.mid(end, nl + 1 - end);
            pos = nl + 1;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

bool isGroupHeader(const QByteArray& body, QByteArray* name)
{
    const QByteArray t = body.trimmed();
    if (t.size() < 2 || !t.startsWith('[') || !t.endsWith(']'))
        return false;
    if (name)
        *name = t.mid(1, t.size() - 2);
    return true;
}

// The key of an entry line ("Key = value" allows blanks around "="); empty for comments, blank
// lines and anything without "=".
QByteArray lineKey(const QByteArray& body, QByteArray* value = nullptr)
{
    const QByteArray t = body.trimmed();
    if (t.isEmpty() || t.startsWith('#'))
        return {};
    const qsizetype eq = body.indexOf('=');
    if (eq < 0)
        return {};
    if (value) {
        QByteArray v = body.mid(eq + 1);
        qsizetype i = 0;
        while (i < v.size() && (v.at(i) == ' ' || v.at(i) == '\t'))
            ++i;
        *value = v.mid(i);
    }
    return body.left(eq).trimmed();
}

} // namespace

QString xdgDataHome()
{
    return withoutTrailingSlash(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

QString xdgConfigHome()
{
    return withoutTrailingSlash(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

QString desktopEntryEscape(const QString& value)
{
    QString out;
    out.reserve(value.size() + 8);
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c == QLatin1Char(' ') && i == 0)
            out += QStringLiteral("\\s"); // a reader trims blanks after "="
        else
            out += c;
    }
    return out;
}

QString desktopExecArgument(const QString& argument)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            out += QLatin1Char('%');
        out += c;
    }
    out += QLatin1Char('"');
    return out;
}

QString desktopExecLine(const QString& program)
{
    return desktopExecArgument(program) + QStringLiteral(" %F");
}

QByteArray desktopEntryText(const DesktopKeys& keys)
{
    QByteArray out = "[Desktop Entry]\n";
    for (const auto& [key, value] : keys)
        out += key.toUtf8() + '=' + desktopEntryEscape(value).toUtf8() + '\n';
    return out;
}

QByteArray iniRawValue(const QByteArray& text, const QByteArray& group, const QByteArray& key)
{
    bool inGroup = false;
    for (const IniLine& line : splitLines(text)) {
        QByteArray name;
        if (isGroupHeader(line.body, &name)) {
            inGroup = name == group;
            continue;
        }
        QByteArray value;
        if (inGroup && lineKey(line.body, &value) == key)
            return value.isNull() ? QByteArray("") : value;
    }
    return {};
}

QByteArray iniWithValue(const QByteArray& text, const QByteArray& group, const QByteArray& key,
                        const QByteArray& value)
{
    const std::vector<IniLine> lines = splitLines(text);
    const QByteArray newBody = key + '=' + value;
    QByteArray out;
    out.reserve(text.size() + newBody.size() + group.size() + 8);

    // Where the key goes when the group lacks it: after the last entry of the group's first
    // occurrence (after its header when it has none).
    qsizetype insertAfter = -1;
    bool found = false;
    bool inGroup = false;
    int firstGroup = 0; // 0 not seen yet, 1 inside it, 2 past it
    for (qsizetype i = 0; i < qsizetype(lines.size()); ++i) {
        QByteArray name;
        if (isGroupHeader(lines[i].body, &name)) {
            inGroup = name == group;
            if (inGroup && firstGroup == 0) {
                firstGroup = 1;
                insertAfter = i;
            } else if (firstGroup == 1) {
                firstGroup = 2;
            }
            continue;
        }
        if (!inGroup)
            continue;
        const QByteArray k = lineKey(lines[i].body);
        if (k == key)
            found = true;
        if (firstGroup == 1 && !k.isEmpty())
            insertAfter = i;
    }

    inGroup = false;
    bool inserted = false;
    for (qsizetype i = 0; i < qsizetype(lines.size()); ++i) {
        const IniLine& line = lines[i];
        QByteArray name;
        if (isGroupHeader(line.body, &name))
            inGroup = name == group;
        else if (inGroup && found && lineKey(line.body) == key) {
            out += newBody + (line.ending.isEmpty() ? QByteArray("\n") : line.ending);
            continue;
        }
        out += line.body + line.ending;
        if (!found && !inserted && i == insertAfter) {
            if (line.ending.isEmpty())
                out += '\n';
            out += newBody + (line.ending.isEmpty() ? QByteArray("\n") : line.ending);
            inserted = true;
        }
    }
    if (!found && !inserted) {
        if (!out.isEmpty() && !out.endsWith('\n'))
            out += '\n';
        if (!out.isEmpty())
            out += '\n';
        out += '[' + group + "]\n" + newBody + '\n';
    }
    return out;
}

QString mimeAppsDefault(const QByteArray& mimeAppsText, const QString& mimeType)
{
    const QByteArray value = iniRawValue(mimeAppsText, "Default Applications", mimeType.toUtf8());
    for (const QByteArray& id : value.split(';')) {
        const QByteArray t = id.trimmed();
        if (!t.isEmpty())
            return QString::fromUtf8(t);
    }
    return {};
}

QString mimeAppsDefaultIn(const QString& configHome, const QString& mimeType)
{
    QFile f(configHome + QStringLiteral("/mimeapps.list"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return mimeAppsDefault(f.readAll(), mimeType);
}

DesktopCommandRunner desktopCommandRunner()
{
    if (g_runner)
        return g_runner;
    return [](const QString&, const QStringList&) { return false; };
}

void setDesktopCommandRunner(DesktopCommandRunner runner)
{
    g_runner = std::move(runner);
}

} // namespace tvl
