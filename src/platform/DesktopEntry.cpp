/*
 * Writes and reads desktop-entry text: values escaped for the file, Exec lines built from a
 * program path and read back to that path, a whole "[Desktop Entry]" group assembled from ordered
 * keys, and the default handler looked up in a mimeapps.list text. desktopExecLine builds on
 * desktopExecArgument, and desktopExecProgram first undoes the file-level escaping with
 * desktopEntryUnescape, then strips quotes and "%%". The runner for the cache programs is one
 * file-wide function object that setDesktopCommandRunner replaces and desktopCommandRunner hands
 * out.
 */
#include "DesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <algorithm>

namespace tvl {

namespace {

// Empty until setDesktopCommandRunner stores a runner; desktopCommandRunner tests it on every
// call.
DesktopCommandRunner g_runner;

QString withoutTrailingSlash(QString path)
{
    // The size check keeps a lone "/" as the root; "/home/u//" becomes "/home/u".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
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
        // Only a blank at the very first position becomes "\s": "  a" is written "\s a", since
        // blanks after the first character are not trimmed by the reader.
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

QString desktopExecArgument(const QString& argument, ExecQuoting quoting)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#`()=");
    // Quotes are used for Always, for an empty argument (which would otherwise vanish from the
    // line) and for any reserved character: "/usr/bin/tv" stays bare, "/opt/my app/tv" is quoted.
    const bool quote =
        quoting == ExecQuoting::Always || argument.isEmpty() ||
        std::any_of(argument.begin(), argument.end(), [](QChar c) { return reserved.contains(c); });
    if (!quote)
        return QString(argument).replace(QLatin1Char('%'), QStringLiteral("%%"));
    QString out = QStringLiteral("\"");
    for (const QChar c : argument) {
        // The backslash goes in before the character, and "%" is still doubled after this check:
        // a"b%c becomes "a\"b%%c" with the surrounding quotes.
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            out += QLatin1Char('%');
        out += c;
    }
    out += QLatin1Char('"');
    return out;
}

QString desktopExecLine(const QString& program, ExecQuoting quoting)
{
    // %F lets the launcher pass any number of files to the program.
    return desktopExecArgument(program, quoting) + QStringLiteral(" %F");
}

QString desktopEntryUnescape(const QString& fileValue)
{
    QString value;
    value.reserve(fileValue.size());
    for (qsizetype i = 0; i < fileValue.size(); ++i) {
        QChar c = fileValue.at(i);
        // A backslash as the last character stays a literal backslash; any escaped character other
        // than s, n, t and r gives itself, so "\\" reads as one backslash.
        if (c == QLatin1Char('\\') && i + 1 < fileValue.size()) {
            const QChar n = fileValue.at(++i);
            c = n == QLatin1Char('s')   ? QLatin1Char(' ')
                : n == QLatin1Char('n') ? QLatin1Char('\n')
                : n == QLatin1Char('t') ? QLatin1Char('\t')
                : n == QLatin1Char('r') ? QLatin1Char('\r')
                                        : n;
        }
        value += c;
    }
    return value;
}

QString desktopExecProgram(const QString& fileValue)
{
    const QString value = desktopEntryUnescape(fileValue);
    QString program;
    // Only a leading double quote starts quoted mode, which ends at the next unescaped quote;
    // otherwise the program ends at the first blank. Example: "\"/opt/my app/tv\" %F" gives
    // /opt/my app/tv.
    const bool quoted = value.startsWith(QLatin1Char('"'));
    for (qsizetype i = quoted ? 1 : 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (quoted ? c == QLatin1Char('"') : c == QLatin1Char(' '))
            break;
        // In quoted mode a backslash takes the next character as it is, so an escaped quote does
        // not end the program; "%%" becomes one "%" in either mode, and a lone "%" is kept.
        if (quoted && c == QLatin1Char('\\') && i + 1 < value.size())
            program += value.at(++i);
        else if (c == QLatin1Char('%') && i + 1 < value.size() && value.at(i + 1) == QLatin1Char('%'))
            program += value.at(++i);
        else
            program += c;
    }
    return program;
}

QByteArray desktopEntryText(const DesktopKeys& keys)
{
    QByteArray out = "[Desktop Entry]\n";
    // Keys go in as given and in the given order; only the values are escaped.
    for (const auto& [key, value] : keys)
        out += key.toUtf8() + '=' + desktopEntryEscape(value).toUtf8() + '\n';
    return out;
}

QString mimeAppsDefault(const QByteArray& mimeAppsText, const QString& mimeType)
{
    // The raw value is split on ";" and the first non-blank entry wins: " ;a.desktop;b.desktop"
    // gives "a.desktop".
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
    // A missing or unreadable file gives "", the same as a file that names no default.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return mimeAppsDefault(f.readAll(), mimeType);
}

DesktopCommandRunner desktopCommandRunner()
{
    if (g_runner)
        return g_runner;
    // Without an installed runner, a runner that starts nothing and reports false is returned, so
    // callers can always call the result.
    return [](const QString&, const QStringList&) { return false; };
}

void setDesktopCommandRunner(DesktopCommandRunner runner)
{
    // Passing an empty function brings back the do-nothing runner.
    g_runner = std::move(runner);
}

} // namespace tvl
