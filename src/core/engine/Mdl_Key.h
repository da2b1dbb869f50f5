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
};

// 256 codes of L bits, one per byte value, all different. Codes are kept bit-packed with a
// direct lookup from code to byte, so encoding and decoding cost no text work.
class KeyTable {
public:
    // Code of byte value b as "0"/"1" text (for tests, the generator and display).
    QString codeText(int b) const;
    int codeLength() const { return m_length; }
    bool isLoaded() const { return m_length > 0; }

    // Replaces the table (texts already validated: 256 equal-length unique 0/1 codes).
    void setCodes(const std::vector<QByteArray>& codes);
    void swap(int a, int b);

    // Appends the L bits of byte value b to out (one '0'/'1' character per bit).
    void appendCode(int b, QByteArray& out) const;
    // The byte whose code equals the L characters at chunk; 0 when none does.
    quint8 decode(const char* chunk) const;

private:
    // Private representation (bit-packed codes, code -> byte index) is the engine's choice.
    int m_length = 0;
    std::vector<QByteArray> m_codes;
};

// The program-wide key table.
extern KeyTable g_KeyTable;

// Loads path into the key table (committed only on status 0 or 6); shows its messages through
// the prompter; on 0 or 6 sets Opts.KeyFile and Opts.EncryptionStrength.
qint16 LoadKeyFile(KeyFileInfo& info, const QString& path, bool show);
QString KeyFileStatusText(int status);

// Shuffles the key table by the string key (its UTF-8 bytes). Keys of 256 bytes or more are
// refused by the callers before they get here (IsStringKeyUsable).
void PermuteKeyTable(const QByteArray& stringKey);
bool IsStringKeyUsable(const QByteArray& stringKey, QString* why = nullptr);

QByteArray EncodeText(const QByteArray& ansi);
QByteArray EncodeBytes(const QByteArray& bytes);
quint8 DecodeCode(const QByteArray& chunk);
QByteArray BytesToText(const QByteArray& bytes);

} // namespace tvl
