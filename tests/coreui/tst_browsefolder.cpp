/*
 * Checks CreateFolderPath, SelectFolder and the Frm_BrowseFolder dialog against real folders under
 * a QTemporaryDir. A ScriptedPrompter records each prompt's text, icon and start folder and gives
 * the answer scripted for it, so tests can assert what the user would have been asked and answer
 * it. foldersBelow turns the folder tree into a sorted list of relative paths, so a whole tree is
 * compared in one step. The dialog tests click its buttons directly, then check the selection, the
 * status label and whether the dialog was accepted.
 */
#include "Frm_BrowseFolder.h"
#include "ScriptedPrompter.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace tvl;

namespace {

QStringList foldersBelow(const QString& root)
{
    QStringList out;
    // Only folders are listed, found at any depth; files, such as the one the failure tests make,
    // are left out.
    QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(root).relativeFilePath(it.next());
    // Sorted so the order in which the iterator yields folders does not matter.
    out.sort();
    return out;
}

} // namespace

class TestBrowseFolder : public QObject {
    Q_OBJECT
private slots:
    void createFolderPath_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("after");

        QTest::newRow("two missing levels below the grandparent")
            << QStringList{"data"} << "data/parent/child" << QStringList{"data", "data/parent", "data/parent/child"};
        // A sibling whose name begins with the target's name must not be taken for the target.
        QTest::newRow("sibling whose name starts with the target")
            << QStringList{"data/newer"} << "data/new/sub"
            << QStringList{"data", "data/new", "data/new/sub", "data/newer"};
        QTest::newRow("target is a prefix of a sibling, one level")
            << QStringList{"abc"} << "ab" << QStringList{"ab", "abc"};
        // A trailing slash adds no empty level.
        QTest::newRow("trailing slash") << QStringList{} << "x/y/" << QStringList{"x", "x/y"};
        QTest::newRow("already there") << QStringList{"x/y"} << "x/y" << QStringList{"x", "x/y"};
    }

    void createFolderPath()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, target);
        QFETCH(QStringList, after);
        test::ScriptedPrompter p;
        QTemporaryDir root;
        for (const QString& e : existing)
            QVERIFY(QDir(root.path()).mkpath(e));
        QVERIFY(CreateFolderPath(root.path() + "/" + target));
        QCOMPARE(foldersBelow(root.path()), after);
        // Success shows no prompt at all.
        QVERIFY(p.calls().isEmpty());
    }

    void createFolderPathFailures_data()
    {
        QTest::addColumn<QString>("target"); // "@" stands for the temporary folder
        QTest::newRow("below a file") << "@/file/sub";
        QTest::newRow("the file itself") << "@/file";
        // An empty or relative path fails with the same message as a path blocked by a file.
        QTest::newRow("empty") << "";
        QTest::newRow("relative") << "relative/folder";
    }

    void createFolderPathFailures()
    {
        QFETCH(QString, target);
        test::ScriptedPrompter p;
        QTemporaryDir root;
        QFile f(root.path() + "/file");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // replace works in place, putting the temporary folder's path where @ stands.
        QVERIFY(!CreateFolderPath(target.replace("@", root.path())));
        // Each failure shows exactly one message, with the exclamation icon, and leaves no folder
        // behind.
        QCOMPARE(p.texts(), QStringList{"Could not Create Destination Folder."});
        QCOMPARE(p.calls().at(0).icon, MsgIcon::Exclamation);
        QCOMPARE(foldersBelow(root.path()), QStringList());
    }

    void selectFolderFillsAnEmptyInitialFolder()
    {
        test::ScriptedPrompter p;
        // The picker will answer /chosen.
        p.answerText("/chosen");
        QString initial;
        QCOMPARE(SelectFolder(nullptr, "Please select a folder.", initial), QStringLiteral("/chosen"));
        // When a folder is chosen, an empty initial folder is set to the current path.
        QCOMPARE(initial, QDir::currentPath());
        QCOMPARE(p.calls().at(0).text, QStringLiteral("Please select a folder."));

        p.cancel();
        QString mine = "/kept";
        // Cancelling returns an empty string and leaves a given initial folder as it was.
        QCOMPARE(SelectFolder(nullptr, "Please select a folder.", mine), QString());
        QCOMPARE(mine, QStringLiteral("/kept"));

        // Callers pass options: a cancelled picker must not fill an empty one in.
        p.cancel();
        QString unset;
        QCOMPARE(SelectFolder(nullptr, "Please select a folder.", unset), QString());
        QVERIFY(unset.isEmpty());
        // The picker still starts at the current path, though the variable stays empty.
        QCOMPARE(p.calls().last().start, QDir::currentPath());
    }

    void okSitsWhereTheTutorialClicks_data()
    {
        QTest::addColumn<bool>("offerCreate");
        QTest::addColumn<QSize>("size");
        // An invalid QSize keeps the dialog at the size it opens with.
        QTest::newRow("as opened") << true << QSize();
        QTest::newRow("without the path box") << false << QSize();
        QTest::newRow("resized") << true << QSize(500, 520);
    }

    void okSitsWhereTheTutorialClicks()
    {
        QFETCH(bool, offerCreate);
        QFETCH(QSize, size);
        QTemporaryDir root;
        Frm_BrowseFolder dlg("<b>Please select a folder.</b>", root.path(), offerCreate);
        if (size.isValid())
            dlg.resize(size);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Browse For Folder"));
        // A point 140 pixels from the right and 25 from the bottom must hit OK whatever the size
        // and whether or not the path box is shown.
        const QPoint click(dlg.width() - 140, dlg.height() - 25);
        QCOMPARE(dlg.childAt(click), dlg.Cmd_Ok);
        // The instruction is passed with markup and must be shown as plain text.
        QCOMPARE(dlg.Lbl_Instruction->textFormat(), Qt::PlainText);
        // The status label shows the selected folder, here the start folder.
        QCOMPARE(dlg.Lbl_Status->text(), root.path());
        QCOMPARE(dlg.Cmd_NewFolder->text(), QStringLiteral("&Make New Folder"));
        QTest::mouseClick(dlg.Cmd_Ok, Qt::LeftButton);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(dlg.selectedFolder(), root.path());
    }

    void typedPathIsCreatedAndSelected()
    {
        test::ScriptedPrompter p;
        QTemporaryDir root;
        // A folder named newer beside the typed new checks that a folder whose name merely starts
        // the same way is not taken for it.
        QVERIFY(QDir(root.path()).mkpath("newer"));
        Frm_BrowseFolder dlg("Please select a folder.", root.path(), true);
        dlg.show();

        // No: nothing is made and the dialog stays open.
        p.answer(MsgAnswer::No);
        dlg.Txt_Folder->setText(root.path() + "/new/sub");
        dlg.Cmd_Ok->click();
        QVERIFY(dlg.isVisible());
        QCOMPARE(p.texts().value(0), QStringLiteral("The Path You Typed Does Not Exist!\r\nWould you like to create it?"));
        QCOMPARE(foldersBelow(root.path()), QStringList{"newer"});

        // Yes: made level by level and selected; the dialog stays open for the user to confirm.
        p.answer(MsgAnswer::Yes);
        dlg.Txt_Folder->setText(root.path() + "/new/sub");
        dlg.Cmd_Ok->click();
        QVERIFY(dlg.isVisible());
        QCOMPARE(foldersBelow(root.path()), (QStringList{"new", "new/sub", "newer"}));
        // Both levels were made, and the typed path became the selection and the status text.
        QCOMPARE(dlg.selectedFolder(), root.path() + "/new/sub");
        QCOMPARE(dlg.Lbl_Status->text(), root.path() + "/new/sub");
        // Only a second OK, once the path exists, accepts the dialog.
        dlg.Cmd_Ok->click();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }

    void vanishedStartFolderOpensAtItsNearestParent()
    {
        QTemporaryDir root;
        Frm_BrowseFolder dlg("x", root.path() + "/gone/deeper", false);
        // Neither gone nor deeper exists, so the dialog starts at the temporary folder itself.
        QCOMPARE(dlg.selectedFolder(), root.path());
    }

    void makeNewFolder()
    {
        test::ScriptedPrompter p;
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath("New Folder"));
        Frm_BrowseFolder dlg("x", root.path(), false);
        dlg.show();
        dlg.Cmd_NewFolder->click();
        // Because New Folder is taken, the new folder is numbered (2), and it becomes the
        // selection.
        QVERIFY(QFileInfo(root.path() + "/New Folder (2)").isDir());
        QCOMPARE(dlg.selectedFolder(), root.path() + "/New Folder (2)");
    }
};

QTEST_MAIN(TestBrowseFolder)
#include "tst_browsefolder.moc"
