#include "ErrorWindows.h"
#include "Frm_TipOfDay.h"
#include "Mdl_DTips.h"
#include "Mdl_Opts.h"
#include "RandomSource.h"
#include "ScriptedPrompter.h"
#include "SettingsStore.h"
#include "TestEnv.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace tvl;
using test::ScriptedPrompter;

namespace {

bool writeTips(const QString& folder, const QByteArray& bytes)
{
    QFile f(folder + QStringLiteral("/daily tips.txt"));
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Draws the values the test queues, in order.
class QueuedRandom final : public RandomSource {
public:
    QueuedRandom() { setRandomSource(this); }
    ~QueuedRandom() override { setRandomSource(nullptr); }
    double next() override { return values.isEmpty() ? 0.0 : values.takeFirst(); }
    QList<double> values;
};

} // namespace

class TestDailyTips : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        SetDefaultOptions();
        SettingsStore::remove(Setting::FirstRun);
        DailyTips = QStringList{QString()};
    }

    // The marker rules: element 0 is what comes before the first marker; a marker is a line
    // that is "<NEWTIP>" in any case and nothing else; an empty line opening a tip is dropped,
    // one inside a tip stays.
    void markerRules_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("tips");
        QTest::newRow("text, marker, blank, two lines, lower-case marker, line")
            << QByteArray("Intro\r\n<NEWTIP>\r\n\r\nFirst a\r\nFirst b\r\n<newtip>\r\nSecond\r\n")
            << QStringList{"Intro", "First a\r\nFirst b", "Second"};
        QTest::newRow("no marker: everything in element 0, no tips")
            << QByteArray("one\r\ntwo\r\n") << QStringList{"one\r\ntwo"};
        QTest::newRow("two markers in a row give an empty tip")
            << QByteArray("<NEWTIP>\r\n<NewTip>\r\nB\r\n") << QStringList{"", "", "B"};
        QTest::newRow("blanks round a marker make it text")
            << QByteArray("<NEWTIP>\r\n <NEWTIP>\r\n<NEWTIP> \r\n")
            << QStringList{"", " <NEWTIP>\r\n<NEWTIP> "};
        QTest::newRow("empty line inside a tip stays")
            << QByteArray("<NEWTIP>\r\nA\r\n\r\nB\r\n") << QStringList{"", "A\r\n\r\nB"};
        QTest::newRow("LF and CR line ends, last line unended")
            << QByteArray("<NEWTIP>\nA\rB\n<NEWTIP>\nC") << QStringList{"", "A\r\nB", "C"};
        QTest::newRow("Windows-1252 text still reads")
            << QByteArray("<NEWTIP>\r\nCaf\xe9\r\n") << QStringList{"", QStringLiteral("Caf\u00e9")};
    }

    void markerRules()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, tips);
        QCOMPARE(ParseDailyTips(file), tips);

        // The file routine gives the same array.
        QTemporaryDir program;
        test::TestEnv env(program.path());
        ScriptedPrompter p;
        QVERIFY(writeTips(program.path(), file));
        LoadDailyTips();
        QCOMPARE(DailyTips, tips);
        QVERIFY(p.calls().isEmpty());
    }

    // A tip of many short lines is read in time that grows with its length, not with its square:
    // 320,000 one-character lines (640 KB with their line ends) used to hold the start-up for
    // seconds; now they take milliseconds, well inside the bound.
    void longTipReadsInLinearTime()
    {
        constexpr int lines = 320000;
        QByteArray file("<NEWTIP>\r\n");
        file.reserve(file.size() + 3 * lines);
        for (int i = 0; i < lines; ++i)
            file += "x\r\n";
        QElapsedTimer clock;
        clock.start();
        const QStringList tips = ParseDailyTips(file);
        const qint64 ms = clock.elapsed();
        QCOMPARE(tips.size(), 2);
        QCOMPARE(tips[1].size(), 3 * lines - 2);
        QVERIFY(tips[1].startsWith(QLatin1String("x\r\nx\r\n")) && tips[1].endsWith(QLatin1String("\r\nx")));
        QVERIFY2(ms < 3000, qPrintable(QStringLiteral("%1 ms").arg(ms)));
    }

    // A missing or empty file is named in an exclamation box and leaves element 0 only.
    void missingOrEmptyFile_data()
    {
        QTest::addColumn<bool>("create");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << false
                                 << QStringLiteral("The Daily tips file daily tips.txt Does not Exist.");
        QTest::newRow("empty") << true
                               << QStringLiteral("The Daily tips file daily tips.txt Appears to be Empty.");
    }

    void missingOrEmptyFile()
    {
        QFETCH(bool, create);
        QFETCH(QString, message);
        QTemporaryDir program;
        test::TestEnv env(program.path());
        ScriptedPrompter p;
        DailyTips = QStringList{"", "stale"};
        if (create)
            QVERIFY(writeTips(program.path(), QByteArray()));
        LoadDailyTips();
        QCOMPARE(DailyTips, QStringList{QString()});
        QCOMPARE(p.calls().size(), 1);
        QCOMPARE(p.calls()[0].text, message);
        QCOMPARE(p.calls()[0].icon, MsgIcon::Exclamation);
    }

    // The shipped file: tips, none of them empty, nothing before the first marker.
    void shippedTipsFile()
    {
        QFile f(QStringLiteral(TVL_SOURCE_DIR "/data/daily tips.txt"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList tips = ParseDailyTips(f.readAll());
        QVERIFY(tips.size() > 10);
        QCOMPARE(tips[0], QString());
        for (int i = 1; i < tips.size(); ++i)
            QVERIFY2(!tips[i].trimmed().isEmpty(), qPrintable(QString::number(i)));
    }

    // The first opening shows tip 1 and notes the first run; later openings draw a tip from 1 to
    // n. Next and Previous wrap round.
    void firstRunThenRandomAndWrap()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        QueuedRandom random;
        DailyTips = QStringList{"", "one", "two\r\nlines", "three"};

        QPointer<Frm_TipOfDay> w = Frm_TipOfDay::Open(nullptr, nullptr);
        QCOMPARE(w->ShownIndex(), 1);
        QCOMPARE(w->Lbl_TipOfDay->text(), QStringLiteral("one"));
        QCOMPARE(SettingsStore::text(Setting::FirstRun), QStringLiteral("yes"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Tip of the day"));
        w->Cmd_Prev->click();
        QCOMPARE(w->ShownIndex(), 3);
        w->Cmd_Next->click();
        QCOMPARE(w->ShownIndex(), 1);
        w->Cmd_Next->click();
        QCOMPARE(w->ShownIndex(), 2);
        QCOMPARE(w->Lbl_TipOfDay->text(), QStringLiteral("two\nlines"));
        w->close();
        QTRY_VERIFY(w.isNull());

        random.values = {0.6}; // round(0.6 x 3) = 2
        w = Frm_TipOfDay::Open(nullptr, nullptr);
        QCOMPARE(w->ShownIndex(), 2);
        w->close();
    }

    void oneTipStaysPut()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        DailyTips = QStringList{"", "only"};
        QPointer<Frm_TipOfDay> w = Frm_TipOfDay::Open(nullptr, nullptr);
        w->Cmd_Next->click();
        QCOMPARE(w->ShownIndex(), 1);
        w->Cmd_Prev->click();
        QCOMPARE(w->ShownIndex(), 1);
        w->close();
    }

    // Without tips the window says so in the error window and shows nothing; its buttons do
    // no harm.
    void noTipsIsSafe()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        test::ErrorWindows errors;
        for (bool firstRun : {true, false}) {
            if (!firstRun)
                SettingsStore::setValue(Setting::FirstRun, QStringLiteral("yes"));
            QPointer<Frm_TipOfDay> w = Frm_TipOfDay::Open(nullptr, nullptr);
            QCOMPARE(errors.titles.takeFirst(), QStringLiteral("Error while loading Tip of the Day"));
            w->Cmd_Next->click();
            w->Cmd_Prev->click();
            QCOMPARE(w->ShownIndex(), 0);
            QVERIFY(w->Lbl_TipOfDay->text().isEmpty());
            w->close();
            QTRY_VERIFY(w.isNull());
        }
    }

    // OK stores the check box at once; Escape and the close box leave the option alone.
    void showAtStartupOption_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("stored");
        QTest::newRow("OK") << "ok" << true;
        QTest::newRow("Escape") << "escape" << false;
        QTest::newRow("close box") << "close" << false;
    }

    void showAtStartupOption()
    {
        QFETCH(QString, how);
        QFETCH(bool, stored);
        test::TestEnv env;
        ScriptedPrompter p;
        DailyTips = QStringList{"", "a", "b"};
        Opts.ShowTipOfDay = true;
        QVERIFY(SaveOptions());
        QPointer<Frm_TipOfDay> w = Frm_TipOfDay::Open(nullptr, nullptr);
        QVERIFY(w->Chk_Show->isChecked());
        w->Chk_Show->setChecked(false);
        if (how == QLatin1String("ok"))
            QTest::keyClick(w, Qt::Key_Return); // OK is the default button
        else if (how == QLatin1String("escape"))
            QTest::keyClick(w, Qt::Key_Escape);
        else
            w->close();
        QTRY_VERIFY(w.isNull());
        QCOMPARE(Opts.ShowTipOfDay, !stored);
        SetDefaultOptions();
        Opts.ShowTipOfDay = true;
        QVERIFY(LoadOptions());
        QCOMPARE(Opts.ShowTipOfDay, !stored);
    }

    // A second request brings the open window forward instead of opening another.
    void openTwiceKeepsOneWindow()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        DailyTips = QStringList{"", "a"};
        Frm_TipOfDay* first = Frm_TipOfDay::Open(nullptr, nullptr);
        QCOMPARE(Frm_TipOfDay::Open(nullptr, nullptr), first);
        first->close();
    }
};

QTEST_MAIN(TestDailyTips)
#include "tst_dailytips.moc"
