/*
 * Holds the rows of one of the window's two contents lists as a Qt table model. Each row carries
 * an identity from a run-wide counter, and every lookup goes through a hash from identity to
 * position. That hash is cleared on each structural change and rebuilt on the next lookup. The
 * columns, their texts and their sort orders come from one table per list. Sorting and kept-sorted
 * insertion use a natural name order of words and numbers. Persistent indexes are moved by
 * identity when rows are reordered, and batches put off re-sorting until their outermost end.
 */
#include "ContentsModel.h"

#include "MainServices.h"
#include "TextCodec.h"

#include <QCollator>
#include <QHash>
#include <algorithm>
#include <span>

namespace tvl {

namespace {

// Identities are unique in the whole run, so a row that moved to the other list can never be
// taken for the one it came from.
quint64 g_nextRowId = 1;

// A list's columns: the title, what a row shows there, and how rows sort by it. A new column is
// one line here (and its field in ContentRow).
struct ColumnDef {
    const char* title;
    // What a row shows in the column for Qt::DisplayRole.
    QString (*text)(const ContentRow&);
    // A strict ordering used both by sort() and by the sorted insertion in append().
    bool (*less)(const ContentRow&, const ContentRow&);
};

// Shown as VisibleText, so characters in a name cannot hide or reverse the text around it.
QString nameText(const ContentRow& r)
{
    return VisibleText(r.Text);
}
// Names and paths sort as a file manager shows them: the name before its extension first, then
// the extension; letters whatever their case, numbers by value ("file2" before "file10"), and
// blanks and punctuation weighing less than letters and digits: they only end a word or a
// number, so "w 2 x.bin" sorts between "w1.txt" and "w3.txt", "a.txt" before "ab.txt" and
// "notes.txt" before "notes_0.txt". Names that are alike in all that keep one fixed order. The
// numbers and the blanks are handled here: the collator's own numeric and punctuation modes
// are missing from some builds.
bool isBlankOrPunctuation(QChar c)
{
    return c.isSpace() || c.isPunct();
}

// The words and numbers of a name, one after the other.
class NameRuns {
public:
    // Only a view is kept: the string must outlive the NameRuns.
    explicit NameRuns(QStringView s) : m_s(s) {}

    // Moves to the next word or number; false after the last one.
    bool next()
    {
        // Blanks and punctuation are stepped over and never belong to a run.
        while (m_at < m_s.size() && isBlankOrPunctuation(m_s[m_at]))
            ++m_at;
        if (m_at >= m_s.size())
            return false;
        const qsizetype from = m_at;
        m_number = m_s[from].isDigit();
        // A run ends at a separator or where digits change to non-digits or back, so "file10b"
        // gives "file", "10", "b".
        while (m_at < m_s.size() && !isBlankOrPunctuation(m_s[m_at]) && m_s[m_at].isDigit() == m_number)
            ++m_at;
        qsizetype first = from;
        // Leading zeros change no value.
        while (m_number && first + 1 < m_at && m_s[first].digitValue() == 0)
            ++first;
        m_run = m_s.mid(first, m_at - first);
        return true;
    }
    bool isNumber() const { return m_number; }
    QStringView run() const { return m_run; }

private:
    QStringView m_s;
    qsizetype m_at = 0;
    bool m_number = false;
    QStringView m_run;
};

// With leading zeros gone, a longer number is the larger one ("10" after "9"); numbers of equal
// length are compared digit by digit.
int compareNumbers(QStringView x, QStringView y)
{
    if (x.size() != y.size())
        return x.size() < y.size() ? -1 : 1;
    for (qsizetype k = 0; k < x.size(); ++k)
        if (const int d = x[k].digitValue() - y[k].digitValue())
            return d < 0 ? -1 : 1;
    return 0;
}

int compareRuns(QStringView a, QStringView b)
{
    // Built once, case-insensitive, for the locale in force at the first comparison.
    static const QCollator collator = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    NameRuns x(a), y(b);
    for (;;) {
        const bool moreX = x.next(), moreY = y.next();
        // A name that runs out first sorts first, so "a" comes before "a b"; when both run out
        // together they are equal here.
        if (!moreX || !moreY)
            return int(moreX) - int(moreY);
        int order = 0;
        if (x.isNumber() && y.isNumber())
            order = compareNumbers(x.run(), y.run());
        else if (x.isNumber() != y.isNumber())
            order = x.isNumber() ? -1 : 1; // digits before letters
        else
            order = collator.compare(x.run(), y.run());
        if (order != 0)
            return order;
    }
}
// Where the extension of the path's last part starts (its last dot, unless that opens the
// part), or the end when it has none.
qsizetype extensionAt(QStringView s)
{
    // A dot at the very start of the last part opens no extension. ".bashrc" has none.
    // "dir.d/file" has none either: the dot at 3 is not after the slash at 4 plus one.
    const qsizetype dot = s.lastIndexOf(QLatin1Char('.'));
    return dot > s.lastIndexOf(QLatin1Char('/')) + 1 ? dot : s.size();
}

bool textLess(const QString& a, const QString& b)
{
    // The parts before the extensions are compared first, then the extensions with their dots.
    // "notes.txt" comes before "notes_0.txt" because "notes" runs out before "notes_0". The plain
    // QString comparison settles names that are alike in all of this, so the order stays fixed.
    const qsizetype ea = extensionAt(a), eb = extensionAt(b);
    int order = compareRuns(QStringView(a).first(ea), QStringView(b).first(eb));
    if (order == 0)
        order = compareRuns(QStringView(a).sliced(ea), QStringView(b).sliced(eb));
    return order != 0 ? order < 0 : a < b;
}
bool nameLess(const ContentRow& a, const ContentRow& b)
{
    return textLess(a.Text, b.Text);
}
QString sizeText(const ContentRow& r)
{
    return mw::formatThousands(r.Size);
}
bool sizeLess(const ContentRow& a, const ContentRow& b)
{
    // Plain byte counts; this is also the sort of the Size column.
    return a.Size < b.Size;
}

// The columns of list 0, in column order. Its name column is the one that carries the check box.
const ColumnDef kColumns0[] = {
    {"File", nameText, nameLess},
    {"Size", sizeText, sizeLess},
    {"Path", [](const ContentRow& r) { return VisibleText(r.Path); },
     [](const ContentRow& a, const ContentRow& b) { return textLess(a.Path, b.Path); }},
};

// The columns of list 1. State shows text only for a nonzero Tag, and Extracted only once set.
const ColumnDef kColumns1[] = {
    {"File", nameText, nameLess},
    {"Size", sizeText, sizeLess},
    {"State", [](const ContentRow& r) { return r.Tag != 0 ? QStringLiteral("To be removed") : QString(); },
     [](const ContentRow& a, const ContentRow& b) { return a.Tag < b.Tag; }},
    {"Extracted", [](const ContentRow& r) { return r.Extracted ? QStringLiteral("Yes") : QString(); },
     [](const ContentRow& a, const ContentRow& b) { return a.Extracted < b.Extracted; }},
};

// Any list number other than 0 gets list 1's columns.
std::span<const ColumnDef> columnsOf(int list)
{
    return list == 0 ? std::span<const ColumnDef>(kColumns0) : std::span<const ColumnDef>(kColumns1);
}

} // namespace

// The file's size plus the UTF-8 byte length of its name plus 8. For a 100-byte file named
// "a.txt", that is 100 + 5 + 8 = 113.
qint64 RowSpace(const ContentRow& row)
{
    return row.Size + row.Text.toUtf8().size() + 8;
}

ContentsModel::ContentsModel(int list, QObject* parent) : QAbstractTableModel(parent), m_list(list) {}

// After any change has cleared the hash, the first lookup rebuilds it in one pass over the rows.
// An identity not in this list gives -1.
int ContentsModel::position(quint64 id) const
{
    if (m_positions.isEmpty() && !m_rows.empty()) {
        m_positions.reserve(qsizetype(m_rows.size()));
        for (size_t i = 0; i < m_rows.size(); ++i)
            m_positions.insert(m_rows[i].id, int(i));
    }
    const auto it = m_positions.constFind(id);
    return it == m_positions.constEnd() ? -1 : *it;
}

// The pointer points into the row vector, so any insertion, removal or sort can leave it dangling.
const ContentRow* ContentsModel::find(quint64 id) const
{
    const int pos = position(id);
    return pos < 0 ? nullptr : &m_rows[size_t(pos)];
}

// An exact, case-sensitive comparison with each row's Text, one row after another.
bool ContentsModel::hasName(const QString& name) const
{
    return std::any_of(m_rows.begin(), m_rows.end(), [&](const ContentRow& r) { return r.Text == name; });
}

QStringList ContentsModel::names() const
{
    QStringList out;
    out.reserve(qsizetype(m_rows.size()));
    for (const ContentRow& r : m_rows)
        out << r.Text;
    return out;
}

// A new identity is always assigned, whatever the row carries. While kept sorted and outside a
// batch, upper_bound places the row after rows that compare equal, so equal rows keep their order
// of arrival; otherwise it goes to the end.
quint64 ContentsModel::append(ContentRow row)
{
    row.id = g_nextRowId++;
    size_t pos = m_rows.size();
    if (m_keepSorted && m_batch == 0)
        pos = size_t(
            std::upper_bound(m_rows.begin(), m_rows.end(), row,
                             [this](const ContentRow& a, const ContentRow& b) { return lessThan(a, b); }) -
            m_rows.begin());
    beginInsertRows(QModelIndex(), int(pos), int(pos));
    m_rows.insert(m_rows.begin() + qsizetype(pos), std::move(row));
    // Positions after the insertion have moved, so the lookup hash is dropped before the views are
    // told.
    m_positions.clear();
    endInsertRows();
    return m_rows[pos].id;
}

// False when the identity is not in this list.
bool ContentsModel::remove(quint64 id)
{
    const int pos = position(id);
    if (pos < 0)
        return false;
    beginRemoveRows(QModelIndex(), pos, pos);
    m_rows.erase(m_rows.begin() + pos);
    m_positions.clear();
    endRemoveRows();
    return true;
}

// Walks from the end, so positions not yet visited stay valid. Each run of neighbouring selected
// rows is removed with one remove signal. With rows at 2, 3, 4 and 7 selected, 7 goes alone, then
// 2 to 4 together, and the walk goes on at 1. Identities not in the list are ignored.
int ContentsModel::remove(const QSet<quint64>& ids)
{
    int removed = 0;
    for (int pos = count() - 1; pos >= 0; --pos) {
        if (!ids.contains(m_rows[size_t(pos)].id))
            continue;
        // Neighbouring rows go in one step.
        int first = pos;
        while (first > 0 && ids.contains(m_rows[size_t(first - 1)].id))
            --first;
        beginRemoveRows(QModelIndex(), first, pos);
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + pos + 1);
        m_positions.clear();
        endRemoveRows();
        removed += pos - first + 1;
        pos = first;
    }
    return removed;
}

void ContentsModel::clear()
{
    // An empty list sends no reset.
    if (m_rows.empty())
        return;
    beginResetModel();
    m_rows.clear();
    m_positions.clear();
    endResetModel();
}

// Tells the views that this role changed across every column of the row.
void ContentsModel::changed(int pos, int role)
{
    emit dataChanged(index(pos, 0), index(pos, columnCount() - 1), {role});
}

// The row is repainted and checkChanged sent only when the state really changes. It still returns
// true for a known row whose state was already the wanted one.
bool ContentsModel::setChecked(quint64 id, bool checked)
{
    const int pos = position(id);
    if (pos < 0)
        return false;
    ContentRow& r = m_rows[size_t(pos)];
    if (r.Checked != checked) {
        r.Checked = checked;
        changed(pos, Qt::CheckStateRole);
        emit checkChanged();
    }
    return true;
}

// Unlike setChecked, it signals a change even when the new value equals the old one.
template <typename T> bool ContentsModel::setField(quint64 id, T ContentRow::*field, T value, int role)
{
    const int pos = position(id);
    if (pos < 0)
        return false;
    m_rows[size_t(pos)].*field = std::move(value);
    changed(pos, role);
    return true;
}

bool ContentsModel::setTag(quint64 id, int tag)
{
    return setField(id, &ContentRow::Tag, tag, Qt::DisplayRole);
}

bool ContentsModel::setExtracted(quint64 id)
{
    return setField(id, &ContentRow::Extracted, true, Qt::DisplayRole);
}

bool ContentsModel::setSize(quint64 id, qint64 size)
{
    return setField(id, &ContentRow::Size, size, Qt::DisplayRole);
}

// Addressed by position, not identity; a position out of range is ignored.
void ContentsModel::setIcon(int pos, const QIcon& icon)
{
    if (pos < 0 || pos >= count())
        return;
    m_rows[size_t(pos)].SmallIcon = icon;
    changed(pos, Qt::DecorationRole);
}

// Turning it on sorts at once unless a batch is open. Turning it off keeps the present order.
void ContentsModel::setKeepSorted(bool on)
{
    m_keepSorted = on;
    if (on && m_batch == 0)
        sortRows();
}

// Batches nest; only the outermost endBatch re-sorts.
void ContentsModel::beginBatch()
{
    ++m_batch;
}

void ContentsModel::endBatch()
{
    // An endBatch without a matching beginBatch is ignored.
    if (m_batch > 0 && --m_batch == 0 && m_keepSorted)
        sortRows();
}

bool ContentsModel::lessThan(const ContentRow& a, const ContentRow& b) const
{
    // Descending order swaps the arguments rather than negating the result, so rows that compare
    // equal stay in their order under stable_sort.
    const auto less = columnsOf(m_list)[size_t(m_sortColumn)].less;
    return m_sortOrder == Qt::DescendingOrder ? less(b, a) : less(a, b);
}

void ContentsModel::sort(int column, Qt::SortOrder order)
{
    // An out-of-range column, such as -1, leaves column, order and rows as they were.
    if (column < 0 || column >= columnCount())
        return;
    m_sortColumn = column;
    m_sortOrder = order;
    sortRows();
}

void ContentsModel::sortRows()
{
    // With fewer than two rows nothing can move, and no layout signals are sent.
    if (m_rows.size() < 2)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Selections and the current row follow their rows.
    const QModelIndexList before = persistentIndexList();
    std::vector<quint64> ids;
    ids.reserve(size_t(before.size()));
    // Persistent indexes are remembered by row identity before the sort moves the rows under them.
    // An invalid index is marked with 0, which no row gets, because the counter starts at 1.
    for (const QModelIndex& i : before)
        ids.push_back(i.isValid() ? m_rows[size_t(i.row())].id : 0);
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [this](const ContentRow& a, const ContentRow& b) { return lessThan(a, b); });
    m_positions.clear();
    if (!before.isEmpty()) {
        QHash<quint64, int> at;
        at.reserve(qsizetype(m_rows.size()));
        for (size_t i = 0; i < m_rows.size(); ++i)
            at.insert(m_rows[i].id, int(i));
        QModelIndexList after;
        after.reserve(before.size());
        // Each index returns to its row's new position in the same column; invalid ones stay
        // invalid.
        for (qsizetype k = 0; k < before.size(); ++k)
            after << (before[k].isValid() ? index(at.value(ids[size_t(k)]), before[k].column())
                                          : QModelIndex());
        changePersistentIndexList(before, after);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int ContentsModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: only the root has rows.
    return parent.isValid() ? 0 : count();
}

int ContentsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columnsOf(m_list).size());
}

QVariant ContentsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const ContentRow& r = m_rows[size_t(index.row())];
    const int col = index.column();
    if (role == Qt::DisplayRole)
        return columnsOf(m_list)[size_t(col)].text(r);
    // Only list 0's name column has a check box.
    if (role == Qt::CheckStateRole && m_list == 0 && col == ColName)
        return r.Checked ? Qt::Checked : Qt::Unchecked;
    if (role == Qt::DecorationRole && col == ColName && !r.SmallIcon.isNull())
        return r.SmallIcon;
    return {};
}

bool ContentsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only the check box of list 0's name column can be edited. Any value other than Qt::Checked,
    // partly checked included, unchecks it.
    if (role != Qt::CheckStateRole || m_list != 0 || !index.isValid() || index.column() != ColName ||
        index.row() >= count())
        return false;
    return setChecked(m_rows[size_t(index.row())].id, value.toInt() == Qt::Checked);
}

Qt::ItemFlags ContentsModel::flags(const QModelIndex& index) const
{
    // Only the root index is drop-enabled, so a drop targets the list as a whole, not a single
    // row.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (m_list == 0 && index.column() == ColName)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant ContentsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal display headers exist; column titles are Latin-1 text from the column table.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    if (section < 0 || section >= columnCount())
        return {};
    return QString::fromLatin1(columnsOf(m_list)[size_t(section)].title);
}

} // namespace tvl
