#include "IniText.h"

#include <vector>

namespace tvl {

namespace {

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

} // namespace tvl
