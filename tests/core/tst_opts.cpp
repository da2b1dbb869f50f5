/*
 * Checks how the global Opts record is loaded from, defaulted into and saved to options.dat,
 * including the checks on each value. Each test creates a TestEnv for a program folder, and
 * OptionsFilePath then resolves to data/options.dat under it. The test calls LoadOptions,
 * SaveOptions, SetDefaultOptions or optionsFromBytes and compares the outcome with bytes built by
 * the separate Out writer below. Any change to field order or encoding must therefore be made in
 * recordByHand and defaultFileByHand as well. The screen-size hook and Opts are shared by the
 * whole process, so init sets a fixed hook before every test and cleanup resets both afterwards.
 */
#include "AppPaths.h"
#include "Mdl_Main.h"
#include "Mdl_Opts.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTest>

using namespace tvl;

// Registers ProgramOptions with the meta-type system, which QTest::addColumn and QFETCH need for
// the two ProgramOptions columns in outOfRangeFieldsFallBack.
Q_DECLARE_METATYPE(tvl::ProgramOptions)

namespace {

// The bytes of options.dat written out by hand, field by field, independent of the writer.
struct Out {
    // Holds the bytes appended so far; callers take the finished record from o.b.
    QByteArray b;
    // Keeps only the low 8 bits, so 300 is written as 0x2C.
    Out& u8(int v)
    {
        b.append(char(v & 0xFF));
        return *this;
    }
    // Writes two bytes little-endian, low byte first: 4 becomes 04 00 and -1 becomes FF FF.
    Out& i16(int v) { return u8(v).u8(v >> 8); }
    // True is stored as the 16-bit value -1, so a flag is FF FF when set and 00 00 when clear.
    Out& flag(bool v) { return i16(v ? -1 : 0); }
    // Writes the low half first, then the high half. The high half is shifted as unsigned so the
    // sign is not smeared: -40 becomes D8 FF FF FF and 70000 becomes 70 11 01 00.
    Out& i32(qint32 v) { return i16(v & 0xFFFF).i16(int(quint32(v) >> 16)); }
    // A string is a 16-bit little-endian byte count followed by exactly that many raw bytes, with
    // no terminator.
    Out& str(const QByteArray& s)
    {
        i16(int(s.size()));
        b.append(s);
        return *this;
    }
    // Encodes to UTF-8 first, so the length prefix counts bytes rather than characters: é adds 2.
    Out& str(const QString& s) { return str(s.toUtf8()); }
};

// The default file, every value a literal of the options table.
QByteArray defaultFileByHand(const QString& programDir, qint32 left, qint32 top)
{
    // These fields add up to 169 bytes plus the KeyFile text, which is the UTF-8 program folder
    // plus 24 bytes for the fixed suffix. The test missingFileGetsTheDefaultsByteForByte checks
    // both sums.
    Out o;
    o.u8(0).u8(0).u8(3).u8(3);                         // StegoStrength, StegoMethod, StartPt, Dir
    o.flag(false).flag(false);                         // Noise, SkipPeaks
    o.u8(0).u8(3);                                     // Peak, Presets
    o.str(programDir + "/key files/8bit key.tvlk");    // KeyFile
    o.i32(8);                                          // EncryptionStrength
    o.str(QByteArray()).flag(true).str(QByteArray());  // StringKey, MaskStringKeys, CreatorUser
    o.str(QByteArray("128"));                          // EncryptionBits
    o.flag(true).flag(false).flag(true);               // MaxBits, ReservedFlag, PreviewStego
    o.i32(0x000000FF);                                 // PreviewStegoColor
    o.flag(true).flag(true).flag(true);                // ShowSplash, SortConLists, ShowPercTimeBar
    o.i16(4);                                          // RecentFiles
    o.flag(true).flag(true);                           // AddSendTo, PromptCalculate
    o.flag(true).flag(true).flag(true).flag(true);     // PromptSEI...
    o.flag(false).flag(false).flag(false).flag(false); // PromptAutoSave/LoadCfg...
    o.flag(true).flag(true).flag(true);                // PromptSS...
    o.flag(true).flag(true).flag(true);                // PromptSaveEISaveSession, Compress, Execute
    // Twelve empty directory strings, each only its 00 00 length.
    for (int i = 0; i < 12; ++i)                       // KeyImgDir .. ImgConvdDir
        o.str(QByteArray());
    o.flag(true).flag(true).flag(false).flag(true).flag(true); // SaveStringKey .. ALoadOptEI
    o.flag(true).flag(true).flag(true).flag(true);             // AutoCompEncImg, Include...
    o.flag(true).flag(true).flag(true);                        // ShowTipOfDay, ShowWScreen, ShowBarInfo
    o.flag(false).flag(false).flag(true);                      // SkipTutorialWS, DisAThoughts, ShowAgent
    o.str(QByteArray("Finch")).str(QByteArray("Finch.tva"));   // AgentChars, AgentCharFile
    o.flag(true);                                              // WaitAgentToExit
    // Left and top are passed in because they come from the screen size reported by the installed
    // hook.
    o.i32(left).i32(top);                                      // AgentLeft, AgentTop
    o.flag(true).i32(10).i32(0);                               // AgentSoundsOn, aVolume, aSpeechSpeed
    return o.b;
}

// Any record written out by hand in the file's field order.
QByteArray recordByHand(const ProgramOptions& r)
{
    // Must list every field in the same order as defaultFileByHand. QString fields go through the
    // UTF-8 overload of str.
    Out o;
    o.u8(r.StegoStrength).u8(r.StegoMethod).u8(r.StartPt).u8(r.Dir);
    o.flag(r.Noise).flag(r.SkipPeaks).u8(r.Peak).u8(r.Presets);
    o.str(r.KeyFile).i32(r.EncryptionStrength).str(r.StringKey).flag(r.MaskStringKeys);
    o.str(r.CreatorUser).str(r.EncryptionBits).flag(r.MaxBits).flag(r.ReservedFlag);
    o.flag(r.PreviewStego).i32(r.PreviewStegoColor).flag(r.ShowSplash).flag(r.SortConLists);
    o.flag(r.ShowPercTimeBar).i16(r.RecentFiles).flag(r.AddSendTo).flag(r.PromptCalculate);
    o.flag(r.PromptSEINewSession).flag(r.PromptSEILoadSession).flag(r.PromptSEILoadEncImg);
    o.flag(r.PromptSEIonQuit).flag(r.PromptAutoSaveCfgSession).flag(r.PromptAutoSaveCfgEI);
    o.flag(r.PromptAutoLoadCfgSession).flag(r.PromptAutoLoadCfgEI).flag(r.PromptSSNewSession);
    o.flag(r.PromptSSLoadSession).flag(r.PromptSSonQuit).flag(r.PromptSaveEISaveSession);
    o.flag(r.PromptCompressEI).flag(r.PromptExecuteContents);
    o.str(r.KeyImgDir).str(r.EncImgDirLoad).str(r.EncImgDirSave).str(r.SaveContents);
    o.str(r.LoadContents).str(r.LoadKeyFiles).str(r.SaveSessionDir).str(r.LoadSessionDir);
    o.str(r.LoadConfDir).str(r.SaveConfDir).str(r.ImgConvDir).str(r.ImgConvdDir);
    o.flag(r.SaveStringKey).flag(r.ASaveOptSession).flag(r.ASaveOptEI).flag(r.ALoadOptSession);
    o.flag(r.ALoadOptEI).flag(r.AutoCompEncImg).flag(r.IncludeStegCfgInArchv);
    o.flag(r.IncludeKeyImgInArchv).flag(r.IncludeKeyFileInArchv).flag(r.ShowTipOfDay);
    o.flag(r.ShowWScreen).flag(r.ShowBarInfo).flag(r.SkipTutorialWS).flag(r.DisAThoughts);
    o.flag(r.ShowAgent).str(r.AgentChars).str(r.AgentCharFile).flag(r.WaitAgentToExit);
    o.i32(r.AgentLeft).i32(r.AgentTop).flag(r.AgentSoundsOn).i32(r.aVolume).i32(r.aSpeechSpeed);
    return o.b;
}

// A record in which every field differs from its default and lies in range.
ProgramOptions everyFieldChanged()
{
    // Each value stays within the range the loader accepts, so a round trip must reproduce it
    // exactly.
    ProgramOptions r;
    r.StegoStrength = 7;
    r.StegoMethod = 22;
    r.StartPt = 1;
    r.Dir = 2;
    r.Noise = true;
    r.SkipPeaks = true;
    r.Peak = 45;
    r.Presets = 5;
    // The KeyFile holds a two-byte UTF-8 character, so the byte count differs from the character
    // count.
    r.KeyFile = QStringLiteral("/home/zoë/keys/16bit key.tvlk");
    r.EncryptionStrength = 16;
    r.StringKey = QStringLiteral("s3cr€t key");
    r.MaskStringKeys = false;
    r.CreatorUser = QStringLiteral("Ana Núñez");
    r.EncryptionBits = QStringLiteral("4096");
    r.MaxBits = false;
    r.ReservedFlag = true;
    r.PreviewStego = false;
    // Three distinct bytes in the colour make any byte-order slip visible.
    r.PreviewStegoColor = 0x00123456;
    r.ShowSplash = false;
    r.SortConLists = false;
    r.ShowPercTimeBar = false;
    r.RecentFiles = 10;
    r.AddSendTo = false;
    r.PromptCalculate = false;
    r.PromptSEINewSession = false;
    r.PromptSEILoadSession = false;
    r.PromptSEILoadEncImg = false;
    r.PromptSEIonQuit = false;
    r.PromptAutoSaveCfgSession = true;
    r.PromptAutoSaveCfgEI = true;
    r.PromptAutoLoadCfgSession = true;
    r.PromptAutoLoadCfgEI = true;
    r.PromptSSNewSession = false;
    r.PromptSSLoadSession = false;
    r.PromptSSonQuit = false;
    r.PromptSaveEISaveSession = false;
    r.PromptCompressEI = false;
    r.PromptExecuteContents = false;
    r.KeyImgDir = QStringLiteral("/k");
    r.EncImgDirLoad = QStringLiteral("/el");
    r.EncImgDirSave = QStringLiteral("/es");
    r.SaveContents = QStringLiteral("/sc");
    r.LoadContents = QStringLiteral("/lc");
    r.LoadKeyFiles = QStringLiteral("/lk");
    r.SaveSessionDir = QStringLiteral("/ss");
    r.LoadSessionDir = QStringLiteral("/ls");
    r.LoadConfDir = QStringLiteral("/lcf");
    r.SaveConfDir = QStringLiteral("/scf");
    r.ImgConvDir = QStringLiteral("/ic");
    r.ImgConvdDir = QStringLiteral("/icd");
    r.SaveStringKey = false;
    r.ASaveOptSession = false;
    r.ASaveOptEI = true;
    r.ALoadOptSession = false;
    r.ALoadOptEI = false;
    r.AutoCompEncImg = false;
    r.IncludeStegCfgInArchv = false;
    r.IncludeKeyImgInArchv = false;
    r.IncludeKeyFileInArchv = false;
    r.ShowTipOfDay = false;
    r.ShowWScreen = false;
    r.ShowBarInfo = false;
    r.SkipTutorialWS = true;
    r.DisAThoughts = true;
    r.ShowAgent = false;
    r.AgentChars = QStringLiteral("Wren");
    r.AgentCharFile = QStringLiteral("Wren.tva");
    r.WaitAgentToExit = false;
    // A negative left and a top above 65535 exercise the sign and the upper 16 bits of the 32-bit
    // fields.
    r.AgentLeft = -40;
    r.AgentTop = 70000;
    r.AgentSoundsOn = false;
    r.aVolume = 3;
    r.aSpeechSpeed = 9;
    return r;
}

// Checks the same bounds that the tests below expect the loader to enforce. The legal list is the
// set of StartPt/Dir pairs that outOfRangeFieldsFallBack_data keeps. It is used after damaged or
// random input to show that no index field left its range.
bool indexFieldsInRange(const ProgramOptions& o)
{
    static const QList<QPair<int, int>> legal = {{0, 1}, {0, 3}, {1, 1}, {1, 2},
                                                 {2, 0}, {2, 2}, {3, 0}, {3, 3}};
    return o.StegoStrength <= 10 && o.StegoMethod <= 30 && legal.contains({o.StartPt, o.Dir}) &&
           o.Peak <= 60 && o.Presets <= 5 && o.EncryptionStrength >= 1 && o.RecentFiles >= 0 &&
           o.RecentFiles <= 10;
}

// A failed open returns a non-empty marker, so comparing the result with an expected file, even an
// empty one, cannot pass by accident.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Truncate makes the file hold exactly these bytes even if a longer file was there. A failed
// QVERIFY here returns from this helper while recording the failure.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Screen-size hooks for setScreenSizeHook. The default agent position is the screen width minus
// 130 and the height minus 160, so this gives 1790 by 920.
QSizeF fullHd()
{
    return QSizeF(1920, 1080);
}
// 1130.5 - 130 = 1000.5 and 1161.5 - 160 = 1001.5, and rounding half to even gives 1000 and 1002.
QSizeF halfPixels()
{
    return QSizeF(1130.5, 1161.5);
} // 1000.5 -> 1000, 1001.5 -> 1002
// Returns an invalid size. The data rows expect the same 1024x768 result here as with no hook at
// all.
QSizeF noScreen()
{
    return QSizeF();
}

// True only if the owner can read and write and no group, other or owner-execute bit is set.
bool ownerOnly(const QString& path)
{
    const QFile::Permissions p = QFile(path).permissions();
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther |
                                      QFile::ExeOwner;
    return (p & others) == QFile::Permissions() && (p & QFile::ReadOwner) && (p & QFile::WriteOwner);
}

} // namespace

// Each slot is one test case. init and cleanup run around every one of them, so no test inherits
// the hook or Opts from another.
class TestOpts : public QObject {
    Q_OBJECT

    // A program folder whose path has non-ASCII characters, so p counts bytes, not characters.
    const QString m_programDir = QStringLiteral("/opt/Tarvélon 1.0/data");

private slots:
    // Each test starts with a known 1920x1080 screen, so its expected agent position is fixed.
    void init() { setScreenSizeHook(&fullHd); }
    // The hook and Opts are globals. Resetting them keeps one test's values from leaking into the
    // next.
    void cleanup()
    {
        setScreenSizeHook(nullptr);
        Opts = ProgramOptions();
    }

    void missingFileGetsTheDefaultsByteForByte()
    {
        test::TestEnv env(m_programDir);
        // Precondition: a fresh environment has no options file yet.
        QVERIFY(!QFile::exists(OptionsFilePath()));
        QVERIFY(LoadOptions());
        QCOMPARE(OptionsFilePath(), env.path("data/options.dat"));

        const QByteArray file = readAll(OptionsFilePath());
        // The left and top come from the fullHd hook installed in init.
        const QByteArray expected = defaultFileByHand(m_programDir, 1920 - 130, 1080 - 160);
        // Comparing spaced hex makes a mismatch show the differing byte offset in the failure
        // output.
        QCOMPARE(file.toHex(' '), expected.toHex(' '));

        const qsizetype p = m_programDir.toUtf8().size();
        // 193 is the 169 fixed bytes plus the 24-byte key file suffix.
        QCOMPARE(file.size(), 193 + p);
        QCOMPARE(file.size(), 169 + Opts.KeyFile.toUtf8().size());
        // StartPt and Dir sit at offsets 2 and 3, and both default to 3.
        QCOMPARE(quint8(file.at(2)), quint8(3));
        QCOMPARE(quint8(file.at(3)), quint8(3));
        QCOMPARE(file.mid(4, 2), QByteArray("\x00\x00", 2)); // Noise False
        // The KeyFile length is read little-endian from offsets 10 and 11 and must equal the
        // folder bytes plus 24.
        QCOMPARE(quint8(file.at(10)) | quint8(file.at(11)) << 8, int(p + 24));
        QVERIFY(ownerOnly(OptionsFilePath()));

        QCOMPARE(Opts, defaultOptions());
        QCOMPARE(Opts.AgentCharFile, Opts.AgentChars + QStringLiteral(".tva"));
        QCOMPARE(Opts.AgentChars, QStringLiteral("Finch"));
        QCOMPARE(agentCharFileName(QStringLiteral("Wren")), QStringLiteral("Wren.tva"));

        // A second load reads the same values back and leaves the file alone.
        Opts = ProgramOptions();
        // Because the file now exists, this load reads it instead of writing defaults. The file
        // bytes must stay identical afterwards.
        QVERIFY(LoadOptions());
        QCOMPARE(Opts, defaultOptions());
        QCOMPARE(readAll(OptionsFilePath()), expected);
    }

    // An options file that is there but cannot be read is the user's, not ours to replace:
    // the load says why, the defaults stand in, and only a changed option is written.
    void unreadableFileIsKeptUntilAnOptionChanges()
    {
        test::TestEnv env(m_programDir);
        const QString path = OptionsFilePath();
        QVERIFY(QDir().mkpath(path)); // a folder in its place: no one can read it as a file
        // A non-default value in Opts shows that a failed load still replaces Opts with the
        // defaults.
        Opts.StegoStrength = 9;
        QString why;
        // The reason text must name the path and say it could not be read.
        QVERIFY(!LoadOptions(&why));
        QVERIFY2(why.contains(path) && why.contains(QStringLiteral("could not be read")), qPrintable(why));
        QCOMPARE(Opts, defaultOptions());
        QVERIFY(SaveOptions()); // nothing changed: nothing to write
        // The directory is still there, so the save with nothing changed did not touch the path.
        QVERIFY(QFileInfo(path).isDir());
        Opts.StegoStrength = 5;
        QVERIFY(!SaveOptions()); // a change is written, and here that fails
        QVERIFY(QFileInfo(path).isDir());

        // A regular file without read permission (only where permissions bind).
        QVERIFY(QDir(path).removeRecursively());
        const QByteArray mine("the user's own options, unread");
        writeAll(path, mine);
        // Write-only access lets the file exist while reads fail.
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        if (QFile probe(path); probe.open(QIODevice::ReadOnly))
            QSKIP("permissions do not bind for this user");
        // The load fails, and the save that follows has no change to write, so it reports success
        // without touching the file.
        QVERIFY(!LoadOptions());
        QVERIFY(SaveOptions());
        // Read permission is restored only so that readAll can confirm the user's bytes are
        // unchanged.
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QCOMPARE(readAll(path), mine);
    }

    void emptyFileIsTreatedAsMissing()
    {
        test::TestEnv env(m_programDir);
        writeAll(OptionsFilePath(), QByteArray());
        // Set so the test can see that the load replaced it with the default.
        Opts.StegoStrength = 9;
        QVERIFY(LoadOptions());
        QCOMPARE(Opts, defaultOptions());
        // An empty file is handled like a missing one, so the full default file is written using
        // the fullHd position.
        QCOMPARE(readAll(OptionsFilePath()), defaultFileByHand(m_programDir, 1790, 920));
    }

    void agentPositionFromTheScreen_data()
    {
        // The hook value indexes the hooks array in agentPositionFromTheScreen, so row values and
        // array order must match.
        QTest::addColumn<int>("hook");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("top");
        QTest::newRow("1920x1080") << 0 << 1790 << 920;
        QTest::newRow("halves to even") << 1 << 1000 << 1002;
        // With no hook the fallback is 1024x768: 1024 - 130 = 894 and 768 - 160 = 608.
        QTest::newRow("no hook: 1024x768") << 2 << 894 << 608;
        QTest::newRow("no screen: 1024x768") << 3 << 894 << 608;
    }
    void agentPositionFromTheScreen()
    {
        QFETCH(int, hook);
        QFETCH(int, left);
        QFETCH(int, top);
        // Order must match the hook indices used in the data rows: 0 fullHd, 1 halfPixels, 2 none,
        // 3 noScreen.
        const ScreenSizeHook hooks[] = {&fullHd, &halfPixels, nullptr, &noScreen};
        setScreenSizeHook(hooks[hook]);
        test::TestEnv env(m_programDir);
        // The agent position is worked out from the hook when the defaults are set.
        SetDefaultOptions();
        QCOMPARE(Opts.AgentLeft, left);
        QCOMPARE(Opts.AgentTop, top);
    }

    void everyFieldRoundTrips()
    {
        test::TestEnv env(m_programDir);
        const ProgramOptions changed = everyFieldChanged();
        Opts = changed;
        QVERIFY(SaveOptions());
        // The writer must produce exactly the hand-built bytes, not just something the reader
        // accepts.
        QCOMPARE(readAll(OptionsFilePath()).toHex(' '), recordByHand(changed).toHex(' '));
        Opts = ProgramOptions();
        QVERIFY(LoadOptions());
        QCOMPARE(Opts, changed);
    }

    void shrinkingStringKeyLeavesNoStaleBytes()
    {
        test::TestEnv env(m_programDir);
        SetDefaultOptions();
        Opts.StringKey = QStringLiteral("0123456789");
        QVERIFY(SaveOptions());
        // Size with the 10-byte key, used below to measure the shrink.
        const qint64 before = QFile(OptionsFilePath()).size();
        // An old file readable by others gets owner-only access on the next save.
        QVERIFY(QFile::setPermissions(OptionsFilePath(), QFile::ReadOwner | QFile::WriteOwner |
                                                             QFile::ReadGroup | QFile::ReadOther));
        // Going from a 10-byte key to a 2-byte key makes the file 8 bytes shorter.
        Opts.StringKey = QStringLiteral("ab");
        QVERIFY(SaveOptions());
        const QByteArray file = readAll(OptionsFilePath());
        // The smaller size shows the file was truncated, not overwritten in place over its old
        // length.
        QCOMPARE(file.size(), before - 8);
        QCOMPARE(file, recordByHand(Opts));
        // The old key's tail must not survive past the new end of the record.
        QVERIFY(!file.contains("23456789"));
        QVERIFY(ownerOnly(OptionsFilePath()));
        Opts = ProgramOptions();
        QVERIFY(LoadOptions());
        QCOMPARE(Opts.StringKey, QStringLiteral("ab"));
    }

    void bytesAfterTheRecordAreIgnored()
    {
        test::TestEnv env(m_programDir);
        const ProgramOptions changed = everyFieldChanged();
        // Extra bytes after a complete record must not affect the values or make the load fail.
        writeAll(OptionsFilePath(), recordByHand(changed) + QByteArray("stale tail \xff\xff\xff"));
        QVERIFY(LoadOptions());
        QCOMPARE(Opts, changed);
    }

    void cutAtEveryOffset()
    {
        test::TestEnv env(m_programDir);
        const ProgramOptions full = everyFieldChanged();
        const QByteArray record = recordByHand(full);
        const ProgramOptions defaults = defaultOptions();
        // Every prefix is tried, from an empty file up to the whole record inclusive.
        for (qsizetype cut = 0; cut <= record.size(); ++cut) {
            writeAll(OptionsFilePath(), record.left(cut));
            Opts = ProgramOptions();
            // The return value is not checked; the test checks only the loaded values and the file
            // size.
            LoadOptions();
            const QByteArray where = "cut at " + QByteArray::number(cut);
            QVERIFY2(indexFieldsInRange(Opts), where);
            // An empty file is treated as missing and the defaults are written over it, so the
            // size check below is skipped.
            if (cut == 0) {
                QCOMPARE(Opts, defaults);
                continue;
            }
            // Only the uncut record may equal the full record.
            QCOMPARE(Opts == full, cut == record.size());
            // Whatever fits before the cut is read; the first field cut off keeps its default.
            QCOMPARE(Opts.StegoStrength, full.StegoStrength);
            // Dir is at offset 3, so any cut before 4 bytes leaves it at its default.
            if (cut < 4)
                QCOMPARE(Opts.Dir, defaults.Dir);
            // Presets is the byte at offset 9, so it is read once 10 bytes are present.
            if (cut >= 10)
                QCOMPARE(Opts.Presets, full.Presets);
            // aSpeechSpeed is the last field, so any cut short of the full record leaves it at its
            // default.
            if (cut < record.size())
                QCOMPARE(Opts.aSpeechSpeed, defaults.aSpeechSpeed);
            QCOMPARE(QFile(OptionsFilePath()).size(), cut); // a damaged file is not rewritten
        }
    }

    void cutInsideAStringKeepsTheRestDefault()
    {
        test::TestEnv env(m_programDir);
        const ProgramOptions full = everyFieldChanged();
        const QByteArray record = recordByHand(full);
        const qsizetype keyFileBytes = full.KeyFile.toUtf8().size();
        // Up to EncryptionStrength, then the StringKey's length and one byte of its text.
        const qsizetype cut = 10 + 2 + keyFileBytes + 4 + 2 + 1;
        writeAll(OptionsFilePath(), record.left(cut));
        // A record cut inside a string still loads successfully.
        QVERIFY(LoadOptions());
        // Every field up to EncryptionStrength comes from the file. The partly present StringKey
        // and every field after it keep their defaults.
        ProgramOptions expected = defaultOptions();
        expected.StegoStrength = full.StegoStrength;
        expected.StegoMethod = full.StegoMethod;
        expected.StartPt = full.StartPt;
        expected.Dir = full.Dir;
        expected.Noise = full.Noise;
        expected.SkipPeaks = full.SkipPeaks;
        expected.Peak = full.Peak;
        expected.Presets = full.Presets;
        expected.KeyFile = full.KeyFile;
        expected.EncryptionStrength = full.EncryptionStrength;
        QCOMPARE(Opts, expected);
    }

    void stringLengthPastTheEnd()
    {
        test::TestEnv env(m_programDir);
        // Byte by byte this gives StegoStrength 5, StegoMethod 6, StartPt 0, Dir 1, Noise FF FF,
        // SkipPeaks 00 00, Peak 7 and Presets 1, matching the expected values below.
        QByteArray bytes("\x05\x06\x00\x01\xff\xff\x00\x00\x07\x01", 10);
        // The KeyFile length FF FF asks for 65535 bytes, but only 5 follow. KeyFile and everything
        // after it therefore keep their defaults.
        bytes += QByteArray("\xff\xff", 2) + "short";
        writeAll(OptionsFilePath(), bytes);
        QVERIFY(LoadOptions());
        ProgramOptions expected = defaultOptions();
        expected.StegoStrength = 5;
        expected.StegoMethod = 6;
        expected.StartPt = 0;
        expected.Dir = 1;
        expected.Noise = true;
        expected.Peak = 7;
        expected.Presets = 1;
        QCOMPARE(Opts, expected);
    }

    void randomBytesLoadSafely()
    {
        test::TestEnv env(m_programDir);
        // A fixed seed makes every round reproducible when a failure is reported.
        QRandomGenerator rng(20261214);
        for (int round = 0; round < 3000; ++round) {
            // Between 1 and 179 words (4 to 716 bytes), then 0 to 3 bytes are dropped, so lengths
            // are not always multiples of 4.
            QList<quint32> words(rng.bounded(1, 180));
            rng.fillRange(words.data(), words.size());
            QByteArray bytes(reinterpret_cast<const char*>(words.constData()), words.size() * 4);
            bytes.truncate(bytes.size() - rng.bounded(4));
            // Forcing the KeyFile length to 0..39 on odd rounds keeps a random 16-bit length from
            // ending the read at the first string.
            if (round % 2 && bytes.size() >= 12) {
                // Keep the first string short so that the reader gets deep into the record.
                bytes[10] = char(rng.bounded(40));
                bytes[11] = 0;
            }
            const QByteArray where = "round " + QByteArray::number(round);
            // Every round through the reader, every tenth through options.dat and LoadOptions.
            QVERIFY2(indexFieldsInRange(optionsFromBytes(bytes)), where);
            // Empty input is skipped because an empty file gets the defaults written, which would
            // break the unchanged-file check.
            if (round % 10 == 0 && !bytes.isEmpty()) {
                writeAll(OptionsFilePath(), bytes);
                LoadOptions();
                QVERIFY2(indexFieldsInRange(Opts), where);
                QCOMPARE(readAll(OptionsFilePath()), bytes); // a damaged file is not rewritten
            }
        }
    }

    void outOfRangeFieldsFallBack_data()
    {
        QTest::addColumn<ProgramOptions>("written");
        QTest::addColumn<ProgramOptions>("expected");
        const ProgramOptions good = everyFieldChanged();
        const ProgramOptions d;
        // Each row starts from the in-range record. The row applies the change to the written copy
        // and the expected result to the other copy.
        auto row = [&](const char* name, auto change, auto expect) {
            ProgramOptions w = good, e = good;
            change(w);
            expect(e);
            QTest::newRow(name) << w << e;
        };
        // A no-op edit used for the control row, where nothing is out of range.
        auto same = [](ProgramOptions&) {};
        row(
            "StegoStrength 10 kept", [](ProgramOptions& o) { o.StegoStrength = 10; },
            [](ProgramOptions& o) { o.StegoStrength = 10; });
        row(
            "StegoStrength 11", [](ProgramOptions& o) { o.StegoStrength = 11; },
            [&](ProgramOptions& o) { o.StegoStrength = d.StegoStrength; });
        row(
            "StegoMethod 30 kept", [](ProgramOptions& o) { o.StegoMethod = 30; },
            [](ProgramOptions& o) { o.StegoMethod = 30; });
        row(
            "StegoMethod 31", [](ProgramOptions& o) { o.StegoMethod = 31; },
            [&](ProgramOptions& o) { o.StegoMethod = d.StegoMethod; });
        row(
            "StegoMethod 255", [](ProgramOptions& o) { o.StegoMethod = 255; },
            [&](ProgramOptions& o) { o.StegoMethod = d.StegoMethod; });
        // Covers all 25 pairs of StartPt and Dir from 0 to 4. Any pair not in the legal list must
        // load as 3 and 3 together.
        for (int s = 0; s < 5; ++s)
            for (int dir = 0; dir < 5; ++dir) {
                const bool legal =
                    QList<QPair<int, int>>{{0, 1}, {0, 3}, {1, 1}, {1, 2}, {2, 0}, {2, 2}, {3, 0}, {3, 3}}
                        .contains({s, dir});
                const QByteArray name =
                    "StartPt " + QByteArray::number(s) + " Dir " + QByteArray::number(dir);
                ProgramOptions w = good, e = good;
                w.StartPt = e.StartPt = quint8(s);
                w.Dir = e.Dir = quint8(dir);
                if (!legal) {
                    e.StartPt = 3;
                    e.Dir = 3;
                }
                QTest::newRow(name.constData()) << w << e;
            }
        row(
            "Peak 60 kept", [](ProgramOptions& o) { o.Peak = 60; }, [](ProgramOptions& o) { o.Peak = 60; });
        row(
            "Peak 61", [](ProgramOptions& o) { o.Peak = 61; }, [&](ProgramOptions& o) { o.Peak = d.Peak; });
        row(
            "Presets 0 kept", [](ProgramOptions& o) { o.Presets = 0; },
            [](ProgramOptions& o) { o.Presets = 0; });
        row(
            "Presets 6", [](ProgramOptions& o) { o.Presets = 6; },
            [&](ProgramOptions& o) { o.Presets = d.Presets; });
        row(
            "EncryptionStrength 1 kept", [](ProgramOptions& o) { o.EncryptionStrength = 1; },
            [](ProgramOptions& o) { o.EncryptionStrength = 1; });
        row(
            "EncryptionStrength 0", [](ProgramOptions& o) { o.EncryptionStrength = 0; },
            [&](ProgramOptions& o) { o.EncryptionStrength = d.EncryptionStrength; });
        row(
            "EncryptionStrength negative", [](ProgramOptions& o) { o.EncryptionStrength = -16; },
            [&](ProgramOptions& o) { o.EncryptionStrength = d.EncryptionStrength; });
        row(
            "RecentFiles 0 kept", [](ProgramOptions& o) { o.RecentFiles = 0; },
            [](ProgramOptions& o) { o.RecentFiles = 0; });
        row(
            "RecentFiles 11", [](ProgramOptions& o) { o.RecentFiles = 11; },
            [&](ProgramOptions& o) { o.RecentFiles = d.RecentFiles; });
        row(
            "RecentFiles -1", [](ProgramOptions& o) { o.RecentFiles = -1; },
            [&](ProgramOptions& o) { o.RecentFiles = d.RecentFiles; });
        // Control row: the in-range record must load unchanged.
        row("other fields are not checked", same, same);
    }
    void outOfRangeFieldsFallBack()
    {
        QFETCH(ProgramOptions, written);
        QFETCH(ProgramOptions, expected);
        test::TestEnv env(m_programDir);
        // The record is written by hand, so out-of-range values reach the loader without passing
        // through the writer.
        writeAll(OptionsFilePath(), recordByHand(written));
        QVERIFY(LoadOptions());
        QCOMPARE(Opts, expected);
    }

    void anyNonZeroBooleanIsTrue()
    {
        test::TestEnv env(m_programDir);
        // A default-constructed record serves as the base. Only the two flag words at offsets 4..7
        // are altered.
        QByteArray bytes = recordByHand(ProgramOptions());
        bytes[4] = 0x01; // Noise = 0x0001
        bytes[6] = 0x00;
        bytes[7] = 0x40; // SkipPeaks = 0x4000
        writeAll(OptionsFilePath(), bytes);
        QVERIFY(LoadOptions());
        QVERIFY(Opts.Noise);
        QVERIFY(Opts.SkipPeaks);
        // On save every true flag is written in the FF FF form, whatever word it was read from.
        QVERIFY(SaveOptions());
        QCOMPARE(readAll(OptionsFilePath()).mid(4, 4), QByteArray("\xff\xff\xff\xff"));
    }

    void stringsAreUtf8OrWindows1252()
    {
        test::TestEnv env(m_programDir);
        ProgramOptions r = everyFieldChanged();
        r.StringKey = QStringLiteral("café");
        QByteArray bytes = recordByHand(r);
        // The same record once more, with the string key as Windows wrote it: "caf" E9.
        const QByteArray utf8 = QByteArray("\x05\x00"
                                           "caf\xc3\xa9",
                                           7);
        // Finds the UTF-8 form of the key: a length of 5, then c, a, f and the two-byte é.
        const qsizetype at = bytes.indexOf(utf8);
        QVERIFY(at > 0);
        // Puts in the single-byte form with a length of 4. E9 is é in Windows-1252.
        bytes.replace(at, utf8.size(),
                      QByteArray("\x04\x00"
                                 "caf\xe9",
                                 6));
        writeAll(OptionsFilePath(), bytes);
        QVERIFY(LoadOptions());
        QCOMPARE(Opts.StringKey, QStringLiteral("café"));
        // Only the encoding of one string changed on disk, so the whole record must still equal r.
        QCOMPARE(Opts, r);
        QVERIFY(SaveOptions());
        // The save writes the key back in its UTF-8 form.
        QVERIFY(readAll(OptionsFilePath()).contains(utf8));
    }

    void overlongStringIsCutOnACharacter()
    {
        test::TestEnv env(m_programDir);
        SetDefaultOptions();
        Opts.StringKey = QString(40000, QChar(0xE9)); // 80000 bytes of UTF-8
        // 40000 characters of two bytes each make 80000 bytes, more than a 16-bit length can
        // count. 65535 is odd, so the last whole character ends at byte 65534, which is 32767
        // characters.
        QVERIFY(SaveOptions());
        ProgramOptions expected = Opts;
        expected.StringKey = QString(32767, QChar(0xE9)); // 65534 bytes: no half character
        // The saved file must match a record built from the already-cut string.
        QCOMPARE(readAll(OptionsFilePath()), recordByHand(expected));
        QVERIFY(LoadOptions());
        QCOMPARE(Opts, expected);
    }

    void unwritableFileFailsAndKeepsDefaults()
    {
        test::TestEnv env(m_programDir);
        // A folder where the file should be: nothing can be read from or saved over it.
        QVERIFY(QDir().mkpath(OptionsFilePath()));
        QVERIFY(!SaveOptions());
        Opts.Peak = 12;
        // The failed load still resets Opts, so Peak 12 goes back to its default.
        QVERIFY(!LoadOptions());
        QCOMPARE(Opts, defaultOptions());
        QVERIFY(QFileInfo(OptionsFilePath()).isDir());
    }
};

// Runs the tests with no GUI application object, so the agent position comes only from the hook or
// the 1024x768 fallback.
QTEST_GUILESS_MAIN(TestOpts)
#include "tst_opts.moc"
