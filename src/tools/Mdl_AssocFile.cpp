/*
 * Registers the program's own file types with a freedesktop desktop for the current user.
 * desktopIntegrationFiles builds every file in memory: the shared-mime-info package, the hicolor
 * icons found in the icons folder, and the desktop entry. AssociateFiles writes only those files
 * whose bytes differ under dataHome, then changes only its own keys in mimeapps.list, then runs
 * the two cache tools once if anything was written. Before that, isInstalledIn parses an
 * installation's share folder (its entry's MimeType list and its package's globs), and writing is
 * skipped when those already cover every type.
 */
#include "Mdl_AssocFile.h"

#include "AppPaths.h"
#include "AtomicFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <QXmlStreamReader>

namespace tvl {

// Each entry gives one mime-type element, one MimeType list item, one icon per size and one
// Default Applications key, all in this order.
const std::array<FileAssociation, 3> FileAssociations = {{
    {".tvls", "application/x-tarvelon-session", "Tarvelon Session", "session_file"},
    {".tvlc", "application/x-tarvelon-stegoconfig", "Tarvelon Steganography Configuration",
     "steg_config_file"},
    {".tvlk", "application/x-tarvelon-keyfile", "Tarvelon Key File", "key_file"},
}};

namespace {

// The icon sizes shipped in data/icons/<size>/.
constexpr int IconSizes[] = {48, 256};

// An empty result means a missing, unreadable or empty file; exists tells them apart by whether
// the file opened.
QByteArray readAll(const QString& path, bool* exists = nullptr)
{
    QFile f(path);
    const bool ok = f.open(QIODevice::ReadOnly);
    if (exists)
        *exists = ok;
    return ok ? f.readAll() : QByteArray();
}

// "application/x-tarvelon-session" becomes "application-x-tarvelon-session", the name that both
// the package's icon element and the mimetypes icon file use, so the two match.
QString iconName(const FileAssociation& a)
{
    return QString::fromLatin1(a.mimeType).replace(QLatin1Char('/'), QLatin1Char('-'));
}

QByteArray mimePackage()
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    for (const FileAssociation& a : FileAssociations) {
        xml += QByteArray("  <mime-type type=\"") + a.mimeType + "\">\n";
        // The description is HTML-escaped, so an "&" or "<" in it cannot break the XML; mime types
        // and extensions go in as they stand.
        xml += QByteArray("    <comment>") + QString::fromLatin1(a.description).toHtmlEscaped().toUtf8() +
               "</comment>\n";
        xml += "    <icon name=\"" + iconName(a).toUtf8() + "\"/>\n";
        xml += QByteArray("    <glob pattern=\"*") + a.extension + "\"/>\n";
        xml += "  </mime-type>\n";
    }
    xml += "</mime-info>\n";
    return xml;
}

QString mimeTypeList()
{
    QString list;
    for (const FileAssociation& a : FileAssociations)
        list += QString::fromLatin1(a.mimeType) + QLatin1Char(';');
    return list;
}

// The icons that the data folder holds; a missing one is left out (the desktop then shows its
// generic icon), the rest of the registration still goes on.
void planIcons(const QString& iconSource, std::vector<DesktopIntegrationFile>& files)
{
    auto add = [&](int size, const QString& source, const QString& context, const QString& name) {
        bool exists = false;
        // For example, size 48 and "session_file" reads <iconSource>/48/session_file.png and plans
        // icons/hicolor/48x48/mimetypes/application-x-tarvelon-session.png.
        const QByteArray bytes =
            readAll(QStringLiteral("%1/%2/%3.png").arg(iconSource).arg(size).arg(source), &exists);
        if (!exists || bytes.isEmpty())
            return;
        files.push_back(
            {QStringLiteral("icons/hicolor/%1x%1/%2/%3.png").arg(size).arg(context, name), bytes});
    };
    for (int size : IconSizes) {
        add(size, QString::fromLatin1(ProgramIconName), QStringLiteral("apps"),
            QString::fromLatin1(ProgramIconName));
        for (const FileAssociation& a : FileAssociations)
            add(size, QString::fromLatin1(a.iconFile), QStringLiteral("mimetypes"), iconName(a));
    }
}

// The types a mime package defines, each with its glob patterns.
QHash<QString, QStringList> mimePackageTypes(const QByteArray& xml)
{
    QHash<QString, QStringList> types;
    QXmlStreamReader r(xml);
    QString current;
    while (!r.atEnd()) {
        r.readNext();
        // current holds the enclosing mime-type, so a glob outside any mime-type element is not
        // counted.
        if (r.isStartElement() && r.name() == QLatin1String("mime-type"))
            current = r.attributes().value(QLatin1String("type")).toString();
        else if (r.isEndElement() && r.name() == QLatin1String("mime-type"))
            current.clear();
        else if (r.isStartElement() && r.name() == QLatin1String("glob") && !current.isEmpty())
            types[current] << r.attributes().value(QLatin1String("pattern")).toString();
    }
    // A malformed package gives no types, so isInstalledIn answers false and the program registers
    // itself per user.
    if (r.hasError())
        return {};
    return types;
}

bool writeFile(const QString& path, const QByteArray& bytes, QStringList& problems)
{
    QString error;
    // Each failure adds one line to problems and returns false; the caller goes on with the next
    // file.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        problems << QStringLiteral("%1: the folder cannot be made").arg(path);
        return false;
    }
    if (!WriteFileAtomically(path, bytes, false, &error)) {
        problems << QStringLiteral("%1: %2").arg(path, error);
        return false;
    }
    return true;
}

} // namespace

QByteArray programDesktopEntry(const QString& program)
{
    return desktopEntryText({
        {QStringLiteral("Type"), QStringLiteral("Application")},
        {QStringLiteral("Version"), QStringLiteral("1.0")},
        {QStringLiteral("Name"), QStringLiteral("Tarvelon")},
        {QStringLiteral("GenericName"), QStringLiteral("Steganography")},
        {QStringLiteral("Comment"), QStringLiteral("Hide files inside bitmap images")},
        // A bare command name stays as it is, for the desktop to look up in PATH.
        {QStringLiteral("Exec"), desktopExecLine(program)},
        {QStringLiteral("Icon"), QString::fromLatin1(ProgramIconName)},
        {QStringLiteral("Terminal"), QStringLiteral("false")},
        {QStringLiteral("Categories"), QStringLiteral("Utility;")},
        {QStringLiteral("Keywords"), QStringLiteral("steganography;hide;bitmap;BMP;encrypt;key;")},
        {QStringLiteral("MimeType"), mimeTypeList()},
    });
}

std::vector<DesktopIntegrationFile> desktopIntegrationFiles(const QString& program, const QString& iconSource)
{
    std::vector<DesktopIntegrationFile> files;
    files.push_back({QStringLiteral("mime/packages/tarvelon.xml"), mimePackage()});
    planIcons(iconSource, files);
    files.push_back(
        {QStringLiteral("applications/") + QLatin1String(ProgramDesktopId), programDesktopEntry(program)});
    return files;
}

bool isInstalledIn(const QString& shareDir)
{
    // An empty shareDir means that no installation's share folder was found.
    if (shareDir.isEmpty())
        return false;
    const QByteArray entry =
        readAll(shareDir + QStringLiteral("/applications/") + QLatin1String(ProgramDesktopId));
    // Splitting "a;b;c;" leaves an empty last item, which does not affect contains.
    const QStringList listed =
        QString::fromUtf8(iniRawValue(entry, "Desktop Entry", "MimeType")).split(QLatin1Char(';'));
    const QHash<QString, QStringList> defined =
        mimePackageTypes(readAll(shareDir + QStringLiteral("/mime/packages/tarvelon.xml")));
    for (const FileAssociation& a : FileAssociations) {
        const QString mime = QString::fromLatin1(a.mimeType);
        // The glob must read "*" plus the extension, e.g. "*.tvls", as mimePackage writes it.
        if (!listed.contains(mime) ||
            !defined.value(mime).contains(QLatin1Char('*') + QLatin1String(a.extension)))
            return false;
    }
    return true;
}

AssociationPlace defaultAssociationPlace()
{
    AssociationPlace place;
    place.dataHome = xdgDataHome();
    place.configHome = xdgConfigHome();
    place.program = QCoreApplication::applicationFilePath();
    place.iconSource = AppPaths::programFile(QStringLiteral("icons"));
    // Only a share folder that the desktop reads (XDG_DATA_HOME or XDG_DATA_DIRS) serves: a
    // program installed elsewhere (/opt/...) still registers itself per user.
    const QString share =
        QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/../share")).canonicalFilePath();
    // Canonical paths make symlinks and "/../" compare equal; a folder that does not exist has an
    // empty canonical path and never matches.
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        if (!share.isEmpty() && QFileInfo(dir).canonicalFilePath() == share)
            place.installedShare = share;
    place.run = desktopCommandRunner();
    return place;
}

AssociationResult AssociateFiles(const AssociationPlace& place)
{
    AssociationResult result;
    // Without these folders or a program path, nothing is written and the result reports no
    // problems.
    if (place.dataHome.isEmpty() || place.configHome.isEmpty() || place.program.isEmpty())
        return result;
    // An installation whose files cover every type is left to serve alone.
    if (isInstalledIn(place.installedShare))
        return result;

    const QString entryPath =
        place.dataHome + QStringLiteral("/applications/") + QLatin1String(ProgramDesktopId);
    const QByteArray entry = programDesktopEntry(place.program);
    // The entry's command decides, as the association's open command does: a user default for a
    // type is kept while our entry still starts this program.
    // An entry of an earlier version, which quoted every path, starts the same program.
    const QByteArray oldExec = iniRawValue(readAll(entryPath), "Desktop Entry", "Exec");
    // With no old entry, or no Exec in it, commandMatches is false, so every type's default below
    // is set to our entry, replacing any other program's.
    const bool commandMatches =
        !oldExec.isNull() &&
        (oldExec == iniRawValue(entry, "Desktop Entry", "Exec") ||
         oldExec == desktopEntryEscape(desktopExecLine(place.program, ExecQuoting::Always)).toUtf8());

    for (const DesktopIntegrationFile& f : desktopIntegrationFiles(place.program, place.iconSource)) {
        const QString path = place.dataHome + QLatin1Char('/') + f.relativePath;
        bool exists = false;
        // A file whose bytes already match is not rewritten, so an unchanged registration writes
        // nothing and does not rebuild the caches.
        if (readAll(path, &exists) == f.bytes && exists)
            continue;
        if (writeFile(path, f.bytes, result.problems))
            result.written = true;
    }

    // mimeapps.list belongs to the user and to other programs: only our keys change.
    const QString listPath = place.configHome + QStringLiteral("/mimeapps.list");
    bool listExists = false;
    const QByteArray oldList = readAll(listPath, &listExists);
    // An existing file that cannot be read is not overwritten, which would lose the user's other
    // keys; a missing one starts from empty text.
    if (listExists || !QFileInfo::exists(listPath)) {
        QByteArray list = oldList;
        for (const FileAssociation& a : FileAssociations) {
            const QString mime = QString::fromLatin1(a.mimeType);
            // While our old entry still starts this program, a default that is already set, ours
            // or the user's, is kept.
            if (commandMatches && !mimeAppsDefault(list, mime).isEmpty())
                continue;
            // The value reads "tarvelon.desktop;", a list with our entry alone.
            list = iniWithValue(list, "Default Applications", a.mimeType, QByteArray(ProgramDesktopId) + ';');
        }
        // The list is written only when a key actually changed.
        if (list != oldList && writeFile(listPath, list, result.problems))
            result.written = true;
    } else {
        result.problems << QStringLiteral("%1: cannot be read").arg(listPath);
    }

    // Without a runner the caches are not rebuilt; the tools' results are not checked.
    if (result.written && place.run) {
        place.run(QStringLiteral("update-mime-database"), {place.dataHome + QStringLiteral("/mime")});
        place.run(QStringLiteral("update-desktop-database"),
                  {place.dataHome + QStringLiteral("/applications")});
    }
    return result;
}

void AssociateFiles()
{
    // The result is dropped: problems are not shown, since the program works without the
    // registration.
    AssociateFiles(defaultAssociationPlace());
}

} // namespace tvl
