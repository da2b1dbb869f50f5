#include "AutoRename.h"

namespace tvl {

QString AutoRenameCandidate(const QString& name, qint64 n)
{
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    const QString suffix = QLatin1Char('_') + QString::number(n);
    if (dot < 0)
        return name + suffix;
    return name.left(dot) + suffix + name.mid(dot);
}

QString AutoRename(const QString& name, const std::function<bool(const QString&)>& taken)
{
    for (qint64 n = 0;; ++n) {
        QString candidate = AutoRenameCandidate(name, n);
        if (!taken(candidate))
            return candidate;
    }
}

} // namespace tvl
