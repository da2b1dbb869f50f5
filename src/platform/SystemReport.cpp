/*
 * Builds a plain-text system report (operating system, kernel, processor, memory, disks, screens,
 * software versions) and can save it or show it in a window. reportText takes a Sources value that
 * says which files to read, whether to list disks and which volumes, home folder and account names
 * to use; an empty home or name list falls back to this process's own. The text is assembled
 * through heading and row, and every account name is then taken out of it twice over: disk paths
 * lose theirs per folder in shownPath, and withoutAccountNames scrubs the finished text.
 * systemReportText, writeSystemReport and showSystemReport are the entry points the rest of the
 * program uses.
 */
#include "SystemReport.h"

#include "AtomicFile.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStorageInfo>
#include <QSysInfo>
#include <QTextStream>
#include <QVBoxLayout>
#include <QtGlobal>

#include <algorithm>

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace tvl {
namespace sysreport {

namespace {

// /proc files report a size of 0, so they are read to the end rather than by size; the cap keeps
// a strange file from filling memory.
QByteArray readSmallFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // At most 1 MiB is read; a longer file is cut there, and a file that cannot be opened gives
    // empty bytes, which every parser below treats as "nothing found".
    return f.read(1024 * 1024);
}

// Takes the first line whose trimmed key equals key; "MemTotal:  16318480 kB" becomes 16318480 ×
// 1024 bytes, shown by sizeText as "15.6 GB". A value that is not a number is shown as written,
// and a missing key gives "unknown".
QString kbLineValue(const QByteArray& memInfo, const QByteArray& key)
{
    for (const QByteArray& line : memInfo.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon <= 0 || line.left(colon).trimmed() != key)
            continue;
        QByteArray v = line.mid(colon + 1).trimmed();
        if (v.endsWith(" kB"))
            v.chop(3);
        bool ok = false;
        const qint64 kb = v.trimmed().toLongLong(&ok);
        if (ok && kb >= 0)
            return sizeText(kb * 1024);
        return QString::fromLatin1(line.mid(colon + 1).trimmed());
    }
    return QStringLiteral("unknown");
}

struct CpuFacts {
    QString model;
    int logical = 0;
};

// Each "processor" line counts one logical CPU; the model is the first "model name", "Model" or
// "Hardware" value, so a later line of these keys never replaces it.
CpuFacts cpuFacts(const QByteArray& cpuInfo)
{
    CpuFacts c;
    for (const QByteArray& line : cpuInfo.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray key = line.left(colon).trimmed();
        if (key == "processor")
            ++c.logical;
        else if (c.model.isEmpty() && (key == "model name" || key == "Model" || key == "Hardware"))
            c.model = QString::fromUtf8(line.mid(colon + 1).trimmed());
    }
    return c;
}

// Stands in the report wherever an account name was.
const QString UserMark = QStringLiteral("<user>");

// Characters that a login name is made of: a name next to one of them is part of a longer word.
bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('.');
}

// The mounted volumes that are valid, ready and backed by a /dev/ device, as reportText lists
// them.
QList<Volume> systemVolumes()
{
    QList<Volume> out;
    for (const QStorageInfo& s : QStorageInfo::mountedVolumes()) {
        // Only volumes backed by a device: the kernel's pseudo file systems say nothing useful.
        if (!s.isValid() || !s.isReady() || !s.device().startsWith("/dev/"))
            continue;
        out.append({s.rootPath(), QString::fromUtf8(s.fileSystemType()), s.bytesAvailable(), s.bytesTotal(),
                    s.isReadOnly()});
    }
    return out;
}

void heading(QTextStream& out, const QString& title)
{
    // The underline is as long as the title.
    out << '\n' << title << '\n' << QString(title.size(), QLatin1Char('-')) << '\n';
}

void row(QTextStream& out, const QString& name, const QString& value)
{
    // Names are padded to 20 columns so values line up; a longer name is not cut and pushes its
    // value right.
    out << name.leftJustified(20, QLatin1Char(' ')) << ' ' << value << '\n';
}

} // namespace

// Collects the passwd login name of the real user id, $USER, $LOGNAME and the home folder's last
// name; unset variables come in as empty texts and are dropped with the other names that hold no
// letter.
QStringList ownAccountNames()
{
    QStringList names;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name)
        names << QString::fromLocal8Bit(pw->pw_name);
    names << qEnvironmentVariable("USER") << qEnvironmentVariable("LOGNAME")
          << QDir(QDir::homePath()).dirName();
    names.removeDuplicates();
    // A name without a letter (an id without an account, "/" as home) names nobody, and taking
    // it out would take out the report's figures.
    names.removeIf([](const QString& n) {
        return !std::any_of(n.cbegin(), n.cend(), [](QChar c) { return c.isLetter(); });
    });
    return names;
}

// A leading home folder becomes "~" only at a folder boundary, and a home of "/" is left alone.
// With home /home/alice and names ["alice"]: "/home/alice/docs" gives "~/docs", "/media/alice/USB"
// gives "/media/<user>/USB", and "/media/alice2" stays as it is.
QString shownPath(const QString& path, const QString& home, const QStringList& accountNames)
{
    QString shown = path;
    if (!home.isEmpty() && home != QLatin1String("/") &&
        (shown == home || shown.startsWith(home + QLatin1Char('/'))))
        shown.replace(0, home.size(), QStringLiteral("~"));
    // Removable media are mounted under the account's name, and the user may have named another
    // folder so. Only a whole folder name is the account's: inside a longer name (alice2,
    // backup-of-alice) the letters are someone else's word, and a one-letter account name would
    // otherwise garble every path.
    QStringList parts = shown.split(QLatin1Char('/'));
    for (QString& part : parts)
        if (!part.isEmpty() && accountNames.contains(part))
            part = UserMark;
    return parts.join(QLatin1Char('/'));
}

// A name counts only when the characters on both sides are not name characters. With names ["al"],
// "al, alice, al-b" becomes "<user>, alice, al-b": "alice" runs on into letters and "al-b" into a
// hyphen.
QString withoutAccountNames(const QString& text, const QStringList& accountNames)
{
    QString out = text;
    for (const QString& name : accountNames) {
        if (name.isEmpty())
            continue;
        qsizetype at = 0;
        while ((at = out.indexOf(name, at)) >= 0) {
            const qsizetype end = at + name.size();
            const bool alone =
                (at == 0 || !isNameChar(out.at(at - 1))) && (end == out.size() || !isNameChar(out.at(end)));
            if (alone) {
                out.replace(at, name.size(), UserMark);
                // The search goes on after the inserted mark, so the same name is not searched for
                // inside it again.
                at += UserMark.size();
            } else {
                at = end;
            }
        }
    }
    return out;
}

// Commented lines are skipped and the first "key=" line wins; matching outer quotes are dropped
// and a backslash keeps the character after it, so PRETTY_NAME="A \"B\"" gives A "B". A missing
// key gives an empty text.
QString osReleaseValue(const QByteArray& osRelease, const QByteArray& key)
{
    for (QByteArray line : osRelease.split('\n')) {
        line = line.trimmed();
        if (line.startsWith('#') || !line.startsWith(key + '='))
            continue;
        QByteArray v = line.mid(key.size() + 1).trimmed();
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.mid(1, v.size() - 2);
        QByteArray plain;
        for (qsizetype i = 0; i < v.size(); ++i) {
            if (v[i] == '\\' && i + 1 < v.size())
                ++i;
            plain += v[i];
        }
        return QString::fromUtf8(plain);
    }
    return {};
}

// Below 1024 the count is in bytes; above, it is divided by 1024 until it is under 1024 or reaches
// PB, one decimal: 1536 gives "1.5 KB".
QString sizeText(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 bytes").arg(bytes);
    static const char* const units[] = {"KB", "MB", "GB", "TB", "PB"};
    double v = double(bytes) / 1024.0;
    int u = 0;
    while (v >= 1024.0 && u < 4) {
        v /= 1024.0;
        ++u;
    }
    return QStringLiteral("%1 %2").arg(v, 0, 'f', 1).arg(QLatin1String(units[u]));
}

QString reportText(const Sources& sources)
{
    QString text;
    QTextStream out(&text);
    out << "System Information\n==================\n";

    heading(out, QStringLiteral("Operating system"));
    // The fallback is read when the first file is missing, unreadable or empty.
    QByteArray osr = readSmallFile(sources.osRelease);
    if (osr.isEmpty())
        osr = readSmallFile(sources.osReleaseFallback);
    const QString pretty = osReleaseValue(osr, "PRETTY_NAME");
    row(out, QStringLiteral("Name"), pretty.isEmpty() ? QStringLiteral("unknown") : pretty);
    for (const auto& [key, label] : {std::pair{"ID", "Id"}, std::pair{"VERSION_ID", "Version"}}) {
        const QString v = osReleaseValue(osr, key);
        if (!v.isEmpty())
            row(out, QLatin1String(label), v);
    }

    heading(out, QStringLiteral("Kernel"));
    struct utsname u {};
    if (uname(&u) == 0) {
        row(out, QStringLiteral("System"), QString::fromUtf8(u.sysname));
        row(out, QStringLiteral("Release"), QString::fromUtf8(u.release));
        row(out, QStringLiteral("Version"), QString::fromUtf8(u.version));
        row(out, QStringLiteral("Machine"), QString::fromUtf8(u.machine));
    } else {
        row(out, QStringLiteral("Release"), QSysInfo::kernelVersion());
    }

    heading(out, QStringLiteral("Processor"));
    const CpuFacts cpu = cpuFacts(readSmallFile(sources.cpuInfo));
    row(out, QStringLiteral("Model"), cpu.model.isEmpty() ? QSysInfo::currentCpuArchitecture() : cpu.model);
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    // The processor count of cpuinfo, else the processors online, else 1 when sysconf fails.
    row(out, QStringLiteral("Logical processors"),
        QString::number(cpu.logical > 0 ? cpu.logical : (online > 0 ? int(online) : 1)));
    row(out, QStringLiteral("Architecture"), QSysInfo::currentCpuArchitecture());

    heading(out, QStringLiteral("Memory"));
    const QByteArray mem = readSmallFile(sources.memInfo);
    row(out, QStringLiteral("Total"), kbLineValue(mem, "MemTotal"));
    row(out, QStringLiteral("Available"), kbLineValue(mem, "MemAvailable"));
    row(out, QStringLiteral("Swap total"), kbLineValue(mem, "SwapTotal"));
    row(out, QStringLiteral("Swap free"), kbLineValue(mem, "SwapFree"));

    // The report leaves the machine by mail: nothing in it may name the account.
    const QString home = sources.home.isEmpty() ? QDir::homePath() : sources.home;
    // These names are used both for disk paths and for the final scrub of the whole text.
    const QStringList names = sources.accountNames.isEmpty() ? ownAccountNames() : sources.accountNames;
    heading(out, QStringLiteral("Disks"));
    // The heading is written even when disks are left out, so the report keeps the same sections.
    if (sources.includeDisks) {
        for (const Volume& v : sources.volumes ? *sources.volumes : systemVolumes())
            row(out, shownPath(v.mountPoint, home, names),
                QStringLiteral("%1, %2 free of %3%4")
                    .arg(v.fileSystem, sizeText(v.available), sizeText(v.total),
                         v.readOnly ? QStringLiteral(", read-only") : QString()));
    }

    heading(out, QStringLiteral("Screens"));
    const auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // Without a QGuiApplication there are no screens to ask about, as in a console-only process.
    if (!gui) {
        row(out, QStringLiteral("Screens"), QStringLiteral("no display"));
    } else {
        row(out, QStringLiteral("Display platform"), QGuiApplication::platformName());
        int n = 0;
        for (const QScreen* s : QGuiApplication::screens()) {
            const QRect g = s->geometry();
            // Geometry is in Qt's device-independent pixels; the scale is the screen's device
            // pixel ratio.
            row(out, QStringLiteral("Screen %1").arg(++n),
                QStringLiteral("%1 x %2 at %3,%4, %5 bits, %6 dpi, scale %7")
                    .arg(g.width())
                    .arg(g.height())
                    .arg(g.x())
                    .arg(g.y())
                    .arg(s->depth())
                    .arg(qRound(s->logicalDotsPerInch()))
                    .arg(s->devicePixelRatio()));
        }
    }

    heading(out, QStringLiteral("Software"));
    row(out, QStringLiteral("Qt run-time"), QString::fromLatin1(qVersion()));
    row(out, QStringLiteral("Qt build"), QStringLiteral(QT_VERSION_STR));
    row(out, QStringLiteral("Tarvelon"), QStringLiteral(TVL_VERSION));
    out.flush();
    // Names can turn up anywhere, for example in the kernel fields or a file system type, so the
    // whole text is scrubbed, not only the paths.
    return withoutAccountNames(text, names);
}

} // namespace sysreport

QString systemReportText()
{
    // Default sources: the process's own files, volumes, home and account names.
    return sysreport::reportText(sysreport::Sources{});
}

bool writeSystemReport(const QString& path, QString* error)
{
    // The report is written as UTF-8 through WriteFileAtomically, which reports its outcome
    // through the result and error.
    return WriteFileAtomically(path, systemReportText().toUtf8(), false, error);
}

void showSystemReport(QWidget* parent, const QString& text)
{
    // A top-level window of its own that deletes itself when closed; show() returns at once, so
    // the caller is not blocked.
    auto* dlg = new QDialog(parent, Qt::Window);
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->setObjectName(QStringLiteral("SystemReportViewer"));
    dlg->setWindowTitle(QStringLiteral("System Information"));
    auto* layout = new QVBoxLayout(dlg);
    auto* view = new QPlainTextEdit(dlg);
    view->setObjectName(QStringLiteral("SystemReportText"));
    view->setReadOnly(true);
    // No wrapping keeps the padded columns of each row aligned in the fixed-width font.
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    view->setPlainText(text);
    layout->addWidget(view);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dlg);
    // The Close button emits rejected, which closes and so deletes the dialog.
    QObject::connect(buttons, &QDialogButtonBox::rejected, dlg, &QDialog::close);
    layout->addWidget(buttons);
    dlg->resize(640, 480);
    dlg->show();
}

} // namespace tvl
