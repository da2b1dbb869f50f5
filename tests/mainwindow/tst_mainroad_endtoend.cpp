/*
 * Drives the main window through the whole encrypt and decrypt road, one test slot per scenario,
 * pressing its buttons and slots directly. A scripted prompter is told its answers before each
 * step that asks something (files, a button index, Yes), and it records the texts it was shown so
 * that failures can print them. Each slot builds its own temporary environment and error catcher,
 * and reads the shared global Img to compare pixel buffers and headers. Steps must run in order:
 * load the key image, calculate the space, add files, set a key, then encrypt, save, reopen and
 * decrypt.
 */
#include "Clock.h"
#include "ContentsAndOperations.h"
#include "ContentsFixture.h"
#include "Frm_Main.h"
#include "ImageSlots.h"
#include "Mdl_Bmp.h"
#include "Mdl_Opts.h"
#include "PaneWidgets.h"
#include "RoadFixture.h"
#include "TestEnv.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

using namespace tvl;
using test::ScriptedPrompter;

namespace {

// The names are sorted so the result can be compared with QMap::keys(), which come back in
// ascending key order whatever order the list shows them in.
QStringList rowNames(const Frm_Main& w, int list)
{
    QStringList out = w.contents(list).names();
    out.sort();
    return out;
}

} // namespace

class TestMainRoadEndToEnd : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test slot, so option changes made by one test never reach the next.
    void init() { SetDefaultOptions(); }

    // Key image, calculation, three files, string key, encryption, the image saved and loaded
    // again as the encrypted image, decryption: the files come back byte for byte. A wrong
    // string key then finds nothing and leaves list 1 and the folder empty.
    void wholeRoad()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        test::ErrorCatcher errors;
        test::NoCompanionConfig noConfig;
        Frm_Main w;
        w.show();

        // A 64 by 48 noisy key image gives room well above the 1000 bytes checked below.
        const QString key = test::writeNoisyBmp(env.path("key.bmp"), 64, 48);
        QCOMPARE(int(w.LoadKeyImg(key)), 0);
        w.Cmd_CalcSpace->click();
        QVERIFY(w.Calculated);
        QVERIFY(w.UseableSpace > 1000);
        QVERIFY(w.Lbl_pStatus->text().startsWith(
            QLatin1String("Calculation of Useable space is complete. Took ")));

        QDir().mkpath(env.path("in"));
        QByteArray binary;
        // Masking keeps the low byte of i * 7919, so the bytes vary across the range; for example,
        // i = 1 gives 7919 & 255 = 239.
        for (int i = 0; i < 700; ++i)
            binary.append(char((i * 7919) & 0xFF));
        // The cases are an empty file, 700 bytes of binary, and a non-ASCII name whose content
        // holds CR LF, a NUL and 0xFF; QByteArrayLiteral keeps the bytes after the embedded NUL.
        const QMap<QString, QByteArray> files{
            {QStringLiteral("empty.dat"), QByteArray()},
            {QStringLiteral("binary.bin"), binary},
            {QStringLiteral("naïve résumé – ключ.txt"), QByteArrayLiteral("Grüße\r\n\x00\xff end")},
        };
        QStringList paths;
        for (auto it = files.begin(); it != files.end(); ++it)
            paths << test::writeBytes(env.path("in/") + it.key(), it.value());
        p.answerFiles(paths);
        w.Cmd_Add->click();
        QCOMPARE(rowNames(w, 0), QStringList(files.keys()));
        // The binary file alone is 700 bytes, so the selected space must exceed that.
        QVERIFY(w.SelSpace > 700);

        w.Txt_Key->setText(QStringLiteral("correct horse battery"));
        w.Cmd_Encrypt->click();
        // On failure, the message lists every text the prompter was shown, so a refusal or error
        // can be seen.
        QVERIFY2(w.Encrypted, qPrintable(p.texts().join(QLatin1String(" | "))));
        QVERIFY(w.Lbl_pStatus->text().startsWith(QLatin1String("Encryption is complete. Took ")));
        QCOMPARE(w.contents(0).count(), 0);
        QCOMPARE(rowNames(w, 1), QStringList(files.keys()));
        QVERIFY(w.Cmd_EncImgSave->isEnabled() && w.mnu_SaveEncImg->isEnabled() &&
                w.toolbarButton(Command::SaveEncImg)->isEnabled());
        QVERIFY(!w.mnu_Decrypt->isEnabled());
        QVERIFY(Img.EncPixels() != Img.KeyPixels());
        QVERIFY(errors.titles.isEmpty());

        const QString encPath = env.path("encrypted.bmp");
        // The encrypted pixels are written with the encrypted image's header; 0 is the success
        // code.
        QCOMPARE(int(SaveBmp(encPath, Img.ImgHeader(EncryptedImage), Img.EncPixels())), 0);
        p.answerIndex(1); // the unsaved-image question: go on without saving
        QVERIFY(w.openEncImgFile(encPath));
        // Opening the encrypted image clears list 1 until decryption fills it again.
        QCOMPARE(w.contents(1).count(), 0);

        // Whatever lies in the folder before is gone afterwards.
        test::writeBytes(DecryptedDir + QStringLiteral("stale.txt"), "old");
        w.Cmd_Decrypt->click();
        QVERIFY2(w.Decrypted, qPrintable(p.texts().join(QLatin1String(" | "))));
        QVERIFY(w.Calculated);
        QVERIFY(w.Lbl_pStatus->text().startsWith(QLatin1String("Decryption is complete. Took ")));
        QCOMPARE(rowNames(w, 1), QStringList(files.keys()));
        QCOMPARE(test::filesIn(DecryptedDir), QStringList(files.keys()));
        for (auto it = files.begin(); it != files.end(); ++it)
            QCOMPARE(test::readAll(DecryptedDir + it.key()), it.value());
        QVERIFY(w.Cmd_Encrypt->isEnabled());

        w.Txt_Key->setText(QStringLiteral("Tr0ub4dor&3 is another key"));
        w.Cmd_Decrypt->click();
        QVERIFY(p.saw(QStringLiteral(
            "Unable to Decrypt the Contents of the Encrypted Image!\nPlease check the Encryption Keys, "
            "Stegosystem Options and try again.")));
        QCOMPARE(w.Lbl_pStatus->text(),
                 QStringLiteral("Unable to Decrypt the Contents of the Encrypted Image..."));
        QVERIFY(!w.Decrypted);
        QCOMPARE(w.contents(1).count(), 0);
        // The stale file was already cleared by the first decryption, and the failed attempt
        // writes nothing new.
        QVERIFY(test::filesIn(DecryptedDir).isEmpty());
        QVERIFY(errors.titles.isEmpty());
        QVERIFY(!w.isBusy());
        QVERIFY(!w.Txt_Key->isReadOnly());
    }

    // Writing the decrypted files is a long operation of its own: progress, and Escape asks
    // the abort question; Yes leaves neither rows nor files behind.
    void escapeWhileWritingTheDecryptedFiles()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        test::ErrorCatcher errors;
        test::NoCompanionConfig noConfig;
        Frm_Main w;
        w.show();
        QCOMPARE(int(w.LoadKeyImg(test::writeNoisyBmp(env.path("key.bmp"), 64, 48))), 0);
        w.Cmd_CalcSpace->click();
        QDir().mkpath(env.path("in"));
        QStringList paths;
        for (int i = 0; i < 20; ++i)
            paths << test::writeBytes(env.path("in/f%1.txt").arg(i, 2, 10, QLatin1Char('0')), "x");
        p.answerFiles(paths);
        w.Cmd_Add->click();
        w.Txt_Key->setText(QStringLiteral("correct horse battery"));
        w.Cmd_Encrypt->click();
        QVERIFY(w.Encrypted);
        const QString encPath = env.path("encrypted.bmp");
        QCOMPARE(int(SaveBmp(encPath, Img.ImgHeader(EncryptedImage), Img.EncPixels())), 0);
        p.answerIndex(1);
        QVERIFY(w.openEncImgFile(encPath));

        // Every poll of the operation lets events through, so Escape lands while the files
        // are written (the bar then counts the unpacking's steps).
        struct TickingClock final : Clock {
            TickingClock() { setClock(this); }
            ~TickingClock() override { setClock(nullptr); }
            quint32 tickCount() override { return now += 10; }
            quint32 now = 1000;
        } ticking;
        bool pressed = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, &w, [&] {
            // The handler presses Escape once only, while the window is busy and the bar's maximum
            // equals kUnpackProgressSteps. That limits the press to the file-writing phase and not
            // to the decryption before it.
            if (pressed || !w.isBusy() || w.PgBar->maximum() != kUnpackProgressSteps)
                return;
            pressed = true;
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(w.LstView_Contents[0], &press);
        });
        // A zero interval fires whenever the event loop runs, which here means inside the
        // operation's polls.
        watch.start(0);
        // Earlier texts are dropped so that p.saw checks only this run, and Yes is queued for the
        // abort question.
        p.clear();
        p.answer(MsgAnswer::Yes);
        w.Cmd_Decrypt->click();
        watch.stop();
        QVERIFY(pressed);
        QVERIFY(p.saw(QString::fromLatin1(road::kAbortQuestion)));
        QCOMPARE(w.Lbl_pStatus->text(), QStringLiteral("Decryption was Aborted by the user."));
        QVERIFY(!w.Decrypted);
        QCOMPARE(w.contents(1).count(), 0);
        QVERIFY(test::filesIn(DecryptedDir).isEmpty());
        QVERIFY(!w.isBusy());
        QVERIFY(errors.titles.isEmpty());
    }

    // The space figure says the file fits, the image says otherwise: nothing is embedded and
    // both lists stay as they were.
    void staleSpaceLeavesListsAlone()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        test::ErrorCatcher errors;
        Frm_Main w;
        QCOMPARE(int(w.LoadKeyImg(test::writeNoisyBmp(env.path("key.bmp"), 8, 8))), 0);
        w.Cmd_CalcSpace_Click();
        // For 8 by 8 pixels: 8 * 8 * 3 / 8 = 24, minus 4 gives 20 bytes, far below the 500-byte
        // file added next.
        QCOMPARE(w.UseableSpace, qint64(8 * 8 * 3 / 8 - 4));
        w.AddFilesInListTBE({QString(), test::writeBytes(env.path("big.bin"), QByteArray(500, 'x'))});
        const quint64 kept = test::addImageRow(w, QStringLiteral("kept.txt"), 1);
        test::writeBytes(DecryptedDir + QStringLiteral("kept.txt"), "k");
        // The figure is overwritten so the space check passes and the refusal has to come from the
        // image itself.
        w.UseableSpace = 100000; // as a figure restored from elsewhere might claim
        w.LstView_Contents_Click(0);
        w.Txt_Key->setText(QStringLiteral("long enough key"));
        // A copy of the pixels, used to prove the refused encryption changed none of them.
        const PixelBuffer before = Img.EncPixels();
        w.Cmd_Encrypt_Click();
        QVERIFY(p.saw(QStringLiteral("The Contents do not fit in the Useable Space of the Image")));
        QVERIFY(!w.Encrypted && !w.Calculated);
        QCOMPARE(w.contents(0).count(), 1);
        QCOMPARE(test::checkState(w, 0), Qt::Checked);
        QCOMPARE(w.contents(1).count(), 1);
        QCOMPARE(test::idAt(w, 1, 0), kept);
        QVERIFY(Img.EncPixels() == before);
        QVERIFY(w.Cmd_CalcSpace->isEnabled() && !w.isBusy());
        QVERIFY(errors.titles.isEmpty());
    }
};

// QTEST_MAIN supplies main, and the moc include is needed because the Q_OBJECT class is defined in
// this .cpp file.
QTEST_MAIN(TestMainRoadEndToEnd)
#include "tst_mainroad_endtoend.moc"
