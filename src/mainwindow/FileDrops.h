#pragma once

#include <QStringList>

class QDropEvent;

namespace tvl::drops {

// The window only notes where a dropped file is (a contents row) or reads it (an image pane):
// a drag is taken as a copy whatever the source proposed, since a move would let a file manager
// delete the very file, and a drag that can only move is not taken at all.

// The local files a drag carries, when it may be taken as a copy; empty otherwise.
QStringList filesToCopy(const QDropEvent* d);

// While files hang over a target: the cursor promises a copy. False (the event left ignored)
// when the drag carries no local files or cannot be a copy.
bool offerCopy(QDropEvent* d);

// Tells the source at once what became of its files: copied, or nothing done.
void answerDrop(QDropEvent* d, bool taken);

} // namespace tvl::drops
