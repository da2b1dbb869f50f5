#pragma once

#include "SettingsStore.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The report mail: its settings, the sender's address check and the MIME message.

namespace tvl {

// The relay and the support mailbox, kept in the settings store ([FaultCourier] RelayHost,
// RelayPort, Recipient).
struct ReportMailSettings {
    QString RelayHost = SettingsStore::spec(Setting::ReportRelayHost).fallback.toString();
    quint16 RelayPort = quint16(SettingsStore::spec(Setting::ReportRelayPort).fallback.toUInt());
    QString Recipient = SettingsStore::spec(Setting::ReportRecipient).fallback.toString();

    // A value that cannot be used keeps its default; *problems names the keys refused.
    static ReportMailSettings load(QStringList* problems = nullptr);
};

inline constexpr char RecipientDisplayName[] = "Belvaine Corvantry - Technical Support";
inline constexpr char HeloClientName[] = "BelvaineFaultCourier";
inline constexpr char MimeBoundary[] = "BOUND_TO_DELIMIT";

// The address check of the send. Beyond the at sign and dot rules, an address that could change
// a command or a header is refused: whitespace, control characters, "<", ">" and anything
// outside printable ASCII.
bool IsValidEmail(const QString& Address);

// A single header line's text: control characters (CR and LF above all) become spaces.
QString HeaderSafe(const QString& text);

// Text as the DATA section needs it: every line ending (CR LF, lone CR, lone LF) becomes CR LF,
// and a line starting with "." gets one more "." in front.
QByteArray NormaliseBody(const QByteArray& text);

struct ReportMessage {
    QString Sender;
    QString Recipient;
    QString Program;     // Txt_App: goes into the subject
    QString Description; // the user's text
    QString ArchiveName; // "e_report.zip"
    QString Base64;      // the archive, encoded
};

// Bytes as quoted-printable (RFC 2045): CR LF line breaks of the input stay hard breaks, every
// encoded line is at most 76 characters (soft breaks "=" CR LF), and only printable ASCII
// goes out as it stands. Any line end of the input (CR LF, CR, LF) counts as one break.
QByteArray QuotedPrintable(const QByteArray& bytes);

// A header's text: as it stands when it is printable ASCII, otherwise RFC 2047 encoded words
// (UTF-8, base64) folded onto continuation lines.
QByteArray HeaderText(const QString& text);

// The whole message as it goes out after DATA, CR LF line ends and dot-stuffed, without the
// closing "." line. Every byte is 7-bit: the description is UTF-8 in quoted-printable, so any
// script arrives as it was typed.
QByteArray BuildReportMessage(const ReportMessage& m);

// One complete SMTP reply: its code and the text of each of its lines.
struct SmtpReply {
    int Code = -1; // -1: the peer sent something that is not a reply
    QStringList Lines;
};

// Splits the byte stream from the relay into replies, line by line, however the bytes arrive:
// "250-..." lines continue a reply, "250 ..." (or a bare "250") ends it. A malformed line, a
// line whose code differs from the reply's first one, or an overlong line or reply gives a reply
// with Code -1, after which the parser takes nothing more.
class SmtpReplyParser {
public:
    static constexpr int MaxLineBytes = 2048;
    static constexpr int MaxReplyLines = 100;

    QList<SmtpReply> feed(const QByteArray& bytes);
    bool failed() const { return m_failed; }

private:
    SmtpReply fail(const QString& why);

    QByteArray m_buffer;
    SmtpReply m_current;
    bool m_failed = false;
};

} // namespace tvl
