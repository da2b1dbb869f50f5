#include "Frm_UpdateCheck.h"

#include "Shell.h"
#include "SingleInstance.h"
#include "TextCodec.h"
#include "UpdatePage.h"
#include "WebAddresses.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringDecoder>
#include <QTextDocument>
#include <QVBoxLayout>

#include <zlib.h>

namespace tvl {

namespace {

const char* const StatusDownloading = "Downloading...";
const char* const StatusDownloadComplete = "Download Complete";
const char* const StatusDocumentComplete = "Document Complete";
const char* const StatusFileDownload = "Downloading file...";
const char* const StatusNavigateError = "Error navigating!";
// Once the offer is shown nothing is being fetched any more.
const char* const StatusFileOffered = "File offered (not downloaded)";

// A reply that is not a page to show: the server offers it as an attachment, or it is neither
// HTML nor text (an installer, an archive).
bool isFileDownload(const PageFetch::Headers& headers)
{
    const QByteArray disposition = PageFetch::header(headers, "content-disposition").trimmed().toLower();
    if (disposition.startsWith("attachment"))
        return true;
    const QByteArray type = PageFetch::header(headers, "content-type").split(';').first().trimmed().toLower();
    return !type.isEmpty() && type != "text/html" && type != "text/plain" && type != "application/xhtml+xml";
}

QString decodePage(const QByteArray& bytes, const QByteArray& contentType)
{
    QByteArray charset;
    for (const QByteArray& part : contentType.split(';')) {
        const QByteArray p = part.trimmed();
        if (p.toLower().startsWith("charset="))
            charset = p.mid(8).trimmed().replace('"', "");
    }
    // Where the server names no charset, a byte order mark names it (a UTF-16 page has one).
    const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(bytes);
    if (charset.isEmpty() && marked)
        return QStringDecoder(*marked).decode(bytes);
    QStringDecoder decoder(charset.isEmpty() ? "UTF-8" : charset.constData());
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    return decoder.decode(bytes);
}

// The parameters of a Content-Disposition value ("attachment; filename=\"a;b.exe\""), names in
// lower case, values unquoted; the first of a name counts.
QHash<QByteArray, QByteArray> dispositionParameters(const QByteArray& value)
{
    QHash<QByteArray, QByteArray> params;
    const qsizetype n = value.size();
    qsizetype i = value.indexOf(';');
    if (i < 0)
        return params;
    while (i < n) {
        while (i < n && (value.at(i) == ';' || value.at(i) == ' ' || value.at(i) == '\t'))
            ++i;
        const qsizetype nameStart = i;
        while (i < n && value.at(i) != '=' && value.at(i) != ';')
            ++i;
        const QByteArray name = value.mid(nameStart, i - nameStart).trimmed().toLower();
        if (i >= n || value.at(i) != '=')
            continue;
        ++i;
        while (i < n && (value.at(i) == ' ' || value.at(i) == '\t'))
            ++i;
        QByteArray v;
        if (i < n && value.at(i) == '"') {
            for (++i; i < n && value.at(i) != '"'; ++i) {
                if (value.at(i) == '\\' && i + 1 < n)
                    ++i;
                v += value.at(i);
            }
            ++i; // the closing quote
            while (i < n && value.at(i) != ';')
                ++i;
        } else {
            const qsizetype valueStart = i;
            while (i < n && value.at(i) != ';')
                ++i;
            v = value.mid(valueStart, i - valueStart).trimmed();
        }
        if (!name.isEmpty() && !params.contains(name))
            params.insert(name, v);
    }
    return params;
}

// filename*=UTF-8''n%C3%A4me.exe: a charset, a language, the %-encoded name. Empty when the
// charset is neither UTF-8 nor Latin-1 or the bytes are not of it.
QString extendedValue(const QByteArray& value)
{
    const qsizetype first = value.indexOf('\'');
    const qsizetype second = first < 0 ? -1 : value.indexOf('\'', first + 1);
    if (second < 0)
        return {};
    const QByteArray charset = value.left(first).trimmed().toLower();
    const QByteArray bytes = QByteArray::fromPercentEncoding(value.mid(second + 1));
    if (charset == "utf-8") {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8.decode(bytes);
        return utf8.hasError() ? QString() : text;
    }
    if (charset == "iso-8859-1")
        return QString::fromLatin1(bytes);
    return {};
}

// A name of at most MaxName characters. A longer one keeps its extension (".tar" before a last
// one with it) and shows where it was cut by an ellipsis before it; an extension too long to
// leave room for the name is no extension.
QString shortenedName(const QString& name)
{
    constexpr qsizetype MaxName = 255;
    constexpr qsizetype MaxExtension = 32;
    if (name.size() <= MaxName)
        return name;
    const QString mark = QStringLiteral("\u2026");
    qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 4 && QStringView(name).mid(dot - 4, 4).compare(QLatin1String(".tar"), Qt::CaseInsensitive) == 0)
        dot -= 4;
    QString extension;
    if (dot > 0 && name.size() - dot <= MaxExtension)
        extension = name.mid(dot);
    qsizetype keep = MaxName - mark.size() - extension.size();
    // A character outside the basic plane is not split in two.
    if (name.at(keep - 1).isHighSurrogate())
        --keep;
    return name.left(keep) + mark + extension;
}

// A name without the folders a server may put before it.
QString plainName(QString name)
{
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.section(QLatin1Char('/'), -1).trimmed();
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    return shortenedName(name);
}

} // namespace

// A compressed page is inflated here, as it arrives, so that it stops at the page limit: the
// network's own inflating holds the whole page first (512 MB of zeros come in 522 KB).
struct Frm_UpdateCheck::Inflater {
    z_stream stream{};
    bool ready = false;
    bool ended = false;
    Inflater()
    {
        // gzip or zlib, whichever the header shows.
        ready = inflateInit2(&stream, 15 + 32) == Z_OK;
    }
    ~Inflater()
    {
        if (ready)
            inflateEnd(&stream);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Appends what data inflates to until out passes limit; an empty text, or else what is wrong.
    QString inflate(const QByteArray& data, QByteArray* out, qint64 limit)
    {
        if (!ready)
            return QStringLiteral("The compressed update page could not be read.");
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
        stream.avail_in = uInt(data.size());
        char buffer[64 * 1024];
        while (!ended && out->size() <= limit) {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            const int result = ::inflate(&stream, Z_NO_FLUSH);
            out->append(buffer, qsizetype(sizeof buffer - stream.avail_out));
            if (result == Z_STREAM_END)
                ended = true;
            else if (result == Z_BUF_ERROR ||
                     (result == Z_OK && stream.avail_in == 0 && stream.avail_out > 0))
                break; // all of data is used
            else if (result != Z_OK)
                return QStringLiteral("The compressed update page is damaged (%1).")
                    .arg(QString::fromLatin1(stream.msg ? stream.msg : "no more is known"));
        }
        return {};
    }
};

QString OfferedFileName(const QByteArray& contentDisposition, const QUrl& address)
{
    const QHash<QByteArray, QByteArray> params = dispositionParameters(contentDisposition);
    QString name = plainName(extendedValue(params.value("filename*")));
    if (name.isEmpty()) {
        const QByteArray raw = params.value("filename");
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8.decode(raw);
        // Servers that write the name unencoded mostly use UTF-8; older ones Latin-1.
        name = plainName(utf8.hasError() ? QString::fromLatin1(raw) : text);
    }
    if (name.isEmpty())
        name = plainName(address.fileName(QUrl::FullyDecoded));
    return name;
}

QString UpdatePageAddress(const QString& server, const QString& buildVersion)
{
    return server + QStringLiteral("/?site=4_3&checktype=1&program=7&version=") + QStringLiteral("2005") +
           QStringLiteral("&build=") + buildVersion;
}

QVariant UpdatePageView::loadResource(int, const QUrl&)
{
    return {};
}

Frm_UpdateCheck::Frm_UpdateCheck(QWidget* owner, const QString& server) : QDialog(owner)
{
    setObjectName(QStringLiteral("Frm_UpdateCheck"));
    setWindowTitle(QStringLiteral("Update Check"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    m_address = UpdatePageAddress(server.isEmpty() ? makerAddress() : server, BuildVersionText());

    WebBrowser = new UpdatePageView(this);
    WebBrowser->setObjectName(QStringLiteral("WebBrowser"));
    WebBrowser->setOpenLinks(false);
    WebBrowser->setOpenExternalLinks(false);
    Cmb_Check = new QPushButton(QStringLiteral("&Check for update"), this);
    Cmb_Check->setObjectName(QStringLiteral("Cmb_Check"));
    Lbl_Status = new QLabel(this);
    Lbl_Status->setObjectName(QStringLiteral("Lbl_Status"));

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Lbl_Status, 1);
    bottom->addWidget(Cmb_Check);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(WebBrowser, 1);
    layout->addLayout(bottom);
    resize(640, 480);

    m_checkTimer.setSingleShot(true);
    connect(&m_checkTimer, &QTimer::timeout, this, &Frm_UpdateCheck::checkOverTime);
    connect(Cmb_Check, &QPushButton::clicked, this, &Frm_UpdateCheck::Cmb_Check_Click);
    connect(WebBrowser, &QTextBrowser::anchorClicked, this, &Frm_UpdateCheck::linkClicked);

    // The page is asked as soon as the window exists.
    Cmb_Check_Click();
}

Frm_UpdateCheck::~Frm_UpdateCheck()
{
    dropReply();
}

// Nothing of a page that failed or was cut is kept.
void Frm_UpdateCheck::resetTransfer()
{
    m_page.clear();
    m_received = 0;
    m_inflater.reset();
    m_compressed = false;
    m_failure.clear();
}

void Frm_UpdateCheck::Cmb_Check_Click()
{
    navigate(QUrl(m_address, QUrl::StrictMode));
}

void Frm_UpdateCheck::setStatus(const QString& text)
{
    Lbl_Status->setText(text);
    m_history << text;
    emit statusChanged(text);
}

void Frm_UpdateCheck::setCheckTimeLimit(int ms)
{
    m_checkTimeLimit = ms;
    if (m_checkTimer.isActive())
        m_checkTimer.start(ms);
}

void Frm_UpdateCheck::checkOverTime()
{
    // The transfer's own time-out only counts silence; a server that sends a byte now and then
    // is stopped here, and the check fails as with a silent one.
    if (!m_fetch)
        return;
    m_overTime = true;
    finishCheck(QString());
}

void Frm_UpdateCheck::dropReply()
{
    m_checkTimer.stop();
    if (!m_fetch)
        return;
    PageFetch* fetch = m_fetch;
    m_fetch = nullptr;
    fetch->disconnect(this);
    fetch->abort();
    fetch->deleteLater();
}

void Frm_UpdateCheck::navigate(const QUrl& url)
{
    dropReply();
    resetTransfer();
    m_fileOffered = false;
    m_tooLong = false;
    m_overTime = false;
    m_status = 0;
    m_reason.clear();
    m_contentType.clear();
    m_pageUrl = url;
    setStatus(QString::fromLatin1(StatusDownloading));
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))) {
        showErrorPage(QStringLiteral("The address of the update page is not valid."));
        return;
    }
    m_fetch = new PageFetch(this);
    connect(m_fetch, &PageFetch::headersReady, this, &Frm_UpdateCheck::replyMetaData);
    connect(m_fetch, &PageFetch::dataReady, this, &Frm_UpdateCheck::replyData);
    connect(m_fetch, &PageFetch::finished, this, &Frm_UpdateCheck::replyFinished);
    PageFetch::Limits limits;
    limits.MaxBodyBytes = MaxPageBytes;
    m_fetch->start(url, QByteArrayLiteral("Tarvelon/") + BuildVersionText().toUtf8(), limits);
    m_checkTimer.start(m_checkTimeLimit);
}

void Frm_UpdateCheck::replyMetaData(int status, const QByteArray& reason, const PageFetch::Headers& headers,
                                    const QUrl& url)
{
    if (!m_fetch || m_fileOffered)
        return;
    m_status = status;
    m_reason = reason;
    m_pageUrl = url;
    m_contentType = PageFetch::header(headers, "content-type");
    if (status < 200 || status >= 300)
        return;
    if (!isFileDownload(headers)) {
        // A page that says in advance it is too long is not read at all.
        bool known = false;
        const qint64 length = PageFetch::header(headers, "content-length").trimmed().toLongLong(&known);
        if (known && length > MaxPageBytes) {
            m_tooLong = true;
            finishCheck(QString());
            return;
        }
        const QByteArray encoding = PageFetch::header(headers, "content-encoding").trimmed().toLower();
        if (encoding == "gzip" || encoding == "x-gzip" || encoding == "deflate") {
            m_compressed = true;
            m_inflater = std::make_unique<Inflater>();
        } else if (!encoding.isEmpty() && encoding != "identity") {
            m_failure =
                QStringLiteral("The update page is compressed as \"%1\", which this program does not read.")
                    .arg(VisibleText(QString::fromLatin1(encoding.left(40))));
            finishCheck(QString());
        }
        return;
    }
    // Nothing of the file is fetched here. The user is told what is offered and decides: the
    // link hands the address to the desktop's browser, which asks the user again.
    m_fileOffered = true;
    const QByteArray disposition = PageFetch::header(headers, "content-disposition");
    dropReply();
    setStatus(QString::fromLatin1(StatusFileDownload));
    showOfferPage(url, disposition);
    setStatus(QString::fromLatin1(StatusFileOffered));
    emit checkFinished();
}

void Frm_UpdateCheck::showOfferPage(const QUrl& file, const QByteArray& disposition)
{
    m_pageUrl = file;
    const QString name = OfferedFileName(disposition, file);
    const QString what = name.isEmpty() ? QStringLiteral("The update page offers a file.")
                                        : QStringLiteral("The update page offers the file <b>%1</b>.")
                                              .arg(VisibleText(name).toHtmlEscaped());
    WebBrowser->setHtml(
        QStringLiteral("<h3>An update is offered.</h3><p>%1</p><p><a href=\"%2\">Open it in your "
                       "web browser</a></p>")
            .arg(what, file.toString(QUrl::FullyEncoded).toHtmlEscaped()));
}

void Frm_UpdateCheck::replyData(const QByteArray& data)
{
    if (!m_fetch || m_status < 200 || m_status >= 300)
        return;
    m_received += data.size();
    if (m_inflater) {
        m_failure = m_inflater->inflate(data, &m_page, MaxPageBytes);
        if (!m_failure.isEmpty()) {
            finishCheck(QString());
            return;
        }
    } else {
        m_page += data;
    }
    if (m_page.size() > MaxPageBytes || m_received > MaxPageBytes) {
        m_tooLong = true;
        finishCheck(QString());
    }
}

void Frm_UpdateCheck::replyFinished(const QString& error, bool bodyTooLong)
{
    if (!m_fetch)
        return;
    m_tooLong = m_tooLong || bodyTooLong;
    finishCheck(error);
}

void Frm_UpdateCheck::finishCheck(const QString& error)
{
    dropReply();
    if (!m_failure.isEmpty()) {
        const QString failure = m_failure;
        resetTransfer();
        showErrorPage(failure);
        return;
    }
    if (m_tooLong) {
        const QString reason =
            m_compressed ? QStringLiteral("The update page is larger than %1 bytes once uncompressed.")
                               .arg(MaxPageBytes)
                         : QStringLiteral("The update page is larger than %1 bytes.").arg(MaxPageBytes);
        resetTransfer();
        showErrorPage(reason);
        return;
    }
    if (m_overTime) {
        resetTransfer();
        showErrorPage(QStringLiteral("The update page did not arrive within %1 seconds.")
                          .arg(QString::number(m_checkTimeLimit / 1000.0)));
        return;
    }
    if (!error.isEmpty()) {
        resetTransfer();
        showErrorPage(error);
        return;
    }
    if (m_status < 200 || m_status >= 300) {
        resetTransfer();
        showErrorPage(QStringLiteral("The update server answered: %1 %2")
                          .arg(m_status)
                          .arg(QString::fromLatin1(m_reason.left(MaxReasonChars + 1))));
        return;
    }
    if (m_inflater && !m_inflater->ended) {
        resetTransfer();
        showErrorPage(QStringLiteral("The compressed update page ends before its end."));
        return;
    }
    setStatus(QString::fromLatin1(StatusDownloadComplete));
    const QString text = decodePage(m_page, m_contentType);
    resetTransfer();
    // The page's document is built and bounded before the window lays any of it out.
    QTextDocument* doc = BuildPageDocument(text, m_contentType.trimmed().toLower().startsWith("text/plain"),
                                           WebBrowser->font(), WebBrowser);
    QPointer<QTextDocument> previous = m_pageDocument;
    m_pageDocument = doc;
    WebBrowser->setDocument(doc);
    if (previous)
        previous->deleteLater();
    setStatus(QString::fromLatin1(StatusDocumentComplete));
    emit checkFinished();
}

void Frm_UpdateCheck::showErrorPage(const QString& reason)
{
    // A failure always says what it was, even when the network gives no words for it.
    QString shown = reason.trimmed().isEmpty() ? QStringLiteral("No reason was given.") : reason;
    if (shown.size() > MaxReasonChars) {
        shown.truncate(shown.at(MaxReasonChars - 1).isHighSurrogate() ? MaxReasonChars - 1 : MaxReasonChars);
        shown += QStringLiteral("...");
    }
    WebBrowser->setHtml(QStringLiteral("<h3>The update page could not be shown.</h3><p>%1</p><p>%2</p>"
                                       "<p>Check your connection to the Internet and try again.</p>")
                            .arg(m_address.toHtmlEscaped(), VisibleText(shown).toHtmlEscaped()));
    setStatus(QString::fromLatin1(StatusNavigateError));
    emit checkFinished();
}

void Frm_UpdateCheck::linkClicked(const QUrl& link)
{
    // Pages of the web open in the desktop's browser; nothing else is followed.
    const QUrl url = m_pageUrl.resolved(link);
    if (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"))
        shell().openUrl(url.toString(QUrl::FullyEncoded));
}

void Frm_UpdateCheck::done(int result)
{
    Form_Unload();
    QDialog::done(result);
}

void Frm_UpdateCheck::Form_Unload()
{
    dropReply();
    QWidget* main = parentWidget();
    if (main && main->isVisible() && !main->isMinimized())
        main->activateWindow();
}

} // namespace tvl
