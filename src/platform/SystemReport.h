#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace tvl {

// The system information report as plain text: os-release, kernel, CPU, memory, disks, screens, Qt version.
QString systemReportText();
// Writes the report atomically (the shared AtomicFile writer); false with *error set on failure.
bool writeSystemReport(const QString& path, QString* error);
// Shows a report in a read-only viewer window owned by parent.
void showSystemReport(QWidget* parent, const QString& text);

namespace sysreport {

// One mounted volume as the report shows it.
struct Volume {
    QString mountPoint;
    QString fileSystem;
    qint64 available = 0;
    qint64 total = 0;
    bool readOnly = false;
};

// Where the report reads its facts; tests point these at hand-made files.
struct Sources {
    QString osRelease = QStringLiteral("/etc/os-release");
    QString osReleaseFallback = QStringLiteral("/usr/lib/os-release");
    QString cpuInfo = QStringLiteral("/proc/cpuinfo");
    QString memInfo = QStringLiteral("/proc/meminfo");
    bool includeDisks = true;
    // The mounted volumes; unset: the system's own.
    std::optional<QList<Volume>> volumes;
    // The home folder and the names of the account; empty: this process's own.
    QString home;
    QStringList accountNames;
};

// The names that identify the account running this process: the login name and the home
// folder's name.
QStringList ownAccountNames();

// A path as the report shows it: the home folder as "~", and every folder named exactly as the
// account (/media/<name>/..., /run/media/<name>/...) as "<user>"; a longer name that only holds
// the account's name stays as it is.
QString shownPath(const QString& path, const QString& home, const QStringList& accountNames);

// Every whole word of text that is one of the account's names becomes "<user>".
QString withoutAccountNames(const QString& text, const QStringList& accountNames);

QString reportText(const Sources& sources);

// "KEY=value" lines of an os-release file, quotes and escapes removed.
QString osReleaseValue(const QByteArray& osRelease, const QByteArray& key);

// 1536 -> "1.5 KB"; 0 -> "0 bytes".
QString sizeText(qint64 bytes);

} // namespace sysreport

} // namespace tvl
