#pragma once

// Reaching the rows of the two contents lists from a test: through the window's models, by
// position (in the order the list shows) or by identity.

#include "ContentsModel.h"
#include "Frm_Main.h"

#include <QItemSelectionModel>
#include <QTreeView>

namespace tvl::test {

// Adds a row to list 1 as a decryption does (kept unless tag says otherwise).
inline quint64 addImageRow(Frm_Main& w, const QString& name, qint64 size, int tag = 0)
{
    ContentRow row;
    row.Text = name;
    row.Size = size;
    row.Tag = tag;
    return w.contents(1).append(std::move(row));
}

inline quint64 idAt(const Frm_Main& w, int list, int pos)
{
    return w.contents(list).at(pos).id;
}

// The row of that name, 0 when there is none.
inline quint64 findRow(const Frm_Main& w, int list, const QString& name)
{
    for (const ContentRow& row : w.contents(list).rows())
        if (row.Text == name)
            return row.id;
    return 0;
}

// What the list shows in a cell.
inline QString cell(const Frm_Main& w, int list, int pos, int column)
{
    const ContentsModel& m = w.contents(list);
    return m.data(m.index(pos, column)).toString();
}

inline QString cellOf(const Frm_Main& w, int list, quint64 id, int column)
{
    return cell(w, list, w.contents(list).position(id), column);
}

// The check box of a list-0 row as the list shows it.
inline Qt::CheckState checkState(const Frm_Main& w, int pos)
{
    const ContentsModel& m = w.contents(0);
    return Qt::CheckState(m.data(m.index(pos, 0), Qt::CheckStateRole).toInt());
}

inline Qt::CheckState checkStateOf(const Frm_Main& w, quint64 id)
{
    return checkState(w, w.contents(0).position(id));
}

inline void select(Frm_Main& w, int list, quint64 id, bool on = true)
{
    const QModelIndex i = w.contents(list).index(w.contents(list).position(id), 0);
    w.LstView_Contents[size_t(list)]->selectionModel()->select(
        i, (on ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) | QItemSelectionModel::Rows);
}

inline bool isSelected(const Frm_Main& w, int list, quint64 id)
{
    const int pos = w.contents(list).position(id);
    return pos >= 0 && w.LstView_Contents[size_t(list)]->selectionModel()->isRowSelected(pos, QModelIndex());
}

} // namespace tvl::test
