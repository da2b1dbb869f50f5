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

QString AutoRenamer::claim(const QString& name)
{
    return claim(name, {});
}

QString AutoRenamer::claim(const QString& name, const std::function<bool(const QString&)>& alsoTaken)
{
    auto taken = [&](const QString& n) { return m_taken.contains(n) || (alsoTaken && alsoTaken(n)); };
    if (!m_taken.contains(name)) {
        m_taken.insert(name);
        return name;
    }
    // A candidate "stem_n.rest" comes from one name only, so each taken name is stepped over by
    // at most one counter: the work over all claims stays linear.
    qint64& n = m_next[name];
    for (;; ++n) {
        QString candidate = AutoRenameCandidate(name, n);
        if (!taken(candidate)) {
            ++n;
            m_taken.insert(candidate);
            return candidate;
        }
    }
}

} // namespace tvl
