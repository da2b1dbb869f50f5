#pragma once

#include <QString>

class QWidget;

namespace tvl {

// The system information report as plain text: os-release, kernel, CPU, memory, disks, screens, Qt version.
QString systemReportText();
// Writes the report atomically (the shared AtomicFile writer); false with *error set on failure.
bool writeSystemReport(const QString& path, QString* error);
// Shows a report in a read-only viewer window owned by parent.
void showSystemReport(QWidget* parent, const QString& text);

namespace sysreport {

// Where the report reads its facts; tests point these at hand-made files.
struct Sources {
    QString osRelease = QStringLiteral("/etc/os-release");
    QString osReleaseFallback = QStringLiteral("/usr/lib/os-release");
    QString cpuInfo = QStringLiteral("/proc/cpuinfo");
    QString memInfo = QStringLiteral("/proc/meminfo");
    bool includeDisks = true;
};

QString reportText(const Sources& sources);

// "KEY=value" lines of an os-release file, quotes and escapes removed.
QString osReleaseValue(const QByteArray& osRelease, const QByteArray& key);

// 1536 -> "1.5 KB"; 0 -> "0 bytes".
QString sizeText(qint64 bytes);

} // namespace sysreport

} // namespace tvl
