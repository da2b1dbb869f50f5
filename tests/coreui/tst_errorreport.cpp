/*
 * Checks error reporting: the text helpers ErrorLine, ErrorLogEntry and ErrorSuppressionRecord,
 * the matcher ErrorSuppressed, and ReportError. ReportError writes to the error log and shows a
 * Frm_Error window, and when its Do not show again box is ticked it appends a record to the
 * suppression list. A record holds the lengths of the title, error line and message, then the
 * first three characters of each, and matching compares those. The clock is fixed through
 * setErrorLogTime so log lines are predictable, and WindowAnswer answers each window in place of a
 * user. Each test that writes files first opens a test::TestEnv.
 */
#include "AppPaths.h"
#include "Frm_Error.h"
#include "ScriptedPrompter.h"
#include "TestEnv.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTest>

using namespace tvl;

namespace {

// The fixed time written into every log entry.
const QDateTime kWhen(QDate(2026, 3, 4), QTime(5, 6, 7));

QString readAll(const QString& path)
{
    // A missing or unreadable file reads as an empty string.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// Answers every error window: optionally ticks "Do not show again", then presses OK.
struct WindowAnswer {
    // Installs the handler for this object's lifetime. The destructor removes it, so later windows
    // never reach a lambda holding a dangling this.
    explicit WindowAnswer(bool tick)
    {
        setErrorWindowHandler([this, tick](Frm_Error& w) {
            ++shown;
            titles << w.Lbl_ErrorCaption->text();
            // logProblem holds the label text only while that label is shown, otherwise it stays
            // empty.
            logProblem = w.Lbl_LogProblem->isHidden() ? QString() : w.Lbl_LogProblem->text();
            // Records whether ticking was allowed, for the most recent window.
            checkEnabled = w.Chk_NotAgain->isEnabled();
            if (tick)
                w.Chk_NotAgain->setChecked(true);
            // Clicking OK answers the window as a user would.
            w.Cmd_Ok->click();
        });
    }
    ~WindowAnswer() { setErrorWindowHandler({}); }
    int shown = 0;
    QStringList titles;
    QString logProblem;
    bool checkEnabled = false;
};

} // namespace

class TestErrorReport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The C locale makes the short date format the same on every machine, since the first line
        // of each log entry uses it.
        QLocale::setDefault(QLocale::c());
        setErrorLogTime([] { return kWhen; });
    }
    // Clears the fixed clock.
    void cleanupTestCase() { setErrorLogTime({}); }

    void logEntry_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("desc");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("line3");
        QTest::addColumn<QString>("errorLine");

        // The columns are the report's parts, then the expected third line of the entry and
        // ErrorLine's result.
        QTest::newRow("number and description") << "DDE Error" << "The files could not be handed over."
                                                << "Type mismatch" << 13 << "Type mismatch (13) "
                                                << "Error 13 Type mismatch";
        // Number 0 gives an empty error line even with a description, yet the third line still
        // reads description, number in brackets and a trailing blank.
        QTest::newRow("number 0") << "Load" << "m" << "Nothing wrong" << 0 << "Nothing wrong (0) " << "";
        // Without a description, the third line starts with the blank before the bracket.
        QTest::newRow("no description") << "Load" << "m" << "" << 5 << " (5) " << "";
        // Negative numbers keep their sign in both places.
        QTest::newRow("negative number") << "T" << "" << "Overflow" << -6 << "Overflow (-6) " << "Error -6 Overflow";
    }

    void logEntry()
    {
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(QString, desc);
        QFETCH(int, number);
        QFETCH(QString, line3);
        QFETCH(QString, errorLine);

        QCOMPARE(ErrorLine(desc, number), errorLine);
        const QString entry = ErrorLogEntry(kWhen, title, message, desc, number);
        QVERIFY(entry.endsWith(QStringLiteral("\r\n")));
        // chopped(2) drops the final CR LF, so the split gives exactly six lines and no trailing
        // empty seventh.
        const QStringList lines = entry.chopped(2).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 6);
        // The first line holds the fixed time in the C locale's short format, then month-day-year,
        // then the time of day.
        QCOMPARE(lines[0], QLocale::c().toString(kWhen, QLocale::ShortFormat) + " - 03-04-2026 - 05:06:07");
        QCOMPARE(lines[1], title);
        QCOMPARE(lines[2], line3);
        QCOMPARE(lines[3], message);
        QCOMPARE(lines[4], QString());
        // An entry ends with a blank line and a rule of 73 dashes, which later tests count to tell
        // how many entries were logged.
        QCOMPARE(lines[5], QString(73, QLatin1Char('-')));
    }

    void record()
    {
        // Worked example: the title Session Error has 13 characters, the error line is empty and
        // the message ab has 2. Each length sits between blanks, followed by the first three
        // characters of each part, with an empty line for the empty part.
        QCOMPARE(ErrorSuppressionRecord(QStringLiteral("Session Error"), QString(), QStringLiteral("ab")),
                 QStringLiteral("<NEWERROR>\r\n 13 \r\n 0 \r\n 2 \r\nSes\r\n\r\nab\r\n"));
    }

    void matcher_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("errorLine");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("suppressed");

        // Error 53 File not found has 23 characters and the message has 30, so the record stores
        // 10, 23 and 30, then Loa, Err and The.
        const QString rec = ErrorSuppressionRecord("Load Error", "Error 53 File not found", "The image could not be loaded.");
        QTest::newRow("same report") << rec << "Load Error" << "Error 53 File not found"
                                     << "The image could not be loaded." << true;
        // Only the length and the first three characters are compared, so Loa* Xrror still matches
        // Load Error.
        QTest::newRow("title differs after its third character") << rec << "Loa* Xrror" << "Error 53 File not found"
                                                                 << "The image could not be loaded." << true;
        QTest::newRow("title of another length") << rec << "Load Errors" << "Error 53 File not found"
                                                 << "The image could not be loaded." << false;
        // The first three characters are compared case-sensitively.
        QTest::newRow("beginning differs in case") << rec << "load Error" << "Error 53 File not found"
                                                   << "The image could not be loaded." << false;
        // Error 54 has the same length and start as Error 53, so it matches too.
        QTest::newRow("another error line") << rec << "Load Error" << "Error 54 File not found"
                                            << "The image could not be loaded." << true;
        // An empty error line has length 0, not 23.
        QTest::newRow("empty error line") << rec << "Load Error" << "" << "The image could not be loaded." << false;
        QTest::newRow("empty list") << "" << "Load Error" << "Error 53 File not found"
                                    << "The image could not be loaded." << false;
        // Line ends of LF alone and blanks around the numbers are both accepted.
        QTest::newRow("blanks around lengths do not matter")
            << "<NEWERROR>\n10\n   23\n30 \nLoa\nErr\nThe\n" << "Load Error" << "Error 53 File not found"
            << "The image could not be loaded." << true;
        QTest::newRow("second record matches") << ErrorSuppressionRecord("x", "", "y") + rec << "Load Error"
                                               << "Error 53 File not found" << "The image could not be loaded." << true;
        // A record cut short does not stop the search; the next NEWERROR marker starts a fresh
        // one.
        QTest::newRow("record cut short, then a whole one")
            << "<NEWERROR>\r\n 10 \r\n" + rec << "Load Error" << "Error 53 File not found"
            << "The image could not be loaded." << true;
        // An incomplete record at the end matches nothing.
        QTest::newRow("record cut short at the end") << "junk\r\n<NEWERROR>\r\n 10 \r\n 23 \r\n" << "Load Error"
                                                     << "Error 53 File not found" << "The image could not be loaded."
                                                     << false;
        // A length that does not parse as a number keeps the record from matching.
        QTest::newRow("length that is not a number")
            << "<NEWERROR>\r\nten\r\n 23 \r\n 30 \r\nLoa\r\nErr\r\nThe\r\n" << "Load Error"
            << "Error 53 File not found" << "The image could not be loaded." << false;
        const QString multi = "A\r\nB and more";
        // The first three characters of multi are A, CR and LF, so the stored prefix itself
        // contains a line break, and it still matches.
        QTest::newRow("line break among the first three characters")
            << ErrorSuppressionRecord("T", "", multi) << "T" << "" << multi << true;
        // Titles whose first three characters lie beyond the basic plane still match when only the
        // fourth character differs.
        QTest::newRow("characters beyond the basic plane")
            << ErrorSuppressionRecord(QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80x"), "", "m")
            << QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80y") << "" << "m" << true;
    }

    void matcher()
    {
        QFETCH(QString, list);
        QFETCH(QString, title);
        QFETCH(QString, errorLine);
        QFETCH(QString, message);
        QFETCH(bool, suppressed);
        QCOMPARE(ErrorSuppressed(list, title, errorLine, message), suppressed);
    }

    void tickedBoxSuppressesTheSameReportButItIsStillLogged()
    {
        test::TestEnv env;
        {
            // Ticked: the first report adds a record, and the box was enabled.
            WindowAnswer answer(true);
            ReportError("Session Error", "The session could not be loaded.", "Bad file mode", 54);
            QCOMPARE(answer.shown, 1);
            QVERIFY(answer.checkEnabled);
        }
        // ReportError builds the error line Error 54 Bad file mode from the description and
        // number: 22 characters, beside a message of 32.
        QVERIFY(readAll(ErrorSuppressionListPath()).startsWith("<NEWERROR>\r\n 13 \r\n 22 \r\n 32 \r\nSes\r\nErr\r\nThe\r\n"));
        {
            WindowAnswer answer(false);
            // The same title, error line and message are suppressed, so no window appears.
            ReportError("Session Error", "The session could not be loaded.", "Bad file mode", 54);
            QCOMPARE(answer.shown, 0);
            // A different message, with another length and start, is shown.
            ReportError("Session Error", "Another text entirely.", "Bad file mode", 54);
            QCOMPARE(answer.shown, 1);
        }
        const QString log = readAll(ErrorLogPath());
        // All three reports are logged, the suppressed one included, giving three third lines and
        // three rules.
        QCOMPARE(log.count(QStringLiteral("Bad file mode (54) \r\n")), 3);
        QCOMPARE(log.count(QString(73, QLatin1Char('-'))), 3);
    }

    void untickedOrDisallowedAddsNoRecord_data()
    {
        QTest::addColumn<bool>("allow");
        QTest::addColumn<bool>("tick");
        QTest::newRow("allowed, not ticked") << true << false;
        QTest::newRow("not allowed, ticked anyway") << false << true;
    }

    void untickedOrDisallowedAddsNoRecord()
    {
        QFETCH(bool, allow);
        QFETCH(bool, tick);
        test::TestEnv env;
        WindowAnswer answer(tick);
        // The sixth argument says whether the box may be ticked. Since nothing gets recorded, both
        // identical reports are shown.
        ReportError("T", "M", "D", 1, false, allow);
        ReportError("T", "M", "D", 1, false, allow);
        QCOMPARE(answer.shown, 2);
        // The box is enabled only when ticking is allowed.
        QCOMPARE(answer.checkEnabled, allow);
        // Neither case creates the suppression list.
        QVERIFY(!QFile::exists(ErrorSuppressionListPath()));
    }

    void unwritableLogStillShowsTheWindow()
    {
        test::TestEnv env;
        QVERIFY(QDir().mkpath(ErrorLogPath())); // a folder where the log should be
        WindowAnswer answer(false);
        ReportError("Load Error", "M", "D", 1);
        QCOMPARE(answer.shown, 1);
        // The window names the log path that could not be written.
        QVERIFY(answer.logProblem.contains(ErrorLogPath()));
    }

    // A list edited by hand may end anywhere; a new record still starts on its own line, and
    // what was there keeps working.
    void recordAppendedAfterAnyEnding_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<bool>("earlierMatches");
        const QByteArray earlier =
            ErrorSuppressionRecord("Load Error", "", "The image could not be loaded.").toUtf8();
        // The endings tried are no final CR LF, LF only, a whole record and free text.
        QTest::newRow("record without its last line break") << earlier.chopped(2) << true;
        QTest::newRow("record with LF only") << earlier.chopped(2) + "\n" << true;
        QTest::newRow("whole record") << earlier << true;
        QTest::newRow("a note without line break") << QByteArray("my notes") << false;
    }
    void recordAppendedAfterAnyEnding()
    {
        QFETCH(QByteArray, before);
        QFETCH(bool, earlierMatches);
        test::TestEnv env;
        QFile f(ErrorSuppressionListPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(before);
        f.close();
        {
            WindowAnswer answer(true);
            ReportError("Session Error", "The session could not be loaded.", "Bad file mode", 54);
            QCOMPARE(answer.shown, 1);
        }
        // The new record is appended, and what was there stays unchanged at the start.
        QVERIFY(readAll(ErrorSuppressionListPath()).startsWith(QString::fromUtf8(before)));
        WindowAnswer answer(false);
        ReportError("Session Error", "The session could not be loaded.", "Bad file mode", 54);
        // The new record matches whatever came before it.
        QCOMPARE(answer.shown, 0);
        ReportError("Load Error", "The image could not be loaded.", "", 0);
        // The earlier record still matches unless the file held only a note.
        QCOMPARE(answer.shown, earlierMatches ? 0 : 1);
    }

    void damagedSuppressionListStillShows()
    {
        test::TestEnv env;
        QFile f(ErrorSuppressionListPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The list breaks off inside a record.
        f.write("<NEWERROR>\r\n 1");
        f.close();
        WindowAnswer answer(false);
        ReportError("T", "M", "", 0);
        QCOMPARE(answer.shown, 1);
    }

    // A failure of the program's own has a description but no number: the window says it.
    void aDescriptionWithoutNumberIsShown()
    {
        test::TestEnv env;
        QString text;
        setErrorWindowHandler([&text](Frm_Error& w) {
            text = w.Lbl_ErrorDesc->text() + QLatin1Char('|') + w.Lbl_ErrorText->text();
            w.Cmd_Ok->click();
        });
        // With number 0 the description label is empty; the message is empty here, and the
        // description shows in the text label.
        ReportError("Error during Decryption", "", "The data ends before the end marker.", 0);
        // Clears the handler so that later reports never reach this lambda, whose reference to
        // text would dangle.
        setErrorWindowHandler({});
        QCOMPARE(text, QStringLiteral("|The data ends before the end marker."));
    }

    void labelsArePlainTextAndCopyJoinsThem()
    {
        Frm_Error w;
        // Markup in every part is shown literally.
        w.fill("<b>Title</b>", "Error 5 <i>x</i>", "Line 1\r\nLine 2", true, QString());
        for (QLabel* l : {w.Lbl_ErrorCaption, w.Lbl_ErrorDesc, w.Lbl_ErrorText})
            QCOMPARE(l->textFormat(), Qt::PlainText);
        QCOMPARE(w.Lbl_ErrorCaption->text(), QStringLiteral("<b>Title</b>"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Tarvelon"));
        // The clipboard text joins caption, error line and text with CR LF.
        QCOMPARE(w.clipboardText(), QStringLiteral("<b>Title</b>\r\nError 5 <i>x</i>\r\nLine 1\r\nLine 2"));
        w.Cmd_Copy->click();
        QCOMPARE(QApplication::clipboard()->text(), w.clipboardText());
    }

    void eachReportHasItsOwnWindow()
    {
        test::TestEnv env;
        // With the fifth argument true and no handler installed, ReportError returns while its
        // window is still open, so both windows are visible at once.
        ReportError("First", "one", "", 0, true);
        ReportError("Second", "two", "", 0, true);
        QList<Frm_Error*> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* e = qobject_cast<Frm_Error*>(w); e && e->isVisible())
                windows << e;
        QCOMPARE(windows.size(), 2);
        QStringList titles;
        for (Frm_Error* e : windows)
            titles << e->Lbl_ErrorCaption->text();
        // Sorted because topLevelWidgets gives no fixed order.
        titles.sort();
        QCOMPARE(titles, (QStringList{"First", "Second"}));
        for (Frm_Error* e : windows)
            e->Cmd_Ok->click();
        // Both reports were logged.
        QCOMPARE(readAll(ErrorLogPath()).count(QString(73, QLatin1Char('-'))), 2);
    }
};

QTEST_MAIN(TestErrorReport)
#include "tst_errorreport.moc"
