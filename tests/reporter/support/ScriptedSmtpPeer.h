#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTcpServer>

class QTcpSocket;

namespace tvl::test {

// An SMTP relay on loopback that follows a script, for the reporter's dialogue tests. It
// answers line by line, sends its multi-line replies in small pieces, and records the commands
// and the message it received.
class ScriptedSmtpPeer : public QObject {
    Q_OBJECT
public:
    enum class Mode {
        Happy,           // every step answered as a relay does
        RefuseGreeting,  // "554" instead of "220"
        RejectRecipient, // "550" to RCPT TO
        Silent,          // accepts the connection and never says a word
        CloseAfterData,  // hangs up once the message starts to arrive
        DoubleReply,     // answers HELO twice
    };

    explicit ScriptedSmtpPeer(Mode mode, QObject* parent = nullptr);
    quint16 port() const { return m_server.serverPort(); }

    QStringList commands() const { return m_commands; }
    QByteArray message() const { return m_message; } // the DATA section, without the final "."
    bool sawEndOfData() const { return m_endOfData; }
    bool clientClosed() const { return m_clientClosed; }

    // A port on loopback that nothing listens on.
    static quint16 closedPort();

private:
    void onConnection();
    void onData();
    void reply(const QByteArray& text);

    Mode m_mode;
    QTcpServer m_server;
    QTcpSocket* m_peer = nullptr;
    QByteArray m_buffer;
    bool m_inData = false;
    bool m_endOfData = false;
    bool m_clientClosed = false;
    QStringList m_commands;
    QByteArray m_message;
};

} // namespace tvl::test
