/*
 * Shows the about box: a logo, the title and build texts, two link labels and three buttons. The
 * constructor fills in default services for any the caller left empty, builds the layout, and
 * routes label clicks through eventFilter. It then fills in the texts with Form_Load. The box is
 * modeless and deletes itself when closed.
 */
#include "Frm_About.h"

#include "AppPaths.h"
#include "Frm_Help.h"
#include "Shell.h"
#include "SingleInstance.h"
#include "SystemReport.h"
#include "WebAddresses.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace tvl {

namespace {

// Styled as a link by underline, hand cursor and the palette's link colour; clicks come through
// the dialog's eventFilter, not through QLabel's own links.
QLabel* linkLabel(const QString& name, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setCursor(Qt::PointingHandCursor);
    QFont f = l->font();
    f.setUnderline(true);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: palette(link);"));
    return l;
}

} // namespace

Frm_About::Frm_About(QWidget* owner, AboutServices services) : QDialog(owner), m_services(std::move(services))
{
    // Empty std::function members get the program's own help viewer and system report, so a caller
    // only passes the services it wants to replace.
    if (!m_services.showHelpTopic)
        m_services.showHelpTopic = [](QWidget* w, const QString& topic) { ShowHelpTopic(w, topic); };
    if (!m_services.showSystemInformation)
        m_services.showSystemInformation = [](QWidget* w) { showSystemReport(w, systemReportText()); };

    setObjectName(QStringLiteral("Frm_About"));
    // The box deletes itself on close, so an owner must not keep its pointer after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);

    Img_Logo = new QLabel(this);
    Img_Logo->setObjectName(QStringLiteral("Img_Logo"));
    const QPixmap logo(AppPaths::programFile(QStringLiteral("icons/256/tarvelon.png")));
    if (!logo.isNull())
        Img_Logo->setPixmap(logo.scaled(96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // The fixed size keeps the layout the same when the icon file is missing and no pixmap is set.
    Img_Logo->setFixedSize(96, 96);

    Lbl_Title = new QLabel(this);
    Lbl_Title->setObjectName(QStringLiteral("Lbl_Title"));
    QFont big = Lbl_Title->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    Lbl_Title->setFont(big);
    Lbl_Build = new QLabel(this);
    Lbl_Build->setObjectName(QStringLiteral("Lbl_Build"));
    for (int i = 0; i < 2; ++i)
        Lbl_OtherTechs[i] = linkLabel(QStringLiteral("Lbl_OtherTechs_%1").arg(i), this);
    Lbl_URL = linkLabel(QStringLiteral("Lbl_URL"), this);

    Cmd_OK = new QPushButton(QStringLiteral("OK"), this);
    Cmd_OK->setObjectName(QStringLiteral("Cmd_OK"));
    Cmd_OK->setDefault(true);
    Cmd_SysInfo = new QPushButton(this);
    Cmd_SysInfo->setObjectName(QStringLiteral("Cmd_SysInfo"));
    Cmd_TechSupport = new QPushButton(this);
    Cmd_TechSupport->setObjectName(QStringLiteral("Cmd_TechSupport"));

    auto* texts = new QVBoxLayout;
    texts->addWidget(Lbl_Title);
    texts->addWidget(Lbl_Build);
    texts->addSpacing(12);
    texts->addWidget(Lbl_OtherTechs[0]);
    texts->addWidget(Lbl_OtherTechs[1]);
    texts->addSpacing(12);
    texts->addWidget(Lbl_URL);
    texts->addStretch(1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(Cmd_OK);
    buttons->addStretch(1);
    buttons->addWidget(Cmd_SysInfo);
    buttons->addWidget(Cmd_TechSupport);
    auto* top = new QHBoxLayout(this);
    auto* logoColumn = new QVBoxLayout;
    logoColumn->addWidget(Img_Logo);
    logoColumn->addStretch(1);
    top->addLayout(logoColumn);
    top->addLayout(texts, 1);
    top->addLayout(buttons);

    connect(Cmd_OK, &QPushButton::clicked, this, &Frm_About::Cmd_OK_Click);
    connect(Cmd_SysInfo, &QPushButton::clicked, this, &Frm_About::Cmd_SysInfo_Click);
    connect(Cmd_TechSupport, &QPushButton::clicked, this, &Frm_About::Cmd_TechSupport_Click);
    // The logo is watched as well: a click on it closes the box like OK.
    for (QLabel* l : {Img_Logo, Lbl_OtherTechs[0], Lbl_OtherTechs[1], Lbl_URL})
        l->installEventFilter(this);

    Form_Load();
}

bool Frm_About::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* e = static_cast<QMouseEvent*>(event);
        auto* label = qobject_cast<QLabel*>(watched);
        // The click acts on release and only inside the label, so a press released outside it does
        // nothing.
        if (label && e->button() == Qt::LeftButton && label->rect().contains(e->position().toPoint())) {
            if (label == Img_Logo)
                Cmd_OK_Click();
            else if (label == Lbl_URL)
                Lbl_URL_Click();
            else
                Lbl_OtherTechs_Click();
            // Returning true keeps the label from handling the release itself.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void Frm_About::Form_Load()
{
    const QString title = QStringLiteral("Tarvelon");
    setWindowTitle(QStringLiteral("About ") + title);
    Lbl_Title->setText(title + QLatin1Char(' ') + QStringLiteral("2005"));
    Lbl_Build->setText(QStringLiteral("build: ") + BuildVersionText());
    // The assistant speaks through eSpeak NG; its character was drawn for this program.
    Lbl_OtherTechs[0]->setText(QStringLiteral("Speech by the eSpeak NG speech synthesizer"));
    Lbl_OtherTechs[1]->setText(QStringLiteral("Assistant character drawn for Tarvelon"));
    // The shown text and the opened address come from the same call, so the two cannot differ.
    Lbl_URL->setText(makerAddress());
    Cmd_SysInfo->setText(QStringLiteral("&System Information..."));
    Cmd_TechSupport->setText(QStringLiteral("&Technical Support"));
}

void Frm_About::Cmd_OK_Click()
{
    // Escape comes here too (reject); both delete the box.
    accept();
}

void Frm_About::Cmd_SysInfo_Click()
{
    // The report outlives this box: it belongs to the box's owner.
    m_services.showSystemInformation(parentWidget());
}

void Frm_About::Cmd_TechSupport_Click()
{
    // The help opens with this box as its owner.
    m_services.showHelpTopic(this, QStringLiteral("htmls/techsupport"));
}

void Frm_About::Lbl_OtherTechs_Click()
{
    shell().openUrl(speechEngineAddress());
}

void Frm_About::Lbl_URL_Click()
{
    shell().openUrl(makerAddress());
}

} // namespace tvl
