/*
 * Reports errors to the user. Each report is appended to an error log, checked against a
 * suppression list of earlier "do not show again" choices, and shown in an error window unless
 * suppressed. The list holds seven-line records (a marker, three lengths, three three-character
 * beginnings), which ErrorSuppressionRecord writes and ErrorSuppressed reads, so both must keep
 * the same layout. Form_Unload runs once when the window closes: it saves a new record if the box
 * is checked, then emits closed, which the waiting ReportError loop listens for. Test hooks can
 * replace the clock and take over the window instead of showing it.
 */
#include "Frm_Error.h"

#include "AtomicFile.h"

#include "AppPaths.h"
#include "FaultCourier.h"
#include "Frm_Help.h"
#include "Frm_cMsgBox.h"
#include "Prompter.h"
#include "SystemSound.h"
#include "TextCodec.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace tvl {

namespace {

const QString kNewError = QStringLiteral("<NEWERROR>");
const QString kCrLf = QStringLiteral("\r\n");

// Hooks: when set, g_now supplies the time for log stamps and g_windowHandler receives the filled
// window in place of showing it.
std::function<QDateTime()> g_now;
std::function<void(Frm_Error&)> g_windowHandler;

QDateTime now()
{
    return g_now ? g_now() : QDateTime::currentDateTime();
}

// Lengths and beginnings count characters (code points), not UTF-16 units, so a beginning
// never ends inside a character.
qsizetype charCount(const QString& s)
{
    // A character outside the basic plane counts as 1 here, though QString::size() would count 2.
    return s.toUcs4().size();
}

// A line break among the first three characters would split the record's line; both the
// writer and the matcher see it as a blank, so such texts still match themselves.
QString beginning(const QString& s)
{
    const QList<uint> cps = s.toUcs4();
    QString out = QString::fromUcs4(reinterpret_cast<const char32_t*>(cps.constData()),
                                    std::min<qsizetype>(3, cps.size()));
    for (QChar& c : out)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    return out;
}

QString plainLines(QString s)
{
    // CRLF and lone CR breaks both become LF, so the labels break lines the same way whatever the
    // source used.
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

// Appends the entry in one write; returns "" or the reason it failed.
QString appendToLog(const QString& entry)
{
    QFile f(ErrorLogPath());
    // Append mode adds to the end of the log and creates the file when it is missing.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return f.errorString();
    const QByteArray bytes = entry.toUtf8();
    // A short write or a failed flush is reported the same way as an open failure.
    if (f.write(bytes) != bytes.size() || !f.flush())
        return f.errorString();
    return {};
}

QLabel* plainLabel(const QString& name, const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    // Titles, messages and error texts come from outside the program (file names, system
    // errors): never interpret them as markup.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

} // namespace

QString ErrorLogPath()
{
    return AppPaths::userFile(QStringLiteral("error log.txt"));
}
QString ErrorSuppressionListPath()
{
    return AppPaths::userFile(QStringLiteral("error_settings.dat"));
}

void setErrorLogTime(std::function<QDateTime()> f)
{
    g_now = std::move(f);
}
void setErrorWindowHandler(std::function<void(Frm_Error&)> handler)
{
    g_windowHandler = std::move(handler);
}

QString ErrorLine(const QString& errDescription, qint32 errNumber)
{
    // If either part is missing, the line is empty: ('Disk full', 61) gives 'Error 61 Disk full',
    // while ('Disk full', 0) gives ''.
    if (errDescription.isEmpty() || errNumber == 0)
        return {};
    return QStringLiteral("Error %1 %2").arg(errNumber).arg(errDescription);
}

QString ErrorLogEntry(const QDateTime& when, const QString& title, const QString& message,
                      const QString& errDescription, qint32 errNumber)
{
    // The stamp shows the time three ways, joined by ' - ': the locale's short date-time, then a
    // fixed month-day-year date, then 24-hour time.
    const QString stamp = QLocale().toString(when, QLocale::ShortFormat) + QStringLiteral(" - ") +
                          when.toString(QStringLiteral("MM-dd-yyyy")) + QStringLiteral(" - ") +
                          when.toString(QStringLiteral("HH:mm:ss"));
    QString e;
    e += stamp + kCrLf;
    e += title + kCrLf;
    // Description and number are logged even when ErrorLine would be empty, for example ' (0) '
    // for a failure with no description or number.
    e += errDescription + QStringLiteral(" (") + QString::number(errNumber) + QStringLiteral(") ") + kCrLf;
    e += message + kCrLf;
    e += kCrLf;
    e += QString(73, QLatin1Char('-')) + kCrLf;
    return e;
}

QString ErrorSuppressionRecord(const QString& title, const QString& errorLine, const QString& message)
{
    // Every line ends with CRLF. For example, the title 'Disk full' gives the length line ' 9 '
    // and the beginning line 'Dis'.
    QString r = kNewError + kCrLf;
    for (const QString* s : {&title, &errorLine, &message})
        r += QStringLiteral(" %1 ").arg(charCount(*s)) + kCrLf;
    for (const QString* s : {&title, &errorLine, &message})
        r += beginning(*s) + kCrLf;
    return r;
}

bool ErrorSuppressed(const QString& listText, const QString& title, const QString& errorLine,
                     const QString& message)
{
    QString text = listText;
    // Turning CRLF into LF before splitting on LF reads the lines exactly as
    // ErrorSuppressionRecord wrote them.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const QStringList lines = text.split(QLatin1Char('\n'));
    const qsizetype lens[3] = {charCount(title), charCount(errorLine), charCount(message)};
    const QString begins[3] = {beginning(title), beginning(errorLine), beginning(message)};

    qsizetype i = 0;
    while (i < lines.size()) {
        if (lines[i] != kNewError) {
            ++i;
            continue;
        }
        // A record cut short by the next "<NEWERROR>" (or the end) is skipped, and reading
        // goes on at that next record.
        qsizetype end = i + 1;
        while (end < lines.size() && end <= i + 6 && lines[end] != kNewError)
            ++end;
        if (end - i - 1 < 6) {
            i = end;
            continue;
        }
        bool match = true;
        for (int k = 0; k < 3 && match; ++k) {
            bool ok = false;
            // Length lines carry spaces around the number, so they are trimmed before parsing; a
            // line that does not parse fails the match.
            const qlonglong n = lines[i + 1 + k].trimmed().toLongLong(&ok);
            match = ok && n == lens[k];
        }
        for (int k = 0; k < 3 && match; ++k)
            match = lines[i + 4 + k] == begins[k];
        if (match)
            return true;
        // A full but unmatched record is skipped whole, marker included.
        i += 7;
    }
    return false;
}

Frm_Error::Frm_Error(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Frm_Error"));
    setWindowTitle(programTitle());
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));
    Image1->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    Lbl_ErrorCaption =
        plainLabel(QStringLiteral("Lbl_ErrorCaption"), QStringLiteral("Error caption goes here..."), this);
    QFont bold = Lbl_ErrorCaption->font();
    bold.setBold(true);
    Lbl_ErrorCaption->setFont(bold);
    Lbl_ErrorDesc = plainLabel(QStringLiteral("Lbl_ErrorDesc"), QStringLiteral("Error description: "), this);
    Lbl_ErrorText =
        plainLabel(QStringLiteral("Lbl_ErrorText"), QStringLiteral("There seems to be an error..."), this);
    // Empty and hidden until fill reports that the log could not be written.
    Lbl_LogProblem = plainLabel(QStringLiteral("Lbl_LogProblem"), QString(), this);
    Lbl_LogProblem->hide();
    Label1 = plainLabel(QStringLiteral("Label1"),
                        QStringLiteral("Refer to help documents for details and solution."), this);

    Chk_NotAgain = new QCheckBox(QStringLiteral("&Do not show again"), this);
    Chk_NotAgain->setObjectName(QStringLiteral("Chk_NotAgain"));
    Chk_NotAgain->setToolTip(QStringLiteral("Click if you do not want this error message to appear again."));

    Cmd_Copy = new QPushButton(this);
    Cmd_Copy->setObjectName(QStringLiteral("Cmd_Copy"));
    Cmd_Copy->setIcon(
        QIcon::fromTheme(QStringLiteral("edit-copy"), style()->standardIcon(QStyle::SP_FileIcon)));
    Cmd_Copy->setToolTip(QStringLiteral("Copies the above message to the clipboard for text paste."));
    Cmd_Copy->setAutoDefault(false);
    connect(Cmd_Copy, &QPushButton::clicked, this, &Frm_Error::Cmd_Copy_Click);

    Cmd_OpenHelp = new QPushButton(QStringLiteral("&Open Help Documents"), this);
    Cmd_OpenHelp->setObjectName(QStringLiteral("Cmd_OpenHelp"));
    Cmd_OpenHelp->setToolTip(QStringLiteral("Opens the help documents to assist you locate the solution."));
    Cmd_OpenHelp->setAutoDefault(false);
    connect(Cmd_OpenHelp, &QPushButton::clicked, this, &Frm_Error::Cmd_OpenHelp_Click);

    Cmd_FaultCourier = new QPushButton(QStringLiteral("&Fault Courier"), this);
    Cmd_FaultCourier->setObjectName(QStringLiteral("Cmd_FaultCourier"));
    Cmd_FaultCourier->setToolTip(
        QStringLiteral("Starts Fault Courier, to mail the error log to technical support."));
    Cmd_FaultCourier->setAutoDefault(false);
    connect(Cmd_FaultCourier, &QPushButton::clicked, this, &Frm_Error::Cmd_FaultCourier_Click);

    Cmd_Ok = new QPushButton(QStringLiteral("OK"), this);
    Cmd_Ok->setObjectName(QStringLiteral("Cmd_Ok"));
    Cmd_Ok->setToolTip(QStringLiteral("Click here to continue."));
    Cmd_Ok->setDefault(true);
    connect(Cmd_Ok, &QPushButton::clicked, this, &Frm_Error::Cmd_Ok_Click);

    Tmr_SetTop = new QTimer(this);
    Tmr_SetTop->setObjectName(QStringLiteral("Tmr_SetTop"));
    Tmr_SetTop->setSingleShot(true);
    // Fires once, 10 ms after each show, to bring the window to the front and give it focus once
    // the show has been handled.
    Tmr_SetTop->setInterval(10);
    connect(Tmr_SetTop, &QTimer::timeout, this, [this] {
        raise();
        activateWindow();
    });

    auto* texts = new QVBoxLayout;
    texts->addWidget(Lbl_ErrorCaption);
    texts->addWidget(Lbl_ErrorDesc);
    texts->addWidget(Lbl_ErrorText);
    texts->addWidget(Lbl_LogProblem);
    texts->addSpacing(8);
    texts->addWidget(Label1);
    texts->addStretch(1);

    auto* top = new QHBoxLayout;
    top->addWidget(Image1, 0, Qt::AlignTop);
    top->addLayout(texts, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Chk_NotAgain);
    buttons->addStretch(1);
    buttons->addWidget(Cmd_Copy);
    buttons->addWidget(Cmd_OpenHelp);
    buttons->addWidget(Cmd_FaultCourier);
    buttons->addWidget(Cmd_Ok);

    auto* root = new QVBoxLayout(this);
    root->addLayout(top, 1);
    root->addLayout(buttons);
    setMinimumWidth(440);
}

void Frm_Error::fill(const QString& title, const QString& errorLine, const QString& message,
                     bool allowDontShow, const QString& logProblem)
{
    m_title = title;
    m_errorLine = errorLine;
    m_message = message;
    // The stored raw texts are what Copy and the suppression record use; only the labels get
    // normalized line breaks.
    setWindowTitle(programTitle());
    Lbl_ErrorCaption->setText(plainLines(title));
    Lbl_ErrorDesc->setText(plainLines(errorLine));
    Lbl_ErrorText->setText(plainLines(message));
    // A box that is disabled at closing is not saved even if checked, because Form_Unload tests
    // isEnabled as well.
    Chk_NotAgain->setEnabled(allowDontShow);
    Lbl_LogProblem->setText(logProblem.isEmpty()
                                ? QString()
                                : QStringLiteral("This error could not be written to the error log (%1): %2")
                                      .arg(ErrorLogPath(), logProblem));
    Lbl_LogProblem->setVisible(!logProblem.isEmpty());
    adjustSize();
}

QString Frm_Error::clipboardText() const
{
    // Title, error line and message exactly as given to fill, joined by CRLF.
    return m_title + kCrLf + m_errorLine + kCrLf + m_message;
}

void Frm_Error::Cmd_Copy_Click()
{
    if (QClipboard* cb = QApplication::clipboard())
        cb->setText(clipboardText());
}

void Frm_Error::Cmd_OpenHelp_Click()
{
    ShowHelpTopic(nullptr, QStringLiteral("htmls/techsupport"));
}

// The window stays open, so its texts can still be copied into the report.
void Frm_Error::Cmd_FaultCourier_Click()
{
    StartFaultCourier();
}

void Frm_Error::Cmd_Ok_Click()
{
    close();
}

void Frm_Error::reject()
{
    // Escape goes through close() as well, so closeEvent and Form_Unload run just as they do for
    // OK.
    close();
}

void Frm_Error::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Restarted on every show.
    Tmr_SetTop->start();
}

void Frm_Error::closeEvent(QCloseEvent* event)
{
    // Runs before the base handler. m_closed limits the save and the closed signal to once, even
    // if several close events arrive.
    Form_Unload();
    QDialog::closeEvent(event);
}

void Frm_Error::Form_Unload()
{
    if (m_closed)
        return;
    m_closed = true;
    Tmr_SetTop->stop();
    if (Chk_NotAgain->isEnabled() && Chk_NotAgain->isChecked()) {
        // Rewritten whole through a save file, so a failed write never loses earlier records.
        const QString path = ErrorSuppressionListPath();
        QByteArray old;
        QFile in(path);
        bool ok = true;
        // A missing list is not an error. An existing list that cannot be read stops the save, so
        // its records are never replaced by the new one alone.
        if (in.exists()) {
            ok = in.open(QIODevice::ReadOnly);
            if (ok)
                old = in.readAll();
            in.close();
        }
        // A list edited by hand may end without a line break; the record must still start on
        // a line of its own, or its "<NEWERROR>" would join the last line and never be found.
        const QByteArrayView lineBreak = old.isEmpty() || old.endsWith('\n') || old.endsWith('\r')
                                             ? QByteArrayView()
                                             : QByteArrayView("\r\n");
        // The old bytes, a line break if needed and the new record replace the file in one write.
        ok = ok && WriteFileAtomically(
                       path,
                       {QByteArrayView(old), lineBreak,
                        QByteArrayView(ErrorSuppressionRecord(m_title, m_errorLine, m_message).toUtf8())},
                       false);
        if (!ok)
            prompter().message(
                QStringLiteral("Your choice not to show this error again could not be saved in %1.")
                    .arg(VisibleText(path)),
                MsgIcon::Exclamation);
    }
    // Emitted whether or not the save worked, so the ReportError loop waiting on it ends either
    // way.
    emit closed();
}

void ReportError(const QString& title, const QString& message, const QString& errDescription,
                 qint32 errNumber, bool noWait, bool allowDontShow, QWidget* owner)
{
    const QString errorLine = ErrorLine(errDescription, errNumber);

    // A log that cannot be written must not cost the user the report itself.
    const QString logProblem = appendToLog(ErrorLogEntry(now(), title, message, errDescription, errNumber));

    // This program's own failures carry no error number, so their error line stays empty; with
    // no message either the window would show its title alone. The description is then what
    // the window says.
    const QString shown = message.isEmpty() && errorLine.isEmpty() ? errDescription : message;

    // Matches against the shown text, the same text fill stores and a saved record is built from,
    // so a record saved from this window matches the next identical report.
    QFile list(ErrorSuppressionListPath());
    // A missing or unreadable list suppresses nothing.
    if (list.exists() && list.open(QIODevice::ReadOnly)) {
        const QString text = QString::fromUtf8(list.readAll());
        list.close();
        if (ErrorSuppressed(text, title, errorLine, shown))
            return;
    }

    // Created without a parent; it is tied to the owner only when it is really shown.
    auto* window = new Frm_Error();
    window->fill(title, errorLine, shown, allowDontShow, logProblem);

    if (g_windowHandler) {
        // The handler may close the window itself; if it does not, the window is closed here so
        // Form_Unload runs before the delete.
        g_windowHandler(*window);
        if (!window->isClosed())
            window->close();
        delete window;
        return;
    }

    attachToOwner(window, owner);
    window->show();
    systemSound().play(Sound::Critical);

    if (noWait) {
        // With noWait the caller returns at once, and the window deletes itself when it is closed.
        window->setAttribute(Qt::WA_DeleteOnClose);
        return;
    }
    QPointer<Frm_Error> guard(window);
    // If the window is already closed by this point, the loop is skipped.
    if (!window->isClosed()) {
        QEventLoop loop;
        QObject::connect(window, &Frm_Error::closed, &loop, &QEventLoop::quit);
        // destroyed also quits the loop, so it ends even if the window is deleted without closing.
        QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // The guard shows whether the window still exists; deletion waits until control returns to the
    // event loop.
    if (guard)
        guard->deleteLater();
}

} // namespace tvl
