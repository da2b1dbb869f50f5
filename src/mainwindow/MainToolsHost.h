#pragma once

#include "ToolsHost.h"

#include <QObject>

namespace tvl {

class Frm_Main;

// The main window as the image converter and the archive dialog see it.
class MainToolsHost final : public QObject, public ToolsHost {
    Q_OBJECT
public:
    explicit MainToolsHost(Frm_Main* window);

    QString encryptedImagePath() const override;
    QString keyImagePath() const override;
    clsZip& zipObject() override;
    bool writeStegoConfig(const QString& path) override;
    void archiveDialogClosed() override;

    bool wizardLoaded() const override;
    void showWizard() override;
    void showMainWindow() override;

private:
    Frm_Main* m_window;
};

} // namespace tvl
