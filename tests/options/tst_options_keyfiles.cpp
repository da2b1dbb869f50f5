/*
 * Qt Test cases that drive the options dialog's key file page. They cover generating key files
 * with the create button, the strength warnings and overwrite prompt around it, aborting a running
 * generation, the strength slider's range, and browsing to valid, broken or missing key files.
 * Each test queues its dialog answers in a ScriptedPrompter before clicking, opens a dialog on the
 * shared FakeHost, and checks named child widgets, the global Opts, files on disk and the sounds
 * recorded by SoundLog. init gives every test a new TestEnv and freshly saved default options, and
 * cleanup deletes that TestEnv afterwards.
 */
#include "FakeClock.h"
#include "OptionsFixture.h"
#include "ScriptedPrompter.h"
#include "TestEnv.h"

#include "Mdl_Key.h"
#include "Mdl_KeyGen.h"
#include "Mdl_Main.h"
#include "SystemSound.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QTreeWidget>

using namespace tvl;
using namespace tvl::test;

namespace {

// Registers itself as the global system sound sink for as long as it lives and records each sound
// in order, so a test can assert exactly which sounds a run produced; the destructor unregisters
// it so the global never points at a destroyed object.
class SoundLog final : public SystemSound {
public:
    SoundLog() { setSystemSound(this); }
    ~SoundLog() override { setSystemSound(nullptr); }
    void play(Sound s) override { played.append(s); }
    QList<Sound> played;
};

// Returns an empty array when the file cannot be opened, so a missing file and an empty file read
// the same.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The status label is where generation reports success, failure or abort.
QString status(Frm_Options* d) { return child<QLabel>(d, QStringLiteral("Lbl_KeyFileStatus"))->text(); }

} // namespace

class TestOptionsKeyFiles : public QObject {
    Q_OBJECT
    TestEnv* m_env = nullptr;
    // Reset to a default FakeHost in init, so counters such as resets and closed are checked per
    // test.
    FakeHost m_host;

    // Heap-allocated because some tests delete the dialog themselves or watch it through a
    // QPointer; the page is chosen by its visible title before any child is looked up.
    Frm_Options* open()
    {
        auto* d = new Frm_Options(&m_host);
        d->show();
        d->showPageByText(QStringLiteral("Key File Generator"));
        return d;
    }
    // Moving the slider also updates the strength label through the dialog's own reaction to the
    // slider, as maxBitsSetsTheRange checks.
    void setBits(Frm_Options* d, int bits)
    {
        child<QSlider>(d, QStringLiteral("Sldr_EncryptionBits"))->setValue(bits);
    }

private slots:
    // Saving must succeed here, otherwise every test would start from whatever options were last
    // on disk.
    void init()
    {
        m_env = new TestEnv;
        SetDefaultOptions();
        QVERIFY(SaveOptions());
        m_host = FakeHost{};
    }
    void cleanup()
    {
        delete m_env;
        m_env = nullptr;
    }

    // A 24 bit generation with a creator name containing '=': the name is read back from the file
    // as "ann_bee", so '=' is replaced by '_'.
    void generatesAFileThatLoads()
    {
        ScriptedPrompter p;
        SoundLog sounds;
        Frm_Options* d = open();
        setBits(d, 24);
        child<QLineEdit>(d, QStringLiteral("Txt_CreatorUser"))->setText(QStringLiteral("ann=bee"));
        const QString path = m_env->path(QStringLiteral("new.tvlk"));
        p.answerText(path);
        child<QPushButton>(d, QStringLiteral("Cmd_CreateKey"))->click();
        // No answers left means the single scripted path was used and no other text prompt was
        // asked for.
        QCOMPARE(p.pending(), 0);
        QCOMPARE(p.calls().first().caption, QStringLiteral("Select a Key File"));
        QVERIFY(p.calls().first().text.contains(QStringLiteral("Tarvelon Key Files (*.tvlk)")));
        QVERIFY2(status(d).startsWith(QStringLiteral("Key File generation completed successfully. Took ")), qPrintable(status(d)));
        QCOMPARE(sounds.played, QList<Sound>{Sound::Asterisk});
        QVERIFY(!d->keyGenRunning());
        QVERIFY(child<QPushButton>(d, QStringLiteral("Cmd_Ok"))->isEnabled());
        // The new file is not made the current key file.
        QVERIFY(Opts.KeyFile != path);
        KeyFileInfo info;
        // Loading the new 24 bit file is expected to report StrengthChanged.
        QCOMPARE(LoadKeyFile(info, path, false), qint16(StrengthChanged));
        QCOMPARE(info.CreatorUser, QStringLiteral("ann_bee"));
        QCOMPARE(info.EncryptionStrength, 24);
        delete d;
    }

    // Answers are queued before each click: the path for the save prompt, then No or Yes for the
    // overwrite question.
    void overwriteNoLeavesTheOldFile()
    {
        ScriptedPrompter p;
        SoundLog sounds;
        const QString path = m_env->path(QStringLiteral("old.tvlk"));
        std::vector<QByteArray> codes;
        QVERIFY(GenerateKeyCodes(12, codes));
        QVERIFY(WriteKeyFile(path, codes, QStringLiteral("old")));
        const QByteArray before = readAll(path);
        Frm_Options* d = open();
        setBits(d, 12);
        p.answerText(path);
        p.answer(MsgAnswer::No);
        child<QPushButton>(d, QStringLiteral("Cmd_CreateKey"))->click();
        QVERIFY(p.saw(QStringLiteral("The file old.tvlk already exists... Would you like to overwrite it?")));
        // After No the bytes are identical and no sound is played; after Yes the same path is
        // rewritten with new codes.
        QCOMPARE(readAll(path), before);
        QVERIFY(sounds.played.isEmpty());

        p.answerText(path);
        p.answer(MsgAnswer::Yes);
        child<QPushButton>(d, QStringLiteral("Cmd_CreateKey"))->click();
        QVERIFY(readAll(path) != before);
        delete d;
    }

    // One row below the 10 bit warning limit and one above the 10,000 bit limit; both fit within
    // the slider's default maximum of 16384.
    void warningsForExtremeStrengths_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<QString>("first");
        QTest::newRow("8") << 8 << "Generating a Key File with Encryption Strength less than 10 bit,";
        QTest::newRow("10001") << 10001 << "Generating a Key File with Encryption Strength more than 10.000 bit,";
    }
    void warningsForExtremeStrengths()
    {
        QFETCH(int, bits);
        QFETCH(QString, first);
        ScriptedPrompter p;
        Frm_Options* d = open();
        setBits(d, bits);
        // Confirms the slider did not clamp the value, so the warning really comes from the chosen
        // strength.
        QCOMPARE(child<QSlider>(d, QStringLiteral("Sldr_EncryptionBits"))->value(), bits);
        p.answer(MsgAnswer::No);
        child<QPushButton>(d, QStringLiteral("Cmd_CreateKey"))->click();
        // Exactly one prompt: the warning comes before the file prompt, so answering No ends the
        // run without asking for a path.
        QCOMPARE(p.calls().size(), 1);
        QCOMPARE(p.calls().first().text,
                 first + QStringLiteral("\r\nmay take very long to complete (depending the computing power).\r\n"
                                        "Would you like to continue, anyway?"));
        delete d;
    }

    // The folder in the path does not exist, so the write fails; the message names only the file,
    // and no success text, sound or file is left.
    void writeErrorIsReported()
    {
        ScriptedPrompter p;
        SoundLog sounds;
        Frm_Options* d = open();
        setBits(d, 16);
        const QString path = m_env->path(QStringLiteral("missing folder/k.tvlk"));
        p.answerText(path);
        child<QPushButton>(d, QStringLiteral("Cmd_CreateKey"))->click();
        QVERIFY(p.saw(QStringLiteral("The Key File k.tvlk could not be written.")));
        QVERIFY(!status(d).contains(QStringLiteral("successfully")));
        QVERIFY(!status(d).contains(QStringLiteral("Took")));
        QVERIFY(sounds.played.isEmpty());
        QVERIFY(!QFile::exists(path));
        // Cancel is enabled again after the failed run.
        QVERIFY(child<QPushButton>(d, QStringLiteral("Cmd_Cancel"))->isEnabled());
        delete d;
    }

    // Crosses the two ways of closing, the window close and the Escape key, with both answers to
    // the abort question.
    void closingDuringGenerationAsksToAbort_data()
    {
        QTest::addColumn<bool>("abort");
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("close, Yes: aborted, no file") << true << false;
        QTest::newRow("close, No: goes on") << false << false;
        QTest::newRow("Esc, Yes: aborted, no file") << true << true;
        QTest::newRow("Esc, No: goes on") << false << true;
    }
    // click() does not return until generation ends, so the zero-delay timer body runs inside it,
    // while OK and the options tree are still disabled.
    void closingDuringGenerationAsksToAbort()
    {
        QFETCH(bool, abort);
        QFETCH(bool, byEscape);
        ScriptedPrompter p;
        SoundLog sounds;
        FakeClock clk;
        clk.step = 1; // every read of the clock is a millisecond later: events get through
        // A QPointer lets the test detect whether closing deleted the dialog.
        QPointer<Frm_Options> d = open();
        setBits(d, 64);
        const QString path = m_env->path(QStringLiteral("k.tvlk"));
        p.answerText(path);
        p.answer(abort ? MsgAnswer::Yes : MsgAnswer::No);
        bool stayed = false;
        bool locked = false;
        // The lambda captures by reference; the locals stay alive because click() below is still
        // running when it fires.
        QTimer::singleShot(0, d, [&] {
            locked = !child<QPushButton>(d, QStringLiteral("Cmd_Ok"))->isEnabled() &&
                     !child<QTreeWidget>(d, QStringLiteral("TreeView_Options"))->isEnabled();
            if (byEscape)
                QTest::keyClick(d, Qt::Key_Escape);
            else
                d->close();
            stayed = d->isVisible();
        });
        child<QPushButton>(d, QStringLiteral("Cmd_CreateKey"))->click();
        QVERIFY(!d.isNull());
        QVERIFY(stayed);
        QVERIFY(locked);
        QVERIFY(p.saw(QStringLiteral("You are about to Abort the current Operation, Are you Sure?")));
        // With Yes the file is never written and the status reports the abort; with No generation
        // finishes and writes it; either way one Asterisk is played and the host is never closed.
        QCOMPARE(QFile::exists(path), !abort);
        QCOMPARE(status(d) == QStringLiteral("Key File Generation was Aborted by the user."), abort);
        QCOMPARE(sounds.played, QList<Sound>{Sound::Asterisk});
        QCOMPARE(m_host.closed, 0);
        delete d;
    }

    // By default Chk_MaxBits is checked, with a maximum of 16384 and a value of 128; unchecking
    // lowers the maximum to 2048, so the slider clamps 5000 down to 2048 and the label follows.
    void maxBitsSetsTheRange()
    {
        ScriptedPrompter p;
        Frm_Options* d = open();
        auto* box = child<QCheckBox>(d, QStringLiteral("Chk_MaxBits"));
        auto* slider = child<QSlider>(d, QStringLiteral("Sldr_EncryptionBits"));
        QVERIFY(box->isChecked());
        QCOMPARE(slider->maximum(), 16384);
        QCOMPARE(slider->value(), 128);
        slider->setValue(5000);
        QCOMPARE(child<QLabel>(d, QStringLiteral("Lbl_EncryptionBits"))->text(),
                 QStringLiteral("Encryption Strength is of ") + FormatThousands(5000) + QStringLiteral(" bit."));
        box->click();
        QCOMPARE(slider->maximum(), 2048);
        QCOMPARE(slider->value(), 2048);
        QCOMPARE(child<QLabel>(d, QStringLiteral("Lbl_EncryptionBits"))->text(),
                 QStringLiteral("Encryption Strength is of ") + FormatThousands(2048) + QStringLiteral(" bit."));
        // OK stores the strength as the string "2048" and MaxBits as false.
        d->Cmd_Ok_Click();
        QCOMPARE(Opts.EncryptionBits, QStringLiteral("2048"));
        QCOMPARE(Opts.MaxBits, false);
    }

    // The names a key file carries are its maker's: shown as plain text and visibly, never as
    // markup, whatever they hold. The box shows the path visibly too, and keeps the path itself.
    void keyFileNamesShownPlainly_data()
    {
        QTest::addColumn<QString>("app");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("shownFolder");
        // In the markup row the expected text keeps only the first 20 characters of the user name,
        // and in the last row invisible and direction characters are shown as <U+XXXX>.
        QTest::newRow("plain") << "Tarvelon"
                               << "someone"
                               << "keys"
                               << "Created with the program Tarvelon, by the user someone."
                               << "keys";
        QTest::newRow("markup") << "<b>App</b>"
                                << "<h1>boss</h1><img src=x>"
                                << "<i>keys"
                                << "Created with the program <b>App</b>, by the user <h1>boss</h1><img sr."
                                << "<i>keys";
        QTest::newRow("turning and hiding characters")
            << QStringLiteral("App\u202Eevil") << QStringLiteral("\uFEFFme\u200B")
            << QStringLiteral("k\u202Eeys")
            << QStringLiteral("Created with the program App<U+202E>evil, by the user <U+FEFF>me<U+200B>.")
            << QStringLiteral("k<U+202E>eys");
    }
    void keyFileNamesShownPlainly()
    {
        QFETCH(QString, app);
        QFETCH(QString, user);
        QFETCH(QString, folder);
        QFETCH(QString, shown);
        QFETCH(QString, shownFolder);
        ScriptedPrompter p;
        QVERIFY(QDir().mkpath(m_env->path(folder)));
        const QString path = m_env->path(folder + QStringLiteral("/k16.tvlk"));
        std::vector<QByteArray> codes;
        QVERIFY(GenerateKeyCodes(16, codes));
        QVERIFY(WriteKeyFile(path, codes, user));
        QByteArray bytes = readAll(path);
        // Rewrites the program name in the file by replacing the "=Tarvelon" bytes that
        // WriteKeyFile wrote, then saves the patched bytes over it.
        bytes.replace("=Tarvelon", "=" + app.toUtf8());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        Frm_Options* d = open();
        // answerFiles supplies the selection for the open-file prompt.
        p.answerFiles({path});
        child<QPushButton>(d, QStringLiteral("Cmd_BrowseKeyFile"))->click();
        auto* createdBy = child<QLabel>(d, QStringLiteral("Lbl_KeyFileCreatedBy"));
        QCOMPARE(createdBy->text(), shown);
        QCOMPARE(createdBy->textFormat(), Qt::PlainText);
        QCOMPARE(child<QLabel>(d, QStringLiteral("Lbl_KeyFileBits"))->textFormat(), Qt::PlainText);
        QCOMPARE(child<QLineEdit>(d, QStringLiteral("Txt_KeyFile"))->text(),
                 m_env->path(shownFolder + QStringLiteral("/k16.tvlk")));
        // OK stores the real path, with its raw characters, not the escaped form shown in the box.
        d->Cmd_Ok_Click();
        QCOMPARE(Opts.KeyFile, path);
    }

    // With a calculation present, browsing to a 16 bit file in place of the default 128 makes it
    // the current key file at once and resets the host once.
    void browsingToAnotherStrengthWithdrawsTheCalculation()
    {
        ScriptedPrompter p;
        m_host.isCalculated = true;
        const QString path = m_env->path(QStringLiteral("k16.tvlk"));
        std::vector<QByteArray> codes;
        QVERIFY(GenerateKeyCodes(16, codes));
        QVERIFY(WriteKeyFile(path, codes, QStringLiteral("someone")));
        Frm_Options* d = open();
        QCOMPARE(m_host.resets, 0);
        p.answerFiles({path});
        child<QPushButton>(d, QStringLiteral("Cmd_BrowseKeyFile"))->click();
        QCOMPARE(p.calls().first().caption, QStringLiteral("Select a Key File"));
        QCOMPARE(child<QLabel>(d, QStringLiteral("Lbl_KeyFileBits"))->text(),
                 QStringLiteral("Encryption Strength is 16 bit, Keys are not in order and the version is 1.0"));
        QCOMPARE(child<QLabel>(d, QStringLiteral("Lbl_KeyFileCreatedBy"))->text(),
                 QStringLiteral("Created with the program Tarvelon, by the user someone."));
        QCOMPARE(child<QLineEdit>(d, QStringLiteral("Txt_KeyFile"))->text(), path);
        QCOMPARE(Opts.KeyFile, path);
        QCOMPARE(Opts.EncryptionStrength, 16);
        QCOMPARE(m_host.resets, 1);
        // The browse already made it the key file: OK sees no change and does not ask.
        m_host.isCalculated = true;
        p.clear();
        d->Cmd_Ok_Click();
        QVERIFY(p.calls().isEmpty());
        QCOMPARE(m_host.resets, 1);
    }

    // An unparsable file gets the invalid message and an empty creator line; a path that does not
    // exist gets a prompt instead. Neither resets the host.
    void browsingToSomethingElse()
    {
        ScriptedPrompter p;
        Frm_Options* d = open();
        const QString junk = m_env->path(QStringLiteral("junk.tvlk"));
        QFile f(junk);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("hello\r\n");
        f.close();
        p.answerFiles({junk});
        child<QPushButton>(d, QStringLiteral("Cmd_BrowseKeyFile"))->click();
        QCOMPARE(child<QLabel>(d, QStringLiteral("Lbl_KeyFileBits"))->text(), QStringLiteral("Key file is missing or is invalid."));
        QCOMPARE(child<QLabel>(d, QStringLiteral("Lbl_KeyFileCreatedBy"))->text(), QString());
        p.answerFiles({m_env->path(QStringLiteral("nothing.tvlk"))});
        child<QPushButton>(d, QStringLiteral("Cmd_BrowseKeyFile"))->click();
        QVERIFY(p.saw(QStringLiteral("The file nothing.tvlk does not to exist.")));
        QCOMPARE(m_host.resets, 0);
        delete d;
    }
};

// The .moc include after this is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestOptionsKeyFiles)
#include "tst_options_keyfiles.moc"
