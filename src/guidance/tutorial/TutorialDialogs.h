#pragma once

#include <QLatin1StringView>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// The helper commands with which the tutorial answers the modal dialogs its lessons open. The
// helper finds each dialog by its caption, so the captions here are the dialogs' own titles.
// Where a command points into a dialog, the place comes from the program's real dialogs as
// they are laid out here (a dialog built the same way and measured), and wherever a keystroke
// does the same job without depending on the layout (typing a folder, the file names, Alt+C)
// the commands use the keystroke.

namespace tvl {

inline constexpr QLatin1StringView kCaptionAddImages{"Add Image(s) in List"};
inline constexpr QLatin1StringView kCaptionBrowseForFolder{"Browse For Folder"};
inline constexpr QLatin1StringView kCaptionLoadKeyImage{"Load Key Image"};
inline constexpr QLatin1StringView kCaptionLoadEncryptedImage{"Load Encrypted Image"};
inline constexpr QLatin1StringView kCaptionSelectKeyFile{"Select a Key File"};
inline constexpr QLatin1StringView kCaptionAddContents{"Add File(s) in Contents"};
inline constexpr QLatin1StringView kCaptionSaveEncryptedImage{"Save Encrypted Image"};
inline constexpr QLatin1StringView kCaptionSaveSession{"Save Session"};
inline constexpr QLatin1StringView kCaptionLoadSession{"Load Session"};
inline constexpr QLatin1StringView kCaptionCalculatePrompt{"Tarvelon"};

// An offset in the helper's edge rule: x > 0 from the dialog's left edge, otherwise added to
// its right edge; the same for y with the top and bottom edges.
struct HelperOffset {
    int X = 0;
    int Y = 0;
    bool operator==(const HelperOffset&) const = default;
};

enum class FileDialogMode { Open, Save };

// The centre of the accept button (Open or Save) of the program's file dialog, from the
// dialog's lower right corner. The button keeps its distance from that corner whatever the
// dialog's size, so a dialog built as the program builds it and measured gives the place.
HelperOffset FileDialogAcceptOffset(FileDialogMode mode);
// A point in the dialog's file-name box, from its lower left corner.
HelperOffset FileDialogNameBoxOffset(FileDialogMode mode);
// The centre of OK in "Browse For Folder", from its lower right corner.
HelperOffset BrowseForFolderOkOffset();
// The first entry of a popup menu, from the point where the menu was opened.
QPoint PopupFirstItemOffset();

// The commands for a file dialog: a move onto the name box and on to the accept button, then
// the full path typed over whatever the box held, and Enter, which the accept button answers.
// The keys go to the window under the pointer when no window manager gives the dialog the
// focus. Neither a folder typed first with Enter to go there nor a click on the button is
// used: typing opens the box's completion list, which takes a click or an early Enter for
// itself. folder is a full path, file a name in it (an open dialog needs the name with its
// extension, "tutorial session 1.tvls"; a save dialog may leave that to the program); several
// names are typed each in double quotes. Texts are escaped for the helper, so any path may be
// given.
QStringList FileDialogCommands(const QString& caption, const QString& folder, const QString& file,
                               int moveDelay, int moveStep, int fileWaitMs = 500,
                               FileDialogMode mode = FileDialogMode::Open);
QStringList FileDialogCommands(const QString& caption, const QString& folder, const QStringList& files,
                               int moveDelay, int moveStep, int fileWaitMs = 500,
                               FileDialogMode mode = FileDialogMode::Open);

// "Add File(s) in Contents" selecting the given files of folder (typed as quoted names).
QStringList AddContentsCommands(const QString& folder, const QStringList& files, int moveDelay, int moveStep);

// Several names as one file-name text: each in double quotes, separated by blanks.
QString QuotedFileNames(const QStringList& files);

// A move onto "Browse For Folder"'s OK and a click on it (the folder the picker starts in is
// taken): after the converter's Convert and the main window's extract button.
QStringList BrowseForFolderOkCommands(int moveDelay, int moveStep);

// The options dialog's question "Tarvelon" after the stegosystem changed: a move onto the box
// and Alt+C, its calculate button's access key.
QStringList CalculatePromptCommands();

// A right click at (x, y) of the window with the given id (the main window), then a move to
// the popup menu's first entry and a click on it: the encrypted contents' "Select All".
QStringList PopupFirstItemCommands(quint64 windowId, int x, int y, int moveDelay, int moveStep);

// While a lesson plays, every dialog that appears is made ready for the helper, which types
// into whatever window has the keyboard focus: the dialog is raised and given the focus (no
// window manager may be there to do it, and one that is may hold back a window that appears
// without the user's own input), and a file dialog's name box loses its completion list, whose
// popup would otherwise open under the typed path at a moment that depends on how fast the
// folder is read, and take the Enter that should accept the dialog for itself. Watches the
// whole application while it lives.
class HelperDialogPreparer final : public QObject {
public:
    // except: a window of the lesson's own that is left alone.
    explicit HelperDialogPreparer(QWidget* except = nullptr);
    ~HelperDialogPreparer() override;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QPointer<QWidget> m_except;
};

} // namespace tvl
