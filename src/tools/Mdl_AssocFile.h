#pragma once

#include "DesktopEntry.h"

#include <QString>
#include <array>
#include <vector>

namespace tvl {

// One own file type as the desktop knows it.
struct FileAssociation {
    const char* extension;   // ".tvls"
    const char* mimeType;    // "application/x-tarvelon-session"
    const char* description; // "Tarvelon Session": the type's name in file managers
    const char* iconFile;    // "session_file": data/icons/<size>/<iconFile>.png
};

extern const std::array<FileAssociation, 3> FileAssociations;

// The desktop entry of the program and the name the desktop knows it by.
inline constexpr char ProgramDesktopId[] = "tarvelon.desktop";
inline constexpr char ProgramIconName[] = "tarvelon";

// Where the registration goes and what it points at. Tests give temporary roots and their own
// runner; AssociateFiles() takes the user's folders and this executable.
struct AssociationPlace {
    QString dataHome;   // $XDG_DATA_HOME
    QString configHome; // $XDG_CONFIG_HOME
    QString program;    // absolute path of the executable that opens the files
    QString iconSource; // the program's icons folder (data/icons)
    // The share folder of an installation the program runs from (<prefix>/share beside
    // <prefix>/bin) when the desktop reads it; empty when there is none to look at.
    QString installedShare;
    DesktopCommandRunner run;
};
AssociationPlace defaultAssociationPlace();

// What one registration run did.
struct AssociationResult {
    bool written = false; // something was written (and the caches were rebuilt)
    QStringList problems; // files that could not be written, with the reason
};

// One file of the desktop integration, relative to a data folder ($XDG_DATA_HOME when the
// program registers itself, <prefix>/share when it is installed).
struct DesktopIntegrationFile {
    QString relativePath; // "mime/packages/tarvelon.xml"
    QByteArray bytes;
};
// The shared-mime-info package, the icons that iconSource holds (a missing one is left out) and
// the desktop entry that starts program (a bare command name is looked up in PATH).
std::vector<DesktopIntegrationFile> desktopIntegrationFiles(const QString& program,
                                                            const QString& iconSource);

// True when the share folder holds a desktop entry of ours that lists every own type and a
// mime package that defines every own type with its pattern: an installation whose files the
// desktop already reads.
bool isInstalledIn(const QString& shareDir);

// Registers the three own types with the desktop: a shared-mime-info package, the types' and
// the program's icons in the hicolor theme, the program's desktop entry and the default handler
// in mimeapps.list. A type is taken as default handler when it has none yet or when the desktop
// entry did not point at this program; a default that the user gave to another program stays
// as long as ours is in place. An installed program (place.installedShare covers the types)
// writes nothing: the installation's files serve. Files already in place are not touched; when anything was
// written, update-mime-database and update-desktop-database run once each. Failures are not
// shown: the program works without the registration.
AssociationResult AssociateFiles(const AssociationPlace& place);
void AssociateFiles();

// The program's own desktop entry (also the base of the Send To entry).
QByteArray programDesktopEntry(const QString& program);

} // namespace tvl
