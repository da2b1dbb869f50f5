/*
 * Packs and unpacks ZIP archives with libzip for clsZip and clsUnZip. Writing runs through ZipRun:
 * prepare checks the specs and archive path, and expand turns each spec into members. runZip then
 * filters the members by the update and freshen options and asks for a password and comment
 * through clsZip's events. Finally commit lets zip_close write the result while its callbacks
 * raise progress and cancel events. Reading runs through UnzipRun, which opens the archive
 * read-only and prints its comment, lists, tests or prints the members, or writes each file
 * through a temporary file beside its target. Both keep the Qt event loop turning through
 * PumpEvents.
 */
#include "mZip.h"

#include "AutoRename.h"
#include "Clock.h"
#include "Prompter.h"
#include "TextCodec.h"
#include "clsZip.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <unistd.h>

namespace tvl {

namespace {

// The encryption the writer uses for an Encrypt run. AES needs a reader newer than the
// classic PKWARE scheme, but the classic scheme is broken by a known-plaintext attack within
// minutes, and a bitmap header is known plaintext.
constexpr zip_uint16_t kEncryptionMethod = ZIP_EM_AES_256;
// The longest password handed over, in bytes, including the terminating NUL of the old layer.
constexpr qint32 kPasswordBuffer = 256;
// The archive comment is cut to this many UTF-8 bytes, so its length fits the 16-bit field that
// zip_set_archive_comment takes.
constexpr int kMaxCommentBytes = 255;
// prepare rejects a run with more specs than this as ZipParams, before anything is touched.
constexpr int kMaxFileSpecs = 1023;

// One reporter for the whole process, replaced by setZipErrorReporter; when it is empty,
// ReportZipError shows a message box instead.
ZipErrorReporter& errorReporter()
{
    static ZipErrorReporter reporter;
    return reporter;
}

// UTF-8 bytes of text, at most maxBytes of them, never splitting a character.
QByteArray utf8Cut(const QString& text, int maxBytes)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.size() <= maxBytes)
        return bytes;
    // Starts at the first byte beyond the limit and steps back over UTF-8 continuation bytes
    // (10xxxxxx), so the cut falls before a character's first byte; for example, "abé" is 61 62 C3
    // A9, and with maxBytes 3 bytes.at(3) is a continuation byte, so cut becomes 2 and "ab" is
    // returned.
    int cut = maxBytes;
    while (cut > 0 && (quint8(bytes.at(cut)) & 0xC0) == 0x80)
        --cut;
    return bytes.left(cut);
}

QString fromZipName(const char* name)
{
    // A null name gives an empty text.
    return name ? QString::fromUtf8(name) : QString();
}

bool hasWildcard(const QString& name)
{
    // Only these three characters make expand treat a spec's last part as a pattern; a name
    // without them is taken literally.
    return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'))
        || name.contains(QLatin1Char('['));
}

QString libzipError(zip_t* za)
{
    // Text of the archive's last libzip error; it must be read before zip_discard, which frees the
    // archive together with its error.
    return QString::fromUtf8(zip_error_strerror(zip_get_error(za)));
}

QString libzipOpenError(int code)
{
    // zip_open reports a failure only as a code, so a temporary error record is built to turn that
    // code into text, and it is freed afterwards.
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

// Archive times are DOS times with two-second steps, so a file counts as newer only when it
// is ahead by more than that.
bool isNewer(qint64 a, qint64 b) { return a > b + 1; }

// What lstat reports about a path without following a final link: a link to a folder exists but is
// not a folder.
struct LStat {
    bool exists = false;
    bool isDir = false;
    qint64 mtime = 0;
};

LStat lstatPath(const QString& path)
{
    LStat r;
    struct stat st;
    // lstat rather than stat, so a link standing where a file or folder is expected is seen as the
    // link itself; a failed call leaves exists false.
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0) {
        r.exists = true;
        r.isDir = S_ISDIR(st.st_mode);
        r.mtime = st.st_mtime;
    }
    return r;
}

mode_t currentUmask()
{
    // umask can only be read by setting it, so the old mask is taken and put straight back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

} // namespace

void PumpEvents()
{
    // Shared by every caller: events are processed at most once per 5 ticks of the program clock,
    // so the tight loops of the writer and reader do not spend their time in the event loop.
    static quint32 last = 0;
    // Without an application object there is no event loop to run.
    if (!QCoreApplication::instance())
        return;
    if (ticksSince(last) < 5)
        return;
    QCoreApplication::processEvents();
    last = clock().tickCount();
}

// An empty reporter makes ReportZipError fall back to its message box.
void setZipErrorReporter(ZipErrorReporter reporter) { errorReporter() = std::move(reporter); }

void ReportZipError(const QString& title, const QString& message, const QString& description,
                    qint32 number)
{
    // A set reporter takes over completely, and no message box is shown.
    if (errorReporter()) {
        errorReporter()(title, message, description, number);
        return;
    }
    QString text = description;
    // For example, number 6 with the description "Overflow" gives "Error 6 Overflow"; number 0
    // leaves the description as it is.
    if (number != 0)
        text = QStringLiteral("Error %1 %2").arg(number).arg(description);
    if (!message.isEmpty())
        text += QStringLiteral("\r\n") + message;
    prompter().message(text, MsgIcon::Critical, MsgButtons::Ok, title);
}

QString SafeMemberPath(const QString& memberName, bool keepFolders)
{
    QString s = memberName;
    // Backslashes become slashes first, so names written with either separator split alike.
    s.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A drive prefix such as "C:" is dropped, so the rest is treated as relative.
    if (s.size() >= 2 && s.at(1) == QLatin1Char(':') && s.at(0).isLetter())
        s = s.mid(2);
    QStringList parts;
    // "." parts vanish, and ".." removes the part before it but never climbs above the start:
    // "a/../../b" gives "b", and "/etc/x" gives "etc/x".
    for (const QString& part : s.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    // A name made only of separators, dots or climbs gives an empty text, which callers treat as
    // unusable.
    if (parts.isEmpty())
        return QString();
    // Without folders only the last part is kept: "a/b/c.txt" gives "c.txt".
    return keepFolders ? parts.join(QLatin1Char('/')) : parts.last();
}

// ---------------------------------------------------------------------------------------------
// Writing

class ZipRun {
public:
    // Works on the clsZip it is given: it reads that object's options and specs and writes its
    // error text; one ZipRun lives for one RunZip call.
    explicit ZipRun(clsZip& zipper) : z(zipper) {}

    qint32 run(bool deleteEntries)
    {
        // The events pump the event loop, so a handler could start a second Zip or Delete on the
        // same object; m_busy turns that into ZipLogic.
        if (z.m_busy)
            return fail(ZipLogic, QStringLiteral("another archive operation of this object is running"));
        z.m_busy = true;
        const qint32 result = deleteEntries ? runDelete() : runZip();
        z.m_busy = false;
        return result;
    }

private:
    // One entry to write: either a file to copy from source, or a folder entry whose name ends in
    // a slash.
    struct Member {
        QString source; // empty for a folder entry
        QString name;
        qint64 mtime = 0;
        // Permission bits only; the type bits are added when the entry is written.
        mode_t mode = 0644;
    };

    clsZip& z;
    // Set once a cancel arrives or no password or comment is given; later requests and the cancel
    // callback then stop at once.
    bool aborted = false;
    // False for the first password request and true afterwards; it is passed as the confirm flag,
    // so the second request is the confirmation.
    bool passwordGiven = false;
    QString archivePath;
    // Empty while the archive does not exist yet, so the checks against packing the archive into
    // itself apply only to an existing archive.
    QString archiveCanonical;
    QList<Member> members;
    // Maps each member name to its canonical source path (empty for folder entries): this finds
    // clashing names and lets the same file reached twice count once.
    QHash<QString, QString> sourceOfName;
    // Entry names in index order, filled by commit, so that the cancel callback can name the
    // member being written.
    QStringList entryNames;
    // Last fraction, from 0 to 1, that libzip reported while closing.
    double progress = 0;
    int lastPercent = -1;
    int lastEntry = -1;
    quint32 lastTick = 0;

    // Keeps the reason as LastError and shows it as a Progress line even in quiet mode, then
    // passes the code on.
    qint32 fail(qint32 code, const QString& why)
    {
        z.m_lastError = why;
        z.RaiseProgress(QStringLiteral("zip error: ") + why);
        return code;
    }
    void print(const QString& line)
    {
        // Message level 1 suppresses every normal line; failures still show, because they go
        // through fail.
        if (z.MessageLevel() != 1)
            z.RaiseProgress(line);
    }

    // Common start of both operations; a non-zero result ends the run.
    qint32 prepare()
    {
        if (z.m_specs.size() > kMaxFileSpecs)
            return fail(ZipParams, QStringLiteral("too many files to pack (at most %1)").arg(kMaxFileSpecs));
        const QString base = z.BasePath();
        // The base folder becomes the process's current folder and stays so after the run;
        // relative specs and a relative archive name are resolved against it.
        if (!base.trimmed().isEmpty() && !QDir::setCurrent(base))
            return fail(ZipOpen, QStringLiteral("cannot enter the folder %1").arg(base));
        if (z.m_zipFile.trimmed().isEmpty())
            return fail(ZipParams, QStringLiteral("no archive name was given"));
        // The archive path is made absolute after the folder change, so later walks cannot change
        // which file is meant.
        archivePath = QFileInfo(z.m_zipFile).absoluteFilePath();
        if (QFileInfo(archivePath).isDir())
            return fail(ZipParams, QStringLiteral("%1 is a folder").arg(archivePath));
        // Empty for a file that does not exist yet.
        archiveCanonical = QFileInfo(archivePath).canonicalFilePath();
        return ZipOk;
    }

    // Name of a member taken from a path as the caller wrote it: never absolute, never
    // climbing above its start.
    QString storedName(const QString& typedPath) const
    {
        // Without folder names, "docs/a.txt" is stored as "a.txt"; with them, the path is cleaned
        // and made relative, so "../x/./a.txt" gives "x/a.txt".
        if (!z.StoreFolderNames())
            return QFileInfo(typedPath).fileName();
        return SafeMemberPath(QDir::cleanPath(typedPath), true);
    }

    qint32 addFile(const QFileInfo& fi, const QString& name)
    {
        // canonicalFilePath resolves links, so a link pointing at the archive is caught as well.
        const QString canonical = fi.canonicalFilePath();
        if (!archiveCanonical.isEmpty() && canonical == archiveCanonical)
            return ZipOk; // the archive never packs itself
        if (name.isEmpty())
            return fail(ZipParams, QStringLiteral("%1 gives no member name").arg(fi.filePath()));
        // The same source reached twice, for example by a spec and by a folder walk, is added
        // once; two different files that would share a name stop the run.
        auto it = sourceOfName.constFind(name);
        if (it != sourceOfName.constEnd()) {
            if (*it == canonical)
                return ZipOk;
            return fail(ZipParams, QStringLiteral("cannot repeat names in zip file: %1 (%2 and %3)")
                                       .arg(name, *it, fi.absoluteFilePath()));
        }
        // stat follows links, so a link to a regular file is packed with that file's contents.
        struct stat st;
        if (::stat(QFile::encodeName(fi.absoluteFilePath()).constData(), &st) != 0)
            return fail(ZipRead, QStringLiteral("could not open for reading: %1").arg(fi.absoluteFilePath()));
        // Pipes and devices have no end that could be packed: reading one could wait forever.
        if (!S_ISREG(st.st_mode)) {
            // Only a warning: the run goes on with the next file.
            print(QStringLiteral("zip warning: not a regular file, skipped: ") + fi.absoluteFilePath());
            return ZipOk;
        }
        if (!fi.isReadable())
            return fail(ZipRead, QStringLiteral("could not open for reading: %1").arg(fi.absoluteFilePath()));
        // Recorded only once the file is accepted, so a skipped pipe does not claim its name.
        sourceOfName.insert(name, canonical);
        Member m;
        m.source = fi.absoluteFilePath();
        m.name = name;
        m.mtime = qint64(st.st_mtime);
        // Keeps the permission, setuid, setgid and sticky bits; the type bits are added back when
        // the entry is written.
        m.mode = st.st_mode & 07777;
        members.append(m);
        return ZipOk;
    }

    void addFolder(const QString& name)
    {
        // Folder entries need both options, because with folder names left out there is no path
        // for such an entry to carry.
        if (!z.StoreDirectories() || !z.StoreFolderNames() || name.isEmpty())
            return;
        // A trailing slash marks a folder entry in ZIP, and it keeps a folder "a" apart from a
        // file "a" in sourceOfName.
        const QString dirName = name + QLatin1Char('/');
        if (sourceOfName.contains(dirName))
            return;
        sourceOfName.insert(dirName, QString());
        Member m;
        m.name = dirName;
        m.mode = 0755;
        members.append(m);
    }

    QDir::Filters walkFilters(QDir::Filters base) const
    {
        // Without QDir::Hidden, Qt leaves dot files out of both pattern matches and walks.
        return z.IncludeSystemAndHiddenFiles() ? base | QDir::Hidden : base;
    }

    // Adds the files of dirPath that match pattern, naming them from typedDir (the path as the
    // caller wrote it). When recursing, it then adds each subfolder's entry and contents, depth
    // first in name order. The first failure ends the whole walk.
    qint32 walk(const QString& dirPath, const QString& typedDir, const QString& pattern, bool recurse)
    {
        const QDir dir(dirPath);
        const QFileInfoList files = dir.entryInfoList(QStringList{pattern}, walkFilters(QDir::Files), QDir::Name);
        for (const QFileInfo& fi : files) {
            const qint32 r = addFile(fi, storedName(typedDir + QLatin1Char('/') + fi.fileName()));
            if (r != ZipOk)
                return r;
        }
        if (!recurse)
            return ZipOk;
        // Links to folders are not followed: they could lead in a circle.
        const QFileInfoList subdirs =
            dir.entryInfoList(walkFilters(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks), QDir::Name);
        for (const QFileInfo& sub : subdirs) {
            const QString typedSub = typedDir + QLatin1Char('/') + sub.fileName();
            // The folder entry comes before the folder's contents, and it is added even when no
            // file inside matches.
            addFolder(storedName(typedSub));
            const qint32 r = walk(sub.filePath(), typedSub, pattern, recurse);
            if (r != ZipOk)
                return r;
        }
        return ZipOk;
    }

    // An existing path is taken as named. Otherwise, a pattern in the last part is matched in its
    // folder. Anything else, or a pattern without matches, only gives a warning.
    qint32 expand(const QString& spec)
    {
        const QFileInfo fi(spec);
        if (fi.exists()) {
            // A caller that names the archive as one of its members has derived the archive's
            // name wrongly; writing would replace that file with the archive.
            if (!fi.isDir() && !archiveCanonical.isEmpty() && fi.canonicalFilePath() == archiveCanonical)
                return fail(ZipParams, QStringLiteral("the archive %1 cannot contain itself").arg(archivePath));
            // A file named outright is added even when it is hidden.
            if (!fi.isDir())
                return addFile(fi, storedName(spec));
            // Without recursion, a named folder yields only its own entry (when folders are
            // stored) and none of its files.
            addFolder(storedName(spec));
            return z.RecurseSubDirs() ? walk(fi.filePath(), spec, QStringLiteral("*"), true) : ZipOk;
        }
        if (hasWildcard(fi.fileName()) && QFileInfo(fi.path()).isDir()) {
            const QString typedDir = spec.contains(QLatin1Char('/')) ? fi.path() : QString();
            // Counts the members first, so a pattern that matched only files already added still
            // ends in the "name not matched" warning.
            const qint32 before = qint32(members.size());
            qint32 r = ZipOk;
            if (typedDir.isEmpty()) {
                const QDir dir = QDir::current();
                for (const QFileInfo& f : dir.entryInfoList(QStringList{fi.fileName()}, walkFilters(QDir::Files), QDir::Name))
                    if ((r = addFile(f, storedName(f.fileName()))) != ZipOk)
                        return r;
                // With recursion, the same pattern is applied in every subfolder, each walked
                // under its own name.
                if (z.RecurseSubDirs())
                    for (const QFileInfo& sub : dir.entryInfoList(walkFilters(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks), QDir::Name))
                        if ((r = walk(sub.filePath(), sub.fileName(), fi.fileName(), true)) != ZipOk)
                            return r;
            } else if ((r = walk(fi.path(), typedDir, fi.fileName(), z.RecurseSubDirs())) != ZipOk) {
                return r;
            }
            if (members.size() > before)
                return ZipOk;
        }
        // An unmatched spec is not an error; the run fails only when no member at all is found.
        print(QStringLiteral("zip warning: name not matched: ") + spec);
        return ZipOk;
    }

    bool askPassword(QByteArray& password)
    {
        QByteArray first;
        // Asks twice, the second request flagged as a confirmation. Both answers are trimmed and
        // cut to 255 bytes and must be equal. A mismatch returns false with aborted still clear,
        // which runZip reports as a failed verification.
        for (int pass = 0; pass < 2; ++pass) {
            if (aborted)
                return false;
            QString answer;
            bool cancel = false;
            z.RaisePasswordRequest(answer, kPasswordBuffer, passwordGiven, cancel);
            // Surrounding spaces are dropped, so " secret " and "secret" are the same password.
            answer = answer.trimmed();
            if (cancel || answer.isEmpty()) {
                aborted = true;
                return false;
            }
            // One byte is kept free for the terminating NUL of the old layer's buffer.
            const QByteArray bytes = utf8Cut(answer, kPasswordBuffer - 1);
            passwordGiven = true;
            if (pass == 0)
                first = bytes;
            else if (bytes != first)
                return false;
        }
        password = first;
        return true;
    }

    bool askComment(QByteArray& comment)
    {
        if (aborted)
            return false;
        QString answer;
        bool cancel = false;
        // Asks only once; a cancel or an empty answer aborts the run, and any other answer is
        // trimmed and cut to 255 UTF-8 bytes.
        z.RaiseCommentRequest(answer, cancel);
        answer = answer.trimmed();
        if (cancel || answer.isEmpty()) {
            aborted = true;
            return false;
        }
        comment = utf8Cut(answer, kMaxCommentBytes);
        return true;
    }

    static void progressCallback(zip_t*, double value, void* self)
    {
        // libzip hands back the ZipRun registered as state, so these static functions turn the C
        // callbacks into member calls.
        static_cast<ZipRun*>(self)->onProgress(value);
    }
    // A non-zero return makes zip_close stop with ZIP_ER_CANCELLED.
    static int cancelCallback(zip_t*, void* self) { return static_cast<ZipRun*>(self)->onTick() ? 1 : 0; }

    void onProgress(double value)
    {
        progress = value;
        // For example, 0.237 gives 23; a line is printed only when the whole percent changes.
        const int percent = int(value * 100.0);
        if (percent != lastPercent) {
            lastPercent = percent;
            print(QStringLiteral("  %1% done").arg(percent));
        }
        PumpEvents();
    }

    // Called by the writer between blocks: the window stays alive and the Cancel event is
    // raised for each member and, within a long member, every few milliseconds.
    bool onTick()
    {
        if (aborted)
            return true;
        const int n = int(entryNames.size());
        // Estimates the member being written from the overall fraction: with 4 entries and
        // progress 0.6 it gives entry 2, and qBound keeps a progress of 1.0 on the last entry.
        const int entry = n == 0 ? 0 : qBound(0, int(progress * n), n - 1);
        // When the member changes, the event is raised at once; within one member, it is raised
        // only after 5 ticks have passed.
        if (entry == lastEntry && ticksSince(lastTick) < 5)
            return false;
        lastEntry = entry;
        lastTick = clock().tickCount();
        PumpEvents();
        bool cancel = false;
        z.RaiseCancel(entryNames.value(entry), cancel);
        if (cancel)
            aborted = true;
        // Stays true once set, so libzip is told to stop at every later call.
        return aborted;
    }

    // Writes the archive; on any failure the archive on disk stays as it was.
    qint32 commit(zip_t* za)
    {
        // Names are read before zip_close, while the handle still holds the entries.
        entryNames.clear();
        const zip_int64_t n = zip_get_num_entries(za, 0);
        for (zip_int64_t i = 0; i < n; ++i)
            entryNames.append(fromZipName(zip_get_name(za, zip_uint64_t(i), 0)));
        // Progress is reported in steps of at least 1%.
        zip_register_progress_callback_with_state(za, 0.01, progressCallback, nullptr, this);
        zip_register_cancel_callback_with_state(za, cancelCallback, nullptr, this);
        // zip_close writes to a temporary file and puts it in place only on success, which leaves
        // the old archive as it was on failure; on success it also frees za.
        if (zip_close(za) == 0)
            return ZipOk;
        // After a failed close, za is still open and must be discarded; the code and the text are
        // taken first, because discarding frees the error.
        const int code = zip_error_code_zip(zip_get_error(za));
        const QString why = libzipError(za);
        zip_discard(za);
        // aborted is checked as well as the code, so a cancel is reported as a cancel whatever
        // code libzip gives.
        if (aborted || code == ZIP_ER_CANCELLED)
            return fail(ZipAborted, QStringLiteral("cancelled; the archive was not changed"));
        // Failures on a source file (unreadable, gone or changed since it was added) count as read
        // failures rather than write failures.
        if (code == ZIP_ER_READ || code == ZIP_ER_OPEN || code == ZIP_ER_CHANGED)
            return fail(ZipRead, QStringLiteral("a file could not be read: %1").arg(why));
        return fail(ZipWrite, QStringLiteral("the archive %1 could not be written: %2").arg(archivePath, why));
    }

    qint32 runZip()
    {
        // Nothing is opened until every spec has been expanded, so a bad spec leaves the archive
        // untouched.
        if (const qint32 r = prepare(); r != ZipOk)
            return r;
        for (const QString& spec : std::as_const(z.m_specs))
            if (const qint32 r = expand(spec); r != ZipOk)
                return r;
        if (members.isEmpty())
            return fail(ZipNothingToDo, QStringLiteral("nothing to do: no file to pack"));

        const bool exists = QFileInfo::exists(archivePath);
        // An empty file holds no member to keep; libzip would call it "not a zip archive".
        const bool fresh = z.m_replace || !exists || QFileInfo(archivePath).size() == 0;
        // An owner-only archive is written under a name of its own, made owner-only before its
        // first byte, and put in place whole: at no moment can another account read what it holds.
        std::unique_ptr<QTemporaryFile> privateOut;
        // The archive is written at its own path unless an owner-only archive is being written
        // afresh.
        QString writePath = archivePath;
        // An update of an existing owner-only archive keeps its own path, and only the chmod after
        // commit restricts it.
        if (z.m_ownerOnly && fresh) {
            // The temporary file is made in the archive's own folder, so the final rename stays
            // within one file system; it is closed again so libzip can open it by name.
            privateOut = std::make_unique<QTemporaryFile>(QFileInfo(archivePath).absolutePath() +
                                                          QStringLiteral("/.tvl-XXXXXX.zip"));
            if (!privateOut->open())
                return fail(ZipWrite, QStringLiteral("cannot write in the folder of %1: %2")
                                          .arg(archivePath, privateOut->errorString()));
            privateOut->close();
            writePath = privateOut->fileName();
        }
        int openError = 0;
        // When fresh, ZIP_TRUNCATE drops any entries already in the file; otherwise an existing
        // archive is opened for update, and ZIP_CREATE makes a missing one.
        zip_t* za = zip_open(QFile::encodeName(writePath).constData(),
                             ZIP_CREATE | (fresh ? ZIP_TRUNCATE : 0), &openError);
        if (!za) {
            // Only an existing file that libzip cannot read as ZIP is a format error; every other
            // open failure counts as a write failure.
            if (exists && (openError == ZIP_ER_NOZIP || openError == ZIP_ER_INCONS))
                return fail(ZipFormat, QStringLiteral("%1 is not a valid ZIP archive: %2")
                                           .arg(archivePath, libzipOpenError(openError)));
            return fail(ZipWrite, QStringLiteral("cannot open %1: %2").arg(archivePath, libzipOpenError(openError)));
        }

        QList<Member> toWrite;
        for (const Member& m : std::as_const(members)) {
            // Only an update of an existing archive filters members, and folder entries are always
            // kept. Update adds new names and replaces older ones, while Freshen replaces only
            // names already present. For example, a file time of 1000 is skipped against a stored
            // 999 but written against a stored 998.
            if (!fresh && (z.UpdateOnlyIfNewer() || z.FreshenFiles()) && !m.source.isEmpty()) {
                const zip_int64_t idx = zip_name_locate(za, m.name.toUtf8().constData(), 0);
                if (idx < 0) {
                    if (z.FreshenFiles())
                        continue;
                } else {
                    zip_stat_t st;
                    // When the stored time cannot be read, the member is written.
                    if (zip_stat_index(za, zip_uint64_t(idx), 0, &st) == 0 && (st.valid & ZIP_STAT_MTIME)
                        && !isNewer(m.mtime, qint64(st.mtime)))
                        continue;
                }
            }
            toWrite.append(m);
        }
        // Returns success with nothing written; ZipNothingToDo is kept for specs that match no
        // file at all.
        if (toWrite.isEmpty()) {
            zip_discard(za);
            print(QStringLiteral("zip info: nothing to update in ") + archivePath);
            return ZipOk;
        }

        QByteArray password;
        // The password is asked only once something will be written and before any entry is added,
        // so a cancel leaves the archive untouched.
        if (z.Encrypt() && !askPassword(password)) {
            zip_discard(za);
            if (aborted)
                return fail(ZipAborted, QStringLiteral("no password was given; nothing was written"));
            return fail(ZipParams, QStringLiteral("password verification failed; nothing was written"));
        }

        for (const Member& m : std::as_const(toWrite)) {
            const QByteArray name = m.name.toUtf8();
            zip_int64_t idx;
            // A folder entry already present is kept as it is; a new one is added with a UTF-8
            // name.
            if (m.source.isEmpty()) {
                idx = zip_name_locate(za, name.constData(), 0);
                if (idx < 0)
                    idx = zip_dir_add(za, name.constData(), ZIP_FL_ENC_UTF_8);
            } else {
                zip_error_t error;
                zip_error_init(&error);
                // A source over the whole file (offset 0, length -1); its bytes are read when
                // zip_close writes the archive.
                zip_source_t* src = zip_source_file_create(QFile::encodeName(m.source).constData(), 0, -1, &error);
                if (!src) {
                    const QString why = QString::fromUtf8(zip_error_strerror(&error));
                    zip_error_fini(&error);
                    zip_discard(za);
                    return fail(ZipRead, QStringLiteral("could not open for reading: %1: %2").arg(m.source, why));
                }
                zip_error_fini(&error);
                // ZIP_FL_OVERWRITE replaces an entry of the same name instead of failing on it.
                idx = zip_file_add(za, name.constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
                // The archive takes the source only when the add succeeds, so on failure the
                // source is freed here.
                if (idx < 0)
                    zip_source_free(src);
            }
            if (idx < 0) {
                const QString why = libzipError(za);
                zip_discard(za);
                return fail(ZipWrite, QStringLiteral("cannot add %1: %2").arg(m.name, why));
            }
            // The type and the mode go into the upper 16 bits of the external attributes, where
            // the reader's memberMode and isSymlink look for them; a regular 0644 file stores
            // 0100644 << 16.
            const mode_t type = m.source.isEmpty() ? S_IFDIR : S_IFREG;
            zip_file_set_external_attributes(za, zip_uint64_t(idx), 0, ZIP_OPSYS_UNIX,
                                             zip_uint32_t(type | m.mode) << 16);
            if (!m.source.isEmpty()) {
                // The file's own time, not the time of packing; a later update compares against
                // it.
                zip_file_set_mtime(za, zip_uint64_t(idx), time_t(m.mtime), 0);
                // Every file member of the run gets the same password; folder entries hold no data
                // and are not encrypted.
                if (z.Encrypt()
                    && zip_file_set_encryption(za, zip_uint64_t(idx), kEncryptionMethod, password.constData()) != 0) {
                    const QString why = libzipError(za);
                    zip_discard(za);
                    return fail(ZipWrite, QStringLiteral("cannot encrypt %1: %2").arg(m.name, why));
                }
            }
            if (z.MessageLevel() == 0 && !m.source.isEmpty())
                print(QStringLiteral("  adding: %1 (from %2)").arg(m.name, m.source));
            else
                print(QStringLiteral("  adding: ") + m.name);
        }
        // The password bytes are overwritten once every member has been set up.
        password.fill('\0');

        QByteArray comment;
        // The comment is asked after the members are set up, and a cancel still leaves the archive
        // untouched, because nothing is written before commit.
        if (z.AddComment()) {
            if (!askComment(comment)) {
                zip_discard(za);
                return fail(ZipAborted, QStringLiteral("no comment was given; nothing was written"));
            }
            zip_set_archive_comment(za, comment.constData(), zip_uint16_t(comment.size()));
        }
        const qint32 r = commit(za);
        // A failed commit, or an archive that is not owner-only, ends here; an owner-only archive
        // still needs its mode and, when written fresh, its move into place.
        if (r != ZipOk || !z.m_ownerOnly)
            return r;
        // The writer puts its own temporary file in place, with a mode of its choosing.
        if (::chmod(QFile::encodeName(writePath).constData(), S_IRUSR | S_IWUSR) != 0)
            return fail(ZipWrite, QStringLiteral("the archive %1 could not be made private: %2")
                                      .arg(archivePath, QString::fromLocal8Bit(std::strerror(errno))));
        // The rename replaces any existing archive in one step. Auto-remove is turned off only
        // after the rename succeeds, so after a failed rename the temporary file is deleted with
        // privateOut.
        if (privateOut) {
            if (::rename(QFile::encodeName(writePath).constData(),
                         QFile::encodeName(archivePath).constData()) != 0)
                return fail(ZipWrite, QStringLiteral("the archive %1 could not be written: %2")
                                          .arg(archivePath, QString::fromLocal8Bit(std::strerror(errno))));
            privateOut->setAutoRemove(false);
        }
        return ZipOk;
    }

    qint32 runDelete()
    {
        if (const qint32 r = prepare(); r != ZipOk)
            return r;
        if (!QFileInfo::exists(archivePath))
            return fail(ZipNoArchive, QStringLiteral("the archive %1 does not exist").arg(archivePath));
        int openError = 0;
        // Opened without ZIP_CREATE, so a file that is not a ZIP archive fails here.
        zip_t* za = zip_open(QFile::encodeName(archivePath).constData(), 0, &openError);
        if (!za)
            return fail(ZipFormat, QStringLiteral("%1 is not a valid ZIP archive: %2")
                                       .arg(archivePath, libzipOpenError(openError)));
        QList<QRegularExpression> patterns;
        // Each spec is turned into a fully anchored wildcard expression that is matched against
        // whole member names.
        for (const QString& spec : std::as_const(z.m_specs))
            patterns.append(QRegularExpression(QRegularExpression::wildcardToRegularExpression(spec)));
        int deleted = 0;
        const zip_int64_t n = zip_get_num_entries(za, 0);
        for (zip_int64_t i = 0; i < n; ++i) {
            const QString name = fromZipName(zip_get_name(za, zip_uint64_t(i), 0));
            bool match = false;
            // The literal comparison lets a member whose name contains "[" or "*" be removed by
            // its exact name.
            for (int k = 0; k < patterns.size() && !match; ++k)
                match = name == z.m_specs.at(k) || patterns.at(k).match(name).hasMatch();
            // Deletion is only marked here, and the entries leave the file when commit closes the
            // archive, so the indexes stay valid through the loop.
            if (match && zip_delete(za, zip_uint64_t(i)) == 0) {
                ++deleted;
                print(QStringLiteral("deleting: ") + name);
            }
        }
        if (deleted == 0) {
            zip_discard(za);
            return fail(ZipNothingToDo, QStringLiteral("nothing to do: no member matched"));
        }
        // commit writes the shortened archive, so a cancel or a failure keeps the original.
        return commit(za);
    }
};

qint32 RunZip(clsZip& Zipper, bool deleteEntries)
{
    // A fresh ZipRun for each call, so members and names never carry over; the object's m_busy
    // flag keeps two calls apart.
    ZipRun run(Zipper);
    return run.run(deleteEntries);
}

// ---------------------------------------------------------------------------------------------
// Reading

namespace {

// Info-ZIP's answers of the replace request.
constexpr int kReplaceNo = 100;
constexpr int kReplaceYes = 102;
// Stands for "none": the run then keeps every later existing file without asking.
constexpr int kReplaceNone = 104;

// Asks for the password of an encrypted member; an empty text means none was given.
QByteArray UnzipPasswordCallback(int size)
{
    // The request is masked, and a cancelled or empty answer returns no bytes, which openMember
    // takes as giving up on the member.
    const std::optional<QString> answer =
        prompter().input(programTitle(), QStringLiteral("Please Enter The Password!"), QString(), true);
    if (!answer || answer->isEmpty())
        return QByteArray();
    // Cut to size - 1 bytes, the same limit the writer applies.
    return utf8Cut(*answer, size - 1);
}

int UnzipReplaceCallback(const QString& fileName)
{
    const MsgAnswer a = prompter().message(
        QStringLiteral("Overwrite ") + VisibleText(fileName) + QStringLiteral("?"), MsgIcon::Exclamation,
        MsgButtons::YesNoCancel, QStringLiteral("Tarvelon UnZip - File Already Exists!"), 0);
    if (a == MsgAnswer::Yes)
        return kReplaceYes;
    if (a == MsgAnswer::No)
        return kReplaceNo;
    // Cancel, and any answer other than yes or no, counts as "none".
    return kReplaceNone;
}

FreeSpaceProbe& freeSpaceProbe()
{
    // A hook that replaces the free-space check; while it is empty, freeSpaceOf asks the file
    // system.
    static FreeSpaceProbe probe;
    return probe;
}

qint64 freeSpaceOf(const QString& folder)
{
    if (freeSpaceProbe())
        return freeSpaceProbe()(folder);
    struct statvfs st;
    // -1 means the free space is unknown, and runOpen then skips its space check.
    if (::statvfs(QFile::encodeName(folder).constData(), &st) != 0)
        return -1;
    // Blocks available to an unprivileged user times the fragment size; for example, 1000 blocks
    // of 4096 bytes give 4096000.
    const unsigned long long bytes = (unsigned long long)st.f_bavail * st.f_frsize;
    // Clamped to the largest qint64 rather than wrapping.
    return bytes > static_cast<unsigned long long>(std::numeric_limits<qint64>::max())
               ? std::numeric_limits<qint64>::max()
               : qint64(bytes);
}

QString dataSize(qint64 bytes)
{
    return QLocale::system().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

bool diskFull(int error)
{
    // A full disk or an exhausted quota stops the whole run instead of failing one member at a
    // time.
    return error == ENOSPC || error == EDQUOT;
}

class UnzipRun {
public:
    // Keeps references to the caller's flags, printer and progress, so these must outlive the run;
    // RunUnzip keeps them alive for the call.
    UnzipRun(const UnzipFlags& f, const std::function<void(const QString&)>& p, const UnzipProgress& pr)
        : flags(f), printer(p), progress(pr)
    {
    }

    qint32 run(const QString& zipFile, const QString& extractDir)
    {
        if (zipFile.trimmed().isEmpty())
            return problem(UnzipParam, QStringLiteral("No archive was given."));
        if (!QFileInfo(zipFile).isFile())
            return problem(UnzipNoZip, QStringLiteral("The archive %1 does not exist.").arg(zipFile));
        int openError = 0;
        // Opened read-only, so extraction never changes the archive.
        za = zip_open(QFile::encodeName(zipFile).constData(), ZIP_RDONLY, &openError);
        if (!za)
            return problem(UnzipNoZip, QStringLiteral("%1 is not a readable ZIP archive: %2.")
                                           .arg(QFileInfo(zipFile).fileName(), libzipOpenError(openError)));
        const qint32 result = runOpen(extractDir);
        // The archive is discarded whatever runOpen returned, and the remembered password is
        // wiped.
        zip_discard(za);
        za = nullptr;
        password.fill('\0');
        return result;
    }

private:
    const UnzipFlags& flags;
    const std::function<void(const QString&)>& printer;
    const UnzipProgress& progress;
    zip_t* za = nullptr;
    // Set when the run must end before its last member: UnzipCancelled or UnzipDisk.
    qint32 stopCode = UnzipOk;
    QString stopText;
    // Sum of the stated sizes of the members to write; progress reports bytesDone against it.
    qint64 bytesTotal = 0;
    qint64 bytesDone = 0;
    // Files actually written, quoted in the cancel message.
    int extracted = 0;
    // The names given in this run when the archive's folders are left out.
    AutoRenamer flatNames;
    // Read once per run and taken off the mode of every extracted file.
    const mode_t umask = currentUmask();
    // The absolute folder that everything is written below.
    QString root;
    // The last password that opened a member, tried first on later encrypted members.
    QByteArray password;
    // Set by a "none" answer, after which later existing files are kept without asking.
    bool replaceNone = false;
    int errors = 0;
    int warnings = 0;
    // Errors that were password skips; when every error is one, the run returns UnzipBadPassword.
    int passwordErrors = 0;
    // The first member error or warning, quoted in the closing summary.
    QString firstProblem;

    void print(const QString& line)
    {
        if (printer)
            printer(line);
    }
    qint32 problem(qint32 code, const QString& text)
    {
        // For failures of the whole run; problems with single members are counted by memberError
        // and memberWarning instead.
        print(text);
        return code;
    }
    void memberError(const QString& text)
    {
        ++errors;
        if (firstProblem.isEmpty())
            firstProblem = text;
        print(text);
    }
    void memberWarning(const QString& text)
    {
        ++warnings;
        if (firstProblem.isEmpty())
            firstProblem = text;
        print(text);
    }

    qint32 runOpen(const QString& extractDir)
    {
        const zip_int64_t n = zip_get_num_entries(za, 0);
        // The comment mode comes first, then the listing mode; each ends the run without touching
        // any member's data.
        if (flags.nzflag) {
            int len = 0;
            const char* c = zip_get_archive_comment(za, &len, 0);
            // An archive without a comment prints an empty line.
            print(c ? QString::fromUtf8(c, len) : QString());
            return UnzipOk;
        }
        if (flags.nvflag)
            return list(n);
        // Checked after the comment and listing modes, so an empty archive can still be listed.
        if (n <= 0)
            return problem(UnzipNoFiles, QStringLiteral("The archive holds no files."));

        // Testing (ntflag) and printing to standard output (ncflag) read every member but write no
        // file.
        const bool writeFiles = !flags.ntflag && !flags.ncflag;
        if (writeFiles) {
            // An empty folder name means the current folder; mkpath makes the whole chain, and the
            // isDir check fails when a file stands there.
            root = extractDir.isEmpty() ? QDir::currentPath() : QFileInfo(extractDir).absoluteFilePath();
            if (!QDir().mkpath(root) || !QFileInfo(root).isDir())
                return problem(UnzipDisk, QStringLiteral("The folder %1 cannot be made.").arg(root));
        }
        if (writeFiles) {
            bytesTotal = statedSize(n);
            const qint64 free = freeSpaceOf(root);
            // A probe that fails (-1) lets the run go ahead; when the stated sizes exceed the free
            // space, nothing is written, for example 5 GB stated against 2 GB free.
            if (free >= 0 && bytesTotal > free)
                return problem(
                    UnzipDisk,
                    QStringLiteral("The archive's contents need %1, but only %2 are free on the disk of "
                                   "%3. Nothing was extracted.")
                        .arg(dataSize(bytesTotal), dataSize(free), root));
        }
        // The loop ends after the member during which a cancel or a full disk set stopCode; any
        // other failing member only counts as an error.
        for (zip_int64_t i = 0; i < n && stopCode == UnzipOk; ++i) {
            member(zip_uint64_t(i), writeFiles);
            PumpEvents();
            // Progress is also reported once per member, so an archive of many empty files can
            // still be cancelled.
            if (stopCode == UnzipOk && !reportProgress())
                stopCode = UnzipCancelled;
        }
        if (stopCode == UnzipCancelled)
            return problem(
                UnzipCancelled,
                QStringLiteral("The extraction was cancelled after %1 of %2 files.").arg(extracted).arg(n));
        if (stopCode != UnzipOk)
            return problem(stopCode, stopText);
        if (errors == 0 && warnings == 0)
            return UnzipOk;
        // The first problem names a member as the archive wrote it.
        const QString summary = QStringLiteral("%1 of %2 members were not extracted: %3")
                                    .arg(errors + warnings)
                                    .arg(n)
                                    .arg(VisibleText(firstProblem));
        print(summary);
        // Warnings alone (skipped links or unusable names) give UnzipWarning. For example, 3
        // errors that were all declined passwords give UnzipBadPassword, while 3 errors of which 1
        // was a password skip give UnzipError.
        if (errors == 0)
            return UnzipWarning;
        return passwordErrors == errors ? UnzipBadPassword : UnzipError;
    }

    qint32 list(zip_int64_t n)
    {
        qint64 total = 0;
        for (zip_int64_t i = 0; i < n; ++i) {
            zip_stat_t st;
            // An entry that cannot be read is left out of the lines and the total but still counts
            // in the closing file count n.
            if (zip_stat_index(za, zip_uint64_t(i), 0, &st) != 0)
                continue;
            const QString when = QDateTime::fromSecsSinceEpoch(qint64(st.mtime)).toString(QStringLiteral("yyyy-MM-dd hh:mm"));
            // Verbose lines add the compressed size and the CRC as eight hex digits.
            if (flags.nZIflag)
                print(QStringLiteral("%1 %2 %3 %4 %5").arg(st.size, 10).arg(st.comp_size, 10)
                          .arg(st.crc, 8, 16, QLatin1Char('0')).arg(when, fromZipName(st.name)));
            else
                print(QStringLiteral("%1 %2 %3").arg(st.size, 10).arg(when, fromZipName(st.name)));
            total += qint64(st.size);
        }
        print(QStringLiteral("%1 %2 files").arg(total, 10).arg(n));
        return UnzipOk;
    }

    // Without a progress callback the run is never cancelled here; a false answer cancels it.
    bool reportProgress() { return !progress || progress(bytesDone, bytesTotal); }

    // What the members that would be written state they unpack to, added up (a sum too large
    // to count stays at the largest number). A directory that lists one block of data many
    // times is counted as many times as it would be written.
    qint64 statedSize(zip_int64_t n)
    {
        qint64 total = 0;
        for (zip_int64_t i = 0; i < n; ++i) {
            zip_stat_t st;
            // Entries without a stated size count as 0.
            if (zip_stat_index(za, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
                continue;
            const QString name = fromZipName(st.name);
            // Folders and links are written as no file, so they add nothing.
            if (name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\')) ||
                isSymlink(zip_uint64_t(i)))
                continue;
            // A size beyond qint64 is taken as the largest qint64.
            const qint64 size = st.size > zip_uint64_t(std::numeric_limits<qint64>::max())
                                    ? std::numeric_limits<qint64>::max()
                                    : qint64(st.size);
            // Adds with saturation: once total + size would pass the maximum, total stays at the
            // maximum.
            total = size > std::numeric_limits<qint64>::max() - total ? std::numeric_limits<qint64>::max()
                                                                      : total + size;
        }
        return total;
    }

    bool isSymlink(zip_uint64_t i)
    {
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(za, i, 0, &opsys, &attributes) != 0)
            return false;
        // Only entries made on Unix carry a file type, in the upper 16 bits, so an entry from any
        // other system is never taken for a link.
        return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
    }

    mode_t memberMode(zip_uint64_t i)
    {
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        mode_t mode = 0666;
        // Only the permission bits of a Unix entry are kept, without setuid, setgid or sticky;
        // other entries, and a zero mode, get 0666. With umask 022, 0755 stays 0755 and 0666
        // becomes 0644.
        if (zip_file_get_external_attributes(za, i, 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX
            && (attributes >> 16) != 0)
            mode = mode_t((attributes >> 16) & 0777);
        return mode & ~umask;
    }

    // Makes the folders of rel below root; each one must be a real folder, never a link that
    // could lead elsewhere.
    bool makeFolders(const QStringList& parts, QString& why)
    {
        QString cur = root;
        for (const QString& part : parts) {
            cur += QLatin1Char('/') + part;
            const LStat st = lstatPath(cur);
            // An existing folder is used as it is; a file, or a link even to a folder, in the way
            // fails the member.
            if (st.exists) {
                if (st.isDir)
                    continue;
                why = QStringLiteral("%1 is in the way of a folder").arg(cur);
                return false;
            }
            // The 0777 is reduced by the process umask.
            if (::mkdir(QFile::encodeName(cur).constData(), 0777) != 0) {
                why = QStringLiteral("cannot make the folder %1: %2").arg(cur, QString::fromLocal8Bit(std::strerror(errno)));
                return false;
            }
        }
        return true;
    }

    zip_file_t* openMember(zip_uint64_t i, const QString& name)
    {
        // An unencrypted member opens at once; an encrypted one fails here with a password error
        // code.
        zip_file_t* zf = zip_fopen_index(za, i, 0);
        if (zf)
            return zf;
        int code = zip_error_code_zip(zip_get_error(za));
        // Any other failure is a member error, and no password is asked for.
        if (code != ZIP_ER_NOPASSWD && code != ZIP_ER_WRONGPASSWD) {
            memberError(QStringLiteral("%1: %2").arg(name, libzipError(za)));
            return nullptr;
        }
        // The password that worked last is tried first, so an archive with a single password asks
        // only once.
        if (!password.isEmpty()) {
            zf = zip_fopen_index_encrypted(za, i, 0, password.constData());
            if (zf)
                return zf;
        }
        // Asks until an answer opens the member, the answer is empty, or another error appears;
        // each wrong password asks again.
        for (;;) {
            // The same buffer as the writer's, so that a long password is cut alike on both sides.
            const QByteArray answer = UnzipPasswordCallback(kPasswordBuffer);
            if (answer.isEmpty()) {
                ++passwordErrors;
                memberError(QStringLiteral("%1 was skipped: it needs a password.").arg(name));
                return nullptr;
            }
            zf = zip_fopen_index_encrypted(za, i, 0, answer.constData());
            if (zf) {
                // A working answer is kept for later members.
                password = answer;
                return zf;
            }
            code = zip_error_code_zip(zip_get_error(za));
            if (code != ZIP_ER_WRONGPASSWD) {
                memberError(QStringLiteral("%1: %2").arg(name, libzipError(za)));
                return nullptr;
            }
        }
    }

    // Copies the member's bytes to out, never more than the stated size; false (with the
    // member's error reported, or the run stopped) on failure. With counted, the bytes go into
    // the progress.
    bool copyMember(zip_file_t* zf, const QString& name, zip_uint64_t statedSize, bool counted,
                    const std::function<bool(const char*, qint64)>& out)
    {
        // Reads in 64 KiB blocks.
        QByteArray buffer(64 * 1024, Qt::Uninitialized);
        zip_uint64_t copied = 0;
        for (;;) {
            const zip_int64_t got = zip_fread(zf, buffer.data(), zip_uint64_t(buffer.size()));
            // Every failing path closes zf itself, so the caller never closes it.
            if (got < 0) {
                memberError(QStringLiteral("%1: %2").arg(name, QString::fromUtf8(zip_file_strerror(zf))));
                zip_fclose(zf);
                return false;
            }
            if (got == 0)
                break;
            // copied never passes statedSize, so the subtraction cannot wrap; for a stated 100
            // bytes, the block that would bring the total to 120 stops the member before it
            // reaches out.
            if (zip_uint64_t(got) > statedSize - copied) {
                memberError(
                    QStringLiteral("%1: the data is larger than the archive states; it was not extracted.")
                        .arg(name));
                zip_fclose(zf);
                return false;
            }
            copied += zip_uint64_t(got);
            // A false return from out means out has already reported the problem or set stopCode.
            if (!out(buffer.constData(), got)) {
                zip_fclose(zf);
                return false;
            }
            if (counted) {
                // Only counted bytes move the progress, so testing and printing leave it alone.
                bytesDone += got;
                if (!reportProgress()) {
                    stopCode = UnzipCancelled;
                    zip_fclose(zf);
                    return false;
                }
            }
            PumpEvents();
        }
        // A failure reported only on closing is counted as damaged data.
        if (zip_fclose(zf) != 0) {
            memberError(QStringLiteral("%1: the data is damaged.").arg(name));
            return false;
        }
        return true;
    }

    void member(zip_uint64_t i, bool writeFiles)
    {
        zip_stat_t st;
        if (zip_stat_index(za, i, 0, &st) != 0) {
            memberError(QStringLiteral("member %1: %2").arg(i).arg(libzipError(za)));
            return;
        }
        const QString name = fromZipName(st.name);
        // Both separators mark a folder entry.
        const bool isFolder = name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\'));
        // Links are skipped before anything else, folder entries included.
        if (isSymlink(i)) {
            memberWarning(QStringLiteral("%1 was skipped: symbolic links are not extracted.").arg(name));
            return;
        }
        // With ndflag off, only the last part of the name is kept; either way the result is
        // relative and has no "..", so it stays below root.
        QString rel = SafeMemberPath(name, flags.ndflag != 0);
        // Applies to folder names too.
        if (flags.SpaceToUnderscore)
            rel.replace(QLatin1Char(' '), QLatin1Char('_'));
        if (isFolder) {
            // With ndflag off, folder entries make nothing, and files land directly in root.
            if (writeFiles && flags.ndflag && !rel.isEmpty()) {
                QString why;
                if (!makeFolders(rel.split(QLatin1Char('/')), why))
                    memberError(why);
            }
            return;
        }
        // For example, a member named ".." reduces to nothing.
        if (rel.isEmpty()) {
            memberWarning(QStringLiteral("%1 was skipped: the name is not usable.").arg(name));
            return;
        }

        // Testing or printing: the member is read through copyMember without counting progress,
        // and nothing is written to disk.
        if (!writeFiles) {
            zip_file_t* zf = openMember(i, name);
            if (!zf)
                return;
            // With both the test and print flags set, testing wins and nothing is printed.
            const bool toStdout = flags.ncflag && !flags.ntflag;
            const bool ok = copyMember(zf, name, st.size, false, [&](const char* data, qint64 len) {
                // Without standard output the bytes are only read, which still checks the data.
                return !toStdout || std::fwrite(data, 1, size_t(len), stdout) == size_t(len);
            });
            if (ok && flags.ntflag)
                print(QStringLiteral("    testing: %1   OK").arg(name));
            if (toStdout)
                std::fflush(stdout);
            return;
        }

        QStringList parts = rel.split(QLatin1Char('/'));
        QString fileName = parts.takeLast();
        if (!flags.ndflag) {
            // a/report.txt and b/report.txt both land in the one folder; the later one takes
            // a name that neither an earlier member nor a file already there has.
            const QString given = fileName;
            fileName = flatNames.claim(fileName, [&](const QString& candidate) {
                return lstatPath(root + QLatin1Char('/') + candidate).exists;
            });
            // The printed name then follows the renamed file.
            if (fileName != given)
                rel = fileName;
        }
        QString why;
        // With ndflag off, parts is empty and no folder is made.
        if (!makeFolders(parts, why)) {
            memberError(why);
            return;
        }
        const QString folder = parts.isEmpty() ? root : root + QLatin1Char('/') + parts.join(QLatin1Char('/'));
        const QString target = folder + QLatin1Char('/') + fileName;
        const LStat existing = lstatPath(target);
        // A member without a time counts as 0, which is never newer than an existing file and sets
        // no file time.
        const qint64 memberTime = (st.valid & ZIP_STAT_MTIME) ? qint64(st.mtime) : 0;
        // A folder is never replaced by a file.
        if (existing.isDir) {
            memberError(QStringLiteral("%1: a folder of that name is in the way.").arg(target));
            return;
        }
        bool decided = false;
        // Freshen (nfflag) touches only files that exist and are older by more than a second; a
        // missing file is not created.
        if (flags.nfflag) {
            if (!existing.exists || !isNewer(memberTime, existing.mtime))
                return;
            decided = true;
        } else if (flags.ExtractOnlyNewer && existing.exists) {
            if (!isNewer(memberTime, existing.mtime))
                return;
            decided = true;
        }
        // A passed newer-check skips the question, and overwrite on replaces without asking;
        // otherwise the file is kept unless the answer is yes.
        if (existing.exists && !decided && !flags.noflag) {
            // Without prompting, or after a "none" answer, an existing file is kept silently.
            if (!flags.PromptToOverwrite || replaceNone)
                return;
            const int answer = UnzipReplaceCallback(target);
            if (answer == kReplaceNone)
                replaceNone = true;
            if (answer != kReplaceYes)
                return;
        }

        // Opened only after the decision, so a skipped file never asks for a password.
        zip_file_t* zf = openMember(i, name);
        if (!zf)
            return;
        // Written beside the target and renamed over it at the end: a damaged member or a
        // wrong password never destroys the file it would replace, and a link in the target's
        // place is replaced itself rather than followed.
        QTemporaryFile temp(folder + QStringLiteral("/.tvl-XXXXXX"));
        // The temporary file is made in the target's folder, so the rename stays within one file
        // system.
        if (!temp.open()) {
            zip_fclose(zf);
            memberError(QStringLiteral("%1: cannot write in %2: %3").arg(name, folder, temp.errorString()));
            return;
        }
        // Written straight to the descriptor, so that a full disk is known as such.
        const bool copied = copyMember(zf, name, st.size, true, [&](const char* data, qint64 len) {
            while (len > 0) {
                // EINTR retries the same write, and a write of zero bytes is treated as a full
                // disk.
                const ssize_t put = ::write(temp.handle(), data, size_t(len));
                if (put < 0 && errno == EINTR)
                    continue;
                if (put <= 0) {
                    const int error = put < 0 ? errno : ENOSPC;
                    if (diskFull(error)) {
                        // A full disk stops the run after this member instead of failing every
                        // member that follows.
                        stopCode = UnzipDisk;
                        stopText =
                            QStringLiteral("No space left on the disk: %1 could not be written.").arg(target);
                    } else {
                        memberError(QStringLiteral("%1: cannot write %2: %3")
                                        .arg(name, target, QString::fromLocal8Bit(std::strerror(error))));
                    }
                    return false;
                }
                data += put;
                len -= put;
            }
            return true;
        });
        // On failure the temporary file is removed when temp goes out of scope, and the target is
        // untouched.
        if (!copied)
            return;
        ::fchmod(temp.handle(), memberMode(i));
        // Times are set on the open file before the rename, so the target appears with the
        // member's time.
        if (memberTime != 0) {
            const struct timespec times[2] = {{time_t(memberTime), 0}, {time_t(memberTime), 0}};
            ::futimens(temp.handle(), times);
        }
        // rename replaces the target, or a link in its place, in one step within the same folder.
        if (::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(target).constData()) != 0) {
            memberError(QStringLiteral("%1: cannot write %2: %3").arg(name, target, QString::fromLocal8Bit(std::strerror(errno))));
            return;
        }
        // Auto-remove is turned off only after the rename has succeeded.
        temp.setAutoRemove(false);
        ++extracted;
        print(QStringLiteral("  inflating: ") + rel);
    }
};

} // namespace

qint32 RunUnzip(const QString& ZipFile, const QString& ExtractDir, const UnzipFlags& flags,
                const std::function<void(const QString&)>& print, const UnzipProgress& progress)
{
    // A fresh UnzipRun for each call, so the password, the given names and the counters never
    // carry over between archives.
    UnzipRun run(flags, print, progress);
    return run.run(ZipFile, ExtractDir);
}

void setFreeSpaceProbe(FreeSpaceProbe probe)
{
    // Replaces the free-space check for every later run; an empty probe restores the statvfs
    // check.
    freeSpaceProbe() = std::move(probe);
}

} // namespace tvl
