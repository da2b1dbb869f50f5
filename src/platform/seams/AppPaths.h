#pragma once

#include <QString>

namespace tvl {

// The one resolver of folders for all three programs.
//  - programDir(): shipped read-only data (key files, help, images, icons, tips, characters,
//    tutorial samples). TARVELON_DATA_DIR wins; then "data" beside the executable (build tree);
//    then <prefix>/share/tarvelon.
//  - userDir(): writable per-user files ($XDG_DATA_HOME/tarvelon): options.dat,
//    recent files.dat, error log.txt, error_settings.dat, temp/, decrypted/.
//  - runtimeDir(): per-user 0700 folder for the single-instance lock and socket.
//  - helperProgram(): the tutorial helper program. It is internal, so an installation keeps it
//    in <prefix>/libexec/tarvelon; in the build tree it sits beside the executable.
// Paths are returned without a trailing "/".
class AppPaths {
public:
    static QString programDir();
    static QString userDir();
    static QString tempDir();
    static QString decryptedDir();
    static QString runtimeDir();
    static QString helperProgram();

    // program folder & "/" & relative
    static QString programFile(const QString& relative);
    // per-user data folder & "/" & relative
    static QString userFile(const QString& relative);

    // Creates the per-user folder, temp/ and decrypted/ (mode 0700). Returns false with a
    // reason when a folder cannot be made.
    static bool ensureUserDirs(QString* error = nullptr);

    // Tests point everything at a temporary folder: program data stays where it is unless
    // programDir is given, the user and runtime folders move below root.
    static void setOverride(const QString& userRoot, const QString& programDir = QString());
    static void clearOverride();
};

// Makes a folder (and its parents) and sets it to owner-only access.
bool makePrivateDir(const QString& path);

} // namespace tvl
