/*
 * Runs one SMTP dialogue over a QTcpSocket as a state machine driven by socket signals and one
 * single-shot timer. start sets up the socket and the first wait. Each reply goes through
 * SmtpReplyParser to onReply, which checks the code the current step expects, then sends the next
 * command through send and restarts the timer. A reply out of turn, a closed socket, an error or a
 * timeout ends in finish, which releases the socket and emits finished; cancel ends without that
 * signal.
 */
#include "SmtpSender.h"

#include <QTcpSocket>
#include <QTimer>

namespace tvl {

namespace {

// Quit accepts any code because the relay has already accepted the message by then; Idle,
// Connecting and Done accept none.
bool expected(SmtpSender::Step step, int code)
{
    switch (step) {
    case SmtpSender::Step::Greeting:
        return code == 220;
    case SmtpSender::Step::Helo:
    case SmtpSender::Step::MailFrom:
    case SmtpSender::Step::Message:
        return code == 250;
    case SmtpSender::Step::RcptTo:
        return code == 250 || code == 251;
    case SmtpSender::Step::Data:
        return code == 354;
    case SmtpSender::Step::Quit:
        return true;
    default:
        return false;
    }
}

// Reply text from the relay goes to the status bar: printable and short.
QString shownReply(const SmtpReply& r)
{
    // Lines are joined by spaces, control characters are blanked and whitespace is collapsed; only
    // the first 160 characters are kept. A parser failure (Code -1) shows its text without a code.
    QString text = HeaderSafe(r.Lines.join(QLatin1Char(' '))).simplified();
    if (text.size() > 160)
        text = text.left(160) + QStringLiteral("...");
    return r.Code < 0 ? text : QStringLiteral("%1 %2").arg(r.Code).arg(text).trimmed();
}

} // namespace

SmtpSender::SmtpSender(QObject* parent) : QObject(parent)
{
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &SmtpSender::onTimeout);
}

SmtpSender::~SmtpSender()
{
    releaseSocket();
}

bool SmtpSender::start(const QString& host, quint16 port, const QString& sender, const QString& recipient,
                       const QByteArray& message)
{
    // Both addresses are checked here because they go into MAIL FROM and RCPT TO as they stand.
    if (isRunning() || !IsValidEmail(sender) || !IsValidEmail(recipient) || host.isEmpty())
        return false;
    releaseSocket();
    m_sender = sender;
    m_recipient = recipient;
    m_message = message;
    // The message must end in CR LF before the lone "." line that ends DATA.
    if (!m_message.endsWith("\r\n"))
        m_message += "\r\n";
    m_message += ".\r\n";
    m_failure.clear();
    // A fresh parser drops the buffer and the failed flag of any earlier dialogue.
    m_parser = SmtpReplyParser{};
    m_socket = new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::connected, this, &SmtpSender::onConnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &SmtpSender::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &SmtpSender::onClosed);
    // An error and a disconnect may both arrive; the isRunning check in onClosed lets only the
    // first of them finish the dialogue.
    connect(m_socket, &QTcpSocket::errorOccurred, this, &SmtpSender::onClosed);
    // A large message takes a while to leave; the reply wait starts once the last byte is out.
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
        // Each write restarts the wait, so a long message is timed from its last written chunk
        // rather than from when it was queued.
        if (isRunning() && m_step != Step::Connecting)
            m_timer->start(m_step == Step::Quit ? m_timeouts.QuitMs : m_timeouts.ReplyMs);
    });
    m_step = Step::Connecting;
    emit progress(1);
    m_timer->start(m_timeouts.ConnectMs);
    m_socket->connectToHost(host, port);
    return true;
}

void SmtpSender::cancel()
{
    if (!isRunning())
        return;
    m_timer->stop();
    m_step = Step::Done;
    m_failure = QStringLiteral("cancelled");
    releaseSocket();
}

void SmtpSender::releaseSocket()
{
    if (!m_socket)
        return;
    // Signals are cut before abort so the abort's own disconnect does not reach onClosed;
    // deleteLater lets a slot still running on the socket return first.
    m_socket->disconnect(this);
    m_socket->abort();
    m_socket->deleteLater();
    m_socket = nullptr;
}

void SmtpSender::onConnected()
{
    if (m_step != Step::Connecting)
        return;
    m_step = Step::Greeting;
    emit progress(2);
    m_timer->start(m_timeouts.ReplyMs);
}

void SmtpSender::onReadyRead()
{
    if (!m_socket)
        return;
    const QByteArray bytes = m_socket->readAll();
    // Every command is sent after the reply before it was read, so its own reply cannot be in
    // the same bytes: a second reply there answers nothing we said.
    bool answered = false;
    for (const SmtpReply& r : m_parser.feed(bytes)) {
        if (!isRunning())
            return;
        // A parser failure after an answer still goes to onReply, which reports it as not a reply.
        if (answered && r.Code >= 0) {
            finish(false, QStringLiteral("The relay sent a reply that nothing asked for: ") + shownReply(r));
            return;
        }
        onReply(r);
        answered = true;
    }
}

void SmtpSender::onReply(const SmtpReply& reply)
{
    if (reply.Code < 0) {
        finish(false, QStringLiteral("The relay sent something that is not a reply: ") + shownReply(reply));
        return;
    }
    if (!expected(m_step, reply.Code)) {
        finish(false, QStringLiteral("The relay answered: ") + shownReply(reply));
        return;
    }
    switch (m_step) {
    case Step::Greeting:
        send(QByteArray("HELO ") + HeloClientName, Step::Helo, 3);
        break;
    case Step::Helo:
        send("MAIL FROM: <" + m_sender.toLatin1() + ">", Step::MailFrom, 4);
        break;
    case Step::MailFrom:
        send("RCPT TO: <" + m_recipient.toLatin1() + ">", Step::RcptTo, 5);
        break;
    case Step::RcptTo:
        send("DATA", Step::Data, 6);
        break;
    case Step::Data:
        // The message is written directly, not through send, since it is not a command and already
        // ends with the "." line.
        m_step = Step::Message;
        emit progress(7);
        m_timer->start(m_timeouts.ReplyMs);
        m_socket->write(m_message);
        break;
    case Step::Message:
        send("QUIT", Step::Quit, 8);
        break;
    case Step::Quit:
        finish(true);
        break;
    default:
        break;
    }
}

void SmtpSender::send(const QByteArray& command, Step next, int progressValue)
{
    m_step = next;
    emit progress(progressValue);
    m_timer->start(next == Step::Quit ? m_timeouts.QuitMs : m_timeouts.ReplyMs);
    m_socket->write(command + "\r\n");
}

void SmtpSender::onClosed()
{
    if (!isRunning())
        return;
    // After the message was accepted the mail is with the relay; a relay that hangs up on QUIT
    // has still taken it.
    if (m_step == Step::Quit) {
        finish(true);
        return;
    }
    const QString why = m_socket ? m_socket->errorString() : QString();
    finish(false, m_step == Step::Connecting ? QStringLiteral("Could not connect to the relay: ") + why
                                             : QStringLiteral("The relay closed the connection."));
}

void SmtpSender::onTimeout()
{
    if (!isRunning())
        return;
    // A timeout while waiting for the reply to QUIT still counts as sent.
    if (m_step == Step::Quit) {
        finish(true);
        return;
    }
    finish(false, m_step == Step::Connecting ? QStringLiteral("The relay could not be reached in time.")
                                             : QStringLiteral("The relay did not answer in time."));
}

void SmtpSender::finish(bool sent, const QString& why)
{
    m_timer->stop();
    m_step = Step::Done;
    m_failure = why;
    // Only a successful end flushes what is queued before releaseSocket aborts the connection.
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState && sent)
        m_socket->flush();
    releaseSocket();
    if (sent)
        emit progress(9);
    // finished fires after the socket is released and the step is Done, so a slot connected to it
    // can call start again.
    emit finished(sent);
}

} // namespace tvl
