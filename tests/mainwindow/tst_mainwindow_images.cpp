/*
 * Qt Test cases for how the main window loads its key and encrypted images: by button, menu item,
 * drop, hand-over at a later start, or direct calls to the load methods. Each case builds its own
 * Frm_Main in a fresh test environment, writes small bitmaps to disk and scripts every dialog
 * answer in advance through a ScriptedPrompter, which also records each dialog shown. The image
 * store Img and the options Opts are global rather than per window, so init resets the options
 * before each case. init also swaps the stego configuration loader for a recorder, which lets a
 * case see which companion configurations were loaded without reading real files.
 */
#include "ContentsFixture.h"
#include "Frm_Main.h"
#include "ImageSlots.h"
#include "MainServices.h"
#include "MainWindowFixture.h"
#include "Mdl_Opts.h"
#include "RoadFixture.h"
#include "ScriptedPrompter.h"
#include "TestEnv.h"
#include "VisibleNames.h"

#include <QAction>
#include <QDir>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>
#include <QUrl>

using namespace tvl;
using test::ScriptedPrompter;

namespace {

// A window whose save of the encrypted image reports a chosen outcome.
class SavingWindow : public Frm_Main {
public:
    // The outcome the overridden save reports; a test sets it from its data row before triggering
    // any load.
    bool saveResult = false;
    // Counts how many times the window asked for a save, so a test can tell a refused save from no
    // save attempt at all.
    int saves = 0;
    // Replaces the real save dialog. On success it gives the encrypted image a path, which marks
    // the image as no longer unsaved.
    bool Cmd_EncImgSave_Click() override
    {
        ++saves;
        if (saveResult)
            Img.ImgPath[EncryptedImage] = QStringLiteral("/saved.bmp");
        return saveResult;
    }
};

// Renders the whole pane widget, not just the bitmap, so a point outside the image reads as the
// pane's background colour.
QRgb panePixel(Frm_Main& w, int pane, int x, int y) { return w.Pic_Img[pane]->grab().toImage().pixel(x, y); }

// Makes the window hold an encrypted image made in memory and not yet saved.
void makeUnsavedEncrypted(Frm_Main& w)
{
    // An encrypted image counts as unsaved when the Encrypted flag is set and the path is empty.
    // The one contents row lets a test check that a refused load keeps the list (count stays 1).
    w.Encrypted = true;
    Img.ImgPath[EncryptedImage].clear();
    test::addImageRow(w, QStringLiteral("a.txt"), 10);
}

// How a test answers the question about an unsaved encrypted image, and what comes of it: the
// button (0 Yes, 1 No, 2 Cancel), whether the save works, whether the other image is loaded
// in the end, and how many saves were tried. A table's columns, in this order.
struct UnsavedImageAnswer {
    int answer;
    bool saveWorks;
    bool loaded;
    int saves;
};

// Reads the current data row by column name, so it only works inside a running data-driven test
// whose rows were built with addUnsavedImageAnswerColumns.
UnsavedImageAnswer fetchUnsavedImageAnswer()
{
    QFETCH(int, answer);
    QFETCH(bool, saveWorks);
    QFETCH(bool, loaded);
    QFETCH(int, saves);
    return {answer, saveWorks, loaded, saves};
}

// The order here must match the order in which the rows stream their values;
// keyImageLoadAsksAboutTheUnsavedImage_data adds its own "way" column before these.
void addUnsavedImageAnswerColumns()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("saveWorks");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<int>("saves");
}

} // namespace

// configLoads collects each path handed to the stubbed configuration loader, in call order, and is
// emptied before every case.
class TestMainImages : public QObject {
    Q_OBJECT
    QStringList configLoads;

private slots:
    // Runs before every test row. SetDefaultOptions undoes option changes such as ALoadOptEI from
    // companionConfigQuestion. The stub loader always succeeds and sets the key to "from config",
    // which encryptedImageLoads reads back from Txt_Key.
    void init()
    {
        SetDefaultOptions();
        configLoads.clear();
        mw::setStegoConfigLoader([this](const QString& path, QString& key) {
            configLoads << path;
            key = QStringLiteral("from config");
            return true;
        });
    }
    // Restores an empty loader so the recorder, which captures this object, is not kept beyond the
    // test run.
    void cleanup() { mw::setStegoConfigLoader({}); }

    // Loads a 30x20 bitmap through the real button. The horizontal scroll maximum is 30 - 1 = 29
    // and the vertical one is 20 - 1 = 19. Pixel (35, 5) lies past the 30-pixel width, so it shows
    // the pane background. Only the key image is present, so the encrypted-image commands and
    // drops open up while Encrypt stays off.
    void keyImageByButton()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        w.resize(800, 600);
        w.show();
        const QString path = test::writeBmp(env.path("key.bmp"), 30, 20, 24, QColor(200, 10, 50));
        p.answerFiles({path});
        w.Cmd_KeyImgLoad->click();
        // The first recorded call is the open-file dialog the button raised.
        QCOMPARE(p.calls().first().caption, QStringLiteral("Load Key Image"));
        QCOMPARE(Img.ImgPath[KeyImage], path);
        QCOMPARE(Img.ImgHeader(KeyImage).info.biWidth, 30);
        // The File box shows only the file name, while ImgPath keeps the full path.
        QCOMPARE(w.Txt_ImgFilePath[0]->text(), QStringLiteral("key.bmp"));
        QVERIFY(w.Lbl_pStatus->text().startsWith(QLatin1String("Key Image Loaded in ")));
        QCOMPARE(panePixel(w, 0, 5, 5), qRgb(200, 10, 50));
        QCOMPARE(panePixel(w, 0, 35, 5), kPaneBackground.rgb());
        QCOMPARE(w.HScrl_Img[0]->maximum(), 29);
        QCOMPARE(w.VScrl_Img[0]->maximum(), 19);
        QVERIFY(w.HScrl_Img[0]->isEnabled());
        QVERIFY(w.Cmd_EncImgLoad->isEnabled() && w.mnu_LoadEncImg->isEnabled() &&
                w.toolbarButton(Command::LoadEncImg)->isEnabled());
        QVERIFY(w.Cmd_CalcSpace->isEnabled() && w.toolbarButton(Command::CalculateSpace)->isEnabled());
        QVERIFY(w.Pic_Img[1]->acceptDrops());
        QVERIFY(w.mnu_KeyImgProps->isEnabled());
        QVERIFY(!w.Cmd_Encrypt->isEnabled());
        QVERIFY(w.sessionModified());
    }

    // The "File:" boxes show a name as every message does: a character that hides or turns the
    // text round is written as its code, so the name cannot pose as another one.
    void fileBoxesShowNamesVisibly_data() { test::addVisibleNameRows(QStringLiteral("key.bmp")); }
    // Each row names one file and the text expected in the box. Both images get that same name, so
    // they live in separate key and enc folders.
    void fileBoxesShowNamesVisibly()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        QDir().mkpath(env.path("key"));
        QDir().mkpath(env.path("enc"));
        const QString key = test::writeBmp(env.path("key/") + name, 4, 4);
        const QString enc = test::writeBmp(env.path("enc/") + name, 4, 4);
        // A return of 0 means the key image loaded; nothingReplacesImagesWhileLocked shows 1 for a
        // refusal while busy.
        QCOMPARE(int(w.LoadKeyImg(key)), 0);
        QCOMPARE(w.Txt_ImgFilePath[0]->text(), shown);
        QCOMPARE(w.openEncImgFile(enc), true);
        QCOMPARE(w.Txt_ImgFilePath[1]->text(), shown);
        QCOMPARE(Img.ImgPath[KeyImage], key); // only the showing changes
        QCOMPARE(Img.ImgPath[EncryptedImage], enc);
    }

    // Sends the drag-enter and drop events straight to the key pane. The enter must be accepted,
    // or a real drag would never deliver the drop.
    void keyImageByDrop()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        w.resize(800, 600);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QString path = test::writeBmp(env.path("dropped.bmp"), 12, 8, 32, QColor(0, 120, 240));
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path)});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w.Pic_Img[0], &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w.Pic_Img[0], &drop);
        // Polls, since the load need not finish inside sendEvent. A 32-bit bitmap is accepted for
        // the key image.
        QTRY_COMPARE(Img.ImgPath[KeyImage], path);
        QCOMPARE(Img.ImgHeader(KeyImage).info.biBitCount, quint16(32));
        QCOMPARE(panePixel(w, 0, 3, 3), qRgb(0, 120, 240));
        // A drop supplies the file itself, so no dialog of any kind is shown.
        QVERIFY(p.calls().isEmpty());
    }

    // Each row is a file name, its raw bytes and the exact message expected. The converter hint
    // follows the extension: the JPEG bytes named .JPG or .gif get it, while the same bytes named
    // .bmp do not.
    void failedKeyLoadKeepsPreviousImage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        const QString notBmp = QStringLiteral("Unable to Load Image...\nThe File you are trying to Load appears not to be a valid Bitmap (.bmp) Image File.");
        const QString hint = QStringLiteral("\nYou can Convert this Image file into a Compatible Bitmap Image, with the Image Converter.");
        QByteArray jpeg("\xFF\xD8\xFF\xE0 not a bitmap at all, only some bytes of a picture........................");
        QTest::newRow("JPEG named .JPG") << "photo.JPG" << jpeg << notBmp + hint;
        QTest::newRow("JPEG named .gif") << "photo.gif" << jpeg << notBmp + hint;
        QTest::newRow("JPEG named .bmp") << "photo.bmp" << jpeg << notBmp;
        auto anyColour = [](int, int) { return QColor(1, 2, 3); };
        QByteArray low = test::bmpBytes(4, 4, 24, anyColour);
        // In a bitmap, byte 28 is the info header's bit-count field, so this turns a valid 24-bit
        // file into one declaring 16 bits.
        low[28] = 16;
        QTest::newRow("16 bit") << "low.bmp" << low
                                << "Unable to Load Image...\nThe Image needs to be at least 24 bit color depth to Load.";
        // The last argument puts a nonzero value in the compression field while the pixel data is
        // left unchanged.
        QTest::newRow("compressed") << "rle.bmp" << test::bmpBytes(4, 4, 24, anyColour, 0x4D42, 1)
                                    << "Unable to Load Image...\nThe Image you are trying to Load appears to be Compressed.";
        // Our own refusal: a header whose pixels are not all in the file.
        QTest::newRow("cut short") << "short.bmp" << test::bmpBytes(40, 40, 24, anyColour).left(200)
                                   << "Unable to Load Image...\n" + mw::bmpStatusText(7);
        // Inserts 12 bytes of channel masks at offset 54, right after the 14-byte file header and
        // 40-byte info header. Byte 10 holds the pixel-data offset, so it becomes 54 + 12 = 66.
        QByteArray odd = test::bmpBytes(4, 4, 32, anyColour, 0x4D42, 3); // masks that are not plain bytes
        odd.insert(54, QByteArray("\x00\xF8\x00\x00\xE0\x07\x00\x00\x1F\x00\x00\x00", 12));
        odd[10] = char(66);
        QTest::newRow("odd channel masks") << "odd.bmp" << odd << "Unable to Load Image...\n" + mw::bmpStatusText(BmpOddLayout);
    }
    // A good 10x10 key image loads first, and Calculated and Encrypt are set by hand. A failed
    // load must then leave the image, its header and its pixels as they were. The two calls are
    // the file dialog and the reason message.
    void failedKeyLoadKeepsPreviousImage()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        w.resize(800, 600);
        const QString good = test::writeBmp(env.path("good.bmp"), 10, 10, 24, QColor(9, 99, 199));
        QCOMPARE(int(w.LoadKeyImg(good)), 0);
        w.Calculated = true;
        w.Cmd_Encrypt->setEnabled(true);
        const QString bad = env.path(name);
        test::writeFile(bad, bytes);
        p.answerFiles({bad});
        w.Cmd_KeyImgLoad_Click();
        QCOMPARE(p.calls().size(), 2);
        QCOMPARE(p.calls().last().text, message);
        QCOMPARE(p.calls().last().icon, MsgIcon::Information);
        QCOMPARE(w.Lbl_pStatus->text(), QStringLiteral("Key Image could not be loaded..."));
        QCOMPARE(Img.ImgPath[KeyImage], good);
        QCOMPARE(Img.ImgHeader(KeyImage).info.biWidth, 10);
        QCOMPARE(panePixel(w, 0, 2, 2), qRgb(9, 99, 199));
        // The encrypt command is withdrawn even though the old key image stays.
        QVERIFY(!w.Cmd_Encrypt->isEnabled());
    }

    // The reason texts send the user to the converter by its menu: that menu must hold it.
    void converterIsWhereTheTextsSayItIs()
    {
        // The text of BmpOddLayout names the menu, the item and the shortcut; each is checked
        // against the real widgets, with the mnemonic ampersands removed.
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        QVERIFY(mw::bmpStatusText(BmpOddLayout).contains(QLatin1String("\"Image Converter\" in the View menu (Ctrl+I)")));
        QCOMPARE(w.mnu_view->title().remove(QLatin1Char('&')), QStringLiteral("View"));
        QVERIFY(w.mnu_view->actions().contains(w.mnu_ImgConverter));
        QCOMPARE(w.mnu_ImgConverter->text().remove(QLatin1Char('&')), QStringLiteral("Image Converter"));
        QCOMPARE(w.mnu_ImgConverter->shortcut(), QKeySequence(QStringLiteral("Ctrl+I")));
    }

    // The cancelled dialogs produce four calls in order: key dialog, "No file was selected."
    // message, encrypted dialog, same message. Neither cancel marks the session modified or loads
    // a configuration.
    void cancelledDialogsChangeNothing()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        const QString key = test::writeBmp(env.path("k.bmp"), 6, 6);
        QCOMPARE(int(w.LoadKeyImg(key)), 0);
        w.setSessionModified(false);
        p.cancel();
        w.Cmd_KeyImgLoad_Click();
        p.cancel();
        w.Cmd_EncImgLoad_Click();
        QCOMPARE(p.calls().size(), 4);
        QCOMPARE(p.calls()[1].text, QStringLiteral("No file was selected."));
        QCOMPARE(p.calls()[2].caption, QStringLiteral("Load Encrypted Image"));
        QCOMPARE(p.calls()[3].text, QStringLiteral("No file was selected."));
        QCOMPARE(Img.ImgPath[KeyImage], key);
        QVERIFY(!Img.hasSurface(EncryptedImage));
        QVERIFY(!w.sessionModified());
        QVERIFY(configLoads.isEmpty());
    }

    // The key image is 8x6 at 24 bits, so each row differs from it in exactly one of width, height
    // or bit depth.
    void encryptedImageMustMatchKey_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("bits");
        QTest::newRow("one pixel wider") << 9 << 6 << 24;
        QTest::newRow("one pixel lower") << 8 << 5 << 24;
        QTest::newRow("32 bit of the same size") << 8 << 6 << 32;
    }
    // The contents row is added before the load, so an unchanged count of 1 shows the refused load
    // cleared nothing.
    void encryptedImageMustMatchKey()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(int, bits);
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main win;
        QCOMPARE(int(win.LoadKeyImg(test::writeBmp(env.path("k.bmp"), 8, 6, 24))), 0);
        test::addImageRow(win, QStringLiteral("kept.txt"), 5);
        p.answerFiles({test::writeBmp(env.path("e.bmp"), w, h, bits)});
        win.Cmd_EncImgLoad_Click();
        QCOMPARE(p.calls().size(), 2);
        QCOMPARE(p.calls()[1].caption, QStringLiteral("Invalid Encrypted Image"));
        QCOMPARE(p.calls()[1].text, QStringLiteral("The Encrypted Image must be identical in Size,\nColor Depth and Dimensions with the Key Image."));
        QCOMPARE(win.Lbl_pStatus->text(), QStringLiteral("Encrypted Image could not be loaded."));
        QVERIFY(!Img.hasSurface(EncryptedImage));
        // A refused image stops the command: the list stays and no configuration is loaded.
        QCOMPARE(win.contents(1).count(), 1);
        QVERIFY(configLoads.isEmpty());
        QVERIFY(!win.Cmd_Decrypt->isEnabled());
    }

    // A successful encrypted load resets the earlier decryption, preview flags and contents list,
    // and enables every decrypt entry point. The companion configuration name is cut at the first
    // dot: my.photo.bmp pairs with my.tvlc.
    void encryptedImageLoads()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        w.resize(800, 600);
        QCOMPARE(int(w.LoadKeyImg(test::writeBmp(env.path("k.bmp"), 8, 6))), 0);
        test::addImageRow(w, QStringLiteral("old.txt"), 5);
        w.Decrypted = true;
        Img.PreviewShown = true;
        Img.PreviewAvailable = true;
        const QString enc = test::writeBmp(env.path("my.photo.bmp"), 8, 6, 24, QColor(1, 2, 250));
        p.answerFiles({enc});
        w.Cmd_EncImgLoad_Click();
        QCOMPARE(Img.ImgPath[EncryptedImage], enc);
        QCOMPARE(w.Txt_ImgFilePath[1]->text(), QStringLiteral("my.photo.bmp"));
        QVERIFY(w.Lbl_pStatus->text().startsWith(QLatin1String("Encrypted Image Loaded in ")));
        QCOMPARE(w.contents(1).count(), 0);
        QVERIFY(!w.Decrypted && !w.Encrypted);
        QVERIFY(!Img.PreviewShown && !Img.PreviewAvailable);
        QVERIFY(w.Cmd_Decrypt->isEnabled() && w.mnu_Decrypt->isEnabled() &&
                w.toolbarButton(Command::Decrypt)->isEnabled());
        QVERIFY(w.mnu_EncImgProps->isEnabled());
        QCOMPARE(panePixel(w, 1, 1, 1), qRgb(1, 2, 250));
        // With the default options the companion configuration is loaded without a question.
        QCOMPARE(configLoads, QStringList{env.path("my.tvlc")});
        QCOMPARE(w.Txt_Key->text(), QStringLiteral("from config"));
    }

    // Turning automatic loading off while keeping the prompt on makes the window ask. The answers
    // are index-based, so 2 is "&No" and 1 is "&Always".
    void companionConfigQuestion()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        QCOMPARE(int(w.LoadKeyImg(test::writeBmp(env.path("k.bmp"), 4, 4))), 0);
        const QString enc = test::writeBmp(env.path("e.bmp"), 4, 4);
        test::writeFile(env.path("e.tvlc"), QByteArray("cfg"));
        Opts.ALoadOptEI = false;
        Opts.PromptAutoLoadCfgEI = true;
        p.answerIndex(2); // "&No"
        QVERIFY(w.openEncImgFile(enc));
        QCOMPARE(p.calls().last().text, QStringLiteral("Would you like to Load the Steganography Configuration file along with the Encrypted Image?"));
        QCOMPARE(p.calls().last().buttons, (QStringList{QStringLiteral("&Yes"), QStringLiteral("&Always"), QStringLiteral("&No")}));
        QVERIFY(configLoads.isEmpty());
        p.answerIndex(1); // "&Always"
        // "&Always" loads this time and also sets ALoadOptEI, which is why the third open neither
        // asks nor skips the load.
        QVERIFY(w.openEncImgFile(enc));
        QCOMPARE(configLoads.size(), 1);
        QVERIFY(Opts.ALoadOptEI);
        // From now on it loads without asking.
        const int asked = p.calls().size();
        QVERIFY(w.openEncImgFile(enc));
        QCOMPARE(p.calls().size(), asked);
        QCOMPARE(configLoads.size(), 2);
    }

    // With "yes", whether the image loads depends only on whether the save works. "no" loads
    // without a save, and "cancel" does neither.
    void unsavedEncryptedImageQuestion_data()
    {
        addUnsavedImageAnswerColumns();
        QTest::newRow("yes, saved") << 0 << true << true << 1;
        QTest::newRow("yes, save failed or cancelled") << 0 << false << false << 1;
        QTest::newRow("no") << 1 << false << true << 0;
        QTest::newRow("cancel") << 2 << false << false << 0;
    }
    // The first call is the unsaved-image question, asked before any file dialog. The scripted
    // file answer is used only when the load goes on.
    void unsavedEncryptedImageQuestion()
    {
        const auto [answer, saveWorks, loaded, saves] = fetchUnsavedImageAnswer();
        test::TestEnv env;
        ScriptedPrompter p;
        SavingWindow w;
        w.saveResult = saveWorks;
        QCOMPARE(int(w.LoadKeyImg(test::writeBmp(env.path("k.bmp"), 4, 4))), 0);
        makeUnsavedEncrypted(w);
        const QString enc = test::writeBmp(env.path("e.bmp"), 4, 4);
        p.answerIndex(answer);
        p.answerFiles({enc});
        w.Cmd_EncImgLoad_Click();
        QCOMPARE(p.calls().first().kind, QStringLiteral("custom"));
        QVERIFY(p.calls().first().text.startsWith(QLatin1String("The Encrypted Image has not been saved.\nIf you Load another Encrypted Image, you will lose it.")));
        QCOMPARE(p.calls().first().buttons, (QStringList{QStringLiteral("&Yes"), QStringLiteral("&No"), QStringLiteral("&Cancel")}));
        QCOMPARE(w.saves, saves);
        QCOMPARE(Img.ImgPath[EncryptedImage] == enc, loaded);
        // Without the load the unsaved image and its contents stay.
        if (!loaded) {
            QVERIFY(w.Encrypted);
            QCOMPARE(w.contents(1).count(), 1);
        }
    }

    // A new key image withdraws the encrypted image made with the old one: whichever way it
    // comes, the unsaved image's question comes first, as before any other load. A later
    // start's bitmap comes through the window's question about it, answered "Key Image".
    void keyImageLoadAsksAboutTheUnsavedImage_data()
    {
        QTest::addColumn<QString>("way");
        addUnsavedImageAnswerColumns();
        QTest::newRow("button, yes, saved") << "button" << 0 << true << true << 1;
        QTest::newRow("button, yes, save failed or cancelled") << "button" << 0 << false << false << 1;
        QTest::newRow("button, no") << "button" << 1 << false << true << 0;
        QTest::newRow("button, cancel") << "button" << 2 << false << false << 0;
        QTest::newRow("menu item, cancel") << "menu" << 2 << false << false << 0;
        QTest::newRow("drop, cancel") << "drop" << 2 << false << false << 0;
        QTest::newRow("drop, no") << "drop" << 1 << false << true << 0;
        QTest::newRow("later start, yes, saved") << "later start" << 0 << true << true << 1;
        QTest::newRow("later start, no") << "later start" << 1 << false << true << 0;
        QTest::newRow("later start, cancel") << "later start" << 2 << false << false << 0;
    }
    // The answers are consumed in queue order. At a later start, the hand-over question ("&Key
    // Image" answered first) comes before the unsaved-image question, so that question sits at
    // index 1 instead of 0.
    void keyImageLoadAsksAboutTheUnsavedImage()
    {
        QFETCH(QString, way);
        const auto [answer, saveWorks, loaded, saves] = fetchUnsavedImageAnswer();
        test::TestEnv env;
        ScriptedPrompter p;
        SavingWindow w;
        w.saveResult = saveWorks;
        const bool laterStart = way == QLatin1String("later start");
        int ended = 0;
        if (laterStart)
            QVERIFY(w.Form_Load(test::countingServices(ended)));
        w.resize(800, 600);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QString first = test::writeBmp(env.path("k.bmp"), 4, 4);
        QCOMPARE(int(w.LoadKeyImg(first)), 0);
        makeUnsavedEncrypted(w);
        const QString other = test::writeBmp(env.path("other.bmp"), 5, 5);
        if (laterStart)
            p.answerIndex(0); // "Key Image"
        p.answerIndex(answer);
        // The load continues only on "No", or on "Yes" with a working save. Only then is a file
        // answer queued, so pending() reaching 0 shows no dialog went unasked or unanswered.
        const bool goesOn = answer == 1 || (answer == 0 && saveWorks);
        if (laterStart) {
            w.openHandOver({other});
            QTRY_COMPARE(p.pending(), 0);
            QCOMPARE(p.calls().first().buttons.value(0), QStringLiteral("&Key Image"));
        } else if (way == QLatin1String("drop")) {
            QMimeData mime;
            mime.setUrls({QUrl::fromLocalFile(other)});
            QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(w.Pic_Img[0], &enter);
            QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(w.Pic_Img[0], &drop);
            // Waits for the question, since the drop's handling need not finish inside sendEvent.
            QTRY_VERIFY(!p.calls().isEmpty());
        } else {
            if (goesOn)
                p.answerFiles({other});
            if (way == QLatin1String("button"))
                QTest::mouseClick(w.Cmd_KeyImgLoad, Qt::LeftButton);
            else
                w.mnu_LoadKeyImg->trigger();
        }
        // Picks the index of the unsaved-image question, which moves to 1 at a later start because
        // the hand-over question comes first.
        const qsizetype asked = laterStart ? 1 : 0;
        QVERIFY(p.calls().size() > asked);
        QCOMPARE(p.calls().at(asked).kind, QStringLiteral("custom"));
        QCOMPARE(p.calls().at(asked).text,
                 QStringLiteral(
                     "The Encrypted Image has not been saved.\nIf you Load another Key Image, you will lose "
                     "it.\nWould you like to Save the Encrypted Image, before proceeding?"));
        QCOMPARE(p.calls().at(asked).buttons,
                 (QStringList{QStringLiteral("&Yes"), QStringLiteral("&No"), QStringLiteral("&Cancel")}));
        QCOMPARE(p.pending(), 0);
        QCOMPARE(w.saves, saves);
        // The key image becomes "other" only when the load went on; otherwise "first" stays.
        QCOMPARE(Img.ImgPath[KeyImage], loaded ? other : first);
        // Without the load the unsaved image and its contents stay.
        if (!loaded) {
            QVERIFY(w.Encrypted);
            QCOMPARE(w.contents(1).count(), 1);
        }
    }

    // The encrypted pane accepts drops only once a key image exists. A drop there asks the same
    // unsaved-image question as the button, but it takes the dropped file instead of opening a
    // dialog.
    void dropOnEncryptedPaneTakesTheButtonsPath()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        QVERIFY(!w.Pic_Img[1]->acceptDrops());
        QCOMPARE(int(w.LoadKeyImg(test::writeBmp(env.path("k.bmp"), 4, 4))), 0);
        QVERIFY(w.Pic_Img[1]->acceptDrops());
        makeUnsavedEncrypted(w);
        const QString enc = test::writeBmp(env.path("e.bmp"), 4, 4);
        p.answerIndex(2); // Cancel keeps the unsaved image
        // Cancel: one call, the question, and nothing loaded, with the unsaved contents kept.
        w.Pic_Img_OLEDragDrop(1, {enc});
        QCOMPARE(p.calls().size(), 1);
        QVERIFY(!Img.hasSurface(EncryptedImage));
        QCOMPARE(w.contents(1).count(), 1);
        p.answerIndex(1); // No: go on without saving
        // With "No", the load runs fully: contents are cleared and the companion configuration is
        // loaded once.
        w.Pic_Img_OLEDragDrop(1, {enc});
        QCOMPARE(Img.ImgPath[EncryptedImage], enc);
        QCOMPARE(w.contents(1).count(), 0);
        QCOMPARE(configLoads.size(), 1);
        // No file dialog was opened for the drop.
        for (const auto& c : p.calls())
            QVERIFY(c.kind != QLatin1String("open"));
    }

    // LockControls(false) puts the window in its busy state. While busy, each load path (direct
    // calls, drop, buttons, openEncImgFile) does nothing and shows no dialog, and the direct
    // loaders return 1.
    void nothingReplacesImagesWhileLocked()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        const QString key = test::writeBmp(env.path("k.bmp"), 4, 4);
        QCOMPARE(int(w.LoadKeyImg(key)), 0);
        const QString other = test::writeBmp(env.path("other.bmp"), 5, 5);
        w.LockControls(false);
        QVERIFY(w.isBusy());
        QCOMPARE(int(w.LoadKeyImg(other)), 1);
        QCOMPARE(w.LoadEncImg(test::writeBmp(env.path("e.bmp"), 4, 4)), 1);
        w.Pic_Img_OLEDragDrop(0, {other});
        w.Cmd_KeyImgLoad_Click();
        w.Cmd_EncImgLoad_Click();
        QVERIFY(!w.openEncImgFile(env.path("e.bmp")));
        QVERIFY(p.calls().isEmpty());
        QCOMPARE(Img.ImgPath[KeyImage], key);
        QVERIFY(!Img.hasSurface(EncryptedImage));
        // LockControls(true) ends the busy state, after which the same drop replaces the key
        // image.
        w.LockControls(true);
        QVERIFY(!w.isBusy());
        w.Pic_Img_OLEDragDrop(0, {other});
        QCOMPARE(Img.ImgPath[KeyImage], other);
    }

    // Fills every value derived from the current key image, then loads a new key image. The
    // encrypted image, preview, space figures, flags, contents and encrypted file box must all be
    // cleared, since they belonged to the old key.
    void newKeyImageDropsDerivedState()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        QCOMPARE(int(w.LoadKeyImg(test::writeBmp(env.path("k.bmp"), 4, 4))), 0);
        QCOMPARE(w.LoadEncImg(test::writeBmp(env.path("e.bmp"), 4, 4)), 0);
        // Gives the preview a surface by sharing the key image's, so hasSurface(PreviewImage) can
        // be checked to go false.
        Img.ImgDC[PreviewImage] = Img.ImgDC[KeyImage];
        Img.PreviewAvailable = true;
        w.UseableSpace = 1000;
        w.Calculated = true;
        w.Encrypted = true;
        w.UsedSpace = 77;
        test::addImageRow(w, QStringLiteral("x"), 1);
        QCOMPARE(int(w.LoadKeyImg(test::writeBmp(env.path("k2.bmp"), 6, 6))), 0);
        QVERIFY(!Img.hasSurface(EncryptedImage) && !Img.hasSurface(PreviewImage));
        QVERIFY(Img.ImgPath[EncryptedImage].isEmpty());
        QVERIFY(!Img.PreviewAvailable && !w.Calculated && !w.Encrypted);
        QCOMPARE(w.UseableSpace, 0);
        QCOMPARE(w.UsedSpace, 0);
        QCOMPARE(w.contents(1).count(), 0);
        QVERIFY(w.Txt_ImgFilePath[1]->text().isEmpty());
        QVERIFY(!w.mnu_EncImgProps->isEnabled());
    }
};

// QTEST_MAIN supplies main. The moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestMainImages)
#include "tst_mainwindow_images.moc"
