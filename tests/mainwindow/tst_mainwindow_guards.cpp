#include "AppPaths.h"
#include "ContentsFixture.h"
#include "Frm_ImgConverter.h"
#include "Frm_Main.h"
#include "HintChecks.h"
#include "ImageSlots.h"
#include "MainServices.h"
#include "Mdl_Bmp.h"
#include "Mdl_Opts.h"
#include "PaneWidgets.h"
#include "RoadFixture.h"
#include "SessionFile.h"
#include "TestEnv.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrl>

using namespace tvl;
using test::ScriptedPrompter;

namespace {

const QString kBusyRefusal = QStringLiteral("Another action is still in progress.");
const QString kAddRefusal = QStringLiteral("The file(s) cannot be added to the Contents now.");
const QString kLoadRefusal = QStringLiteral("The Image cannot be loaded now.");

// A 24-bit bitmap with the 12-byte header of the oldest format: file header, core header
// (size, width and height as 16-bit numbers, planes, bits), then the rows bottom-up.
QByteArray coreHeaderBmp(int w, int h)
{
    const int stride = (w * 3 + 3) & ~3;
    QByteArray b;
    auto u16 = [&b](int v) { b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    auto u32 = [&](qint64 v) {
        u16(int(v & 0xFFFF));
        u16(int((v >> 16) & 0xFFFF));
    };
    b.append("BM");
    u32(14 + 12 + qint64(stride) * h);
    u32(0);
    u32(14 + 12);
    u32(12);
    u16(w);
    u16(h);
    u16(1);
    u16(24);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            b.append(char(x * 20)).append(char(y * 30)).append(char(100 + x + y));
        b.append(QByteArray(stride - w * 3, '\0'));
    }
    return b;
}

QStringList shownNames(const Frm_Main& w, int list)
{
    QStringList out;
    for (int i = 0; i < w.contents(list).count(); ++i)
        out << test::cell(w, list, i, 0);
    return out;
}

struct DropResult {
    bool accepted = false;
    Qt::DropAction action = Qt::IgnoreAction;
};

// Drags the files over the widget and lets them go, as the desktop does; what the drop told the
// source. Shift asks a file manager for a move where the source allows one.
DropResult dropOn(QWidget* target, const QStringList& files, Qt::DropActions offered = Qt::CopyAction,
                  Qt::KeyboardModifiers held = Qt::NoModifier)
{
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& f : files)
        urls << QUrl::fromLocalFile(f);
    mime.setUrls(urls);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, offered, &mime, Qt::LeftButton, held);
    QCoreApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return {};
    QDragMoveEvent move(at, offered, &mime, Qt::LeftButton, held);
    QCoreApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(at), offered, &mime, Qt::LeftButton, held);
    QCoreApplication::sendEvent(target, &drop);
    return {drop.isAccepted(), drop.dropAction()};
}

DropResult dropFiles(Frm_Main& w, int list, const QStringList& files,
                     Qt::DropActions offered = Qt::CopyAction, Qt::KeyboardModifiers held = Qt::NoModifier)
{
    return dropOn(w.LstView_Contents[list]->viewport(), files, offered, held);
}

// The item options the list's delegate draws a cell with.
struct ItemOptions : QStyledItemDelegate {
    using QStyledItemDelegate::initStyleOption;
};

// Whether the list draws the cell's text whole at its column's present width: the room the
// style leaves for the text beside the check box and the icon, less the text's margins.
bool shownWhole(QTreeView* view, const QModelIndex& cell, QString* why)
{
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.widget = view;
    option.font = view->font();
    option.fontMetrics = QFontMetrics(view->font());
    option.decorationSize = view->iconSize();
    ItemOptions().initStyleOption(&option, cell);
    option.rect = view->visualRect(cell);
    QStyle* style = view->style();
    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &option, view);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    const int room = text.width() - 2 * margin;
    const int needed = option.fontMetrics.horizontalAdvance(option.text);
    *why = QStringLiteral("\"%1\" needs %2 px, has %3 in a column of %4")
               .arg(option.text)
               .arg(needed)
               .arg(room)
               .arg(view->header()->sectionSize(0));
    return needed <= room;
}

} // namespace

class TestMainGuards : public QObject {
    Q_OBJECT

    int m_ended = 0;
    Frm_Main::StartupServices services() { return test::countingServices(m_ended); }

private slots:
    void init()
    {
        SetDefaultOptions();
        m_ended = 0;
    }
    void cleanup() { Img.clear(); }

    // Save Session asks about the unsaved encrypted image in a box that leaves the File menu
    // usable; a Load Session started from there is refused with a word, and the save writes
    // the session it was asked to write, under its own name.
    void saveWithALoadPendingWritesItsOwnSession()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        test::NoCompanionConfig noConfig;
        Opts.SortConLists = false;
        Opts.PromptAutoSaveCfgSession = false;
        Opts.PromptSEILoadSession = false;
        Opts.PromptSSLoadSession = false;
        QDir().mkpath(env.path("files"));
        const QString a = test::writeBytes(env.path("files/a.txt"), "aaa");
        const QString b = test::writeBytes(env.path("files/b.txt"), "bbb");
        SessionData other;
        other.KeyFilePath = Opts.KeyFile;
        other.Rows.append({true, QStringLiteral("b.txt"), b, false});
        const QString sessionB = test::writeBytes(env.path("B.tvls"), SessionFile::Encode(other));

        Frm_Main w;
        w.appendContentRow(QStringLiteral("a.txt"), a, 3);
        test::addImageRow(w, QStringLiteral("secret.txt"), 6);
        w.Encrypted = true;
        const QString sessionA = env.path("A.tvls");
        w.SessionfPath = sessionA;

        p.answerIndex(1); // "&No": write the session without saving the image
        p.whileOpen([&] { w.LoadSession(false, sessionB); });
        p.answer(MsgAnswer::Ok); // the refusal
        w.mnu_SaveSession_Click();

        const SessionReadResult written = SessionFile::ReadFile(sessionA);
        QCOMPARE(written.Status, SessionReadStatus::Ok);
        QCOMPARE(written.Data.Rows.size(), 1);
        QCOMPARE(written.Data.Rows[0].Text, QStringLiteral("a.txt"));
        QVERIFY2(p.saw(kBusyRefusal), qPrintable(p.texts().join(" | ")));
        QCOMPARE(w.SessionfPath, sessionA);
        QCOMPARE(w.windowTitle(), QStringLiteral("A.tvls - Tarvelon"));
        QCOMPARE(shownNames(w, 0), QStringList{QStringLiteral("a.txt")});
        QVERIFY(!w.isBusy());
    }

    // A load asking about one of its rows holds the session: a second load is refused and the
    // first one's rows are all that arrive.
    void loadDuringARowQuestionIsRefused()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        test::NoCompanionConfig noConfig;
        Opts.SortConLists = false;
        Opts.ALoadOptSession = false;
        QDir().mkpath(env.path("files"));
        const QString b = test::writeBytes(env.path("files/b.txt"), "bbb");
        SessionData first;
        first.KeyFilePath = Opts.KeyFile;
        first.Rows.append({true, QStringLiteral("gone.txt"), env.path("files/gone.txt"), false});
        first.Rows.append({true, QStringLiteral("b.txt"), b, false});
        SessionData second;
        second.KeyFilePath = Opts.KeyFile;
        second.Rows.append({true, QStringLiteral("c.txt"), b, false});
        const QString one = test::writeBytes(env.path("one.tvls"), SessionFile::Encode(first));
        const QString two = test::writeBytes(env.path("two.tvls"), SessionFile::Encode(second));

        Frm_Main w;
        p.answerIndex(1); // "&Skip file" for gone.txt
        p.whileOpen([&] { w.LoadSession(false, two); });
        p.answer(MsgAnswer::Ok); // the refusal
        QVERIFY(w.LoadSession(false, one));
        QCOMPARE(shownNames(w, 0), QStringList{QStringLiteral("b.txt")});
        QCOMPARE(w.SessionfPath, one);
        QVERIFY2(p.saw(kBusyRefusal), qPrintable(p.texts().join(" | ")));
    }

    // An options file that cannot be read stays untouched by what changes on its own during a
    // run: a folder picker the user cancelled, the character's place.
    void unreadableOptionsFileOutlivesARun()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        const QString path = OptionsFilePath();
        QVERIFY(QDir().mkpath(path)); // there, and unreadable as a file
        QVERIFY(!LoadOptions());
        Frm_Main w;
        QVERIFY(w.Form_Load(services()));
        test::addImageRow(w, QStringLiteral("x.txt"), 1);
        w.LstView_Contents_Click(1);
        w.LstView_Contents[1]->selectAll();
        p.cancel(); // the folder picker
        w.Cmd_SaveContents_Click();
        QVERIFY(Opts.SaveContents.isEmpty());
        Opts.AgentLeft += 17; // the character dragged
        w.setSessionModified(false);
        QVERIFY(w.close());
        QCOMPARE(m_ended, 1);
        QVERIFY(QFileInfo(path).isDir());
        // Nothing was written, so nothing failed to be written either.
        QVERIFY2(!p.saw(QStringLiteral("could not be saved")), qPrintable(p.texts().join(" | ")));
    }

    // The oldest bitmap header (12 bytes) is compared by what the reader made of it.
    void coreHeaderEncryptedImageMatchesItsKey()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        const QString key = test::writeBytes(env.path("key.bmp"), coreHeaderBmp(5, 3));
        const QString enc = test::writeBytes(env.path("enc.bmp"), coreHeaderBmp(5, 3));
        Frm_Main w;
        QCOMPARE(w.LoadKeyImg(key), quint8(0));
        QCOMPARE(w.LoadEncImg(enc), 0);
        QVERIFY2(p.calls().isEmpty(), qPrintable(p.texts().join(" | ")));
        QCOMPARE(Img.ImgPath[EncryptedImage], enc);
    }

    // Adding while another add asks about a duplicate is refused with a word.
    void addWhileAnotherAddAsks()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Opts.SortConLists = false;
        QDir().mkpath(env.path("one"));
        QDir().mkpath(env.path("two"));
        const QString a1 = test::writeBytes(env.path("one/a.txt"), "1");
        const QString a2 = test::writeBytes(env.path("two/a.txt"), "2");
        const QString b = test::writeBytes(env.path("one/b.txt"), "b");
        Frm_Main w;
        w.AddFilesInListTBE({QString(), a1});

        p.answerIndex(3); // "&Skip" the duplicate
        p.whileOpen([&] { w.AddFilesInListTBE({QString(), b}); });
        p.answer(MsgAnswer::Ok); // the refusal
        w.AddFilesInListTBE({QString(), a2});
        QVERIFY2(p.saw(kAddRefusal), qPrintable(p.texts().join(" | ")));
        QCOMPARE(shownNames(w, 0), QStringList{QStringLiteral("a.txt")});

        // The Add button says so too while an add is under way.
        p.clear();
        p.answerIndex(3);
        p.whileOpen([&] { w.Cmd_Add->click(); });
        p.answer(MsgAnswer::Ok);
        w.AddFilesInListTBE({QString(), a2});
        QVERIFY(p.saw(kAddRefusal));
    }

    // During a calculation or an encryption list 0 takes a file: the encryption moves the rows
    // it took at its start, and only those, so the new one stays for the next encryption.
    void addDuringAnOperation_data()
    {
        QTest::addColumn<bool>("encrypt");
        QTest::addColumn<QStringList>("list0");
        QTest::addColumn<QStringList>("list1");
        QTest::newRow("calculation") << false << QStringList{"a.txt", "later.txt"} << QStringList{};
        QTest::newRow("encryption") << true << QStringList{"later.txt"} << QStringList{"a.txt"};
    }
    void addDuringAnOperation()
    {
        QFETCH(bool, encrypt);
        QFETCH(QStringList, list0);
        QFETCH(QStringList, list1);
        test::TestEnv env;
        ScriptedPrompter p;
        Opts.SortConLists = false;
        Frm_Main w;
        w.show();
        QCOMPARE(w.LoadKeyImg(test::writeNoisyBmp(env.path("key.bmp"), 64, 64)), quint8(0));
        w.Cmd_CalcSpace_Click();
        QVERIFY(w.Calculated);
        w.Txt_Key->setText(QStringLiteral("a long enough key"));
        w.AddFilesInListTBE({QString(), test::writeBytes(env.path("a.txt"), "aaa")});
        const QString later = test::writeBytes(env.path("later.txt"), "later");
        bool added = false;
        test::whenBusy(w, [&] {
            w.AddFilesInListTBE({QString(), later});
            added = true;
        });
        if (encrypt)
            w.Cmd_Encrypt_Click();
        else
            w.Cmd_CalcSpace_Click();
        QVERIFY(added);
        QVERIFY2(w.Calculated && w.Encrypted == encrypt, qPrintable(p.texts().join(" | ")));
        QCOMPARE(shownNames(w, 0), list0);
        QCOMPARE(shownNames(w, 1), list1);
        QVERIFY(w.Cmd_RemoveSelected[0]->isEnabled());
        QVERIFY2(p.calls().isEmpty(), qPrintable(p.texts().join(" | ")));
    }

    // A drop on either list takes the Add button's road. During a calculation or an encryption
    // the files go to list 0 while the operation runs, and the source hears they were copied;
    // while adding has to wait (a decryption, another add asking about a duplicate) the drop is
    // refused with the Add button's word, and nothing arrives afterwards either.
    void dropDuringAnOperation_data()
    {
        QTest::addColumn<QString>("during");
        QTest::addColumn<int>("list");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QStringList>("list0");
        QTest::newRow("calculation, on list 0")
            << "calculation" << 0 << true << QStringList{"a.txt", "later.txt"};
        QTest::newRow("encryption, on list 1") << "encryption" << 1 << true << QStringList{"later.txt"};
        QTest::newRow("decryption, on list 0") << "decryption" << 0 << false << QStringList{};
        QTest::newRow("duplicate question, on list 1") << "question" << 1 << false << QStringList{"a.txt"};
    }
    void dropDuringAnOperation()
    {
        QFETCH(QString, during);
        QFETCH(int, list);
        QFETCH(bool, taken);
        QFETCH(QStringList, list0);
        test::TestEnv env;
        ScriptedPrompter p;
        test::NoCompanionConfig noConfig;
        Opts.SortConLists = false;
        Frm_Main w;
        w.show();
        QCOMPARE(w.LoadKeyImg(test::writeNoisyBmp(env.path("key.bmp"), 64, 64)), quint8(0));
        w.Cmd_CalcSpace_Click();
        w.Txt_Key->setText(QStringLiteral("a long enough key"));
        w.AddFilesInListTBE({QString(), test::writeBytes(env.path("a.txt"), "aaa")});
        const QString later = test::writeBytes(env.path("later.txt"), "later");
        DropResult dropped;
        bool tried = false;
        // The operation lets events through while it works: the drop and what it queues.
        const auto dropNow = [&] {
            dropped = dropFiles(w, list, {later});
            tried = true;
            QCoreApplication::processEvents();
        };
        if (during == QLatin1String("question")) {
            QDir().mkpath(env.path("other"));
            p.answerIndex(3); // "&Skip" the second a.txt
            p.whileOpen([&] {
                dropped = dropFiles(w, list, {later});
                tried = true;
            });
            w.AddFilesInListTBE({QString(), test::writeBytes(env.path("other/a.txt"), "other")});
        } else if (during == QLatin1String("decryption")) {
            w.Cmd_Encrypt_Click();
            QVERIFY(w.Encrypted);
            const QString enc = env.path("enc.bmp");
            QCOMPARE(int(SaveBmp(enc, Img.ImgHeader(EncryptedImage), Img.EncPixels())), 0);
            p.answerIndex(1); // leave the unsaved encrypted image
            QVERIFY(w.openEncImgFile(enc));
            test::whenBusy(w, dropNow);
            w.Cmd_Decrypt_Click();
            QVERIFY(w.Decrypted);
        } else {
            test::whenBusy(w, dropNow);
            if (during == QLatin1String("encryption"))
                w.Cmd_Encrypt_Click();
            else
                w.Cmd_CalcSpace_Click();
            QVERIFY(w.Calculated);
        }
        QVERIFY(tried);
        QCOMPARE(dropped.accepted, taken);
        QCOMPARE(dropped.action, taken ? Qt::CopyAction : Qt::IgnoreAction);
        if (!taken)
            QTRY_VERIFY2(p.saw(kAddRefusal), qPrintable(p.texts().join(" | ")));
        QTest::qWait(20); // whatever the drop queued has run
        QCOMPARE(shownNames(w, 0), list0);
        QCOMPARE(p.texts().filter(kAddRefusal).size(), taken ? 0 : 1);
    }

    // The list keeps only where a dropped file is: a drag the source would finish as a move
    // (and delete the file) is taken as a copy, and one that can only move is not taken.
    void dropIsNeverAMove()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        w.show();
        const QString file = test::writeBytes(env.path("kept.txt"), "kept");
        const DropResult shifted =
            dropFiles(w, 0, {file}, Qt::CopyAction | Qt::MoveAction, Qt::ShiftModifier);
        QVERIFY(shifted.accepted);
        QCOMPARE(shifted.action, Qt::CopyAction);
        QTRY_COMPARE(shownNames(w, 0), QStringList{QStringLiteral("kept.txt")});
        const DropResult moveOnly = dropFiles(w, 0, {file}, Qt::MoveAction);
        QVERIFY(!moveOnly.accepted);
        QVERIFY(p.calls().isEmpty());
    }

    // A pane reads the dropped image: it takes the drop as a copy whatever the source proposed
    // (a file manager would delete the key image after a move), and a drag that can only move is
    // not taken. While a calculation or an encryption runs either pane refuses the drop and the
    // user hears why. Nothing arrives afterwards either.
    void paneDropIsACopy_data()
    {
        QTest::addColumn<int>("pane");
        QTest::addColumn<QString>("during");
        QTest::addColumn<QString>("drag");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<bool>("told");
        for (int pane = 0; pane < 2; ++pane)
            for (const char* during : {"idle", "calculation", "encryption"})
                for (const char* drag : {"plain", "Shift", "move only"}) {
                    const bool idle = qstrcmp(during, "idle") == 0;
                    const bool moveOnly = qstrcmp(drag, "move only") == 0;
                    QTest::addRow("pane %d, %s, %s", pane, during, drag)
                        << pane << QString::fromLatin1(during) << QString::fromLatin1(drag)
                        << (idle && !moveOnly) << (!idle && !moveOnly);
                }
    }
    void paneDropIsACopy()
    {
        QFETCH(int, pane);
        QFETCH(QString, during);
        QFETCH(QString, drag);
        QFETCH(bool, taken);
        QFETCH(bool, told);
        test::TestEnv env;
        ScriptedPrompter p;
        test::NoCompanionConfig noConfig;
        Frm_Main w;
        w.show();
        const QString key = test::writeNoisyBmp(env.path("key.bmp"), 64, 64);
        QCOMPARE(w.LoadKeyImg(key), quint8(0));
        w.Cmd_CalcSpace_Click();
        w.Txt_Key->setText(QStringLiteral("a long enough key"));
        w.AddFilesInListTBE({QString(), test::writeBytes(env.path("a.txt"), "aaa")});
        const QString dropped = test::writeNoisyBmp(env.path("dropped.bmp"), 64, 64);
        const Qt::DropActions offered = drag == QLatin1String("move only") ? Qt::DropActions(Qt::MoveAction)
                                                                           : Qt::CopyAction | Qt::MoveAction;
        const Qt::KeyboardModifiers held =
            drag == QLatin1String("Shift") ? Qt::ShiftModifier : Qt::NoModifier;
        DropResult result;
        bool tried = false;
        const auto dropNow = [&] {
            result = dropOn(w.Pic_Img[pane], {dropped}, offered, held);
            tried = true;
            QCoreApplication::processEvents();
        };
        if (during == QLatin1String("idle")) {
            dropNow();
        } else {
            test::whenBusy(w, dropNow);
            if (during == QLatin1String("encryption"))
                w.Cmd_Encrypt_Click();
            else
                w.Cmd_CalcSpace_Click();
            QVERIFY(w.Calculated);
        }
        QVERIFY(tried);
        QCOMPARE(result.accepted, taken);
        QCOMPARE(result.action, taken ? Qt::CopyAction : Qt::IgnoreAction);
        if (taken)
            QTRY_COMPARE(Img.ImgPath[pane], dropped);
        if (told)
            QTRY_VERIFY2(p.saw(kLoadRefusal), qPrintable(p.texts().join(" | ")));
        QTest::qWait(20); // whatever the drop queued has run
        QCOMPARE(Img.ImgPath[KeyImage], pane == 0 && taken ? dropped : key);
        QCOMPARE(Img.ImgPath[EncryptedImage], pane == 1 && taken ? dropped : QString());
        QCOMPARE(p.texts().filter(kLoadRefusal).size(), told ? 1 : 0);
        if (!told)
            QVERIFY2(p.calls().isEmpty(), qPrintable(p.texts().join(" | ")));
    }

    // Names sort as a file manager shows them: the name before the extension, numbers by
    // value, letters whatever their case, blanks and punctuation only ending a word or a number,
    // and names alike in all that in one fixed order whatever order they came in.
    void namesSortLikeAFileManager_data()
    {
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("case and numbers")
            << QStringList{"file10.txt", "C.txt", "b.txt", "file2.txt", "a.txt", "A.txt"}
            << QStringList{"A.txt", "a.txt", "b.txt", "C.txt", "file2.txt", "file10.txt"};
        QTest::newRow("a blank before a number")
            << QStringList{"w10.txt", "w 2 ñ.bin", "w3 中.dat", "w2.txt", "w1.txt"}
            << QStringList{"w1.txt", "w2.txt", "w 2 ñ.bin", "w3 中.dat", "w10.txt"};
        QTest::newRow("punctuation ends a word") << QStringList{"ab.txt", "a.txt", "b-c.txt", "bc.txt"}
                                                 << QStringList{"a.txt", "ab.txt", "b-c.txt", "bc.txt"};
        QTest::newRow("a name before its renamed copies")
            << QStringList{"notes_1.txt", "notes_0.txt", "notes.txt", "notes"}
            << QStringList{"notes", "notes.txt", "notes_0.txt", "notes_1.txt"};
        QTest::newRow("punctuation parts numbers") << QStringList{"v2.1.txt", "v1.10.txt", "v1.9.txt"}
                                                   << QStringList{"v1.9.txt", "v1.10.txt", "v2.1.txt"};
        QTest::newRow("alike but for blanks and case")
            << QStringList{"w2.txt", "w 2.txt", "W2.txt", "w_2.txt"}
            << QStringList{"W2.txt", "w 2.txt", "w2.txt", "w_2.txt"};
    }
    void namesSortLikeAFileManager()
    {
        QFETCH(QStringList, added);
        QFETCH(QStringList, shown);
        test::TestEnv env;
        ScriptedPrompter p;
        Opts.SortConLists = true;
        Frm_Main w;
        for (const QString& n : added)
            w.appendContentRow(n, env.path(n), 1);
        QCOMPARE(shownNames(w, 0), shown);
        // The same order when the rows are sorted at once, as when the option is switched on.
        ContentsModel atOnce(0);
        for (const QString& n : added) {
            ContentRow row;
            row.Text = n;
            atOnce.append(std::move(row));
        }
        atOnce.setKeepSorted(true);
        QCOMPARE(atOnce.names(), shown);
    }

    // Nothing looks usable that does nothing: Save after the encrypted image went with a new key
    // image (and a calculation after it), the list buttons under an emptied list 1.
    void statesAfterANewKeyImage()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        QCOMPARE(w.LoadKeyImg(test::writeNoisyBmp(env.path("k1.bmp"), 20, 10)), quint8(0));
        // As an encryption leaves it: an image to save and rows in list 1.
        w.setCommandEnabled(Command::SaveEncImg, true);
        test::addImageRow(w, QStringLiteral("x.txt"), 1);
        w.LstView_Contents_Click(1);
        QVERIFY(w.Cmd_SaveContents->isEnabled() && w.Cmd_SelectAll[1]->isEnabled());

        QCOMPARE(w.LoadKeyImg(test::writeNoisyBmp(env.path("k2.bmp"), 20, 10)), quint8(0));
        QCOMPARE(w.contents(1).count(), 0);
        for (QPushButton* b :
             {w.Cmd_SaveContents, w.Cmd_RemoveSelected[1], w.Cmd_SelectAll[1], w.Cmd_DeselectAll[1]})
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
        w.Cmd_CalcSpace_Click();
        QVERIFY(w.Calculated);
        QVERIFY(!w.Cmd_EncImgSave->isEnabled());
        QVERIFY(!w.mnu_SaveEncImg->isEnabled());
    }

    // The progress text belongs to the run that wrote it: an emptied or refilled bar drops it.
    void progressTextGoesWithItsRun()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Opts.ShowPercTimeBar = true;
        Frm_Main w;
        w.PgBar->setMaximum(10);
        w.UpdateProgress(5);
        w.PgBar->setValue(10);
        w.UpdateProgress(10);
        QVERIFY(w.PgBar->overlayText().startsWith(QStringLiteral("100%")));
        w.NewSession();
        QCOMPARE(w.PgBar->value(), 0);
        QCOMPARE(w.PgBar->overlayText(), QString());

        // The archive's packing fills the bar again, on a range of its own, as the save does it.
        w.PgBar->setValue(10);
        w.UpdateProgress(10);
        QVERIFY(!w.PgBar->overlayText().isEmpty());
        const int oldMax = w.PgBar->maximum();
        w.PgBar->setMaximum(100);
        w.PgBar->setValue(0);
        w.PgBar->setValue(60);
        QCOMPARE(w.PgBar->overlayText(), QString());
        w.PgBar->setValue(0);
        w.PgBar->setMaximum(oldMax);
        QCOMPARE(w.PgBar->overlayText(), QString());
    }

    // A hint wider than the status bar ends at a whole word, with an ellipsis; the panel never
    // widens the window.
    void longHintEndsAtAWholeWord()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Opts.ShowBarInfo = true;
        Frm_Main w;
        w.resize(w.minimumWindowSize());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QString hint = w.hintFor(w.Cmd_CalcSpace) + QLatin1Char(' ') + w.hintFor(w.Cmd_Encrypt);
        test::verifyLongHintEndsAtAWholeWord(
            &w, [&w](const QString& h) { w.SetStatusHint(h); }, hint);
        QCOMPARE(w.size(), w.minimumWindowSize());
    }

    // The File column shows whole names first, with their check boxes and icons, while the
    // other columns' titles leave room; the columns never need more than the list is wide.
    void fileColumnFitsTheNames_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QString>("name");
        QTest::newRow("short name") << QSize(1200, 800) << QStringLiteral("w1.txt");
        QTest::newRow("another short name") << QSize(1200, 800) << QStringLiteral("plain.txt");
        QTest::newRow("long name") << QSize(1000, 700)
                                   << QStringLiteral("holiday pictures from the summer.zip");
    }
    void fileColumnFitsTheNames()
    {
        QFETCH(QSize, window);
        QFETCH(QString, name);
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        w.resize(window);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Added as a user adds a file, and as a decryption leaves it, both with their icons.
        w.AddFilesInListTBE({QString(), test::writeBytes(env.path(name), "x")});
        test::addImageRow(w, name, 1);
        w.RefreshContentIcons();
        for (int list = 0; list < 2; ++list) {
            QTreeView* view = w.LstView_Contents[list];
            QCOMPARE(w.contents(list).count(), 1);
            const QModelIndex cell = w.contents(list).index(0, 0);
            QVERIFY(cell.data(Qt::DecorationRole).isValid());
            QString why;
            QTRY_VERIFY2(shownWhole(view, cell, &why),
                         qPrintable(QStringLiteral("list %1: ").arg(list) + why));
            int used = 0;
            for (int c = 0; c < view->header()->count() - 1; ++c)
                used += view->header()->sectionSize(c);
            QVERIFY(used < view->viewport()->width());
        }
    }

    // Quit asks the open image converter first, as its own close box would; its No keeps the
    // program running.
    void quitAsksTheConverterFirst()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        QVERIFY(w.Form_Load(services()));
        w.show();
        w.mnu_ImgConverter_Click();
        Frm_ImgConverter* converter = nullptr;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->objectName() == QLatin1String("Frm_ImgConverter") && t->isVisible())
                converter = qobject_cast<Frm_ImgConverter*>(t);
        QVERIFY(converter);
        converter->LstView_Contents->addTopLevelItem(new QTreeWidgetItem({QStringLiteral("photo.jpg")}));
        w.setSessionModified(false);

        p.answer(MsgAnswer::No);
        w.mnu_Quit->trigger();
        QCOMPARE(p.texts().filter(QStringLiteral("The List is not empty")).size(), 1);
        QCOMPARE(m_ended, 0);
        QVERIFY(!w.unloaded() && converter->isVisible());

        // While the converter waits in a question of its own it cannot be asked: it stays in
        // front, and so does the program.
        p.answerFiles({});
        p.whileOpen([&] { w.mnu_Quit->trigger(); });
        converter->Cmd_Add_Click();
        QCOMPARE(m_ended, 0);
        QVERIFY(!w.unloaded() && converter->isVisible());

        p.answer(MsgAnswer::Yes);
        w.mnu_Quit->trigger();
        QCOMPARE(m_ended, 1);
    }
};

QTEST_MAIN(TestMainGuards)
#include "tst_mainwindow_guards.moc"
