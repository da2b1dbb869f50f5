#include "Mdl_Key.h"

#include "Mdl_KeyGen.h"
#include "Mdl_Main.h"
#include "Mdl_Opts.h"
#include "Prompter.h"
#include "TextCodec.h"

#include <QFile>
#include <algorithm>
#include <unordered_map>

namespace tvl {

KeyTable g_KeyTable;

namespace {

constexpr int kSlotMask = 511;

const QByteArray kFirstLine = QByteArrayLiteral("[Tarvelon Key File]");

// The largest key file there can be: 256 code lines of the longest codes the generator makes,
// each with its CR LF, and the lines before them. The generator writes a few hundred bytes
// there and the user name, which its line edit holds to 32,767 characters (at most 96 KiB in
// UTF-8); the rest is room for comments added by hand. Anything larger is refused before it
// is read, so that no file costs more than a real one.
constexpr qint64 kMaxKeyLinesBytes = qint64(256) * (kKeyGenMaxBits + 2);
constexpr qint64 kMaxKeyHeaderBytes = qint64(256) << 10;
constexpr qint64 kMaxKeyFileBytes = kMaxKeyLinesBytes + kMaxKeyHeaderBytes;

bool packCode(const char* text, int length, quint64* words)
{
    const int nWords = (length + 63) / 64;
    for (int w = 0; w < nWords; ++w)
        words[w] = 0;
    for (int i = 0; i < length; ++i) {
        const char c = text[i];
        if (c == '1')
            words[i >> 6] |= quint64(1) << (i & 63);
        else if (c != '0')
            return false;
    }
    return true;
}

// Lines as a sequential text read gives them: ended by CR LF (or a lone CR or LF); a final
// line end does not open another, empty line. Each line is a view into the data, taken one at a
// time, so that a file of nothing but line breaks costs no more than its bytes.
class LineReader {
public:
    explicit LineReader(QByteArrayView data) : m_data(data) {}

    bool next(QByteArrayView& line)
    {
        const qsizetype n = m_data.size();
        if (m_at >= n)
            return false;
        qsizetype end = m_at;
        while (end < n && m_data[end] != '\r' && m_data[end] != '\n')
            ++end;
        line = m_data.sliced(m_at, end - m_at);
        if (end < n && m_data[end] == '\r' && end + 1 < n && m_data[end + 1] == '\n')
            ++end;
        m_at = end + 1;
        return true;
    }

    // Skips lines up to and including the first that equals mark; false at the end of the data.
    bool skipPast(QByteArrayView mark)
    {
        QByteArrayView line;
        while (next(line))
            if (line == mark)
                return true;
        return false;
    }

private:
    QByteArrayView m_data;
    qsizetype m_at = 0;
};

} // namespace

// --- KeyTable ------------------------------------------------------------------------------

quint64 KeyTable::hashOf(const quint64* words) const
{
    quint64 h = 0x9E3779B97F4A7C15ull;
    for (int w = 0; w < m_words; ++w) {
        h ^= words[w];
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 29;
    }
    return h;
}

void KeyTable::rebuildIndex()
{
    m_slots.fill(-1);
    for (int b = 0; b < 256; ++b) {
        int slot = int(hashOf(codeBits(b)) & kSlotMask);
        while (m_slots[size_t(slot)] >= 0)
            slot = (slot + 1) & kSlotMask;
        m_slots[size_t(slot)] = qint16(b);
        m_slotOf[size_t(b)] = qint16(slot);
    }
}

bool KeyTable::setCodes(const std::vector<QByteArray>& codes)
{
    if (codes.size() != 256 || codes[0].isEmpty() || codes[0].size() > (1 << 24))
        return false;
    const int length = int(codes[0].size());
    const int words = (length + 63) / 64;
    std::vector<quint64> bits(size_t(words) * 256);
    for (int b = 0; b < 256; ++b) {
        if (codes[size_t(b)].size() != length ||
            !packCode(codes[size_t(b)].constData(), length, bits.data() + size_t(b) * size_t(words)))
            return false;
    }
    KeyTable next;
    next.m_length = length;
    next.m_words = words;
    next.m_bits = std::move(bits);
    next.rebuildIndex();
    for (int b = 0; b < 256; ++b)
        if (next.find(next.codeBits(b)) != b)
            return false; // a duplicate code
    *this = std::move(next);
    return true;
}

void KeyTable::swap(int a, int b)
{
    if (a == b || !isLoaded())
        return;
    quint64* pa = m_bits.data() + size_t(a) * size_t(m_words);
    quint64* pb = m_bits.data() + size_t(b) * size_t(m_words);
    std::swap_ranges(pa, pa + m_words, pb);
    std::swap(m_slotOf[size_t(a)], m_slotOf[size_t(b)]);
    m_slots[size_t(m_slotOf[size_t(a)])] = qint16(a);
    m_slots[size_t(m_slotOf[size_t(b)])] = qint16(b);
}

QString KeyTable::codeText(int b) const
{
    QByteArray out;
    appendCode(b, out);
    return QString::fromLatin1(out);
}

void KeyTable::appendCode(int b, QByteArray& out) const
{
    const quint64* w = codeBits(b);
    const qsizetype at = out.size();
    out.resize(at + m_length);
    char* p = out.data() + at;
    for (int i = 0; i < m_length; ++i)
        p[i] = ((w[i >> 6] >> (i & 63)) & 1) ? '1' : '0';
}

int KeyTable::find(const quint64* words) const
{
    if (!isLoaded())
        return -1;
    int slot = int(hashOf(words) & kSlotMask);
    for (;;) {
        const int b = m_slots[size_t(slot)];
        if (b < 0)
            return -1;
        if (std::equal(words, words + m_words, codeBits(b)))
            return b;
        slot = (slot + 1) & kSlotMask;
    }
}

quint8 KeyTable::decodeBits(const quint64* words) const
{
    const int b = find(words);
    return b < 0 ? 0 : quint8(b);
}

quint8 KeyTable::decode(const char* chunk) const
{
    if (!isLoaded())
        return 0;
    quint64 small[4];
    std::vector<quint64> large;
    quint64* words = small;
    if (m_words > 4) {
        large.resize(size_t(m_words));
        words = large.data();
    }
    if (!packCode(chunk, m_length, words))
        return 0;
    return decodeBits(words);
}

// --- Key files -----------------------------------------------------------------------------

QString KeyFileStatusText(int status)
{
    switch (status) {
    case KeysNotValid:
        return QStringLiteral("The Keys in the Key File, appear not to be valid.");
    case KeysNotUnique:
        return QStringLiteral("The Keys in the Key File, appear not to be Unique.");
    case NotKeyFile:
        return QStringLiteral("The Key File appears not to be a compatible Tarvelon Key File.");
    case InvalidBits:
        return QStringLiteral(
            "One or more Keys in the Key File, were found to be composed of invalid bits.");
    case KeysInsufficient:
        return QStringLiteral("The Keys in the Key File, appear not to be sufficient.");
    case KeyFileDamaged:
        return QStringLiteral(
            "The Key File appears to be damaged: its header is cut short, holds values that "
            "cannot be read or an Encryption Strength that differs from the length of its Keys, "
            "or it has more than 256 Keys.");
    case KeyFileUnreadable:
        return QStringLiteral("The Key File could not be opened.");
    case KeyFileTooLarge:
        return QStringLiteral("The Key File is too large to be a Tarvelon Key File.");
    default:
        return QString();
    }
}

qint16 ReadKeyFile(KeyFileInfo& info, const QString& path, qint32 previousStrength, KeyTable& table,
                   QString* openError)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (openError)
            *openError = f.errorString();
        return KeyFileUnreadable;
    }
    if (f.size() > kMaxKeyFileBytes)
        return KeyFileTooLarge;
    // The first line decides whether this is a key file at all; it is looked at before the
    // rest is read.
    const QByteArray start = f.peek(kFirstLine.size() + 1);
    if (!start.startsWith(kFirstLine) ||
        (start.size() > kFirstLine.size() && start.back() != '\r' && start.back() != '\n'))
        return NotKeyFile;
    const QByteArray data = f.readAll();
    f.close();

    LineReader lines(data);
    QByteArrayView line;
    lines.next(line); // the first line, checked above
    lines.skipPast("[Header]");

    QByteArray values[5];
    for (int i = 0; i < 5; ++i) {
        if (!lines.next(line))
            return KeyFileDamaged;
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            return KeyFileDamaged;
        const qsizetype next = line.indexOf('=', eq + 1);
        values[i] = line.sliced(eq + 1, (next < 0 ? line.size() : next) - eq - 1).toByteArray();
    }

    bool strengthOk = false;
    const qint32 strength = values[2].trimmed().toInt(&strengthOk);
    bool orderOk = false;
    const int order = values[4].left(1).toInt(&orderOk);
    if (!strengthOk || !orderOk)
        return KeyFileDamaged;

    KeyFileInfo read;
    read.CreatorAppName = fromAnsi(values[0]).left(20);
    read.CreatorUser = fromAnsi(values[1]);
    if (read.CreatorUser.isEmpty())
        read.CreatorUser = QStringLiteral("unknown");
    read.CreatorUser.truncate(20);
    read.EncryptionStrength = strength;
    read.Version = fromAnsi(values[3]).left(3);
    read.InOrder = order != 0;
    info = read;

    lines.skipPast("[Keys]");
    std::vector<QByteArray> codes;
    codes.reserve(256);
    while (lines.next(line)) {
        if (codes.size() == 256)
            return KeyFileDamaged;
        codes.push_back(line.toByteArray());
    }
    if (codes.size() < 256)
        return KeysInsufficient;

    // Whether a code occurs again later, found by hashing rather than comparing every pair, so
    // that the first failing entry (and with it the status) is the one a pairwise check finds.
    std::unordered_map<QByteArray, int> lastIndex;
    lastIndex.reserve(512);
    for (int b = 0; b < 256; ++b)
        lastIndex[codes[size_t(b)]] = b;

    qsizetype length = 0;
    for (int b = 0; b < 256; ++b) {
        const QByteArray& code = codes[size_t(b)];
        if (length == 0)
            length = code.size();
        // An empty code would hide nothing for its byte value and make the file's data
        // unrecoverable; it is as invalid as a code of the wrong length.
        if (code.size() != length || code.isEmpty())
            return KeysNotValid;
        for (char c : code)
            if (c != '0' && c != '1')
                return InvalidBits;
        if (lastIndex[code] > b)
            return KeysNotUnique;
    }

    // The generator writes the length of its codes into the header; a header that disagrees
    // with the codes belongs to a file edited or put together from pieces.
    if (strength != length)
        return KeyFileDamaged;

    KeyTable loaded;
    if (!loaded.setCodes(codes))
        return KeyFileDamaged;
    table = std::move(loaded);
    return table.codeLength() == previousStrength ? KeyFileLoaded : StrengthChanged;
}

qint16 LoadKeyFile(KeyFileInfo& info, const QString& path, bool show)
{
    const qint16 check =
        CheckFile(path, show, QStringLiteral("There is no Key File selected in the Options."),
                        QStringLiteral("The Key File _ appears to invalid or not at the specified location."),
                        QStringLiteral("The Key File _ appears to be empty or corrupted."));
    if (check != 0)
        return check;

    KeyTable table;
    QString openError;
    const qint16 status = ReadKeyFile(info, path, Opts.EncryptionStrength, table, &openError);
    if (status == KeyFileLoaded || status == StrengthChanged) {
        g_KeyTable = std::move(table);
        Opts.KeyFile = path;
        Opts.EncryptionStrength = g_KeyTable.codeLength();
    } else if (status == KeyFileUnreadable) {
        prompter().message(QStringLiteral("The Key File %1 could not be opened: %2.")
                               .arg(VisibleText(GetFileName(path)), openError),
                           MsgIcon::Exclamation);
    } else if (!KeyFileStatusText(status).isEmpty()) {
        prompter().message(KeyFileStatusText(status), MsgIcon::Exclamation);
    }
    return status;
}

// --- The string-key shuffle and the conversions ---------------------------------------------

namespace {

int wrapIndex(int a, int b)
{
    while (a > b)
        a -= b;
    return a;
}

} // namespace

bool IsStringKeyUsable(const QByteArray& stringKey, QString* why)
{
    if (stringKey.size() < 256)
        return true;
    if (why)
        *why = QStringLiteral(
            "The String Key is too long: it may hold at most 255 characters (letters outside the "
            "English alphabet count as two or more). Please shorten it and try again.");
    return false;
}

void PermuteKeyTable(KeyTable& table, const QByteArray& stringKey)
{
    const int n = int(stringKey.size());
    if (n == 0 || n >= 256)
        return;
    const int steps = std::max(n, 256);
    for (int i = 1; i <= steps; ++i) {
        const int x = wrapIndex(i - 1, 256);
        int y = wrapIndex(i, n);
        if (y == 0)
            y = 1;
        const int c = quint8(stringKey[y - 1]);
        table.swap(x, c);
    }
}

bool PermuteKeyTable(const QByteArray& stringKey)
{
    if (!IsStringKeyUsable(stringKey))
        return false;
    PermuteKeyTable(g_KeyTable, stringKey);
    return true;
}

QByteArray EncodeText(const QByteArray& ansi)
{
    return EncodeBytes(ansi);
}

QByteArray EncodeBytes(const QByteArray& bytes)
{
    QByteArray out;
    out.reserve(bytes.size() * g_KeyTable.codeLength());
    for (char c : bytes)
        g_KeyTable.appendCode(quint8(c), out);
    return out;
}

quint8 DecodeCode(const QByteArray& chunk)
{
    if (chunk.size() != g_KeyTable.codeLength())
        return 0;
    return g_KeyTable.decode(chunk.constData());
}

QByteArray BytesToText(const QByteArray& bytes)
{
    return bytes;
}

} // namespace tvl
