#include "ContentsModel.h"
#include "ContentsSnapshot.h"

#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTest>

// The rows of the contents lists and the snapshot an encryption takes of them, without any
// window: the models are plain data.

using namespace tvl;

namespace {

const QString kDecrypted = QStringLiteral("/work/decrypted/");

// "name" is a checked list-0 row, "-name" an unchecked one; in list 1 "name" is kept and
// "-name" flagged.
void fill(ContentsModel& m, const QStringList& rows)
{
    for (const QString& spec : rows) {
        ContentRow row;
        const bool off = spec.startsWith(QLatin1Char('-'));
        row.Text = off ? spec.mid(1) : spec;
        row.Size = row.Text.size();
        if (m.list() == 0) {
            row.Path = QStringLiteral("/src/") + row.Text;
            row.Checked = !off;
        } else {
            row.Tag = off ? 1 : 0;
        }
        m.append(std::move(row));
    }
}

QStringList namesOf(const std::vector<ContentsSource>& sources)
{
    QStringList out;
    for (const ContentsSource& s : sources)
        out << s.Name;
    return out;
}

} // namespace

class TestContentsRows : public QObject {
    Q_OBJECT
private slots:
    void snapshot_data()
    {
        QTest::addColumn<QStringList>("list0");
        QTest::addColumn<QStringList>("list1");
        QTest::addColumn<QStringList>("toEncrypt");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<QStringList>("dropped");

        QTest::newRow("nothing") << QStringList{} << QStringList{} << QStringList{} << QStringList{}
                                 << QStringList{};
        QTest::newRow("only checked rows, in list order")
            << QStringList{"c.txt", "-b.txt", "a.txt"} << QStringList{} << QStringList{"c.txt", "a.txt"}
            << QStringList{} << QStringList{};
        QTest::newRow("kept rows stay, flagged rows drop")
            << QStringList{} << QStringList{"k.txt", "-gone.txt", "z.txt"} << QStringList{}
            << QStringList{"k.txt", "z.txt"} << QStringList{"gone.txt"};
        QTest::newRow("a kept name is renamed away from")
            << QStringList{"notes.txt"} << QStringList{"notes.txt"} << QStringList{"notes_0.txt"}
            << QStringList{"notes.txt"} << QStringList{};
        QTest::newRow("renaming skips every taken name")
            << QStringList{"notes.txt"} << QStringList{"notes.txt", "notes_0.txt"}
            << QStringList{"notes_1.txt"} << QStringList{"notes.txt", "notes_0.txt"} << QStringList{};
        QTest::newRow("a flagged row frees its name")
            << QStringList{"notes.txt"} << QStringList{"-notes.txt"} << QStringList{"notes.txt"}
            << QStringList{} << QStringList{"notes.txt"};
        QTest::newRow("two checked rows of one name")
            << QStringList{"a.txt", "a.txt", "README"} << QStringList{"README"}
            << QStringList{"a.txt", "a_0.txt", "README_0"} << QStringList{"README"} << QStringList{};
        QTest::newRow("an unchecked row claims no name")
            << QStringList{"-a.txt", "a.txt"} << QStringList{} << QStringList{"a.txt"} << QStringList{}
            << QStringList{};
    }

    void snapshot()
    {
        QFETCH(QStringList, list0);
        QFETCH(QStringList, list1);
        QFETCH(QStringList, toEncrypt);
        QFETCH(QStringList, kept);
        QFETCH(QStringList, dropped);
        ContentsModel m0(0), m1(1);
        fill(m0, list0);
        fill(m1, list1);

        const EncryptSnapshot s = TakeEncryptSnapshot(m0.rows(), m1.rows(), kDecrypted);
        QCOMPARE(namesOf(s.toEncrypt), toEncrypt);
        QCOMPARE(namesOf(s.kept), kept);
        QStringList droppedNames;
        for (const ContentRow& row : m1.rows())
            if (s.dropped.contains(row.id))
                droppedNames << row.Text;
        QCOMPARE(droppedNames, dropped);

        // Each file comes from where its row says, and each moved row names its list-0 row.
        for (const ContentsSource& k : s.kept)
            QCOMPARE(k.Path, kDecrypted + k.Name);
        QCOMPARE(s.moved.size(), s.toEncrypt.size());
        for (size_t i = 0; i < s.moved.size(); ++i) {
            const ContentRow* from = m0.find(s.moved[i].id);
            QVERIFY(from && from->Checked);
            QCOMPARE(s.moved[i].Name, s.toEncrypt[i].Name);
            QCOMPARE(s.toEncrypt[i].Path, from->Path);
            QCOMPARE(s.moved[i].Size, from->Size);
            QVERIFY(s.toEncrypt[i].Included);
        }
    }

    // What the lists went through while the engine ran changes neither what moves nor what
    // stays: a row unchecked meanwhile still moves (it is in the image), a row added meanwhile
    // stays in list 0, a row removed meanwhile arrives in list 1 all the same, and the flagged
    // rows drop.
    void applyAfterChangesMeanwhile()
    {
        ContentsModel m0(0), m1(1);
        m0.setKeepSorted(true);
        m1.setKeepSorted(true);
        fill(m0, {"b.txt", "a.txt", "-c.txt", "gone.txt"});
        fill(m1, {"notes.txt", "-old.txt"});
        const EncryptSnapshot s = TakeEncryptSnapshot(m0.rows(), m1.rows(), kDecrypted);

        m0.setChecked(m0.at(m0.names().indexOf(QStringLiteral("a.txt"))).id, false);
        m0.remove(m0.at(m0.names().indexOf(QStringLiteral("gone.txt"))).id);
        fill(m0, {"late.txt"});

        QStringList copied;
        QVERIFY(ApplyEncryptSnapshot(s, m0, m1, [&](const MovedRow& row) {
            copied << row.Path + QStringLiteral(" -> ") + row.Name;
            return true;
        }));
        QCOMPARE(m0.names(), (QStringList{"c.txt", "late.txt"}));
        QCOMPARE(m1.names(), (QStringList{"a.txt", "b.txt", "gone.txt", "notes.txt"}));
        QCOMPARE(copied,
                 (QStringList{"/src/gone.txt -> gone.txt", "/src/b.txt -> b.txt", "/src/a.txt -> a.txt"}));
        for (const ContentRow& row : m1.rows())
            QCOMPARE(row.Tag, 0);
        QCOMPARE(m1.at(0).Size, qint64(5));
    }

    // A copy that fails stops the moving: the rows before it have moved, its own row and the
    // later ones stay in list 0, and the flagged rows are not dropped.
    void applyStopsAtAFailedCopy()
    {
        ContentsModel m0(0), m1(1);
        fill(m0, {"a.txt", "b.txt", "c.txt"});
        fill(m1, {"-old.txt"});
        const EncryptSnapshot s = TakeEncryptSnapshot(m0.rows(), m1.rows(), kDecrypted);
        QVERIFY(!ApplyEncryptSnapshot(
            s, m0, m1, [](const MovedRow& row) { return row.Name != QLatin1String("b.txt"); }));
        QCOMPARE(m0.names(), (QStringList{"a.txt", "b.txt"}));
        QCOMPARE(m1.names(), (QStringList{"old.txt", "c.txt"}));
    }

    // Sorting moves rows, never their identities, and a selection follows its rows.
    void sortingKeepsIdentitiesAndSelection()
    {
        ContentsModel m(0);
        QItemSelectionModel selection(&m);
        fill(m, {"b.txt", "c.txt", "a.txt"});
        const quint64 c = m.at(1).id;
        selection.select(m.index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);

        m.setKeepSorted(true);
        QCOMPARE(m.names(), (QStringList{"a.txt", "b.txt", "c.txt"}));
        QCOMPARE(m.position(c), 2);
        QVERIFY(selection.isRowSelected(2, QModelIndex()));
        QVERIFY(!selection.isRowSelected(1, QModelIndex()));

        // New rows take their sorted place; in a batch they wait for one sort at the end.
        // Letters sort whatever their case, as a file manager shows them.
        fill(m, {"B.txt"});
        QCOMPARE(m.names(), (QStringList{"a.txt", "B.txt", "b.txt", "c.txt"}));
        m.beginBatch();
        fill(m, {"0.txt", "d.txt"});
        QCOMPARE(m.names().last(), QStringLiteral("d.txt"));
        QCOMPARE(m.at(4).Text, QStringLiteral("0.txt"));
        m.endBatch();
        QCOMPARE(m.names(), (QStringList{"0.txt", "a.txt", "B.txt", "b.txt", "c.txt", "d.txt"}));
        QVERIFY(selection.isRowSelected(m.position(c), QModelIndex()));

        // Sizes sort as numbers, not as their texts.
        ContentsModel sizes(1);
        for (const qint64 size : {200, 1000, 30}) {
            ContentRow row;
            row.Text = QString::number(size);
            row.Size = size;
            sizes.append(row);
        }
        sizes.sort(ContentsModel::ColSize, Qt::DescendingOrder);
        QCOMPARE(sizes.names(), (QStringList{"1000", "200", "30"}));

        QVERIFY(m.remove(c));
        QVERIFY(!m.find(c));
        QVERIFY(!m.remove(c));
    }

    // A name from an encrypted image can hold line breaks, escape sequences or a right-to-left
    // override; the lists show those as codes, so that no row can look like another name, while
    // the row keeps the name itself for extracting and storing.
    void namesAreShownVisibly()
    {
        const QString name = QStringLiteral("invoice\u202Efdp.exe\n\x1b[2J\x7f");
        const QString shown = QStringLiteral("invoice<U+202E>fdp.exe<U+000A><U+001B>[2J<U+007F>");
        ContentsModel m1(1);
        ContentRow row;
        row.Text = name;
        m1.append(row);
        QCOMPARE(m1.data(m1.index(0, ContentsModel::ColName)).toString(), shown);
        QCOMPARE(m1.at(0).Text, name);
        QCOMPARE(m1.names(), QStringList{name});

        ContentsModel m0(0);
        row.Path = QStringLiteral("/src/\u202E/") + name;
        m0.append(row);
        QCOMPARE(m0.data(m0.index(0, ContentsModel::ColName)).toString(), shown);
        QCOMPARE(m0.data(m0.index(0, ContentsModel::ColPath)).toString(),
                 QStringLiteral("/src/<U+202E>/") + shown);
        QCOMPARE(m0.at(0).Path, row.Path);
    }

    // The check box a list shows is the row's Checked; the view's click sets it and is heard.
    void checkBoxIsTheRowsCheckMark()
    {
        ContentsModel m0(0), m1(1);
        fill(m0, {"a.txt"});
        fill(m1, {"b.txt"});
        QSignalSpy heard(&m0, &ContentsModel::checkChanged);
        const QModelIndex box = m0.index(0, ContentsModel::ColName);
        QVERIFY(m0.flags(box) & Qt::ItemIsUserCheckable);
        QVERIFY(!(m1.flags(m1.index(0, 0)) & Qt::ItemIsUserCheckable));
        QVERIFY(!m1.data(m1.index(0, 0), Qt::CheckStateRole).isValid());

        QVERIFY(m0.setData(box, Qt::Unchecked, Qt::CheckStateRole));
        QVERIFY(!m0.at(0).Checked);
        QCOMPARE(heard.size(), 1);
        QVERIFY(m0.setData(box, Qt::Unchecked, Qt::CheckStateRole));
        QCOMPARE(heard.size(), 1); // no change, nothing heard
        QVERIFY(!m0.setData(m0.index(0, ContentsModel::ColPath), Qt::Checked, Qt::CheckStateRole));
        QVERIFY(!m1.setData(m1.index(0, 0), Qt::Unchecked, Qt::CheckStateRole));

        // The flag and the extracted mark are what list 1 shows in its columns.
        const quint64 b = m1.at(0).id;
        QVERIFY(m1.setTag(b, 1) && m1.setExtracted(b));
        QCOMPARE(m1.data(m1.index(0, ContentsModel::ColState)).toString(), QStringLiteral("To be removed"));
        QCOMPARE(m1.data(m1.index(0, ContentsModel::ColExtracted)).toString(), QStringLiteral("Yes"));
        QVERIFY(m1.setTag(b, 0));
        QCOMPARE(m1.data(m1.index(0, ContentsModel::ColState)).toString(), QString());
    }
};

QTEST_GUILESS_MAIN(TestContentsRows)
#include "tst_contents_rows.moc"
