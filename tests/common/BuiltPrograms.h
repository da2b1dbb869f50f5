#pragma once

#include <QCoreApplication>
#include <QString>

namespace tvl::test {

// The build puts every test beside the programs it starts, so each is found next to the test.
inline QString builtProgram(const char* name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(name);
}

} // namespace tvl::test
