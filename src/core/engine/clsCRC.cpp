/*
 * Computes CRC-32 and CRC-16 checksums by table lookup. Both tables are built at compile time, and
 * one register per algorithm holds the running value. The Add calls feed bytes into that register,
 * while the Calculate calls clear it first. Value applies the algorithm's finishing step without
 * changing the register, so more bytes can still follow a read.
 */
#include "clsCRC.h"

#include "Mdl_Main.h"
#include "TextCodec.h"

#include <QFile>

namespace tvl {

namespace {

// The tables are the same for every instance, so they are built once at compile time instead
// of once per instance on first selection.
constexpr std::array<quint32, 256> makeCrc32Table()
{
    std::array<quint32, 256> t{};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[i] = c;
    }
    return t;
}

constexpr std::array<quint32, 256> makeCrc16Table()
{
    std::array<quint32, 256> t{};
    for (quint32 i = 0; i < 256; ++i) {
        // The index enters at the top of a 16-bit window and is processed MSB first; r collects
        // that single byte's remainder.
        quint32 c = i << 8, r = 0;
        for (int k = 0; k < 8; ++k) {
            r = ((r ^ c) & 0x8000) ? (r << 1) ^ 0x1021 : r << 1;
            c <<= 1;
        }
        t[i] = r & 0xFFFF;
    }
    return t;
}

constexpr std::array<quint32, 256> kCrc32 = makeCrc32Table();
constexpr std::array<quint32, 256> kCrc16 = makeCrc16Table();
// Checks the generated tables at compile time against known entries.
static_assert(kCrc32[1] == 0x77073096u);
static_assert(kCrc16[1] == 0x1021u);

constexpr qint64 kFileChunk = 64 * 1024;

} // namespace

const std::array<quint32, 256>& clsCRC::crc32Table()
{
    return kCrc32;
}
const std::array<quint32, 256>& clsCRC::crc16Table()
{
    return kCrc16;
}

clsCRC::clsCRC()
{
    setAlgorithm(1);
}

void clsCRC::setAlgorithm(qint16 algorithm)
{
    m_crc32 = algorithm != 0;
    Clear();
}

void clsCRC::Clear()
{
    m_reg16 = 0;
    m_reg32 = 0xFFFFFFFFu;
}

quint32 clsCRC::Value() const
{
    return m_crc32 ? m_reg32 ^ 0xFFFFFFFFu : m_reg16 & 0xFFFFu;
}

void clsCRC::setValue(quint32 value)
{
    (m_crc32 ? m_reg32 : m_reg16) = value;
}

void clsCRC::add(const char* data, qsizetype size)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    if (m_crc32) {
        quint32 r = m_reg32;
        for (qsizetype i = 0; i < size; ++i)
            r = (r >> 8) ^ kCrc32[(r ^ p[i]) & 0xFF];
        m_reg32 = r;
    } else {
        quint32 r = m_reg16;
        for (qsizetype i = 0; i < size; ++i)
            r = ((r << 8) ^ kCrc16[((r >> 8) ^ p[i]) & 0xFF]) & 0xFFFF;
        m_reg16 = r;
    }
}

quint32 clsCRC::AddBytes(const QByteArray& bytes)
{
    add(bytes.constData(), bytes.size());
    return Value();
}

quint32 clsCRC::AddString(const QString& text)
{
    return AddBytes(toAnsi(text));
}

quint32 clsCRC::CalculateBytes(const QByteArray& bytes)
{
    Clear();
    return AddBytes(bytes);
}

quint32 clsCRC::CalculateString(const QString& text)
{
    return CalculateBytes(toAnsi(text));
}

std::optional<quint32> clsCRC::CalculateFile(const QString& path)
{
    if (CheckFile(path) != FileOk)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    Clear();
    QByteArray chunk(kFileChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(chunk.data(), kFileChunk);
        // A read error returns no value but leaves the register holding whatever was added before
        // the failure.
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        add(chunk.constData(), n);
    }
    return Value();
}

} // namespace tvl
