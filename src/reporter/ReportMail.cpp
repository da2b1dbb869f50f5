/*
 * Builds the outgoing report mail and reads the relay's replies. load checks each relay setting
 * and keeps the default for any value it refuses, while IsValidEmail and HeaderSafe guard what
 * reaches commands and headers. BuildReportMessage puts together the headers, a UTF-8 description
 * passed through QuotedPrintable and then NormaliseBody for dot-stuffing, and the base64 archive
 * part. SmtpReplyParser is fed raw socket bytes in any chunking. It keeps unfinished lines in its
 * buffer and the reply being gathered between calls, and it stops for good after its first
 * failure.
 */
#include "ReportMail.h"

#include "SettingsStore.h"

namespace tvl {

ReportMailSettings ReportMailSettings::load(QStringList* problems)
{
    // Records the settings key, not the value, so the caller can name what it refused; a null list
    // just skips the record.
    auto refuse = [&](Setting id) {
        if (problems)
            problems->append(QString::fromLatin1(SettingsStore::spec(id).key));
    };
    ReportMailSettings s;

    const QString host = SettingsStore::text(Setting::ReportRelayHost).trimmed();
    // A host is taken only when HeaderSafe leaves it unchanged (no control or line-separator
    // characters) and it holds no inner space; trimming has already removed outer blanks.
    if (!host.isEmpty() && HeaderSafe(host) == host && !host.contains(QLatin1Char(' ')))
        s.RelayHost = host;
    else
        refuse(Setting::ReportRelayHost);
    bool ok = false;
    // toUInt fails on text like "25a" or "-1", and 0 or 70000 fall outside the range check, so
    // each of them leaves the default port.
    const uint port = SettingsStore::text(Setting::ReportRelayPort).toUInt(&ok);
    if (ok && port >= 1 && port <= 65535)
        s.RelayPort = quint16(port);
    else
        refuse(Setting::ReportRelayPort);
    const QString to = SettingsStore::text(Setting::ReportRecipient).trimmed();
    if (IsValidEmail(to))
        s.Recipient = to;
    else
        refuse(Setting::ReportRecipient);
    return s;
}

bool IsValidEmail(const QString& Address)
{
    // Any character at or below space, at or above DEL, or an angle bracket refuses the whole
    // address before the at-sign rules run, so nothing here can end the "<...>" of MAIL FROM or
    // RCPT TO.
    for (QChar c : Address) {
        const ushort u = c.unicode();
        if (u <= 0x20 || u >= 0x7F || c == QLatin1Char('<') || c == QLatin1Char('>'))
            return false;
    }
    const qsizetype at = Address.indexOf(QLatin1Char('@'));
    if (at <= 0)
        return false;
    if (at + 1 < Address.size() && Address.at(at + 1) == QLatin1Char('.'))
        return false;
    if (Address.indexOf(QLatin1Char('.'), at + 1) < 0)
        return false;
    return !Address.endsWith(QLatin1Char('.'));
}

QString HeaderSafe(const QString& text)
{
    QString out = text;
    // Each unit is replaced in place, so the length is kept; Unicode line and paragraph separators
    // count as breaks too.
    for (QChar& c : out)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Separator_Line ||
            c.category() == QChar::Separator_Paragraph)
            c = QLatin1Char(' ');
    return out;
}

QByteArray NormaliseBody(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size() + text.size() / 32 + 2);
    // Starts true so that a "." at the very start of the text is stuffed as well.
    bool lineStart = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '\r' || c == '\n') {
            // CR LF is consumed as one ending, and a lone CR or LF also becomes one CR LF, so
            // "a\rb\nc" gives "a\r\nb\r\nc".
            if (c == '\r' && i + 1 < text.size() && text.at(i + 1) == '\n')
                ++i;
            out += "\r\n";
            lineStart = true;
            continue;
        }
        // Example: ".\r\n" becomes "..\r\n", so the relay does not take a line holding one dot as
        // the end of DATA.
        if (lineStart && c == '.')
            out += '.';
        out += c;
        lineStart = false;
    }
    return out;
}

QByteArray QuotedPrintable(const QByteArray& bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    // 75 leaves room for the "=" of a soft break.
    constexpr qsizetype MaxRun = 75;
    QByteArray out;
    out.reserve(bytes.size() + bytes.size() / 2 + 16);
    qsizetype run = 0;
    auto put = [&](const char* piece, qsizetype len) {
        // The break goes before a piece that would pass 75, so a three-byte escape is never split,
        // and a line holds at most 75 characters plus the "=".
        if (run + len > MaxRun) {
            out += "=\r\n";
            run = 0;
        }
        out.append(piece, len);
        run += len;
    };
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar c = uchar(bytes.at(i));
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < bytes.size() && bytes.at(i + 1) == '\n')
                ++i;
            out += "\r\n";
            run = 0;
            continue;
        }
        // Blanks at the end of a line would be lost by the mail servers on the way.
        const bool lineEnds = i + 1 == bytes.size() || bytes.at(i + 1) == '\r' || bytes.at(i + 1) == '\n';
        const bool blank = c == ' ' || c == '\t';
        // "=" itself is always escaped, and a space or tab is kept only inside a line. Example: "a
        // b " gives "a b=20", and byte 0xE9 gives "=E9".
        if ((c >= 33 && c <= 126 && c != '=') || (blank && !lineEnds)) {
            const char ch = char(c);
            put(&ch, 1);
        } else {
            const char escaped[3] = {'=', hex[c >> 4], hex[c & 15]};
            put(escaped, 3);
        }
    }
    return out;
}

QByteArray HeaderText(const QString& text)
{
    // A header line may hold 998 bytes; the subject's own words take a few dozen of them.
    constexpr qsizetype MaxPlain = 900;
    // size() counts UTF-16 units, so the 900 limit is in characters, not bytes.
    bool plain = text.size() <= MaxPlain;
    for (qsizetype i = 0; plain && i < text.size(); ++i)
        plain = text.at(i).unicode() >= 0x20 && text.at(i).unicode() < 0x7F;
    if (plain)
        return text.toLatin1();
    // 45 bytes make 60 base64 characters: each word stays within the 75 that RFC 2047 allows,
    // and no character is split between two words.
    constexpr qsizetype MaxWordBytes = 45;
    QList<QByteArray> words;
    QByteArray word;
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair is taken together so its four UTF-8 bytes land in one word; a lone high
        // surrogate at the end is taken alone.
        const qsizetype len = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray ch = text.mid(i, len).toUtf8();
        i += len;
        // Example: with three-byte characters, the 16th would make 48 bytes, so the first 15 (45
        // bytes, 60 base64 characters, 72 with the markers) close the first word.
        if (word.size() + ch.size() > MaxWordBytes) {
            words << word;
            word.clear();
        }
        word += ch;
    }
    if (!word.isEmpty())
        words << word;
    QByteArray out;
    for (const QByteArray& w : words) {
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + w.toBase64() + "?=";
    }
    return out;
}

QByteArray BuildReportMessage(const ReportMessage& m)
{
    const QByteArray dq = "\"";
    const QByteArray b = MimeBoundary;
    const QByteArray sender = HeaderSafe(m.Sender).toLatin1();
    const QByteArray name = HeaderSafe(m.ArchiveName).toLatin1();
    QByteArray head;
    auto line = [&head](const QByteArray& l) { head += l + "\r\n"; };
    line("FROM: " + sender + " <" + sender + ">");
    line(QByteArray("TO: ") + RecipientDisplayName + " <" + HeaderSafe(m.Recipient).toLatin1() + ">");
    // Encoded words start on a line of their own, so that no line with one passes 76 characters.
    const QByteArray program = HeaderText(HeaderSafe(m.Program));
    line("SUBJECT: Belvaine Fault Courier -" + QByteArray(program.startsWith("=?") ? "\r\n " : " ") +
         program);
    line("MIME-Version: 1.0");
    line("X-OEM: BelvaineCorvantry");
    line("X-Mailer: " + dq + "Postlyn" + dq + " - by BelvaineCorvantry v1.0.0");
    line("Content-Type: multipart/mixed;");
    line("\tboundary = " + dq + b + dq);
    line("");
    line("This is a multi-part message in MIME format.");
    line("--" + b);
    line("Content-Type: text/plain;");
    // The description may be in any script: UTF-8, and quoted-printable keeps every byte 7-bit
    // while a description in plain English still reads as it was typed.
    line("\tcharset=" + dq + "utf-8" + dq);
    line("Content-Transfer-Encoding: quoted-printable");
    line("");
    QByteArray body = NormaliseBody(QuotedPrintable(m.Description.toUtf8()));
    // The body is made to end with a line end followed by one empty line, so the boundary below
    // starts on a line of its own.
    if (!body.isEmpty() && !body.endsWith("\r\n"))
        body += "\r\n";
    body += "\r\n";
    QByteArray tail;
    auto tline = [&tail](const QByteArray& l) { tail += l + "\r\n"; };
    tline("--" + b);
    tline("Content-Type: application/octet-stream;");
    tline("\tname=" + name);
    tline("Content-Transfer-Encoding: base64");
    tline("Content-Disposition: attachment;");
    tline("\tfilename=" + name);
    tline("");
    // Base64 holds no "." and no bare line ends, so it needs no stuffing.
    if (!m.Base64.isEmpty())
        tline(m.Base64.toLatin1());
    tline("--" + b + "--");
    return head + body + tail;
}

SmtpReply SmtpReplyParser::fail(const QString& why)
{
    // With the buffer cleared and the flag set, every later feed returns nothing.
    m_failed = true;
    m_buffer.clear();
    SmtpReply r;
    r.Lines << why;
    return r;
}

QList<SmtpReply> SmtpReplyParser::feed(const QByteArray& bytes)
{
    QList<SmtpReply> replies;
    if (m_failed)
        return replies;
    m_buffer += bytes;
    for (;;) {
        const qsizetype nl = m_buffer.indexOf('\n');
        if (nl < 0) {
            // Even without a newline, an unfinished line longer than the limit fails at once
            // rather than growing the buffer without bound.
            if (m_buffer.size() > MaxLineBytes)
                replies << fail(QStringLiteral("a reply line is too long"));
            return replies;
        }
        QByteArray line = m_buffer.left(nl);
        m_buffer.remove(0, nl + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.size() > MaxLineBytes) {
            replies << fail(QStringLiteral("a reply line is too long"));
            return replies;
        }
        bool digits = line.size() >= 3;
        for (int i = 0; digits && i < 3; ++i)
            digits = line.at(i) >= '0' && line.at(i) <= '9';
        // A bare "250" has no fourth character and is treated as a last line with empty text.
        const char sep = line.size() > 3 ? line.at(3) : ' ';
        if (!digits || line.at(0) < '1' || line.at(0) > '5' || (sep != ' ' && sep != '-')) {
            replies << fail(QStringLiteral("not a reply: ") + QString::fromLatin1(line.left(80)));
            return replies;
        }
        const int code = line.left(3).toInt();
        // Every continuation line must repeat the first line's code; m_current.Lines is empty only
        // at the start of a reply.
        if (!m_current.Lines.isEmpty() && code != m_current.Code) {
            replies << fail(QStringLiteral("a reply changed its code midway"));
            return replies;
        }
        m_current.Code = code;
        m_current.Lines << QString::fromLatin1(line.mid(4));
        if (m_current.Lines.size() > MaxReplyLines) {
            replies << fail(QStringLiteral("a reply has too many lines"));
            return replies;
        }
        // Only a space separator completes the reply; m_current is then reset so that the next
        // line starts a new one.
        if (sep == ' ') {
            replies << m_current;
            m_current = SmtpReply{};
        }
    }
}

} // namespace tvl
