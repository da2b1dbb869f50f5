/*
 * Stands in for the host window that the tools windows call: a test sets the paths, key string and
 * wizard flag as public fields beforehand, the zip object is handed out by reference, and each
 * action appends its name to calls so the test can check which ones ran and in what order.
 * writeStegoConfig also writes a real file with stringKey and returns whether that worked.
 */
#pragma once

#include "Mdl_StegoCfg.h"
#include "ToolsHost.h"
#include "clsZip.h"

#include <QStringList>

namespace tvl::test {

// The main window as the tools windows see it, with every call recorded.
class FakeToolsHost final : public ToolsHost {
public:
    QString encImg;
    QString keyImg;
    QString stringKey = QStringLiteral("secret key");
    clsZip zip;
    QStringList calls;
    bool wizard = false;

    QString encryptedImagePath() const override { return encImg; }
    QString keyImagePath() const override { return keyImg; }
    clsZip& zipObject() override { return zip; }
    bool writeStegoConfig(const QString& path) override
    {
        calls << QStringLiteral("writeStegoConfig");
        return SaveStegoConfig(path, stringKey);
    }
    void archiveDialogClosed() override { calls << QStringLiteral("archiveDialogClosed"); }
    bool wizardLoaded() const override { return wizard; }
    void showWizard() override { calls << QStringLiteral("showWizard"); }
    void showMainWindow() override { calls << QStringLiteral("showMainWindow"); }
};

} // namespace tvl::test
