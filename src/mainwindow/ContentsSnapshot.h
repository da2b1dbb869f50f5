#pragma once

// An encryption in four steps: the window validates, takes a snapshot of the two lists, runs
// the engine on the snapshot's sources, and applies the snapshot to the lists afterwards. The
// snapshot is taken from the rows alone, so whatever the lists go through while the engine lets
// events through, the rows that move and drop are the ones that went into the image.

#include "ContentsModel.h"
#include "Mdl_Container.h"

#include <QSet>
#include <QString>
#include <functional>
#include <vector>

namespace tvl {

// A list-0 row that goes into the image, under the name it is stored with.
struct MovedRow {
    quint64 id = 0; // the list-0 row it comes from
    QString Name;
    QString Path;
    qint64 Size = 0;
};

struct EncryptSnapshot {
    // The engine's input: the checked rows of list 0 and the kept rows of list 1, each in list
    // order.
    std::vector<ContentsSource> toEncrypt;
    std::vector<ContentsSource> kept;
    // The rows of list 0 that move into list 1 once the image is written.
    std::vector<MovedRow> moved;
    // The flagged rows of list 1, dropped once the image is written.
    QSet<quint64> dropped;
};

// The snapshot of the rows as they are. A kept list-1 row keeps its name; a checked list-0 row
// whose name a kept row (or an earlier checked row) already has gets the auto-rename name, so
// that no file of the image overwrites another. decryptedDir ends with "/" and holds the files
// of list 1.
EncryptSnapshot TakeEncryptSnapshot(const std::vector<ContentRow>& list0,
                                    const std::vector<ContentRow>& list1, const QString& decryptedDir);

// Moves the encrypted rows from list 0 into list 1, each once copy has put its file into the
// working folder, and drops the flagged rows of list 1. A list-0 row removed meanwhile still
// arrives in list 1 (its file is in the image); a flagged row removed meanwhile is not there to
// drop. False when a copy failed: that row and the ones after it stay in list 0 and nothing is
// dropped.
bool ApplyEncryptSnapshot(const EncryptSnapshot& snapshot, ContentsModel& list0, ContentsModel& list1,
                          const std::function<bool(const MovedRow&)>& copy);

} // namespace tvl
