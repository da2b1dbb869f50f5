#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <array>
#include <optional>

namespace tvl {

// CRC-32 (IEEE 802.3 / ISO-HDLC: reflected 0xEDB88320, initial and final XOR
// 0xFFFFFFFF) and CRC-16/XMODEM (0x1021, MSB first, initial 0, no final XOR) over bytes, texts
// and files. A new instance computes CRC-32 with a cleared register.
class clsCRC {
public:
    clsCRC();

    // Adds the bytes to the running register; returns Value().
    quint32 AddBytes(const QByteArray& bytes);
    // AddBytes of the text's ANSI bytes (TextCodec: UTF-8).
    quint32 AddString(const QString& text);

    // 0 selects CRC-16, any other value CRC-32; both registers are cleared.
    void setAlgorithm(qint16 algorithm);
    // 0 for CRC-16, -1 for CRC-32.
    qint16 Algorithm() const { return m_crc32 ? -1 : 0; }

    // Clear, then AddBytes.
    quint32 CalculateBytes(const QByteArray& bytes);
    // CalculateBytes over the whole file, read in chunks; no value when the path does not name
    // an existing non-empty file (CheckFile) or the file cannot be read.
    std::optional<quint32> CalculateFile(const QString& path);
    // CalculateBytes of the text's ANSI bytes.
    quint32 CalculateString(const QString& text);

    // CRC-32: the register XOR 0xFFFFFFFF; CRC-16: the register's low 16 bits.
    quint32 Value() const;
    // Sets the running register of the selected algorithm as it is (no final XOR).
    void setValue(quint32 value);

    // CRC-16 register 0, CRC-32 register 0xFFFFFFFF.
    void Clear();

    // The tables (entry 1 of the CRC-32 table is 0x77073096).
    static const std::array<quint32, 256>& crc32Table();
    static const std::array<quint32, 256>& crc16Table();

private:
    void add(const char* data, qsizetype size);

    bool m_crc32 = true;
    quint32 m_reg32 = 0xFFFFFFFFu;
    quint32 m_reg16 = 0;
};

} // namespace tvl
