/*
 * Runs one HTTP GET with libcurl on a thread of its own and hands what arrives back to the
 * starting thread as signals. start() makes a Relay on the calling thread, connects its signals to
 * the object's own, and starts a thread whose Transfer sets up curl. curl's callbacks check
 * limits, emit headers and body pieces through the Relay, and run() ends with one finished()
 * unless the fetch was cancelled. The only state the two sides share is the atomic cancelled flag:
 * abort() sets it and disconnects the relay, and each callback that sees it makes curl stop. The
 * relay and the thread delete themselves once the thread finishes.
 */
#include "PageFetch.h"

#include <QThread>

#include <curl/curl.h>

#include <mutex>

namespace tvl {

namespace {

// Carries the transfer's signals from its thread. It lives on the thread that started the
// transfer and is deleted there once the transfer's thread has ended, so it is there for every
// signal the thread sends.
class Relay : public QObject {
    Q_OBJECT
signals:
    void headersReady(int status, const QByteArray& reason, const tvl::PageFetch::Headers& headers,
                      const QUrl& url);
    void dataReady(const QByteArray& data);
    void finished(const QString& error, bool bodyTooLong);
};

// Tells a followed redirect's blank line from the end of the page's own headers.
bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

// Held through shared_ptr by both the object and the thread's lambda, so it outlives whichever
// ends first; atomic because it is written on the object's thread and read in curl's callbacks.
struct PageFetch::Shared {
    std::atomic<bool> cancelled{false};
};

namespace {

// What one transfer has seen so far; lives on its thread.
struct Transfer {
    CURL* curl = nullptr;
    PageFetch::Limits limits;
    std::shared_ptr<PageFetch::Shared> shared;
    // Stays valid for all of run(): it is deleted only after the thread has finished.
    Relay* relay = nullptr;
    // The answer being read (each redirect brings one).
    int status = 0;
    QByteArray reason;
    PageFetch::Headers headers;
    // This and headerLines restart at each status line, so the limits apply to each answer
    // separately.
    qint64 headerBytes = 0;
    int headerLines = 0;
    // Set once the final answer's headers were emitted; it gates the body in onData and changes
    // the wording of the errors after perform.
    bool headersSent = false;
    QString headerError;
    qint64 bodyBytes = 0;
    bool bodyTooLong = false;

    // curl calls this once per header line, including each status line and the blank line that
    // ends an answer; any return other than n makes curl abort the transfer.
    static size_t onHeader(char* data, size_t size, size_t count, void* user)
    {
        auto* t = static_cast<Transfer*>(user);
        const size_t n = size * count;
        if (t->shared->cancelled)
            return 0;
        const QByteArray line = QByteArray(data, qsizetype(n)).trimmed();
        if (line.startsWith("HTTP/")) {
            // A new answer: after a redirect, or after "100 Continue".
            t->headers.clear();
            t->headerBytes = 0;
            t->headerLines = 0;
            // Example: "HTTP/1.1 404 Not Found" gives status 404; the second space is at 12, so
            // reason is "Not Found". "HTTP/2 200" has no second space and an empty reason.
            const QList<QByteArray> parts = line.split(' ');
            t->status = parts.value(1).toInt();
            const qsizetype reasonAt = line.indexOf(' ', line.indexOf(' ') + 1);
            t->reason = reasonAt < 0 ? QByteArray() : line.mid(reasonAt + 1);
        }
        t->headerBytes += qint64(n);
        // The status line and the closing blank line count toward both limits.
        if (t->headerBytes > t->limits.MaxHeaderBytes || ++t->headerLines > t->limits.MaxHeaderLines) {
            t->headerError =
                QStringLiteral("The update server's answer has more than %1 bytes or %2 lines of "
                               "headers.")
                    .arg(t->limits.MaxHeaderBytes)
                    .arg(t->limits.MaxHeaderLines);
            return 0;
        }
        if (!line.isEmpty() && !line.startsWith("HTTP/")) {
            const qsizetype colon = line.indexOf(':');
            // A line without a name before ':' is dropped but still counted.
            if (colon > 0)
                t->headers.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
            return n;
        }
        if (!line.isEmpty())
            return n;
        // The end of an answer's headers. Interim answers and redirects that are followed are
        // not the page's.
        if (t->status >= 100 && t->status < 200)
            return n;
        // A redirect without Location is not followed, so its headers and body are the page's.
        if (isRedirect(t->status) && !PageFetch::header(t->headers, "location").isEmpty())
            return n;
        // The address after every redirect followed.
        char* effective = nullptr;
        curl_easy_getinfo(t->curl, CURLINFO_EFFECTIVE_URL, &effective);
        t->headersSent = true;
        emit t->relay->headersReady(t->status, t->reason, t->headers,
                                    QUrl(QString::fromUtf8(effective ? effective : "")));
        return n;
    }

    // Content decoding is off, so MaxBodyBytes counts the bytes as sent, compressed or not.
    static size_t onData(char* data, size_t size, size_t count, void* user)
    {
        auto* t = static_cast<Transfer*>(user);
        const size_t n = size * count;
        if (t->shared->cancelled)
            return 0;
        // The body of a redirect that is followed is nobody's.
        if (!t->headersSent)
            return n;
        t->bodyBytes += qint64(n);
        if (t->bodyBytes > t->limits.MaxBodyBytes) {
            t->bodyTooLong = true;
            return 0;
        }
        emit t->relay->dataReady(QByteArray(data, qsizetype(n)));
        return n;
    }

    // Lets a cancel stop curl during silences, when neither of the other callbacks is called.
    static int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        return static_cast<Transfer*>(user)->shared->cancelled ? 1 : 0;
    }

    void run(const QUrl& url, const QByteArray& userAgent)
    {
        curl = curl_easy_init();
        if (!curl) {
            emit relay->finished(QStringLiteral("The network could not be started."), false);
            return;
        }
        // curl writes its message here during perform, so it must live until the checks below.
        char errors[CURL_ERROR_SIZE] = {};
        const QByteArray address = url.toEncoded();
        const bool secure = url.scheme() == QLatin1String("https");
        curl_slist* requestHeaders = curl_slist_append(nullptr, "Accept-Encoding: gzip, deflate");
        curl_easy_setopt(curl, CURLOPT_URL, address.constData());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        // Never from a secure page to one that is not.
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
        // The update server is reached directly, whatever proxy the environment names.
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, long(limits.MaxRedirects));
        curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent.constData());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, requestHeaders);
        // The body comes as sent: the window inflates it within its own limit.
        curl_easy_setopt(curl, CURLOPT_HTTP_CONTENT_DECODING, 0L);
        // Lets curl refuse early a body whose announced size is already too large; onData bounds
        // the rest.
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(limits.MaxBodyBytes));
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(limits.ConnectSeconds));
        // Less than one byte a second for SilenceSeconds ends the transfer.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(limits.SilenceSeconds));
        // Keeps curl's timeouts from using signals, as is needed outside the main thread.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errors);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Transfer::onData);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
        // Without this the transfer-info callback is never called.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
        const CURLcode result = curl_easy_perform(curl);
        // The handle is cleaned up before the header list it refers to is freed.
        curl_easy_cleanup(curl);
        curl_slist_free_all(requestHeaders);
        // After abort nothing is emitted at all.
        if (shared->cancelled)
            return;
        // These checks come before the generic error because the callbacks' returning 0 surfaces
        // as a plain write error.
        if (bodyTooLong || result == CURLE_FILESIZE_EXCEEDED) {
            emit relay->finished(
                QStringLiteral("The update page is larger than %1 bytes.").arg(limits.MaxBodyBytes), true);
        } else if (!headerError.isEmpty()) {
            emit relay->finished(headerError, false);
        } else if (result == CURLE_OUT_OF_MEMORY && !headersSent) {
            // libcurl holds one line of the headers at a time, up to its own limit.
            emit relay->finished(
                QStringLiteral("The update server's answer has a status or header line longer "
                               "than %1 bytes.")
                    .arg(CURL_MAX_HTTP_HEADER),
                false);
        } else if (result != CURLE_OK) {
            // curl's own detailed message when it wrote one, else the text for the code.
            const QString reason =
                QString::fromUtf8(errors[0] ? errors : curl_easy_strerror(result)).trimmed();
            emit relay->finished(
                headersSent ? reason
                            : QStringLiteral("The update server's answer could not be read: ") + reason,
                false);
        } else if (!headersSent) {
            emit relay->finished(QStringLiteral("The update server sent no answer."), false);
        } else {
            emit relay->finished(QString(), false);
        }
    }
};

} // namespace

PageFetch::PageFetch(QObject* parent) : QObject(parent), m_shared(std::make_shared<Shared>()) {}

PageFetch::~PageFetch()
{
    // The thread is not joined: cancelling only makes it stop soon.
    abort();
}

// A linear search with an exact, case-sensitive match; the stored names are lower case, so name
// must be too.
QByteArray PageFetch::header(const Headers& headers, const QByteArray& name)
{
    for (const auto& [n, v] : headers)
        if (n == name)
            return v;
    return {};
}

void PageFetch::start(const QUrl& url, const QByteArray& userAgent, const Limits& limits)
{
    // curl_global_init must run once, before any easy handle exists.
    static std::once_flag curlReady;
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    // Queued connections across threads need the Headers type registered to copy it.
    qRegisterMetaType<tvl::PageFetch::Headers>();
    // Made without a parent on this thread, so the worker's emits are queued to this thread's
    // event loop.
    auto* relay = new Relay;
    connect(relay, &Relay::headersReady, this, &PageFetch::headersReady);
    connect(relay, &Relay::dataReady, this, &PageFetch::dataReady);
    connect(relay, &Relay::finished, this, &PageFetch::finished);
    std::shared_ptr<Shared> shared = m_shared;
    QThread* thread = QThread::create([url, userAgent, limits, shared, relay] {
        Transfer transfer;
        transfer.limits = limits;
        transfer.shared = shared;
        transfer.relay = relay;
        transfer.run(url, userAgent);
    });
    // deleteLater is posted after the relay's queued signals, so every one is delivered before the
    // relay goes.
    connect(thread, &QThread::finished, relay, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // The QPointer turns null once the relay is deleted, so a later abort() does not touch it.
    m_relay = relay;
    thread->start();
}

void PageFetch::abort()
{
    // The flag makes the callbacks stop curl; disconnecting keeps further relay signals from
    // reaching this object.
    m_shared->cancelled = true;
    if (m_relay)
        m_relay->disconnect(this);
}

} // namespace tvl

#include "PageFetch.moc"
