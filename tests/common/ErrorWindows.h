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
            texts << w.Lbl_ErrorText->text();
            w.Cmd_Ok->click();
        });
    }
    ~ErrorWindows() { setErrorWindowHandler({}); }
    QStringList titles;
    QStringList texts;
};

} // namespace tvl::test
