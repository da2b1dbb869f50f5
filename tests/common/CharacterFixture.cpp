/*
 * Builds small character archives in memory for tests: pngOfSize draws a picture,
 * makeCharacterSpec pairs one such picture with a manifest that lists a one-frame animation for
 * each required name, and zipCharacter packs the spec's files, plus the manifest as manifest.json,
 * into ZIP bytes with libzip; writeCharacter stores those bytes. A test may edit the spec between
 * these steps.
 */
#include "CharacterFixture.h"

#include "AgentCharacterFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>

#include <zip.h>

namespace tvl::test {

QByteArray pngOfSize(int w, int h)
{
    // A transparent border 2 pixels wide around an opaque block: 16 x 16 gives a 12 x 12 filled
    // square, and at 4 pixels a side or fewer nothing is filled.
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    for (int y = 2; y < h - 2; ++y)
        for (int x = 2; x < w - 2; ++x)
            img.setPixel(x, y, qRgba(200, 120, 40, 255));
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return out;
}

CharacterSpec makeCharacterSpec(int frameMs, const QStringList& extraAnimations)
{
    CharacterSpec s;
    s.files.insert(QStringLiteral("f.png"), pngOfSize(16, 16));
    QJsonArray anims;
    QStringList names = requiredAnimationNames();
    names << QStringLiteral("Idle1_1") << extraAnimations;
    for (const QString& n : names) {
        QJsonObject frame{{QStringLiteral("image"), QStringLiteral("f.png")},
                          {QStringLiteral("ms"), frameMs}};
        QJsonObject a{{QStringLiteral("name"), n}, {QStringLiteral("frames"), QJsonArray{frame}}};
        anims.append(a);
    }
    s.manifest = QJsonObject{{QStringLiteral("format"), QStringLiteral("tarvelon-character")},
                             {QStringLiteral("version"), 1},
                             {QStringLiteral("name"), QStringLiteral("Test")},
                             {QStringLiteral("width"), 16},
                             {QStringLiteral("height"), 16},
                             {QStringLiteral("animations"), anims}};
    return s;
}

QByteArray zipCharacter(const CharacterSpec& spec)
{
    zip_error_t ze;
    zip_error_init(&ze);
    // The archive is written into a growable, initially empty buffer source; zip_source_keep adds
    // a reference so that zip_close leaves the source alive and its bytes can be read back.
    zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &ze);
    zip_t* z = zip_open_from_source(out, ZIP_TRUNCATE, &ze);
    zip_source_keep(out);
    // Holds each entry's bytes until zip_close, since the buffer sources point at them without
    // copying.
    QList<QByteArray> keep;
    QMap<QString, QByteArray> files = spec.files;
    // Inserted into the copy: an empty manifest leaves manifest.json out, and a file already named
    // manifest.json is replaced.
    if (!spec.manifest.isEmpty())
        files.insert(QStringLiteral("manifest.json"), QJsonDocument(spec.manifest).toJson());
    keep.reserve(files.size());
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        keep.append(it.value());
        zip_source_t* s = zip_source_buffer(z, keep.last().constData(), zip_uint64_t(keep.last().size()), 0);
        zip_file_add(z, it.key().toUtf8().constData(), s, ZIP_FL_OVERWRITE);
    }
    zip_close(z);
    QByteArray bytes;
    zip_stat_t st;
    // Only when both stat and open succeed is anything read back; otherwise an empty array is
    // returned.
    if (zip_source_stat(out, &st) == 0 && zip_source_open(out) == 0) {
        bytes.resize(qsizetype(st.size));
        zip_source_read(out, bytes.data(), st.size);
        zip_source_close(out);
    }
    zip_source_free(out);
    zip_error_fini(&ze);
    return bytes;
}

bool writeCharacter(const QString& folder, const QString& file, const CharacterSpec& spec)
{
    QDir().mkpath(folder);
    QFile f(QDir(folder).filePath(file));
    // Also false when the zipped bytes are empty.
    return f.open(QIODevice::WriteOnly) && f.write(zipCharacter(spec)) > 0;
}

} // namespace tvl::test
