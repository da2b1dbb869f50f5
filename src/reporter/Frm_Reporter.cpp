/*
 * Runs the reporter's main window. The user enters an email address and a description, picks which
 * files to include, and sends them through an SmtpSender as a zipped, base64-encoded attachment.
 * Construction only builds the widgets; Form_Load claims the single-instance slot, loads the mail
 * settings and, if no system report exists yet, opens a Frm_SysInfo window to write one.
 * Cmd_Send_Click builds and encodes the archive and starts the sender, and onSendFinished handles
 * its queued finished signal. m_ended is the shared flag set by EndProgram, closeEvent or a
 * refused start; it keeps programEnded to at most one emission and makes late callbacks do
 * nothing.
 */
#include "Frm_Reporter.h"

#include "AppPaths.h"
#include "Frm_SysInfo.h"
#include "HintLabel.h"
#include "Mdl_AttachEmail.h"
#include "Mdl_Main.h"
#include "Prompter.h"
#include "ReportFiles.h"
#include "SettingsStore.h"
#include "SingleInstance.h"
#include "SystemReport.h"
#include "clsZip.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

namespace tvl::reporter {

namespace {

// Title of the window and of every message box this file shows.
const QString kCaption = QString::fromLatin1(ReporterCaption);

// The viewer shows a report of ours; anything much larger is not one.
constexpr qint64 MaxShownReportBytes = 4 * 1024 * 1024;

// Yes/No question box; callers compare the answer with MsgAnswer::Yes, so any other answer counts
// as No.
MsgAnswer ask(const QString& text)
{
    return prompter().message(text, MsgIcon::Question, MsgButtons::YesNo, kCaption);
}

} // namespace

// Only the widgets and the zipper are made here; instance checking and settings belong to
// Form_Load.
Frm_Main::Frm_Main(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Frm_Main"));
    setWindowTitle(kCaption);
    buildControls();
    // One zipper serves every send; BuildReportArchive resets its options and file list each time.
    m_cZ = std::make_unique<clsZip>();
}

Frm_Main::~Frm_Main()
{
    // m_sender is a QPointer, so it is null if the sender object is already gone.
    if (m_sender)
        m_sender->cancel();
}

// Every widget is a child of the central widget. Each hinted object gets mouse tracking and this
// window as its event filter, so eventFilter sees the moves and entries that select a hint.
void Frm_Main::buildControls()
{
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("Form"));
    central->setMouseTracking(true);
    setCentralWidget(central);

    // Each of the three helpers sets an object name, so any widget can be found by that name.
    auto label = [central](const char* name, const QString& text) {
        auto* l = new QLabel(text, central);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    Label3 = label("Label3", QStringLiteral("Program:"));
    Txt_App = new QLineEdit(QStringLiteral("Tarvelon 2005 ") + BuildVersionText(), central);
    Txt_App->setObjectName(QStringLiteral("Txt_App"));
    Label1 = label("Label1", QStringLiteral("Your email address:"));
    Txt_Email = new QLineEdit(central);
    Txt_Email->setObjectName(QStringLiteral("Txt_Email"));
    Label2 =
        label("Label2", QStringLiteral("Describe what you where doing before the error. Mention anything "
                                       "that might have caused the error."));
    Label2->setWordWrap(true);
    Txt_Description = new QPlainTextEdit(central);
    Txt_Description->setObjectName(QStringLiteral("Txt_Description"));
    Txt_Description->setTabChangesFocus(true);

    auto check = [central](const char* name, const QString& text) {
        auto* c = new QCheckBox(text, central);
        c->setObjectName(QLatin1String(name));
        // All three boxes start checked, so by default every available file goes into the archive.
        c->setChecked(true);
        return c;
    };
    Chk_IncludeErrorLog = check("Chk_IncludeErrorLog", QStringLiteral("Include &Error Log"));
    Chk_IncludeOptions = check("Chk_IncludeOptions", QStringLiteral("Include &Options"));
    Chk_SysInfo = check("Chk_SysInfo", QStringLiteral("Include System &Information"));

    auto button = [central](const char* name, const QString& text) {
        auto* b = new QPushButton(text, central);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    Cmd_GetSysInfo = button("Cmd_GetSysInfo", QStringLiteral("&Gather System Information"));
    Cmd_ViewSysInfo = button("Cmd_ViewSysInfo", QStringLiteral("&View System Information"));
    Cmd_Send = button("Cmd_Send", QStringLiteral("&Send"));
    connect(Cmd_GetSysInfo, &QPushButton::clicked, this, &Frm_Main::Cmd_GetSysInfo_Click);
    connect(Cmd_ViewSysInfo, &QPushButton::clicked, this, &Frm_Main::Cmd_ViewSysInfo_Click);
    connect(Cmd_Send, &QPushButton::clicked, this, &Frm_Main::Cmd_Send_Click);

    Label4 = label("Label4", QStringLiteral("Progress"));
    PgBar = new QProgressBar(central);
    PgBar->setObjectName(QStringLiteral("PgBar"));
    // Nine steps, driven by the sender's progress signal; Cmd_Send_Click sets the same maximum
    // again, and a successful send sets the value to 9.
    PgBar->setRange(0, 9);
    PgBar->setValue(0);
    PgBar->setTextVisible(false);

    auto* grid = new QGridLayout;
    grid->addWidget(Label3, 0, 0);
    grid->addWidget(Txt_App, 0, 1);
    grid->addWidget(Label1, 1, 0);
    grid->addWidget(Txt_Email, 1, 1);
    auto* checks = new QVBoxLayout;
    checks->addWidget(Chk_IncludeErrorLog);
    checks->addWidget(Chk_IncludeOptions);
    checks->addWidget(Chk_SysInfo);
    auto* sysButtons = new QVBoxLayout;
    sysButtons->addWidget(Cmd_GetSysInfo);
    sysButtons->addWidget(Cmd_ViewSysInfo);
    auto* options = new QHBoxLayout;
    options->addLayout(checks);
    options->addStretch(1);
    options->addLayout(sysButtons);
    auto* progress = new QHBoxLayout;
    progress->addWidget(Label4);
    progress->addWidget(PgBar, 1);
    progress->addWidget(Cmd_Send);
    auto* root = new QVBoxLayout(central);
    root->addLayout(grid);
    root->addWidget(Label2);
    root->addWidget(Txt_Description, 1);
    root->addLayout(options);
    root->addLayout(progress);

    StatPanel = new HintLabel(this);
    StatPanel->setObjectName(QStringLiteral("StatBar"));
    statusBar()->addWidget(StatPanel, 1);
    statusBar()->setSizeGripEnabled(false);
    // A hint is cleared 20 seconds after it last changed; SetStatusHint restarts this single-shot
    // timer.
    Tmr_Stat = new QTimer(this);
    Tmr_Stat->setObjectName(QStringLiteral("Tmr_Stat"));
    Tmr_Stat->setSingleShot(true);
    Tmr_Stat->setInterval(20000);
    connect(Tmr_Stat, &QTimer::timeout, this, [this] { StatPanel->clear(); });

    // Maps each watched object to its hint. The description is watched through its viewport, which
    // receives the mouse events. The central widget maps to an empty text, so moving over bare
    // form clears the hint.
    m_hints = {
        {Chk_IncludeErrorLog,
         QStringLiteral("If checked, it will include in the email, the Error Log file, which "
                        "contains a log, with the errors that have occurred.")},
        {Chk_IncludeOptions, QStringLiteral("If checked, it will include in the email, the Options.dat file, "
                                            "which contains the current options of the program.")},
        {Chk_SysInfo,
         QStringLiteral("If checked, it will include in the email, information about your system, "
                        "that may help locate the problem.")},
        {Cmd_GetSysInfo,
         QStringLiteral("Click to Gather Information from your System. You may want to do this, "
                        "if a change has been made to your system.")},
        {Cmd_ViewSysInfo, QStringLiteral("Click to view the System Information, that will be included in the "
                                         "email, if the option is checked.")},
        {Cmd_Send,
         QStringLiteral("Click to Send the Report to Belvaine Corvantry technical support department.")},
        {Txt_App, QStringLiteral("This is the program, that the Error report is being about.")},
        {Txt_Description->viewport(), QStringLiteral("Type here, anything that might help us locate and "
                                                     "understand how the error occurs.")},
        {Txt_Email, QStringLiteral("Please, provide a valid email address, so we can contact you.")},
        {central, QString()},
    };
    for (auto it = m_hints.cbegin(); it != m_hints.cend(); ++it) {
        // Every key in m_hints is a widget, so the cast holds.
        auto* w = static_cast<QWidget*>(it.key());
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
    resize(520, 440);
}

bool Frm_Main::eventFilter(QObject* watched, QEvent* event)
{
    // Both entering and moving over a watched object show its hint; the event is never consumed
    // here and goes on to the base class.
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter) {
        const auto it = m_hints.constFind(watched);
        if (it != m_hints.cend())
            SetStatusHint(it.value());
    }
    return QMainWindow::eventFilter(watched, event);
}

QString Frm_Main::statusHint() const
{
    return StatPanel->text();
}

// An unchanged text returns early, so repeated moves over one widget do not restart the timer, and
// the hint still clears 20 seconds after it appeared.
void Frm_Main::SetStatusHint(const QString& Text)
{
    if (StatPanel->text() == Text)
        return;
    StatPanel->setText(Text);
    Tmr_Stat->start();
}

// Txt_App is left as it is; the window shows a wait cursor while the controls are disabled.
void Frm_Main::EnableControls(bool Enable)
{
    for (QWidget* w :
         std::initializer_list<QWidget*>{Cmd_GetSysInfo, Cmd_Send, Cmd_ViewSysInfo, Chk_IncludeErrorLog,
                                         Chk_IncludeOptions, Chk_SysInfo, Txt_Description, Txt_Email})
        w->setEnabled(Enable);
    if (Enable)
        unsetCursor();
    else
        setCursor(Qt::WaitCursor);
}

// Returns false and marks the window ended when another reporter holds the instance. If the
// instance machinery itself failed (Role::Failed), this run carries on as the only one instead of
// refusing to start.
bool Frm_Main::Form_Load()
{
    m_instance =
        std::make_unique<SingleInstance>(QStringLiteral("Belvaine Fault Courier"), AppPaths::runtimeDir());
    // Set before IsFirstInstance, which is the step that tries to reach an earlier instance.
    m_instance->setHandOverTimeout(InstanceWaitMs);
    if (!m_instance->IsFirstInstance({}) && m_instance->role() != SingleInstance::Role::Failed) {
        m_ended = true;
        return false;
    }
    // A later start brings this window forward instead of opening a second one.
    connect(m_instance.get(), &SingleInstance::handOverReceived, this, [this] {
        // While the gathering window is up the main window stays hidden, so a hand-over does not
        // show it then.
        if (!m_sysInfo) {
            show();
            raise();
            activateWindow();
        }
    });

    QString why;
    AppPaths::ensureUserDirs(&why);
    QStringList refused;
    // Entries that load refuses are listed in the status bar, next to the settings file path,
    // rather than stopping the start.
    MailSettings = ReportMailSettings::load(&refused);
    if (!refused.isEmpty())
        SetStatusHint(QStringLiteral("Settings ignored in %1: %2")
                          .arg(SettingsStore::filePath(), refused.join(QStringLiteral(", "))));
    // With no usable report yet, gathering starts at once, without the question
    // Cmd_GetSysInfo_Click asks.
    if (CheckFile(SysInfoPath()) != FileOk)
        showSysInfoWindow();
    return true;
}

void Frm_Main::showSysInfoWindow()
{
    // At most one gathering window at a time. m_sysInfo becomes null again once that window, which
    // deletes itself on close, is gone. The window shows itself from its own timer.
    if (m_sysInfo)
        return;
    m_sysInfo = new Frm_SysInfo(this);
    connect(m_sysInfo, &Frm_SysInfo::finished, this, [this](bool written, const QString& failure) {
        // A window closed before gathering reports written false with an empty failure, and that
        // case stays silent.
        if (!written && !failure.isEmpty())
            prompter().message(QStringLiteral("The System Information could not be written.\r\n") + failure,
                               MsgIcon::Exclamation, MsgButtons::Ok, kCaption);
    });
}

void Frm_Main::Cmd_GetSysInfo_Click()
{
    if (ask(QStringLiteral(
            "Depending the computing power of your system, this process may take from Seconds, "
            "to few Minutes.\r\nWould you like to proceed?")) == MsgAnswer::Yes)
        showSysInfoWindow();
}

void Frm_Main::Cmd_ViewSysInfo_Click()
{
    // With no report, the user is asked here and again in Cmd_GetSysInfo_Click before gathering
    // starts. The viewer hook is added only if a gathering window then exists, and it opens the
    // report only when the report was written and the program has not ended.
    if (CheckFile(SysInfoPath()) != FileOk) {
        if (ask(QStringLiteral(
                "There are no System Information Gathered yet.\r\nWould you like to Gather the "
                "System Information now?")) == MsgAnswer::Yes)
            Cmd_GetSysInfo_Click();
        // The gathering runs in its own window; the report is shown once it is written.
        if (m_sysInfo)
            connect(m_sysInfo, &Frm_SysInfo::finished, this, [this](bool written) {
                if (written && !m_ended)
                    viewReport();
            });
        return;
    }
    viewReport();
}

void Frm_Main::viewReport()
{
    QFile f(SysInfoPath());
    if (!f.open(QIODevice::ReadOnly)) {
        prompter().message(QStringLiteral("The System Information could not be read.\r\n") + f.errorString(),
                           MsgIcon::Exclamation, MsgButtons::Ok, kCaption);
        return;
    }
    // At most MaxShownReportBytes (4 MiB) is read and decoded as UTF-8; a longer file is shown cut
    // at that point.
    showSystemReport(this, QString::fromUtf8(f.read(MaxShownReportBytes)));
}

void Frm_Main::Form_KeyPress(int KeyAscii)
{
    // Only 27, the Escape code, acts. With both the description and the email empty the window
    // ends at once; otherwise Yes is needed.
    if (KeyAscii != 27)
        return;
    if (!Txt_Description->toPlainText().isEmpty() || !Txt_Email->text().isEmpty()) {
        if (ask(QStringLiteral("This will close the Error Report Window. Are you sure?")) != MsgAnswer::Yes)
            return;
    }
    EndProgram();
}

void Frm_Main::keyPressEvent(QKeyEvent* event)
{
    // Only a plain Escape is handled here; Escape with a modifier, and every other key, goes to
    // QMainWindow.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        Form_KeyPress(27);
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void Frm_Main::Cmd_Send_Click()
{
    // A second click while a dialogue runs is ignored.
    if (isSending())
        return;
    auto refuse = [](const QString& text, QWidget* focus) {
        prompter().message(text, MsgIcon::Information, MsgButtons::Ok, kCaption);
        focus->setFocus();
    };
    const QString email = Txt_Email->text();
    // The checks run in order: email present, email valid, description present. The first that
    // fails shows a message and puts focus on its field; refuse returns void, so each branch
    // returns through it.
    if (email.isEmpty())
        return refuse(QStringLiteral("Please Insert an Email Address, so we can contact you."), Txt_Email);
    if (!IsValidEmail(email))
        return refuse(QStringLiteral("Please Insert an valid Email Address, so we can contact you."),
                      Txt_Email);
    if (Txt_Description->toPlainText().isEmpty())
        return refuse(QStringLiteral("Please Describe what you where doing before the error.\r\nYou may also "
                                     "mention, anything that might have caused the error."),
                      Txt_Description);

    ReportArchiveChoice choice;
    choice.ErrorLog = Chk_IncludeErrorLog->isChecked();
    choice.Options = Chk_IncludeOptions->isChecked();
    choice.SysInfo = Chk_SysInfo->isChecked();
    QString archiveError;
    const bool archived = BuildReportArchive(*m_cZ, choice, &archiveError);
    // A failure without a message (nothing chosen, or none of the chosen files present) is silent.
    // A failure with a message is shown in the status bar and in a box. In both cases the send
    // goes on with an empty Base64, because the encoding step below runs only for a built archive.
    if (!archived && !archiveError.isEmpty()) {
        SetStatusHint(archiveError);
        prompter().message(QString::fromLatin1(ArchiveFailedText), MsgIcon::Exclamation, MsgButtons::Ok,
                           kCaption);
        // Checked again after the message box, since the window may have been closed while it was
        // up.
        if (m_ended)
            return;
    }

    // Only an archive written for this send goes out, and only whole: a mail without the
    // archive it was meant to carry would be reported as sent.
    QString encoded;
    QString encodeError;
    // Unlike a failed archive, a failed encoding stops the send; the message carries the reason,
    // such as the size limit (64 MB by default).
    if (archived && !EncodeFileBase64(ReportArchivePath(), MaxArchiveBytes, &encoded, &encodeError)) {
        prompter().message(QString::fromLatin1(ArchiveNotSentText).arg(encodeError), MsgIcon::Exclamation,
                           MsgButtons::Ok, kCaption);
        return;
    }

    // The controls are disabled before the send starts; only a failed send enables them again.
    EnableControls(false);
    PgBar->setMaximum(9);
    PgBar->setValue(0);
    ReportMessage m;
    m.Sender = email;
    m.Recipient = MailSettings.Recipient;
    m.Program = Txt_App->text();
    m.Description = Txt_Description->toPlainText();
    // The name comes from the fixed archive path and is set whether or not Base64 is empty.
    m.ArchiveName = GetFileName(ReportArchivePath());
    m.Base64 = encoded;

    // The sender is made once and reused after a failed send. Its finished signal is queued, so
    // onSendFinished runs from the event loop, after start has returned.
    if (!m_sender) {
        m_sender = new SmtpSender(this);
        connect(m_sender, &SmtpSender::progress, PgBar, &QProgressBar::setValue);
        connect(m_sender, &SmtpSender::finished, this, &Frm_Main::onSendFinished, Qt::QueuedConnection);
    }
    // Timeouts are applied on every send, so values changed after Form_Load take effect.
    m_sender->setTimeouts(MailTimeouts);
    if (!m_sender->start(MailSettings.RelayHost, MailSettings.RelayPort, email, MailSettings.Recipient,
                         BuildReportMessage(m)))
        onSendFinished(false);
}

void Frm_Main::onSendFinished(bool sent)
{
    // A queued finished can arrive after EndProgram or closeEvent; it is dropped then.
    if (m_ended)
        return;
    if (sent) {
        PgBar->setValue(9);
        prompter().message(QString::fromLatin1(SentText), MsgIcon::Information, MsgButtons::Ok, kCaption);
        EndProgram();
        return;
    }
    EnableControls(true);
    // The sender's own reason, when there is one, goes to the status bar; the box always shows the
    // generic text.
    if (m_sender && !m_sender->failure().isEmpty())
        SetStatusHint(m_sender->failure());
    prompter().message(QString::fromLatin1(NotSentText), MsgIcon::Exclamation, MsgButtons::Ok, kCaption);
}

void Frm_Main::EndProgram()
{
    // Runs once. close() leads to closeEvent, which sees m_ended already set, so it neither closes
    // the gathering window a second time nor emits; programEnded comes from here, after the close.
    if (m_ended)
        return;
    m_ended = true;
    if (m_sender)
        m_sender->cancel();
    if (m_sysInfo)
        m_sysInfo->close();
    close();
    emit programEnded();
}

void Frm_Main::closeEvent(QCloseEvent* event)
{
    // Form_Unload: a dialogue in progress ends here, cleanly, and the program with it.
    if (m_sender)
        m_sender->cancel();
    // The close is always accepted. When it did not come from EndProgram, the same ending steps
    // run here.
    event->accept();
    if (!m_ended) {
        m_ended = true;
        if (m_sysInfo)
            m_sysInfo->close();
        emit programEnded();
    }
}

} // namespace tvl::reporter
