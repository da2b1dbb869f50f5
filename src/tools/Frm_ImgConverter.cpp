/*
 * Gathers image files, added through a picker or by dropping them on the list, and converts each
 * into a bitmap in a folder the user chooses. Clicking or moving to a row decodes the file into
 * m_picture. PreviewSurface paints that image by reference, from the origin set by the two scroll
 * bars. Cmd_Convert_Click walks the rows, settles name clashes with ResolveConflict and converts
 * each file through ConvertOne, which reuses the preview's decode while the file is unchanged;
 * every converted row leaves the list. Shared flags tie the handlers together: m_converting blocks
 * list edits and turns Escape or close into an abort request, and m_waiting counts handlers
 * waiting on a box so closeEvent refuses. Hints go to the status bar and clear after 20 seconds.
 */
#include "Frm_ImgConverter.h"

#include "AutoRename.h"
#include "Frm_BrowseFolder.h"
#include "Frm_Error.h"
#include "Frm_cMsgBox.h"
#include "HintLabel.h"
#include "ImgConvert.h"
#include "Mdl_Main.h"
#include "Mdl_Opts.h"
#include "Prompter.h"
#include "TextCodec.h"
#include "ToolsHost.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>

namespace tvl {

namespace {

// Layout in pixels: the preview on the left with its scroll bars, the list on the right.
constexpr int kPreviewLeft = 8, kPreviewTop = 8, kPreviewSize = 300, kBar = 17;
// The list begins 11 pixels to the right of the vertical scroll bar, whose right edge is at 8 +
// 300 + 17 = 325.
constexpr int kListLeft = 336, kListWidth = 416;
constexpr int kWidth = 760, kHeight = 384;

// The scroll range beyond the picture's edge, as the preview has always had it.
constexpr int kScrollSlack = 15;

// The preview surface: paints the picture from the scroll position; the rest stays blank.
class PreviewSurface final : public QWidget {
public:
    // The surface keeps a reference, not a copy. It paints whatever the window's m_picture holds
    // at paint time, so it must not outlive that image; being a child of the window, it does not.
    PreviewSurface(const QImage& picture, QWidget* parent) : QWidget(parent), m_picture(picture)
    {
        // paintEvent fills every pixel itself, so Qt does not need to erase the background first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    void setOrigin(const QPoint& origin)
    {
        m_origin = origin;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Base));
        if (!m_picture.isNull())
            p.drawImage(QPoint(0, 0), m_picture, QRect(m_origin, size()));
    }

private:
    const QImage& m_picture;
    QPoint m_origin;
};

// Size and modification time: enough to tell that a file was replaced since it was decoded.
QString fileStamp(const QString& path)
{
    const QFileInfo fi(path);
    return QString::number(fi.size()) + QLatin1Char('/') +
           QString::number(fi.lastModified().toMSecsSinceEpoch());
}

const QString kConvertHint = QStringLiteral(
    "Click to Convert the Image Files of this List, into compatible Bitmap (.bmp) Image files and place "
    "them into Folder of your choice.");

} // namespace

Frm_ImgConverter::Frm_ImgConverter(ToolsHost* host, QWidget* owner) : QWidget(nullptr), m_host(host)
{
    setObjectName(QStringLiteral("Frm_ImgConverter"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Image Converter"));
    buildUi();
    attachToOwner(this, owner);
}

Frm_ImgConverter::~Frm_ImgConverter() = default;

Frm_ImgConverter* Frm_ImgConverter::Open(ToolsHost* host, QWidget* owner)
{
    // The QPointer becomes null when the window deletes itself on close, so the next Open builds a
    // new one. While one exists, the host and owner given to later calls are not used.
    static QPointer<Frm_ImgConverter> current;
    if (!current)
        current = new Frm_ImgConverter(host, owner);
    current->show();
    current->raise();
    current->activateWindow();
    return current;
}

void Frm_ImgConverter::buildUi()
{
    setFixedSize(kWidth, kHeight);
    setMouseTracking(true);

    // Form_Load: the scroll bars along the bottom and right edges of the preview, the corner
    // button between them.
    Pic_Source = new PreviewSurface(m_picture, this);
    Pic_Source->setObjectName(QStringLiteral("Pic_Source"));
    Pic_Source->setGeometry(kPreviewLeft, kPreviewTop, kPreviewSize, kPreviewSize);
    HScrl_Img = new QScrollBar(Qt::Horizontal, this);
    HScrl_Img->setObjectName(QStringLiteral("HScrl_Img"));
    HScrl_Img->setGeometry(kPreviewLeft, kPreviewTop + kPreviewSize, kPreviewSize, kBar);
    VScrl_Img = new QScrollBar(Qt::Vertical, this);
    VScrl_Img->setObjectName(QStringLiteral("VScrl_Img"));
    VScrl_Img->setGeometry(kPreviewLeft + kPreviewSize, kPreviewTop, kBar, kPreviewSize);
    Cmd_ImgRPos = new QPushButton(this);
    Cmd_ImgRPos->setObjectName(QStringLiteral("Cmd_ImgRPos"));
    Cmd_ImgRPos->setGeometry(kPreviewLeft + kPreviewSize, kPreviewTop + kPreviewSize, kBar, kBar);
    Cmd_ImgRPos->setFocusPolicy(Qt::NoFocus);
    // Both bars start with an empty range and stay disabled until a picture wider or taller than
    // the box gives them a span; each change of value moves the preview's origin.
    for (QScrollBar* bar : {HScrl_Img, VScrl_Img}) {
        bar->setRange(0, 0);
        bar->setEnabled(false);
        connect(bar, &QScrollBar::valueChanged, this, &Frm_ImgConverter::DrawPreview);
    }
    Cmd_ImgRPos->setEnabled(false);
    connect(Cmd_ImgRPos, &QPushButton::clicked, this, &Frm_ImgConverter::Cmd_ImgRPos_Click);

    Lbl_FilesToBeConverted = new QLabel(QStringLiteral("Image Files to be Converted"), this);
    Lbl_FilesToBeConverted->setObjectName(QStringLiteral("Lbl_FilesToBeConverted"));
    Lbl_FilesToBeConverted->setGeometry(kListLeft, kPreviewTop, kListWidth, 18);

    LstView_Contents = new QTreeWidget(this);
    LstView_Contents->setObjectName(QStringLiteral("LstView_Contents"));
    LstView_Contents->setGeometry(kListLeft, kPreviewTop + 22, kListWidth, 256);
    LstView_Contents->setHeaderLabels({QStringLiteral("File"), QStringLiteral("Size"), QStringLiteral("Type"),
                                       QStringLiteral("Size after Conversion"), QStringLiteral("Path")});
    LstView_Contents->setRootIsDecorated(false);
    LstView_Contents->setUniformRowHeights(true);
    LstView_Contents->setSelectionMode(QAbstractItemView::ExtendedSelection);
    LstView_Contents->setAllColumnsShowFocus(true);
    LstView_Contents->header()->setStretchLastSection(true);
    // Sorting, when the options ask for it, starts by file name, A to Z.
    LstView_Contents->header()->setSortIndicator(ColFile, Qt::AscendingOrder);
    LstView_Contents->setColumnWidth(ColFile, 130);
    LstView_Contents->setColumnWidth(ColSize, 70);
    LstView_Contents->setColumnWidth(ColType, 50);
    LstView_Contents->setColumnWidth(ColConvSize, 130);
    LstView_Contents->viewport()->setAcceptDrops(true);
    LstView_Contents->viewport()->setMouseTracking(true);
    connect(LstView_Contents, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { LstView_Contents_ItemClick(item); });
    // Moving through the list with the keys previews as a click does.
    connect(LstView_Contents, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item && !m_converting)
            LstView_Contents_ItemClick(item);
    });

    // All three buttons share one row, 286 pixels below the top margin, under the list.
    auto button = [this](const char* name, const QString& caption, int left, int width) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(left, kPreviewTop + 286, width, 28);
        return b;
    };
    Cmd_Add = button("Cmd_Add", QStringLiteral("&Add"), kListLeft, 100);
    Cmd_RemoveSelected = button("Cmd_RemoveSelected", QStringLiteral("&Remove"), kListLeft + 108, 100);
    Cmd_Convert = button("Cmd_Convert", QStringLiteral("&Convert to Bmp"), kListLeft + kListWidth - 130, 130);
    connect(Cmd_Add, &QPushButton::clicked, this, &Frm_ImgConverter::Cmd_Add_Click);
    connect(Cmd_RemoveSelected, &QPushButton::clicked, this, &Frm_ImgConverter::Cmd_RemoveSelected_Click);
    connect(Cmd_Convert, &QPushButton::clicked, this, &Frm_ImgConverter::Cmd_Convert_Click);

    Lbl_Status = new QLabel(this);
    Lbl_Status->setObjectName(QStringLiteral("Lbl_Status"));
    Lbl_Status->setTextFormat(Qt::PlainText);
    Lbl_Status->setGeometry(kPreviewLeft, kPreviewTop + kPreviewSize + kBar + 8, kWidth - 2 * kPreviewLeft,
                            20);

    StatBar = new QStatusBar(this);
    StatBar->setObjectName(QStringLiteral("StatBar"));
    StatBar->setSizeGripEnabled(false);
    StatBar->setGeometry(0, kHeight - 24, kWidth, 24);
    // The hint panel takes stretch 1 so that it fills the status bar.
    m_hintPanel = new HintLabel(StatBar);
    m_hintPanel->setObjectName(QStringLiteral("StatBar_Panel1"));
    m_hintPanel->setTextFormat(Qt::PlainText);
    StatBar->addWidget(m_hintPanel, 1);

    Tmr_Stat = new QTimer(this);
    Tmr_Stat->setObjectName(QStringLiteral("Tmr_Stat"));
    // A hint is cleared 20 seconds after it was last changed; see Tmr_Stat_Timer.
    Tmr_Stat->setInterval(20000);
    connect(Tmr_Stat, &QTimer::timeout, this, &Frm_ImgConverter::Tmr_Stat_Timer);

    // Every control reports its hint, and Escape reaches the window from any of them.
    for (QWidget* w : {static_cast<QWidget*>(Cmd_Add), static_cast<QWidget*>(Cmd_Convert),
                       static_cast<QWidget*>(Cmd_RemoveSelected), static_cast<QWidget*>(Cmd_ImgRPos),
                       static_cast<QWidget*>(LstView_Contents), LstView_Contents->viewport(), Pic_Source,
                       static_cast<QWidget*>(HScrl_Img), static_cast<QWidget*>(VScrl_Img)}) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
    // The list starts empty, so Convert and Remove start disabled.
    UpdateListButtons();
}

QString Frm_ImgConverter::statusText() const
{
    return Lbl_Status->text();
}

QString Frm_ImgConverter::statusHint() const
{
    return m_hintPanel->text();
}

QString Frm_ImgConverter::rowSource(const QTreeWidgetItem* row)
{
    // The real path lives in the UserRole data of the path column, because the shown text goes
    // through VisibleText and may differ from it.
    return row->data(ColPath, Qt::UserRole).toString();
}

QStringList Frm_ImgConverter::rowPaths() const
{
    QStringList paths;
    for (int i = 0; i < LstView_Contents->topLevelItemCount(); ++i)
        paths << rowSource(LstView_Contents->topLevelItem(i));
    return paths;
}

// This is a linear search that returns the first row whose path matches exactly, or nullptr.
// AddImages uses it to refuse duplicates, and the conversion uses it to find rows again.
QTreeWidgetItem* Frm_ImgConverter::rowOfPath(const QString& path) const
{
    for (int i = 0; i < LstView_Contents->topLevelItemCount(); ++i)
        if (rowSource(LstView_Contents->topLevelItem(i)) == path)
            return LstView_Contents->topLevelItem(i);
    return nullptr;
}

// --- Hints ---------------------------------------------------------------------------------

void Frm_ImgConverter::SetStatusHint(const QString& text)
{
    // Skipping unchanged text keeps the timer from restarting on every mouse move, so a hint still
    // clears 20 seconds after it appeared. With ShowBarInfo off, hints never change at all.
    if (!Opts.ShowBarInfo || m_hintPanel->text() == text)
        return;
    m_hintPanel->setText(text);
    Tmr_Stat->start();
}

void Frm_ImgConverter::Tmr_Stat_Timer()
{
    m_hintPanel->setText(QString());
    // The timer repeats by default, so it is stopped after its first timeout.
    Tmr_Stat->stop();
}

void Frm_ImgConverter::mouseMoveEvent(QMouseEvent* e)
{
    // Moves over a control that ignores them arrive here too: only the bare window clears.
    if (!childAt(e->position().toPoint()))
        SetStatusHint(QString());
    QWidget::mouseMoveEvent(e);
}

bool Frm_ImgConverter::eventFilter(QObject* watched, QEvent* e)
{
    switch (e->type()) {
    case QEvent::MouseMove: {
        static const QString listHint =
            QStringLiteral("The Images in this list will be Converted into Bitmap (.bmp) Image files. You "
                           "may view an Image file "
                           "from the list, by clicking on it.");
        if (watched == Cmd_Add)
            SetStatusHint(QStringLiteral("Click to Add Image Files into the List."));
        else if (watched == Cmd_Convert)
            SetStatusHint(kConvertHint);
        else if (watched == Cmd_RemoveSelected)
            SetStatusHint(QStringLiteral("Click to Remove any Selected Image File(s) from the List."));
        else if (watched == Cmd_ImgRPos)
            SetStatusHint(
                QStringLiteral("This button resets the Image's Position to the Upper Left corner."));
        else if (watched == LstView_Contents || watched == LstView_Contents->viewport())
            SetStatusHint(listHint);
        else if (watched == Pic_Source)
            SetStatusHint(
                QStringLiteral("This is the Preview of the Selected Image in the List. You may view an "
                               "Image file from the list on the right, by clicking on it."));
        break;
    }
    case QEvent::FocusIn:
        if (watched == HScrl_Img)
            SetStatusHint(QStringLiteral(
                "This is the Horizontal Scroll Bar for the Image, in case it doesn't fit in the window."));
        else if (watched == VScrl_Img)
            SetStatusHint(QStringLiteral(
                "This is the Vertical Scroll Bar for the Image, in case it doesn't fit in the window."));
        break;
    case QEvent::KeyPress:
        // An Escape from any filtered child is taken here and never reaches that child, so a
        // focused list or button cannot keep it from the window.
        if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
            Form_KeyDown(Qt::Key_Escape);
            return true;
        }
        break;
    case QEvent::KeyRelease:
        // Delete acts on key release, only in the list itself, and never while converting.
        if (watched == LstView_Contents && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete &&
            !m_converting) {
            Cmd_RemoveSelected_Click();
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        // After a click on the list, the preview is redrawn from the scroll bars' current values.
        if (watched == LstView_Contents->viewport())
            DrawPreview();
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove:
        if (watched == LstView_Contents->viewport()) {
            auto* d = static_cast<QDropEvent*>(e);
            // Drags are refused while converting or when they carry no URLs. Returning true keeps
            // the tree's own drag handling out.
            if (!m_converting && d->mimeData()->hasUrls())
                d->acceptProposedAction();
            else
                d->ignore();
            return true;
        }
        break;
    case QEvent::Drop:
        if (watched == LstView_Contents->viewport()) {
            auto* d = static_cast<QDropEvent*>(e);
            QStringList paths;
            for (const QUrl& url : d->mimeData()->urls())
                if (url.isLocalFile())
                    paths << url.toLocalFile();
            // Only local files are kept; other URLs are dropped without a message.
            d->acceptProposedAction();
            // The drop's messages wait for the user; the drag source must not wait for them.
            QTimer::singleShot(0, this, [this, paths] { dropFiles(paths); });
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, e);
}

// --- Adding and removing -------------------------------------------------------------------

void Frm_ImgConverter::Cmd_Add_Click()
{
    if (m_converting)
        return;
    // m_waiting is raised before the picker opens, so a close request while it is open is refused
    // by closeEvent.
    ++m_waiting;
    const auto done = qScopeGuard([this] { --m_waiting; });
    const QStringList files =
        prompter().openFiles(QStringLiteral("Add Image(s) in List"), Opts.ImgConvDir,
                             QStringLiteral("Compatible Image Files (*.jpg *.bmp *.gif)"), true);
    if (!files.isEmpty())
        AddImages(files);
}

void Frm_ImgConverter::dropFiles(const QStringList& paths)
{
    if (m_converting)
        return;
    ++m_waiting;
    const auto done = qScopeGuard([this] { --m_waiting; });
    QStringList checked;
    for (const QString& p : paths)
        if (!QFileInfo(p).isDir() && CheckFile(p, true) == FileOk)
            checked << p;
    AddImages(checked);
}

void Frm_ImgConverter::AddImages(const QStringList& paths)
{
    ++m_waiting;
    const auto done = qScopeGuard([this] { --m_waiting; });
    bool added = false;
    for (const QString& path : paths) {
        // A path that is not convertible or not FileOk is skipped without a message.
        if (!IsConvertibleImage(path) || CheckFile(path, true) != FileOk)
            continue;
        // The selection is cleared for every path that passes the checks, duplicates included, so
        // after the loop only the row chosen below is selected.
        LstView_Contents->clearSelection();
        if (rowOfPath(path))
            continue;
        const QSize size = MeasureImage(path);
        if (!size.isValid()) {
            prompter().message(QStringLiteral("The file %1 could not be read as an image.")
                                   .arg(VisibleText(GetFileName(path))),
                               MsgIcon::Exclamation, MsgButtons::Ok);
            continue;
        }
        // Sorting is off while the row is inserted and then set from the options again, which
        // re-sorts the whole list when sorting is enabled.
        LstView_Contents->setSortingEnabled(false);
        auto* row = new QTreeWidgetItem;
        // Shown visibly, so that no name can hide or turn round; the path itself is kept apart.
        row->setText(ColFile, VisibleText(GetFileName(path)));
        row->setText(ColSize, GroupedNumber(QFileInfo(path).size()));
        row->setText(ColType, ImageTypeText(path));
        row->setText(ColConvSize, GroupedNumber(ConvertedBmpSize(size.width(), size.height())));
        row->setText(ColPath, VisibleText(path));
        row->setData(ColPath, Qt::UserRole, path);
        for (int c : {ColSize, ColConvSize})
            row->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        LstView_Contents->addTopLevelItem(row);
        LstView_Contents->setSortingEnabled(Opts.SortConLists);
        added = true;
    }
    const int count = LstView_Contents->topLevelItemCount();
    // "last" is the last row in the list's current order; after a sort it need not be a row just
    // added. The blocker stops currentItemChanged from previewing, so the row is decoded only
    // once, by the explicit call below.
    if (added && count > 0) {
        QTreeWidgetItem* last = LstView_Contents->topLevelItem(count - 1);
        {
            const QSignalBlocker block(LstView_Contents);
            LstView_Contents->setCurrentItem(last);
        }
        last->setSelected(true);
        LstView_Contents_ItemClick(last);
    }
    UpdateListButtons();
}

void Frm_ImgConverter::Cmd_RemoveSelected_Click()
{
    if (m_converting)
        return;
    const QString shown =
        LstView_Contents->currentItem() ? rowSource(LstView_Contents->currentItem()) : QString();
    // Walking backwards keeps the indices of rows not yet visited from shifting as selected rows
    // are taken out.
    for (int i = LstView_Contents->topLevelItemCount() - 1; i >= 0; --i)
        if (LstView_Contents->topLevelItem(i)->isSelected())
            delete LstView_Contents->takeTopLevelItem(i);
    LstView_Contents->setSortingEnabled(Opts.SortConLists);
    // The preview shows no picture that has left the list.
    if (!shown.isEmpty() && !rowOfPath(shown))
        ClearPreview();
    UpdateListButtons();
}

void Frm_ImgConverter::UpdateListButtons()
{
    // Convert and Remove need at least one row and no conversion under way. Add is handled only by
    // EnableWindowButtons.
    const bool rows = LstView_Contents->topLevelItemCount() > 0;
    Cmd_Convert->setEnabled(rows && !m_converting);
    Cmd_RemoveSelected->setEnabled(rows && !m_converting);
}

void Frm_ImgConverter::EnableWindowButtons(bool enable)
{
    for (QPushButton* b : {Cmd_Add, Cmd_Convert, Cmd_RemoveSelected})
        b->setEnabled(enable);
}

// --- Preview -------------------------------------------------------------------------------

void Frm_ImgConverter::LstView_Contents_ItemClick(QTreeWidgetItem* item)
{
    if (!item)
        return;
    const QString path = rowSource(item);
    if (CheckFile(path) != FileOk)
        return;
    QImage picture;
    if (DecodeImage(path, picture) != DecodeStatus::Ok)
        return;
    m_picture = std::move(picture);
    m_picturePath = path;
    m_pictureStamp = fileStamp(path);
    const QSize box = Pic_Source->size();
    // Take a 500×200 picture in the 300×300 box. spanX is 200, so the horizontal range becomes 0
    // to 215 and that bar is enabled. spanY is -100, so the vertical range stays 0 and that bar is
    // disabled.
    const int spanX = m_picture.width() - box.width();
    const int spanY = m_picture.height() - box.height();
    {
        // The signals are blocked so that resetting the values and ranges does not call
        // DrawPreview halfway through; it is called once at the end.
        const QSignalBlocker bh(HScrl_Img), bv(VScrl_Img);
        HScrl_Img->setValue(0);
        VScrl_Img->setValue(0);
        HScrl_Img->setRange(0, spanX > 0 ? spanX + kScrollSlack : 0);
        VScrl_Img->setRange(0, spanY > 0 ? spanY + kScrollSlack : 0);
        HScrl_Img->setPageStep(box.width());
        VScrl_Img->setPageStep(box.height());
    }
    HScrl_Img->setEnabled(spanX > 0);
    VScrl_Img->setEnabled(spanY > 0);
    Cmd_ImgRPos->setEnabled(true);
    DrawPreview();
}

void Frm_ImgConverter::DrawPreview()
{
    if (m_picture.isNull())
        return;
    // The origin is kept no further than the picture's right and bottom edges.
    const int x = qMin(HScrl_Img->value(), m_picture.width());
    const int y = qMin(VScrl_Img->value(), m_picture.height());
    static_cast<PreviewSurface*>(Pic_Source)->setOrigin(QPoint(x, y));
}

void Frm_ImgConverter::Cmd_ImgRPos_Click()
{
    HScrl_Img->setValue(0);
    VScrl_Img->setValue(0);
    DrawPreview();
}

void Frm_ImgConverter::ClearPreview()
{
    m_picture = QImage();
    m_picturePath.clear();
    // The image is already null here, so the surface paints only the Base fill.
    static_cast<PreviewSurface*>(Pic_Source)->setOrigin(QPoint());
    for (QScrollBar* bar : {HScrl_Img, VScrl_Img}) {
        const QSignalBlocker block(bar);
        bar->setValue(0);
        bar->setRange(0, 0);
        bar->setEnabled(false);
    }
    Cmd_ImgRPos->setEnabled(false);
}

// --- Converting ----------------------------------------------------------------------------

void Frm_ImgConverter::SetConvStatus(const QString& text)
{
    Lbl_Status->setText(text);
    // processEvents repaints the label during the long loop, but it also lets clicks, keys and
    // closes run now. This is why those handlers check m_converting and m_waiting.
    QCoreApplication::processEvents();
}

bool Frm_ImgConverter::ResolveConflict(const QString& folder, QString& name, QString& target)
{
    // The enum values are the buttons' positions in the list below, which is how the choice is
    // read.
    enum { AutoRenameButton, RenameButton, OverwriteButton, SkipButton };
    const int choice = prompter().customBox(
        programTitle(),
        QStringLiteral("A file with the same name %1 already exists...\r\nWhat would you like to do?")
            .arg(VisibleText(name)),
        {{1, QStringLiteral("A&uto Rename")},
         {0, QStringLiteral("&Rename")},
         {0, QStringLiteral("&Overwrite")},
         {2, QStringLiteral("&Skip")}},
        MsgIcon::Question, nullptr, false);
    // A name counts as taken when folder + "/" + name already exists; AutoRename is given this
    // test.
    auto taken = [&folder](const QString& n) { return QFileInfo::exists(folder + QLatin1Char('/') + n); };
    switch (choice) {
    case AutoRenameButton:
        name = AutoRename(name, taken);
        break;
    case RenameButton: {
        const QString first = name;
        for (;;) {
            const std::optional<QString> answer =
                prompter().input(QStringLiteral("Rename of the file ") + VisibleText(first),
                                 QStringLiteral("Please enter a new file name..."), name, false);
            if (!answer || answer->isEmpty())
                return false;
            // A name, not a path: the bitmap lands in the chosen folder.
            const bool plainName = !answer->contains(QLatin1Char('/')) && *answer != QLatin1String(".") &&
                                   *answer != QLatin1String("..");
            if (!plainName)
                continue;
            name = *answer;
            if (!taken(name))
                break;
        }
        break;
    }
    case OverwriteButton:
        break;
    default:
        return false;
    }
    // For Overwrite, the name is unchanged, so the target is the existing file's path.
    target = folder + QLatin1Char('/') + name;
    return true;
}

bool Frm_ImgConverter::ConvertOne(const QString& source, const QString& target, const QString& firstName)
{
    auto fail = [](const QString& text) {
        prompter().message(text, MsgIcon::Exclamation, MsgButtons::Ok);
        return false;
    };
    SetConvStatus(QStringLiteral("Loading file ") + firstName);
    QImage picture;
    QString why;
    // The previewed picture is not decoded a second time while its file is unchanged.
    const bool previewed =
        !m_picture.isNull() && source == m_picturePath && fileStamp(source) == m_pictureStamp;
    // A QImage copy is implicitly shared, so reusing the preview copies no pixels.
    switch (previewed ? (picture = m_picture, DecodeStatus::Ok) : DecodeImage(source, picture, &why)) {
    case DecodeStatus::Ok:
        break;
    case DecodeStatus::TooLarge:
        SetConvStatus(QStringLiteral("Unable to Convert the Image due to it's Size."));
        return fail(QStringLiteral("The Image you are trying to Convert is too big for this process."));
    case DecodeStatus::Unreadable:
        return fail(QStringLiteral("There was an error while Loading the file ") + firstName +
                    (why.isEmpty() ? QString() : QStringLiteral("\r\n") + why));
    }

    SetConvStatus(QStringLiteral("Creating Bmp for the file ") + firstName);
    BmpHeader header;
    PixelBuffer pixels;
    qint32 pad = 0;
    // A result of 0 means success; 1 and any other nonzero value get different messages below.
    const quint8 made = PictureToBmp(picture, header, pixels, pad);
    if (made == 1)
        return fail(QStringLiteral("There was an error while Creating the BMP for the file ") + firstName);

    SetConvStatus(QStringLiteral("Saving to Bmp the file ") + firstName);
    if (made != 0)
        return fail(QStringLiteral("There was an error while Copying From DC to BMP for the file ") +
                    firstName);
    // The decoded picture is released before the bitmap is written.
    picture = QImage();

    SetConvStatus(QStringLiteral("Saving in Bmp the file ") + firstName);
    if (SaveBmp(target, header, pixels) != 0)
        return fail(QStringLiteral("There was an error while Saving the BMP for the file ") + firstName);
    return true;
}

void Frm_ImgConverter::Cmd_Convert_Click()
{
    if (m_converting)
        return;
    m_converting = true;
    m_abortRequest = false;
    ++m_waiting;
    EnableWindowButtons(false);
    // Every way out (a cancelled picker, an abort, an error) leaves the window usable again.
    const auto cleanUp = qScopeGuard([this] {
        m_converting = false;
        --m_waiting;
        EnableWindowButtons(true);
        ClearPreview();
        UpdateListButtons();
    });

    // An empty folder means the picker was cancelled; the guard above still makes the window
    // usable again.
    const QString folder = SelectFolder(
        this, QStringLiteral("Please select a Folder to Place the Converted Images"), Opts.ImgConvdDir);
    if (folder.isEmpty())
        return;

    try {
        // The rows are found again by their path after every wait: the list may be re-sorted
        // meanwhile.
        const QStringList paths = rowPaths();
        // The snapshot is walked from last to first. Each path is looked up again because boxes
        // and processEvents can re-sort or remove rows in between.
        for (qsizetype i = paths.size() - 1; i >= 0; --i) {
            const QString& source = paths[i];
            if (const QTreeWidgetItem* row = rowOfPath(source)) {
                QString name = ConvertedBmpName(GetFileName(rowSource(row)));
                const QString shownName = VisibleText(name);
                QString target = folder + QLatin1Char('/') + name;
                SetConvStatus(QStringLiteral("Converting file ") + shownName);
                // If the target exists, ResolveConflict decides. A false answer skips this file,
                // and its row stays in the list.
                const bool write = !QFileInfo::exists(target) || ResolveConflict(folder, name, target);
                if (write) {
                    if (ConvertOne(source, target, shownName)) {
                        SetConvStatus(QStringLiteral("File ") + shownName +
                                      QStringLiteral(" was converted and saved successfully."));
                        // Only a converted row is removed. Rows that failed or were skipped remain
                        // for another try, and ClearPreview in the guard empties the preview.
                        delete rowOfPath(source);
                    } else {
                        SetConvStatus(QStringLiteral("Unable to convert and (or) save the file ") +
                                      shownName);
                    }
                }
            }
            // The request is checked after each path, so an Escape or close during a row takes
            // effect once that row is done. Answering No goes on with the next path.
            if (m_abortRequest) {
                m_abortRequest = false;
                if (prompter().message(
                        QStringLiteral("You are about to Abort the current Operation, Are you Sure?"),
                        MsgIcon::Question, MsgButtons::YesNo) == MsgAnswer::Yes) {
                    Lbl_Status->setText(QStringLiteral("Conversion was Aborted by the User."));
                    return;
                }
            }
        }
        // This message appears even when some files were skipped or failed; only the rows left in
        // the list show them.
        Lbl_Status->setText(QStringLiteral("Conversion of the Image files is complete."));
    } catch (const std::exception& e) {
        const QString what = QString::fromLocal8Bit(e.what());
        Lbl_Status->setText(QStringLiteral("Unable to Convert the Image(s). Error (0) ") + what);
        ReportError(QStringLiteral("Error while Converting Image to Bmp"), QString(), what, 0, false, false,
                    this);
    }
}

// --- Keys and closing ----------------------------------------------------------------------

void Frm_ImgConverter::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        Form_KeyDown(Qt::Key_Escape);
        return;
    }
    QWidget::keyPressEvent(e);
}

void Frm_ImgConverter::Form_KeyDown(int key)
{
    if (key != Qt::Key_Escape)
        return;
    if (m_converting)
        m_abortRequest = true; // looked at after the current row
    else
        close();
}

void Frm_ImgConverter::closeEvent(QCloseEvent* e)
{
    // A handler waiting for a box or a dialog runs on this window: it must not go away under
    // it. A close while converting asks for the abort instead.
    if (m_waiting > 0 || m_closeAsked) {
        if (m_converting)
            m_abortRequest = true;
        e->ignore();
        return;
    }
    if (LstView_Contents->topLevelItemCount() > 0) {
        m_closeAsked = true;
        const MsgAnswer answer = prompter().message(
            QStringLiteral(
                "The List is not empty, this means that one or more Image file(s), have not been "
                "Converted yet.\r\nClosing the Image Converter, will result in loosing the list. Would "
                "you still like to Proceed?"),
            MsgIcon::Question, MsgButtons::YesNo);
        m_closeAsked = false;
        if (answer != MsgAnswer::Yes) {
            e->ignore();
            return;
        }
    }
    e->accept();
    if (m_host) {
        // After an accepted close, the host shows the wizard if it is loaded, and the main window
        // otherwise.
        if (m_host->wizardLoaded())
            m_host->showWizard();
        else
            m_host->showMainWindow();
    }
}

} // namespace tvl
