/*
 * Builds the encryption snapshot from plain row vectors and later replays it onto the two models.
 * Taking never touches a model; applying runs inside one list-1 batch, so the appended rows sort
 * once at endBatch rather than on every append.
 */
#include "ContentsSnapshot.h"

#include "AutoRename.h"

namespace tvl {

EncryptSnapshot TakeEncryptSnapshot(const std::vector<ContentRow>& list0,
                                    const std::vector<ContentRow>& list1, const QString& decryptedDir)
{
    EncryptSnapshot s;
    AutoRenamer taken;
    for (const ContentRow& row : list1) {
        if (row.Tag != 0) {
            s.dropped.insert(row.id);
            continue;
        }
        s.kept.push_back({row.Text, decryptedDir + row.Text, true});
        // Each kept name is reserved as its row is met, and all of them before the list-0 loop, so
        // checked rows are renamed around every kept name.
        taken.take(row.Text);
    }
    for (const ContentRow& row : list0) {
        if (!row.Checked)
            continue;
        const QString name = taken.claim(row.Text);
        s.moved.push_back({row.id, name, row.Path, row.Size});
        s.toEncrypt.push_back({name, row.Path, true});
    }
    return s;
}

bool ApplyEncryptSnapshot(const EncryptSnapshot& snapshot, ContentsModel& list0, ContentsModel& list1,
                          const std::function<bool(const MovedRow&)>& copy)
{
    list1.beginBatch();
    bool ok = true;
    // Last to first, as the rows have always arrived in list 1.
    for (auto it = snapshot.moved.rbegin(); it != snapshot.moved.rend(); ++it) {
        if (!copy(*it)) {
            ok = false;
            break;
        }
        ContentRow row;
        row.Text = it->Name;
        row.Size = it->Size;
        list1.append(std::move(row));
        // By identity: a row removed from list 0 meanwhile makes this a no-op.
        list0.remove(it->id);
    }
    if (ok)
        list1.remove(snapshot.dropped);
    list1.endBatch();
    return ok;
}

} // namespace tvl
