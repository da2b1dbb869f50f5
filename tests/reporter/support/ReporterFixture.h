/*
 * Helpers for the reporter tests: write and read whole files, list a ZIP archive's members through
 * libzip and pull out one member's bytes, and cut the base64 attachment out of a report mail and
 * decode it. None of them reports an error; a failure shows up as an empty result.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <zip.h>

namespace tvl::test {

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // True only when the file opens and every byte is written; Truncate drops any longer earlier
    // content.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline QByteArray readBytes(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, the same as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Member names of a ZIP archive in stored order, and the bytes of one of them.
inline QStringList zipMembers(const QString& path, const QString& wanted = QString(),
                              QByteArray* content = nullptr)
{
    QStringList names;
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    // An archive that cannot be opened gives an empty list and leaves `content` as it was.
    if (!za)
        return names;
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const QString name = QString::fromUtf8(zip_get_name(za, zip_uint64_t(i), 0));
        names << name;
        // When several members share the wanted name, the last one's bytes are the ones kept.
        if (content && name == wanted) {
            zip_stat_t st;
            zip_stat_index(za, zip_uint64_t(i), 0, &st);
            QByteArray bytes(qsizetype(st.size), '\0');
            if (zip_file_t* f = zip_fopen_index(za, zip_uint64_t(i), 0)) {
                zip_fread(f, bytes.data(), st.size);
                zip_fclose(f);
            }
            *content = bytes;
        }
    }
    zip_close(za);
    return names;
}

// The attachment of a report mail, decoded.
inline QByteArray attachmentOf(const QByteArray& mail)
{
    const qsizetype part = mail.indexOf("Content-Disposition: attachment;");
    if (part < 0)
        return {};
    // The attachment's body starts after the first blank line following its disposition header and
    // runs up to the closing delimiter; the +4 skips the CRLFCRLF itself.
    const qsizetype start = mail.indexOf("\r\n\r\n", part);
    const qsizetype end = mail.indexOf("--BOUND_TO_DELIMIT--", start);
    if (start < 0 || end < 0)
        return {};
    return QByteArray::fromBase64(mail.mid(start + 4, end - start - 4));
}

} // namespace tvl::test
