#pragma once

#include <QString>
#include <QStringList>

namespace tvl {

// The options every Qt program takes (with one dash or two). A desktop session restarts a
// program with "-session", and a user may choose a style, a platform or a display: they must
// not be refused.
enum class QtOptionKind {
    None,      // not one of Qt's
    Switch,    // stands alone ("-reverse")
    WithValue, // takes the next argument as its value ("-style fusion")
    WithEquals // carries its value ("-style=fusion")
};
QtOptionKind ClassifyQtOption(const QString& arg);

// The value of Qt's option `name` (without dashes) among Qt's options, the last one counting as
// for Qt; empty when it is not given.
QString QtOptionValue(const QStringList& qtOptions, const char* name);

// The platform the user chose for Qt: the value of a "-platform" option among Qt's options,
// else QT_QPA_PLATFORM; empty when none was chosen.
QString ChosenQtPlatform(const QStringList& qtOptions);

} // namespace tvl
