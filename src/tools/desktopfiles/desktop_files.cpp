// Writes the desktop integration of an installed program (desktop entry, mime package, icons)
// below a share folder, from the same code that registers the program per user at start-up,
// so that the installed files and the per-user ones cannot drift apart.
//   tvl-desktop-files PROGRAM ICONS-FOLDER OUTPUT-SHARE-FOLDER
#include "Mdl_AssocFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s PROGRAM ICONS-FOLDER OUTPUT-SHARE-FOLDER\n", argv[0]);
        return 2;
    }
    const QString program = QString::fromLocal8Bit(argv[1]);
    const QString icons = QString::fromLocal8Bit(argv[2]);
    const QString out = QString::fromLocal8Bit(argv[3]);
    for (const tvl::DesktopIntegrationFile& f : tvl::desktopIntegrationFiles(program, icons)) {
        const QString path = out + QLatin1Char('/') + f.relativePath;
        QFile file(path);
        if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !file.open(QIODevice::WriteOnly) ||
            file.write(f.bytes) != f.bytes.size() || !file.flush()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(file.errorString()));
            return 1;
        }
    }
    return 0;
}
