#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace tvl {

class ToolsHost;

// "Create Compressed Archive": packs the encrypted image, its stegosystem configuration file,
// the key image and the key file, each chosen by a check box, into one ZIP archive. The main
// window stays disabled while the dialog is open; the dialog deletes itself when closed.
class Frm_CreateCompArcv : public QDialog {
    Q_OBJECT
public:
    // host is not owned and must outlive the dialog. owner is the window the dialog stays in
    // front of; the dialog is not its child, so disabling owner leaves the dialog usable.
    explicit Frm_CreateCompArcv(ToolsHost* host, QWidget* owner = nullptr);

    void Cmd_Ok_Click();
    void Cmd_Cancel_Click();

    QLabel* Label1 = nullptr;
    QCheckBox* Chk_IncludeEncImgInArcv = nullptr;
    QCheckBox* Chk_IncludeStegCfgInArchv = nullptr;
    QCheckBox* Chk_IncludeKeyImgInArchv = nullptr;
    QCheckBox* Chk_IncludeKeyFileInArchv = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* Cmd_Ok = nullptr;
    QPushButton* Cmd_Cancel = nullptr;

protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    enum class NameChoice { Proceed, Cancel };
    // The save-name loop: the chosen archive path, or Cancel.
    NameChoice ChooseArchiveName(QString& name);
    bool WriteArchive(const QString& archive);

    ToolsHost* m_host;
    bool m_running = false;
    bool m_closed = false;
};

} // namespace tvl
