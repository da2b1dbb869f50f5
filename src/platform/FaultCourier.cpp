/*
 * Locates the error reporter beside the executable and starts it through the Shell seam, but only
 * when the path is an executable regular file.
 */
#include "FaultCourier.h"

#include "Shell.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace tvl {

QString FaultCourierPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/fault-courier");
}

bool StartFaultCourier(const QString& program)
{
    const QFileInfo file(program);
    if (!file.isFile() || !file.isExecutable())
        return false;
    return shell().startProgram(file.absoluteFilePath(), {});
}

} // namespace tvl
