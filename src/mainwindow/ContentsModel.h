#pragma once

// The rows of the two contents lists. The models hold them; the window's two list views only
// show them. Everything that reads or changes a row (adding, checking, flagging, the space
// labels, sessions, the three operations, extraction) goes through a model, never through the
// views' items.

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

namespace tvl {

// One row of either list. Which fields a list uses: list 0 (to be encrypted) Text, Size, Path,
// Checked; list 1 (in the encrypted image) Text, Size, Tag, Extracted.
struct ContentRow {
    // Given by the model when the row enters it and never reused. Boxes and dialogs let events
    // through, and those can remove or replace rows: whoever waits on one keeps identities and
    // looks the rows up again afterwards.
    quint64 id = 0;
    QString Text;           // the file name shown and stored in the image
    qint64 Size = 0;        // bytes
    QString Path;           // list 0: the source file
    bool Checked = true;    // list 0: goes into the next encryption
    int Tag = 0;            // list 1: 0 keep, 1 drop at the next encryption ("To be removed")
    bool Extracted = false; // list 1: copied out at least once ("Yes")
    QIcon SmallIcon;
};

// What a row takes of the image: its bytes, its name and the two 4-byte length fields of its
// record in the contents container.
qint64 RowSpace(const ContentRow& row);

class ContentsModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    // The columns as the lists show them (their titles, texts and sorting are one table in
    // ContentsModel.cpp).
    enum Column { ColName = 0, ColSize = 1, ColPath = 2, ColState = 2, ColExtracted = 3 };

    // list 0 shows File, Size, Path with check boxes; list 1 File, Size, State, Extracted.
    explicit ContentsModel(int list, QObject* parent = nullptr);
    int list() const { return m_list; }

    // ---- Reading ----
    int count() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.empty(); }
    // In the order the list shows them.
    const std::vector<ContentRow>& rows() const { return m_rows; }
    const ContentRow& at(int pos) const { return m_rows[size_t(pos)]; }
    // The row's position, -1 when it has gone.
    int position(quint64 id) const;
    // The row of that identity, nullptr when it has gone. Valid until the next change.
    const ContentRow* find(quint64 id) const;
    bool hasName(const QString& name) const;
    QStringList names() const;

    // ---- Changing ----
    // Adds the row (at its sorted place while the list is sorted, else at the end) and returns
    // its new identity; an identity the row brings is replaced.
    quint64 append(ContentRow row);
    bool remove(quint64 id);
    // Removes every row whose identity is in ids; the number removed.
    int remove(const QSet<quint64>& ids);
    void clear();
    bool setChecked(quint64 id, bool checked);
    bool setTag(quint64 id, int tag);
    bool setExtracted(quint64 id);
    bool setSize(quint64 id, qint64 size);
    void setIcon(int pos, const QIcon& icon);

    // While on, the rows stay sorted by the column and order of the latest sort (by name at
    // first). The list views turn it on and off together with their sorting.
    void setKeepSorted(bool on);
    bool keepSorted() const { return m_keepSorted; }
    // Many rows at once: rows appended meanwhile go to the end, and one sort follows at the end.
    void beginBatch();
    void endBatch();

    // ---- The views' side ----
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

signals:
    // A row's check mark changed, by the user or by the program.
    void checkChanged();

private:
    bool lessThan(const ContentRow& a, const ContentRow& b) const;
    void sortRows();
    void changed(int pos, int role);
    // Sets one field of the row of that identity and tells the views; false when it has gone.
    template <typename T> bool setField(quint64 id, T ContentRow::*field, T value, int role);

    int m_list;
    std::vector<ContentRow> m_rows;
    // Where each identity is: made on the first lookup after rows were added, removed or moved,
    // so looking rows up by identity stays constant-time in long lists.
    mutable QHash<quint64, int> m_positions;
    bool m_keepSorted = false;
    int m_batch = 0;
    int m_sortColumn = ColName;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

} // namespace tvl
