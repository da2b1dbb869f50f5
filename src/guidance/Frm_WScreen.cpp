/*
 * Shows the welcome dialog: a holder widget with six picture labels in a three-by-two grid, a
 * title under each, an info line with hover hints and a checkbox that is written to the options on
 * unload. Open disables the host's main window and creates the dialog, or brings an existing one
 * forward. The event filter turns mouse moves into hints and a left-button release inside a
 * picture into Img_Button_Click, which hides the dialog, lets pending events run, hands the choice
 * to the host through RunAction and then closes. While m_acting is set a close is refused.
 * Form_Unload runs once and gives the main window back unless the wizard was chosen. The filter
 * also watches the main window's activation so this dialog can be put back above it.
 */
#include "Frm_WScreen.h"

#include "Frm_cMsgBox.h"
#include "Mdl_Forms.h"
#include "Mdl_Opts.h"
#include "WelcomeHost.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace tvl {

namespace {

// Open looks an existing screen up by this object name, which the constructor sets.
const QString kName = QStringLiteral("Frm_WScreen");

constexpr int kPicture = 88;    // picture buttons, square
constexpr int kCellWidth = 176; // one column of the grid
constexpr int kRowHeight = 136;
constexpr int kHolderMargin = 12;

} // namespace

QString Frm_WScreen::ButtonTitle(int index)
{
    static const char* const titles[kButtons] = {"New Session",    "Load Last Session",   "Load Session",
                                                 "Load Key Image", "Step by Step Wizard", "Tutorial Lessons"};
    // An index outside 0..5, such as -1 or 6, gives an empty string instead of reading past the
    // table.
    return index >= 0 && index < kButtons ? QString::fromLatin1(titles[index]) : QString();
}

QString Frm_WScreen::ButtonHint(int index)
{
    static const char* const hints[kButtons] = {
        "Start a new session.", "Load the last used session.",   "Load a session.",
        "Load a Key Image.",    "Show the Step by Step Wizard.", "Start the Tutorial Lessons."};
    return index >= 0 && index < kButtons ? QString::fromLatin1(hints[index]) : QString();
}

QString Frm_WScreen::IdleHint()
{
    return QStringLiteral("Make a selection...");
}

Frm_WScreen* Frm_WScreen::Open(WelcomeHost* host)
{
    // A screen that is still running a chosen action stays hidden; it is returned as it is,
    // without being shown or given focus.
    if (auto* open = qobject_cast<Frm_WScreen*>(FindForm(kName))) {
        if (!open->m_acting) {
            open->show();
            TakeFocus(open);
        }
        return open;
    }
    // The main window is disabled before the screen exists; Form_Unload enables it again unless
    // the wizard was chosen.
    if (QWidget* main = host->mainWindow())
        main->setEnabled(false);
    auto* w = new Frm_WScreen(host);
    w->show();
    return w;
}

Frm_WScreen::Frm_WScreen(WelcomeHost* host) : QDialog(nullptr), m_host(host), m_mainWindow(host->mainWindow())
{
    setObjectName(kName);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QStringLiteral("Welcome to Tarvelon"));

    Lbl_Welcome = new QLabel(QStringLiteral("What would you like to do?"), this);
    Lbl_Welcome->setObjectName(QStringLiteral("Lbl_Welcome"));
    QFont big = Lbl_Welcome->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.3);
    Lbl_Welcome->setFont(big);

    Pic_MainHolder = new QWidget(this);
    Pic_MainHolder->setObjectName(QStringLiteral("Pic_MainHolder"));
    Pic_MainHolder->setMouseTracking(true);
    Pic_MainHolder->setAutoFillBackground(true);
    QPalette pal = Pic_MainHolder->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Base));
    Pic_MainHolder->setPalette(pal);
    // With the constants above the holder is 3*176+2*12 = 552 pixels wide and 2*136+2*12 = 296
    // pixels high.
    Pic_MainHolder->setFixedSize(3 * kCellWidth + 2 * kHolderMargin, 2 * kRowHeight + 2 * kHolderMargin);
    Pic_MainHolder->installEventFilter(this);

    for (int i = 0; i < kButtons; ++i) {
        // Index i goes to column i%3 and row i/3. For i=4 that is column 1, row 1, so left =
        // 12+176 = 188 and top = 12+136 = 148.
        const int left = kHolderMargin + (i % 3) * kCellWidth;
        const int top = kHolderMargin + (i / 3) * kRowHeight;
        QLabel* b = new QLabel(Pic_MainHolder);
        b->setObjectName(QStringLiteral("Img_Button(%1)").arg(i));
        b->setPixmap(DrawPicture(i, kPicture));
        // (176-88)/2 = 44 centres the picture in its cell, so picture 4 starts at x = 232.
        b->setGeometry(left + (kCellWidth - kPicture) / 2, top + 4, kPicture, kPicture);
        b->setMouseTracking(true);
        b->setCursor(Qt::PointingHandCursor);
        b->installEventFilter(this);
        Img_Button[i] = b;

        QLabel* t = new QLabel(ButtonTitle(i), Pic_MainHolder);
        t->setObjectName(QStringLiteral("Lbl_BtnTitle(%1)").arg(i));
        t->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        t->setGeometry(left, top + kPicture + 10, kCellWidth, 24);
        // The titles let the mouse through, so hovering over a title reaches the holder and clears
        // the hover state.
        t->setAttribute(Qt::WA_TransparentForMouseEvents);
        Lbl_BtnTitle[i] = t;
    }

    // The grey cover of a disabled button: one pixel inside its left and top edges, one pixel
    // smaller; it lets the mouse through to the holder.
    Shp_Disabled = new QFrame(Pic_MainHolder);
    Shp_Disabled->setObjectName(QStringLiteral("Shp_Disabled"));
    Shp_Disabled->setStyleSheet(QStringLiteral("background-color: rgba(128, 128, 128, 110);"));
    Shp_Disabled->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The cover sits only over LoadLastSession, because that is the only button Form_Load can
    // disable.
    const QRect b1 = Img_Button[LoadLastSession]->geometry();
    Shp_Disabled->setGeometry(b1.left() + 1, b1.top() + 1, b1.width() - 1, b1.height() - 1);
    Shp_Disabled->hide();

    Lbl_Info = new QLabel(IdleHint(), this);
    Lbl_Info->setObjectName(QStringLiteral("Lbl_Info"));
    Lbl_Info->setFrameShape(QFrame::StyledPanel);
    // The six extra pixels leave room for the panel frame around one line of text.
    Lbl_Info->setMinimumHeight(Lbl_Info->sizeHint().height() + 6);

    Chk_ShowWScreen = new QCheckBox(QStringLiteral("&Show this Welcome Screen at startup"), this);
    Chk_ShowWScreen->setObjectName(QStringLiteral("Chk_ShowWScreen"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Lbl_Welcome);
    layout->addWidget(Pic_MainHolder);
    layout->addWidget(Lbl_Info);
    layout->addWidget(Chk_ShowWScreen);
    // SetFixedSize gives the dialog the layout's size hint and keeps it from being resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    Tmr_BringFront = new QTimer(this);
    Tmr_BringFront->setObjectName(QStringLiteral("Tmr_BringFront"));
    Tmr_BringFront->setSingleShot(true);
    // Form_Load starts this 50 ms single shot, so the screen takes focus just after it is shown
    // unless the tip window is loaded.
    Tmr_BringFront->setInterval(50);
    connect(Tmr_BringFront, &QTimer::timeout, this, &Frm_WScreen::Tmr_BringFront_Timer);

    if (m_mainWindow) {
        // The main window may not be on screen yet (start-up): its native window is made so
        // that this one can name it as its owner.
        m_mainWindow->winId();
        attachToOwner(this, m_mainWindow);
        // The main window's events pass through eventFilter, where only WindowActivate is acted
        // on.
        m_mainWindow->installEventFilter(this);
        // Nothing is left to welcome to once the main window is gone.
        connect(m_mainWindow, &QObject::destroyed, this, &QObject::deleteLater);
    }
    Form_Load();
}

void Frm_WScreen::Form_Load()
{
    Chk_ShowWScreen->setChecked(Opts.ShowWScreen);
    // QList::value(0) gives an empty string when the recent list is empty, so with no recent file
    // the button is disabled and covered.
    const bool lastSession = !m_host->recentFiles().value(0).isEmpty();
    Img_Button[LoadLastSession]->setEnabled(lastSession);
    Lbl_BtnTitle[LoadLastSession]->setEnabled(lastSession);
    Shp_Disabled->setVisible(!lastSession);
    // Raising keeps the grey cover above the picture labels.
    Shp_Disabled->raise();
    Tmr_BringFront->start();
}

bool Frm_WScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_mainWindow.data()) {
        // A window manager brings the main window forward over this one (a box of its own
        // closing, a later start, a click on the disabled window): this one follows it there.
        if (event->type() == QEvent::WindowActivate)
            QTimer::singleShot(0, this, &Frm_WScreen::keepAboveMainWindow);
        // Events for the main window are never consumed here.
        return false;
    }
    if (event->type() == QEvent::MouseMove) {
        if (watched == Pic_MainHolder) {
            Pic_MainHolder_MouseMove();
        } else {
            for (int i = 0; i < kButtons; ++i)
                if (watched == Img_Button[i]) {
                    // A disabled picture behaves like bare holder: the underline is cleared and
                    // the idle hint is shown.
                    if (Img_Button[i]->isEnabled())
                        Img_Button_MouseMove(i);
                    else
                        Pic_MainHolder_MouseMove();
                    // Handled here: passed on, the holder would clear the hover again.
                    return true;
                }
        }
    } else if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        for (QLabel* b : Img_Button)
            if (watched == b) {
                // The ignored press is remembered so that its release is swallowed too, even if
                // the ignore period ends in between.
                m_pressIgnored = clicksIgnored();
                if (m_pressIgnored)
                    return true;
            }
    } else if (event->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        // This check comes before the button test, so the release after an ignored press is
        // dropped wherever it lands.
        if (m_pressIgnored) {
            m_pressIgnored = false;
            return true;
        }
        for (int i = 0; i < kButtons; ++i)
            if (watched == Img_Button[i] && me->button() == Qt::LeftButton &&
                Img_Button[i]->rect().contains(me->position().toPoint())) {
                Img_Button_Click(i);
                return true;
            }
    }
    return QDialog::eventFilter(watched, event);
}

void Frm_WScreen::ignoreClicksFor(int ms)
{
    // Restarts the period. For example, after ignoreClicksFor(500) a press 300 ms later is ignored
    // and one 600 ms later is taken.
    m_clicksIgnoredSince.start();
    m_clicksIgnoredMs = ms;
}

bool Frm_WScreen::clicksIgnored() const
{
    // A timer that was never started is invalid, so clicks are taken until ignoreClicksFor is
    // first called.
    return m_clicksIgnoredSince.isValid() && !m_clicksIgnoredSince.hasExpired(m_clicksIgnoredMs);
}

void Frm_WScreen::Img_Button_MouseMove(int index)
{
    Lbl_Info->setText(ButtonHint(index));
    QFont f = Lbl_BtnTitle[index]->font();
    // The font is replaced only when the underline actually changes, not on every mouse move.
    if (!f.underline()) {
        f.setUnderline(true);
        Lbl_BtnTitle[index]->setFont(f);
    }
}

void Frm_WScreen::Pic_MainHolder_MouseMove()
{
    for (QLabel* t : Lbl_BtnTitle) {
        QFont f = t->font();
        if (f.underline()) {
            f.setUnderline(false);
            t->setFont(f);
        }
    }
    Lbl_Info->setText(IdleHint());
}

void Frm_WScreen::Img_Button_Click(int index)
{
    // This refuses disabled pictures, a second click while an action runs, and clicks after
    // Form_Unload.
    if (index < 0 || index >= kButtons || !Img_Button[index]->isEnabled() || m_acting || m_unloaded)
        return;
    m_acting = true;
    // The dialog is hidden rather than closed: closeEvent refuses while m_acting is set, and the
    // close comes after the action.
    hide();
    if (m_mainWindow)
        m_mainWindow->raise();
    // The events let through here may already close the screen.
    QPointer<Frm_WScreen> guard(this);
    QCoreApplication::processEvents();
    // If the screen was destroyed while events ran, the guard is null and nothing more is touched.
    if (!guard)
        return;
    RunAction(index);
    if (!guard)
        return;
    // m_acting has to be cleared first, or closeEvent would ignore this close.
    m_acting = false;
    close();
}

void Frm_WScreen::RunAction(int index)
{
    switch (index) {
    case NewSession:
        m_host->newSession();
        break;
    case LoadLastSession:
        // This loads the first recent file, the same entry whose presence enabled the button in
        // Form_Load.
        m_host->loadSession(false, m_host->recentFiles().value(0));
        break;
    case LoadSession:
        m_host->loadSession(true, QString());
        break;
    case LoadKeyImage:
        m_host->loadKeyImage();
        break;
    case StepWizard:
        // The result is kept, and Form_Unload leaves the main window disabled when it is true.
        m_wizardChosen = m_host->showWizard();
        break;
    case Tutorial:
        m_host->startTutorial();
        break;
    default:
        break;
    }
}

void Frm_WScreen::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    // Return, Enter and Escape all close the screen without choosing anything.
    case Qt::Key_Escape:
        close();
        return;
    default:
        QDialog::keyPressEvent(e);
    }
}

void Frm_WScreen::reject()
{
    // Sending reject to close means every way of dismissing the dialog passes through closeEvent
    // and Form_Unload.
    close();
}

void Frm_WScreen::closeEvent(QCloseEvent* e)
{
    // While a chosen action runs, the window is only hidden; it unloads when the action returns.
    if (m_acting) {
        e->ignore();
        return;
    }
    Form_Unload();
    // Not QDialog's: it would reject, and reject closes.
    e->accept();
}

void Frm_WScreen::Form_Unload()
{
    // This runs only once; m_unloaded also makes Img_Button_Click refuse any later click.
    if (m_unloaded)
        return;
    m_unloaded = true;
    Tmr_BringFront->stop();
    Opts.ShowWScreen = Chk_ShowWScreen->isChecked();
    SaveOptions();
    // When the wizard was chosen, the main window stays disabled here.
    if (!m_wizardChosen && m_mainWindow) {
        m_mainWindow->setEnabled(true);
        if (m_mainWindow->isVisible())
            TakeFocus(m_mainWindow);
    }
}

void Frm_WScreen::keepAboveMainWindow()
{
    // The screen is raised only while it is shown, idle, and still holding a disabled main window.
    if (!isVisible() || m_acting || !m_mainWindow || m_mainWindow->isEnabled())
        return;
    // A box of the main window's own (a hand-over's question) is the user's now: left on top.
    const QWindow* main = m_mainWindow->windowHandle();
    // Any other visible top-level window that is transient for the main window, except the tip
    // window, counts as the user's, and the screen stays beneath it.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != this && top->isVisible() && top->windowHandle() && main &&
            top->windowHandle()->transientParent() == main &&
            top->objectName() != QLatin1String("Frm_TipOfDay"))
            return;
    raise();
    // The tip above this window keeps its place there and the focus.
    if (QWidget* tip = FindForm(QStringLiteral("Frm_TipOfDay")); tip && tip->isVisible())
        TakeFocus(tip);
    else
        TakeFocus(this);
}

void Frm_WScreen::Tmr_BringFront_Timer()
{
    // Focus is taken only when no tip window is loaded, so a tip shown at start keeps the focus.
    if (!IsFormLoaded(QStringLiteral("Frm_TipOfDay")) && isVisible())
        TakeFocus(this);
}

} // namespace tvl
