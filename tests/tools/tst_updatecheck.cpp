#include "Frm_UpdateCheck.h"
#include "RecordingShell.h"
#include "Shell.h"
#include "SingleInstance.h"
#include "WebAddresses.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include "SettingsStore.h"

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
            << QStringList{Downloading, FileDownload, DownloadComplete} << QString() << true;
        QTest::newRow("binary file") << httpReply("200 OK", "Content-Type: application/octet-stream\r\n",
                                                  QByteArray(1000, '\x7f'))
                                     << QStringList{Downloading, FileDownload, DownloadComplete} << QString()
                                     << true;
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
