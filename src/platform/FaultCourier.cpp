#include "FaultCourier.h"

#include "Shell.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace tvl {

QString FaultCourierPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/fault-courier");
}

bool StartFaultCourier()
{
    const QFileInfo program(FaultCourierPath());
    if (!program.isFile() || !program.isExecutable())
        return false;
    return shell().startProgram(program.absoluteFilePath(), {});
}

} // namespace tvl
