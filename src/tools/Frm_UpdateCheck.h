#pragma once

#include "PageFetch.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>

#include <memory>

class QLabel;
class QPushButton;
class QTextDocument;

namespace tvl {

// The update page's address for a build: the fixed query with the build text appended as it is.
QString UpdatePageAddress(const QString& server, const QString& buildVersion);

// The name of the file that a reply offers: the one its Content-Disposition header gives
// (filename*= before filename=), else the last segment of its address, reduced to a plain name
// (no folders, at most 255 characters: a longer one is cut before its extension, where "…"
// shows the cut); empty when neither gives a name. Shown through VisibleText, as every outside
// name is.
QString OfferedFileName(const QByteArray& contentDisposition, const QUrl& address);

// Shows a page's text and nothing it refers to: no image or style sheet is fetched, local files
// included.
class UpdatePageView : public QTextBrowser {
    Q_OBJECT
public:
    using QTextBrowser::QTextBrowser;
    QVariant loadResource(int type, const QUrl& name) override;
};

// "Update Check": asks the maker's update page for this program and build and shows it. A file
// that the page offers is never fetched, saved or run here: the window says that it is offered,
// and its link hands the address to the desktop's browser. Modeless; deletes itself when closed.
class Frm_UpdateCheck : public QDialog {
    Q_OBJECT
public:
    // server: the maker's web server (default: the setting).
    explicit Frm_UpdateCheck(QWidget* owner = nullptr, const QString& server = QString());
    ~Frm_UpdateCheck() override;

    UpdatePageView* WebBrowser = nullptr;
    QPushButton* Cmb_Check = nullptr;
    QLabel* Lbl_Status = nullptr;

    QString address() const { return m_address; }
    // Every status text in the order it was shown (for tests and the record of one check).
    const QStringList& statusHistory() const { return m_history; }

    void Cmb_Check_Click();
    // Every way of closing (Escape, the window's close button) ends here.
    void done(int result) override;

    // Largest page that is shown; a longer reply counts as a failed navigation.
    static constexpr qint64 MaxPageBytes = 4 * 1024 * 1024;
    // Longest a check may take from its request to the page's last byte, however the server
    // paces its bytes: a minute is plenty for the largest page.
    static constexpr int DefaultCheckTimeLimit = 60000;
    // Most characters of a failure's description that the error page shows: the server writes
    // its own reason phrase into it, of any length, and one unbroken line of it costs the
    // layout the square of its length.
    static constexpr qsizetype MaxReasonChars = 300;
    // A check that is running gets the new limit counted from now.
    void setCheckTimeLimit(int ms);

signals:
    void statusChanged(const QString& text);
    // The current check has ended (shown, failed or handed to the browser).
    void checkFinished();

private:
    void setStatus(const QString& text);
    void navigate(const QUrl& url);
    void replyMetaData(int status, const QByteArray& reason, const PageFetch::Headers& headers,
                       const QUrl& url);
    void replyData(const QByteArray& data);
    void replyFinished(const QString& error, bool bodyTooLong);
    void finishCheck(const QString& error);
    void showErrorPage(const QString& reason);
    void showOfferPage(const QUrl& file, const QByteArray& disposition);
    void checkOverTime();
    void dropReply();
    void linkClicked(const QUrl& url);
    void Form_Unload();
    void resetTransfer();
    struct Inflater;

    QString m_address;
    QPointer<PageFetch> m_fetch;
    int m_status = 0; // of the answer, once its headers have come
    QByteArray m_reason;
    QByteArray m_contentType;
    QByteArray m_page;
    qint64 m_received = 0; // bytes of the reply, before they are inflated
    bool m_compressed = false;
    std::unique_ptr<Inflater> m_inflater;
    // Why the check failed, when the window found it (a damaged or unknown compression).
    QString m_failure;
    bool m_fileOffered = false;
    bool m_tooLong = false;
    bool m_overTime = false;
    int m_checkTimeLimit = DefaultCheckTimeLimit;
    QTimer m_checkTimer;
    QUrl m_pageUrl;
    QStringList m_history;
    // The document of the last page shown, which the window holds but does not own.
    QPointer<QTextDocument> m_pageDocument;
};

} // namespace tvl
