#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <sys/stat.h>
#include <zip.h>

namespace tvl::test {

inline bool writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Bytes that deflate hardly shrinks, so that writing them takes many blocks.
inline QByteArray noise(qsizetype size, quint32 seed = 7)
{
    QByteArray b(size, Qt::Uninitialized);
    QRandomGenerator g(seed);
    g.fillRange(reinterpret_cast<quint32*>(b.data()), size / 4);
    return b;
}

// One member of a hand-made archive. A non-empty linkTarget makes it a symbolic link.
struct FixtureMember {
    QByteArray name;
    QByteArray data;
    QByteArray linkTarget = {};
};

// Builds an archive directly with libzip, names stored byte for byte.
inline bool makeArchive(const QString& path, const QList<FixtureMember>& members,
                        zip_int32_t method = ZIP_CM_DEFLATE)
{
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za)
        return false;
    for (const FixtureMember& m : members) {
        const QByteArray& bytes = m.linkTarget.isEmpty() ? m.data : m.linkTarget;
        // libzip frees the copy when it is done with the source (an empty one needs none).
        void* copy = nullptr;
        if (!bytes.isEmpty()) {
            copy = ::malloc(size_t(bytes.size()));
            memcpy(copy, bytes.constData(), size_t(bytes.size()));
        }
        zip_source_t* src = zip_source_buffer(za, copy, zip_uint64_t(bytes.size()), copy ? 1 : 0);
        const zip_int64_t idx = zip_file_add(za, m.name.constData(), src, ZIP_FL_ENC_RAW);
        if (idx < 0) {
            zip_source_free(src);
            zip_discard(za);
            return false;
        }
        zip_set_file_compression(za, zip_uint64_t(idx), method, 0);
        const zip_uint32_t mode = m.linkTarget.isEmpty() ? (S_IFREG | 0644) : (S_IFLNK | 0777);
        zip_file_set_external_attributes(za, zip_uint64_t(idx), 0, ZIP_OPSYS_UNIX, mode << 16);
    }
    return zip_close(za) == 0;
}

// Member name -> bytes, read back with libzip (password optional). Empty map when the
// archive cannot be opened; a member that cannot be read maps to "<unreadable>".
inline QMap<QString, QByteArray> readArchive(const QString& path, const char* password = nullptr,
                                             QString* comment = nullptr)
{
    QMap<QString, QByteArray> out;
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!za)
        return out;
    if (comment) {
        int len = 0;
        const char* c = zip_get_archive_comment(za, &len, ZIP_FL_ENC_RAW);
        *comment = c ? QString::fromUtf8(c, len) : QString();
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        const QString name = QString::fromUtf8(zip_get_name(za, zip_uint64_t(i), 0));
        zip_file_t* zf = password ? zip_fopen_index_encrypted(za, zip_uint64_t(i), 0, password)
                                  : zip_fopen_index(za, zip_uint64_t(i), 0);
        QByteArray data;
        bool ok = zf != nullptr;
        char buf[65536];
        while (ok) {
            const zip_int64_t n = zip_fread(zf, buf, sizeof buf);
            if (n < 0)
                ok = false;
            if (n <= 0)
                break;
            data.append(buf, qsizetype(n));
        }
        if (zf && zip_fclose(zf) != 0)
            ok = false;
        out.insert(name, ok ? data : QByteArray("<unreadable>"));
    }
    zip_discard(za);
    return out;
}

// Exit code of "unzip -t -qq path" (the Info-ZIP test of an archive).
inline int unzipTest(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-t"), QStringLiteral("-qq"), path});
    if (!p.waitForFinished(60000))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Every file and link below root, as paths relative to root, sorted.
inline QStringList treeOf(const QString& root)
{
    QStringList out;
    const QDir base(root);
    std::function<void(const QString&)> walk = [&](const QString& dir) {
        for (const QFileInfo& fi : QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                           QDir::NoDotAndDotDot)) {
            if (fi.isDir() && !fi.isSymLink())
                walk(fi.filePath());
            else
                out.append(base.relativeFilePath(fi.filePath()));
        }
    };
    walk(root);
    out.sort();
    return out;
}

} // namespace tvl::test
