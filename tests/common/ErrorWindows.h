#pragma once

#include "Frm_Error.h"

#include <QLabel>
#include <QPushButton>
#include <QStringList>

namespace tvl::test {

// Answers every error window with OK and keeps its title, for the life of the object.
struct ErrorWindows {
    ErrorWindows()
    {
        setErrorWindowHandler([this](Frm_Error& w) {
            titles << w.Lbl_ErrorCaption->text();
            w.Cmd_Ok->click();
        });
    }
    ~ErrorWindows() { setErrorWindowHandler({}); }
    QStringList titles;
};

} // namespace tvl::test
