#pragma once

#include <QString>
#include <functional>

namespace tvl {

// The name the "Auto Rename" choice gives a file whose name is already taken: the name is split
// at its first "." into stem and rest, and stem_n.rest (stem_n without a dot) is tried for
// n = 0, 1, 2, ... until taken() says no. notes.txt -> notes_0.txt, README -> README_0,
// a.tar.gz -> a_0.tar.gz. The contents lists and the unpacking of a container share it, so a
// name never lands on an earlier file of the same name.
QString AutoRename(const QString& name, const std::function<bool(const QString&)>& taken);

// The n-th candidate of AutoRename (n >= 0).
QString AutoRenameCandidate(const QString& name, qint64 n);

} // namespace tvl
