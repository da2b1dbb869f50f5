/*
 * Qt Test suite for Frm_cMsgBox, the program's own message box, and for WidgetPrompter, which
 * shows message boxes and file and input dialogs. It covers keyboard answers (Enter, Escape,
 * accelerators), pixel layout, plain-text prompts, long names, the sound each icon plays, waiting
 * versus NoWait boxes, and which window a dialog belongs to. The helpers find the boxes still
 * open, send keys to the focused widget and record sounds through setSystemSound. A modal box is
 * answered from a QTimer::singleShot that fires inside the box's own wait; cleanup closes leftover
 * boxes and runs pending deferred deletes.
 */
#include "Frm_cMsgBox.h"
#include "SystemSound.h"
#include "WidgetPrompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

using namespace tvl;

// Registers the list type so it can be a QTest data column that QFETCH reads back.
Q_DECLARE_METATYPE(QList<MsgBoxButton>)

namespace {

QList<MsgBoxButton> yesNoCancel()
{
    // As the key rows show, the first field is 1 for the button Enter presses, 2 for the one
    // Escape presses and 0 otherwise; here Yes is at index 0, No at 1 and Cancel at 2.
    return {{1, QStringLiteral("&Yes")}, {0, QStringLiteral("&No")}, {2, QStringLiteral("&Cancel")}};
}

QList<Frm_cMsgBox*> openBoxes()
{
    // A box counts only while visible and not marked closed, so one that has answered but not yet
    // been deleted is left out.
    QList<Frm_cMsgBox*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<Frm_cMsgBox*>(w); b && !b->isClosed() && b->isVisible())
            out << b;
    return out;
}

void pressKey(Frm_cMsgBox* box, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // Keys go to the focused child when there is one, as a real key press would, so the box must
    // handle them from there too.
    QWidget* target = box->focusWidget() ? box->focusWidget() : box;
    QTest::keyClick(target, static_cast<Qt::Key>(key), mods);
}

class RecordingSound final : public SystemSound {
public:
    // Stores each sound instead of playing it, so a test can compare the exact sequence.
    void play(Sound s) override { played << s; }
    QList<Sound> played;
};

} // namespace

class TestMsgBox : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        // Closing leftover boxes and then running DeferredDelete events lets boxes that free
        // themselves go before the next test counts open boxes.
        for (Frm_cMsgBox* b : openBoxes())
            b->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void keys_data()
    {
        QTest::addColumn<QList<MsgBoxButton>>("buttons");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("mods");
        QTest::addColumn<int>("expected"); // 255: no button, the box stays open

        const auto ync = yesNoCancel();
        const int none = Qt::NoModifier, alt = Qt::AltModifier, shift = Qt::ShiftModifier;
        // Worked example: Return presses index 0, "&Yes", the button marked 1; the expected value
        // is a button index, not the mark.
        QTest::newRow("Enter presses the default") << ync << int(Qt::Key_Return) << none << 0;
        QTest::newRow("keypad Enter") << ync << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 0;
        QTest::newRow("Escape presses cancel") << ync << int(Qt::Key_Escape) << none << 2;
        // n, Shift+N and Alt+N all pick "&No" at index 1; Ctrl+N, in a later row, picks nothing.
        QTest::newRow("letter n") << ync << int(Qt::Key_N) << none << 1;
        QTest::newRow("letter N with Shift") << ync << int(Qt::Key_N) << shift << 1;
        QTest::newRow("Alt+N") << ync << int(Qt::Key_N) << alt << 1;
        QTest::newRow("Alt+C") << ync << int(Qt::Key_C) << alt << 2;
        QTest::newRow("Ctrl+N is no accelerator") << ync << int(Qt::Key_N) << int(Qt::ControlModifier) << 255;
        QTest::newRow("a letter of no button") << ync << int(Qt::Key_X) << none << 255;

        const QList<MsgBoxButton> noAmp{{0, QStringLiteral("Retry")}, {2, QStringLiteral("&Skip")}};
        // "Retry" has no &, so its first letter R picks it.
        QTest::newRow("caption without & by its first letter") << noAmp << int(Qt::Key_R) << none << 0;

        const QList<MsgBoxButton> shared{{0, QStringLiteral("&Key Image")},
                                         {0, QStringLiteral("&Keep")},
                                         {2, QStringLiteral("&Skip")}};
        // "&Key Image" and "&Keep" both use K; index 0 wins with or without Alt.
        QTest::newRow("shared letter: lowest index") << shared << int(Qt::Key_K) << none << 0;
        QTest::newRow("shared letter with Alt: lowest index") << shared << int(Qt::Key_K) << alt << 0;

        const QList<MsgBoxButton> noCancel{{1, QStringLiteral("&Yes")}, {0, QStringLiteral("&No")}};
        QTest::newRow("Escape without a cancel button") << noCancel << int(Qt::Key_Escape) << none << 255;

        const QList<MsgBoxButton> noDefault{{0, QStringLiteral("&Add")}, {0, QStringLiteral("&Replace")}};
        // Neither button is marked 1, so Enter presses the focused one, which is the first.
        QTest::newRow("Enter without a default: focused first button") << noDefault << int(Qt::Key_Return) << none << 0;
    }

    void keys()
    {
        QFETCH(QList<MsgBoxButton>, buttons);
        QFETCH(int, key);
        QFETCH(int, mods);
        QFETCH(int, expected);

        Frm_cMsgBox box;
        box.prepare(QStringLiteral("Which one?"), buttons, MsgIcon::Question, QString(), false);
        box.show();
        // The box is made active and waited for before the key, so the key reaches it and not
        // another window.
        QApplication::setActiveWindow(&box);
        QVERIFY(QTest::qWaitForWindowActive(&box));
        pressKey(&box, key, Qt::KeyboardModifiers(mods));
        QCOMPARE(int(box.pressedButton()), expected);
        // A matched key closes the box; a key that matches nothing leaves it open with 255.
        QCOMPARE(box.isClosed(), expected != 255);
    }

    void layoutOfOneShortButton()
    {
        Frm_cMsgBox box;
        box.prepare(QStringLiteral("Hi"), {{1, QStringLiteral("OK")}}, MsgIcon::Information, QString(), false);
        // At 15 twips per pixel, 2700 twips is 180 pixels.
        QCOMPARE(box.width(), 180); // 2700 twips
        QCOMPARE(box.Cmd_Btn.size(), 1);
        QCOMPARE(box.Cmd_Btn[0]->width(), 75);
        // Worked example: 90 - 37.5 - 5 = 47.5, and qRound gives 48.
        QCOMPARE(box.Cmd_Btn[0]->x(), qRound(180 / 2.0 - 75 / 2.0 - 5));
        // Buttons are 23 pixels high, with a 10-pixel margin below them.
        QCOMPARE(box.Cmd_Btn[0]->y(), box.height() - 23 - 10);
        QCOMPARE(box.windowTitle(), QStringLiteral("Tarvelon"));
        // A false last argument to prepare hides the check box; the next test passes true and sees
        // it.
        QVERIFY(box.Chk_DontShowAgain->isHidden());
    }

    void layoutWidensForLongMessagesAndCaptions()
    {
        Frm_cMsgBox box;
        const QString prompt(200, QLatin1Char('W'));
        box.prepare(prompt, yesNoCancel() << MsgBoxButton{0, QStringLiteral("&Content To Be Encrypted")},
                    MsgIcon::Exclamation, QStringLiteral("Own title"), true);
        // The box is as wide as its message (shortened to fit the screen) or its row of buttons.
        const int w = box.Cmd_Btn[0]->width();
        // With four buttons, the row is (w + 10) * 4; the message side is 32 + label width + 55,
        // and the larger of the two wins.
        QCOMPARE(box.width(), std::max(32 + box.Lbl_Msg->width() + 55, (w + 10) * 4));
        QCOMPARE(box.windowTitle(), QStringLiteral("Own title"));
        // Every button is as wide as the widest caption needs, and they follow 5 pixels apart.
        QVERIFY(w > 75);
        for (int i = 1; i < 4; ++i) {
            QCOMPARE(box.Cmd_Btn[i]->width(), w);
            // Each button starts 5 pixels past the previous button's right edge.
            QCOMPARE(box.Cmd_Btn[i]->x(), box.Cmd_Btn[i - 1]->x() + w + 5);
        }
        QVERIFY(!box.Chk_DontShowAgain->isHidden());
        // The vertical chain: check box 5 below the label, buttons 16 below the check box, box
        // edge 10 below the buttons.
        QCOMPARE(box.Chk_DontShowAgain->y(), box.Lbl_Msg->y() + box.Lbl_Msg->height() + 5);
        QCOMPARE(box.Cmd_Btn[0]->y(), box.Chk_DontShowAgain->y() + box.Chk_DontShowAgain->height() + 16);
        QCOMPARE(box.height(), box.Cmd_Btn[0]->y() + box.Cmd_Btn[0]->height() + 10);
    }

    // No empty band above the buttons: they follow what is shown above them, the message or
    // the icon, whichever ends lower.
    void buttonsFollowTheMessage_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::newRow("one line") << QStringLiteral("Hi");
        QTest::newRow("five lines") << QStringLiteral("1\n2\n3\n4\n5");
    }
    void buttonsFollowTheMessage()
    {
        QFETCH(QString, prompt);
        Frm_cMsgBox box;
        box.prepare(prompt, yesNoCancel(), MsgIcon::Question, QString(), false);
        // bottom() is the last pixel row inside a widget, so +1 gives the first free row below the
        // lower of icon and message.
        const int above = std::max(box.Img_Icon->geometry().bottom(), box.Lbl_Msg->geometry().bottom()) + 1;
        const int gap = box.Cmd_Btn[0]->y() - above;
        QVERIFY2(gap >= 8 && gap <= 20, qPrintable(QString::number(gap)));
        QCOMPARE(box.height(), box.Cmd_Btn[0]->y() + 23 + 10);
    }

    // A long name never pushes a box or its buttons off the screen: a long line breaks at its
    // blanks, a long name is shortened in its middle, so its start and its extension show.
    void longNamesKeepTheBoxOnTheScreen_data()
    {
        QTest::addColumn<QString>("name");
        // Three shapes of name: one unbroken word, a far longer one, and many short words with
        // blanks.
        QTest::newRow("200 characters")
            << QStringLiteral("photo-") + QString(190, QLatin1Char('x')) + QStringLiteral(".bmp");
        QTest::newRow("5000 characters")
            << QStringLiteral("photo-") + QString(4990, QLatin1Char('W')) + QStringLiteral(".bmp");
        QTest::newRow("many words") << QStringLiteral("photo ") +
                                           QStringLiteral("a few words ").repeated(40) +
                                           QStringLiteral("end.bmp");
    }
    void longNamesKeepTheBoxOnTheScreen()
    {
        QFETCH(QString, name);
        const int screenWidth = QGuiApplication::primaryScreen()->availableGeometry().width();
        const QString prompt = QStringLiteral("A file with the same name already exists...\n") + name +
                               QStringLiteral("\nWhat would you like to do?");

        Frm_cMsgBox box;
        box.prepare(prompt, yesNoCancel(), MsgIcon::Question, QString(), false);
        QVERIFY2(box.width() <= screenWidth, qPrintable(QString::number(box.width())));
        // No button may stick out on either side of the box.
        for (QPushButton* b : box.Cmd_Btn)
            QVERIFY(b->x() >= 0 && b->x() + b->width() <= box.width());
        const QString shown = box.Lbl_Msg->text();
        // The name's start and its ".bmp" end must both show, with the lines around it whole.
        QVERIFY(shown.startsWith(QLatin1String("A file with the same name already exists...\nphoto")));
        QVERIFY(shown.contains(QLatin1String(".bmp\nWhat would you like to do?")));

        // The standard message box does the same.
        QMessageBox* seen = nullptr;
        QString text;
        int width = 0;
        Qt::TextFormat format = Qt::AutoText;
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, this, [&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* m = qobject_cast<QMessageBox*>(top); m && m->isVisible() && !seen) {
                    seen = m;
                    text = m->text();
                    width = m->width();
                    format = m->textFormat();
                    m->button(QMessageBox::Ok)->click();
                }
        });
        poll.start();
        WidgetPrompter wp;
        wp.message(prompt, MsgIcon::Exclamation, MsgButtons::Ok, QStringLiteral("Caption"), -1);
        poll.stop();
        QVERIFY(seen);
        // Plain text makes the name show as typed, not read as markup.
        QCOMPARE(format, Qt::PlainText);
        QVERIFY2(width <= screenWidth, qPrintable(QString::number(width)));
        QVERIFY(text.startsWith(QLatin1String("A file with the same name already exists...\nphoto")));
        QVERIFY(text.contains(QLatin1String(".bmp\nWhat would you like to do?")));
    }

    void promptIsPlainText()
    {
        Frm_cMsgBox box;
        // The \r\n becomes \n, and the tags stay as literal text.
        box.prepare(QStringLiteral("<b>a.bmp</b>\r\nnext"), yesNoCancel(), MsgIcon::Question, QString(), false);
        QCOMPARE(box.Lbl_Msg->textFormat(), Qt::PlainText);
        QCOMPARE(box.Lbl_Msg->text(), QStringLiteral("<b>a.bmp</b>\nnext"));
    }

    void acceleratorOfCaption_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("expected");
        // Worked examples: the letter after the first & in lower case ("A&b&c" gives b); with no &
        // the first letter ("Retry" gives r); a trailing & or an empty caption gives none.
        QTest::newRow("after &") << QStringLiteral("&Key Image") << QStringLiteral("k");
        QTest::newRow("inner &") << QStringLiteral("Sa&ve") << QStringLiteral("v");
        QTest::newRow("first of two &") << QStringLiteral("A&b&c") << QStringLiteral("b");
        QTest::newRow("no &") << QStringLiteral("Retry") << QStringLiteral("r");
        QTest::newRow("trailing &") << QStringLiteral("Go&") << QString();
        QTest::newRow("empty") << QString() << QString();
    }

    void acceleratorOfCaption()
    {
        QFETCH(QString, caption);
        QFETCH(QString, expected);
        const QChar c = Frm_cMsgBox::accelerator(caption);
        // A null character maps to an empty string, so rows can expect QString().
        QCOMPARE(c.isNull() ? QString() : QString(c), expected);
    }

    // Through the Prompter: the answer, the check box, the icon's sound.
    void widgetPrompterWaitsForTheAnswer()
    {
        RecordingSound sound;
        // The recorder is removed before the checks, so a failing compare, which returns at once,
        // cannot leave a dead local installed.
        setSystemSound(&sound);
        WidgetPrompter wp;
        // The timer fires inside customBox's wait, ticks the check box and presses N while the
        // call blocks.
        QTimer::singleShot(50, this, [] {
            const auto boxes = openBoxes();
            QCOMPARE(boxes.size(), 1);
            boxes[0]->Chk_DontShowAgain->setChecked(true);
            pressKey(boxes[0], Qt::Key_N);
        });
        bool dns = false;
        const int r = wp.customBox(QStringLiteral("Caption"), QStringLiteral("Save?"), yesNoCancel(),
                                   MsgIcon::Exclamation, &dns, false);
        setSystemSound(nullptr);
        // N picks "&No" at index 1, and the ticked check box comes back through dns.
        QCOMPARE(r, 1);
        QVERIFY(dns);
        QCOMPARE(sound.played, QList<Sound>{Sound::Exclamation});
    }

    // A disabled owner (the main window under the welcome screen or the wizard) must not
    // disable the dialogs the program waits on: they are windows of their own above it.
    void dialogsStayUsableUnderADisabledOwner()
    {
        QWidget owner;
        owner.show();
        owner.setEnabled(false);
        WidgetPrompter::setOwner(&owner);
        WidgetPrompter wp;
        QStringList seen;
        // Run from a timer inside each dialog's wait: the dialog must be enabled, have no parent
        // widget and be transient for the owner's window; closing it lets the call return.
        auto inspect = [&seen, &owner] {
            QWidget* dialog = QApplication::activeModalWidget();
            QVERIFY(dialog);
            seen << dialog->windowTitle();
            QVERIFY(dialog->isEnabled());
            QVERIFY(dialog->parentWidget() == nullptr);
            QVERIFY(dialog->windowHandle()->transientParent() == owner.windowHandle());
            dialog->close();
        };
        QTimer::singleShot(50, this, inspect);
        wp.message(QStringLiteral("Text"), MsgIcon::Information, MsgButtons::Ok, QStringLiteral("Box"), 0);
        QTimer::singleShot(50, this, inspect);
        // Closed unanswered, the file dialogs give empty results and the input dialog gives no
        // value.
        QVERIFY(wp.openFiles(QStringLiteral("Load Key Image"), QString(), QString(), false).isEmpty());
        QTimer::singleShot(50, this, inspect);
        QVERIFY(wp.saveFile(QStringLiteral("Save Encrypted Image"), QString(), QString(), QString()).isEmpty());
        QTimer::singleShot(50, this, inspect);
        QVERIFY(!wp.input(QStringLiteral("Key"), QStringLiteral("Type"), QString(), false).has_value());
        WidgetPrompter::setOwner(nullptr);
        // The titles in order prove that each of the four dialogs was inspected.
        QCOMPARE(seen, (QStringList{"Box", "Load Key Image", "Save Encrypted Image", "Key"}));
    }

    // A window just minimized is still the active one until the window manager moves the focus;
    // a dialog that belonged to it would stay hidden with it under mutter. With no owner, or
    // a disabled one, the dialogs take none rather than the minimized window.
    void dialogsNeverBelongToAMinimizedWindow_data()
    {
        QTest::addColumn<bool>("disabledOwner");
        QTest::newRow("no owner") << false;
        QTest::newRow("disabled owner") << true;
    }
    void dialogsNeverBelongToAMinimizedWindow()
    {
        QFETCH(bool, disabledOwner);
        QWidget owner;
        if (disabledOwner) {
            owner.show();
            owner.setEnabled(false);
            WidgetPrompter::setOwner(&owner);
        }
        // The guard clears the owner on every exit, QSKIP and failed checks included, so the local
        // widget is not left as owner for later tests.
        const auto noOwner = qScopeGuard([] { WidgetPrompter::setOwner(nullptr); });
        QWidget minimized;
        minimized.setWindowTitle(QStringLiteral("Tutorial Player"));
        minimized.show();
        QVERIFY(QTest::qWaitForWindowExposed(&minimized));
        minimized.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &minimized);
        minimized.showMinimized();
        QVERIFY(minimized.isMinimized());
        // The test needs the minimized window to still be active; where the platform moves the
        // focus at once, there is nothing to check.
        if (QApplication::activeWindow() != &minimized)
            QSKIP("the platform moved the focus at once");
        WidgetPrompter wp;
        QStringList seen;
        auto inspect = [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            QVERIFY(dialog);
            seen << dialog->windowTitle();
            // Any transient parent is allowed except the minimized window.
            QVERIFY(dialog->windowHandle()->transientParent() != minimized.windowHandle());
            dialog->close();
        };
        QTimer::singleShot(50, this, inspect);
        wp.message(QStringLiteral("Text"), MsgIcon::Information, MsgButtons::Ok, QStringLiteral("Box"), 0);
        QTimer::singleShot(50, this, inspect);
        QVERIFY(wp.openFiles(QStringLiteral("Load Session"), QString(), QString(), false).isEmpty());
        QTimer::singleShot(50, this, inspect);
        QVERIFY(wp.saveFile(QStringLiteral("Save Session"), QString(), QString(), QString()).isEmpty());
        QCOMPARE(seen, (QStringList{"Box", "Load Session", "Save Session"}));
    }

    void closeBoxAnswersNoButton_data()
    {
        QTest::addColumn<QList<MsgBoxButton>>("buttons");
        QTest::addColumn<int>("expected");
        QTest::newRow("with a cancel button: Cancel") << yesNoCancel() << 2;
        // Without a cancel button, customBox answers MsgBoxNoButton on a close; ShowMsgBox answers
        // 255 in both rows.
        QTest::newRow("without: matches no button")
            << QList<MsgBoxButton>{{1, QStringLiteral("&Yes")}, {0, QStringLiteral("&No")}} << int(MsgBoxNoButton);
    }

    void closeBoxAnswersNoButton()
    {
        QFETCH(QList<MsgBoxButton>, buttons);
        QFETCH(int, expected);
        QTimer::singleShot(50, this, [] {
            const auto boxes = openBoxes();
            QCOMPARE(boxes.size(), 1);
            boxes[0]->close();
        });
        // dns starts true, so the false afterwards shows the call wrote the unticked check box
        // back.
        bool dns = true;
        QCOMPARE(ShowMsgBox(QStringLiteral("Sure?"), buttons, MsgIcon::Question, QString(), nullptr, dns), 255);
        QVERIFY(!dns); // shown, not ticked

        QTimer::singleShot(50, this, [] { openBoxes().value(0)->close(); });
        WidgetPrompter wp;
        QCOMPARE(wp.customBox(QString(), QStringLiteral("Sure?"), buttons, MsgIcon::Question, nullptr, false), expected);
    }

    void noWaitBoxKeepsItsOwnAnswer()
    {
        // A box left open with NoWait and a second box waited for: each answer stays with its
        // own box.
        bool dns = true;
        // The trailing true returns at once and leaves the box open, so dns is not written.
        ShowMsgBox(QStringLiteral("First"), yesNoCancel(), MsgIcon::Information, QString(), nullptr, dns, true);
        QVERIFY(dns); // untouched with NoWait
        auto boxes = openBoxes();
        QCOMPARE(boxes.size(), 1);
        QPointer<Frm_cMsgBox> first = boxes[0];

        // The second box is the open one that is not first; first's answer (index 2) must not
        // become the second call's.
        QTimer::singleShot(50, this, [first] {
            Frm_cMsgBox* second = nullptr;
            for (Frm_cMsgBox* b : openBoxes())
                if (b != first)
                    second = b;
            QVERIFY(second);
            first->Cmd_Btn[2]->click();
            second->Cmd_Btn[1]->click();
        });
        // The second call returns its own box's index 1, not the 2 clicked on the first box.
        QCOMPARE(ShowMsgBox(QStringLiteral("Second"), yesNoCancel(), MsgIcon::Question), 1);
        QTRY_VERIFY(first.isNull()); // a NoWait box frees itself when it closes
    }

    void iconPlaysItsSound_data()
    {
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("sound");
        QTest::newRow("critical") << int(MsgIcon::Critical) << int(Sound::Critical);
        QTest::newRow("exclamation") << int(MsgIcon::Exclamation) << int(Sound::Exclamation);
        // Information plays Asterisk; the other icons play the sound of the same name.
        QTest::newRow("information") << int(MsgIcon::Information) << int(Sound::Asterisk);
        QTest::newRow("question") << int(MsgIcon::Question) << int(Sound::Question);
    }

    void iconPlaysItsSound()
    {
        QFETCH(int, icon);
        QFETCH(int, sound);
        RecordingSound rec;
        setSystemSound(&rec);
        // The box stays open after this call returns, so its pixmap can be checked; cleanup closes
        // it.
        RunMsgBox("x", yesNoCancel(), MsgIcon(icon), QString(), nullptr, false, false, nullptr, true);
        setSystemSound(nullptr);
        QCOMPARE(rec.played, QList<Sound>{Sound(sound)});
        const auto boxes = openBoxes();
        QCOMPARE(boxes.size(), 1);
        QVERIFY(!boxes[0]->Img_Icon->pixmap().isNull());
    }

    void dontShowAgainFalseHidesTheBox()
    {
        QTimer::singleShot(50, this, [] {
            const auto boxes = openBoxes();
            // A false dns on entry hides the check box, and dns stays false on return.
            QVERIFY(boxes[0]->Chk_DontShowAgain->isHidden());
            boxes[0]->Cmd_Btn[0]->click();
        });
        bool dns = false;
        QCOMPARE(ShowMsgBox(QStringLiteral("x"), yesNoCancel(), MsgIcon::Critical, QString(), nullptr, dns), 0);
        QVERIFY(!dns);
    }
};

QTEST_MAIN(TestMsgBox)
#include "tst_msgbox.moc"
