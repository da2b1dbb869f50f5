#pragma once

#include <QString>
#include <QStringList>

namespace tvl {

// Opening documents and addresses and starting programs of ours. Tests install a recorder.
class Shell {
public:
    virtual ~Shell() = default;
    // Opens a file with the desktop's handler for it; false when nothing could open it.
    virtual bool openDocument(const QString& path) = 0;
    virtual bool openUrl(const QString& url) = 0;
    // Starts a program of ours detached.
    virtual bool startProgram(const QString& program, const QStringList& arguments) = 0;
};

Shell& shell();
void setShell(Shell* s); // not owned; nullptr restores the desktop implementation

} // namespace tvl
