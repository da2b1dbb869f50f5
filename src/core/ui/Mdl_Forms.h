#pragma once

#include <QString>

class QWidget;

// The shared helpers that need widgets; the others are in the engine's Mdl_Main.h.

namespace tvl {

// True when a top-level window of this exact object name exists (case-sensitive), shown or
// not: a window counts as loaded from its creation until it is destroyed.
bool IsFormLoaded(const QString& FormName);
// That window, or null.
QWidget* FindForm(const QString& FormName);
// Raises the window and gives it the focus.
void TakeFocus(QWidget* w);

// Lets the engine see the primary screen's size (the defaults of AgentLeft and AgentTop).
// Called once by each program after its QApplication exists.
void installScreenSizeHook();

} // namespace tvl
