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
