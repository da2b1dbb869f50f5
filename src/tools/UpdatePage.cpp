#include "UpdatePage.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <vector>

namespace tvl {

namespace {

const QString CutNote = QStringLiteral("[The rest of the page is not shown.]");
// A place where a line may break, drawn as nothing.
const QString ZeroWidthSpace = QStringLiteral("\u200B");
// What a forced line break counts of its paragraph's length: each one makes a line, which costs
// the layout as much as a line of wrapped text (the window shows about 80 characters a line), so
// a paragraph of line breaks is bounded by the lines it makes, not by its few characters.
constexpr int LineBreakWeight = 64;

enum TagKind : quint8 {
    Inline,
    Block,
    Void,      // never holds anything: br, hr
    Table,     // table
    TableRow,  // tr
    TableCell, // td, th
    TablePart, // thead, tbody, tfoot, caption
};

const QHash<QString, TagKind>& knownTags()
{
    static const QHash<QString, TagKind> tags = [] {
        QHash<QString, TagKind> t;
        for (const char* n : {"a",     "b",   "strong", "i",    "em",   "u",  "s",    "strike",
                              "del",   "ins", "sub",    "sup",  "code", "tt", "kbd",  "samp",
                              "small", "big", "span",   "font", "cite", "q",  "abbr", "nobr"})
            t.insert(QLatin1String(n), Inline);
        for (const char* n : {"p", "div", "h1", "h2", "h3", "h4", "h5", "h6", "ul", "ol", "li", "dl", "dt",
                              "dd", "blockquote", "pre", "center", "address"})
            t.insert(QLatin1String(n), Block);
        for (const char* n : {"br", "hr"})
            t.insert(QLatin1String(n), Void);
        t.insert(QStringLiteral("table"), Table);
        t.insert(QStringLiteral("tr"), TableRow);
        t.insert(QStringLiteral("td"), TableCell);
        t.insert(QStringLiteral("th"), TableCell);
        for (const char* n : {"thead", "tbody", "tfoot", "caption"})
            t.insert(QLatin1String(n), TablePart);
        return t;
    }();
    return tags;
}

// Elements whose content is not text of the page.
bool isRawContent(const QString& name)
{
    return name == QLatin1String("script") || name == QLatin1String("style") ||
           name == QLatin1String("title") || name == QLatin1String("textarea") ||
           name == QLatin1String("xmp") || name == QLatin1String("template");
}

bool isNameChar(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') || c == QLatin1Char(':');
}

// What ends a line inside a block: Qt keeps <br> as U+2028 in the block's text, and a
// preformatted page may bring the other separators of its own.
bool isSeparatorOfLines(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x2028 || u == 0x2029 || u == u'\n' || u == u'\r' || u == 0x0B || u == 0x0C || u == 0x85;
}

QString attributeText(const QString& value)
{
    // Entities of the page stay as the page wrote them.
    QString v = value;
    v.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    v.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    v.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return v;
}

// The named references an address is likely to hold; any other stays as written (and, written
// back with its '&' escaped, it stays text for the document too).
const QHash<QString, char16_t>& namedReferences()
{
    static const QHash<QString, char16_t> names = {
        {QStringLiteral("amp"), u'&'},    {QStringLiteral("lt"), u'<'},    {QStringLiteral("gt"), u'>'},
        {QStringLiteral("quot"), u'"'},   {QStringLiteral("apos"), u'\''}, {QStringLiteral("nbsp"), 0xA0},
        {QStringLiteral("colon"), u':'},  {QStringLiteral("sol"), u'/'},   {QStringLiteral("quest"), u'?'},
        {QStringLiteral("equals"), u'='}, {QStringLiteral("num"), u'#'},   {QStringLiteral("percnt"), u'%'},
        {QStringLiteral("period"), u'.'}, {QStringLiteral("Tab"), u'\t'},  {QStringLiteral("NewLine"), u'\n'},
    };
    return names;
}

int digitValue(QChar ch, bool hex)
{
    const char16_t u = ch.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (hex && u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (hex && u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// An attribute value with its character references replaced by the characters they stand for,
// the way a browser reads it: numeric ones with or without the closing ';', any number of
// digits, out-of-range ones as U+FFFD.
QString decodeReferences(const QString& value)
{
    if (!value.contains(QLatin1Char('&')))
        return value;
    QString out;
    const qsizetype n = value.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = value.at(i);
        if (c != QLatin1Char('&')) {
            out += c;
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        if (j < n && value.at(j) == QLatin1Char('#')) {
            ++j;
            const bool hex = j < n && (value.at(j) == QLatin1Char('x') || value.at(j) == QLatin1Char('X'));
            if (hex)
                ++j;
            const qsizetype digits = j;
            char32_t code = 0;
            bool tooLarge = false;
            while (j < n) {
                const int d = digitValue(value.at(j), hex);
                if (d < 0)
                    break;
                code = tooLarge ? code : code * (hex ? 16 : 10) + char32_t(d);
                tooLarge = tooLarge || code > 0x10FFFF;
                ++j;
            }
            if (j == digits) { // "&#" without digits is text
                out += c;
                ++i;
                continue;
            }
            if (j < n && value.at(j) == QLatin1Char(';'))
                ++j;
            if (tooLarge || code == 0 || (code >= 0xD800 && code <= 0xDFFF))
                code = 0xFFFD;
            out += QString::fromUcs4(&code, 1);
            i = j;
            continue;
        }
        while (j < n && j - i <= 32 && value.at(j).isLetterOrNumber() && value.at(j).unicode() < 0x80)
            ++j;
        const auto named = j < n && value.at(j) == QLatin1Char(';')
                               ? namedReferences().constFind(value.mid(i + 1, j - i - 1))
                               : namedReferences().cend();
        if (named == namedReferences().cend()) {
            out += c;
            ++i;
            continue;
        }
        out += QChar(named.value());
        i = j + 1;
    }
    return out;
}

// The address of a link when it may stay in the page: web pages and addresses relative to the
// page only. It is judged as the document will read it, with its references decoded, and it
// is written back from that decoded value, so the document cannot read anything else. A blank,
// control or format character inside could hide a scheme from the judgement: such an address
// is dropped (a real one writes them as %-codes).
QString keptLink(const QString& href)
{
    const QString decoded = decodeReferences(href).trimmed();
    for (const QChar ch : decoded)
        if (ch.isSpace() || ch.category() == QChar::Other_Control || ch.category() == QChar::Other_Format)
            return {};
    const QUrl url(decoded);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() ||
        !(scheme.isEmpty() || scheme == QLatin1String("http") || scheme == QLatin1String("https")))
        return {};
    QString text = decoded;
    text.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    return attributeText(text);
}

struct Tag {
    QString name;
    QList<QPair<QString, QString>> attributes;
    bool closing = false;
};

// Reads a tag that starts at html[pos] == '<'; pos ends after its '>'. False when the '<' does
// not start a tag (it is then text).
bool readTag(const QString& html, qsizetype& pos, Tag* tag)
{
    const qsizetype n = html.size();
    qsizetype i = pos + 1;
    tag->closing = i < n && html.at(i) == QLatin1Char('/');
    if (tag->closing)
        ++i;
    const qsizetype nameStart = i;
    if (i >= n || !html.at(i).isLetter() || html.at(i).unicode() > 0x7F)
        return false;
    while (i < n && isNameChar(html.at(i)))
        ++i;
    tag->name = html.mid(nameStart, i - nameStart).toLower();
    tag->attributes.clear();
    while (i < n && html.at(i) != QLatin1Char('>')) {
        const QChar c = html.at(i);
        if (c.isSpace() || c == QLatin1Char('/')) {
            ++i;
            continue;
        }
        const qsizetype an = i;
        while (i < n && !html.at(i).isSpace() && html.at(i) != QLatin1Char('=') &&
               html.at(i) != QLatin1Char('>') && html.at(i) != QLatin1Char('/'))
            ++i;
        if (i == an) { // a lone '=' or similar
            ++i;
            continue;
        }
        const QString attrName = html.mid(an, i - an).toLower();
        while (i < n && html.at(i).isSpace())
            ++i;
        QString value;
        if (i < n && html.at(i) == QLatin1Char('=')) {
            ++i;
            while (i < n && html.at(i).isSpace())
                ++i;
            if (i < n && (html.at(i) == QLatin1Char('"') || html.at(i) == QLatin1Char('\''))) {
                const QChar quote = html.at(i);
                const qsizetype end = html.indexOf(quote, i + 1);
                const qsizetype stop = end < 0 ? n : end;
                value = html.mid(i + 1, stop - i - 1);
                i = end < 0 ? n : end + 1;
            } else {
                const qsizetype vs = i;
                while (i < n && !html.at(i).isSpace() && html.at(i) != QLatin1Char('>'))
                    ++i;
                value = html.mid(vs, i - vs);
            }
        }
        if (tag->attributes.size() < 16)
            tag->attributes.append({attrName, value});
    }
    pos = i < n ? i + 1 : n;
    return true;
}

class Rewriter {
public:
    Rewriter(const QString& html, const PageLimits& limits) : m_html(html), m_limits(limits) {}

    QString run()
    {
        const qsizetype n = m_html.size();
        qsizetype pos = 0;
        while (pos < n && !m_full) {
            const qsizetype lt = m_html.indexOf(QLatin1Char('<'), pos);
            const qsizetype textEnd = lt < 0 ? n : lt;
            if (textEnd > pos)
                text(pos, textEnd);
            if (lt < 0 || m_full)
                break;
            pos = lt;
            if (m_html.mid(pos, 4) == QLatin1String("<!--")) {
                const qsizetype end = m_html.indexOf(QLatin1String("-->"), pos + 4);
                pos = end < 0 ? n : end + 3;
                continue;
            }
            if (pos + 1 < n &&
                (m_html.at(pos + 1) == QLatin1Char('!') || m_html.at(pos + 1) == QLatin1Char('?'))) {
                const qsizetype end = m_html.indexOf(QLatin1Char('>'), pos);
                pos = end < 0 ? n : end + 1;
                continue;
            }
            Tag tag;
            if (!readTag(m_html, pos, &tag)) {
                visibleUnit(u"&lt;");
                ++pos;
                continue;
            }
            if (tag.closing) {
                endTag(tag.name);
            } else if (isRawContent(tag.name)) {
                const qsizetype end =
                    m_html.indexOf(QStringLiteral("</") + tag.name, pos, Qt::CaseInsensitive);
                const qsizetype close = end < 0 ? -1 : m_html.indexOf(QLatin1Char('>'), end);
                pos = close < 0 ? n : close + 1;
            } else {
                startTag(tag);
            }
        }
        while (!m_open.isEmpty())
            closeTop();
        if (m_full)
            m_out += QStringLiteral("<p>") + CutNote + QStringLiteral("</p>");
        return m_out;
    }

private:
    struct Open {
        QString name;
        TagKind kind;
    };

    void emitText(const QString& s)
    {
        if (m_out.size() + s.size() > m_limits.MaxOutput) {
            m_full = true;
            return;
        }
        m_out += s;
    }

    // Adds s when the page has room for it whole; otherwise the page is full.
    bool put(QStringView s)
    {
        if (m_out.size() + s.size() > m_limits.MaxOutput) {
            m_full = true;
            return false;
        }
        m_out += s;
        return true;
    }

    // The text between two tags, copied unit by unit (a character, a surrogate pair or a
    // character reference), so that a cut never splits one and the layout's cost is counted as
    // it goes: the paragraph's length and the run since the last place to break.
    void text(qsizetype from, qsizetype to)
    {
        const bool pre = openCount(QStringLiteral("pre")) > 0;
        qsizetype i = from;
        while (i < to && !m_full) {
            const QChar c = m_html.at(i);
            const qsizetype width = unitWidth(i, to);
            if (c == QLatin1Char('\n') && pre) {
                // Each line of preformatted text is a block of its own.
                if (!newLine() || !put(QStringView(m_html).mid(i, 1)))
                    break;
                blockBoundary();
            } else if (isBreakingSpace(c)) {
                // Runs of white space show as one blank, except in preformatted text.
                const bool counts = pre || !m_lastWasSpace;
                if (!put(QStringView(m_html).mid(i, 1)))
                    break;
                m_lastWasSpace = true;
                m_run = 0;
                if (counts && !countTableText())
                    break;
                if (counts && ++m_paragraph >= paragraphLimit())
                    splitParagraph();
            } else if (!visibleUnit(QStringView(m_html).mid(i, width))) {
                break;
            }
            i += width;
        }
    }

    // A unit that shows and gives no place to break.
    bool visibleUnit(QStringView unit)
    {
        if (!countTableText())
            return false;
        // A separator of lines or paragraphs, written as itself or as a reference, makes a line
        // of the document: it counts as one here, so that a page of them ends early (the
        // document's own bound counts them exactly).
        const QString shown = unit.size() > 1 && unit.front() == QLatin1Char('&')
                                  ? decodeReferences(unit.toString())
                                  : unit.toString();
        if (shown.size() == 1 && isSeparatorOfLines(shown.front()) && !newLine())
            return false;
        if (m_run >= m_limits.MaxUnbrokenRun) {
            if (!(m_paragraph >= paragraphLimit() ? splitParagraph() : put(ZeroWidthSpace)))
                return false;
            m_run = 0;
        }
        if (!put(unit))
            return false;
        m_lastWasSpace = false;
        ++m_run;
        ++m_paragraph;
        return true;
    }

    int paragraphLimit() const { return m_grids.empty() ? m_limits.MaxParagraph : m_limits.MaxCellParagraph; }

    // One more character of text inside a table; false, and the page ends, past the page's share.
    bool countTableText()
    {
        if (m_grids.empty())
            return true;
        if (++m_tableText > m_limits.MaxTableText)
            m_full = true;
        return !m_full;
    }

    // A character, a surrogate pair, or a character reference ("&amp;", "&#x202E;") that ends
    // with ';' within a few characters; a lone '&' is a unit of its own.
    qsizetype unitWidth(qsizetype i, qsizetype to) const
    {
        const QChar c = m_html.at(i);
        if (c.isHighSurrogate() && i + 1 < to && m_html.at(i + 1).isLowSurrogate())
            return 2;
        if (c != QLatin1Char('&'))
            return 1;
        qsizetype j = i + 1;
        if (j < to && m_html.at(j) == QLatin1Char('#'))
            ++j;
        while (j < to && j - i <= 32 && m_html.at(j).unicode() < 0x80 && m_html.at(j).isLetterOrNumber())
            ++j;
        return j < to && j > i + 1 && m_html.at(j) == QLatin1Char(';') ? j - i + 1 : 1;
    }

    static bool isBreakingSpace(QChar c)
    {
        return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
               c == QLatin1Char('\r') || c == QLatin1Char('\f');
    }

    // The paragraph goes on in a new block: an empty block element ends the block it is in
    // whatever holds it (a cell, a list item, a link), and the text after it keeps its format.
    bool splitParagraph()
    {
        if (!newLine() || !put(QStringLiteral("<div></div>")))
            return false;
        blockBoundary();
        return true;
    }

    // One more block or forced line break; false, and the page ends, past the last one.
    bool newLine()
    {
        if (++m_lines > m_limits.MaxLines)
            m_full = true;
        return !m_full;
    }

    // A block starts or ends here: a new paragraph, and no run to continue.
    void blockBoundary()
    {
        m_paragraph = 0;
        m_run = 0;
        m_lastWasSpace = true;
    }

    int openCount(TagKind kind) const
    {
        int c = 0;
        for (const Open& o : m_open)
            c += o.kind == kind ? 1 : 0;
        return c;
    }

    int openCount(const QString& name) const
    {
        int c = 0;
        for (const Open& o : m_open)
            c += o.name == name ? 1 : 0;
        return c;
    }

    const Open* top() const { return m_open.isEmpty() ? nullptr : &m_open.last(); }

    void closeTop()
    {
        const Open o = m_open.takeLast();
        if (o.kind == Table && !m_grids.empty())
            m_grids.pop_back();
        else if (o.kind == TableRow && !m_grids.empty())
            m_grids.back().inRow = false;
        m_out += QStringLiteral("</") + o.name + QLatin1Char('>');
        if (o.kind != Inline)
            blockBoundary();
    }

    // Closes the open elements down to and with the innermost one named; false when none is
    // open (within the innermost table for a table's own parts).
    bool closeTo(const QString& name, bool withinTable)
    {
        for (qsizetype i = m_open.size() - 1; i >= 0; --i) {
            if (m_open.at(i).name == name) {
                while (m_open.size() > i)
                    closeTop();
                return true;
            }
            if (withinTable && m_open.at(i).kind == Table)
                return false;
        }
        return false;
    }

    // What a browser closes by itself when the next element starts.
    void impliedEnds(const QString& name, TagKind kind)
    {
        const Open* t = top();
        if (!t)
            return;
        if (t->name == QLatin1String("p") && (kind == Block || kind == Table || name == QLatin1String("hr")))
            closeTop();
        t = top();
        if (!t)
            return;
        if ((name == QLatin1String("li") && t->name == QLatin1String("li")) ||
            ((name == QLatin1String("dt") || name == QLatin1String("dd")) &&
             (t->name == QLatin1String("dt") || t->name == QLatin1String("dd"))))
            closeTop();
        if ((kind == TableCell || kind == TableRow) && top() && top()->kind == TableCell)
            closeTop();
        if (kind == TableRow && top() && top()->kind == TableRow)
            closeTop();
    }

    // A row of the innermost table: the document gives it as many cells as the table has
    // columns, so it costs that many places of the grid. False when the page has none left.
    bool startRow()
    {
        if (m_grids.empty())
            return false;
        Grid& g = m_grids.back();
        if (m_area + g.columns * placeCost() > m_limits.MaxGridArea)
            return false;
        m_area += g.columns * placeCost();
        ++g.rows;
        g.column = 0;
        g.inRow = true;
        return true;
    }

    // Places a cell as the document will: right of the cells that reach down into this row from
    // above. A cell that would widen the grid past what the page has left loses its spans; false
    // when even a plain cell does not fit.
    bool placeCell(const Tag& tag, bool* spans)
    {
        if ((m_grids.empty() || !m_grids.back().inRow) && !startRow())
            return false;
        Grid& g = m_grids.back();
        const int row = g.rows - 1;
        while (g.column < qsizetype(g.coveredUntil.size()) && g.coveredUntil[size_t(g.column)] > row)
            ++g.column;
        int rowSpan = 1;
        int colSpan = 1;
        for (const auto& [name, value] : tag.attributes) {
            // Of a span written twice, the wider counts, whichever the document takes.
            if (name == QLatin1String("rowspan"))
                rowSpan = qMax(rowSpan, boundedNumber(value, 1, m_limits.MaxSpan));
            else if (name == QLatin1String("colspan"))
                colSpan = qMax(colSpan, boundedNumber(value, 1, m_limits.MaxSpan));
        }
        const auto widening = [&g, cost = placeCost()](int span) {
            return cost * g.rows * qMax<qint64>(0, qint64(g.column) + span - g.columns);
        };
        *spans = m_area + widening(colSpan) <= m_limits.MaxGridArea;
        if (!*spans)
            rowSpan = colSpan = 1;
        if (m_area + widening(colSpan) > m_limits.MaxGridArea)
            return false;
        m_area += widening(colSpan);
        g.columns = qMax(g.columns, g.column + colSpan);
        if (g.coveredUntil.size() < size_t(g.column + colSpan))
            g.coveredUntil.resize(size_t(g.column + colSpan), 0);
        for (int c = g.column; c < g.column + colSpan; ++c)
            g.coveredUntil[size_t(c)] = row + rowSpan;
        g.column += colSpan;
        return true;
    }

    // A table inside a cell is laid out again for each pass over the table around it: its
    // places count twice for each table it is in.
    qint64 placeCost() const { return qint64(1) << qMin<size_t>(m_grids.size() - 1, 16); }

    static int boundedNumber(const QString& v, int lo, int hi)
    {
        bool ok = false;
        const int x = v.trimmed().toInt(&ok);
        return ok ? qBound(lo, x, hi) : -1;
    }

    QString keptAttributes(const Tag& tag, bool spans = true) const
    {
        QString out;
        const auto number = &Rewriter::boundedNumber;
        for (const auto& [name, value] : tag.attributes) {
            QString kept;
            if (tag.name == QLatin1String("a") && name == QLatin1String("href")) {
                const QString link = keptLink(value);
                if (!link.isEmpty())
                    out += QStringLiteral(" href=\"") + link + QLatin1Char('"');
            } else if ((name == QLatin1String("colspan") || name == QLatin1String("rowspan")) && spans &&
                       tag.name.size() == 2 && tag.name.startsWith(QLatin1Char('t'))) {
                const int span = number(value, 1, m_limits.MaxSpan);
                if (span > 0)
                    kept = QString::number(span);
            } else if (name == QLatin1String("border") && tag.name == QLatin1String("table")) {
                const int border = number(value, 0, 4);
                if (border >= 0)
                    kept = QString::number(border);
            } else if (name == QLatin1String("align") || name == QLatin1String("valign")) {
                const QString v = value.trimmed().toLower();
                for (const char* allowed : {"left", "right", "center", "justify", "top", "middle", "bottom"})
                    if (v == QLatin1String(allowed))
                        kept = v;
            } else if (name == QLatin1String("color") && tag.name == QLatin1String("font")) {
                const QString v = value.trimmed();
                bool plain = !v.isEmpty() && v.size() <= 20;
                for (QChar c : v)
                    plain = plain && (c.isLetterOrNumber() || c == QLatin1Char('#')) && c.unicode() < 0x80;
                if (plain)
                    kept = v;
            }
            if (!kept.isEmpty())
                out +=
                    QLatin1Char(' ') + name + QStringLiteral("=\"") + attributeText(kept) + QLatin1Char('"');
        }
        return out;
    }

    void startTag(const Tag& tag)
    {
        const auto known = knownTags().constFind(tag.name);
        if (known == knownTags().cend())
            return;
        const TagKind kind = known.value();
        const bool tablePart = kind == TableRow || kind == TableCell || kind == TablePart;
        // The parts of a table that was left out are left out with it, and close nothing.
        if (tablePart && (openCount(Table) == 0 || m_dropped.value(QStringLiteral("table")) > 0)) {
            ++m_dropped[tag.name];
            return;
        }
        // Past the last list item the text goes on in the item before, which closes nothing.
        if (tag.name == QLatin1String("li") && m_listItems >= m_limits.MaxListItems) {
            ++m_dropped[tag.name];
            return;
        }
        impliedEnds(tag.name, kind);
        if (kind == Void) {
            if (!newLine())
                return;
            emitText(QLatin1Char('<') + tag.name + keptAttributes(tag) + QLatin1Char('>'));
            if (m_full)
                return;
            if (tag.name == QLatin1String("hr")) {
                blockBoundary();
            } else if ((m_paragraph += LineBreakWeight) >= paragraphLimit()) {
                // A line break ends the line, not the paragraph that is laid out as one.
                splitParagraph();
            } else {
                m_run = 0;
                m_lastWasSpace = true;
            }
            return;
        }
        bool keep = m_open.size() < m_limits.MaxDepth;
        if (kind == Table)
            keep = keep && openCount(Table) < m_limits.MaxTableDepth;
        if (keep && (kind == TableRow || kind == TableCell)) {
            // Past the last cell the rest of the page would pile up in one cell, which is
            // slow to lay out as well: the page ends there.
            if (m_cells >= m_limits.MaxCells) {
                m_full = true;
                return;
            }
            ++m_cells;
        }
        if (!keep) {
            ++m_dropped[tag.name];
            return;
        }
        if (tag.name == QLatin1String("li"))
            ++m_listItems;
        // What the tables cost to lay out grows with their grids, not with the cells the page
        // writes: spans push the following cells right and every row is filled up to the
        // table's width. Past the page's share of grid places the page ends, as past the last
        // cell.
        bool spans = true;
        if ((kind == TableRow && !startRow()) || (kind == TableCell && !placeCell(tag, &spans))) {
            m_full = true;
            return;
        }
        if (kind != Inline && !newLine())
            return;
        const QString opening = QLatin1Char('<') + tag.name + keptAttributes(tag, spans) + QLatin1Char('>');
        emitText(opening);
        if (m_full)
            return;
        m_open.append({tag.name, kind});
        if (kind == Table)
            m_grids.emplace_back();
        if (kind != Inline)
            blockBoundary();
    }

    void endTag(const QString& name)
    {
        const auto known = knownTags().constFind(name);
        if (known == knownTags().cend() || known.value() == Void)
            return;
        auto dropped = m_dropped.find(name);
        if (dropped != m_dropped.end() && dropped.value() > 0) {
            --dropped.value();
            return;
        }
        const TagKind kind = known.value();
        closeTo(name, kind == TableRow || kind == TableCell || kind == TablePart);
    }

    const QString& m_html;
    const PageLimits& m_limits;
    QString m_out;
    QList<Open> m_open;
    QHash<QString, int> m_dropped;
    // The grid of each open table, innermost last.
    struct Grid {
        int rows = 0;
        int columns = 0;
        int column = 0; // where the next cell of the current row goes
        bool inRow = false;
        std::vector<int> coveredUntil; // per column: the first row no cell above reaches
    };
    std::vector<Grid> m_grids;
    qint64 m_area = 0; // grid places of all the page's tables
    int m_cells = 0;
    int m_listItems = 0;
    int m_tableText = 0;        // characters inside the page's tables so far
    int m_lines = 0;            // blocks and forced line breaks so far
    int m_paragraph = 0;        // characters of the current block so far
    int m_run = 0;              // characters since the last place to break
    bool m_lastWasSpace = true; // white space after it shows as nothing more
    bool m_full = false;
};

bool isLineBreak(QChar c)
{
    return isSeparatorOfLines(c);
}

// A place where the layout may break a line. A non-breaking space is none.
bool isBreakPlace(QChar c)
{
    const char16_t u = c.unicode();
    if (u == 0xA0 || u == 0x2007 || u == 0x202F)
        return false;
    return u == u' ' || u == u'\t' || u == 0x200B || c.category() == QChar::Separator_Space || isLineBreak(c);
}

// An invisible break placed before this character would split what shows as one character: a
// mark on the character before it, a joiner, a variation selector, the second half of a
// surrogate pair.
bool joinsThePrevious(QStringView text, qsizetype i)
{
    const QChar c = text.at(i);
    const char16_t u = c.unicode();
    if (c.isLowSurrogate() || u == 0x200D || (u >= 0xFE00 && u <= 0xFE0F))
        return true;
    if (i > 0 && text.at(i - 1).unicode() == 0x200D)
        return true;
    const QChar::Category cat = c.category();
    return cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining ||
           cat == QChar::Mark_Enclosing;
}

// The table that holds the block, the outermost when tables are nested; null outside tables.
QTextTable* outermostTable(const QTextBlock& block)
{
    QTextTable* outer = nullptr;
    for (QTextFrame* f = block.document()->frameAt(block.position()); f; f = f->parentFrame())
        if (auto* t = qobject_cast<QTextTable*>(f))
            outer = t;
    return outer;
}

// Indent levels of a block: its own and, for a list item, its list's.
int indentLevels(const QTextBlock& block)
{
    const QTextList* list = block.textList();
    return block.blockFormat().indent() + (list ? list->format().indent() : 0);
}

qreal marginsOf(const QTextBlock& block, qreal indentWidth)
{
    const QTextBlockFormat f = block.blockFormat();
    return qMax<qreal>(0, f.leftMargin()) + qMax<qreal>(0, f.rightMargin()) +
           indentLevels(block) * indentWidth + qMax<qreal>(0, f.textIndent());
}

class DocumentBounds {
public:
    DocumentBounds(QTextDocument* doc, const PageLimits& limits) : m_doc(doc), m_limits(limits) {}

    void run()
    {
        // Nothing of this is undone by the user, and each edit would keep a copy.
        m_doc->setUndoRedoEnabled(false);
        // Within one edit the cursors do not ask the layout where they are, which would lay the
        // document out as it is, before it is bounded.
        QTextCursor edit(m_doc);
        edit.beginEditBlock();
        for (QTextBlock b = m_doc->begin(); b.isValid(); b = b.next()) {
            boundMargins(b);
            boundListItem(b);
            // The blocks that a paragraph goes on in are bounded already.
            for (int added = boundParagraph(b); added > 0; --added)
                b = b.next();
        }
        // Emptying cells leaves their blocks, which a second look may still find too many.
        for (int look = 0; look < 3 && endPastTheLast(); ++look) {
        }
        edit.endEditBlock();
    }

private:
    // Indent levels beyond the first few are not shown, and margins share what width is left.
    void boundMargins(QTextBlock& block)
    {
        const qreal indentWidth = m_doc->indentWidth();
        if (marginsOf(block, indentWidth) <= m_limits.MaxMargins)
            return;
        const int maxLevels = qMax(0, int(m_limits.MaxMargins / 2 / qMax<qreal>(1, indentWidth)));
        if (QTextList* list = block.textList(); list && list->format().indent() > maxLevels) {
            QTextListFormat lf = list->format();
            lf.setIndent(maxLevels);
            list->setFormat(lf);
        }
        QTextBlockFormat f = block.blockFormat();
        const int listLevels = block.textList() ? block.textList()->format().indent() : 0;
        f.setIndent(qBound(0, f.indent(), qMax(0, maxLevels - listLevels)));
        const qreal indentPx = (f.indent() + listLevels) * indentWidth;
        f.setTextIndent(qMin<qreal>(f.textIndent(), indentWidth));
        const qreal left = qMax<qreal>(0, f.leftMargin());
        const qreal right = qMax<qreal>(0, f.rightMargin());
        const qreal room = qMax<qreal>(0, m_limits.MaxMargins - indentPx - qMax<qreal>(0, f.textIndent()));
        if (left + right > room) {
            const qreal scale = room / (left + right);
            f.setLeftMargin(left * scale);
            f.setRightMargin(right * scale);
        }
        QTextCursor(block).setBlockFormat(f);
    }

    // Each item finds its number by searching its list from the start: past the last one the
    // items leave their lists, and their text stays where it was.
    void boundListItem(const QTextBlock& block)
    {
        QTextList* list = block.textList();
        if (!list || ++m_listItems <= m_limits.MaxListItems)
            return;
        const int levels = indentLevels(block);
        list->remove(block);
        QTextBlockFormat f = block.blockFormat();
        f.setObjectIndex(-1);
        f.setIndent(levels);
        QTextCursor(block).setBlockFormat(f);
    }

    // Long paragraphs go on in new blocks at their next place to break; long runs get invisible
    // breaks. Where they go is found first, and they are put in from the end, so that each
    // place is still where it was found.
    // Returns the number of blocks added after the block.
    int boundParagraph(const QTextBlock& block)
    {
        const int limit = outermostTable(block) ? m_limits.MaxCellParagraph : m_limits.MaxParagraph;
        const QString text = block.text();
        struct Cut {
            qsizetype at;
            bool block;
        };
        std::vector<Cut> cuts;
        int paragraph = 0;
        int run = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (isBreakPlace(c)) {
                run = 0;
                paragraph += isLineBreak(c) ? LineBreakWeight : 1;
                if (paragraph >= limit) {
                    cuts.push_back({i + 1, true});
                    paragraph = 0;
                }
                continue;
            }
            if (run >= m_limits.MaxUnbrokenRun &&
                (!joinsThePrevious(text, i) || run >= 2 * m_limits.MaxUnbrokenRun)) {
                // Never between the halves of a surrogate pair, whatever joins.
                if (!(c.isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate())) {
                    const bool newBlock = paragraph >= limit;
                    cuts.push_back({i, newBlock});
                    paragraph = newBlock ? 0 : paragraph + 1;
                    run = 0;
                }
            }
            ++run;
            ++paragraph;
        }
        if (cuts.empty())
            return 0;
        // A block that goes on is not a new list item.
        QTextBlockFormat next = block.blockFormat();
        if (const QTextList* list = block.textList()) {
            next.setIndent(next.indent() + list->format().indent());
            next.setObjectIndex(-1);
        }
        QTextCursor cursor(m_doc);
        const int start = block.position();
        int added = 0;
        for (auto it = cuts.rbegin(); it != cuts.rend(); ++it) {
            if (it->block && it->at >= text.size())
                continue; // the block ends there anyway
            cursor.setPosition(start + int(it->at));
            if (it->block) {
                cursor.insertBlock(next);
                ++added;
            } else {
                cursor.insertText(ZeroWidthSpace);
            }
        }
        return added;
    }

    // Past the last line the page ends: at the block, or before the table that holds it. Past
    // the page's share of text in tables, the table's cells from there on are left empty and
    // the page ends after the table. False when the page was within both.
    bool endPastTheLast()
    {
        int lines = 0;
        int tableText = 0;
        for (QTextBlock b = m_doc->begin(); b.isValid(); b = b.next()) {
            lines += 1;
            const QString text = b.text();
            for (const QChar c : text)
                lines += isLineBreak(c) ? 1 : 0;
            QTextTable* table = outermostTable(b);
            if (table)
                tableText += int(text.size());
            if (lines > m_limits.MaxLines) {
                endAt(table ? table->firstPosition() - 1 : b.position());
                return true;
            }
            if (tableText > m_limits.MaxTableText) {
                emptyCellsFrom(table, b.position());
                return true;
            }
        }
        return false;
    }

    void endAt(int position)
    {
        QTextCursor cursor(m_doc);
        cursor.setPosition(position);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        addCutNote();
    }

    void addCutNote()
    {
        QTextCursor cursor(m_doc);
        cursor.movePosition(QTextCursor::End);
        if (!cursor.block().text().isEmpty() || cursor.currentTable())
            cursor.insertBlock();
        cursor.setBlockFormat(QTextBlockFormat());
        cursor.setBlockCharFormat(QTextCharFormat());
        cursor.insertText(CutNote, QTextCharFormat());
    }

    // Empties the table from the position on, cell by cell (the last first, so that the places
    // found stay where they are), and ends the page after it.
    void emptyCellsFrom(QTextTable* table, int position)
    {
        QTextCursor after = table->lastCursorPosition();
        after.movePosition(QTextCursor::NextBlock);
        after.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        after.removeSelectedText();
        const QTextTableCell first = table->cellAt(position);
        for (int r = table->rows() - 1; r >= 0; --r) {
            for (int c = table->columns() - 1; c >= 0; --c) {
                const QTextTableCell cell = table->cellAt(r, c);
                if (!cell.isValid() || cell.row() != r || cell.column() != c)
                    continue; // covered by a span
                if (r < first.row() || (r == first.row() && c < first.column()))
                    continue;
                QTextCursor cursor = cell.firstCursorPosition();
                if (r == first.row() && c == first.column())
                    cursor.setPosition(qMax(position, cell.firstPosition()));
                cursor.setPosition(cell.lastPosition(), QTextCursor::KeepAnchor);
                cursor.removeSelectedText();
            }
        }
        addCutNote();
    }

    QTextDocument* m_doc;
    const PageLimits& m_limits;
    int m_listItems = 0;
};

} // namespace

PageFigures MeasurePageDocument(const QTextDocument& doc)
{
    PageFigures f;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const bool inTable = outermostTable(b) != nullptr;
        const QString text = b.text();
        int paragraph = 0;
        int run = 0;
        f.lines += 1;
        for (const QChar c : text) {
            if (isLineBreak(c))
                ++f.lines;
            paragraph += isLineBreak(c) ? LineBreakWeight : 1;
            run = isBreakPlace(c) ? 0 : run + 1;
            f.longestRun = qMax(f.longestRun, run);
        }
        int& longest = inTable ? f.longestCellParagraph : f.longestParagraph;
        longest = qMax(longest, paragraph);
        if (inTable)
            f.tableText += int(text.size());
        f.listItems += b.textList() ? 1 : 0;
        f.widestMargins = qMax(f.widestMargins, marginsOf(b, doc.indentWidth()));
    }
    return f;
}

void BoundPageDocument(QTextDocument* doc, const PageLimits& limits)
{
    DocumentBounds(doc, limits).run();
}

QTextDocument* BuildPageDocument(const QString& page, bool plain, const QFont& font, QObject* parent,
                                 const PageLimits& limits)
{
    // Qt builds the document here and lays out nothing until a window shows it: what its layout
    // will cost is bounded on what was built.
    auto* doc = new QTextDocument(parent);
    doc->setUndoRedoEnabled(false);
    doc->setDefaultFont(font);
    if (plain)
        doc->setPlainText(BoundedPlainPage(page, limits));
    else
        doc->setHtml(BoundedPageHtml(page, limits));
    BoundPageDocument(doc, limits);
    return doc;
}

QString BoundedPageHtml(const QString& html, const PageLimits& limits)
{
    return Rewriter(html, limits).run();
}

QString BoundedPlainPage(const QString& text, const PageLimits& limits)
{
    // Each line of a plain page is a paragraph of its own, laid out as in a page.
    QString out;
    bool cut = false;
    int paragraph = 0;
    int run = 0;
    int lines = 1;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = text.at(i);
        const qsizetype width = c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate() ? 2 : 1;
        QString before;
        QString after;
        // Each of these makes a line of the document, as in a page; past the last one the page
        // ends.
        if (isSeparatorOfLines(c) && ++lines > limits.MaxLines) {
            cut = true;
            break;
        }
        if (c == QLatin1Char('\n')) {
            paragraph = run = 0;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r')) {
            run = 0;
            // The line goes on in a new one only where it may break anyway.
            if (++paragraph >= limits.MaxParagraph) {
                after = QStringLiteral("\n");
                paragraph = 0;
            }
        } else {
            if (run >= limits.MaxUnbrokenRun) {
                before = paragraph >= limits.MaxParagraph ? QStringLiteral("\n") : ZeroWidthSpace;
                paragraph = before == ZeroWidthSpace ? paragraph : 0;
                run = 0;
            }
            ++run;
            ++paragraph;
        }
        if (out.size() + before.size() + width + after.size() > limits.MaxOutput) {
            cut = true;
            break;
        }
        out += before;
        out += QStringView(text).mid(i, width);
        out += after;
        i += width;
    }
    if (cut)
        out += QLatin1Char('\n') + CutNote;
    return out;
}

} // namespace tvl
