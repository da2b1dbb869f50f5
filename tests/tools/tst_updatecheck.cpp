#include "Frm_UpdateCheck.h"
#include "RecordingShell.h"
#include "Shell.h"
#include "SingleInstance.h"
#include "UpdatePage.h"
#include "WebAddresses.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include "SettingsStore.h"
#include <atomic>
#include <memory>

#include <QTest>

using namespace tvl;

namespace {

// A web server on this computer that answers every request with one fixed reply and keeps the
// request lines it saw.
class FakeServer : public QObject {
public:
    explicit FakeServer(QByteArray reply) : m_reply(std::move(reply))
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    QByteArray buf = s->property("buf").toByteArray() + s->readAll();
                    s->setProperty("buf", buf);
                    if (!buf.contains("\r\n\r\n") || s->property("answered").toBool())
                        return;
                    s->setProperty("answered", true);
                    requestLines << QString::fromLatin1(buf.left(buf.indexOf("\r\n")));
                    s->write(m_reply);
                    s->disconnectFromHost();
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    QStringList requestLines;

private:
    QTcpServer m_server;
    QByteArray m_reply;
};

QByteArray httpReply(const QByteArray& statusLine, const QByteArray& headers, const QByteArray& body)
{
    return "HTTP/1.1 " + statusLine + "\r\n" + headers +
           "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// A web server in a thread of its own that answers with an endless chunked page as fast as
// the connection takes it, like a hostile server on a fast line, and counts what it sent.
class EndlessServer : public QThread {
public:
    // Starts the thread and returns once it listens.
    void begin()
    {
        start();
        while (m_port == 0 && !isFinished())
            QThread::msleep(5);
    }
    ~EndlessServer() override
    {
        m_stop = true;
        wait(10000);
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port.load()); }
    qint64 sent() const { return m_sent; }
    bool hungUp() const { return m_hungUp; }

protected:
    void run() override
    {
        QTcpServer listener;
        if (!listener.listen(QHostAddress::LocalHost))
            return;
        m_port = listener.serverPort();
        QElapsedTimer clock;
        clock.start();
        while (!m_stop && !listener.waitForNewConnection(50))
            if (clock.elapsed() > 15000)
                return;
        std::unique_ptr<QTcpSocket> s(listener.nextPendingConnection());
        if (!s)
            return;
        while (!m_stop && !s->readAll().contains("\r\n\r\n"))
            s->waitForReadyRead(50);
        s->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nTransfer-Encoding: chunked\r\n\r\n");
        const QByteArray chunk = "10000\r\n" + QByteArray(0x10000, 'a') + "\r\n";
        // Bounded even when the client never stops reading: 2 GiB or 20 s.
        while (!m_stop && s->state() == QAbstractSocket::ConnectedState && m_sent < (qint64(2) << 30) &&
               clock.elapsed() < 20000) {
            if (s->bytesToWrite() < 4 * chunk.size())
                m_sent += s->write(chunk);
            s->waitForBytesWritten(20);
        }
        m_hungUp = s->state() != QAbstractSocket::ConnectedState;
    }

private:
    std::atomic<quint16> m_port{0};
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_sent{0};
    std::atomic<bool> m_hungUp{false};
};

// The peak memory of this process so far, in KiB (VmHWM), and the current (VmRSS).
qint64 procStatusKiB(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').first().toLongLong();
    return -1;
}

// A port where nothing listens.
QString refusedBase()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    const quint16 port = s.serverPort();
    s.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

const QString Downloading = QStringLiteral("Downloading...");
const QString DownloadComplete = QStringLiteral("Download Complete");
const QString DocumentComplete = QStringLiteral("Document Complete");
const QString FileDownload = QStringLiteral("Downloading file...");
const QString NavigateError = QStringLiteral("Error navigating!");

// Waits until the window has ended that many checks (each ends with one of these texts).
bool waitForCheck(Frm_UpdateCheck& w, int checks = 1)
{
    return QTest::qWaitFor(
        [&] {
            const QStringList& h = w.statusHistory();
            return h.count(DocumentComplete) + h.count(NavigateError) + h.count(FileDownload) >= checks;
        },
        15000);
}

} // namespace

class tst_UpdateCheck : public QObject {
    Q_OBJECT

    test::RecordingShell m_shell;

private slots:
    void init()
    {
        m_shell.opened.clear();
        setShell(&m_shell);
    }
    void cleanup() { setShell(nullptr); }

    void queryIsSentAsItStands()
    {
        QCOMPARE(
            UpdatePageAddress(QStringLiteral("https://h.example"), QStringLiteral("2.0.13")),
            QStringLiteral("https://h.example/?site=4_3&checktype=1&program=7&version=2005&build=2.0.13"));
    }

    void statusSequences_data()
    {
        QTest::addColumn<QByteArray>("reply"); // empty: the connection is refused
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<QString>("pageText");
        QTest::addColumn<bool>("handedToBrowser");

        QTest::newRow("200 page") << httpReply(
                                         "200 OK", "Content-Type: text/html; charset=utf-8\r\n",
                                         "<html><body><p>You have the newest build. Grüße</p></body></html>")
                                  << QStringList{Downloading, DownloadComplete, DocumentComplete}
                                  << QStringLiteral("You have the newest build. Grüße") << false;
        QTest::newRow("404") << httpReply("404 Not Found", "Content-Type: text/html\r\n",
                                          "<p>no such page</p>")
                             << QStringList{Downloading, NavigateError}
                             << QStringLiteral("The update page could not be shown.") << false;
        QTest::newRow("refused") << QByteArray() << QStringList{Downloading, NavigateError}
                                 << QStringLiteral("The update page could not be shown.") << false;
        QTest::newRow("attachment")
            << httpReply(
                   "200 OK",
                   "Content-Type: text/html\r\nContent-Disposition: attachment; filename=\"setup.sh\"\r\n",
                   "#!/bin/sh\necho never run\n")
            << QStringList{Downloading, FileDownload} << QStringLiteral("An update is offered.") << false;
        QTest::newRow("binary file") << httpReply("200 OK", "Content-Type: application/octet-stream\r\n",
                                                  QByteArray(1000, '\x7f'))
                                     << QStringList{Downloading, FileDownload}
                                     << QStringLiteral("An update is offered.") << false;
        QTest::newRow("page too long")
            << httpReply("200 OK", "Content-Type: text/plain\r\n",
                         QByteArray(Frm_UpdateCheck::MaxPageBytes + 1, 'a'))
            << QStringList{Downloading, NavigateError} << QStringLiteral("larger than") << false;
    }
    void statusSequences()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, statuses);
        QFETCH(QString, pageText);
        QFETCH(bool, handedToBrowser);

        FakeServer server(reply);
        const QString base = reply.isEmpty() ? refusedBase() : server.base();
        QPointer<Frm_UpdateCheck> w = new Frm_UpdateCheck(nullptr, base);
        QVERIFY(waitForCheck(*w));
        QTest::qWait(50); // nothing else arrives after the end of the check
        QCOMPARE(w->statusHistory(), statuses);
        QCOMPARE(w->Lbl_Status->text(), statuses.last());
        const QString address = base +
                                QStringLiteral("/?site=4_3&checktype=1&program=7&version=2005&build=") +
                                BuildVersionText();
        QCOMPARE(w->address(), address);
        if (!reply.isEmpty())
            QCOMPARE(server.requestLines,
                     QStringList{QStringLiteral("GET /?site=4_3&checktype=1&program=7&version=2005&build=") +
                                 BuildVersionText() + QStringLiteral(" HTTP/1.1")});
        QCOMPARE(m_shell.opened, handedToBrowser ? QStringList{address} : QStringList());
        if (!pageText.isEmpty())
            QVERIFY2(w->WebBrowser->toPlainText().contains(pageText),
                     qPrintable(w->WebBrowser->toPlainText()));
        delete w;
    }

    // An endless page is cut as soon as it passes the limit: the window never holds much more
    // than the limit, and the server is left after a few megabytes.
    void endlessPageIsCutAtTheLimit()
    {
        EndlessServer server;
        server.begin();
        // The peak starts again here, so that the tests before this one do not count.
        QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
        if (clearRefs.open(QIODevice::WriteOnly))
            clearRefs.write("5");
        clearRefs.close();
        const qint64 rssBefore = procStatusKiB("VmRSS:");
        QPointer<Frm_UpdateCheck> w = new Frm_UpdateCheck(nullptr, server.base());
        QVERIFY(waitForCheck(*w));
        QCOMPARE(w->statusHistory(), (QStringList{Downloading, NavigateError}));
        QVERIFY(w->WebBrowser->toPlainText().contains(QStringLiteral("larger than")));
        QTRY_VERIFY_WITH_TIMEOUT(server.hungUp(), 5000);
        const qint64 grewKiB = procStatusKiB("VmHWM:") - rssBefore;
        qInfo("server sent %lld KiB; peak memory grew by %lld KiB", server.sent() / 1024, grewKiB);
        // The limit plus what the sockets of this computer hold on the way.
        QVERIFY2(server.sent() < 48 * 1024 * 1024, qPrintable(QString::number(server.sent())));
        QVERIFY2(grewKiB < 48 * 1024, qPrintable(QString::number(grewKiB)));
        delete w;
    }

    // Pages made to be slow or deep: the window shows them in bounded time, without crashing,
    // and what they say is still there.
    void hostilePagesAreShownInBoundedTime_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("shown");
        const auto times = [](const QByteArray& piece, int n) { return piece.repeated(n); };
        QTest::newRow("10,000 nested tables")
            << times("<table><tr><td>", 10000) + "deep" + times("</td></tr></table>", 10000) << "deep";
        QTest::newRow("20 nested tables")
            << times("<table><tr><td>", 20) + "inner" + times("</td></tr></table>", 20) << "inner";
        QTest::newRow("200 rows of colspan 5000")
            << "<table>" + times("<tr><td colspan=5000>wide</td></tr>", 200) + "</table>"
            << "wide";
        QTest::newRow("50,000 nested divs")
            << times("<div>", 50000) + "divs" + times("</div>", 50000) << "divs";
        QTest::newRow("10,000 nested lists") << times("<ul><li>", 10000) + "items"
                                             << "items";
        QTest::newRow("100,000 rows") << "<table>" + times("<tr><td>r</td><td>c</td></tr>", 100000) << "r";
        QTest::newRow("a million line breaks") << "top" + times("<br>", 1000000) << "top";
        QTest::newRow("4 MB in one unbroken line") << "<pre>" + QByteArray(4000000, 'p') + "</pre>"
                                                   << "ppp";
        QTest::newRow("non-breaking spaces") << "<nobr>" + times("a&nbsp;", 500000) + "</nobr>"
                                             << "a";
        QTest::newRow("4 MB of text in one line") << "<p>" + times("word ", 800000) + "</p>"
                                                  << "word word";
    }
    void hostilePagesAreShownInBoundedTime()
    {
        QFETCH(QByteArray, page);
        QFETCH(QString, shown);
        FakeServer server(httpReply("200 OK", "Content-Type: text/html\r\n", page));
        QPointer<Frm_UpdateCheck> w = new Frm_UpdateCheck(nullptr, server.base());
        w->show();
        QElapsedTimer clock;
        clock.start();
        QVERIFY(waitForCheck(*w));
        // The whole page laid out, not only what the first screen shows.
        const QSizeF size = w->WebBrowser->document()->documentLayout()->documentSize();
        QTest::qWait(20);
        const qint64 ms = clock.elapsed();
        qInfo("shown in %lld ms, %.0f x %.0f", ms, size.width(), size.height());
        QCOMPARE(w->statusHistory(), (QStringList{Downloading, DownloadComplete, DocumentComplete}));
        QVERIFY(w->WebBrowser->toPlainText().contains(shown));
        QVERIFY2(ms < 3000, qPrintable(QString::number(ms)));
        delete w;
    }

    // A file that the page offers is not fetched and not handed on by itself: the window says
    // it is offered, and only the user's click on its link opens it, in the desktop's browser.
    void offeredFileOpensOnlyOnClick()
    {
        FakeServer server(httpReply("200 OK",
                                    "Content-Type: application/octet-stream\r\n"
                                    "Content-Disposition: attachment; filename=\"tarvelon-2.0.tar.gz\"\r\n",
                                    QByteArray(1000, '\x1f')));
        Frm_UpdateCheck w(nullptr, server.base());
        w.show();
        QVERIFY(waitForCheck(w));
        QTest::qWait(50);
        QCOMPARE(w.statusHistory(), (QStringList{Downloading, FileDownload}));
        QVERIFY(m_shell.opened.isEmpty());
        const QString page = w.WebBrowser->toPlainText();
        QVERIFY2(page.contains(QStringLiteral("An update is offered.")) &&
                     page.contains(QStringLiteral("Open it in your web browser")),
                 qPrintable(page));
        const QString link =
            w.WebBrowser->toHtml().section(QStringLiteral("href=\""), 1).section(QLatin1Char('"'), 0, 0);
        emit w.WebBrowser->anchorClicked(
            QUrl(QString(link).replace(QStringLiteral("&amp;"), QStringLiteral("&"))));
        QCOMPARE(m_shell.opened, QStringList{w.address()});
    }

    // The page is rewritten before it is laid out: within its limits, with what it says.
    void pageIsRewrittenWithinLimits_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ordinary page")
            << "<html><head><title>T</title></head><body><h1>New</h1><p>Build "
               "<b>2.1</b> is out.<br>Get it <a href=\"/get?a=1&amp;b=2\">here</a>.</p>"
               "<ul><li>one<li>two</ul></body></html>"
            << "<h1>New</h1><p>Build <b>2.1</b> is out.<br>Get it <a "
               "href=\"/get?a=1&amp;b=2\">here</a>.</p><ul><li>one</li><li>two</li></ul>";
        QTest::newRow("scripts, styles, comments, images")
            << "<script>alert('<p>')</script><style>p{width:99999px}</style>a<!-- <table> -->b<img src=x>c"
            << "abc";
        QTest::newRow("attributes that do harm or nothing")
            << "<a href=\"javascript:alert(1)\" onclick=\"x\">l</a><p style=\"margin:9999px\" "
               "align=center>p</p>"
            << "<a>l</a><p align=\"center\">p</p>";
        QTest::newRow("spans clamped")
            << "<table border=99><tr><td colspan=5000 rowspan=0>w</td></tr></table>"
            << "<table border=\"4\"><tr><td colspan=\"16\" rowspan=\"1\">w</td></tr></table>";
        QTest::newRow("tables three deep") << QStringLiteral("<table><tr><td>").repeated(5) + "x" +
                                                  QStringLiteral("</td></tr></table>").repeated(5)
                                           << QStringLiteral("<table><tr><td>").repeated(3) + "x" +
                                                  QStringLiteral("</td></tr></table>").repeated(3);
        QTest::newRow("unclosed and stray") << "<b>1 < 2</i><div>open"
                                            << "<b>1 &lt; 2<div>open</div></b>";
        QTest::newRow("cut at the length")
            << QString(300000, QLatin1Char('a'))
            << QString(128 * 1024, QLatin1Char('a')) + "<p>[The rest of the page is not shown.]</p>";
    }
    void pageIsRewrittenWithinLimits()
    {
        QFETCH(QString, page);
        QFETCH(QString, expected);
        QCOMPARE(BoundedPageHtml(page), expected);
    }

    void checkAgainAsksAgainAndEscapeCloses()
    {
        FakeServer server(httpReply("200 OK", "Content-Type: text/plain\r\n", "up to date"));
        QPointer<Frm_UpdateCheck> w = new Frm_UpdateCheck(nullptr, server.base());
        w->show();
        QVERIFY(waitForCheck(*w));
        w->Cmb_Check->click();
        QVERIFY(waitForCheck(*w, 2));
        QCOMPARE(server.requestLines.size(), 2);
        QCOMPARE(w->statusHistory().mid(3), (QStringList{Downloading, DownloadComplete, DocumentComplete}));
        QCOMPARE(w->WebBrowser->toPlainText(), QStringLiteral("up to date"));

        QTest::keyClick(w.data(), Qt::Key_Escape);
        QTRY_VERIFY(w.isNull());
    }

    // Links of the page open in the desktop's browser; the page's own resources are not fetched.
    void linksGoToTheBrowserOnly()
    {
        FakeServer server(
            httpReply("200 OK", "Content-Type: text/html\r\n",
                      "<a href=\"/download/new.html\">new</a><img src=\"file:///etc/hostname\">"));
        Frm_UpdateCheck w(nullptr, server.base());
        QVERIFY(waitForCheck(w));
        emit w.WebBrowser->anchorClicked(QUrl(QStringLiteral("/download/new.html")));
        emit w.WebBrowser->anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
        emit w.WebBrowser->anchorClicked(QUrl(QStringLiteral("javascript:alert(1)")));
        QCOMPARE(m_shell.opened, QStringList{server.base() + QStringLiteral("/download/new.html")});
        QVERIFY(w.WebBrowser
                    ->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("file:///etc/hostname")))
                    .isNull());
    }

    // The server is a setting; an address that is neither https nor this computer is not used.
    void serverComesFromTheSetting()
    {
        FakeServer server(httpReply("200 OK", "Content-Type: text/plain\r\n", "ok"));
        SettingsStore::setValue(Setting::UpdateServer, server.base() + QLatin1Char('/'));
        {
            Frm_UpdateCheck w;
            QVERIFY(w.address().startsWith(server.base() + QStringLiteral("/?site=")));
            QVERIFY(waitForCheck(w));
            QCOMPARE(server.requestLines.size(), 1);
        }
        SettingsStore::setValue(Setting::UpdateServer, QStringLiteral("http://updates.example.net"));
        QCOMPARE(makerAddress(), QString::fromLatin1(DefaultMakerAddress));
        SettingsStore::remove(Setting::UpdateServer);
    }
};

QTEST_MAIN(tst_UpdateCheck)
#include "tst_updatecheck.moc"
