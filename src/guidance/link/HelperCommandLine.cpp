/*
 * Encodes and decodes the text lines exchanged with the helper. A line is a fast-forward flag
 * followed by commands, each ended by "~"; a command is nine or eleven fields joined by "_", and
 * any literal "_" or "~" inside a field is written as "{U+005F}" or "{U+007E}".
 * EncodeHelperCommand and HelperCommandLine build lines; ParseHelperCommandLine and
 * ParseHelperCommand take them apart and check every numeric field with toReal or toInt32.
 * HelperOffsetsInDevicePixels parses each "m" command, rescales its offsets and encodes it again.
 * HelperPoint then turns such an offset into a screen point measured from one edge of a window.
 */
#include "HelperCommandLine.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tvl {

namespace {

const QChar kField = QLatin1Char('_');
const QChar kCommand = QLatin1Char('~');
constexpr char kEscapedField[] = "{U+005F}";
constexpr char kEscapedCommand[] = "{U+007E}";

// Surrounding spaces are allowed, but NaN and infinities are rejected. On failure *out is left
// untouched.
bool toReal(const QString& s, double* out)
{
    bool ok = false;
    const double v = s.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

// The range is checked before rounding. nearbyint uses the current rounding mode, by default to
// nearest with ties to even, so "2.5" gives 2 and "3.5" gives 4.
bool toInt32(const QString& s, qint32* out)
{
    double v = 0;
    if (!toReal(s, &v) || v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
        return false;
    *out = static_cast<qint32>(std::nearbyint(v));
    return true;
}

// Whole pixels, with the screen's range as the limit so no coordinate can overflow later.
int toPixel(double v)
{
    // Values are clamped to ±1e9 before rounding, so any finite result fits in an int.
    return static_cast<int>(std::nearbyint(std::clamp(v, -1.0e9, 1.0e9)));
}

} // namespace

QString HelperNumber(double v)
{
    // Integral values below 1e15 in magnitude are written without a decimal point: 3.0 becomes
    // "3". Others use up to 15 significant digits: 2.5 stays "2.5".
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        return QString::number(static_cast<qint64>(v));
    return QString::number(v, 'g', 15);
}

QString EscapeHelperField(const QString& text)
{
    QString out = text;
    out.replace(kField, QLatin1String(kEscapedField)).replace(kCommand, QLatin1String(kEscapedCommand));
    return out;
}

QString UnescapeHelperField(const QString& text)
{
    // Text with no "{U+" in any letter case is returned as it is, without replacing anything.
    if (!text.contains(QLatin1String("{U+"), Qt::CaseInsensitive))
        return text;
    QString out = text;
    // Matching ignores case, so "{u+005f}" also decodes to "_".
    out.replace(QLatin1String(kEscapedField), QString(kField), Qt::CaseInsensitive)
        .replace(QLatin1String(kEscapedCommand), QString(kCommand), Qt::CaseInsensitive);
    return out;
}

QString EscapeHelperKeys(const QString& keys)
{
    // In the key notation "{U+005F}" and "{U+007E}" already type the two characters, so the
    // helper's key reader needs no second decoding; a bare "~" is Enter there.
    static const QRegularExpression braced(QStringLiteral("\\{([~_])( [0-9]+)?\\}"));
    QString out;
    qsizetype at = 0;
    // Braced "{~}" and "{_}" forms, with an optional repeat count, become "{U+007E}" and
    // "{U+005F}" with the count kept: "{~ 3}" becomes "{U+007E 3}".
    for (auto it = braced.globalMatch(keys); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += keys.mid(at, m.capturedStart() - at);
        out += (m.captured(1) == QLatin1String("~") ? QStringLiteral("{U+007E") : QStringLiteral("{U+005F")) +
               m.captured(2) + QLatin1Char('}');
        at = m.capturedEnd();
    }
    out += keys.mid(at);
    // Runs after the braced forms are rewritten, so it sees only bare characters: "a~b_c" becomes
    // "a{ENTER}b{U+005F}c".
    out.replace(kCommand, QLatin1String("{ENTER}")).replace(kField, QLatin1String(kEscapedField));
    return out;
}

QString EncodeHelperCommand(const HelperCommand& c, QString* error)
{
    // For key commands ("k" in any case) the action is escaped in key notation; every other field
    // uses field escaping.
    const bool keys = c.Kind.compare(QLatin1String("k"), Qt::CaseInsensitive) == 0;
    QStringList fields{EscapeHelperField(c.Kind),
                       c.ByCaption ? QStringLiteral("1") : QStringLiteral("0"),
                       EscapeHelperField(c.Target),
                       HelperNumber(c.X),
                       HelperNumber(c.Y),
                       keys ? EscapeHelperKeys(c.Action) : EscapeHelperField(c.Action),
                       QString::number(c.MoveDelay),
                       QString::number(c.MoveStep),
                       HelperNumber(c.Wait)};
    if (c.HasDrag)
        fields << HelperNumber(c.DragX) << HelperNumber(c.DragY);
    // Encoding cannot fail, so a given error string is only cleared.
    if (error)
        error->clear();
    return fields.join(kField);
}

// Every command, including the last, is followed by "~". true with ["a", "b"] gives "True~a~b~".
QString HelperCommandLine(bool fastForward, const QStringList& commands)
{
    QString line = fastForward ? QStringLiteral("True") : QStringLiteral("False");
    line += kCommand;
    for (const QString& c : commands)
        line += c + kCommand;
    return line;
}

ParsedHelperLine ParseHelperCommandLine(const QString& line)
{
    ParsedHelperLine out;
    const QStringList parts = line.split(kCommand);
    const QString flag = parts.value(0).trimmed();
    double n = 0;
    out.FastForward =
        flag.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || (toReal(flag, &n) && n != 0);
    // The first part is the flag and the last part is whatever follows the final "~", so both are
    // skipped. "True~a~b~" splits into ["True", "a", "b", ""] and yields a and b.
    for (qsizetype i = 1; i + 1 < parts.size(); ++i)
        out.Commands << parts[i];
    return out;
}

std::optional<HelperCommand> ParseHelperCommand(const QString& text, QString* error)
{
    const QStringList f = text.split(kField);
    auto fail = [&](const QString& why) -> std::optional<HelperCommand> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // Fields beyond the ninth are read only for a drag; otherwise they are ignored.
    if (f.size() < 9)
        return fail(QStringLiteral("a command needs at least 9 fields"));
    HelperCommand c;
    // The kind is lowercased, so "K" and "M" are handled the same as "k" and "m" below.
    c.Kind = UnescapeHelperField(f[0]).toLower();
    double addressing = 0;
    if (!toReal(f[1], &addressing))
        return fail(QStringLiteral("the addressing field is not a number"));
    c.ByCaption = addressing != 0;
    c.Target = UnescapeHelperField(f[2]);
    // Keys stay in the key notation, which reads the escapes itself.
    c.Action = c.Kind == QLatin1String("k") ? f[5] : UnescapeHelperField(f[5]);
    if (!toReal(f[3], &c.X) || !toReal(f[4], &c.Y) || !toReal(f[8], &c.Wait))
        return fail(QStringLiteral("an offset or the wait is not a number"));
    if (!toInt32(f[6], &c.MoveDelay) || !toInt32(f[7], &c.MoveStep))
        return fail(QStringLiteral("the move delay or step is not a number"));
    // Only an "m" command whose action is "ld" in any case needs the tenth and eleventh fields,
    // which give the drag's end point.
    if (c.Kind == QLatin1String("m") && c.Action.compare(QLatin1String("ld"), Qt::CaseInsensitive) == 0) {
        if (f.size() < 11 || !toReal(f[9], &c.DragX) || !toReal(f[10], &c.DragY))
            return fail(QStringLiteral("a drag needs its end point"));
        c.HasDrag = true;
    }
    return c;
}

QStringList HelperOffsetsInDevicePixels(const QStringList& commands, double factor)
{
    // A factor of 1 returns the input unchanged, without parsing it.
    if (factor == 1.0)
        return commands;
    QStringList out;
    for (const QString& text : commands) {
        std::optional<HelperCommand> c = ParseHelperCommand(text);
        // Commands that fail to parse and commands other than "m" are passed on as they are.
        if (!c || c->Kind != QLatin1String("m")) {
            out << text;
            continue;
        }
        // The sign stays (it chooses the edge), and so does 0 (the far edge itself).
        auto scaled = [factor](double v) {
            // Rounds to whole pixels and keeps a positive offset at least 1: with factor 1.5, 10
            // becomes 15, 0.4 becomes 1, and 0.2, which rounds to 0, is raised to 1.
            const double r = double(std::lround(v * factor));
            return v > 0 ? std::max(r, 1.0) : r;
        };
        c->X = scaled(c->X);
        c->Y = scaled(c->Y);
        c->DragX = scaled(c->DragX);
        c->DragY = scaled(c->DragY);
        // Encoded again with the same field layout; the drag fields are written only when HasDrag
        // is set.
        out << EncodeHelperCommand(*c);
    }
    return out;
}

QPoint HelperPoint(const ScreenWindow& w, double x, double y)
{
    // A positive offset counts from the left or top edge; zero or a negative offset counts from
    // the right or bottom. With left 100 and right 500, x 20 gives 120, x -20 gives 480 and x 0
    // gives 500.
    const double px = x > 0 ? w.left + x : w.right + x;
    const double py = y > 0 ? w.top + y : w.bottom + y;
    return QPoint(toPixel(px), toPixel(py));
}

} // namespace tvl
