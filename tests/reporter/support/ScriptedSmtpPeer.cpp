/*
 * A local TCP server that plays an SMTP relay for tests, with the mode choosing where it
 * misbehaves. A new connection gets a greeting chosen by the mode. Incoming bytes are buffered and
 * split into CRLF lines, and each line is recorded and answered by its verb. After DATA,
 * everything up to CRLF.CRLF is kept as the message. Every reply goes out in three-byte writes, so
 * the client has to put replies back together from pieces.
 */
#include "ScriptedSmtpPeer.h"

#include <QTcpSocket>
#include <QTimer>

namespace tvl::test {

ScriptedSmtpPeer::ScriptedSmtpPeer(Mode mode, QObject* parent) : QObject(parent), m_mode(mode)
{
    connect(&m_server, &QTcpServer::newConnection, this, &ScriptedSmtpPeer::onConnection);
    // Port 0 lets the system choose a free port, which serverPort() then reports.
    m_server.listen(QHostAddress::LocalHost, 0);
}

quint16 ScriptedSmtpPeer::closedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 port = s.serverPort();
    // Once closed, nothing in this program listens on the port, so connecting to it tests a
    // refused connection.
    s.close();
    return port;
}

void ScriptedSmtpPeer::reply(const QByteArray& text)
{
    // Replies made before any client has connected are dropped.
    if (!m_peer)
        return;
    // Pieces of three bytes, each written on its own, so that replies arrive cut up.
    for (qsizetype i = 0; i < text.size(); i += 3) {
        m_peer->write(text.mid(i, 3));
        m_peer->flush();
    }
}

void ScriptedSmtpPeer::onConnection()
{
    m_peer = m_server.nextPendingConnection();
    connect(m_peer, &QTcpSocket::readyRead, this, &ScriptedSmtpPeer::onData);
    connect(m_peer, &QTcpSocket::disconnected, this, [this] { m_clientClosed = true; });
    switch (m_mode) {
    case Mode::Silent:
        return;
    case Mode::RefuseGreeting:
        reply("554-relay.test refuses service\r\n554 go away\r\n");
        return;
    default:
        reply("220-relay.test ESMTP\r\n220 welcome\r\n");
        return;
    }
}

void ScriptedSmtpPeer::onData()
{
    m_buffer += m_peer->readAll();
    for (;;) {
        if (m_inData) {
            // In CloseAfterData mode, the first byte of the message body makes the peer hang up
            // without sending a 250.
            if (m_mode == Mode::CloseAfterData && !m_buffer.isEmpty()) {
                m_peer->disconnectFromHost();
                return;
            }
            const qsizetype end = m_buffer.indexOf("\r\n.\r\n");
            // An empty message begins directly with ".\r\n". Otherwise, for "Hi\r\n.\r\n", end is
            // 2, cut is 4, the message is "Hi\r\n", and 7 bytes are removed.
            if (end < 0 && !m_buffer.startsWith(".\r\n"))
                return;
            const qsizetype cut = end < 0 ? 0 : end + 2;
            m_message = m_buffer.left(cut);
            m_buffer.remove(0, cut + 3);
            m_inData = false;
            m_endOfData = true;
            reply("250 queued as 1\r\n");
            continue;
        }
        const qsizetype nl = m_buffer.indexOf("\r\n");
        // A partial command line waits in the buffer for more data.
        if (nl < 0)
            return;
        const QByteArray line = m_buffer.left(nl);
        m_buffer.remove(0, nl + 2);
        m_commands << QString::fromLatin1(line);
        // Only the first four characters are compared, case-insensitively, so "EHLO" ends up with
        // the 502 reply.
        const QByteArray verb = line.left(4).toUpper();
        if (verb == "HELO" && m_mode == Mode::DoubleReply)
            reply("250 hello\r\n250 hello again\r\n");
        else if (verb == "HELO")
            reply("250-relay.test\r\n250 pleased to meet you\r\n");
        else if (verb == "MAIL")
            reply("250 sender ok\r\n");
        else if (verb == "RCPT")
            reply(m_mode == Mode::RejectRecipient ? "550 no such user\r\n" : "250 recipient ok\r\n");
        else if (verb == "DATA") {
            m_inData = true;
            reply("354 end with .\r\n");
        } else if (verb == "QUIT") {
            reply("221 bye\r\n");
            // Anything still in the buffer after QUIT is left unread.
            m_peer->disconnectFromHost();
            return;
        } else {
            reply("502 not here\r\n");
        }
    }
}

} // namespace tvl::test
