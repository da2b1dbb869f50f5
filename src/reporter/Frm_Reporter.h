#pragma once

#include "Frm_SysInfo.h"
#include "Mdl_AttachEmail.h"
#include "ReportMail.h"
#include "SmtpSender.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace tvl {
class clsZip;
class SingleInstance;
} // namespace tvl

// The reporter's own main window. It is the reporter program's Frm_Main; the namespace and the
// file name keep it apart from the main program's window of that name.
namespace tvl::reporter {

inline constexpr char ReporterCaption[] = "Belvaine Fault Courier";

// The texts the user sees at the end of a send.
inline constexpr char SentText[] = "Your Email has been sent, Successfully!";
inline constexpr char NotSentText[] = "Could not Send the Email!\r\nPlease check your Internet Connection "
                                      "State.\r\nAlso check your Firewall or Internet Security options.";
inline constexpr char ArchiveFailedText[] = "Failed to create Compressed Archive file.";
// The archive exists but cannot go out; the reason follows on the next line.
inline constexpr char ArchiveNotSentText[] =
    "The Compressed Archive cannot be sent with the Email.\r\n%1\r\nLeave out the largest of the "
    "included files and try again.";

class Frm_Main : public QMainWindow {
    Q_OBJECT
public:
    explicit Frm_Main(QWidget* parent = nullptr);
    ~Frm_Main() override;

    // False when another reporter is running: this one then ends without a message.
    bool Form_Load();
    void Form_KeyPress(int KeyAscii);
    void Cmd_GetSysInfo_Click();
    void Cmd_ViewSysInfo_Click();
    void Cmd_Send_Click();
    void SetStatusHint(const QString& Text);
    void EnableControls(bool Enable);

    QString statusHint() const;
    bool hasEnded() const { return m_ended; }
    bool isSending() const { return m_sender && m_sender->isRunning(); }
    SmtpSender* sender() const { return m_sender; }
    // The gathering window while it is up.
    Frm_SysInfo* sysInfoWindow() const { return m_sysInfo; }

    // Read from the settings file by Form_Load; tests set them afterwards.
    ReportMailSettings MailSettings;
    SmtpSender::Timeouts MailTimeouts;
    // Largest report archive that is mailed; tests lower it.
    qint64 MaxArchiveBytes = MaxAttachmentBytes;
    // How long a second start tries to reach the first one.
    int InstanceWaitMs = 3000;

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* Txt_App = nullptr;
    QLineEdit* Txt_Email = nullptr;
    QPlainTextEdit* Txt_Description = nullptr;
    QCheckBox* Chk_IncludeErrorLog = nullptr;
    QCheckBox* Chk_IncludeOptions = nullptr;
    QCheckBox* Chk_SysInfo = nullptr;
    QPushButton* Cmd_GetSysInfo = nullptr;
    QPushButton* Cmd_ViewSysInfo = nullptr;
    QPushButton* Cmd_Send = nullptr;
    QProgressBar* PgBar = nullptr;
    QLabel* StatPanel = nullptr; // panel 1 of the status bar
    QTimer* Tmr_Stat = nullptr;

    std::unique_ptr<clsZip> m_cZ;

signals:
    // The program is to end (after a send, on Escape, or when the window closed).
    void programEnded();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void showSysInfoWindow();
    void viewReport();
    void onSendFinished(bool sent);
    void EndProgram();

    QPointer<Frm_SysInfo> m_sysInfo;
    QPointer<SmtpSender> m_sender;
    std::unique_ptr<SingleInstance> m_instance;
    QHash<QObject*, QString> m_hints;
    bool m_ended = false;
};

} // namespace tvl::reporter
