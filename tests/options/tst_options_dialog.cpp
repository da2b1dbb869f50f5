/*
 * Drives the options window, Frm_Options, against a FakeHost and a ScriptedPrompter. init gives
 * every test a fresh TestEnv, default options saved to disk and a zeroed host. open() builds a
 * window on m_host and records it as the host's dialog. A test queues the prompter's answers
 * before the click that raises the boxes, then checks what was shown (saw, calls), that every
 * queued answer was used (pending), and what the host or the global Opts holds. Stored results are
 * read back either from Opts right after OK or through LoadOptions from the file.
 */
#include "OptionsFixture.h"
#include "ScriptedPrompter.h"
#include "TestEnv.h"

#include "AppPaths.h"
#include "Frm_Error.h"
#include "HintChecks.h"
#include "Mdl_StegoCfg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStatusBar>
#include <QTreeWidget>

using namespace tvl;
using namespace tvl::test;

namespace {

// Builds the indexed control names, e.g. optName("Opt_Dir", 1) gives "Opt_Dir(1)".
QString optName(const char* base, int i) { return QStringLiteral("%1(%2)").arg(QLatin1String(base)).arg(i); }

// setCurrentIndex does not emit activated, which Qt emits only for a user's choice, so the signal
// is emitted by hand to run the window's preset handler as a real pick would.
void choosePreset(Frm_Options* d, int index)
{
    auto* cmb = child<QComboBox>(d, QStringLiteral("Cmb_Presets"));
    cmb->setCurrentIndex(index);
    emit cmb->activated(index);
}

// Snapshot of the scan controls, compared field by field against the preset tables below.
struct Controls {
    int strength, method, peak, start, dir;
    bool noise, skip;
};

// Reads the controls as they are on screen, not as stored in Opts.
Controls controls(Frm_Options* d)
{
    Controls c{};
    c.strength = child<QSlider>(d, QStringLiteral("Sldr_StegoStrength"))->value();
    c.method = child<QSlider>(d, QStringLiteral("Sldr_StegoMethod"))->value();
    c.peak = child<QSlider>(d, QStringLiteral("Sldr_Peak"))->value();
    // Start point or direction stays -1 when no button in the group is checked; with the loop
    // counting down, the lowest checked index is the one kept.
    c.start = c.dir = -1;
    for (int i = 3; i >= 0; --i) {
        if (child<QRadioButton>(d, optName("Opt_StartPt", i))->isChecked())
            c.start = i;
        if (child<QRadioButton>(d, optName("Opt_Dir", i))->isChecked())
            c.dir = i;
    }
    c.noise = child<QCheckBox>(d, QStringLiteral("Chk_Noise"))->isChecked();
    c.skip = child<QCheckBox>(d, QStringLiteral("Chk_SkipPeaks"))->isChecked();
    return c;
}

QString presetText(Frm_Options* d) { return child<QComboBox>(d, QStringLiteral("Cmb_Presets"))->currentText(); }

} // namespace

// Each private slot is one test; init and cleanup run around every one of them.
class TestOptionsDialog : public QObject {
    Q_OBJECT
    TestEnv* m_env = nullptr;
    // A single host shared by every test; init reassigns it, so counters never carry over from one
    // test to the next.
    FakeHost m_host;

    // The window is neither owned nor deleted here; tests delete it, or rely on OK or Cancel to
    // close it. Setting dialog lets calculateNow see whether the window was hidden first.
    Frm_Options* open()
    {
        auto* d = new Frm_Options(&m_host);
        m_host.dialog = d;
        d->show();
        return d;
    }

private slots:
    // Every test starts from the default options, already written to the options file, so tests
    // that compare the stored file or call LoadOptions begin from known values.
    void init()
    {
        m_env = new TestEnv;
        SetDefaultOptions();
        QVERIFY(SaveOptions());
        // Clears counters, the recorded dialog and the optional values from the previous test.
        m_host = FakeHost{};
    }
    void cleanup()
    {
        delete m_env;
        m_env = nullptr;
    }

    // A plain open must raise no box at all; the joined texts are printed if one appears.
    void opensOnTheGeneralPage()
    {
        ScriptedPrompter p;
        QPointer<Frm_Options> d = open();
        QVERIFY2(p.calls().isEmpty(), qPrintable(p.texts().join(QLatin1Char('|'))));
        auto* tree = child<QTreeWidget>(d, QStringLiteral("TreeView_Options"));
        QCOMPARE(tree->currentItem()->text(0), QStringLiteral("General"));
        QCOMPARE(d->currentPageKey(), QStringLiteral("general"));
        // The iterator walks every item, children included: 13 nodes in all, and each node with
        // children has to be expanded.
        int nodes = 0;
        for (QTreeWidgetItemIterator it(tree); *it; ++it, ++nodes)
            QVERIFY((*it)->childCount() == 0 || (*it)->isExpanded());
        QCOMPARE(nodes, 13);
        QVERIFY(d->preview().hasPicture());
        // The shipped key file describes itself on the Encryption page.
        QCOMPARE(child<QLabel>(d, QStringLiteral("Lbl_KeyFileBits"))->text().left(26),
                 QStringLiteral("Encryption Strength is 8 b"));
        // Pages can be chosen by their tree text; the key is the lowercase form the window
        // reports.
        d->showPageByText(QStringLiteral("Assistant"));
        QCOMPARE(d->currentPageKey(), QStringLiteral("assistant"));
        QCOMPARE(tree->currentItem()->text(0), QStringLiteral("Assistant"));
        d->Cmd_Cancel_Click();
        // Cancel may delete or only hide the window; the QPointer becomes null if it was deleted.
        QVERIFY(d.isNull() || !d->isVisible());
        QCOMPARE(m_host.closed, 1);
    }

    void longHintEndsAtAWholeWord()
    {
        ScriptedPrompter p;
        QPointer<Frm_Options> d = open();
        QVERIFY(QTest::qWaitForWindowExposed(d));
        // The shared check in HintChecks is given a setter, so it drives this window's status
        // hint.
        test::verifyLongHintEndsAtAWholeWord(d, [&d](const QString& h) { d->SetStatusHint(h); });
        d->Cmd_Cancel_Click();
    }

    // answer is the button index in the question box: 0 is "&OK", 1 is "&Calculate Now". Changing
    // noise alone needs no question and withdraws nothing. Strength, skip peaks, corner and key
    // file each withdraw a calculation. Without a calculation, or with the prompt switched off,
    // the withdrawal happens silently.
    void calculationQuestion_data()
    {
        QTest::addColumn<bool>("calculated");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("promptOn");
        QTest::addColumn<int>("answer"); // -1: no question expected
        QTest::addColumn<int>("resets");
        QTest::addColumn<int>("calculations");
        QTest::newRow("nothing changed") << true << "" << true << -1 << 0 << 0;
        QTest::newRow("noise only") << true << "noise" << true << -1 << 0 << 0;
        QTest::newRow("strength, OK") << true << "strength" << true << 0 << 1 << 0;
        QTest::newRow("strength, Calculate Now") << true << "strength" << true << 1 << 0 << 1;
        QTest::newRow("skip peaks, Calculate Now") << true << "skip" << true << 1 << 0 << 1;
        QTest::newRow("corner") << true << "corner" << true << 0 << 1 << 0;
        QTest::newRow("typed key file") << true << "keyfile" << true << 0 << 1 << 0;
        QTest::newRow("not calculated") << false << "strength" << true << -1 << 1 << 0;
        QTest::newRow("prompt off") << true << "strength" << false << -1 << 1 << 0;
    }
    // Trace of "strength, Calculate Now": calculated and prompt on, strength moved to 4, answer 1,
    // so the host sees one calculation and no reset, and the window was already hidden when it
    // started.
    void calculationQuestion()
    {
        QFETCH(bool, calculated);
        QFETCH(QString, change);
        QFETCH(bool, promptOn);
        QFETCH(int, answer);
        QFETCH(int, resets);
        QFETCH(int, calculations);
        Opts.PromptCalculate = promptOn;
        m_host.isCalculated = calculated;
        ScriptedPrompter p;
        QPointer<Frm_Options> d = open();
        if (change == QLatin1String("noise"))
            child<QCheckBox>(d, QStringLiteral("Chk_Noise"))->click();
        else if (change == QLatin1String("strength"))
            child<QSlider>(d, QStringLiteral("Sldr_StegoStrength"))->setValue(4);
        else if (change == QLatin1String("skip"))
            child<QCheckBox>(d, QStringLiteral("Chk_SkipPeaks"))->click();
        else if (change == QLatin1String("corner"))
            child<QRadioButton>(d, optName("Opt_StartPt", 0))->click();
        else if (change == QLatin1String("keyfile"))
            child<QLineEdit>(d, QStringLiteral("Txt_KeyFile"))->setText(QStringLiteral("/elsewhere/other.tvlk"));
        // The answer is queued before OK, since the box appears inside Cmd_Ok_Click.
        if (answer >= 0)
            p.answerIndex(answer);
        d->Cmd_Ok_Click();
        // A queued answer that nobody used means an expected box never appeared.
        QCOMPARE(p.pending(), 0);
        const bool asked = p.saw(QStringLiteral("In order to Encrypt, you must Calculate the Useable Space first."));
        QCOMPARE(asked, answer >= 0);
        if (asked) {
            const auto& call = p.calls().last();
            QCOMPARE(call.caption, QStringLiteral("Tarvelon"));
            QCOMPARE(call.buttons, QStringList({QStringLiteral("&OK"), QStringLiteral("&Calculate Now")}));
        }
        QCOMPARE(m_host.resets, resets);
        QCOMPARE(m_host.calculations, calculations);
        // The calculation must start only after the options window has gone out of sight.
        if (calculations)
            QVERIFY(m_host.hiddenWhenCalculating);
        QVERIFY(d.isNull() || !d->isVisible());
    }

    // The values match the Balanced preset row, so the window opens showing Balanced and OK finds
    // nothing that changed.
    void okWithoutChangesKeepsTheFile()
    {
        Opts.Presets = PresetBalanced;
        Opts.StegoStrength = 3;
        Opts.StegoMethod = 1;
        Opts.Peak = 4;
        Opts.StartPt = 0;
        Opts.Dir = 3;
        Opts.Noise = Opts.SkipPeaks = true;
        Opts.RecentFiles = 7;
        Opts.LoadConfDir = QStringLiteral("/conf");
        Opts.PreviewStegoColor = 0x00ABCDEF;
        QVERIFY(SaveOptions());
        QFile file(OptionsFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file is read before and after; OK with no change must leave the stored bytes exactly
        // as they were.
        const QByteArray before = file.readAll();
        file.close();
        m_host.isCalculated = true;
        ScriptedPrompter p;
        open()->Cmd_Ok_Click();
        QVERIFY(p.calls().isEmpty());
        QCOMPARE(m_host.resets, 0);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }

    // Moving Peak is a change that withdraws the calculation, so the question is asked.
    void doNotShowSwitchesThePromptOff()
    {
        m_host.isCalculated = true;
        ScriptedPrompter p;
        Frm_Options* d = open();
        child<QSlider>(d, QStringLiteral("Sldr_Peak"))->setValue(9);
        // OK is answered with the "do not show again" choice set, which turns the question off for
        // good.
        p.answerIndex(0, true);
        d->Cmd_Ok_Click();
        LoadOptions();
        QCOMPARE(Opts.PromptCalculate, false);
        QCOMPARE(Opts.Peak, quint8(9));
        // A hand-moved control no longer matches any preset, so the stored preset becomes User.
        QCOMPARE(Opts.Presets, quint8(PresetUser));

        // From now on OK withdraws the calculation without asking.
        m_host.isCalculated = true;
        // m_host is not reset here, so resets counts both OK clicks: 2.
        p.clear();
        d = open();
        child<QSlider>(d, QStringLiteral("Sldr_Peak"))->setValue(10);
        d->Cmd_Ok_Click();
        QVERIFY(p.calls().isEmpty());
        QCOMPARE(m_host.resets, 2);
    }

    // Each click flips a box from its default; the host is told the new state at OK.
    void okAppliesToTheMainWindow()
    {
        ScriptedPrompter p;
        Frm_Options* d = open();
        child<QCheckBox>(d, QStringLiteral("Chk_MaskStringKeys"))->click();
        child<QCheckBox>(d, QStringLiteral("Chk_DisAThoughts"))->click();
        child<QCheckBox>(d, QStringLiteral("Chk_SortConLists"))->click();
        // 25 characters are typed; the stored creator name keeps only the first 20.
        child<QLineEdit>(d, QStringLiteral("Txt_CreatorUser"))->setText(QStringLiteral("abcdefghijklmnopqrstuvwxy"));
        child<QLineEdit>(d, QStringLiteral("Txt_LoadKeyFiles"))->setText(QStringLiteral("/keys"));
        d->Cmd_Ok_Click();
        QCOMPARE(m_host.masked, std::optional<bool>(false));
        QCOMPARE(m_host.thoughts, std::optional<bool>(false));
        QCOMPARE(m_host.sorted, std::optional<bool>(false));
        LoadOptions();
        QCOMPARE(Opts.CreatorUser, QStringLiteral("abcdefghijklmnopqrst"));
        QCOMPARE(Opts.LoadKeyFiles, QStringLiteral("/keys"));
        QCOMPARE(Opts.MaskStringKeys, false);
    }

    // With the main window busy, OK keeps the window open and stores nothing: strength stays at
    // its default of 0 and the calculation is not withdrawn.
    void busyMainWindowRefusesOk()
    {
        m_host.busy = true;
        ScriptedPrompter p;
        QPointer<Frm_Options> d = open();
        child<QSlider>(d, QStringLiteral("Sldr_StegoStrength"))->setValue(4);
        d->Cmd_Ok_Click();
        QVERIFY(!d.isNull() && d->isVisible());
        QCOMPARE(Opts.StegoStrength, quint8(0));
        QCOMPARE(m_host.resets, 0);
        // The window stayed open, so the test has to delete it.
        delete d;
    }

    // A failed save, and the question of Defaults, show a box that lets events through: the
    // options window, or the main window with its host, may go meanwhile. Neither is used after
    // it has gone, and a host still there hears what the defaults changed (the sanitizer build
    // sees any read of a freed one).
    void windowsGoneWhileABoxWaits_data()
    {
        QTest::addColumn<QString>("command"); // "ok" or "defaults"
        QTest::addColumn<QString>("box");     // "question" or "save failed"
        QTest::addColumn<QString>("gone");    // "options window", "main window", "host only"
        QTest::newRow("OK, options window closed") << "ok"
                                                   << "save failed"
                                                   << "options window";
        QTest::newRow("OK, main window gone") << "ok"
                                              << "save failed"
                                              << "main window";
        QTest::newRow("OK, host gone, window stays") << "ok"
                                                     << "save failed"
                                                     << "host only";
        QTest::newRow("Defaults, closed at the question") << "defaults"
                                                          << "question"
                                                          << "options window";
        QTest::newRow("Defaults, closed at the failed save") << "defaults"
                                                             << "save failed"
                                                             << "options window";
        QTest::newRow("Defaults, main window gone at the failed save") << "defaults"
                                                                       << "save failed"
                                                                       << "main window";
    }
    // Stored values differ from the defaults (strength 6, recent files 9), so the rows can tell
    // whether Defaults took effect. hostAlive turns null once the host is deleted, since
    // ObjectHost is a QObject.
    void windowsGoneWhileABoxWaits()
    {
        QFETCH(QString, command);
        QFETCH(QString, box);
        QFETCH(QString, gone);
        Opts.StegoStrength = 6;
        Opts.RecentFiles = 9;
        QVERIFY(SaveOptions());
        auto* host = new ObjectHost;
        QPointer<QObject> hostAlive(host);
        host->isCalculated = true;
        host->agent = true;
        ScriptedPrompter p;
        QPointer<Frm_Options> d = new Frm_Options(host);
        d->show();
        // Nothing can be written there.
        QVERIFY(QFile::remove(OptionsFilePath()));
        QVERIFY(QDir().mkpath(OptionsFilePath()));
        int resetsWhenHostGone = -1;
        // Runs while a box waits; it deletes what the row names. In the main-window case the
        // window goes first and then its host, and the host's reset count is taken just before.
        auto leave = [&] {
            if (gone == QLatin1String("options window")) {
                delete d.data();
            } else if (gone == QLatin1String("main window")) {
                // As the main window's host goes: it takes its window with it.
                resetsWhenHostGone = host->resets;
                delete d.data();
                delete host;
            } else {
                delete host;
            }
        };
        // Answers are queued in the order the boxes appear: the Defaults question, then the
        // failed-save notice. leave is attached to whichever box the row names.
        if (command == QLatin1String("defaults")) {
            p.answer(MsgAnswer::Yes);
            if (box == QLatin1String("question"))
                p.whileOpen(leave);
        }
        if (box == QLatin1String("save failed")) {
            p.answer(MsgAnswer::Ok);
            p.whileOpen(leave);
        }
        if (command == QLatin1String("ok")) {
            child<QCheckBox>(d, QStringLiteral("Chk_SortConLists"))->click();
            d->Cmd_Ok_Click();
        } else {
            d->Cmd_Defaults_Click();
        }
        // Every queued answer was used, so no box was skipped and none was left waiting.
        QCOMPARE(p.pending(), 0);
        if (box == QLatin1String("save failed"))
            QVERIFY(p.saw(QStringLiteral("The options could not be saved to the file ") + OptionsFilePath()));
        // Only the host is gone, so the window survives the box and should still close once OK
        // completes.
        if (gone == QLatin1String("host only")) {
            // The window stays usable on its own and closes as OK closes it.
            QTRY_VERIFY(d.isNull() || !d->isVisible());
        } else {
            QVERIFY(d.isNull());
        }
        // Defaults take effect when Yes was given, i.e. when the window lasted past the question:
        // RecentFiles drops from 9 to the default 4. If the host was deleted at the failed-save
        // box, it had heard no reset by then.
        if (command == QLatin1String("defaults")) {
            const bool applied = box == QLatin1String("save failed");
            QCOMPARE(Opts.RecentFiles, qint16(applied ? 4 : 9));
            if (hostAlive)
                QCOMPARE(host->resets, applied ? 1 : 0);
            else
                QCOMPARE(resetsWhenHostGone, 0);
        }
        // Deleting through a null QPointer deletes nullptr, which does nothing, so this is correct
        // whatever was deleted earlier.
        delete d.data();
        delete hostAlive.data();
    }

    // The fallback passed in is 4. Results are held to 0..10, halves round to even (2.5 to 2, 3.5
    // to 4), surrounding blanks are ignored, and exponent form is accepted (1e1 is 10).
    void recentFiles_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("stored");
        QTest::newRow("not a number keeps 4") << "abc" << 4;
        QTest::newRow("empty keeps 4") << "" << 4;
        QTest::newRow("25 clamps to 10") << "25" << 10;
        QTest::newRow("-3 clamps to 0") << "-3" << 0;
        QTest::newRow("2.5 to even 2") << "2.5" << 2;
        QTest::newRow("3.5 to even 4") << "3.5" << 4;
        QTest::newRow("blanks around 7") << " 7 " << 7;
        QTest::newRow("beyond 16 bits") << "99999" << 10;
        QTest::newRow("negative beyond 16 bits") << "-99999" << 0;
        QTest::newRow("exponent") << "1e1" << 10;
    }
    // The parser is checked directly first, then through the window's text field, OK and the
    // stored file.
    void recentFiles()
    {
        QFETCH(QString, text);
        QFETCH(int, stored);
        QCOMPARE(int(ParseRecentFiles(text, 4)), stored);
        ScriptedPrompter p;
        Frm_Options* d = open();
        child<QLineEdit>(d, QStringLiteral("Txt_RecentFiles"))->setText(text);
        d->Cmd_Ok_Click();
        LoadOptions();
        QCOMPARE(int(Opts.RecentFiles), stored);
    }

    // Each row gives the preset index and the values its controls must show; on is the expected
    // state of both noise and skip peaks.
    void presets_data()
    {
        QTest::addColumn<int>("preset");
        QTest::addColumn<int>("strength");
        QTest::addColumn<int>("method");
        QTest::addColumn<int>("peak");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("dir");
        QTest::addColumn<bool>("on");
        QTest::newRow("Balanced") << 1 << 3 << 1 << 4 << 0 << 3 << true;
        QTest::newRow("Max. Security") << 2 << 10 << 30 << 60 << 0 << 1 << true;
        QTest::newRow("Max. Performance") << 3 << 0 << 0 << 0 << 3 << 3 << false;
        QTest::newRow("25/75") << 4 << 2 << 8 << 15 << 3 << 3 << true;
    }
    void presets()
    {
        QFETCH(int, preset);
        QFETCH(int, strength);
        QFETCH(int, method);
        QFETCH(int, peak);
        QFETCH(int, start);
        QFETCH(int, dir);
        QFETCH(bool, on);
        ScriptedPrompter p;
        // Start from a combination no preset has, so every control must move.
        Opts.Presets = PresetUser;
        Opts.StegoStrength = 7;
        Opts.StegoMethod = 13;
        Opts.Peak = 33;
        Opts.StartPt = 1;
        Opts.Dir = 2;
        Opts.Noise = !on;
        Opts.SkipPeaks = !on;
        Frm_Options* d = open();
        choosePreset(d, preset);
        const Controls c = controls(d);
        QCOMPARE(c.strength, strength);
        QCOMPARE(c.method, method);
        QCOMPARE(c.peak, peak);
        QCOMPARE(c.start, start);
        QCOMPARE(c.dir, dir);
        QCOMPARE(c.noise, on);
        QCOMPARE(c.skip, on);
        // The combo text must be the preset's own name from PresetNames.
        QCOMPARE(presetText(d), PresetNames()[size_t(preset)]);
        d->Cmd_Ok_Click();
        QCOMPARE(int(Opts.Presets), preset);
        QCOMPARE(int(Opts.StegoStrength), strength);
        QCOMPARE(int(Opts.StartPt), start);
        QCOMPARE(int(Opts.Dir), dir);
    }

    void manualChangeSwitchesToUser_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("restartsPreview");
        QTest::newRow("strength") << "Sldr_StegoStrength" << true;
        QTest::newRow("intensity") << "Sldr_StegoMethod" << true;
        QTest::newRow("peak") << "Sldr_Peak" << true;
        QTest::newRow("noise") << "Chk_Noise" << false;
        QTest::newRow("skip peaks") << "Chk_SkipPeaks" << true;
        QTest::newRow("corner") << "Opt_StartPt(1)" << true;
        QTest::newRow("direction") << "Opt_Dir(1)" << true;
    }
    // restartsPreview says whether the change asks the animated preview to start over; only noise
    // does not.
    void manualChangeSwitchesToUser()
    {
        QFETCH(QString, control);
        QFETCH(bool, restartsPreview);
        ScriptedPrompter p;
        Frm_Options* d = open();
        // The window opens with the defaults, so the slot is saved holding the Max. Performance
        // values.
        d->Cmd_SavePreset_Click(); // slot = Max. Performance values
        const UserPresetRec slot = d->userPreset();
        choosePreset(d, PresetBalanced);
        QCOMPARE(presetText(d), QStringLiteral("Balanced"));
        // Choosing Balanced requests a restart itself; one tick handles it, so the later check
        // sees only the manual change.
        d->preview().tick(); // honour the restarts of the preset itself
        QVERIFY(!d->preview().restartRequested());
        // Sliders move up by one; check boxes and radio buttons are clicked through their common
        // base class.
        if (auto* s = d->findChild<QSlider*>(control))
            s->setValue(s->value() + 1);
        else
            child<QAbstractButton>(d, control)->click();
        QCOMPARE(presetText(d), QStringLiteral("User"));
        QCOMPARE(d->preview().restartRequested(), restartsPreview);
        // A hand change switches the combo to User but does not write into the saved slot.
        QVERIFY(d->userPreset() == slot);
        // Choosing "User" brings the slot back, dropping the manual change.
        choosePreset(d, PresetUser);
        // The slot values come back: strength 0, corner 3, direction 3, noise off, as in the Max.
        // Performance row.
        const Controls c = controls(d);
        QCOMPARE(c.strength, 0);
        QCOMPARE(c.start, 3);
        QCOMPARE(c.dir, 3);
        QCOMPARE(c.noise, false);
        delete d;
    }

    // Clicking corner 2 moves the direction to 0, the lowest one that corner allows, as the corner
    // table shows.
    void savedSlotComesBack()
    {
        ScriptedPrompter p;
        Frm_Options* d = open();
        child<QRadioButton>(d, optName("Opt_StartPt", 2))->click();
        child<QSlider>(d, QStringLiteral("Sldr_StegoMethod"))->setValue(21);
        // The saved slot is shown as User; going to Balanced and back must bring it back
        // unchanged.
        child<QPushButton>(d, QStringLiteral("Cmd_SavePreset"))->click();
        QCOMPARE(presetText(d), QStringLiteral("User"));
        choosePreset(d, PresetBalanced);
        choosePreset(d, PresetUser);
        const Controls c = controls(d);
        QCOMPARE(c.start, 2);
        QCOMPARE(c.dir, 0);
        QCOMPARE(c.method, 21);
        delete d;
    }

    // Each corner enables exactly two directions, and the one selected is the lower enabled index:
    // upper-left allows 1 and 3 and selects 1.
    void cornerEnablesItsDirections_data()
    {
        QTest::addColumn<int>("corner");
        QTest::addColumn<QList<bool>>("enabled");
        QTest::addColumn<int>("selected");
        QTest::newRow("upper-left") << 0 << QList<bool>{false, true, false, true} << 1;
        QTest::newRow("upper-right") << 1 << QList<bool>{false, true, true, false} << 1;
        QTest::newRow("lower-right") << 2 << QList<bool>{true, false, true, false} << 0;
        QTest::newRow("lower-left") << 3 << QList<bool>{true, false, false, true} << 0;
    }
    void cornerEnablesItsDirections()
    {
        QFETCH(int, corner);
        QFETCH(QList<bool>, enabled);
        QFETCH(int, selected);
        ScriptedPrompter p;
        Opts.Presets = PresetBalanced; // upper-left, right
        Opts.StartPt = 0;
        Opts.Dir = 3;
        Frm_Options* d = open();
        // Leave the corner first, so that clicking it is a change even for upper-left.
        child<QRadioButton>(d, optName("Opt_StartPt", corner == 2 ? 1 : 2))->click();
        child<QRadioButton>(d, optName("Opt_StartPt", corner))->click();
        for (int i = 0; i < 4; ++i)
            QCOMPARE(child<QRadioButton>(d, optName("Opt_Dir", i))->isEnabled(), enabled[i]);
        QCOMPARE(controls(d).dir, selected);
        delete d;
    }

    // The stored preset says Balanced but strength 5 is not Balanced's value, so the window shows
    // User with 5. Since nothing really changed, OK does not withdraw the calculation.
    void storedFieldsWinOverAStalePreset()
    {
        ScriptedPrompter p;
        // A configuration loaded in the main window changed the fields, not the preset.
        Opts.Presets = PresetBalanced;
        Opts.StegoStrength = 5;
        SaveOptions();
        Frm_Options* d = open();
        QCOMPARE(presetText(d), QStringLiteral("User"));
        QCOMPARE(controls(d).strength, 5);
        d->Cmd_Ok_Click();
        QCOMPARE(Opts.StegoStrength, quint8(5));
        QCOMPARE(Opts.Presets, quint8(PresetUser));
        QCOMPARE(m_host.resets, 0);

        // A preset that matches its fields is shown as that preset.
        Opts.Presets = PresetBalanced;
        Opts.StegoStrength = 3;
        Opts.StegoMethod = 1;
        Opts.Peak = 4;
        Opts.StartPt = 0;
        Opts.Dir = 3;
        Opts.Noise = Opts.SkipPeaks = true;
        d = open();
        QCOMPARE(presetText(d), QStringLiteral("Balanced"));
        delete d;
    }

    // Each row holds a stored corner/direction pair the window cannot use (a direction the corner
    // does not allow, corner 9, direction 200, preset 7). The window shows a usable pair and User.
    // For example, lower-right with right becomes lower-right with direction 0.
    void damagedStoredPairsFallBack_data()
    {
        QTest::addColumn<int>("startPt");
        QTest::addColumn<int>("dir");
        QTest::addColumn<int>("preset");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("shownDir");
        QTest::newRow("upper-left, up") << 0 << 0 << 0 << 0 << 1;
        QTest::newRow("lower-right, right") << 2 << 3 << 0 << 2 << 0;
        QTest::newRow("corner 9") << 9 << 3 << 0 << 3 << 3;
        QTest::newRow("direction 200") << 1 << 200 << 0 << 1 << 1;
        QTest::newRow("preset 7") << 3 << 3 << 7 << 3 << 3;
    }
    void damagedStoredPairsFallBack()
    {
        QFETCH(int, startPt);
        QFETCH(int, dir);
        QFETCH(int, preset);
        QFETCH(int, start);
        QFETCH(int, shownDir);
        ScriptedPrompter p;
        Opts.StartPt = quint8(startPt);
        Opts.Dir = quint8(dir);
        Opts.Presets = quint8(preset);
        Frm_Options* d = open();
        QCOMPARE(controls(d).start, start);
        QCOMPARE(controls(d).dir, shownDir);
        QCOMPARE(presetText(d), QStringLiteral("User"));
        d->Cmd_Ok_Click();
        // Whatever was damaged, OK must store a legal pair and keep the corner the window showed.
        QVERIFY(IsLegalScanPair(Opts.StartPt, Opts.Dir));
        QCOMPARE(int(Opts.StartPt), start);
    }

    // Defaults are written the moment Yes is given. Cancel afterwards does not undo them, which
    // LoadOptions confirms from the file.
    void defaultsAreSavedAtOnceAndWithdrawTheCalculation()
    {
        Opts.StegoStrength = 6;
        Opts.Presets = PresetUser;
        Opts.RecentFiles = 9;
        SaveOptions();
        m_host.isCalculated = true;
        ScriptedPrompter p;
        QPointer<Frm_Options> d = open();
        p.answer(MsgAnswer::Yes);
        d->Cmd_Defaults_Click();
        QVERIFY(p.saw(QStringLiteral("Warning, This will reset all Options to their Default Values. Are you sure?")));
        QCOMPARE(p.calls().last().caption, QStringLiteral("Reset to Defaults"));
        QCOMPARE(controls(d).strength, 0);
        QCOMPARE(child<QLineEdit>(d, QStringLiteral("Txt_RecentFiles"))->text(), QStringLiteral("4"));
        QCOMPARE(presetText(d), QStringLiteral("Max. Performance"));
        // Resetting options withdraws a calculation that the host had.
        QCOMPARE(m_host.resets, 1);
        d->Cmd_Cancel_Click();
        LoadOptions();
        QCOMPARE(Opts.StegoStrength, quint8(0));
        QCOMPARE(Opts.RecentFiles, qint16(4));

        // "No" leaves everything alone.
        Opts.RecentFiles = 9;
        SaveOptions();
        d = open();
        p.answer(MsgAnswer::No);
        d->Cmd_Defaults_Click();
        // After No, the field still shows the stored 9.
        QCOMPARE(child<QLineEdit>(d, QStringLiteral("Txt_RecentFiles"))->text(), QStringLiteral("9"));
        delete d;
    }

    // Writing the configuration with strength 5 and the key saved, then restoring Opts, leaves a
    // file that differs from what the window shows.
    void loadConfigurationLoadsTheChosenFile()
    {
        ScriptedPrompter p;
        m_host.isCalculated = true;
        // A file whose name holds a second dot: the file itself is loaded, not "cfg.tvlc".
        const QString folder = m_env->path(QStringLiteral("my.configs"));
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/cfg.v2.tvlc");
        const ProgramOptions saved = Opts;
        Opts.StegoStrength = 5;
        Opts.SaveStringKey = true;
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The key text written here must later reach the host through applyKeyText.
        f.write(StegoConfigBytes(QStringLiteral("secret")));
        f.close();
        Opts = saved;
        Opts.Presets = PresetBalanced;
        Frm_Options* d = open();
        choosePreset(d, PresetBalanced);
        d->showPageByText(QStringLiteral("Save/Load"));
        p.answerFiles({path});
        // A successful load changes Opts, hands the stored key to the host, withdraws the
        // calculation once, and leaves the controls showing User.
        d->Cmd_LoadBoth_Click();
        QVERIFY(p.saw(QStringLiteral("Steganography Configuration was Loaded successfully!")));
        QCOMPARE(Opts.StegoStrength, quint8(5));
        QCOMPARE(m_host.key, QStringLiteral("secret"));
        QCOMPARE(m_host.resets, 1);
        QCOMPARE(controls(d).strength, 5);
        QCOMPARE(presetText(d), QStringLiteral("User"));
        d->Cmd_Ok_Click();
        LoadOptions();
        QCOMPARE(Opts.StegoStrength, quint8(5));
        QCOMPARE(Opts.Presets, quint8(PresetUser));
    }

    // A cancelled file dialog and a file that is not a configuration are both refused with a
    // message, and neither one touches the calculation.
    void loadConfigurationRefusals()
    {
        ScriptedPrompter p;
        Frm_Options* d = open();
        p.cancel();
        d->Cmd_LoadBoth_Click();
        QVERIFY(p.saw(QStringLiteral("No file was selected.")));
        const QString bad = m_env->path(QStringLiteral("bad.tvlc"));
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a configuration");
        f.close();
        p.answerFiles({bad});
        d->Cmd_LoadBoth_Click();
        QVERIFY(p.saw(QStringLiteral("The Steganography Configuration file, is invalid.")));
        QVERIFY(!p.saw(QStringLiteral("Loaded successfully")));
        QCOMPARE(m_host.resets, 0);
        delete d;
    }

    // An existing file with content, an empty one, and a name not yet in use cover the three paths
    // the save dialog can take.
    void saveConfigurationOverwriteLoop()
    {
        ScriptedPrompter p;
        const QString existing = m_env->path(QStringLiteral("old.tvlc"));
        const QString empty = m_env->path(QStringLiteral("empty.tvlc"));
        const QString fresh = m_env->path(QStringLiteral("new.tvlc"));
        QFile e(existing);
        QVERIFY(e.open(QIODevice::WriteOnly));
        e.write("old bytes");
        e.close();
        QFile z(empty);
        QVERIFY(z.open(QIODevice::WriteOnly));
        z.close();
        Frm_Options* d = open();

        // Cancelled dialog -> "No file name" question; Yes -> again; existing -> Reselect;
        // empty one -> Cancel: nothing written.
        p.cancel();
        p.answer(MsgAnswer::Yes);
        p.answerText(existing);
        // Index 1 picks Reselect in the existing-file question; index 2 below picks Cancel.
        p.answerIndex(1);
        p.answerText(empty);
        p.answerIndex(2);
        d->Cmd_SaveBoth_Click();
        QCOMPARE(p.pending(), 0);
        QVERIFY(p.saw(QStringLiteral("No file name was selected, would you like to select a file name?")));
        QVERIFY(p.saw(QStringLiteral("A file with the same name already exists...\r\nWhat would you like to do?")));
        QVERIFY(p.saw(QStringLiteral("A file with the same name already exists but appears to be empty...")));
        QCOMPARE(QFileInfo(empty).size(), 0);
        // "old bytes" is 9 bytes long, so its size shows the file was not overwritten.
        QCOMPARE(QFileInfo(existing).size(), 9);

        // A new name saves without a question; Overwrite replaces an existing file.
        p.clear();
        p.answerText(fresh);
        d->Cmd_SaveBoth_Click();
        // A new name brings up only the file dialog, one call, and writes a configuration of the
        // fixed size.
        QCOMPARE(p.calls().size(), 1);
        QCOMPARE(QFileInfo(fresh).size(), qint64(kStegoCfgFixedSize));
        p.answerText(existing);
        // Index 0 picks Overwrite.
        p.answerIndex(0);
        d->Cmd_SaveBoth_Click();
        QCOMPARE(QFileInfo(existing).size(), qint64(kStegoCfgFixedSize));
        delete d;
    }

    // A configuration that cannot be written is an error report, logged like the others and
    // shown without "do not show again".
    void saveConfigurationFailureIsReported()
    {
        ScriptedPrompter p;
        Frm_Options* d = open();
        QStringList reports;
        bool dontShowOffered = true;
        // Captures each error window's caption, text and whether "do not show again" is enabled.
        setErrorWindowHandler([&](Frm_Error& w) {
            reports << w.Lbl_ErrorCaption->text() + QLatin1Char('|') + w.Lbl_ErrorText->text();
            dontShowOffered = w.Chk_NotAgain->isEnabled();
        });
        p.answerText(m_env->path(QStringLiteral("no such folder/c.tvlc")));
        d->Cmd_SaveBoth_Click();
        // The handler is removed before any check, so a failed QCOMPARE cannot leave it capturing
        // locals that no longer exist.
        setErrorWindowHandler({});
        QCOMPARE(reports, QStringList{QString(kStegoCfgSaveErrorTitle) + QLatin1Char('|') +
                                      QString(kStegoCfgSaveErrorMsg)});
        QVERIFY(!dontShowOffered);
        // The report is also appended to the error log file.
        QFile log(ErrorLogPath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains(QByteArray(kStegoCfgSaveErrorTitle.data())));
        delete d;
    }

    // Cancel in the folder picker leaves the field as it was; a chosen folder replaces it and is
    // stored at OK.
    void browseFolderKeepsTextOnCancel()
    {
        ScriptedPrompter p;
        Frm_Options* d = open();
        auto* text = child<QLineEdit>(d, QStringLiteral("Txt_ImgConvdDir"));
        text->setText(QStringLiteral("/before"));
        p.cancel();
        child<QPushButton>(d, QStringLiteral("Cmd_ImgConvdDir"))->click();
        QCOMPARE(text->text(), QStringLiteral("/before"));
        p.answerText(QStringLiteral("/chosen"));
        child<QPushButton>(d, QStringLiteral("Cmd_ImgConvdDir"))->click();
        QCOMPARE(text->text(), QStringLiteral("/chosen"));
        QCOMPARE(p.calls().last().text, QStringLiteral("Please select a folder."));
        d->Cmd_Ok_Click();
        QCOMPARE(Opts.ImgConvdDir, QStringLiteral("/chosen"));
    }

    // Cancelling the colour dialog keeps the colour; the colour picked next is the one stored.
    void colourSwatch()
    {
        ScriptedPrompter p;
        Frm_Options* d = open();
        p.cancel();
        d->Pic_PreviewStego_Click();
        p.answerColor(0x00112233);
        d->Pic_PreviewStego_Click();
        d->Cmd_Ok_Click();
        QCOMPARE(Opts.PreviewStegoColor, qint32(0x00112233));
    }

    // The hint stays "one" because the stored ShowBarInfo is read on each call, while the Help
    // page's box is ignored.
    void statusBarHelp()
    {
        ScriptedPrompter p;
        Frm_Options* d = open();
        d->SetStatusHint(QStringLiteral("one"));
        QCOMPARE(d->statusHint(), QStringLiteral("one"));
        Opts.ShowBarInfo = false; // the stored option counts, not the box on the Help page
        d->SetStatusHint(QStringLiteral("two"));
        QCOMPARE(d->statusHint(), QStringLiteral("one"));
        delete d;
    }

    // The opener is static; it is reset afterwards so later tests never call a lambda that
    // captures a destroyed local.
    void helpOpensTheOptionsTopic()
    {
        ScriptedPrompter p;
        QString opened;
        Frm_Options::setHelpOpener([&opened](const QString& t) { opened = t; });
        Frm_Options* d = open();
        child<QPushButton>(d, QStringLiteral("Cmd_Help"))->click();
        QCOMPARE(opened, QStringLiteral("htmls/quickstart/windows/options"));
        Frm_Options::setHelpOpener({});
        delete d;
    }

    void assistantTestButtons()
    {
        // A temporary program folder with three empty character files gives the assistant page a
        // known list.
        QTemporaryDir program;
        QDir(program.path()).mkpath(QStringLiteral("characters"));
        for (const char* name : {"Bolt.chr", "Peedy.chr", "Zed.chr"}) {
            QFile f(program.path() + QStringLiteral("/characters/") + QLatin1String(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        TestEnv env(program.path());
        // Defaults are set again after the second TestEnv, so the assistant options start from
        // known values.
        SetDefaultOptions();
        Opts.AgentChars = QStringLiteral("Peedy");
        ScriptedPrompter p;
        // Without an agent the test button is disabled, yet the stored character is still selected
        // in the list.
        Frm_Options* d = open(); // no agent: the buttons wait for the assistant
        QVERIFY(!child<QPushButton>(d, QStringLiteral("Cmd_TestAgent"))->isEnabled());
        QCOMPARE(child<QComboBox>(d, QStringLiteral("Cmb_AgentChars"))->currentText(), QStringLiteral("Peedy"));
        delete d;
        m_host.agent = true;
        d = open();
        child<QSlider>(d, QStringLiteral("Sldr_aVolume"))->setValue(0);
        child<QSlider>(d, QStringLiteral("Sldr_aSpeechSpeed"))->setValue(3);
        child<QPushButton>(d, QStringLiteral("Cmd_TestAgent"))->click();
        child<QPushButton>(d, QStringLiteral("Cmd_TestaVolume"))->click();
        child<QPushButton>(d, QStringLiteral("Cmd_TestaSpeed"))->click();
        // Volume 0 and speed 3 come out as "\Vol=1\" and "\Spd=130\" before the greeting; the
        // plain test adds no prefix.
        QCOMPARE(m_host.spoken, QStringList({QStringLiteral("Peedy|Hello! My Name is Peedy."),
                                             QStringLiteral("Peedy|\\Vol=1\\Hello! My Name is Peedy."),
                                             QStringLiteral("Peedy|\\Spd=130\\Hello! My Name is Peedy.")}));
        // The sliders on screen are used, not yet stored.
        QCOMPARE(Opts.aVolume, 10);
        delete d;
    }

    // A second Open returns the same window while it lives. After Cancel, Open builds a new one,
    // or the old pointer is null.
    void openerReusesTheWindow()
    {
        ScriptedPrompter p;
        QPointer<Frm_Options> a = Frm_Options::Open(&m_host, nullptr, QStringLiteral("Assistant"));
        QCOMPARE(a->currentPageKey(), QStringLiteral("assistant"));
        QCOMPARE(Frm_Options::Open(&m_host, nullptr), a.data());
        a->Cmd_Cancel_Click();
        QPointer<Frm_Options> b = Frm_Options::Open(&m_host, nullptr);
        QVERIFY(b.data() != a.data() || a.isNull());
        delete b;
    }

    // The prompter must report the missing picture; afterwards the preview ticks without counting,
    // stays at rest, and OK still closes the window.
    void missingPreviewPictureIsNotFatal()
    {
        // A program folder without images/preview.bmp.
        QTemporaryDir program;
        TestEnv env(program.path());
        SetDefaultOptions();
        ScriptedPrompter p;
        QPointer<Frm_Options> d = open();
        QVERIFY(p.saw(QStringLiteral("The file 'preview.bmp' must be 130x63 pixels.\r\nRepair/Reinstall the application to restore the original file.")));
        QVERIFY(!d->preview().hasPicture());
        d->preview().tick();
        d->preview().tick();
        QCOMPARE(d->preview().total(), 0);
        QVERIFY(d->preview().resting());
        d->Cmd_Ok_Click();
        QVERIFY(d.isNull() || !d->isVisible());
    }

    // The file keeps the 54 header bytes of a BMP and only 1000 bytes of pixels. That is reported
    // through the error window, not the prompter, and the window opens without a picture.
    void corruptPreviewPictureIsReportedAndNotFatal()
    {
        // The header says 130 x 63, the pixels are cut short.
        QTemporaryDir program;
        QDir(program.path()).mkpath(QStringLiteral("images"));
        QFile shipped(AppPaths::programFile(QStringLiteral("images/preview.bmp")));
        QVERIFY(shipped.open(QIODevice::ReadOnly));
        QFile cut(program.path() + QStringLiteral("/images/preview.bmp"));
        QVERIFY(cut.open(QIODevice::WriteOnly));
        cut.write(shipped.read(54 + 1000));
        cut.close();
        TestEnv env(program.path());
        SetDefaultOptions();
        QStringList reports;
        setErrorWindowHandler([&reports](Frm_Error& w) { reports << w.Lbl_ErrorCaption->text(); });
        ScriptedPrompter p;
        QPointer<Frm_Options> d = open();
        // The handler is cleared right after the open, before any check can return early.
        setErrorWindowHandler({});
        QCOMPARE(reports, QStringList{QStringLiteral("file 'preview.bmp' is missing or corrupted!")});
        QVERIFY(!d->preview().hasPicture());
        d->Cmd_Cancel_Click();
        QVERIFY(d.isNull() || !d->isVisible());
    }
};

// QTEST_MAIN creates the application and runs every private slot; the moc include is needed since
// the Q_OBJECT class is in this .cpp.
QTEST_MAIN(TestOptionsDialog)
#include "tst_options_dialog.moc"
