#pragma once

#include <QDialog>
#include <QLabel>
#include <functional>

class QPushButton;

namespace tvl {

// What the About box starts; tests record instead.
struct AboutServices {
    // Default: the help window at the topic.
    std::function<void(QWidget* owner, const QString& topic)> showHelpTopic;
    // Default: the system information report in its read-only viewer.
    std::function<void(QWidget* owner)> showSystemInformation;
};

// The About box: product, year and build, the system information report, the technical-support
// help page and the web links (opened through the Shell seam). Modeless; it deletes itself when
// closed.
class Frm_About : public QDialog {
    Q_OBJECT
public:
    explicit Frm_About(QWidget* owner = nullptr, AboutServices services = {});

    QLabel* Lbl_Title = nullptr;
    QLabel* Lbl_Build = nullptr;
    QLabel* Lbl_OtherTechs[2] = {nullptr, nullptr};
    QLabel* Lbl_URL = nullptr;
    QLabel* Img_Logo = nullptr;
    QPushButton* Cmd_SysInfo = nullptr;
    QPushButton* Cmd_TechSupport = nullptr;
    QPushButton* Cmd_OK = nullptr;

    void Form_Load();
    void Cmd_OK_Click();
    void Cmd_SysInfo_Click();
    void Cmd_TechSupport_Click();
    void Lbl_OtherTechs_Click();
    void Lbl_URL_Click();

protected:
    // A click on the logo or on a link label.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AboutServices m_services;
};

} // namespace tvl
