#pragma once

#include <QString>

namespace tvl {

// The error reporter program, which sits beside tarvelon.
QString FaultCourierPath();
// Starts it without arguments through the Shell seam. A reporter that is not there is not
// reported (false, nothing shown).
bool StartFaultCourier(const QString& program = FaultCourierPath());

} // namespace tvl
