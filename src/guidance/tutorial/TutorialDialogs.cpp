/*
 * Builds the encoded helper commands that steer the tutorial's helper through dialogs, plus an
 * event filter that readies dialogs for it. keys and mouse fill a HelperCommand aimed at a window
 * caption, and encode turns a list of them into strings with EncodeHelperCommand, keeping their
 * order. Places inside dialogs come from measure, which lays out an off-screen instance of the
 * dialog and returns a widget's centre as a negative offset from the lower right corner. The
 * results for the file dialog, folder picker and popup are cached in function statics on first
 * use, so that first call must happen where widgets can be built. HelperDialogPreparer filters
 * every application event for as long as it exists.
 */
#include "TutorialDialogs.h"

#include "Frm_BrowseFolder.h"
#include "HelperCommandLine.h"
#include "KeyNotation.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

namespace tvl {

namespace {

// Fields 6 and 7 of keystroke commands and of the move onto the calculation prompt.
constexpr int kKeyMoveDelay = 1;
constexpr int kKeyMoveStep = 5;

// Kind "k": the action is notation text, so any literal text in it must already have gone through
// EscapeKeyText. X and Y keep HelperCommand's own initial values.
HelperCommand keys(const QString& caption, const QString& notation, int waitMs)
{
    HelperCommand c;
    c.Kind = QStringLiteral("k");
    c.Target = caption;
    c.Action = notation;
    c.MoveDelay = kKeyMoveDelay;
    c.MoveStep = kKeyMoveStep;
    c.Wait = waitMs;
    return c;
}

// Kind "m": the action is a short code as used below: "mm" moves, "lc" left clicks and "rc" right
// clicks.
HelperCommand mouse(const QString& caption, HelperOffset at, const char* action, int moveDelay, int moveStep,
                    int waitMs)
{
    HelperCommand c;
    c.Kind = QStringLiteral("m");
    c.Target = caption;
    c.X = at.X;
    c.Y = at.Y;
    c.Action = QString::fromLatin1(action);
    c.MoveDelay = moveDelay;
    c.MoveStep = moveStep;
    c.Wait = waitMs;
    return c;
}

QStringList encode(std::initializer_list<HelperCommand> commands)
{
    QStringList out;
    for (const HelperCommand& c : commands)
        out << EncodeHelperCommand(c);
    return out;
}

// The offset of a widget's centre from the lower right corner of its window, the window laid
// out without appearing on the screen.
HelperOffset measure(QWidget& window, QWidget* target)
{
    // With no target the result is {0, 0}, which under the edge rule is the lower right corner
    // itself.
    if (!target)
        return {};
    // WA_DontShowOnScreen lets show() run the layout and give real geometry with nothing visible.
    // For example, a 400×300 window with the button centre at (350, 280) gives (-50, -20).
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    const QPoint c = target->mapTo(&window, target->rect().center());
    const HelperOffset at{c.x() - window.width(), c.y() - window.height()};
    window.hide();
    // 0 would name the far edge itself: stay a pixel inside.
    return {qMin(at.X, -1), qMin(at.Y, -1)};
}

// The accept button from the lower right corner, and the file-name box from the lower left.
struct FileDialogPlaces {
    HelperOffset accept;
    HelperOffset nameBox;
};

// The non-native dialog has child widgets that can be found by the object names "buttonBox" and
// "fileNameEdit". If either is missing, that offset stays {0, 0}.
FileDialogPlaces measureFileDialog(FileDialogMode mode)
{
    QFileDialog dialog(nullptr, QStringLiteral("measure"), QDir::tempPath());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    const bool save = mode == FileDialogMode::Save;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    auto* box = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QPushButton* accept = box ? box->button(save ? QDialogButtonBox::Save : QDialogButtonBox::Open) : nullptr;
    auto* name = dialog.findChild<QWidget*>(QStringLiteral("fileNameEdit"));
    FileDialogPlaces at;
    at.accept = measure(dialog, accept);
    if (name) {
        const HelperOffset fromRight = measure(dialog, name);
        // From the left edge: the box is wide, so a point near its start is inside it whatever
        // the dialog's width.
        const QPoint left = name->mapTo(&dialog, QPoint(qMin(40, name->width() / 2), name->height() / 2));
        // X is positive, measured from the left edge and at least 1. Y reuses the negative offset
        // from the bottom. For example, a box at x 80 and 300 wide gives the point 40 in, so x is
        // 120.
        at.nameBox = {qMax(left.x(), 1), fromRight.Y};
    }
    return at;
}

const FileDialogPlaces& places(FileDialogMode mode)
{
    // The layout depends only on the style and the font, which stay for the program's life.
    static const FileDialogPlaces open = measureFileDialog(FileDialogMode::Open);
    // The first call in either mode measures both dialogs.
    static const FileDialogPlaces save = measureFileDialog(FileDialogMode::Save);
    return mode == FileDialogMode::Save ? save : open;
}

} // namespace

HelperOffset FileDialogAcceptOffset(FileDialogMode mode)
{
    return places(mode).accept;
}

HelperOffset FileDialogNameBoxOffset(FileDialogMode mode)
{
    return places(mode).nameBox;
}

HelperOffset BrowseForFolderOkOffset()
{
    static const HelperOffset ok = [] {
        // Built with no caption, starting in the temporary folder, only so that its OK button can
        // be measured.
        Frm_BrowseFolder picker(QString(), QDir::tempPath(), false);
        return measure(picker, picker.Cmd_Ok);
    }();
    return ok;
}

QPoint PopupFirstItemOffset()
{
    // A throwaway menu with entries shaped like the real popup's, sized without being shown. The
    // entry geometry is relative to the menu's top left corner: an entry at (4, 4, 120, 24) gives
    // (28, 15).
    static const QPoint at = [] {
        QMenu menu;
        QAction* first = menu.addAction(QStringLiteral("&Select All"));
        menu.addAction(QStringLiteral("&Extract"));
        menu.ensurePolished();
        menu.adjustSize();
        const QRect r = menu.actionGeometry(first);
        // Well inside the entry, short of its text's end.
        return QPoint(r.left() + qMin(24, r.width() / 2), r.center().y());
    }();
    return at;
}

// {"a.png", "b.png"} gives "a.png" and "b.png", each in double quotes, joined by one blank.
QString QuotedFileNames(const QStringList& files)
{
    QStringList quoted;
    for (const QString& f : files)
        quoted << QLatin1Char('"') + f + QLatin1Char('"');
    return quoted.join(QLatin1Char(' '));
}

QStringList FileDialogCommands(const QString& caption, const QString& folder, const QString& file,
                               int moveDelay, int moveStep, int fileWaitMs, FileDialogMode mode)
{
    return FileDialogCommands(caption, folder, QStringList{file}, moveDelay, moveStep, fileWaitMs, mode);
}

QStringList FileDialogCommands(const QString& caption, const QString& folder, const QStringList& files,
                               int moveDelay, int moveStep, int fileWaitMs, FileDialogMode mode)
{
    // cleanPath drops a trailing separator and resolves "..", then exactly one "/" is added:
    // "/tmp/x/../y/" becomes "/tmp/y/".
    const QString dir = QDir::cleanPath(folder) + QLatin1Char('/');
    QStringList paths;
    for (const QString& f : files)
        paths << dir + f;
    // One name as it is; several in quotes, which is how the dialog takes more than one.
    const QString text = paths.size() == 1 ? paths.first() : QuotedFileNames(paths);
    const HelperOffset accept = FileDialogAcceptOffset(mode);
    // The pointer comes to rest on the accept button before the keys are sent. "^a" selects the
    // box's old text, and the path is escaped so that a "+" or "~" in it types itself. "{enter}"
    // works in lower case because named keys are looked up in upper case.
    return encode(
        {mouse(caption, FileDialogNameBoxOffset(mode), "mm", moveDelay, moveStep, 200),
         mouse(caption, accept, "mm", moveDelay, moveStep, 500),
         keys(caption, QStringLiteral("^a") + EscapeKeyText(text) + QStringLiteral("{enter}"), fileWaitMs)});
}

QStringList AddContentsCommands(const QString& folder, const QStringList& files, int moveDelay, int moveStep)
{
    // Uses the default wait after typing and the Open dialog's layout.
    return FileDialogCommands(kCaptionAddContents, folder, files, moveDelay, moveStep);
}

QStringList BrowseForFolderOkCommands(int moveDelay, int moveStep)
{
    const HelperOffset ok = BrowseForFolderOkOffset();
    // The same place twice: a move, then a left click with a longer wait after it.
    return encode({mouse(kCaptionBrowseForFolder, ok, "mm", moveDelay, moveStep, 900),
                   mouse(kCaptionBrowseForFolder, ok, "lc", moveDelay, moveStep, 3000)});
}

QStringList CalculatePromptCommands()
{
    // Positive values count from the left and top edges, so this is 50 px into the dialog.
    const HelperOffset inside{50, 50};
    return encode({mouse(kCaptionCalculatePrompt, inside, "mm", kKeyMoveDelay, kKeyMoveStep, 200),
                   keys(kCaptionCalculatePrompt, QStringLiteral("%C"), 500)});
}

// Aimed at a window id written as a decimal number rather than a caption. The click point is kept
// at 1 or more so the edge rule reads it from the left and top. For example, (200, 150) with an
// item offset of (28, 15) puts the entry at (228, 165).
QStringList PopupFirstItemCommands(quint64 windowId, int x, int y, int moveDelay, int moveStep)
{
    const QString id = QString::number(windowId);
    auto at = [&](HelperOffset o, const char* action, int waitMs) {
        HelperCommand c = mouse(id, o, action, moveDelay, moveStep, waitMs);
        c.ByCaption = false;
        return c;
    };
    const HelperOffset click{qMax(x, 1), qMax(y, 1)};
    const QPoint item = PopupFirstItemOffset();
    const HelperOffset entry{click.X + item.x(), click.Y + item.y()};
    return encode({at(click, "mm", 500), at(click, "rc", 2000), at(entry, "mm", 500), at(entry, "lc", 2000)});
}

// Installs on qApp, so a QApplication must exist; the filter then sees the events of every object.
HelperDialogPreparer::HelperDialogPreparer(QWidget* except) : m_except(except)
{
    qApp->installEventFilter(this);
}

HelperDialogPreparer::~HelperDialogPreparer()
{
    qApp->removeEventFilter(this);
}

// Always returns false, so the Show event goes on as usual. Only top-level dialogs and windows
// that can take the focus, and that are not m_except, are touched. If the excepted window is
// deleted, m_except becomes null and matches nothing.
bool HelperDialogPreparer::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() != QEvent::Show || !watched->isWidgetType())
        return false;
    auto* w = static_cast<QWidget*>(watched);
    const Qt::WindowType type = w->windowType();
    if (!w->isWindow() || w == m_except || (type != Qt::Dialog && type != Qt::Window) ||
        w->testAttribute(Qt::WA_ShowWithoutActivating) || (w->windowFlags() & Qt::WindowDoesNotAcceptFocus))
        return false;
    if (qobject_cast<QFileDialog*>(w))
        for (QLineEdit* edit : w->findChildren<QLineEdit*>())
            edit->setCompleter(nullptr);
    QPointer<QWidget> guard(w);
    // Posted with w as its context, so it runs from the event loop after showing is complete and
    // is dropped if w is destroyed first. The guard also skips a window that was hidden again.
    QTimer::singleShot(0, w, [guard] {
        if (guard && guard->isVisible()) {
            guard->raise();
            guard->activateWindow();
        }
    });
    return false;
}

} // namespace tvl
