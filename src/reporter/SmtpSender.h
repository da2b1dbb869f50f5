#pragma once

#include "ReportMail.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class QTcpSocket;
class QTimer;

namespace tvl {

// One SMTP dialogue with the relay: greeting, HELO, MAIL FROM, RCPT TO, DATA, the message, QUIT.
// Each step waits for its own reply with its own expected code and for a bounded time; any
// other reply, a closed connection, a socket error or a wait that runs out ends the dialogue as
// failed. Progress reports the values 1 to 9 of the window's progress bar.
class SmtpSender : public QObject {
    Q_OBJECT
public:
    enum class Step { Idle, Connecting, Greeting, Helo, MailFrom, RcptTo, Data, Message, Quit, Done };

    struct Timeouts {
        int ConnectMs = 30000;
        int ReplyMs = 60000; // each reply, counted from the last byte we sent
        int QuitMs = 5000;   // the mail is delivered by then; this only bounds the goodbye
    };

    explicit SmtpSender(QObject* parent = nullptr);
    ~SmtpSender() override;

    void setTimeouts(const Timeouts& t) { m_timeouts = t; }
    // False (nothing started) when an address would not be safe in a command.
    bool start(const QString& host, quint16 port, const QString& sender, const QString& recipient,
               const QByteArray& message);
    // Ends the dialogue at once without a finished signal (the window is closing).
    void cancel();

    bool isRunning() const { return m_step != Step::Idle && m_step != Step::Done; }
    Step step() const { return m_step; }
    // Why the dialogue failed, in one line (a reply, a socket error or a time-out).
    QString failure() const { return m_failure; }

signals:
    void progress(int value);
    void finished(bool sent);

private:
    void onConnected();
    void onReadyRead();
    void onClosed();
    void onTimeout();
    void onReply(const SmtpReply& reply);
    void send(const QByteArray& command, Step next, int progressValue);
    void finish(bool sent, const QString& why = QString());
    void releaseSocket();

    QTcpSocket* m_socket = nullptr;
    QTimer* m_timer = nullptr;
    SmtpReplyParser m_parser;
    Timeouts m_timeouts;
    Step m_step = Step::Idle;
    QString m_sender, m_recipient;
    QByteArray m_message;
    QString m_failure;
};

} // namespace tvl
