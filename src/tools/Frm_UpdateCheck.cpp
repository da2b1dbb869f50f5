#include "Frm_UpdateCheck.h"

#include "Shell.h"
#include "SingleInstance.h"
#include "TextCodec.h"
#include "UpdatePage.h"
#include "WebAddresses.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QStringDecoder>
#include <QVBoxLayout>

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
bool isFileDownload(const QNetworkReply& reply)
{
    const QByteArray disposition = reply.rawHeader("Content-Disposition").trimmed().toLower();
    if (disposition.startsWith("attachment"))
        return true;
    const QByteArray type =
        reply.header(QNetworkRequest::ContentTypeHeader).toByteArray().split(';').first().trimmed().toLower();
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

Frm_UpdateCheck::Frm_UpdateCheck(QWidget* owner, const QString& server, QNetworkAccessManager* network)
    : QDialog(owner), m_network(network)
{
    setObjectName(QStringLiteral("Frm_UpdateCheck"));
    setWindowTitle(QStringLiteral("Update Check"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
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
    if (!m_reply)
        return;
    m_overTime = true;
    m_reply->abort(); // finished follows, reported as a failed navigation
}

void Frm_UpdateCheck::dropReply()
{
    m_checkTimer.stop();
    if (!m_reply)
        return;
    QNetworkReply* r = m_reply;
    m_reply = nullptr;
    r->disconnect(this);
    r->abort();
    r->deleteLater();
}

void Frm_UpdateCheck::navigate(const QUrl& url)
{
    dropReply();
    m_page.clear();
    m_fileOffered = false;
    m_tooLong = false;
    m_overTime = false;
    m_pageUrl = url;
    setStatus(QString::fromLatin1(StatusDownloading));
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))) {
        showErrorPage(QStringLiteral("The address of the update page is not valid."));
        return;
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(30000);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Tarvelon/") + BuildVersionText());
    m_reply = m_network->get(request);
    // The network thread stops reading once this much waits unread, so an endless reply costs
    // no more memory than the page limit itself.
    m_reply->setReadBufferSize(ReadBufferBytes);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &Frm_UpdateCheck::replyMetaData);
    connect(m_reply, &QNetworkReply::readyRead, this, &Frm_UpdateCheck::replyReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &Frm_UpdateCheck::replyFinished);
    m_checkTimer.start(m_checkTimeLimit);
}

void Frm_UpdateCheck::replyMetaData()
{
    QNetworkReply* r = m_reply;
    if (!r || m_fileOffered)
        return;
    const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status >= 300)
        return;
    if (!isFileDownload(*r)) {
        // A page that says in advance it is too long is not read at all.
        bool known = false;
        const qint64 length = r->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && length > MaxPageBytes) {
            m_tooLong = true;
            r->abort(); // finished follows, reported as a failed navigation
        }
        return;
    }
    // Nothing of the file is fetched here. The user is told what is offered and decides: the
    // link hands the address to the desktop's browser, which asks the user again.
    m_fileOffered = true;
    const QUrl url = r->url();
    const QByteArray disposition = r->rawHeader("Content-Disposition");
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

void Frm_UpdateCheck::replyReadyRead()
{
    if (!m_reply || m_tooLong || m_overTime)
        return;
    m_page += m_reply->read(MaxPageBytes + 1 - m_page.size());
    if (m_page.size() > MaxPageBytes) {
        m_tooLong = true;
        m_page.clear();
        m_reply->abort(); // finished follows, reported as a failed navigation
    }
}

void Frm_UpdateCheck::replyFinished()
{
    QNetworkReply* r = m_reply;
    if (!r)
        return;
    replyReadyRead();
    const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = r->error();
    const QString errorText = r->errorString();
    const QByteArray contentType = r->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    m_pageUrl = r->url();
    m_checkTimer.stop();
    m_reply = nullptr;
    r->disconnect(this);
    r->deleteLater();

    if (m_tooLong) {
        showErrorPage(QStringLiteral("The update page is larger than %1 bytes.").arg(MaxPageBytes));
        return;
    }
    if (m_overTime) {
        showErrorPage(QStringLiteral("The update page did not arrive within %1 seconds.")
                          .arg(QString::number(m_checkTimeLimit / 1000.0)));
        return;
    }
    if (error != QNetworkReply::NoError || status < 200 || status >= 300) {
        showErrorPage(errorText);
        return;
    }
    setStatus(QString::fromLatin1(StatusDownloadComplete));
    const QString text = decodePage(m_page, contentType);
    if (contentType.trimmed().toLower().startsWith("text/plain"))
        WebBrowser->setPlainText(BoundedPlainPage(text));
    else
        WebBrowser->setHtml(BoundedPageHtml(text));
    m_page.clear();
    setStatus(QString::fromLatin1(StatusDocumentComplete));
    emit checkFinished();
}

void Frm_UpdateCheck::showErrorPage(const QString& reason)
{
    QString shown = reason;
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
