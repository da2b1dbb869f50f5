/*
 * Qt Test cases that drive the main window's two Contents lists through its public slots, key
 * events and drops: list 0 holds files waiting to be encrypted, and list 1 holds rows of the
 * encrypted image. Each test builds a TestEnv for its files, a ScriptedPrompter and a Frm_Main.
 * The prompter answers each dialog in order from its queued answers and records every call, so a
 * test asserts both the outcome and the exact questions asked. init resets the options and the
 * stored settings before every test, so that no answer or flag carries over between tests.
 */
#include "ContentsFixture.h"
#include "Frm_Main.h"
#include "ImageSlots.h"
#include "Mdl_Opts.h"
#include "RoadFixture.h"
#include "SettingsStore.h"
#include "TestEnv.h"

#include <QAction>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <QUrl>

using namespace tvl;
using test::ScriptedPrompter;

namespace {

// Names of the given list in the order the list model returns them. Unlike the encryption tests'
// helper, this one does not sort.
QStringList names(const Frm_Main& w, int list)
{
    return w.contents(list).names();
}

// Adds a row to list 1 with the given size and returns its row id, which later steps use to
// select, flag or read that row.
quint64 listOneRow(Frm_Main& w, const QString& name, qint64 size)
{
    return test::addImageRow(w, name, size);
}

// Modifiers as the platform reports them: the state before the key (QKeyEvent turns that into
// the state after it for the modifier keys themselves).
void key(QWidget* target, QEvent::Type type, int k, Qt::KeyboardModifiers mods)
{
    QKeyEvent e(type, k, mods);
    QCoreApplication::sendEvent(target, &e);
}

} // namespace

class TestMainRoadContents : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test, so that option values and "do not show again" settings changed by
    // one test cannot steer another.
    void init()
    {
        SetDefaultOptions();
        SettingsStore::resetAll();
    }

    // Each row gives the names already in list 0 and list 1, the added file's name and the name
    // auto-rename must produce.
    void autoRename_data()
    {
        QTest::addColumn<QStringList>("inList0");
        QTest::addColumn<QStringList>("inList1");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("expected");
        // The suffix _n takes the first free n, so a second clash skips notes_0.txt and lands on
        // notes_1.txt.
        QTest::newRow("notes.txt") << QStringList{"notes.txt"} << QStringList{} << "notes.txt"
                                   << "notes_0.txt";
        QTest::newRow("notes.txt again")
            << QStringList{"notes.txt", "notes_0.txt"} << QStringList{} << "notes.txt"
            << "notes_1.txt";
        QTest::newRow("no dot") << QStringList{"README"} << QStringList{} << "README"
                                << "README_0";
        // The counter goes before the first dot, not the last: a.tar.gz becomes a_0.tar.gz.
        QTest::newRow("first dot") << QStringList{"a.tar.gz"} << QStringList{} << "a.tar.gz"
                                   << "a_0.tar.gz";
        // A name held only by the encrypted image's list still counts as taken for list 0.
        QTest::newRow("name in the encrypted image") << QStringList{} << QStringList{"x.txt"} << "x.txt"
                                                     << "x_0.txt";
        // Candidates are checked against both lists: y_0.txt is in list 1, so list 0 gets y_1.txt.
        QTest::newRow("candidate taken in list 1")
            << QStringList{"y.txt"} << QStringList{"y_0.txt"} << "y.txt"
            << "y_1.txt";
    }
    // Every list-0 row points at its own path in the environment, and the new file lives in a
    // separate folder under the clashing name. As a result, the only question asked is the name
    // conflict, answered with its first button, Auto Rename.
    void autoRename()
    {
        QFETCH(QStringList, inList0);
        QFETCH(QStringList, inList1);
        QFETCH(QString, file);
        QFETCH(QString, expected);
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        for (const QString& n : inList0)
            w.appendContentRow(n, env.path(n), 1);
        for (const QString& n : inList1)
            listOneRow(w, n, 1);
        QDir().mkpath(env.path("new"));
        p.answerIndex(0);
        w.AddFilesInListTBE({QString(), test::writeBytes(env.path("new/") + file, "data")});
        // Exactly one box means the renamed candidate was accepted without asking again.
        QCOMPARE(p.calls().size(), 1);
        const auto& box = p.calls().first();
        QCOMPARE(box.text, QStringLiteral(
                               "The file %1 already exists in the Contents List.\nWhat would you like to do?")
                               .arg(file));
        QCOMPARE(box.buttons, (QStringList{"A&uto Rename", "&Rename", "&Add", "&Skip"}));
        QCOMPARE(box.icon, MsgIcon::Question);
        QVERIFY(names(w, 0).contains(expected));
        // The original rows stay and the renamed file is added, so the count grows by one.
        QCOMPARE(w.contents(0).count(), inList0.size() + 1);
    }

    // Rename: a taken name asks again quoting it, a name the image could not store is refused
    // at once, an empty answer skips; Add keeps both rows; Skip adds nothing.
    void otherChoices()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        w.appendContentRow(QStringLiteral("notes.txt"), env.path("x"), 1);
        w.appendContentRow(QStringLiteral("taken.txt"), env.path("x"), 1);
        QDir().mkpath(env.path("d"));
        const QString file = test::writeBytes(env.path("d/notes.txt"), "n");

        // Queued in order: choose Rename, offer a taken name, then two names the image cannot
        // store, each followed by an Ok that closes its refusal box, and finally an acceptable
        // name.
        p.answerIndex(1);
        p.answerText(QStringLiteral("taken.txt"));
        p.answerText(QStringLiteral("a:b"));
        p.answer(MsgAnswer::Ok);
        p.answerText(QStringLiteral(".."));
        p.answer(MsgAnswer::Ok);
        p.answerText(QStringLiteral("fine.txt"));
        w.AddFilesInListTBE({QString(), file});
        QVERIFY(names(w, 0).contains(QStringLiteral("fine.txt")));
        // Only the input prompts are gathered here. Each prompt's first line quotes the last name
        // that clashed, so after taken.txt the two refused names leave that quote unchanged, which
        // gives one notes.txt prompt and three taken.txt prompts.
        QStringList prompts;
        for (const auto& c : p.calls())
            if (c.kind == QLatin1String("input")) {
                QCOMPARE(c.caption, QStringLiteral("Rename of the file notes.txt"));
                prompts << c.text.section(QLatin1Char('\n'), 0, 0);
            }
        QCOMPARE(prompts, (QStringList{"The file notes.txt already exists in the Contents List.",
                                       "The file taken.txt already exists in the Contents List.",
                                       "The file taken.txt already exists in the Contents List.",
                                       "The file taken.txt already exists in the Contents List."}));
        QVERIFY(p.saw(QStringLiteral("The name \"a:b\" cannot be used")));
        QVERIFY(p.saw(QStringLiteral("The name \"..\" cannot be used")));

        // Rows that arrive without the dialog (a session) keep to the same rule.
        p.answer(MsgAnswer::Ok);
        // appendContentRow returns 0 when it refuses a row. A slash makes the name unusable, just
        // as it would when typed into the Rename box.
        QVERIFY(!w.appendContentRow(QStringLiteral("sub/dir.txt"), file, 1));
        QVERIFY(p.saw(QStringLiteral("The name \"sub/dir.txt\" cannot be used")));
        p.answer(MsgAnswer::Ok);
        // A 300-character name is refused as well, so list 0 still holds only notes.txt, taken.txt
        // and fine.txt.
        QVERIFY(!w.appendContentRow(QString(300, QLatin1Char('n')), file, 1));
        QCOMPARE(w.contents(0).count(), 3);

        // clear() drops the earlier answers and records, so each of the next three adds sees only
        // its own answers.
        p.clear();
        p.answerIndex(1);
        // Rename followed by an empty answer skips the file, and the fourth button (Skip) adds
        // nothing either.
        p.answerText(QString());
        w.AddFilesInListTBE({QString(), file});
        p.answerIndex(3);
        w.AddFilesInListTBE({QString(), file});
        QCOMPARE(w.contents(0).count(), 3);
        // The third button, Add, keeps the clash, and list 0 then holds two rows named notes.txt.
        p.answerIndex(2);
        w.AddFilesInListTBE({QString(), file});
        QCOMPARE(names(w, 0).count(QStringLiteral("notes.txt")), 2);
    }

    // Each row costs its file size plus 8 plus the length of its name. For example, a.txt gives
    // 1000 + 8 + 5 = 1013 and bb.txt gives 1000 + 8 + 6 = 1014.
    void spaceBookkeeping()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        w.AddFilesInListTBE({QString(), test::writeBytes(env.path("a.txt"), QByteArray(1000, 'a')),
                             test::writeBytes(env.path("bb.txt"), QByteArray(1000, 'b'))});
        QCOMPARE(w.SelSpace, qint64(1013 + 1014));
        QCOMPARE(w.Lbl_SelectedSpace->text(),
                 QStringLiteral("Checked Space: ") + QLocale::system().toString(2027));
        QCOMPARE(test::cell(w, 0, 0, 1), QLocale::system().toString(1000));
        QCOMPARE(test::cell(w, 0, 0, 2), env.path("a.txt"));
        // Unchecking a row only marks the session as modified. SelSpace is summed again on the
        // list click, after which only a.txt remains checked.
        w.contents(0).setChecked(test::idAt(w, 0, 1), false);
        QVERIFY(w.sessionModified());
        QCOMPARE(w.SelSpace, qint64(2027)); // until the list is clicked
        w.LstView_Contents_ItemClick(0);
        QCOMPARE(w.SelSpace, qint64(1013));

        // UsedSpace counts list 1 rows, and AvailSpace is UseableSpace minus that. Two rows of 100
        // bytes with five-letter names give 2 × 113 = 226.
        w.UseableSpace = 5000;
        listOneRow(w, QStringLiteral("c.txt"), 100);
        const quint64 flagged = listOneRow(w, QStringLiteral("d.txt"), 100);
        w.LstView_Contents_Click(1);
        QCOMPARE(w.UsedSpace, qint64(2 * 113));
        QCOMPARE(w.AvailSpace, qint64(5000 - 226));
        // Removing from list 1 only flags the row (the first button closes the notice). The
        // flagged row then drops out of UsedSpace, which leaves 113, and AvailSpace rises to 4887.
        test::select(w, 1, flagged);
        p.answerIndex(0);
        w.Cmd_RemoveSelected_Click(1);
        QCOMPARE(test::cellOf(w, 1, flagged, 2), QStringLiteral("To be removed"));
        QCOMPARE(w.UsedSpace, qint64(113));
        QCOMPARE(w.AvailSpace, qint64(5000 - 113));
    }

    // The container's length fields are 4 bytes: a file of 2^31 bytes cannot be stored.
    void fileTooLargeIsRefused()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        QFile big(env.path("big.bin"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.resize(qint64(1) << 31)); // sparse: takes no room on the disk
        big.close();
        QFile edge(env.path("edge.bin"));
        QVERIFY(edge.open(QIODevice::WriteOnly));
        QVERIFY(edge.resize((qint64(1) << 31) - 1));
        edge.close();
        // Both files are sparse, so the boundary is tested without using disk space: 2^31 bytes is
        // refused and 2^31 − 1 is accepted.
        w.AddFilesInListTBE({QString(), big.fileName(), edge.fileName()});
        QVERIFY(p.saw(QStringLiteral("The file big.bin is too large to be Encrypted.")));
        QCOMPARE(names(w, 0), QStringList{QStringLiteral("edge.bin")});
        // Sums are 64-bit: two such files do not wrap round.
        w.appendContentRow(QStringLiteral("edge2.bin"), edge.fileName(), (qint64(1) << 31) - 1);
        w.LstView_Contents_Click(0);
        // The two 2^31 − 1 files each add 8 bytes, and their names add 8 (edge.bin) and 9
        // (edge2.bin). The total exceeds 32 bits, which shows the sum is kept in 64 bits.
        QCOMPARE(w.SelSpace, 2 * ((qint64(1) << 31) - 1 + 8) + 8 + 9);
    }

    void thousandsOfFilesAreAddedAtOnce()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        QDir().mkpath(env.path("many"));
        // As in every add call here, the list starts with an empty entry before the paths. Sizes
        // cycle from 1 to 7 bytes.
        QStringList files{QString()};
        // Files are written from f4999 down to f0000. The later first/last checks therefore show
        // that names() returns the rows in name order, not in the order they were added.
        for (int i = 4999; i >= 0; --i)
            files << test::writeBytes(env.path("many/f%1.txt").arg(i, 4, 10, QLatin1Char('0')),
                                      QByteArray(i % 7 + 1, 'x'));
        // A few names that are already taken: each is auto-renamed.
        for (int i = 0; i < 3; ++i)
            w.appendContentRow(QStringLiteral("f%1.txt").arg(i, 4, 10, QLatin1Char('0')), env.path("x"), 1);
        // One Auto Rename answer is queued for each of the three clashing names.
        for (int i = 0; i < 3; ++i)
            p.answerIndex(0);
        QElapsedTimer t;
        t.start();
        w.AddFilesInListTBE(files);
        const qint64 ms = t.elapsed();
        qInfo() << "5,000 files added in" << ms << "ms";
        // About 120 ms on an idle machine; the bound only catches a return to quadratic work,
        // so that a busy machine does not fail it.
        QVERIFY2(ms < 5000, qPrintable(QStringLiteral("%1 ms").arg(ms)));
        // 5,000 new rows plus the three rows added beforehand.
        QCOMPARE(w.contents(0).count(), 5003);
        const QStringList all = names(w, 0);
        QCOMPARE(all.first(), QStringLiteral("f0000.txt"));
        QCOMPARE(all.last(), QStringLiteral("f4999.txt"));
        QVERIFY(all.contains(QStringLiteral("f0002_0.txt")));
        // Each of the three earlier rows costs 1 byte + 9 name characters + 8. Each new file costs
        // its size + 8 + 9, except f0000 to f0002, whose auto-renamed names such as f0000_0.txt
        // are 11 characters long.
        qint64 expected = 3 * (1 + 9 + 8);
        for (int i = 0; i < 5000; ++i)
            expected += i % 7 + 1 + 8 + (i < 3 ? 11 : 9);
        QCOMPARE(w.SelSpace, expected);
        // Rows of one source path share one icon.
        QVERIFY(w.FindIconIndex(env.path("x")) > 0);
        // The three earlier rows share one source path, so they share one icon entry instead of
        // three.
        QCOMPARE(w.ImgLst_FileIcons.size(), 5001);
    }

    void addDialog()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        QVERIFY(w.Cmd_Add->isEnabled());
        // Cancelling the file picker leads to a "nothing selected" notice and leaves the list and
        // the remove button untouched.
        p.cancel();
        w.Cmd_Add->click();
        QCOMPARE(p.calls().first().caption, QStringLiteral("Add File(s) in Contents"));
        QVERIFY(p.saw(QStringLiteral("No file was selected.")));
        QCOMPARE(w.contents(0).count(), 0);
        QVERIFY(!w.Cmd_RemoveSelected[0]->isEnabled());
    }

    void dropOnEitherList()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        w.show();
        QDir().mkpath(env.path("folder"));
        const QString file = test::writeBytes(env.path("dropped.txt"), "d");
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(env.path("folder")), QUrl::fromLocalFile(file)});
        // The drop targets list 1's viewport, yet the file must still land in list 0.
        QWidget* viewport = w.LstView_Contents[1]->viewport();
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &enter);
        // The drag must be accepted on enter, or no drop event would follow.
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &drop);
        // Waits while running the event loop, so the add may finish after the drop event returns.
        // Only the file is added: the folder URL is passed over.
        QTRY_COMPARE(names(w, 0), QStringList{QStringLiteral("dropped.txt")});
        QCOMPARE(w.contents(1).count(), 0);
        // No box was shown: a drop asks nothing when there is no name clash.
        QVERIFY(p.calls().isEmpty());
    }

    // Shift turns the buttons into their select and unflag forms while it is held; Delete
    // removes in list 0 and flags in list 1, with the notice until it is ticked away.
    void keysOfTheWindow()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        w.show();
        const quint64 a = w.appendContentRow(QStringLiteral("a.txt"), env.path("a"), 1);
        const quint64 b = w.appendContentRow(QStringLiteral("b.txt"), env.path("b"), 1);
        w.contents(0).setChecked(a, false);
        w.LstView_Contents_Click(0);

        // The Shift press carries no modifiers, as the platform reports it. The buttons of both
        // lists change at once, including list 1's Remove button.
        key(w.LstView_Contents[0], QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
        QCOMPARE(w.Cmd_SelectAll[0]->text(), QStringLiteral("&Select All"));
        QCOMPARE(w.Cmd_DeselectAll[0]->text(), QStringLiteral("Deselec&t All"));
        QCOMPARE(w.Cmd_RemoveSelected[1]->text(), QStringLiteral("Re&main"));
        // In its select form the button selects every row without touching check states, so a
        // stays unchecked.
        w.Cmd_SelectAll[0]->click();
        QVERIFY(test::isSelected(w, 0, a) && test::isSelected(w, 0, b));
        QCOMPARE(test::checkStateOf(w, a), Qt::Unchecked);
        // The Shift release carries ShiftModifier (the state before the key) and restores the
        // check form of the buttons.
        key(w.LstView_Contents[0], QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier);
        QCOMPARE(w.Cmd_SelectAll[0]->text(), QStringLiteral("Chec&k All"));
        QCOMPARE(w.Cmd_RemoveSelected[1]->text(), QStringLiteral("Re&move"));
        w.Cmd_SelectAll[0]->click();
        QCOMPARE(test::checkStateOf(w, a), Qt::Checked);

        test::select(w, 0, b, false);
        // b is deselected first, so Delete removes only a. It removes a row outright, with no
        // notice, because this is list 0.
        key(w.LstView_Contents[0], QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
        QCOMPARE(names(w, 0), QStringList{QStringLiteral("b.txt")});
        QVERIFY(p.calls().isEmpty());

        const quint64 c = listOneRow(w, QStringLiteral("c.txt"), 5);
        test::select(w, 1, c);
        // The second argument ticks the box, so the notice is stored as "no" and is not shown
        // again.
        p.answerIndex(0, true); // tick "Do not show this message again."
        key(w.LstView_Contents[1], QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
        // Tag 1 marks a row flagged for removal. The row stays in list 1.
        QCOMPARE(w.contents(1).find(c)->Tag, 1);
        QCOMPARE(p.calls().size(), 1);
        QVERIFY(p.calls().first().text.startsWith(QLatin1String("This only Flags the selected contents")));
        QCOMPARE(SettingsStore::text(Setting::RemoveFlagMsg), QStringLiteral("no"));
        // A further remove asks nothing because the setting is now "no", so the count of calls
        // stays at 1.
        w.Cmd_RemoveSelected_Click(1);
        QCOMPARE(p.calls().size(), 1);

        // Shift held: the button unflags.
        key(w.LstView_Contents[1], QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
        // With Shift held, the button shows Re&main and clears the flag, and the status cell goes
        // back to empty.
        w.Cmd_RemoveSelected[1]->click();
        QCOMPARE(w.contents(1).find(c)->Tag, 0);
        QCOMPARE(test::cellOf(w, 1, c, 2), QString());
        key(w.LstView_Contents[1], QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier);
    }

    void popupFollowsTheList()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        w.show();
        w.appendContentRow(QStringLiteral("a.txt"), env.path("a"), 1);
        w.LstView_Contents_Click(0);
        // A right-button release shows the popup for the list it came from and records that list
        // in PopupListIndex.
        w.LstView_Contents_MouseUp(0, true, QPoint(3, 3));
        QCOMPARE(w.PopupListIndex, 0);
        QVERIFY(w.mnu_CheckSel->isVisible() && !w.mnu_ExtractSel->isVisible() &&
                !w.mnu_RemainSel->isVisible());
        QVERIFY(w.mnu_SelectAll->isEnabled() && w.mnu_CheckSel->isEnabled());
        // Closing the menu before the next popup ensures the visibility checks below apply to the
        // next list's menu.
        w.mnu_PopMenu[2]->hide();
        w.LstView_Contents_MouseUp(1, true, QPoint(3, 3));
        QCOMPARE(w.PopupListIndex, 1);
        QVERIFY(!w.mnu_CheckSel->isVisible() && w.mnu_ExtractSel->isVisible() &&
                w.mnu_RemainSel->isVisible());
        // List 1 is empty here, and both its Select All and Extract items are disabled.
        QVERIFY(!w.mnu_SelectAll->isEnabled() && !w.mnu_ExtractSel->isEnabled());
        w.mnu_PopMenu[2]->hide();

        // The popup's "Select All" selects on list 0 instead of checking.
        w.LstView_Contents_MouseUp(0, true, QPoint(3, 3));
        w.mnu_PopMenu[2]->hide();
        w.contents(0).setChecked(test::idAt(w, 0, 0), false);
        // Select All from the popup selects the row but leaves it unchecked. Afterwards
        // FromPopupMenu is back to false, so the buttons' normal meaning is restored.
        w.mnu_SelectAll->trigger();
        QVERIFY(test::isSelected(w, 0, test::idAt(w, 0, 0)));
        QCOMPARE(test::checkState(w, 0), Qt::Unchecked);
        QVERIFY(!w.FromPopupMenu);
        // The popup's check item checks the selected row.
        w.mnu_CheckSel->trigger();
        QCOMPARE(test::checkState(w, 0), Qt::Checked);
    }
};

QTEST_MAIN(TestMainRoadContents)
#include "tst_mainroad_contents.moc"
