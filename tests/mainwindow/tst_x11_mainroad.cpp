#include "ContentsFixture.h"
#include "Frm_Main.h"
#include "ImageSlots.h"
#include "KeyboardDevice.h"
#include "Mdl_Bmp.h"
#include "Mdl_Opts.h"
#include "RoadFixture.h"
#include "TestEnv.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <X11/keysym.h>

using namespace tvl;
using test::ScriptedPrompter;

namespace {

// What a walk along the road runs under: a home of its own, scripted answers, error windows
// caught, no companion configuration, and the window at a size where every control is in view.
struct Road {
    test::TestEnv env;
    ScriptedPrompter p;
    test::ErrorCatcher errors;
    test::NoCompanionConfig noConfig;
    Frm_Main w;

    // Shows the window; false when the X server never exposed it.
    bool shown()
    {
        w.resize(1000, 720);
        w.show();
        return QTest::qWaitForWindowExposed(&w);
    }
};

// When the Escape of escapeAbortsEncryptionAndDecryption is typed.
enum EscapeAt { WhileScanning, BeforeTheScan, AfterTheScan };

} // namespace

// The road as a user walks it in the real window on an X server: mouse clicks on the
// buttons, typed keys, Escape during a long calculation. Screenshots go to
// TVL_SHOT_DIR when it is set.
class TestX11MainRoad : public QObject {
    Q_OBJECT

    QString shotDir = qEnvironmentVariable("TVL_SHOT_DIR");
    void shot(QWidget& w, const QString& name)
    {
        if (!shotDir.isEmpty())
            w.grab().save(shotDir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    // Watches a running operation from its own event pumps: the progress values seen and a
    // screenshot taken half way.
    struct Watch {
        QList<int> values;
        QString status;
        bool shotTaken = false;
    };
    // Samples the progress while an operation runs; once it is past `fifths` fifths, takes a
    // shot and runs `then`.
    void watch(Frm_Main& w, Watch& seen, const QString& name, std::function<void()> then = {}, int fifths = 1)
    {
        QTimer::singleShot(5, &w, [this, &w, &seen, name, then, fifths] {
            // The scan holds the lock; the handler stays busy a little longer, finishing up.
            if (w.lockHeld()) {
                seen.values << w.PgBar->value();
                seen.status = w.Lbl_pStatus->text();
                if (!seen.shotTaken && w.PgBar->value() >= w.PgBar->maximum() * fifths / 5) {
                    seen.shotTaken = true;
                    shot(w, name);
                    if (then)
                        then();
                }
            }
            if (!w.lockHeld() && !seen.values.isEmpty())
                return;
            watch(w, seen, name, then, fifths);
        });
    }

private slots:
    void init() { SetDefaultOptions(); }

    void roadInTheRealWindow()
    {
        Road road;
        const test::TestEnv& env = road.env;
        ScriptedPrompter& p = road.p;
        Frm_Main& w = road.w;
        QVERIFY(road.shown());
        Opts.StegoStrength = 4; // a slower test, so the scan takes long enough to watch

        // Smooth on the left (nothing usable at this strength), busy on the right.
        const QString key = env.path("key.bmp");
        test::writeFile(key, test::bmpBytes(1600, 1200, 24, [](int x, int y) {
                            if (x < 300)
                                return QColor(40, 90, 160);
                            return QColor((x * 37 + y * 11) % 256, (x * 5 + y * 53) % 256,
                                          (x * 97 + y * 29 + 7) % 256);
                        }));
        p.answerFiles({key});
        QTest::mouseClick(w.Cmd_KeyImgLoad, Qt::LeftButton);
        QCOMPARE(Img.ImgPath[KeyImage], key);

        Watch calc;
        watch(w, calc, QStringLiteral("1-calculating"));
        QTest::mouseClick(w.Cmd_CalcSpace, Qt::LeftButton);
        QVERIFY(w.Calculated);
        shot(w, QStringLiteral("2-calculated"));
        qInfo() << "calculation: progress seen" << calc.values.size() << "times, status" << calc.status
                << "->" << w.Lbl_pStatus->text() << w.Lbl_UseableSpace->text();
        QVERIFY(calc.values.size() >= 2);
        QCOMPARE(calc.status,
                 QStringLiteral(
                     "Please wait, Calculating Useable space in the image...  (you may press ESC to abort)"));

        QDir().mkpath(env.path("in"));
        QByteArray bin(20000, '\0');
        for (int i = 0; i < bin.size(); ++i)
            bin[i] = char((i * 131) ^ (i >> 3));
        const QStringList files{test::writeBytes(env.path("in/photo.raw"), bin),
                                test::writeBytes(env.path("in/empty"), QByteArray()),
                                test::writeBytes(env.path("in/über.txt"), "Ünïcödé")};
        p.answerFiles(files);
        QTest::mouseClick(w.Cmd_Add, Qt::LeftButton);
        QCOMPARE(w.contents(0).count(), 3);
        QTest::mouseClick(w.Txt_Key, Qt::LeftButton);
        QTest::keyClicks(w.Txt_Key, QStringLiteral("a long string key"));
        shot(w, QStringLiteral("3-ready-to-encrypt"));

        Watch enc;
        watch(w, enc, QStringLiteral("4-encrypting"));
        QTest::mouseClick(w.Cmd_Encrypt, Qt::LeftButton);
        QVERIFY2(w.Encrypted, qPrintable(p.texts().join(QLatin1String(" | "))));
        shot(w, QStringLiteral("5-encrypted"));
        qInfo() << "encryption:" << w.Lbl_pStatus->text() << "list 1 rows" << w.contents(1).count();

        QCOMPARE(int(SaveBmp(env.path("enc.bmp"), Img.ImgHeader(EncryptedImage), Img.EncPixels())), 0);
        p.answerIndex(1);
        p.answerFiles({env.path("enc.bmp")});
        QTest::mouseClick(w.Cmd_EncImgLoad, Qt::LeftButton);
        QCOMPARE(Img.ImgPath[EncryptedImage], env.path("enc.bmp"));

        QTest::mouseClick(w.Cmd_Decrypt, Qt::LeftButton);
        QVERIFY(w.Decrypted);
        shot(w, QStringLiteral("6-decrypted"));
        qInfo() << "decryption:" << w.Lbl_pStatus->text();
        for (const QString& f : files)
            QCOMPARE(test::readAll(DecryptedDir + mw::getFileName(f)), test::readAll(f));

        // Escape during a calculation: the question, Yes, the abort. Escape goes in at the first
        // look at the running calculation: the map is built by several threads and may well be
        // done before a fifth of it has been seen.
        Opts.StegoStrength = 5;
        p.answer(MsgAnswer::Yes);
        Watch aborted;
        watch(
            w, aborted, QStringLiteral("7-before-escape"), [&w] { QTest::keyClick(&w, Qt::Key_Escape); }, 0);
        QTest::mouseClick(w.Cmd_CalcSpace, Qt::LeftButton);
        shot(w, QStringLiteral("8-aborted"));
        qInfo() << "escape:" << w.Lbl_pStatus->text() << w.Lbl_UseableSpace->text();
        QVERIFY(p.saw(QStringLiteral("You are about to Abort the current Operation, Are you Sure?")));
        QCOMPARE(w.Lbl_pStatus->text(), QStringLiteral("Calculation was Aborted by the user."));
        QVERIFY(road.errors.titles.isEmpty());
    }

    // Escape typed on the keyboard (through the X server, to the window that has the focus)
    // during an encryption and then a decryption: the abort question, Yes, and the state each
    // operation leaves after an abort. Escape comes while the scan runs; or as soon as the
    // window gets ready for the scan (the bar goes back to 0), while the window lets events
    // through before the scan's first line; or as the scan ends, while the encrypted pane's
    // picture is made or the decrypted contents are checked and no events go through. Each
    // time the key must still ask, and before any file is written.
    void escapeAbortsEncryptionAndDecryption_data()
    {
        QTest::addColumn<int>("escapeAt");
        QTest::addColumn<int>("strength");       // 0: the default options
        QTest::addColumn<bool>("encryptByKeys"); // Alt+E typed, else a mouse click on Encrypt
        QTest::addColumn<int>("quarters");       // of the usable space the contents take...
        QTest::addColumn<int>("mostMiB");        // ...up to this many MiB
        QTest::addColumn<QString>("contentsName");
        QTest::newRow("while the scan runs")
            << int(WhileScanning) << 4 << true << 3 << 6 << QStringLiteral("contents.raw");
        QTest::newRow("before the scan, default options")
            << int(BeforeTheScan) << 0 << false << 2 << 2 << QStringLiteral("note.txt");
        QTest::newRow("after the scan, default options")
            << int(AfterTheScan) << 0 << false << 2 << 2 << QStringLiteral("late.txt");
    }
    void escapeAbortsEncryptionAndDecryption()
    {
        QFETCH(int, escapeAt);
        QFETCH(int, strength);
        QFETCH(bool, encryptByKeys);
        QFETCH(int, quarters);
        QFETCH(int, mostMiB);
        QFETCH(QString, contentsName);
        Road road;
        const test::TestEnv& env = road.env;
        ScriptedPrompter& p = road.p;
        Frm_Main& w = road.w;
        QVERIFY(road.shown());
        w.activateWindow();
        QTRY_VERIFY(w.isActiveWindow());
        if (strength > 0)
            Opts.StegoStrength = strength;

        const QString key = test::writeNoisyBmp(env.path("key.bmp"), 3000, 2000);
        p.answerFiles({key});
        QTest::mouseClick(w.Cmd_KeyImgLoad, Qt::LeftButton);
        QCOMPARE(Img.ImgPath[KeyImage], key);
        QTest::mouseClick(w.Cmd_CalcSpace, Qt::LeftButton);
        QVERIFY(w.Calculated);
        QByteArray bytes(int(qMin<qint64>(w.UseableSpace * quarters / 4, qint64(mostMiB) << 20)), '\0');
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 131) ^ (i >> 5));
        const QString file = test::writeBytes(env.path(contentsName), bytes);
        p.answerFiles({file});
        QTest::mouseClick(w.Cmd_Add, Qt::LeftButton);
        QTest::mouseClick(w.Txt_Key, Qt::LeftButton);
        QTest::keyClicks(w.Txt_Key, QStringLiteral("a long string key"));

        // Before the scan: typed at the first move of the bar after it is armed. After the scan:
        // typed as the window says the scan has ended, and nothing lets it through before the
        // operation's own look at the keyboard.
        bool typed = true;
        QObject::connect(w.PgBar, &QProgressBar::valueChanged, &w, [&typed, escapeAt] {
            if (typed || escapeAt != BeforeTheScan)
                return;
            typed = true;
            QTimer::singleShot(0, [] { QVERIFY(x11Keyboard().type(KeyStroke{XK_Escape})); });
        });
        QObject::connect(&w, &Frm_Main::scanEnded, &w, [&typed, escapeAt] {
            if (typed || escapeAt != AfterTheScan)
                return;
            typed = true;
            QVERIFY(x11Keyboard().type(KeyStroke{XK_Escape}));
        });
        const auto armEscape = [&] {
            if (escapeAt == WhileScanning)
                test::whenBusy(w, [] { QVERIFY(x11Keyboard().type(KeyStroke{XK_Escape})); });
            else
                typed = false;
        };
        const QString abort = QStringLiteral("You are about to Abort the current Operation, Are you Sure?");
        // The question comes before anything is written where the contents go.
        QStringList filesWhenAsked;
        const auto answerYes = [&] {
            filesWhenAsked = {QStringLiteral("(not asked)")};
            p.answer(MsgAnswer::Yes);
            p.whileOpen([&filesWhenAsked] { filesWhenAsked = test::filesIn(DecryptedDir); });
        };

        // The encryption.
        answerYes();
        armEscape();
        if (encryptByKeys) {
            QVERIFY(x11Keyboard().type(KeyStroke{'e', false, true, false}));
            QTRY_VERIFY(w.Lbl_pStatus->text().startsWith(QLatin1String("Encryption")));
        } else {
            QTest::mouseClick(w.Cmd_Encrypt, Qt::LeftButton);
        }
        QVERIFY(typed);
        QVERIFY2(p.saw(abort), qPrintable(w.Lbl_pStatus->text()));
        QCOMPARE(filesWhenAsked, QStringList());
        QCOMPARE(w.Lbl_pStatus->text(), QStringLiteral("Encryption was Aborted by the user."));
        QCOMPARE(w.Lbl_UsedSpace->text(), QStringLiteral("Used Space: Encryption was aborted"));
        QVERIFY(!w.Encrypted);
        QVERIFY(Img.EncPixels() == Img.KeyPixels());
        QCOMPARE(Img.ImgPath[KeyImage], key);
        QCOMPARE(w.contents(0).names(), QStringList{contentsName});
        QCOMPARE(w.contents(1).count(), 0);
        QVERIFY(test::filesIn(DecryptedDir).isEmpty());
        QVERIFY(!w.isBusy() && w.Cmd_Encrypt->isEnabled() && !w.Txt_Key->isReadOnly());

        // A whole encryption, saved and loaded back, then its decryption the same way.
        p.clear();
        QTest::mouseClick(w.Cmd_Encrypt, Qt::LeftButton);
        QVERIFY2(w.Encrypted, qPrintable(p.texts().join(QLatin1String(" | "))));
        QCOMPARE(int(SaveBmp(env.path("enc.bmp"), Img.ImgHeader(EncryptedImage), Img.EncPixels())), 0);
        p.answerIndex(1); // do not save the image in memory
        p.answerFiles({env.path("enc.bmp")});
        QTest::mouseClick(w.Cmd_EncImgLoad, Qt::LeftButton);
        QCOMPARE(Img.ImgPath[EncryptedImage], env.path("enc.bmp"));
        p.clear();
        answerYes();
        armEscape();
        QTest::mouseClick(w.Cmd_Decrypt, Qt::LeftButton);
        QVERIFY(typed);
        QVERIFY2(p.saw(abort), qPrintable(w.Lbl_pStatus->text()));
        QCOMPARE(filesWhenAsked, QStringList());
        QCOMPARE(w.Lbl_pStatus->text(), QStringLiteral("Decryption was Aborted by the user."));
        QVERIFY(!w.Decrypted);
        QCOMPARE(w.contents(1).count(), 0);
        QVERIFY(test::filesIn(DecryptedDir).isEmpty());
        QVERIFY(!w.isBusy() && w.Cmd_Decrypt->isEnabled());
        QVERIFY(road.errors.titles.isEmpty());
    }
};

QTEST_MAIN(TestX11MainRoad)
#include "tst_x11_mainroad.moc"
