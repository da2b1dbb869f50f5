#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QUrl>

#include <atomic>
#include <memory>

namespace tvl {

// One GET of a web page, by libcurl in a thread of its own, within bounds on everything the
// server sends: the status line and headers (Qt's own network reads a header line of any
// length into memory: one endless line grew the program by over 600 MB), the body's bytes, and
// the framing of a chunked body (a chunk size too large for any number is an error, not an
// empty page). Redirects are followed up to a few, never from https to http. The body arrives
// as the server sent it, compressed or not.
//
// Signals come on the thread that made the object; after abort() or the destruction of the
// object none comes any more, and the thread ends by itself soon after.
class PageFetch : public QObject {
    Q_OBJECT
public:
    struct Limits {
        qint64 MaxHeaderBytes = 64 * 1024; // the status line and all header lines of one answer
        int MaxHeaderLines = 200;
        qint64 MaxBodyBytes = 4 * 1024 * 1024;
        int ConnectSeconds = 30;
        int SilenceSeconds = 30; // with nothing at all arriving
        int MaxRedirects = 10;
    };
    using Headers = QList<QPair<QByteArray, QByteArray>>; // names in lower case, in order

    explicit PageFetch(QObject* parent = nullptr);
    ~PageFetch() override;

    // Starts the request; one per object.
    void start(const QUrl& url, const QByteArray& userAgent, const Limits& limits);
    void abort();

    // Value of the first header of that (lower-case) name.
    static QByteArray header(const Headers& headers, const QByteArray& name);

    // What the transfer's thread shares with the object (whether it is still wanted).
    struct Shared;

signals:
    // The final answer's status line and headers (redirects already followed).
    void headersReady(int status, const QByteArray& reason, const PageFetch::Headers& headers,
                      const QUrl& url);
    void dataReady(const QByteArray& data);
    // The end: an empty error when the whole body arrived, else what went wrong (never empty).
    // bodyTooLong: ended because the body passed MaxBodyBytes.
    void finished(const QString& error, bool bodyTooLong);

private:
    std::shared_ptr<Shared> m_shared;
    QPointer<QObject> m_relay;
};

} // namespace tvl
