#pragma once

#include "AppPaths.h"

#include <QDir>
#include <QString>

namespace tvl {

// The per-user folder that holds the lessons' sample files and their outputs.
inline QString TutorialFilesRoot()
{
    return AppPaths::userFile(QStringLiteral("tutorial files"));
}

// Makes the sample files the lessons need for this user. False, with the reason, when they
// cannot be made.
inline bool EnsureTutorialSamples(QString* error)
{
    const QString root = TutorialFilesRoot();
    for (const char* sub : {"lesson 1/key images", "lesson 1/key files", "lesson 1/source files",
                            "lesson 1/encrypted images", "lesson 1/sessions", "lesson 2/key images",
                            "lesson 2/encrypted images", "lesson 2/key files", "lesson 2/decrypted files",
                            "lesson 2/sessions", "lesson 3/sessions", "lesson 3/source files",
                            "lesson 3/key files", "lesson 3/encrypted images"}) {
        if (!QDir().mkpath(root + QLatin1Char('/') + QLatin1String(sub))) {
            if (error)
                *error = QStringLiteral("The folder \"%1\" could not be made.").arg(root);
            return false;
        }
    }
    return true;
}

} // namespace tvl
