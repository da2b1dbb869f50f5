// Packs a character folder (manifest.json and the files it names) into a character file, then
// reads the result back with the program's own reader, so a character that the program would
// refuse fails the build instead.

#include "AgentCharacterFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <zip.h>

#include <cstdio>

namespace {

// Prints the message with the tool's prefix and returns 1, so each caller can use it as main's
// return value.
int failWith(const QString& text)
{
    std::fprintf(stderr, "tva-pack: %s\n", qPrintable(text));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return failWith(QStringLiteral("usage: tva-pack <character folder> <output.tva>"));
    const QDir src(QString::fromLocal8Bit(argv[1]));
    const QString outPath = QString::fromLocal8Bit(argv[2]);

    QFile mf(src.filePath(QStringLiteral("manifest.json")));
    if (!mf.open(QIODevice::ReadOnly))
        return failWith(QStringLiteral("no manifest in ") + src.path());
    const QByteArray manifest = mf.readAll();
    const QJsonObject m = QJsonDocument::fromJson(manifest).object();
    // Each frame adds its image and sound names. The set keeps only the first sighting, so every
    // file is packed once, in manifest order.
    QStringList files;
    QSet<QString> seen;
    for (const QJsonValue& a : m.value(QStringLiteral("animations")).toArray())
        for (const QJsonValue& f : a.toObject().value(QStringLiteral("frames")).toArray())
            for (const char* key : {"image", "sound"}) {
                const QString name = f.toObject().value(QLatin1String(key)).toString();
                if (!name.isEmpty() && !seen.contains(name)) {
                    seen.insert(name);
                    files << name;
                }
            }

    // Builds the archive under a ".part" name, so outPath is replaced only after the result has
    // been written and read back.
    const QString tmpPath = outPath + QStringLiteral(".part");
    QFile::remove(tmpPath);
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(tmpPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z)
        return failWith(QStringLiteral("cannot create ") + tmpPath);
    // The buffers must live until zip_close writes them.
    QList<QByteArray> keep;
    // Adds bytes under a name. On success the entry's compression method and time are set; on
    // failure the source is freed and false is returned.
    auto add = [&](const QString& name, const QByteArray& bytes, bool compress) {
        keep.append(bytes);
        // The final 0 tells libzip not to free the buffer, which is why its bytes stay in keep.
        zip_source_t* s = zip_source_buffer(z, keep.last().constData(), zip_uint64_t(keep.last().size()), 0);
        const zip_int64_t i =
            zip_file_add(z, name.toUtf8().constData(), s, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        if (i < 0) {
            zip_source_free(s);
            return false;
        }
        // Only entries the caller asks for are deflated: the manifest and names ending in ".wav".
        // All other files, such as the PNG frames, are stored as they are.
        zip_set_file_compression(z, zip_uint64_t(i), compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
        // A fixed time keeps the file the same from build to build.
        zip_file_set_mtime(z, zip_uint64_t(i), 1262304000, 0);
        return true;
    };
    keep.reserve(files.size() + 1);
    bool ok = add(QStringLiteral("manifest.json"), manifest, true);
    for (const QString& name : files) {
        QFile f(src.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) {
            zip_discard(z);
            return failWith(QStringLiteral("missing ") + name);
        }
        // Once ok is false, later adds are skipped, but each file is still opened, so a missing
        // file is reported by name.
        ok = ok && add(name, f.readAll(), name.endsWith(QLatin1String(".wav")));
    }
    // zip_close writes the archive. After a failed add the archive is discarded instead of
    // written.
    if (!ok || zip_close(z) != 0) {
        if (!ok)
            zip_discard(z);
        return failWith(QStringLiteral("cannot write ") + tmpPath);
    }

    tvl::CharacterData data;
    QString error;
    // Reads the archive back with the program's own reader. If the reader rejects it, the partial
    // file is deleted and its error becomes the tool's message.
    if (!tvl::readCharacterFile(tmpPath, data, &error)) {
        QFile::remove(tmpPath);
        return failWith(error);
    }
    // QFile::rename does not overwrite an existing file, so the old output is removed first.
    QFile::remove(outPath);
    if (!QFile::rename(tmpPath, outPath))
        return failWith(QStringLiteral("cannot write ") + outPath);
    return 0;
}
