#include "Frm_Main.h"

#include "MainServices.h"

#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

namespace tvl {

namespace {

// Design sizes in pixels (the window was drawn at 15 twips per pixel).
constexpr double kScroll = 16;       // scroll bar thickness = reset button side
constexpr double kZoomBtn = 19;
constexpr double kZoomLblW = 33, kZoomLblH = 24;
constexpr double kPathLblW = 25, kLblH = 17;
constexpr double kTextH = 19;
constexpr double kLoadW = 41, kSaveW = 40;
constexpr double kKeyLblW = 81;
constexpr double kStatusW = 369;
constexpr double kCalcW = 145, kOpW = 89, kOpH = 25;
constexpr double kContents0W = 129, kContents1W = 145;
constexpr double kSpaceW = 177;
constexpr double kListBtnW = 65;
constexpr double kTitleW = 145;

} // namespace

MainLayout ComputeMainLayout(double W, double H)
{
    W = double(mw::roundHalfEven(W));
    H = double(mw::roundHalfEven(H));
    MainLayout L;
    auto put = [&L](const QString& name, double x, double y, double w, double h) {
        L.rects.insert(name, QRectF(x, y, w, h));
        return QRectF(x, y, w, h);
    };
    auto idx = [](const char* base, int i) { return QStringLiteral("%1(%2)").arg(QLatin1String(base)).arg(i); };

    const double paneW = W / 2 - 40, paneH = H / 2 - 63;
    std::array<QRectF, 2> pane;
    std::array<QRectF, 2> txtPath;
    std::array<QRectF, 2> zoomIn;
    for (int i = 0; i < 2; ++i) {
        const double left = i == 0 ? 16 : W / 2 + 10;
        pane[i] = put(idx("Pic_Img", i), left, 48, paneW, paneH);
        put(idx("Lbl_ImgTitle", i), left, 32, kTitleW, kLblH);
        const QRectF& p = pane[i];
        put(idx("HScrl_Img", i), p.left(), p.bottom(), p.width(), kScroll);
        put(idx("VScrl_Img", i), p.right(), p.top(), kScroll, p.height());
        put(idx("Cmd_ImgRPos", i), p.right() + 1, p.bottom() + 1, kScroll, kScroll);
        const QRectF zl = put(idx("Lbl_Zoom", i), p.left(), p.bottom() + 21, kZoomLblW, kZoomLblH);
        zoomIn[i] = put(idx("Cmd_ZoomIn", i), zl.right(), p.bottom() + 23, kZoomBtn, kZoomBtn);
        const QRectF zo = put(idx("Cmd_ZoomOut", i), zoomIn[i].right(), zoomIn[i].top(), kZoomBtn, kZoomBtn);
        const QRectF lp = put(idx("Lbl_ImgFilePath", i), zo.right() + 33, zoomIn[i].top() + 2, kPathLblW, kLblH);
        txtPath[i] = put(idx("Txt_ImgFilePath", i), lp.right(), zoomIn[i].top(), p.width() - (i == 0 ? 159 : 204), kTextH);
    }

    // Left half.
    put(QStringLiteral("Cmd_KeyImgLoad"), txtPath[0].right() + 6, zoomIn[0].top(), kLoadW, kTextH);
    const QRectF lblKey = put(QStringLiteral("Lbl_Key"), pane[0].left(), pane[0].bottom() + 53, kKeyLblW, kLblH);
    const QRectF txtKey = put(QStringLiteral("Txt_Key"), lblKey.left(), lblKey.bottom() - 3, pane[0].width() + kScroll, kTextH);
    const QRectF lc0 = put(QStringLiteral("Lbl_Contents(0)"), pane[0].left(), pane[0].bottom() + 120, kContents0W, kLblH);
    const double listTop = lc0.bottom();
    const double listH = H - listTop - 53;
    const QRectF list0 = put(QStringLiteral("LstView_Contents(0)"), pane[0].left(), listTop, pane[0].width() + kScroll, listH);
    const QRectF sel = put(QStringLiteral("Lbl_SelectedSpace"), list0.left(), list0.bottom(), kSpaceW, kLblH);
    put(QStringLiteral("Lbl_AvailSpace"), list0.right() - kSpaceW, sel.top(), kSpaceW, kLblH);
    const QRectF add = put(QStringLiteral("Cmd_Add"), list0.left() + 1, list0.bottom() + 18, kListBtnW, kLblH);
    put(QStringLiteral("Cmd_RemoveSelected(0)"), add.right() + 5, add.top(), kListBtnW, kLblH);
    const QRectF sa0 = put(QStringLiteral("Cmd_SelectAll(0)"), list0.right() - 136, add.top(), kListBtnW, kLblH);
    put(QStringLiteral("Cmd_DeselectAll(0)"), sa0.right() + 5, add.top(), kListBtnW, kLblH);

    // Right half.
    const QRectF save = put(QStringLiteral("Cmd_EncImgSave"), txtPath[1].right() + 6, zoomIn[1].top(), kSaveW, kTextH);
    put(QStringLiteral("Cmd_EncImgLoad"), save.right() + 5, zoomIn[1].top(), kLoadW, kTextH);
    const QRectF stat = put(QStringLiteral("Lbl_pStatus"), pane[1].left(), pane[1].bottom() + 55, kStatusW, kLblH);
    const QRectF bar = put(QStringLiteral("PgBar"), stat.left(), txtKey.top(), pane[1].width() + kScroll, kTextH);
    const QRectF calc = put(QStringLiteral("Cmd_CalcSpace"),
                            (bar.left() - txtKey.right()) / 2 + txtKey.right() - kCalcW / 2, txtKey.bottom() + 10,
                            kCalcW, kOpH);
    put(QStringLiteral("Cmd_Encrypt"), calc.left() - kOpW - 10, calc.top(), kOpW, kOpH);
    put(QStringLiteral("Cmd_Decrypt"), calc.right() + 10, calc.top(), kOpW, kOpH);
    put(QStringLiteral("Lbl_Contents(1)"), pane[1].left() + pane[1].width() + kScroll - kContents1W - 3,
        pane[1].bottom() + 120, kContents1W, kLblH);
    const QRectF list1 = put(QStringLiteral("LstView_Contents(1)"), pane[1].left(), list0.top(), pane[1].width() + kScroll, list0.height());
    const QRectF used = put(QStringLiteral("Lbl_UsedSpace"), list1.left(), sel.top(), kSpaceW, kLblH);
    put(QStringLiteral("Lbl_UseableSpace"), list1.right() - kSpaceW, used.top(), kSpaceW, kLblH);
    const QRectF extract = put(QStringLiteral("Cmd_SaveContents"), list1.left() + 1, add.top(), kListBtnW, kLblH);
    put(QStringLiteral("Cmd_RemoveSelected(1)"), extract.right() + 5, add.top(), kListBtnW, kLblH);
    const QRectF sa1 = put(QStringLiteral("Cmd_SelectAll(1)"), list1.right() - 136, add.top(), kListBtnW, kLblH);
    put(QStringLiteral("Cmd_DeselectAll(1)"), sa1.right() + 5, add.top(), kListBtnW, kLblH);
    return L;
}

MainLayout LayoutForCentralArea(int width, int height)
{
    // The design's client area held the toolbar and the status bar; the real bars sit outside
    // the central area, so the design area is this one plus their design heights.
    MainLayout L = ComputeMainLayout(width, double(height) + kDesignToolbarHeight + kDesignStatusBarHeight);
    for (QRectF& r : L.rects)
        r.translate(0, -kDesignToolbarHeight);
    return L;
}

QSize Frm_Main::minimumWindowSize() const
{
    int extra = 0;
    if (menuBar())
        extra += menuBar()->sizeHint().height();
    if (Tlbr)
        extra += Tlbr->sizeHint().height();
    if (StatBar)
        extra += StatBar->sizeHint().height();
    return QSize(kMinCentralWidth, kMinCentralHeight + extra);
}

void Frm_Main::placeControl(QWidget* w, const QRectF& r)
{
    const int x = int(mw::roundHalfEven(r.left())), y = int(mw::roundHalfEven(r.top()));
    QRect g(x, y, qMax(0, int(mw::roundHalfEven(r.right())) - x), qMax(0, int(mw::roundHalfEven(r.bottom())) - y));
    // Fonts here are often wider than the design's: a one-line label grows to show its text,
    // keeping the edge it is aligned to, but only up to halfway to the next control on its
    // line, so that two growing neighbours never run into each other. A text that still does
    // not fit gets a smaller font.
    if (auto* lbl = qobject_cast<QLabel*>(w); lbl && !lbl->wordWrap()) {
        const bool toLeft = lbl->alignment() & Qt::AlignRight;
        const int room = labelRoom(lbl->objectName(), g, toLeft);
        QVariant base = lbl->property("tvlBaseFont");
        if (!base.isValid()) {
            base = lbl->font();
            lbl->setProperty("tvlBaseFont", base);
        }
        QFont f = base.value<QFont>();
        if (lbl->font() != f)
            lbl->setFont(f);
        while (lbl->sizeHint().width() > room && f.pointSizeF() > 6) {
            f.setPointSizeF(f.pointSizeF() - 0.5);
            lbl->setFont(f);
        }
        const int want = qMin(room, qMax(lbl->sizeHint().width(), g.width()));
        if (want > g.width()) {
            if (toLeft)
                g.setLeft(g.right() + 1 - want);
            else
                g.setWidth(want);
        }
    }
    // A button cannot grow without touching its neighbours: its caption gets a smaller font.
    if (auto* b = qobject_cast<QPushButton*>(w); b && !b->text().isEmpty()) {
        QString plain = b->text();
        plain.remove(QLatin1Char('&'));
        QFont f = m_central->font();
        while (QFontMetrics(f).horizontalAdvance(plain) + 6 > g.width() && f.pointSizeF() > 6)
            f.setPointSizeF(f.pointSizeF() - 0.5);
        b->setFont(f);
    }
    w->setGeometry(g);
}

int Frm_Main::labelRoom(const QString& name, const QRect& g, bool toLeft) const
{
    // The widest the label may become: its own edge stays, the other may move halfway towards
    // the nearest control (or to the window's edge) on the label's line.
    const double own = toLeft ? g.right() + 1 : g.left();
    double limit = toLeft ? 0.0 : double(m_central ? m_central->width() : g.right() + 1);
    for (auto it = m_layout.rects.cbegin(); it != m_layout.rects.cend(); ++it) {
        const QRectF& o = it.value();
        if (it.key() == name || o.bottom() <= g.top() || o.top() >= g.bottom() + 1)
            continue;
        if (toLeft && o.right() <= g.left() + 1)
            limit = qMax(limit, (o.right() + g.left()) / 2.0);
        else if (!toLeft && o.left() >= g.right())
            limit = qMin(limit, (o.left() + g.right() + 1) / 2.0);
    }
    return qMax(g.width(), int(toLeft ? own - limit : limit - own));
}

void Frm_Main::refitLabel(QLabel* label)
{
    const auto it = m_layout.rects.constFind(label->objectName());
    if (it != m_layout.rects.constEnd())
        placeControl(label, *it);
}

void Frm_Main::Form_Resize()
{
    if (isMinimized() || !m_central)
        return;
    InLayout = true;
    for (ImagePane* p : Pic_Img)
        p->setFrozen(true);
    m_layout = LayoutForCentralArea(m_central->width(), m_central->height());
    for (auto it = m_layout.rects.cbegin(); it != m_layout.rects.cend(); ++it)
        if (QWidget* w = m_central->findChild<QWidget*>(it.key(), Qt::FindDirectChildrenOnly))
            placeControl(w, it.value());
    InLayout = false;
    for (ImagePane* p : Pic_Img)
        p->setFrozen(false);
    RedrawImage(0);
    RedrawImage(1);
}

void Frm_Main::resizeEvent(QResizeEvent* e)
{
    // The controls follow the central area, whose new size is known when it is resized itself
    // (see eventFilter); here only the window's own bookkeeping runs.
    QMainWindow::resizeEvent(e);
}

void Frm_Main::showEvent(QShowEvent* e)
{
    setMinimumSize(minimumWindowSize());
    QMainWindow::showEvent(e);
    Form_Resize();
}

WindowPlace PlaceWindowInside(const QRect& room, const QSize& size, const QMargins& frame,
                              const QSize& minimum, const std::optional<QPoint>& framePos)
{
    const QSize extra(frame.left() + frame.right(), frame.top() + frame.bottom());
    const QSize inner = size.boundedTo(room.size() - extra).expandedTo(minimum);
    const QSize whole = inner + extra;
    QPoint at = framePos.value_or(
        room.topLeft() + QPoint((room.width() - whole.width()) / 2, (room.height() - whole.height()) / 2));
    // A window larger than the room (a screen below the smallest size) keeps its top-left
    // corner, with the title bar, inside.
    at.setX(qMax(room.left(), qMin(at.x(), room.left() + room.width() - whole.width())));
    at.setY(qMax(room.top(), qMin(at.y(), room.top() + room.height() - whole.height())));
    return {at, inner};
}

void Frm_Main::setVisible(bool visible)
{
    if (visible && !m_shownOnce) {
        m_shownOnce = true;
        // A size or place chosen by whoever shows the window is kept; otherwise the window opens
        // in the middle of the screen's free area, as large as the design where that fits.
        const bool chosen = testAttribute(Qt::WA_Resized) || testAttribute(Qt::WA_Moved);
        setAttribute(Qt::WA_Resized);
        if (!chosen) {
            setMinimumSize(minimumWindowSize());
            placeOnScreen(true);
            // The window manager's frame is known only once the window is on the screen: a
            // frame that then reaches past the screen's edge is pulled in, until the framed
            // window lies inside (or, under a manager that draws no frame, for a while).
            m_keepOnScreen = true;
            QTimer::singleShot(10000, this, [this] { m_keepOnScreen = false; });
        }
    }
    QMainWindow::setVisible(visible);
}

bool Frm_Main::event(QEvent* e)
{
    const bool done = QMainWindow::event(e);
    if (m_keepOnScreen && isVisible() && !isMinimized() && !isMaximized() && !isFullScreen())
        switch (e->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Expose:
        case QEvent::WindowActivate:
            placeOnScreen(false);
            break;
        default:
            break;
        }
    return done;
}

void Frm_Main::placeOnScreen(bool centre)
{
    const QScreen* s = screen();
    if (!s)
        return;
    const QRect room = s->availableGeometry();
    const QWindow* handle = windowHandle();
    const QMargins frame = handle && isVisible() ? handle->frameMargins() : QMargins();
    const QRect now(isVisible() ? frameGeometry().topLeft() : pos(), size().grownBy(frame));
    if (!centre && room.contains(now)) {
        if (!frame.isNull())
            m_keepOnScreen = false;
        return;
    }
    const WindowPlace place = PlaceWindowInside(room, size(), frame, minimumSize(),
                                                centre ? std::nullopt : std::optional<QPoint>(now.topLeft()));
    if (place.size != size())
        resize(place.size);
    if (place.framePos != now.topLeft())
        move(place.framePos);
}

} // namespace tvl
