#pragma once

#include "Shell.h"

#include <QStringList>

namespace tvl::test {

// Keeps what the window asked the desktop to open, in order, instead of opening it.
class RecordingShell final : public Shell {
public:
    QStringList opened;
    bool openDocument(const QString& path) override
    {
        opened << QStringLiteral("document:") + path;
        return true;
    }
    bool openUrl(const QString& url) override
    {
        opened << url;
        return true;
    }
    bool startProgram(const QString& program, const QStringList&) override
    {
        opened << QStringLiteral("program:") + program;
        return true;
    }
};

} // namespace tvl::test
