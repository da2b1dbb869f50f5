/*
 * Loads a character from a ZIP archive held in memory and checks it against charlimits before and
 * while decoding. readCharacterFile reads the file and hands its bytes to readCharacterBytes,
 * which opens them through the local Archive wrapper, parses manifest.json and then walks the
 * animations and frames. Each distinct picture and sound is read once, and its index is recorded
 * in the frames. The character is built in a local record and moved into out only after every
 * check has passed, including the required animation names. Each failure returns false and sets an
 * optional message through fail.
 */
#include "AgentCharacterFile.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <zip.h>

#include <memory>

namespace tvl {

// Sums the frame durations: frames of 80, 80 and 120 ms give 280 ms.
int CharacterAnimation::lengthMs() const
{
    int total = 0;
    for (const CharacterFrame& f : frames)
        total += f.ms;
    return total;
}

// Linear search in manifest order. readCharacterBytes refuses duplicate names using this same
// comparison, so at most one animation of a loaded character matches.
int CharacterData::find(const QString& wanted) const
{
    for (int i = 0; i < animations.size(); ++i)
        if (animations[i].name.compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QStringList CharacterData::animationNames() const
{
    QStringList names;
    for (const CharacterAnimation& a : animations)
        names << a.name;
    return names;
}

// Built once on the first call and shared by reference; readCharacterBytes looks up each of these
// names with find.
const QStringList& requiredAnimationNames()
{
    static const QStringList names{
        QStringLiteral("RestPose"),     QStringLiteral("Show"),      QStringLiteral("Hide"),
        QStringLiteral("Speaking"),     QStringLiteral("Suggest"),   QStringLiteral("Processing"),
        QStringLiteral("Thinking"),     QStringLiteral("Pleased"),   QStringLiteral("Confused"),
        QStringLiteral("Reading"),      QStringLiteral("Write"),     QStringLiteral("WriteReturn"),
        QStringLiteral("Greet"),        QStringLiteral("Wave"),      QStringLiteral("GestureLeft"),
        QStringLiteral("GestureRight"), QStringLiteral("GestureUp"), QStringLiteral("GestureDown")};
    return names;
}

namespace {

struct ZipCloser {
    // zip_discard closes the archive without writing anything back, which suits the read-only open
    // below.
    void operator()(zip_t* z) const { zip_discard(z); }
};

class Archive {
public:
    bool open(const QByteArray& bytes, QString* error)
    {
        zip_error_t ze;
        zip_error_init(&ze);
        // The buffer outlives the archive: both live in this object.
        m_bytes = bytes;
        // The libzip source reads straight from m_bytes for as long as the archive is open; the
        // zero flag leaves the buffer's ownership with this object.
        zip_source_t* src =
            zip_source_buffer_create(m_bytes.constData(), zip_uint64_t(m_bytes.size()), 0, &ze);
        if (!src) {
            zip_error_fini(&ze);
            return fail(error, QStringLiteral("The file could not be read."));
        }
        // ZIP_CHECKCONS adds consistency checks of the archive structure. When the open fails, no
        // archive has taken over the source, so it is freed here.
        zip_t* z = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &ze);
        zip_error_fini(&ze);
        if (!z) {
            zip_source_free(src);
            return fail(error,
                        QStringLiteral("The file is not a character archive (damaged or not a ZIP file)."));
        }
        m_zip.reset(z);
        const zip_int64_t n = zip_get_num_entries(z, 0);
        // A negative count is libzip's error result. An archive that is refused here is already
        // owned by m_zip and is discarded with the object.
        if (n < 0 || n > charlimits::kMaxEntries)
            return fail(error, QStringLiteral("The character archive holds too many files."));
        return true;
    }

    // The named entry's bytes, refused when larger than limit or when it does not read back
    // whole (a damaged entry fails its check sum here).
    bool read(const QString& name, qint64 limit, QByteArray& out, QString* error)
    {
        const QByteArray n = name.toUtf8();
        zip_stat_t st;
        zip_stat_init(&st);
        // The stored size is needed to size the buffer, so an entry without a known size is
        // reported as missing.
        if (zip_stat(m_zip.get(), n.constData(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            return fail(error, QStringLiteral("The character archive lacks the file \"%1\".").arg(name));
        if (st.size > zip_uint64_t(limit))
            return fail(error,
                        QStringLiteral("The file \"%1\" in the character archive is too large.").arg(name));
        zip_file_t* f = zip_fopen(m_zip.get(), n.constData(), 0);
        if (!f)
            return fail(error,
                        QStringLiteral("The file \"%1\" in the character archive cannot be read.").arg(name));
        out.resize(qsizetype(st.size));
        zip_int64_t got = 0;
        while (got < zip_int64_t(st.size)) {
            // zip_fread may return fewer bytes than asked, hence the loop; a zero or negative
            // result stops it, and the short count is reported below as damage.
            const zip_int64_t r = zip_fread(f, out.data() + got, st.size - zip_uint64_t(got));
            if (r <= 0)
                break;
            got += r;
        }
        // One more read reaches the end, where the check sum is compared.
        char extra = 0;
        // tail must be 0, meaning the end of the data. A further byte or an error both count as
        // damage. After a short body, -1 is used without reading again.
        const zip_int64_t tail = got == zip_int64_t(st.size) ? zip_fread(f, &extra, 1) : -1;
        zip_fclose(f);
        if (got != zip_int64_t(st.size) || tail != 0)
            return fail(error,
                        QStringLiteral("The file \"%1\" in the character archive is damaged.").arg(name));
        return true;
    }

    // Static so that the namespace-level fail and Archive's own paths set the optional message the
    // same way; it returns false so callers can write return fail(...).
    static bool fail(QString* error, const QString& text)
    {
        if (error)
            *error = text;
        return false;
    }

private:
    QByteArray m_bytes;
    std::unique_ptr<zip_t, ZipCloser> m_zip;
};

bool fail(QString* error, const QString& text)
{
    return Archive::fail(error, text);
}

bool validName(const QString& name)
{
    // One to 64 ASCII letters, digits or underscores; the expression is compiled once.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_]{1,64}$"));
    return re.match(name).hasMatch();
}

QString tooLargeDecoded()
{
    // The limit is shown in MiB: kMaxDecodedBytes >> 20 gives 128.
    return QStringLiteral("The character's pictures and sounds together are too large: at most %1 MiB "
                          "when unpacked.")
        .arg(charlimits::kMaxDecodedBytes >> 20);
}

bool validEntryName(const QString& name)
{
    // Names of pictures and sounds must be non-empty, at most 200 characters long, and must not be
    // absolute or contain ".." or a backslash.
    return !name.isEmpty() && name.size() <= 200 && !name.startsWith(QLatin1Char('/')) &&
           !name.contains(QStringLiteral("..")) && !name.contains(QLatin1Char('\\'));
}

} // namespace

bool readCharacterFile(const QString& path, CharacterData& out, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("The character file \"%1\" cannot be opened.").arg(path));
    // The size is checked before readAll, so an oversized file is not loaded into memory; a short
    // read below is reported as unreadable.
    if (f.size() > charlimits::kMaxFileBytes)
        return fail(error, QStringLiteral("The character file \"%1\" is too large.").arg(path));
    const QByteArray bytes = f.readAll();
    if (bytes.size() != f.size())
        return fail(error, QStringLiteral("The character file \"%1\" cannot be read.").arg(path));
    return readCharacterBytes(bytes, out, error);
}

bool readCharacterBytes(const QByteArray& bytes, CharacterData& out, QString* error)
{
    using namespace charlimits;
    // Cleared first, so after any failure out holds an empty character.
    out = CharacterData{};
    // Checked again here because the bytes can arrive without going through readCharacterFile.
    if (bytes.size() > kMaxFileBytes)
        return fail(error, QStringLiteral("The character file is too large."));
    Archive zip;
    if (!zip.open(bytes, error))
        return false;

    QByteArray manifestBytes;
    if (!zip.read(QStringLiteral("manifest.json"), kMaxManifestBytes, manifestBytes, error))
        return false;
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(manifestBytes, &pe);
    if (pe.error != QJsonParseError::NoError || !doc.isObject())
        return fail(error,
                    QStringLiteral("The character's manifest is not valid: %1.").arg(pe.errorString()));
    const QJsonObject m = doc.object();
    // A missing or non-numeric version reads as 0 and is refused, as is any format text other than
    // the expected one.
    if (m.value(QStringLiteral("format")).toString() != QLatin1String("tarvelon-character") ||
        m.value(QStringLiteral("version")).toInt() != 1)
        return fail(error, QStringLiteral("The character's manifest is of an unknown format or version."));

    CharacterData c;
    c.name = m.value(QStringLiteral("name")).toString();
    const int w = m.value(QStringLiteral("width")).toInt();
    const int h = m.value(QStringLiteral("height")).toInt();
    // Each side must lie in 16..512 pixels.
    if (w < kMinSide || h < kMinSide || w > kMaxSide || h > kMaxSide)
        return fail(error, QStringLiteral("The character's size %1 x %2 is out of range.").arg(w).arg(h));
    c.size = QSize(w, h);

    const QJsonArray anims = m.value(QStringLiteral("animations")).toArray();
    if (anims.isEmpty() || anims.size() > kMaxAnimations)
        return fail(error, QStringLiteral("The character has no animations or too many."));

    // The pictures are counted from the manifest before any is decoded: a small file of many
    // distinct, well-compressed pictures would otherwise grow to gigabytes in memory.
    QSet<QString> pictureNames;
    for (const QJsonValue& av : anims)
        for (const QJsonValue& fv : av.toObject().value(QStringLiteral("frames")).toArray())
            pictureNames.insert(fv.toObject().value(QStringLiteral("image")).toString());
    // Each decoded picture takes w x h x 4 bytes. At 128 x 128 that is 65,536 bytes, so 1,024
    // distinct names would take 64 MiB against the 128 MiB limit. The set counts each name once.
    const qint64 pictureBytes = qint64(w) * h * 4;
    if (pictureBytes * pictureNames.size() > kMaxDecodedBytes)
        return fail(error, tooLargeDecoded());
    // The pictures' share is booked in advance; sounds are added as they are read.
    qint64 decodedBytes = pictureBytes * pictureNames.size();

    QHash<QString, int> imageIndex;
    QHash<QString, int> soundIndex;
    int totalFrames = 0;
    for (const QJsonValue& av : anims) {
        const QJsonObject a = av.toObject();
        CharacterAnimation anim;
        anim.name = a.value(QStringLiteral("name")).toString();
        if (!validName(anim.name))
            return fail(error, QStringLiteral("The character has an animation with an invalid name."));
        // find compares against the animations already appended, so names differing only in case
        // count as duplicates.
        if (c.find(anim.name) >= 0)
            return fail(error,
                        QStringLiteral("The character names the animation \"%1\" twice.").arg(anim.name));
        // A missing or non-boolean loop value counts as false.
        anim.loop = a.value(QStringLiteral("loop")).toBool(false);
        const QJsonArray frames = a.value(QStringLiteral("frames")).toArray();
        if (frames.isEmpty() || frames.size() > kMaxFramesPerAnimation)
            return fail(error,
                        QStringLiteral("The animation \"%1\" has no frames or too many.").arg(anim.name));
        // The running total covers all animations so far and is checked before any picture of this
        // animation is read.
        totalFrames += int(frames.size());
        if (totalFrames > kMaxFrames)
            return fail(error, QStringLiteral("The character has too many frames."));
        for (const QJsonValue& fv : frames) {
            const QJsonObject fo = fv.toObject();
            CharacterFrame fr;
            const QJsonValue msv = fo.value(QStringLiteral("ms"));
            // Only a JSON number is accepted, and toInt gives -1 for one that is not whole; the
            // duration must then lie in 10..10000 ms.
            fr.ms = msv.isDouble() ? msv.toInt(-1) : -1;
            if (fr.ms < kMinFrameMs || fr.ms > kMaxFrameMs)
                return fail(error, QStringLiteral("A frame of the animation \"%1\" has an invalid duration.")
                                       .arg(anim.name));
            const QString img = fo.value(QStringLiteral("image")).toString();
            if (!validEntryName(img))
                return fail(
                    error,
                    QStringLiteral("A frame of the animation \"%1\" names no valid picture.").arg(anim.name));
            // The first frame naming a picture reads and decodes it; later frames reuse its index.
            auto it = imageIndex.constFind(img);
            if (it == imageIndex.constEnd()) {
                // kMaxImages counts distinct pictures, not frames.
                if (c.images.size() >= kMaxImages)
                    return fail(error, QStringLiteral("The character has too many pictures."));
                QByteArray data;
                if (!zip.read(img, kMaxImageBytes, data, error))
                    return false;
                QBuffer buf(&data);
                buf.open(QIODevice::ReadOnly);
                // The entry is decoded as PNG whatever its name's extension.
                QImageReader reader(&buf, "png");
                // The size is checked from the header before anything is decoded.
                if (reader.size() != c.size)
                    return fail(
                        error,
                        QStringLiteral("The picture \"%1\" is not %2 x %3 pixels.").arg(img).arg(w).arg(h));
                QImage pic = reader.read();
                // The decoded size is checked again, since the header alone can disagree with the
                // data.
                if (pic.isNull() || pic.size() != c.size)
                    return fail(error, QStringLiteral("The picture \"%1\" is damaged.").arg(img));
                // Stored premultiplied, as CharacterData::images promises.
                c.images.append(pic.convertToFormat(QImage::Format_ARGB32_Premultiplied));
                it = imageIndex.insert(img, int(c.images.size()) - 1);
            }
            fr.image = it.value();
            const QString snd = fo.value(QStringLiteral("sound")).toString();
            if (!snd.isEmpty()) {
                if (!validEntryName(snd))
                    return fail(error, QStringLiteral("A frame of the animation \"%1\" names no valid sound.")
                                           .arg(anim.name));
                auto si = soundIndex.constFind(snd);
                // Sounds are deduplicated the same way, by entry name.
                if (si == soundIndex.constEnd()) {
                    QByteArray data;
                    if (!zip.read(snd, kMaxSoundBytes, data, error))
                        return false;
                    // A sound counts against the shared budget with its raw bytes.
                    decodedBytes += data.size();
                    if (decodedBytes > kMaxDecodedBytes)
                        return fail(error, tooLargeDecoded());
                    // Only the RIFF header and the WAVE tag at offset 8 are checked; data too
                    // short for the tag gives a shorter slice and is refused.
                    if (!data.startsWith("RIFF") || data.mid(8, 4) != "WAVE")
                        return fail(error, QStringLiteral("The sound \"%1\" is not a WAV file.").arg(snd));
                    c.sounds.append(data);
                    si = soundIndex.insert(snd, int(c.sounds.size()) - 1);
                }
                fr.sound = si.value();
            }
            anim.frames.append(fr);
        }
        c.animations.append(anim);
    }

    QStringList missing;
    // All missing names are collected, so the message lists them together rather than only the
    // first.
    for (const QString& n : requiredAnimationNames())
        if (c.find(n) < 0)
            missing << n;
    // "Idle..." in the message stands for any animation whose name begins with "idle" in any
    // letter case.
    bool idle = false;
    for (const CharacterAnimation& a : c.animations)
        idle = idle || a.name.startsWith(QLatin1String("idle"), Qt::CaseInsensitive);
    if (!idle)
        missing << QStringLiteral("Idle...");
    if (!missing.isEmpty())
        return fail(error, QStringLiteral("The character lacks the animation(s): %1.")
                               .arg(missing.join(QStringLiteral(", "))));
    out = std::move(c);
    return true;
}

} // namespace tvl
