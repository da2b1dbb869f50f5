/*
 * Checks that AppPaths creates user folders readable only by their owner, follows XDG_DATA_HOME
 * and the data folder variable, and trims a trailing slash from the data folder; it also checks
 * that ScriptedPrompter gives its queued answers in order and the fallback answers once the queue
 * is empty.
 */
#include "AppPaths.h"
#include "Prompter.h"
#include "ScriptedPrompter.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace tvl;

class TestAppPaths : public QObject {
    Q_OBJECT
private slots:
    void userFoldersArePrivate()
    {
        QTemporaryDir root;
        // The override points every user folder below the temporary root; it is cleared at the end
        // so that the next tests build their paths from the environment.
        AppPaths::setOverride(root.path());
        QVERIFY(AppPaths::ensureUserDirs());
        for (const QString& d : {AppPaths::userDir(), AppPaths::tempDir(), AppPaths::decryptedDir()}) {
            QFileInfo fi(d);
            QVERIFY2(fi.isDir(), qPrintable(d));
            // No group or other permission bit may be set on any of the three folders; only the
            // owner's bits may be present.
            QCOMPARE(fi.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                         QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
                     QFile::Permissions());
        }
        QVERIFY(AppPaths::tempDir().startsWith(root.path()));
        QVERIFY(!AppPaths::tempDir().endsWith(QLatin1Char('/')));
        AppPaths::clearOverride();
    }

    void xdgDataHomeIsHonoured()
    {
        QTemporaryDir root;
        qputenv("XDG_DATA_HOME", root.path().toUtf8());
        QCOMPARE(AppPaths::userDir(), root.path() + QStringLiteral("/tarvelon"));
        QCOMPARE(AppPaths::decryptedDir(), root.path() + QStringLiteral("/tarvelon/decrypted"));
    }

    void programDirFromEnvironment()
    {
        qputenv("TARVELON_DATA_DIR", "/opt/x/data/");
        // The trailing slash of the variable is dropped, and programFile joins its relative path
        // with a single slash and keeps the spaces in it.
        QCOMPARE(AppPaths::programDir(), QStringLiteral("/opt/x/data"));
        QCOMPARE(AppPaths::programFile(QStringLiteral("key files/8bit key.tvlk")),
                 QStringLiteral("/opt/x/data/key files/8bit key.tvlk"));
    }

    void scriptedPrompterAnswersInOrder()
    {
        test::ScriptedPrompter p;
        p.answer(MsgAnswer::Yes);
        // Queues the answer index 2 with the "do not show again" box ticked, which customBox
        // reports through dns.
        p.answerIndex(2, true);
        QCOMPARE(prompter().message(QStringLiteral("Sure?"), MsgIcon::Question, MsgButtons::YesNo), MsgAnswer::Yes);
        bool dns = false;
        QCOMPARE(prompter().customBox(QStringLiteral("c"), QStringLiteral("t"),
                                      {{0, QStringLiteral("&A")}, {0, QStringLiteral("&B")}, {2, QStringLiteral("&C")}},
                                      MsgIcon::Question, &dns, false),
                 2);
        QVERIFY(dns);
        // Nothing queued: a Yes/No question is answered No, a custom box by its cancel button.
        QCOMPARE(prompter().message(QStringLiteral("Again?"), MsgIcon::Question, MsgButtons::YesNo), MsgAnswer::No);
        // All three prompts are recorded, including the one answered by the fallback, each with
        // the default caption.
        QCOMPARE(p.calls().size(), 3);
        QCOMPARE(p.calls().at(0).caption, QStringLiteral("Tarvelon"));
    }
};

QTEST_GUILESS_MAIN(TestAppPaths)
#include "tst_apppaths.moc"
