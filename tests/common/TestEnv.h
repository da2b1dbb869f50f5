#pragma once

#include "AppPaths.h"

#include <QTemporaryDir>

namespace tvl::test {

// Points AppPaths at a fresh temporary folder for the life of the object (the program data
// folder stays the shipped one unless one is given) and creates the user folders.
class TestEnv {
public:
    explicit TestEnv(const QString& programDir = QString())
    {
        AppPaths::setOverride(m_dir.path(), programDir);
        AppPaths::ensureUserDirs();
    }
    ~TestEnv() { AppPaths::clearOverride(); }
    QString root() const { return m_dir.path(); }
    QString path(const QString& rel) const { return m_dir.path() + QLatin1Char('/') + rel; }

private:
    QTemporaryDir m_dir;
};

} // namespace tvl::test
