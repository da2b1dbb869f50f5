#include "Frm_Splash.h"

#include "Mdl_Opts.h"
#include "Prompter.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace tvl {

Frm_Splash::Frm_Splash(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Frm_Splash"));
    setFixedSize(420, 260);
    Lbl_Build = new QLabel(QStringLiteral("1.0.0"), this);
    Lbl_Build->setObjectName(QStringLiteral("Lbl_Build"));
    Lbl_Build->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Lbl_Build->setStyleSheet(QStringLiteral("color: #1c3550;"));
    Lbl_Build->setGeometry(220, 226, 184, 20);
    Tmr_TimeOut = new QTimer(this);
    Tmr_TimeOut->setObjectName(QStringLiteral("Tmr_TimeOut"));
    Tmr_TimeOut->setInterval(3700);
    Tmr_TimeOut->setSingleShot(true);
    connect(Tmr_TimeOut, &QTimer::timeout, this, &Frm_Splash::Unload);
}

QString Frm_Splash::BuildText()
{
    return QStringLiteral("Build %1.%2.%3")
        .arg(TVL_VERSION_MAJOR)
        .arg(TVL_VERSION_MINOR)
        .arg(TVL_VERSION_PATCH);
}

void Frm_Splash::Form_Load()
{
    // Everything after the splash reads the options; a missing file is made with the defaults.
    // A file that is there but cannot be read is kept for the user to mend: the program runs on
    // the defaults and says so.
    if (QString error; !LoadOptions(&error))
        prompter().message(error + QStringLiteral("\nThe program starts with the default options."),
                           MsgIcon::Exclamation, MsgButtons::Ok, programTitle());
    if (!Opts.ShowSplash) {
        Unload();
        return;
    }
    Tmr_TimeOut->start();
    Lbl_Build->setText(BuildText());
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    raise();
}

void Frm_Splash::Unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    Tmr_TimeOut->stop();
    hide();
    // From the event loop, so that the main window's start-up never runs inside a key or mouse
    // handler of this window, nor before the program's event loop is there to end.
    QTimer::singleShot(0, this, &Frm_Splash::unloaded);
}

void Frm_Splash::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(222, 235, 244));
    g.setColorAt(1, QColor(150, 185, 215));
    p.fillRect(rect(), g);
    p.setPen(QColor(60, 90, 120));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    QFont title = font();
    title.setPointSize(30);
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor(28, 53, 80));
    p.drawText(QRect(0, 60, width(), 70), Qt::AlignCenter, QStringLiteral("Tarvelon"));
}

void Frm_Splash::mousePressEvent(QMouseEvent*)
{
    Unload();
}

void Frm_Splash::keyPressEvent(QKeyEvent*)
{
    Unload();
}

void Frm_Splash::closeEvent(QCloseEvent* e)
{
    Unload();
    e->accept();
}

} // namespace tvl
