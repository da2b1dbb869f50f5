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
#include <QTextBlock>
#include <QTextCursor>
#include <QTextTable>
#include <QThread>
#include <QTimer>

#include "SettingsStore.h"
#include <atomic>
#include <memory>

#include <sys/resource.h>
#include <time.h>
#include <zlib.h>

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
                    const QByteArray line = buf.left(buf.indexOf("\r\n"));
                    requestLines << QString::fromLatin1(line);
                    s->write(routes.value(line.split(' ').value(1), m_reply));
                    s->disconnectFromHost();
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    QStringList requestLines;
    // Replies for other paths than the update page's.
    QHash<QByteArray, QByteArray> routes;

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
// the connection takes it, like a hostile server on a fast line, and counts what it sent. Given
// a start and a piece, it sends the start and then the piece again and again instead.
class EndlessServer : public QThread {
public:
    EndlessServer() = default;
    EndlessServer(QByteArray start, QByteArray piece) : m_start(std::move(start)), m_piece(std::move(piece))
    {
    }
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
        s->write(m_start);
        const QByteArray chunk = m_piece;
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
    const QByteArray m_start =
        "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nTransfer-Encoding: chunked\r\n\r\n";
    const QByteArray m_piece = "10000\r\n" + QByteArray(0x10000, 'a') + "\r\n";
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
const QString FileOffered = QStringLiteral("File offered (not downloaded)");
const QString NavigateError = QStringLiteral("Error navigating!");

// Waits until the window has ended that many checks (each ends with one of these texts).
bool waitForCheck(Frm_UpdateCheck& w, int checks = 1)
{
    return QTest::qWaitFor(
        [&] {
            const QStringList& h = w.statusHistory();
            return h.count(DocumentComplete) + h.count(NavigateError) + h.count(FileOffered) >= checks;
        },
        15000);
}

// Places of the grids of all tables in a document, nested ones included: what their layout
// costs.
qint64 gridArea(QTextFrame* frame)
{
    qint64 area = 0;
    for (QTextFrame* child : frame->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(child))
            area += qint64(table->rows()) * table->columns();
        area += gridArea(child);
    }
    return area;
}

// Every link address a document holds.
QStringList anchorsOf(const QTextDocument& doc)
{
    QStringList hrefs;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (!it.fragment().charFormat().anchorHref().isEmpty())
                hrefs << it.fragment().charFormat().anchorHref();
    return hrefs;
}

double cpuMilliseconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Processor time of the calling thread.
double threadCpuMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Words of the given length in all, so that only the paragraph bound breaks them up.
QByteArray words(int length)
{
    return QByteArray("abcdefghi ").repeated(length / 10 + 1).left(length);
}

// The pages that Qt builds differently from what their HTML says, and the nesting that leaves a
// column of one character a line, each made as the testers made them.
struct Shape {
    const char* name;
    QByteArray page;
    bool plain;
    QString says;
};
QList<Shape> costlyShapes()
{
    const QByteArray quotes = QByteArray("<blockquote>").repeated(7);
    return {
        {"an address inside quotes and a heading",
         quotes + "<h1>" + (words(1998) + "<address></address>").repeated(64) + "</h1>", false,
         QStringLiteral("abcdefghi")},
        {"references Qt keeps as text",
         "<p>" + QByteArray("&#99999999999999999999;&#;&UnknownName;").repeated(3000), false,
         QStringLiteral("&UnknownName;")},
        {"references Qt keeps as text, in a table",
         "<table><tr><td>" + QByteArray("&#99999999999999999999;&UnknownName; ").repeated(3000), false,
         QStringLiteral("&UnknownName;")},
        {"paragraph separators as references", "<p>" + QByteArray("x&#8233;").repeated(16000), false,
         QStringLiteral("x")},
        {"raw paragraph separators", "<p>" + QString(QStringLiteral("x\u2029")).repeated(60000).toUtf8(),
         false, QStringLiteral("x")},
        {"line feeds and line separators in a preformatted block",
         "<pre>" + QByteArray("x&#10;y&#8232;").repeated(9000) + "</pre>", false, QStringLiteral("x")},
        {"carriage returns in a preformatted block", "<pre>" + QByteArray("x\r").repeated(60000) + "</pre>",
         false, QStringLiteral("x")},
        {"text after a div", ("<div>a</div>" + words(1990)).repeated(60), false, QStringLiteral("abcdefghi")},
        {"a preformatted block running through a table",
         ("<pre><table><tr><td>" + words(900) + "</pre>").repeated(3), false, QStringLiteral("abcdefghi")},
        {"64 headings inside 7 quotes", quotes + ("<h1>" + words(1998) + "</h1>").repeated(64), false,
         QStringLiteral("abcdefghi")},
        {"lists 200 deep", QByteArray("<ul><li>").repeated(200) + words(1990).repeated(20), false,
         QStringLiteral("abcdefghi")},
        {"131,072 lines of plain text", QByteArray(131072, '\n') + "end", true, QString()},
    };
}

// What each figure of a bounded document may reach: a paragraph or a run goes on past its bound
// to its next place to break, a run at most as far again while characters join the one before.
void verifyWithinBounds(const PageFigures& f)
{
    const PageLimits l;
    const int over = 2 * l.MaxUnbrokenRun + 64 + 1;
    QVERIFY2(f.lines <= l.MaxLines + 1, qPrintable(QString::number(f.lines)));
    QVERIFY2(f.longestParagraph <= l.MaxParagraph + over, qPrintable(QString::number(f.longestParagraph)));
    QVERIFY2(f.longestCellParagraph <= l.MaxCellParagraph + over,
             qPrintable(QString::number(f.longestCellParagraph)));
    QVERIFY2(f.longestRun <= 2 * l.MaxUnbrokenRun + 1, qPrintable(QString::number(f.longestRun)));
    QVERIFY2(f.listItems <= l.MaxListItems, qPrintable(QString::number(f.listItems)));
    QVERIFY2(f.tableText <= l.MaxTableText, qPrintable(QString::number(f.tableText)));
    QVERIFY2(f.widestMargins <= l.MaxMargins, qPrintable(QString::number(f.widestMargins)));
}

QByteArray compressed(const QByteArray& data, bool gzip)
{
    z_stream z{};
    deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, gzip ? 15 + 16 : 15, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&z, uLong(data.size()))), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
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
            << QStringList{Downloading, FileDownload, FileOffered} << QStringLiteral("An update is offered.")
            << false;
        QTest::newRow("binary file") << httpReply("200 OK", "Content-Type: application/octet-stream\r\n",
                                                  QByteArray(1000, '\x7f'))
                                     << QStringList{Downloading, FileDownload, FileOffered}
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
        QCOMPARE(w.statusHistory(), (QStringList{Downloading, FileDownload, FileOffered}));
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
        QTest::newRow("ordinary spans stay") << "<table><tr><th colspan=2>h</th></tr><tr><td "
                                                "rowspan=2>a</td><td>b</td></tr><tr><td>c</td></tr></table>"
                                             << "<table><tr><th colspan=\"2\">h</th></tr><tr><td "
                                                "rowspan=\"2\">a</td><td>b</td></tr><tr><td>c</td></tr>"
                                                "</table>";
        // A link is judged as the document reads it, with its references decoded, and it is
        // written back from that value, so the document reads nothing else.
        QTest::newRow("links hidden by references")
            << "<a href=\"file&#58;///etc/passwd\">f</a><a href=\"javascript&#x3a;alert(1)\">j</a>"
               "<a href=\"javascript&#X3A;x\">J</a><a href=\"javascript&colon;x\">c</a>"
               "<a href=\"&#106;avascript:x\">d</a><a href=\"file&#0000058;/x\">z</a><a "
               "href=\"file&#58/x\">s</a>"
            << "<a>f</a><a>j</a><a>J</a><a>c</a><a>d</a><a>z</a><a>s</a>";
        QTest::newRow("blanks and controls inside a scheme")
            << "<a href=\"java&#9;script:x\">t</a><a href=\"jav&#x0A;ascript:x\">n</a><a "
               "href=\"java\tscript:x\">r</a>"
               "<a href=\"&#x200B;javascript:x\">z</a><a href=\"java script:x\">b</a>"
               "<a href=\" &#x20;&#13; https://ok.example/a \">ok</a>"
            << "<a>t</a><a>n</a><a>r</a><a>z</a><a>b</a><a href=\"https://ok.example/a\">ok</a>";
        QTest::newRow("references that stay text")
            << "<a href=\"/get?a=1&amp;b=2&#38;c&copy;d&#;e\">g</a>"
            << "<a href=\"/get?a=1&amp;b=2&amp;c&amp;copy;d&amp;#;e\">g</a>";
        QTest::newRow("cut at the length")
            << QStringLiteral("abc ").repeated(40000)
            << (QStringLiteral("abc ").repeated(500) + "<div></div>").repeated(65) +
                   QStringLiteral("abc ").repeated(89) + "a<p>[The rest of the page is not shown.]</p>";
        QTest::newRow("cut at the last line")
            << QStringLiteral("<p>x</p>").repeated(6000)
            << QStringLiteral("<p>x</p>").repeated(5000) + "<p>[The rest of the page is not shown.]</p>";
    }
    void pageIsRewrittenWithinLimits()
    {
        QFETCH(QString, page);
        QFETCH(QString, expected);
        QCOMPARE(BoundedPageHtml(page), expected);
    }

    // A paragraph is laid out as a whole, however many lines it makes: past its bound it goes on
    // in a new block at its next place to break, a run without one gets an invisible one, and
    // nothing is split inside a character or a reference. (U+200B is written "|" here.)
    void paragraphsAndRunsAreBounded_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("expected");
        QTest::newRow("an unbroken run") << "abcdefghij"
                                         << "abcd|efgh|ij";
        QTest::newRow("a long paragraph goes on at its next blank") << "abc defgh ijkl mnop"
                                                                    << "abc defg|h <div></div>ijkl mnop";
        QTest::newRow("runs go on through inline tags") << "<b>abcdef</b>ghij"
                                                        << "<b>abcd|ef</b>gh|ij";
        QTest::newRow("a reference is one character") << "ab&amp;cdefg&#x202E;h"
                                                      << "ab&amp;c|defg|&#x202E;h";
        QTest::newRow("characters beyond 16 bits are not split")
            << QStringLiteral("x\U0001F600\U0001F600\U0001F600\U0001F600y")
            << QStringLiteral("x\U0001F600\U0001F600\U0001F600|\U0001F600y");
        // A line break costs a line: here it counts for more than the whole bound.
        QTest::newRow("a line break counts as a line of text") << "a<br>b<br>c"
                                                               << "a<br><div></div>b<br><div></div>c";
        QTest::newRow("blocks end it")
            << "<p>abcdefgh</p><p>ijklmn</p><ul><li>abcdefghijklmn</li></ul>"
            << "<p>abcd|efgh</p><p>ijkl|mn</p><ul><li>abcd|efgh|ijkl<div></div>mn</li></ul>";
        QTest::newRow("blanks that show as one count once")
            << "a  b   c    d     e      f       g"
            << "a  b   c    d     e <div></div>     f       g";
        QTest::newRow("each preformatted line is a paragraph") << "<pre>abcdefgh\nabcdefgh</pre>"
                                                               << "<pre>abcd|efgh\nabcd|efgh</pre>";
    }
    void paragraphsAndRunsAreBounded()
    {
        QFETCH(QString, page);
        QFETCH(QString, expected);
        PageLimits limits;
        limits.MaxParagraph = 10;
        limits.MaxUnbrokenRun = 4;
        QCOMPARE(BoundedPageHtml(page, limits).replace(QChar(0x200B), QLatin1Char('|')), expected);
    }

    // A plain page: lines are its paragraphs; a long one goes on in a new line where it may break.
    void plainPagesAreBounded()
    {
        PageLimits limits;
        limits.MaxParagraph = 10;
        limits.MaxUnbrokenRun = 4;
        QCOMPARE(BoundedPlainPage(QStringLiteral("abcdefghijklmnop qrs tuv wxyz abc\nabcdefghij"), limits)
                     .replace(QChar(0x200B), QLatin1Char('|')),
                 QStringLiteral("abcd|efgh|ijkl\nmnop qrs tuv \nwxyz abc\nabcd|efgh|ij"));
        limits.MaxParagraph = 100;
        limits.MaxOutput = 12;
        QCOMPARE(BoundedPlainPage(QStringLiteral("ab cd ef gh ij kl"), limits),
                 QStringLiteral("ab cd ef gh \n[The rest of the page is not shown.]"));
    }

    // Text in tables: a paragraph goes on in a new block sooner, and past the page's share of
    // characters in tables the page ends, as past the last cell.
    void tableTextIsBounded()
    {
        PageLimits limits;
        limits.MaxCellParagraph = 4;
        limits.MaxTableText = 12;
        QCOMPARE(
            BoundedPageHtml(QStringLiteral("<p>abcdef gh</p><table><tr><td>abcdef gh</td><td>ijkl "
                                           "mnop</td></tr></table>after"),
                            limits),
            QStringLiteral("<p>abcdef gh</p><table><tr><td>abcdef <div></div>gh</td><td>ijk</td></tr></table>"
                           "<p>[The rest of the page is not shown.]</p>"));
    }

    // Past the last list item of the page the items are left out: their text goes on in the
    // item before, and nothing is lost.
    void listItemsAreBounded()
    {
        PageLimits limits;
        limits.MaxListItems = 2;
        QCOMPARE(BoundedPageHtml(QStringLiteral("<ul><li>a<li>b<li>c</li></ul><ol><li>d</ol>after"), limits),
                 QStringLiteral("<ul><li>a</li><li>bc</li></ul><ol>d</ol>after"));
    }

    // What a table costs to lay out is its grid (every row is filled up to the table's width,
    // and a cell spanning rows pushes the cells below it aside), so the page's tables share a
    // number of grid places: past it a cell loses its spans, and when even a plain cell or a
    // row does not fit, the page ends there.
    void tableGridsAreBounded_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<qint64>("maxGridArea");
        QTest::addColumn<QString>("expected");
        const QString cut = QStringLiteral("<p>[The rest of the page is not shown.]</p>");
        QTest::newRow("spans that would widen past the bound are dropped")
            << "<table><tr><td colspan=4>a</td><td colspan=16>b</td><td>c</td></tr></table>" << qint64(12)
            << "<table><tr><td colspan=\"4\">a</td><td>b</td><td>c</td></tr></table>";
        QTest::newRow("rows filled up to the width end the page")
            << "<table><tr><td colspan=5>a</td></tr><tr><td>b</td></tr><tr><td>c</td></tr></table>after"
            << qint64(12) << "<table><tr><td colspan=\"5\">a</td></tr><tr><td>b</td></tr></table>" + cut;
        QTest::newRow("cells pushed aside by rowspans above")
            << "<table><tr><td rowspan=3>a</td><td rowspan=3>b</td></tr><tr><td colspan=5>c</td></tr></table>"
            << qint64(12)
            << "<table><tr><td rowspan=\"3\">a</td><td rowspan=\"3\">b</td></tr><tr><td>c</td></tr></table>";
        QTest::newRow("the same span without rowspans above fits")
            << "<table><tr><td>a</td><td>b</td></tr><tr><td colspan=5>c</td></tr></table>" << qint64(12)
            << "<table><tr><td>a</td><td>b</td></tr><tr><td colspan=\"5\">c</td></tr></table>";
        QTest::newRow("cells without a row make one")
            << "<table><td colspan=3>a<td colspan=3>b<td>c</table>" << qint64(6)
            << "<table><td colspan=\"3\">a</td><td colspan=\"3\">b</td></table>" + cut;
        QTest::newRow("a nested table's places count twice")
            << "<table><tr><td><table><tr><td colspan=6>x</td></tr></table></td></tr></table>" << qint64(12)
            << "<table><tr><td><table><tr><td>x</td></tr></table></td></tr></table>";
        QTest::newRow("a span written twice counts its wider value")
            << "<table><tr><td colspan=2 colspan=16>a</td></tr></table>" << qint64(12)
            << "<table><tr><td>a</td></tr></table>";
        QTest::newRow("the issue's page at the default bound")
            << "<table>" +
                   QStringLiteral("<tr>%1</tr>")
                       .arg(QStringLiteral("<td rowspan=16 colspan=16>x</td>").repeated(99))
                       .repeated(20) +
                   "</table>"
            << PageLimits().MaxGridArea
            // The first row takes 1,584 columns; the second starts right of them (the cells above
            // reach down into it), so each of its cells costs two rows' worth of columns.
            << "<table><tr>" + QStringLiteral("<td rowspan=\"16\" colspan=\"16\">x</td>").repeated(99) +
                   "</tr><tr>" + QStringLiteral("<td rowspan=\"16\" colspan=\"16\">x</td>").repeated(26) +
                   "</tr></table>" + cut;
    }
    void tableGridsAreBounded()
    {
        QFETCH(QString, page);
        QFETCH(qint64, maxGridArea);
        QFETCH(QString, expected);
        PageLimits limits;
        limits.MaxGridArea = maxGridArea;
        QCOMPARE(BoundedPageHtml(page, limits), expected);
    }

    // The pages that froze the window, and others made to cost the most that the rewriting
    // lets through, are laid out whole in the real window. Their time and the peak memory are
    // printed for the record; what is checked is the grid that the layout has to walk. The
    // ceiling only guards against a hang.
    void spannedTablesLayOutQuickly_data()
    {
        QTest::addColumn<QByteArray>("page");
        const auto cells = [](int rows, int perRow, const QByteArray& cell) {
            return "<table>" + ("<tr>" + cell.repeated(perRow) + "</tr>").repeated(rows) + "</table>";
        };
        const QByteArray spanned = "<td rowspan=16 colspan=16>x</td>";
        QTest::newRow("20 rows of 99 cells 16 by 16") << cells(20, 99, spanned);
        QTest::newRow("100 rows of 19 cells 16 by 16") << cells(100, 19, spanned);
        QTest::newRow("1,000 rows of one cell 16 by 16") << cells(1000, 1, spanned);
        QTest::newRow("rowspans only") << cells(20, 99, "<td rowspan=16>x</td>");
        QTest::newRow("colspans only") << cells(20, 99, "<td colspan=16>x</td>");
        QTest::newRow("ragged rows") << "<table><tr>" + QByteArray("<td>x</td>").repeated(1000) + "</tr>" +
                                            QByteArray("<tr><td>x</td></tr>").repeated(999) + "</table>";
        QTest::newRow("plain cells up to the cell limit") << cells(45, 44, "<td>x</td>");
        QTest::newRow("a full table three tables deep") << "<table><tr><td><table><tr><td>" +
                                                               cells(45, 44, "<td>x</td>") +
                                                               "</td></tr></table></td></tr></table>";
        QTest::newRow("many small spanned tables")
            << cells(1, 2, "<td rowspan=16 colspan=16>x</td>").repeated(500);
    }
    void spannedTablesLayOutQuickly()
    {
        QFETCH(QByteArray, page);
        FakeServer server(httpReply("200 OK", "Content-Type: text/html\r\n", page));
        QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
        if (clearRefs.open(QIODevice::WriteOnly))
            clearRefs.write("5"); // the peak starts again here
        clearRefs.close();
        const qint64 rssBefore = procStatusKiB("VmRSS:");
        QElapsedTimer clock;
        clock.start();
        const double cpuBefore = cpuMilliseconds();
        QPointer<Frm_UpdateCheck> w = new Frm_UpdateCheck(nullptr, server.base());
        w->show();
        QVERIFY(waitForCheck(*w));
        const QSizeF size = w->WebBrowser->document()->documentLayout()->documentSize();
        QCoreApplication::processEvents(); // and painted
        const qint64 ms = clock.elapsed();
        const double cpuMs = cpuMilliseconds() - cpuBefore;
        const qint64 area = gridArea(w->WebBrowser->document()->rootFrame());
        qInfo("%d bytes: laid out in %lld ms (%.0f ms of processor time), peak memory +%lld KiB, "
              "grid places %lld, %.0f x %.0f",
              int(page.size()), ms, cpuMs, procStatusKiB("VmHWM:") - rssBefore, area, size.width(),
              size.height());
        QCOMPARE(w->statusHistory(), (QStringList{Downloading, DownloadComplete, DocumentComplete}));
        QVERIFY(w->WebBrowser->toPlainText().contains(QLatin1Char('x')));
        QVERIFY2(area <= PageLimits().MaxGridArea, qPrintable(QString::number(area)));
        QVERIFY2(ms < 5000, qPrintable(QString::number(ms)));
        delete w;
    }

    // Text that the layout pays for by the square of a paragraph's length, an unbroken run's
    // length or a list's items, and the server's own reason phrase on the error page: each is
    // laid out whole in the real window within the page's bounds, which is what is checked
    // here; the time and the longest the window did not answer are printed for the record, the
    // ceiling only guards against a hang.
    void costlyTextIsBoundedInTheWindow_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("shown"); // the page, or else the error page
        QTest::addColumn<QString>("says");
        const QByteArray html = "Content-Type: text/html; charset=utf-8\r\n";
        const QByteArray scripts = QString(QStringLiteral("a\u0628")).repeated(65000).toUtf8();
        QTest::newRow("a paragraph changing script at every character")
            << httpReply("200 OK", html, "<p>" + scripts + "</p>") << true << QStringLiteral("a\u0628a");
        QTest::newRow("Latin and Hebrew")
            << httpReply("200 OK", html,
                         "<p>" + QString(QStringLiteral("a\u05D0")).repeated(65000).toUtf8() + "</p>")
            << true << QStringLiteral("a\u05D0a");
        QTest::newRow("the same as plain text")
            << httpReply("200 OK", "Content-Type: text/plain; charset=utf-8\r\n", scripts) << true
            << QStringLiteral("a\u0628a");
        QTest::newRow("lines broken only by <br>")
            << httpReply("200 OK", html, "<p>" + (scripts.left(1200) + "<br>").repeated(100) + "</p>") << true
            << QStringLiteral("a\u0628a");
        QTest::newRow("13,000 list items")
            << httpReply("200 OK", html, "<ul>" + QByteArray("<li>item</li>").repeated(13000) + "</ul>")
            << true << QStringLiteral("item");
        QTest::newRow("an unbroken 140 K word")
            << httpReply("200 OK", html, "<p>" + QByteArray(140000, 'w') + "</p>") << true
            << QStringLiteral("www");
        QTest::newRow("30,000 short lines")
            << httpReply("200 OK", html, scripts.left(3) + QByteArray("<br>").repeated(30000)) << true
            << QStringLiteral("a\u0628");
        QTest::newRow("2,000 narrow cells changing script")
            << httpReply(
                   "200 OK", html,
                   "<table>" +
                       ("<tr>" + ("<td>" + scripts.left(90) + "</td>").repeated(40) + "</tr>").repeated(50) +
                       "</table>")
            << true << QStringLiteral("a\u0628a");
        // The longest the headers' bound lets through; a longer one ends the check as headers
        // that are too long (headersAreBounded).
        QTest::newRow("a 60,000 character reason phrase")
            << httpReply("500 " + QByteArray(60000, 'x'), html, "<p>failed</p>") << false
            << QStringLiteral("xxx...");
        QTest::newRow("a 300,000 character reason phrase")
            << httpReply("500 " + QByteArray(300000, 'x'), html, "<p>failed</p>") << false
            << QStringLiteral("header");
    }
    void costlyTextIsBoundedInTheWindow()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, shown);
        QFETCH(QString, says);
        FakeServer server(reply);
        // The longest the window's events waited: a timer that should fire every 10 ms.
        QElapsedTimer sinceTick;
        qint64 longestStall = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this,
                [&] { longestStall = qMax(longestStall, sinceTick.restart()); });
        QElapsedTimer clock;
        clock.start();
        sinceTick.start();
        ticker.start(10);
        QPointer<Frm_UpdateCheck> w = new Frm_UpdateCheck(nullptr, server.base());
        w->show();
        QVERIFY(waitForCheck(*w));
        const QSizeF size = w->WebBrowser->document()->documentLayout()->documentSize();
        QCoreApplication::processEvents(); // and painted
        const qint64 ms = clock.elapsed();
        ticker.stop();
        longestStall = qMax(longestStall, sinceTick.elapsed());

        const PageLimits limits;
        int longestBlock = 0;
        int longestRun = 0;
        int listItems = 0;
        int tableText = 0;
        for (QTextBlock b = w->WebBrowser->document()->begin(); b.isValid(); b = b.next()) {
            longestBlock = qMax(longestBlock, b.length());
            if (QTextCursor(b).currentTable())
                tableText += b.length() - 1;
            listItems += b.textList() ? 1 : 0;
            int run = 0;
            for (const QChar c : b.text()) {
                run = c.isSpace() || c == QChar(0x200B) || c == QChar::LineSeparator ? 0 : run + 1;
                longestRun = qMax(longestRun, run);
            }
        }
        qInfo("laid out in %lld ms, the window waited at most %lld ms; longest paragraph %d, longest "
              "unbroken run %d, %d list items, %.0f x %.0f",
              ms, longestStall, longestBlock, longestRun, listItems, size.width(), size.height());
        QCOMPARE(w->statusHistory(), shown ? (QStringList{Downloading, DownloadComplete, DocumentComplete})
                                           : (QStringList{Downloading, NavigateError}));
        const QString page = w->WebBrowser->toPlainText();
        QVERIFY2(page.contains(says), qPrintable(page.left(200)));
        // A paragraph goes on in a new block at its next place to break after the bound.
        QVERIFY2(longestBlock <= limits.MaxParagraph + 2 * limits.MaxUnbrokenRun,
                 qPrintable(QString::number(longestBlock)));
        QVERIFY2(longestRun <= (shown ? limits.MaxUnbrokenRun : longestBlock),
                 qPrintable(QString::number(longestRun)));
        QVERIFY2(listItems <= limits.MaxListItems, qPrintable(QString::number(listItems)));
        // The invisible breaks are counted here too.
        QVERIFY2(tableText <= limits.MaxTableText + limits.MaxTableText / limits.MaxUnbrokenRun + 1,
                 qPrintable(QString::number(tableText)));
        if (!shown)
            QVERIFY2(page.size() < 2000, qPrintable(QString::number(page.size())));
        QVERIFY2(ms < 5000, qPrintable(QString::number(ms)));
        QVERIFY2(longestStall < 5000, qPrintable(QString::number(longestStall)));
        delete w;
    }

    // A server that sends a byte now and then is never silent long enough for the transfer's
    // time-out: the whole check has a limit of its own and fails as against a silent server.
    void tricklingServerIsStoppedAtTheLimit_data()
    {
        QTest::addColumn<QByteArray>("start"); // sent at once, then a byte every 100 ms
        QTest::newRow("the page trickles")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 100000\r\n\r\n<p>");
        QTest::newRow("the headers trickle") << QByteArray("HTTP/1.1 200 OK\r\nX-Slow: ");
    }
    void tricklingServerIsStoppedAtTheLimit()
    {
        QFETCH(QByteArray, start);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QPointer<QTcpSocket> peer;
        QTimer drip;
        connect(&server, &QTcpServer::newConnection, this, [&] {
            peer = server.nextPendingConnection();
            connect(peer, &QTcpSocket::readyRead, peer, [&] {
                if (peer->readAll().contains("\r\n\r\n") && !drip.isActive()) {
                    peer->write(start);
                    drip.start(100);
                }
            });
        });
        connect(&drip, &QTimer::timeout, this, [&] {
            if (peer)
                peer->write("a");
        });

        QPointer<Frm_UpdateCheck> w =
            new Frm_UpdateCheck(nullptr, QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()));
        w->setCheckTimeLimit(1500);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(waitForCheck(*w));
        const qint64 ms = clock.elapsed();
        QCOMPARE(w->statusHistory(), (QStringList{Downloading, NavigateError}));
        QVERIFY2(w->WebBrowser->toPlainText().contains(QStringLiteral("did not arrive within 1.5 seconds")),
                 qPrintable(w->WebBrowser->toPlainText()));
        QVERIFY2(ms >= 1400, qPrintable(QString::number(ms)));
        // The window has let go of the server.
        QTRY_VERIFY(!peer || peer->state() == QAbstractSocket::UnconnectedState);
        delete w;
    }

    // A check that has ended is not failed later by its limit.
    void limitEndsWithTheCheck()
    {
        FakeServer server(httpReply("200 OK", "Content-Type: text/plain\r\n", "up to date"));
        Frm_UpdateCheck w(nullptr, server.base());
        w.setCheckTimeLimit(300);
        QVERIFY(waitForCheck(w));
        QTest::qWait(600);
        QCOMPARE(w.statusHistory(), (QStringList{Downloading, DownloadComplete, DocumentComplete}));
    }

    // The offered file is named by what the server says it is, never by the host; the status
    // says that nothing is being fetched.
    void offeredFileIsNamed_data()
    {
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<QByteArray>("redirectTo"); // empty: the offer is the update page's reply
        QTest::addColumn<QString>("said");
        const QByteArray binary = "Content-Type: application/octet-stream\r\n";
        const auto offers = [](const QString& name) {
            return QStringLiteral("The update page offers the file %1.").arg(name);
        };
        QTest::newRow("filename= without quotes")
            << QByteArray(
                   "Content-Type: text/html\r\nContent-Disposition: attachment; filename=setup.exe\r\n")
            << QByteArray() << offers(QStringLiteral("setup.exe"));
        QTest::newRow("quoted, with a blank and a semicolon")
            << binary + "Content-Disposition: attachment; filename=\"new setup; 2.exe\"\r\n"
            << QByteArray() << offers(QStringLiteral("new setup; 2.exe"));
        QTest::newRow("filename* before filename, shown visibly")
            << binary + "Content-Disposition: attachment; filename=\"plain.exe\"; "
                        "filename*=UTF-8''t%C3%A4rvelon%20%E2%80%AEexe.zip\r\n"
            << QByteArray() << offers(QStringLiteral("t\u00e4rvelon <U+202E>exe.zip"));
        QTest::newRow("filename* in Latin-1")
            << binary + "Content-Disposition: attachment; filename*=ISO-8859-1'de'%E4nderung.bin\r\n"
            << QByteArray() << offers(QStringLiteral("\u00e4nderung.bin"));
        QTest::newRow("filename* of another charset gives way")
            << binary +
                   "Content-Disposition: attachment; filename*=KOI8-R''%C1.bin; filename=\"fallback.bin\"\r\n"
            << QByteArray() << offers(QStringLiteral("fallback.bin"));
        QTest::newRow("folders left out, invisible characters shown")
            << binary + "Content-Disposition: attachment; "
                        "filename=\"..\\\\..\\\\evil\\\\\xE3\x85\xA4run\tx.sh\"\r\n"
            << QByteArray() << offers(QStringLiteral("<U+3164>run<U+0009>x.sh"));
        QTest::newRow("the address's last segment")
            << QByteArray("Location: /get/tarvelon-2.1.tar.gz\r\n") << QByteArray("/get/tarvelon-2.1.tar.gz")
            << offers(QStringLiteral("tarvelon-2.1.tar.gz"));
        // A name longer than 255 characters keeps its extension and shows where it was cut.
        const auto named = [&binary](const QString& name) {
            return binary + "Content-Disposition: attachment; filename=\"" + name.toUtf8() + "\"\r\n";
        };
        const QString n(300, QLatin1Char('n'));
        const QString cut = QStringLiteral("\u2026");
        QTest::newRow("255 characters, whole") << named(n.left(251) + QStringLiteral(".exe")) << QByteArray()
                                               << offers(n.left(251) + QStringLiteral(".exe"));
        QTest::newRow("long, with an extension") << named(n + QStringLiteral(".exe")) << QByteArray()
                                                 << offers(n.left(250) + cut + QStringLiteral(".exe"));
        QTest::newRow("long, with .tar.gz") << named(n + QStringLiteral(".Tar.gz")) << QByteArray()
                                            << offers(n.left(247) + cut + QStringLiteral(".Tar.gz"));
        QTest::newRow("long, without an extension")
            << named(n + QStringLiteral(".") + n.left(40)) << QByteArray() << offers(n.left(254) + cut);
        const QString face = QStringLiteral("\U0001F600");
        QTest::newRow("long, cut beside a character outside the basic plane")
            << named(QStringLiteral("x") + face.repeated(150) + QStringLiteral(".bin")) << QByteArray()
            << offers(QStringLiteral("x") + face.repeated(124) + cut + QStringLiteral(".bin"));
        QTest::newRow("no name anywhere") << binary + "Content-Disposition: attachment; filename=\"..\"\r\n"
                                          << QByteArray() << QStringLiteral("The update page offers a file.");
    }
    void offeredFileIsNamed()
    {
        QFETCH(QByteArray, headers);
        QFETCH(QByteArray, redirectTo);
        QFETCH(QString, said);
        FakeServer server(redirectTo.isEmpty() ? httpReply("200 OK", headers, QByteArray(100, '\x7f'))
                                               : httpReply("302 Found", headers, QByteArray()));
        if (!redirectTo.isEmpty())
            server.routes.insert(redirectTo, httpReply("200 OK", "Content-Type: application/octet-stream\r\n",
                                                       QByteArray(100, '\x7f')));
        Frm_UpdateCheck w(nullptr, server.base());
        QVERIFY(waitForCheck(w));
        QTest::qWait(50);
        QCOMPARE(w.statusHistory(), (QStringList{Downloading, FileDownload, FileOffered}));
        QCOMPARE(w.Lbl_Status->text(), FileOffered);
        const QString page = w.WebBrowser->toPlainText();
        QVERIFY2(page.contains(said), qPrintable(page));
        QVERIFY2(!page.contains(QStringLiteral("127.0.0.1")), qPrintable(page));
        QVERIFY(m_shell.opened.isEmpty());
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
                      "<a href=\"/download/new.html\">new</a><img src=\"file:///etc/hostname\">"
                      "<a href=\"file&#58;///etc/passwd\">p</a><a href=\"javascript&#x3a;x\">j</a>"));
        Frm_UpdateCheck w(nullptr, server.base());
        QVERIFY(waitForCheck(w));
        // The page's document holds no link but the web page's.
        QCOMPARE(anchorsOf(*w.WebBrowser->document()), QStringList{QStringLiteral("/download/new.html")});
        emit w.WebBrowser->anchorClicked(QUrl(QStringLiteral("/download/new.html")));
        emit w.WebBrowser->anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
        emit w.WebBrowser->anchorClicked(QUrl(QStringLiteral("javascript:alert(1)")));
        QCOMPARE(m_shell.opened, QStringList{server.base() + QStringLiteral("/download/new.html")});
        QVERIFY(w.WebBrowser
                    ->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("file:///etc/hostname")))
                    .isNull());
    }

    // The document Qt builds is bounded, not what the page's HTML predicts of it: each shape's
    // built document keeps within every figure's bound, and what it says is still there.
    void builtDocumentIsBounded_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<bool>("plain");
        QTest::addColumn<QString>("says");
        for (const Shape& shape : costlyShapes())
            QTest::newRow(shape.name) << shape.page << shape.plain << shape.says;
    }
    void builtDocumentIsBounded()
    {
        QFETCH(QByteArray, page);
        QFETCH(bool, plain);
        QFETCH(QString, says);
        std::unique_ptr<QTextDocument> doc(
            BuildPageDocument(QString::fromUtf8(page), plain, QFont(), nullptr));
        const PageFigures f = MeasurePageDocument(*doc);
        qInfo("lines %d, paragraph %d, cell paragraph %d, run %d, list items %d, table text %d, margins %.0f",
              f.lines, f.longestParagraph, f.longestCellParagraph, f.longestRun, f.listItems, f.tableText,
              f.widestMargins);
        verifyWithinBounds(f);
        QVERIFY(doc->toPlainText().contains(says));
    }

    // Bounding a built document on its own: a page past its last line ends there with the line
    // that says so, before the table that holds that line; past the share of text in tables the
    // cells from there on are emptied; the items past the last one leave their list and keep
    // their text; nested quotes keep a usable column and still show as quotes.
    void builtDocumentIsCutWhereItsFiguresEnd()
    {
        const QString note = QStringLiteral("[The rest of the page is not shown.]");
        PageLimits limits;
        limits.MaxLines = 10;
        limits.MaxListItems = 3;
        limits.MaxTableText = 6;
        const auto bounded = [&limits](const QString& html) {
            auto doc = std::make_unique<QTextDocument>();
            doc->setHtml(html);
            BoundPageDocument(doc.get(), limits);
            return doc;
        };
        auto doc = bounded(
            QStringLiteral("<pre>1&#10;2&#10;3&#10;4&#10;5&#10;6&#10;7&#10;8&#10;9&#10;10&#10;11</pre>"));
        QCOMPARE(doc->toPlainText(), QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n") + note);
        doc = bounded(QStringLiteral("<p>a<br>b<br>c</p>").repeated(4));
        QCOMPARE(doc->toPlainText(), QStringLiteral("a\nb\nc\n").repeated(3) + note); // <br> shows as \n here
        doc = bounded(QStringLiteral("<p>before</p><table><tr><td>a</td></tr>") +
                      QStringLiteral("<tr><td>b</td></tr>").repeated(12) + QStringLiteral("</table>after"));
        QCOMPARE(doc->toPlainText(), QStringLiteral("before\n") + note);
        QCOMPARE(doc->rootFrame()->childFrames().size(), 0);
        doc =
            bounded(QStringLiteral("<table><tr><td>abc</td><td>def</td></tr><tr><td>ghi</td><td>jkl</td></tr>"
                                   "</table>after"));
        // (Qt puts an empty block before a table that starts the page.)
        QCOMPARE(doc->toPlainText(), QStringLiteral("\nabc\ndef\n\n\n") + note);
        QCOMPARE(MeasurePageDocument(*doc).tableText, 6);
        doc = bounded(QStringLiteral("<ol><li>a<li>b<li>c<li>d<li>e</ol>"));
        QCOMPARE(doc->toPlainText(), QStringLiteral("a\nb\nc\nd\ne"));
        QCOMPARE(MeasurePageDocument(*doc).listItems, 3);
        doc = bounded(QStringLiteral("<blockquote>").repeated(7) + QStringLiteral("<p>deep</p>"));
        QVERIFY(MeasurePageDocument(*doc).widestMargins <= limits.MaxMargins);
        QVERIFY(MeasurePageDocument(*doc).widestMargins >= 40);
        // A long paragraph goes on in a new block at a blank; a long run gets invisible breaks,
        // but never inside a character that a mark or a joiner makes of several.
        limits.MaxParagraph = 10;
        limits.MaxUnbrokenRun = 4;
        doc = bounded(QStringLiteral("<p>abc defgh ijklmnopq</p>"));
        QCOMPARE(doc->toPlainText().replace(QChar(0x200B), QLatin1Char('|')),
                 QStringLiteral("abc defg|h \nijkl|mnop|q"));
        doc = bounded(QStringLiteral("<p>abce\u0301\u0301fg</p>"));
        QCOMPARE(doc->toPlainText().replace(QChar(0x200B), QLatin1Char('|')),
                 QStringLiteral("abce\u0301\u0301|fg"));
        // Halves of surrogate pairs without their other half are no pair to keep together.
        doc = bounded(QStringLiteral("<p>") + QString(40, QChar(0xDC00)) + QStringLiteral("</p>"));
        QVERIFY2(MeasurePageDocument(*doc).longestRun <= 2 * limits.MaxUnbrokenRun + 1,
                 qPrintable(QString::number(MeasurePageDocument(*doc).longestRun)));
    }

    // Through the real window, with its events watched every 20 ms: each shape is shown, laid
    // out whole, and the window never works for half a second without answering its events.
    void costlyShapesKeepTheWindowAnswering_data() { builtDocumentIsBounded_data(); }
    void costlyShapesKeepTheWindowAnswering()
    {
        QFETCH(QByteArray, page);
        QFETCH(bool, plain);
        QFETCH(QString, says);
        FakeServer server(httpReply("200 OK",
                                    plain ? "Content-Type: text/plain; charset=utf-8\r\n"
                                          : "Content-Type: text/html; charset=utf-8\r\n",
                                    page));
        // Between two ticks the window's thread works for how long, and how long passes on the
        // clock. The bound is on the work: on a machine loaded with other builds (20 jobs on 8
        // cores) the clock ran three to five times as long for the same pages.
        QElapsedTimer sinceTick;
        qint64 longestStall = 0;
        double longestWork = 0;
        double workAtTick = threadCpuMilliseconds();
        const auto tick = [&] {
            longestStall = qMax(longestStall, sinceTick.restart());
            const double now = threadCpuMilliseconds();
            longestWork = qMax(longestWork, now - workAtTick);
            workAtTick = now;
        };
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, tick);
        QPointer<Frm_UpdateCheck> w = new Frm_UpdateCheck(nullptr, server.base());
        w->show();
        sinceTick.start();
        workAtTick = threadCpuMilliseconds();
        ticker.start(20);
        QVERIFY(waitForCheck(*w));
        // The whole page laid out, not only what the first screen shows, and painted.
        w->WebBrowser->document()->documentLayout()->documentSize();
        QTest::qWait(40);
        ticker.stop();
        tick();
        qInfo("the window was still for at most %.0f ms of its thread's work (%lld ms on the clock)",
              longestWork, longestStall);
        QCOMPARE(w->statusHistory(), (QStringList{Downloading, DownloadComplete, DocumentComplete}));
        QVERIFY(w->WebBrowser->toPlainText().contains(says));
        verifyWithinBounds(MeasurePageDocument(*w->WebBrowser->document()));
        QVERIFY2(longestWork < 500, qPrintable(QString::number(longestWork)));
        delete w;
    }

    // A page whose server names no charset is read in the one its byte order mark names.
    void byteOrderMarkNamesTheCharset_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        const QString page = QStringLiteral("<p>Neu: Grüße \U0001F600</p>");
        const auto utf16 = [&page](bool little) {
            QByteArray out(little ? "\xFF\xFE" : "\xFE\xFF", 2);
            for (const QChar c : page) {
                const char16_t u = c.unicode();
                out.append(char(little ? u & 0xFF : u >> 8));
                out.append(char(little ? u >> 8 : u & 0xFF));
            }
            return out;
        };
        QTest::newRow("UTF-16LE") << utf16(true) << QByteArray("text/html");
        QTest::newRow("UTF-16BE") << utf16(false) << QByteArray("text/html");
        QTest::newRow("UTF-8") << "\xEF\xBB\xBF" + page.toUtf8() << QByteArray("text/html");
        QTest::newRow("UTF-16LE, plain text") << utf16(true) << QByteArray("text/plain");
    }
    void byteOrderMarkNamesTheCharset()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        FakeServer server(httpReply("200 OK", "Content-Type: " + contentType + "\r\n", body));
        Frm_UpdateCheck w(nullptr, server.base());
        QVERIFY(waitForCheck(w));
        QCOMPARE(w.statusHistory(), (QStringList{Downloading, DownloadComplete, DocumentComplete}));
        const QString shown = w.WebBrowser->toPlainText();
        QVERIFY2(shown.contains(QStringLiteral("Neu: Grüße \U0001F600")), qPrintable(shown));
        QCOMPARE(shown.contains(QStringLiteral("<p>")), contentType == "text/plain");
    }

    // A compressed page is inflated as it arrives: a bomb stops at the page limit at once and
    // says so, a damaged one says what is wrong, and an ordinary one is shown.
    void compressedPagesAreBounded_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("says");
        const QByteArray html = "Content-Type: text/html; charset=utf-8\r\n";
        const QByteArray page = "<p>Build 2.1 is out. Grüße</p>";
        QTest::newRow("gzip") << httpReply("200 OK", html + "Content-Encoding: gzip\r\n",
                                           compressed(page, true))
                              << true << QStringLiteral("Build 2.1 is out. Grüße");
        QTest::newRow("deflate") << httpReply("200 OK", html + "Content-Encoding: deflate\r\n",
                                              compressed(page, false))
                                 << true << QStringLiteral("Build 2.1 is out. Grüße");
        QTest::newRow("a bomb of 32 MB of zeros")
            << httpReply("200 OK", html + "Content-Encoding: gzip\r\n",
                         compressed(QByteArray(32 * 1024 * 1024, '\0'), true))
            << false << QStringLiteral("larger than 4194304 bytes once uncompressed");
        QTest::newRow("damaged") << httpReply("200 OK", html + "Content-Encoding: gzip\r\n",
                                              QByteArray("\x1f\x8b\x08\x00garbage that is not deflate", 31))
                                 << false << QStringLiteral("The compressed update page is damaged (");
        QTest::newRow("cut short") << httpReply("200 OK", html + "Content-Encoding: gzip\r\n",
                                                compressed(words(5000), true).left(40))
                                   << false << QStringLiteral("ends before its end");
        QTest::newRow("an unknown compression")
            << httpReply("200 OK", html + "Content-Encoding: br\r\n", "\x0b\x02\x80") << false
            << QStringLiteral("compressed as \"br\"");
    }
    void compressedPagesAreBounded()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, shown);
        QFETCH(QString, says);
        FakeServer server(reply);
        QElapsedTimer clock;
        clock.start();
        Frm_UpdateCheck w(nullptr, server.base());
        QVERIFY(waitForCheck(w));
        const qint64 ms = clock.elapsed();
        QCOMPARE(w.statusHistory(), shown ? (QStringList{Downloading, DownloadComplete, DocumentComplete})
                                          : (QStringList{Downloading, NavigateError}));
        const QString text = w.WebBrowser->toPlainText();
        QVERIFY2(text.contains(says), qPrintable(text));
        QVERIFY2(ms < 5000, qPrintable(QString::number(ms)));
        QVERIFY(server.requestLines.size() == 1);
    }

    // Endless headers, one endless header line, an endless status line: the check ends at once
    // with an error page that says why, the program holds little of them, and the server is left.
    void headersAreBounded_data()
    {
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<QByteArray>("piece"); // sent again and again after the start
        QTest::addColumn<QString>("says");
        QTest::newRow("endless header lines")
            << QByteArray("HTTP/1.1 200 OK\r\n") << "X-Filler: " + QByteArray(100, 'f') + "\r\n"
            << QStringLiteral("lines of headers");
        QTest::newRow("one endless header line") << QByteArray("HTTP/1.1 200 OK\r\nX-Long: ")
                                                 << QByteArray(0x10000, 'l') << QStringLiteral("header");
        QTest::newRow("an endless status line")
            << QByteArray("HTTP/1.1 200 ") << QByteArray(0x10000, 's') << QStringLiteral("header");
    }
    void headersAreBounded()
    {
        QFETCH(QByteArray, start);
        QFETCH(QByteArray, piece);
        QFETCH(QString, says);
        EndlessServer server(start, piece);
        server.begin();
        QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
        if (clearRefs.open(QIODevice::WriteOnly))
            clearRefs.write("5"); // the peak starts again here
        clearRefs.close();
        const qint64 rssBefore = procStatusKiB("VmRSS:");
        QElapsedTimer clock;
        clock.start();
        QPointer<Frm_UpdateCheck> w = new Frm_UpdateCheck(nullptr, server.base());
        QVERIFY(waitForCheck(*w));
        const qint64 ms = clock.elapsed();
        QCOMPARE(w->statusHistory(), (QStringList{Downloading, NavigateError}));
        const QString page = w->WebBrowser->toPlainText();
        QVERIFY2(page.contains(says), qPrintable(page));
        QTRY_VERIFY_WITH_TIMEOUT(server.hungUp(), 5000);
        const qint64 grewKiB = procStatusKiB("VmHWM:") - rssBefore;
        qInfo("ended in %lld ms; the server sent %lld KiB; peak memory grew by %lld KiB", ms,
              server.sent() / 1024, grewKiB);
        QVERIFY2(ms < 5000, qPrintable(QString::number(ms)));
        QVERIFY2(grewKiB < 16 * 1024, qPrintable(QString::number(grewKiB)));
        delete w;
    }

    // A chunk size that no number holds ends the check with an error page, not an empty page.
    void overflowingChunkSizeIsAnError_data()
    {
        QTest::addColumn<QByteArray>("size");
        QTest::newRow("16 hex digits") << QByteArray("FFFFFFFFFFFFFFFF");
        QTest::newRow("41 hex digits") << QByteArray(41, 'f');
        QTest::newRow("not a number") << QByteArray("zz");
    }
    void overflowingChunkSizeIsAnError()
    {
        QFETCH(QByteArray, size);
        FakeServer server("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nTransfer-Encoding: chunked\r\n"
                          "Connection: close\r\n\r\n" +
                          size + "\r\n<p>page</p>\r\n0\r\n\r\n");
        Frm_UpdateCheck w(nullptr, server.base());
        QVERIFY(waitForCheck(w));
        QCOMPARE(w.statusHistory(), (QStringList{Downloading, NavigateError}));
        const QString page = w.WebBrowser->toPlainText();
        QVERIFY2(page.contains(QStringLiteral("chunk")), qPrintable(page));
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
