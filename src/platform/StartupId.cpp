#include "StartupId.h"

#include <QStringDecoder>

namespace tvl {

QString StartupIdFromBytes(const QByteArray& utf8)
{
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString id = decode(utf8);
    return !decode.hasError() && StartupIdUsable(id) ? id : QString();
}

bool StartupIdUsable(const QString& id)
{
    // A lone surrogate has no UTF-8 form: the id would change on its way to the server.
    if (id.isEmpty() || !id.isValidUtf16() || id.toUtf8().size() > MaxStartupIdBytes)
        return false;
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
            return false;
    }
    return true;
}

std::optional<quint32> StartupIdTime(const QString& id)
{
    static const QLatin1StringView marker("_TIME");
    const qsizetype at = id.lastIndexOf(marker);
    if (at < 0)
        return std::nullopt;
    const QStringView digits = QStringView(id).mid(at + marker.size());
    // Up to ten digits hold every 32-bit time; no sign, no spaces, no other base.
    if (digits.isEmpty() || digits.size() > 10)
        return std::nullopt;
    quint64 time = 0;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        time = time * 10 + quint64(c.unicode() - u'0');
    }
    if (time == 0 || time > 0xFFFFFFFFULL)
        return std::nullopt;
    return quint32(time);
}

QByteArray StartupRemoveMessage(const QString& id)
{
    QByteArray message("remove: ID=\"");
    for (const char c : id.toUtf8()) {
        if (c == '"' || c == '\\')
            message += '\\';
        message += c;
    }
    message += '"';
    return message;
}

} // namespace tvl
