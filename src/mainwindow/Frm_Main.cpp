#include "Frm_Main.h"

#include "Prompter.h"

namespace tvl {

Frm_Main::Frm_Main(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Frm_Main"));
    setWindowTitle(programTitle());
    resize(800, 600);
}

} // namespace tvl
