#include "ContentsFixture.h"
#include "Frm_Main.h"
#include "ImageSlots.h"
#include "Mdl_Opts.h"
#include "RoadFixture.h"
#include "TestEnv.h"

#include <QDir>
#include <QLineEdit>
#include <QTest>

using namespace tvl;
using test::ScriptedPrompter;

// Closing the real window while a large encryption runs: the abort question is answered No,
// the encryption goes on to its end, and only then does the shutdown ask its questions, the
// one about the new unsaved encrypted image first. Cancel there keeps the program running.
class TestX11MainWindowClose : public QObject {
    Q_OBJECT

private slots:
    void init() { SetDefaultOptions(); }
    void cleanup() { Img.clear(); }

    void closeDuringA24MegapixelEncryption()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        test::ErrorCatcher errors;
        Frm_Main w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        Opts.PromptSSonQuit = true;
        Opts.PromptSEIonQuit = true;

        const QString key = test::writeNoisyBmp(env.path("key.bmp"), 6000, 4000);
        QCOMPARE(w.LoadKeyImg(key), quint8(0));
        w.Cmd_CalcSpace_Click();
        QVERIFY(w.Calculated);
        QDir().mkpath(env.path("in"));
        w.AddFilesInListTBE({QString(), test::writeBytes(env.path("in/a.txt"), QByteArray(200000, 'a'))});
        w.Txt_Key->setText(QStringLiteral("a long string key"));

        bool closedWhileBusy = false;
        test::whenBusy(w, [&] {
            closedWhileBusy = true;
            QVERIFY(!w.close());
        });
        p.answer(MsgAnswer::No); // do not abort: let the encryption finish
        p.answerIndex(2);        // "&Cancel" the unsaved-image question
        w.Cmd_Encrypt_Click();
        QVERIFY(closedWhileBusy);
        QVERIFY(w.Encrypted);
        QTRY_VERIFY(!w.closePending());

        const QStringList texts = p.texts();
        QVERIFY2(p.saw(QStringLiteral("If you Quit the program now, you will lose it.")),
                 qPrintable(texts.join(" | ")));
        QVERIFY2(!p.saw(QStringLiteral("Would you like to Save the changes made")),
                 qPrintable(texts.join(" | ")));
        QVERIFY(!w.unloaded() && w.isVisible());
        QVERIFY(Img.ImgPath[EncryptedImage].isEmpty() && !Img.EncPixels().empty());
        QVERIFY(errors.titles.isEmpty());
    }
};

QTEST_MAIN(TestX11MainWindowClose)
#include "tst_x11_mainwindow_close.moc"
