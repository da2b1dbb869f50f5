#include "ContentsFixture.h"
#include "Frm_Main.h"
#include "ImageSlots.h"
#include "Mdl_Opts.h"
#include "RoadFixture.h"
#include "TestEnv.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace tvl;
using test::ScriptedPrompter;

namespace {

// A 24-bit bitmap of w x h pixels, every pixel a little different from its neighbours; made
// as raw bytes, since a picture this size is too slow to paint pixel by pixel.
QByteArray noisyBmp(int w, int h)
{
    const qint64 stride = (qint64(w) * 3 + 3) & ~qint64(3);
    QByteArray b(54 + stride * h, '\0');
    auto put32 = [&b](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, quint32(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, quint32(w));
    put32(22, quint32(h));
    b[26] = 1;
    b[28] = 24;
    put32(34, quint32(stride * h));
    char* px = b.data() + 54;
    quint32 seed = 12345;
    for (int y = 0; y < h; ++y) {
        char* row = px + stride * y;
        for (qint64 i = 0; i < qint64(w) * 3; ++i) {
            seed = seed * 1103515245u + 12345u;
            row[i] = char(seed >> 24);
        }
    }
    return b;
}

} // namespace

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

        const QString key = test::writeBytes(env.path("key.bmp"), noisyBmp(6000, 4000));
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
