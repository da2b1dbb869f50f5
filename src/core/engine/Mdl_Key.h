#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <array>
#include <vector>

namespace tvl {

// Header of the key file last read.
struct KeyFileInfo {
    QString CreatorAppName;
    QString CreatorUser;
    qint32 EncryptionStrength = 0;
    QString Version;
    bool InOrder = false;
};

enum KeyFileStatus : qint16 {
    KeyFileLoaded = 0,
    KeysNotValid = 2,
    KeysNotUnique = 4,
    NotKeyFile = 5,
    StrengthChanged = 6,
    InvalidBits = 7,
    KeysInsufficient = 8,
    // Our own: a file that cannot be converted (cut short, a header line without "=", a
    // non-numeric value, more than 256 code lines).
    KeyFileDamaged = 9,
    // Our own: the file exists but cannot be opened (no permission, for example).
    KeyFileUnreadable = 10,
    // Our own: the file is far larger than any key file can be.
    KeyFileTooLarge = 11,
};

// 256 codes of L bits, one per byte value, all different. Codes are kept bit-packed (bit i
// of a code, i counted from the code's first character, is bit i % 64 of word i / 64) with a
// hash from code to byte, so encoding and decoding cost no text work.
class KeyTable {
public:
    // Code of byte value b as "0"/"1" text (for tests, the generator and display).
    QString codeText(int b) const;
    int codeLength() const { return m_length; }
    bool isLoaded() const { return m_length > 0; }
    int wordsPerCode() const { return m_words; }

    // Replaces the table. False (table unchanged) unless there are 256 unique codes of one
    // length >= 1 made of '0' and '1' only.
    bool setCodes(const std::vector<QByteArray>& codes);
    void swap(int a, int b);

    // The packed bits of byte value b: wordsPerCode() words; unused high bits are 0.
    const quint64* codeBits(int b) const { return m_bits.data() + size_t(b) * size_t(m_words); }
    bool codeBit(int b, int i) const { return (codeBits(b)[i >> 6] >> (i & 63)) & 1; }

    // Appends the L bits of byte value b to out (one '0'/'1' character per bit).
    void appendCode(int b, QByteArray& out) const;
    // The byte whose code equals the L characters at chunk; 0 when none does.
    quint8 decode(const char* chunk) const;
    // The byte whose code equals the packed L bits (wordsPerCode() words, bits past L clear);
    // 0 when none does.
    quint8 decodeBits(const quint64* words) const;
    // As decodeBits, but -1 when no code matches.
    int find(const quint64* words) const;

    bool operator==(const KeyTable& o) const { return m_length == o.m_length && m_bits == o.m_bits; }

private:
    quint64 hashOf(const quint64* words) const;
    void rebuildIndex();

    int m_length = 0;
    int m_words = 0;
    std::vector<quint64> m_bits;
    // Open addressing over 512 slots: slot -> byte value (-1 free), and byte value -> slot, so
    // a swap of two codes only swaps two slot entries.
    std::array<qint16, 512> m_slots{};
    std::array<qint16, 256> m_slotOf{};
};

// The program-wide key table.
extern KeyTable g_KeyTable;

// Loads path into the key table (committed only on status 0 or 6); shows its messages through
// the prompter; on 0 or 6 sets Opts.KeyFile and Opts.EncryptionStrength.
qint16 LoadKeyFile(KeyFileInfo& info, const QString& path, bool show);
// The reader without the side effects: fills table (only on 0 or 6) and info from path, shows
// nothing and changes no option. Status as LoadKeyFile (KeyFileUnreadable with openError when
// the file cannot be opened; no other file check), with previousStrength deciding between 0
// and 6.
qint16 ReadKeyFile(KeyFileInfo& info, const QString& path, qint32 previousStrength, KeyTable& table,
                   QString* openError = nullptr);
QString KeyFileStatusText(int status);

// Shuffles the key table by the string key (its UTF-8 bytes). Keys of 256 bytes or more have no
// swap schedule: the callers refuse them first (IsStringKeyUsable); here they return false and
// leave the table alone.
bool PermuteKeyTable(const QByteArray& stringKey);
void PermuteKeyTable(KeyTable& table, const QByteArray& stringKey);
// False with the message the callers show (why) for a string key the shuffle is not defined for.
bool IsStringKeyUsable(const QByteArray& stringKey, QString* why = nullptr);

QByteArray EncodeText(const QByteArray& ansi);
QByteArray EncodeBytes(const QByteArray& bytes);
quint8 DecodeCode(const QByteArray& chunk);
QByteArray BytesToText(const QByteArray& bytes);

} // namespace tvl
