/*
 * Shows one tip at a time from DailyTips, skipping entry 0, in a modeless window that sits on top
 * of the welcome screen or the main window. Open reuses a window already found by its object name,
 * or builds one, shows it and only then loads the first tip. The shown index lives as text in the
 * tip label's Tag property, which ShownIndex, ShowTip and the Previous/Next handlers share.
 * Closing by any route goes through Form_Unload once, which passes the focus back to the welcome
 * screen or the main window.
 */
#include "Frm_TipOfDay.h"

#include "Frm_Error.h"
#include "Frm_WScreen.h"
#include "Frm_cMsgBox.h"
#include "Mdl_DTips.h"
#include "Mdl_Forms.h"
#include "Mdl_Main.h"
#include "Mdl_Opts.h"
#include "SettingsStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tvl {

namespace {

// Object name that FindForm uses to find an open window, so that Open never makes a second one.
const QString kName = QStringLiteral("Frm_TipOfDay");
const QString kWelcomeName = QStringLiteral("Frm_WScreen");

} // namespace

// The window is shown before Form_Load, so an error reported there has a window on screen to stand
// over.
Frm_TipOfDay* Frm_TipOfDay::Open(QWidget* owner, QWidget* mainWindow)
{
    if (auto* open = qobject_cast<Frm_TipOfDay*>(FindForm(kName))) {
        open->show();
        TakeFocus(open);
        return open;
    }
    auto* w = new Frm_TipOfDay(owner, mainWindow);
    w->show();
    w->Form_Load();
    return w;
}

// No Qt parent is given; the owner is attached with attachToOwner below.
Frm_TipOfDay::Frm_TipOfDay(QWidget* owner, QWidget* mainWindow) : QDialog(nullptr), m_mainWindow(mainWindow)
{
    setObjectName(kName);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QStringLiteral("Tip of the day"));

    Img_Picture = new QLabel(this);
    Img_Picture->setObjectName(QStringLiteral("Img_Picture"));
    Img_Picture->setPixmap(DrawPicture(56));
    Img_Picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    Lbl_Diduknow = new QLabel(QStringLiteral("Did you know..."), this);
    Lbl_Diduknow->setObjectName(QStringLiteral("Lbl_Diduknow"));
    QFont heading = Lbl_Diduknow->font();
    heading.setBold(true);
    heading.setPointSizeF(heading.pointSizeF() * 1.4);
    Lbl_Diduknow->setFont(heading);

    Lbl_TipOfDay = new QLabel(this);
    Lbl_TipOfDay->setObjectName(QStringLiteral("Lbl_TipOfDay"));
    // Tips come from a file: shown as they are, never as markup.
    Lbl_TipOfDay->setTextFormat(Qt::PlainText);
    Lbl_TipOfDay->setWordWrap(true);
    Lbl_TipOfDay->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    Lbl_TipOfDay->setMinimumSize(360, 150);
    // "0" is the none-shown value: ShownIndex reads it back as 0 until ShowTip stores a real
    // index.
    Lbl_TipOfDay->setProperty("Tag", QStringLiteral("0"));

    Chk_Show = new QCheckBox(QStringLiteral("&Show at startup"), this);
    Chk_Show->setObjectName(QStringLiteral("Chk_Show"));
    Cmd_Prev = new QPushButton(QStringLiteral("&Previous"), this);
    Cmd_Prev->setObjectName(QStringLiteral("Cmd_Prev"));
    Cmd_Prev->setAutoDefault(false);
    Cmd_Next = new QPushButton(QStringLiteral("&Next"), this);
    Cmd_Next->setObjectName(QStringLiteral("Cmd_Next"));
    Cmd_Next->setAutoDefault(false);
    Cmd_Ok = new QPushButton(QStringLiteral("OK"), this);
    Cmd_Ok->setObjectName(QStringLiteral("Cmd_Ok"));
    Cmd_Ok->setDefault(true);

    auto* text = new QVBoxLayout;
    text->addWidget(Lbl_Diduknow);
    text->addWidget(Lbl_TipOfDay, 1);
    auto* top = new QHBoxLayout;
    top->addWidget(Img_Picture);
    top->addLayout(text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Chk_Show);
    buttons->addStretch(1);
    buttons->addWidget(Cmd_Prev);
    buttons->addWidget(Cmd_Next);
    buttons->addWidget(Cmd_Ok);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);

    connect(Cmd_Prev, &QPushButton::clicked, this, &Frm_TipOfDay::Cmd_Prev_Click);
    connect(Cmd_Next, &QPushButton::clicked, this, &Frm_TipOfDay::Cmd_Next_Click);
    connect(Cmd_Ok, &QPushButton::clicked, this, &Frm_TipOfDay::Cmd_Ok_Click);

    // A single shot 50 ms after construction raises the window again if it is still visible.
    Tmr_BringFront = new QTimer(this);
    Tmr_BringFront->setObjectName(QStringLiteral("Tmr_BringFront"));
    Tmr_BringFront->setSingleShot(true);
    Tmr_BringFront->setInterval(50);
    connect(Tmr_BringFront, &QTimer::timeout, this, &Frm_TipOfDay::Tmr_BringFront_Timer);
    Tmr_BringFront->start();

    // The owner may not be on screen yet (start-up): its native window is made so that this
    // one can name it.
    if (QWidget* o = owner ? owner : mainWindow) {
        // Calling winId on the owner's top-level window forces its native window to exist.
        o->window()->winId();
        attachToOwner(this, o);
    }
}

int Frm_TipOfDay::ShownIndex() const
{
    return Lbl_TipOfDay->property("Tag").toString().toInt();
}

void Frm_TipOfDay::Form_Load()
{
    Chk_Show->setChecked(Opts.ShowTipOfDay);
    // Entry 0 is not a tip, so the tips run from 1 to n; for example, 11 entries give tips 1 to
    // 10.
    const int n = int(DailyTips.size()) - 1;
    int index;
    // The first run shows tip 1 and records "yes", so every later start picks a random tip.
    if (SettingsStore::text(Setting::FirstRun) != QLatin1String("yes")) {
        index = 1;
        SettingsStore::setValue(Setting::FirstRun, QStringLiteral("yes"));
    } else {
        index = RandomInt(1, n);
    }
    // With one entry or none, n is 0 or less, so even index 1 falls out of range.
    if (index < 1 || index > n) {
        // No tips were loaded (the start-up has said why): nothing to show.
        ReportError(QStringLiteral("Error while loading Tip of the Day"), QString(),
                    QStringLiteral("Subscript out of range"), 9, false, true, this);
        return;
    }
    ShowTip(index);
}

void Frm_TipOfDay::ShowTip(int index)
{
    // The index is stored before the text so that Next and Previous step from the tip now shown.
    Lbl_TipOfDay->setProperty("Tag", QString::number(index));
    QString text = DailyTips.value(index);
    // CRLF line ends from the file become single newlines in the label.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    Lbl_TipOfDay->setText(text);
}

void Frm_TipOfDay::Cmd_Next_Click()
{
    const int n = int(DailyTips.size()) - 1;
    // The guard keeps an empty tip list from reaching NextTipIndex.
    if (n >= 1)
        ShowTip(NextTipIndex(ShownIndex(), n));
}

void Frm_TipOfDay::Cmd_Prev_Click()
{
    const int n = int(DailyTips.size()) - 1;
    if (n >= 1)
        ShowTip(PrevTipIndex(ShownIndex(), n));
}

void Frm_TipOfDay::Cmd_Ok_Click()
{
    // Only OK stores the check box and writes the options; Escape and the title-bar close discard
    // it.
    Opts.ShowTipOfDay = Chk_Show->isChecked();
    SaveOptions();
    close();
}

void Frm_TipOfDay::reject()
{
    // Escape: closes without storing the check box.
    close();
}

void Frm_TipOfDay::closeEvent(QCloseEvent* e)
{
    // Form_Unload runs before the close is accepted, so the focus is handed over while this window
    // still exists.
    Form_Unload();
    // Not QDialog's: it would reject, and reject closes.
    e->accept();
}

void Frm_TipOfDay::Form_Unload()
{
    // The m_unloaded flag makes any later close event a no-op, so the focus is handed back only
    // once.
    if (m_unloaded)
        return;
    m_unloaded = true;
    // Stopping the timer keeps a pending bring-to-front from taking the focus back after the
    // close.
    Tmr_BringFront->stop();
    // The welcome screen wins when it is visible; otherwise the main window gets the focus, and
    // m_mainWindow is null once that window is gone.
    if (QWidget* welcome = FindForm(kWelcomeName); welcome && welcome->isVisible()) {
        // The tip lies over the welcome screen's pictures: the second click of a double click
        // on OK would land on one of them and start it.
        if (auto* screen = qobject_cast<Frm_WScreen*>(welcome))
            screen->ignoreClicksFor(QApplication::doubleClickInterval());
        TakeFocus(welcome);
    } else if (m_mainWindow && m_mainWindow->isVisible())
        TakeFocus(m_mainWindow);
}

void Frm_TipOfDay::Tmr_BringFront_Timer()
{
    // The timer may fire after the window was hidden; it is only raised while visible.
    if (isVisible())
        TakeFocus(this);
}

QPixmap Frm_TipOfDay::DrawPicture(int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The drawing uses 56-unit design coordinates scaled to the size asked for: 56 gives a scale
    // of 1, and 112 gives 2.
    const qreal s = size / 56.0;
    p.scale(s, s);
    // Rays round a lamp glass, a threaded base below.
    p.setPen(QPen(QColor(240, 180, 40), 2.5, Qt::SolidLine, Qt::RoundCap));
    for (const QLineF& ray : {QLineF(28, 2, 28, 7), QLineF(8, 10, 12, 14), QLineF(48, 10, 44, 14),
                              QLineF(2, 26, 7, 26), QLineF(54, 26, 49, 26)})
        p.drawLine(ray);
    QRadialGradient glass(QPointF(24, 22), 18);
    glass.setColorAt(0, QColor(255, 252, 210));
    glass.setColorAt(1, QColor(250, 210, 70));
    p.setBrush(glass);
    p.setPen(QPen(QColor(150, 110, 20), 1.5));
    QPainterPath bulb;
    bulb.addEllipse(QPointF(28, 25), 14, 14);
    QPainterPath neck;
    neck.addRect(QRectF(21, 33, 14, 9));
    // The circle and the neck are joined into one path, so the outline is drawn round the shape
    // with no line where they meet.
    p.drawPath(bulb.united(neck));
    p.setPen(QPen(QColor(90, 90, 100), 1));
    p.setBrush(QColor(170, 170, 180));
    // The three rings are stacked 3.5 units apart, at y 42, 45.5 and 49, and the cap follows at
    // 52.
    for (int i = 0; i < 3; ++i)
        p.drawRoundedRect(QRectF(20.5, 42 + i * 3.5, 15, 3.5), 1.5, 1.5);
    p.setBrush(QColor(80, 80, 90));
    p.drawRoundedRect(QRectF(24, 52, 8, 3), 1.5, 1.5);
    return pm;
}

} // namespace tvl
