#include "HelperCommandLine.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tvl {

namespace {

const QChar kField = QLatin1Char('_');
const QChar kCommand = QLatin1Char('~');

bool toReal(const QString& s, double* out)
{
    bool ok = false;
    const double v = s.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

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
    return static_cast<int>(std::nearbyint(std::clamp(v, -1.0e9, 1.0e9)));
}

} // namespace

QString HelperNumber(double v)
{
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        return QString::number(static_cast<qint64>(v));
    return QString::number(v, 'g', 15);
}

QString EncodeHelperCommand(const HelperCommand& c, QString* error)
{
    QStringList fields{c.Kind,
                       c.ByCaption ? QStringLiteral("1") : QStringLiteral("0"),
                       c.Target,
                       HelperNumber(c.X),
                       HelperNumber(c.Y),
                       c.Action,
                       QString::number(c.MoveDelay),
                       QString::number(c.MoveStep),
                       HelperNumber(c.Wait)};
    if (c.HasDrag)
        fields << HelperNumber(c.DragX) << HelperNumber(c.DragY);
    for (const QString& f : fields) {
        if (f.contains(kField) || f.contains(kCommand)) {
            if (error)
                *error = QStringLiteral("The text \"%1\" holds \"_\" or \"~\" and cannot be passed to the "
                                        "tutorial helper.")
                             .arg(f);
            return QString();
        }
    }
    return fields.join(kField);
}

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
    if (f.size() < 9)
        return fail(QStringLiteral("a command needs at least 9 fields"));
    HelperCommand c;
    c.Kind = f[0].toLower();
    double addressing = 0;
    if (!toReal(f[1], &addressing))
        return fail(QStringLiteral("the addressing field is not a number"));
    c.ByCaption = addressing != 0;
    c.Target = f[2];
    c.Action = f[5];
    if (!toReal(f[3], &c.X) || !toReal(f[4], &c.Y) || !toReal(f[8], &c.Wait))
        return fail(QStringLiteral("an offset or the wait is not a number"));
    if (!toInt32(f[6], &c.MoveDelay) || !toInt32(f[7], &c.MoveStep))
        return fail(QStringLiteral("the move delay or step is not a number"));
    if (c.Kind == QLatin1String("m") && c.Action.compare(QLatin1String("ld"), Qt::CaseInsensitive) == 0) {
        if (f.size() < 11 || !toReal(f[9], &c.DragX) || !toReal(f[10], &c.DragY))
            return fail(QStringLiteral("a drag needs its end point"));
        c.HasDrag = true;
    }
    return c;
}

QPoint HelperPoint(const ScreenWindow& w, double x, double y)
{
    const double px = x > 0 ? w.left + x : w.right + x;
    const double py = y > 0 ? w.top + y : w.bottom + y;
    return QPoint(toPixel(px), toPixel(py));
}

} // namespace tvl
