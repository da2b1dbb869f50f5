#include "ContentsModel.h"
#include "Frm_Main.h"
#include "Frm_Wizard.h"
#include "Frm_WizardAnchor.h"
#include "Mdl_Opts.h"
#include "PointerDevice.h"
#include "ScriptedPrompter.h"
#include "TestEnv.h"

#include <QAction>
#include <QFrame>
#include <QGuiApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTreeView>

using namespace tvl;

namespace {

QRect globalRect(const QWidget* w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

} // namespace

// On a real X server: the wizard hands the main window over with the list and its button
// framed; the frame is seen on the screen around them and a real click inside it reaches the
// list beneath.
class TestX11WizardAnchor : public QObject {
    Q_OBJECT
private slots:
    void frameSeenAroundTheListAndClickedThrough_data()
    {
        QTest::addColumn<int>("list");
        QTest::newRow("contents to be encrypted") << 0;
        QTest::newRow("contents in the encrypted image") << 1;
    }

    void frameSeenAroundTheListAndClickedThrough()
    {
        QFETCH(int, list);
        test::TestEnv env;
        test::ScriptedPrompter p;
        SetDefaultOptions();
        Frm_Main w;
        w.move(150, 150);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTreeView* view = w.LstView_Contents[list];
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
            ContentRow row;
            row.Text = QString::fromLatin1(name);
            row.Size = 1;
            w.contents(list).append(std::move(row));
        }

        w.mnu_StepWizard->trigger();
        Frm_Wizard* wiz = Frm_Wizard::current();
        QVERIFY(wiz);
        wiz->Opt_Choice[size_t(list)]->setChecked(true);
        for (int i = 0; i < (list == 0 ? 3 : 4); ++i)
            wiz->Cmd_Next_Click();
        list == 0 ? wiz->Cmd_ManageContents_Click() : wiz->Cmd_ExtractConts_Click();
        QVERIFY(Frm_WizardAnchor::isOpen());
        QTRY_VERIFY(!wiz->isVisible());
        QVERIFY(w.isEnabled());

        QFrame* frame = w.Shp_Box[0];
        QWidget* button = list == 0 ? static_cast<QWidget*>(w.Cmd_Add) : w.Cmd_SaveContents;
        const QRect fr = globalRect(frame);
        QVERIFY(fr.contains(globalRect(view)));
        QVERIFY(fr.contains(globalRect(button)));

        // Seen on the screen: the bottom line, below the button, has the frame's colour in a
        // moment the frame is shown (it blinks meanwhile).
        const QPoint onLine(fr.center().x(), fr.bottom() - 1);
        const QColor red = frame->palette().color(QPalette::WindowText);
        bool seen = false;
        for (int i = 0; i < 10 && !seen; ++i) {
            QVERIFY(QTest::qWaitFor([&] { return frame->isVisible(); }, 1000));
            QTest::qWait(40);
            const bool before = frame->isVisible();
            const QImage shot =
                QGuiApplication::primaryScreen()->grabWindow(0, onLine.x(), onLine.y(), 1, 1).toImage();
            seen = before && frame->isVisible() && QColor(shot.pixel(0, 0)) == red;
        }
        QVERIFY(seen);

        // The user makes the window larger: the lists move and grow, the frame goes with them.
        w.resize(w.width() + 160, w.height() + 90);
        QTRY_VERIFY(globalRect(frame).contains(globalRect(view)) &&
                    globalRect(frame).contains(globalRect(button)));
        QCOMPARE(globalRect(frame).topLeft(), globalRect(view).topLeft() - QPoint(1, 1));
        const QRect fr2 = globalRect(frame);

        // A real click on a row inside the frame selects it.
        const QModelIndex row = view->model()->index(1, 0);
        const QPoint target = view->viewport()->mapToGlobal(view->visualRect(row).center());
        QVERIFY(fr2.contains(target));
        PointerDevice& mouse = x11Pointer();
        mouse.moveTo(target.x(), target.y());
        mouse.button(1, true);
        mouse.button(1, false);
        QTRY_COMPARE(view->currentIndex(), row);

        QTest::mouseClick(Frm_WizardAnchor::current()->Pic_Anchor, Qt::LeftButton);
        QTRY_VERIFY(wiz->isVisible());
        QVERIFY(!frame->isVisible());
        wiz->Cmd_Cancel->click();
        QVERIFY(w.isEnabled());
    }
};

QTEST_MAIN(TestX11WizardAnchor)
#include "tst_x11_wizardanchor.moc"
