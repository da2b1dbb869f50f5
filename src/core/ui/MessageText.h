#pragma once

#include <QString>

class QFontMetrics;
class QWidget;

namespace tvl {

// A message's text laid out to lines no wider than maxWidth pixels: a wider line breaks at its
// blanks, and a word that is wider on its own (a long file name or path) is shortened in its
// middle, so that both its start and its extension still show.
QString FitMessageLines(const QString& text, const QFontMetrics& fm, int maxWidth);

// The widest line a message box near `near` (or on the primary screen) may hold: the box
// around it, with its icon and margins, then fits on the screen.
int MessageLineLimit(const QWidget* near);

} // namespace tvl
