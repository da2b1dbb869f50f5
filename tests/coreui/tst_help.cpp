/*
 * Qt Test suite for the help window and its help collection. The tests check how a topic becomes a
 * URL, and that each listed page is really in the built collection, read directly through
 * QHelpEngineCore. They check that ShowHelpTopic and ShowHelpSearch open and steer the Frm_Help
 * window, that it fits the screen, and that the error window's help button leads to technical
 * support. Full-text search must find a page once indexing ends. A program folder with no
 * documents must give exactly one prompt. Every window test runs inside a test::TestEnv, and
 * cleanup deletes each help window between tests.
 */
#include "AppPaths.h"
#include "Frm_Error.h"
#include "Frm_Help.h"
#include "ScriptedPrompter.h"
#include "TestEnv.h"

#include <QApplication>
#include <QFileInfo>
#include <QHelpEngine>
#include <QHelpEngineCore>
#include <QHelpSearchEngine>
#include <QHelpSearchResult>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace tvl;

class TestHelp : public QObject {
    Q_OBJECT
private slots:
    // Each test gets a help window of its own, on its own per-user copy of the collection.
    void cleanup()
    {
        // Deleting every top-level Frm_Help, not just closing it, keeps a window from one test
        // from being reused by the next.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<Frm_Help*>(w))
                delete w;
    }

    void topicUrl()
    {
        // Worked example: "htmls/index" gets the qthelp scheme, the namespace as host, the "/doc/"
        // folder in front and ".html" appended.
        QCOMPARE(HelpTopicUrl("htmls/index").toString(), QStringLiteral("qthelp://org.tarvelon.help/doc/htmls/index.html"));
        QVERIFY(HelpFile().endsWith("/help/help documents.qhc"));
    }

    void builtCollectionHoldsThePages_data()
    {
        QTest::addColumn<QString>("topic");
        // Each row is named after its topic, so a failure names the missing page.
        for (const char* t : {"htmls/index", "htmls/quickstart/windows/options", "htmls/techsupport",
                              "htmls/tasks/keyimage", "htmls/tasks/calculation", "htmls/tasks/contents",
                              "htmls/tasks/encryption", "htmls/tasks/saving", "htmls/tasks/decryption",
                              "htmls/tasks/sessions", "htmls/tasks/keyfiles"})
            QTest::newRow(t) << QString::fromLatin1(t);
    }

    void builtCollectionHoldsThePages()
    {
        QFETCH(QString, topic);
        // The shipped collection, opened read-only as it would be from an installed folder.
        QVERIFY2(QFileInfo::exists(HelpFile()), qPrintable(HelpFile()));
        QHelpEngineCore engine(HelpFile());
        // Read-only keeps the engine from writing to the shipped file, as it may sit in a folder
        // the user cannot write to.
        engine.setReadOnly(true);
        QVERIFY(engine.setupData());
        QVERIFY(engine.registeredDocumentations().contains(HelpNamespace()));
        // fileData gives an empty array for a page not in the collection, so the "<h1>" check
        // fails for a missing page as well as an empty one.
        const QByteArray page = engine.fileData(HelpTopicUrl(topic));
        QVERIFY2(page.contains("<h1>"), qPrintable(topic));
    }

    void showTopicOpensThePage()
    {
        test::TestEnv env;
        ShowHelpTopic(nullptr, "htmls/techsupport");
        Frm_Help* help = Frm_Help::instance();
        QVERIFY(help);
        QVERIFY(help->isVisible());
        QCOMPARE(help->browser()->source(), HelpTopicUrl("htmls/techsupport"));
        // The page text is checked, not only the URL, so a source set to a page that never loads
        // still fails.
        QVERIFY(help->browser()->toPlainText().contains("error log.txt"));
        ShowHelpSearch(nullptr);
        // ShowHelpSearch works on the same window and must switch it to the tab at index 2.
        QCOMPARE(help->tabs()->currentIndex(), 2);
    }

    // The window is bigger than a small screen: it opens whole on it, smaller.
    void opensFullyOnTheScreen()
    {
        test::TestEnv env;
        ShowHelpTopic(nullptr, "htmls/index");
        Frm_Help* help = Frm_Help::instance();
        QVERIFY(help && help->isVisible());
        const QRect area = help->screen()->availableGeometry();
        // frameGeometry includes the title bar and borders, so the whole window must lie in the
        // screen's available area; the message gives position, size and area on failure.
        QVERIFY2(area.contains(help->frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4 on %5x%6")
                                                                      .arg(help->frameGeometry().x())
                                                                      .arg(help->frameGeometry().y())
                                                                      .arg(help->frameGeometry().width())
                                                                      .arg(help->frameGeometry().height())
                                                                      .arg(area.width())
                                                                      .arg(area.height())));
    }

    void errorWindowOpensTechnicalSupport()
    {
        test::TestEnv env;
        Frm_Error w;
        w.fill("T", "", "M", true, QString());
        w.show();
        w.Cmd_OpenHelp->click();
        Frm_Help* help = Frm_Help::instance();
        QVERIFY(help && help->isVisible());
        QCOMPARE(help->browser()->source(), HelpTopicUrl("htmls/techsupport"));
        QVERIFY(w.isVisible()); // the error window stays open
    }

    void searchFindsAPage()
    {
        test::TestEnv env;
        Frm_Help* help = Frm_Help::instance();
        QVERIFY(help);
        QHelpSearchEngine* search = help->engine()->searchEngine();
        // The window starts indexing on its own once it is made.
        QSignalSpy indexed(search, &QHelpSearchEngine::indexingFinished);
        // wait returns false after 20 seconds without the signal, which fails the test rather than
        // hanging it.
        QVERIFY(indexed.wait(20000));
        QSignalSpy searched(search, &QHelpSearchEngine::searchingFinished);
        search->search("decryption");
        QVERIFY(searched.wait(20000));
        QVERIFY(search->searchResultCount() > 0);
        bool found = false;
        // All results are scanned, since the decryption page need not rank first.
        for (const QHelpSearchResult& r : search->searchResults(0, search->searchResultCount()))
            found = found || r.url() == HelpTopicUrl("htmls/tasks/decryption");
        QVERIFY(found);
    }

    void missingDocumentsSaySo()
    {
        // The empty temporary folder stands as the program folder, so no help collection is found
        // there.
        QTemporaryDir emptyProgramDir;
        test::TestEnv env(emptyProgramDir.path());
        test::ScriptedPrompter p;
        ShowHelpTopic(nullptr, "htmls/index");
        // The scripted prompter records prompts instead of showing them; exactly one must come,
        // with the not-found text.
        QCOMPARE(p.calls().size(), 1);
        QVERIFY(p.texts().at(0).startsWith("The help documents could not be found:"));
    }
};

QTEST_MAIN(TestHelp)
#include "tst_help.moc"
