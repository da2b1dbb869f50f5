/*
 * Turns the tutorial's key notation into a list of KeyStroke values, maps single characters to X
 * keysyms, and escapes plain text so that the notation types it back unchanged. ParseKeyNotation
 * checks the length, then a recursive Parser walks the text as UCS-4 code points. Its item method
 * reads leading modifiers and then one key, a brace name or a parenthesized group, and the group's
 * inner items inherit those modifiers. Its braces method resolves a single character, a U+ code
 * point or a name from namedKeys, with an optional repeat count. Every stroke passes through
 * stroke, and the first failure stops the parse with its reason kept in error.
 */
#include "KeyNotation.h"

#include <QHash>

#include <X11/keysym.h>

namespace tvl {

namespace {

// The characters EscapeKeyText puts in braces; "~" is among them but never reaches that test,
// because the code-point branch takes it first.
const QString kSpecial = QStringLiteral("+^%~(){}[]");

// Each "(" is one level of the parser's recursion: a command line from elsewhere must not be
// able to run it off the stack. The lessons nest two levels at most and type paths of a few
// hundred characters, escaped.
constexpr int kMaxGroupDepth = 32;
// Counted in UTF-16 units (QString::size), and checked before any parsing is done.
constexpr qsizetype kMaxNotationLength = 65536;

// Built once, on the first call; the keys are upper case because braces looks names up after
// toUpper, so "{enter}" and "{Enter}" are the same key. Several aliases share one keysym.
const QHash<QString, quint32>& namedKeys()
{
    static const QHash<QString, quint32> keys = [] {
        QHash<QString, quint32> k{
            {QStringLiteral("ENTER"), XK_Return},
            {QStringLiteral("TAB"), XK_Tab},
            {QStringLiteral("ESC"), XK_Escape},
            {QStringLiteral("ESCAPE"), XK_Escape},
            {QStringLiteral("BACKSPACE"), XK_BackSpace},
            {QStringLiteral("BS"), XK_BackSpace},
            {QStringLiteral("BKSP"), XK_BackSpace},
            {QStringLiteral("DELETE"), XK_Delete},
            {QStringLiteral("DEL"), XK_Delete},
            {QStringLiteral("INSERT"), XK_Insert},
            {QStringLiteral("INS"), XK_Insert},
            {QStringLiteral("HOME"), XK_Home},
            {QStringLiteral("END"), XK_End},
            {QStringLiteral("PGUP"), XK_Page_Up},
            {QStringLiteral("PGDN"), XK_Page_Down},
            {QStringLiteral("UP"), XK_Up},
            {QStringLiteral("DOWN"), XK_Down},
            {QStringLiteral("LEFT"), XK_Left},
            {QStringLiteral("RIGHT"), XK_Right},
            {QStringLiteral("BREAK"), XK_Break},
            {QStringLiteral("CAPSLOCK"), XK_Caps_Lock},
            {QStringLiteral("NUMLOCK"), XK_Num_Lock},
            {QStringLiteral("SCROLLLOCK"), XK_Scroll_Lock},
            {QStringLiteral("HELP"), XK_Help},
            {QStringLiteral("PRTSC"), XK_Print},
            {QStringLiteral("ADD"), XK_KP_Add},
            {QStringLiteral("SUBTRACT"), XK_KP_Subtract},
            {QStringLiteral("MULTIPLY"), XK_KP_Multiply},
            {QStringLiteral("DIVIDE"), XK_KP_Divide},
        };
        // F1 to F16 rely on the X function-key keysyms being consecutive: "F12" gets XK_F1 + 11.
        for (int i = 1; i <= 16; ++i)
            k.insert(QStringLiteral("F%1").arg(i), XK_F1 + quint32(i - 1));
        return k;
    }();
    return keys;
}

// Passed by value into item, so the modifiers gathered before one key or group do not carry over
// to the next item.
struct Modifiers {
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool any() const { return shift || control || alt; }
};

KeyStroke stroke(quint32 keysym, const Modifiers& m)
{
    // With Control or Alt a letter names its key ("%C" is Alt+C); Shift only when asked for.
    if ((m.control || m.alt) && keysym >= XK_A && keysym <= XK_Z)
        keysym += XK_a - XK_A;
    // Uppercase letters without Control or Alt, and every non-letter, pass through unchanged;
    // shift is set only by "+".
    return KeyStroke{keysym, m.shift, m.control, m.alt};
}

// The text is held as UCS-4, so a character outside the BMP is one element. m_i is the cursor that
// item and braces both advance, and m_depth counts the groups open at that moment.
class Parser {
public:
    explicit Parser(const QString& t) : m_t(t.toUcs4()) {}

    // Each top-level item starts with no modifiers and outside any group. Empty text succeeds with
    // no strokes, and strokes appended before a failure are left in out for the caller to drop.
    bool run(QList<KeyStroke>* out)
    {
        while (m_i < m_t.size()) {
            if (!item(Modifiers(), out, false))
                return false;
        }
        return true;
    }
    // Empty until fail sets it; only the first reason is kept, because every caller returns at
    // once.
    QString error;

private:
    bool fail(const QString& why)
    {
        error = why;
        return false;
    }

    // One key, brace name or group, with the modifiers that came before it. `inGroup`: ")" ends.
    bool item(Modifiers mods, QList<KeyStroke>* out, bool inGroup)
    {
        for (;;) {
            // item is entered only with text left, so the end can be reached here only after at
            // least one modifier, as in "abc^".
            if (m_i >= m_t.size())
                return fail(QStringLiteral("a modifier key has nothing to act on"));
            const char32_t c = m_t[m_i];
            // Repeats do no harm: "++a" is still Shift+a.
            if (c == U'+' || c == U'^' || c == U'%') {
                (c == U'+' ? mods.shift : c == U'^' ? mods.control : mods.alt) = true;
                ++m_i;
                continue;
            }
            break;
        }
        const char32_t c = m_t[m_i];
        // Inner items get a copy of the modifiers, so "+(ab)" gives Shift+a and Shift+b, and each
        // inner item may add its own. "()" yields nothing and succeeds.
        if (c == U'(') {
            if (m_depth >= kMaxGroupDepth)
                return fail(QStringLiteral("groups \"( )\" are nested deeper than %1").arg(kMaxGroupDepth));
            ++m_depth;
            ++m_i;
            while (m_i < m_t.size() && m_t[m_i] != U')') {
                if (!item(mods, out, true))
                    return false;
            }
            if (m_i >= m_t.size())
                return fail(QStringLiteral("a group \"(\" is not closed"));
            ++m_i;
            --m_depth;
            return true;
        }
        // Inside a group the loop above stops on ")", so one reaches item only after a modifier,
        // as in "(+)"; at top level it is unmatched.
        if (c == U')')
            return fail(inGroup ? QStringLiteral("a modifier key has nothing to act on")
                                : QStringLiteral("\")\" without \"(\""));
        if (c == U'}')
            return fail(QStringLiteral("\"}\" without \"{\""));
        if (c == U'{')
            return braces(mods, out);
        // The cursor moves past the character before it is appended. A character that
        // KeysymForChar maps to 0 is still appended, with keysym 0.
        ++m_i;
        if (c == U'~') {
            out->append(stroke(XK_Return, mods));
            return true;
        }
        out->append(stroke(KeysymForChar(c), mods));
        return true;
    }

    // The search starts one past the character after "{", so the body's first character may itself
    // be "}". "{}}" gives the body "}", "{{}" gives "{", and "{}" alone finds no close and fails.
    bool braces(const Modifiers& mods, QList<KeyStroke>* out)
    {
        // "{}}" and "{{}": a brace as the character itself.
        qsizetype close = -1;
        for (qsizetype j = m_i + 2; j < m_t.size(); ++j) {
            if (m_t[j] == U'}') {
                close = j;
                break;
            }
        }
        if (close < 0)
            return fail(QStringLiteral("\"{\" is not closed"));
        const QString body =
            QString::fromUcs4(reinterpret_cast<const char32_t*>(m_t.constData()) + m_i + 1, close - m_i - 1);
        m_i = close + 1;
        QString name = body;
        int count = 1;
        // "{TAB 3}" gives the name TAB and a count of 3. A blank at the start does not split, so
        // "{ }" types a space. "{a b c}" fails because "c" is no number, and a count of 0 appends
        // nothing.
        const qsizetype space = body.lastIndexOf(QLatin1Char(' '));
        if (space > 0) {
            bool ok = false;
            count = body.mid(space + 1).toInt(&ok);
            if (!ok || count < 0 || count > 1000)
                return fail(QStringLiteral("\"{%1}\" has no valid repeat count").arg(body));
            name = body.left(space);
        }
        quint32 keysym = 0;
        const QList<uint> chars = name.toUcs4();
        if (chars.size() == 1) {
            // "{~}" is the literal tilde, not Enter; "{+}" and "{(}" go through KeysymForChar like
            // any character.
            keysym = chars[0] == U'~' ? quint32(XK_asciitilde) : KeysymForChar(chars[0]);
        } else if (name.startsWith(QLatin1String("U+"), Qt::CaseInsensitive)) {
            bool ok = false;
            // Hex after "U+": "{U+005F}" gives 0x5F. Zero and values above the Unicode range are
            // refused, and control characters come back as 0 from KeysymForChar, so they fail
            // below.
            const uint cp = name.mid(2).toUInt(&ok, 16);
            if (!ok || cp == 0 || cp > 0x10FFFF)
                return fail(QStringLiteral("\"{%1}\" is no character").arg(body));
            keysym = KeysymForChar(cp);
        } else {
            keysym = namedKeys().value(name.toUpper(), 0);
        }
        if (keysym == 0)
            return fail(QStringLiteral("\"{%1}\" names no key").arg(body));
        for (int i = 0; i < count; ++i)
            out->append(stroke(keysym, mods));
        return true;
    }

    QList<uint> m_t;
    qsizetype m_i = 0;
    int m_depth = 0;
};

} // namespace

// Printable Latin-1 code points are their own keysyms ("é" gives 0xE9). Other code points use X's
// Unicode keysym form 0x01000000 + code point ("€" gives 0x010020AC). Newline and carriage return
// both give Return.
quint32 KeysymForChar(char32_t c)
{
    if (c == U'\n' || c == U'\r')
        return XK_Return;
    if (c == U'\t')
        return XK_Tab;
    if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF))
        return quint32(c);
    if (c < 0x20 || c == 0x7F || c > 0x10FFFF)
        return 0;
    return 0x01000000u | quint32(c);
}

std::optional<QList<KeyStroke>> ParseKeyNotation(const QString& text, QString* error)
{
    if (text.size() > kMaxNotationLength) {
        if (error)
            *error = QStringLiteral("the keys are longer than %1 characters").arg(kMaxNotationLength);
        return std::nullopt;
    }
    Parser p(text);
    QList<KeyStroke> out;
    if (!p.run(&out)) {
        if (error)
            *error = p.error;
        return std::nullopt;
    }
    return out;
}

// Works on UTF-16 units, and surrogate halves pass through unchanged. "a+b_c" becomes
// "a{+}b{U+005F}c", "(x)" becomes "{(}x{)}", and toUpper leaves the hex digits in upper case.
QString EscapeKeyText(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        if (c == QLatin1Char('_') || c == QLatin1Char('~'))
            out += QStringLiteral("{U+%1}").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
        else if (kSpecial.contains(c))
            out += QLatin1Char('{') + c + QLatin1Char('}');
        else
            out += c;
    }
    return out;
}

} // namespace tvl
