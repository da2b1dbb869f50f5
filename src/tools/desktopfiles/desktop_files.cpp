// Writes the desktop integration of an installed program (desktop entry, mime package, icons,
// the Send To entry) below a share folder, from the same code that registers the program per
// user at start-up, so that the installed files and the per-user ones cannot drift apart.
//   tvl-desktop-files PROGRAM ICONS-FOLDER OUTPUT-SHARE-FOLDER
#include "Mdl_AssocFile.h"
#include "Mdl_Shortcut.h"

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
    std::vector<tvl::DesktopIntegrationFile> files = tvl::desktopIntegrationFiles(program, icons);
    // An installed program writes no Send To entry for the user: the package's serves everyone
    // and goes with the package.
    files.push_back({QString::fromLatin1(tvl::InstalledSendToEntry),
                     tvl::sendToEntryText(program, QString::fromLatin1(tvl::SendToShortcutName))});
    for (const tvl::DesktopIntegrationFile& f : files) {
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
