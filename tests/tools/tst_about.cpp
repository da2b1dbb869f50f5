/*
 * Tests for the About box: its texts, where its buttons and links lead, the three ways it closes,
 * and which update-server setting becomes the maker address it shows. Each test builds a fresh box
 * through makeBox. The box's services append to m_started instead of showing help or a system
 * report. init installs a RecordingShell, so opened links land in m_shell.opened. init and cleanup
 * bracket every test: the shell and a new owner widget are set up before it, and the shell is
 * unset and the owner deleted after it, so nothing recorded carries over to the next test.
 */
#include "Frm_About.h"
#include "RecordingShell.h"
#include "SettingsStore.h"
#include "Shell.h"
#include "WebAddresses.h"

#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace tvl;

// Each private slot runs as one test; init and cleanup run around every one of them, data rows
// included.
class tst_About : public QObject {
    Q_OBJECT

    test::RecordingShell m_shell;
    QStringList m_started; // help topics and system reports the box asked for
    // Passed to every box as its owner; the system-information service compares what it receives
    // against this, so the recorded text shows whether the box handed its own owner on.
    QWidget* m_owner = nullptr;

    // The services capture this and only append to m_started; the caller owns the returned box,
    // either scoping it or letting it close itself.
    Frm_About* makeBox()
    {
        AboutServices s;
        s.showHelpTopic = [this](QWidget*, const QString& topic) {
            m_started << QStringLiteral("help ") + topic;
        };
        s.showSystemInformation = [this](QWidget* owner) {
            m_started << (owner == m_owner ? QStringLiteral("report for owner") : QStringLiteral("report"));
        };
        return new Frm_About(m_owner, s);
    }

private slots:
    void init()
    {
        m_shell.opened.clear();
        m_started.clear();
        // Installed before any box exists so link clicks reach the recorder; cleanup sets the
        // shell back to null.
        setShell(&m_shell);
        m_owner = new QWidget;
    }
    void cleanup()
    {
        setShell(nullptr);
        delete m_owner;
    }

    // An empty control name stands for the window caption; every other row names a child object
    // whose text property is compared.
    void texts_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("text");
        QTest::newRow("caption") << ""
                                 << "About Tarvelon";
        QTest::newRow("title") << "Lbl_Title"
                               << "Tarvelon 2005";
        // The expected line is built from the version macros, so it follows the build: major 1,
        // minor 2, patch 3 give "build: 1.2.3".
        QTest::newRow("build") << "Lbl_Build"
                               << QStringLiteral("build: %1.%2.%3")
                                      .arg(TVL_VERSION_MAJOR)
                                      .arg(TVL_VERSION_MINOR)
                                      .arg(TVL_VERSION_PATCH);
        QTest::newRow("speech credit") << "Lbl_OtherTechs_0"
                                       << "Speech by the eSpeak NG speech synthesizer";
        QTest::newRow("character credit") << "Lbl_OtherTechs_1"
                                          << "Assistant character drawn for Tarvelon";
        QTest::newRow("maker") << "Lbl_URL" << DefaultMakerAddress;
        QTest::newRow("system information") << "Cmd_SysInfo"
                                            << "&System Information...";
        QTest::newRow("technical support") << "Cmd_TechSupport"
                                           << "&Technical Support";
        QTest::newRow("OK") << "Cmd_OK"
                            << "OK";
    }
    void texts()
    {
        QFETCH(QString, control);
        QFETCH(QString, text);
        QScopedPointer<Frm_About> box(makeBox());
        if (control.isEmpty()) {
            QCOMPARE(box->windowTitle(), text);
            return;
        }
        // Looked up by object name as a plain QObject so labels and buttons are both read through
        // their text property.
        QObject* o = box->findChild<QObject*>(control);
        QVERIFY2(o, qPrintable(control));
        QCOMPARE(o->property("text").toString(), text);
    }

    // Both recorded lists are compared whole, so each click must add exactly one entry, in this
    // order.
    void commandsAndLinks()
    {
        QScopedPointer<Frm_About> box(makeBox());
        box->Cmd_SysInfo->click();
        box->Cmd_TechSupport->click();
        QCOMPARE(m_started,
                 (QStringList{QStringLiteral("report for owner"), QStringLiteral("help htmls/techsupport")}));

        // Both credit labels are expected to open the speech-engine address and the URL label the
        // maker address, giving three entries in click order.
        QTest::mouseClick(box->Lbl_OtherTechs[1], Qt::LeftButton);
        QTest::mouseClick(box->Lbl_OtherTechs[0], Qt::LeftButton);
        QTest::mouseClick(box->Lbl_URL, Qt::LeftButton);
        QCOMPARE(m_shell.opened,
                 (QStringList{DefaultSpeechEngineAddress, DefaultSpeechEngineAddress, DefaultMakerAddress}));
    }

    // 0 clicks OK, 1 clicks the logo, 2 presses Escape; each must end with the box destroyed.
    void closedBy_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("OK") << 0;
        QTest::newRow("logo") << 1;
        QTest::newRow("Escape") << 2;
    }
    void closedBy()
    {
        QFETCH(int, how);
        // A QPointer instead of a scoped pointer, since the box is expected to delete itself; the
        // pointer turns null once that happens.
        QPointer<Frm_About> box = makeBox();
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.data()));
        if (how == 0)
            box->Cmd_OK->click();
        else if (how == 1)
            QTest::mouseClick(box->Img_Logo, Qt::LeftButton);
        else
            QTest::keyClick(box.data(), Qt::Key_Escape);
        // Polls while running the event loop, so a deferred deletion has time to happen before the
        // test fails.
        QTRY_VERIFY(box.isNull());
    }

    // Expected rule: https, or http to the loopback address, without user or password, is used
    // with its trailing slash dropped; anything else, empty included, falls back to
    // DefaultMakerAddress.
    void addressSettings_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("used");
        QTest::newRow("https, trailing slash") << "https://updates.example.net/"
                                               << "https://updates.example.net";
        QTest::newRow("plain http elsewhere") << "http://updates.example.net" << DefaultMakerAddress;
        QTest::newRow("http to this computer") << "http://127.0.0.1:8080"
                                               << "http://127.0.0.1:8080";
        QTest::newRow("local file") << "file:///etc" << DefaultMakerAddress;
        QTest::newRow("user and password") << "https://u:p@updates.example.net" << DefaultMakerAddress;
        QTest::newRow("empty") << "" << DefaultMakerAddress;
    }
    void addressSettings()
    {
        QFETCH(QString, value);
        QFETCH(QString, used);
        // Written through the real settings store, so the value is removed again at the end to
        // leave later rows on the default.
        SettingsStore::setValue(Setting::UpdateServer, value);
        QCOMPARE(makerAddress(), used);
        QScopedPointer<Frm_About> box(makeBox());
        // The label must match makerAddress(), so the box reads the setting when it is built.
        QCOMPARE(box->Lbl_URL->text(), used);
        SettingsStore::remove(Setting::UpdateServer);
    }
};

QTEST_MAIN(tst_About)
#include "tst_about.moc"
