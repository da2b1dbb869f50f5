#include "Frm_CreateCompArcv.h"
#include "Frm_ImgConverter.h"
#include "Frm_Main.h"
#include "ImageSlots.h"
#include "MainWindowFixture.h"
#include "Mdl_Forms.h"
#include "Mdl_Opts.h"
#include "Mdl_StegoCfg.h"
#include "ScriptedPrompter.h"
#include "TestEnv.h"
#include "clsUnZip.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

using namespace tvl;
using test::ScriptedPrompter;

namespace {

template <typename T> T* topLevel(const char* name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name))
            return qobject_cast<T*>(w);
    return nullptr;
}

} // namespace

// The main window's side of the image converter and the archive dialog.
class TestMainTools : public QObject {
    Q_OBJECT

private slots:
    void init() { SetDefaultOptions(); }

    // The menu item and the toolbar button open one converter; closing it brings the main
    // window back.
    void converter()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        w.mnu_ImgConverter->trigger();
        QPointer<Frm_ImgConverter> conv = topLevel<Frm_ImgConverter>("Frm_ImgConverter");
        QVERIFY(conv);
        QVERIFY(IsFormLoaded(QStringLiteral("Frm_ImgConverter")));
        QVERIFY(conv->parentWidget() == nullptr); // usable while the main window is disabled
        w.Tlbr_ButtonClick(w.toolbarButton(Command::ImgConverter));
        QCOMPARE(topLevel<Frm_ImgConverter>("Frm_ImgConverter"), conv.data());
        QVERIFY(!w.isVisible());
        QVERIFY(conv->close());
        QVERIFY(w.isVisible());
        QTRY_VERIFY(conv.isNull());
        QVERIFY(p.calls().isEmpty());
    }

    // The dialog keeps the main window disabled while it is open and packs the images the
    // main window has loaded, with a configuration file written from its settings and key.
    void archiveDialog()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        QTemporaryDir tmp;
        Frm_Main w;
        w.show();
        Img.ImgPath[EncryptedImage] = test::writeBmp(tmp.filePath("secret.bmp"), 4, 3);
        Img.ImgPath[KeyImage] = test::writeBmp(tmp.filePath("photo.bmp"), 4, 3, 24, QColor(1, 2, 3));
        Opts.KeyFile.clear();
        w.Txt_Key->setText(QStringLiteral("open sesame"));
        const QByteArray cfgBytes = StegoConfigBytes(QStringLiteral("open sesame"));

        w.mnu_CreateCompArcv->trigger();
        QPointer<Frm_CreateCompArcv> dialog = topLevel<Frm_CreateCompArcv>("Frm_CreateCompArcv");
        QVERIFY(dialog);
        QVERIFY(!w.isEnabled());
        QVERIFY(dialog->isEnabled());
        QVERIFY(dialog->parentWidget() == nullptr);

        p.answerText(tmp.filePath("pack.zip"));
        dialog->Cmd_Ok_Click();
        QTRY_VERIFY(dialog.isNull());
        QVERIFY(w.isEnabled());
        QVERIFY(p.saw(QStringLiteral("The Compressed Archive, has been created Successfully!")));
        QVERIFY(!QFileInfo::exists(tmp.filePath("secret.tvlc")));

        QTemporaryDir out;
        clsUnZip unzip;
        QCOMPARE(unzip.Unzip(tmp.filePath("pack.zip"), out.path()), 0);
        QCOMPARE(QDir(out.path()).entryList(QDir::Files),
                 (QStringList{"photo.bmp", "secret.bmp", "secret.tvlc"}));
        QFile cfg(out.filePath("secret.tvlc"));
        QVERIFY(cfg.open(QIODevice::ReadOnly));
        QCOMPARE(cfg.readAll(), cfgBytes);
        Img.clear();
        w.close();
    }
};

QTEST_MAIN(TestMainTools)
#include "tst_mainwindow_tools.moc"
