#pragma once

#include <QRect>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

class QWidget;

namespace tvl {

// What a lesson points at. Each is found at run time from the real widget (a toolbar action's
// button, a combo item, a tree node, a list row), so the pointer lands on it whatever the
// layout, the style or the fonts.
enum class LessonTarget : quint8 {
    ToolbarImageConverter,
    ToolbarOptions,
    ToolbarPreview,
    ToolbarSaveSession,
    ToolbarLoadSession,
    ConverterAdd,
    ConverterConvert,
    ConverterClose,
    KeyImgLoad,
    EncImgLoad,
    OptionsStegosystemNode,
    OptionsEncryptionNode,
    OptionsPresetsButton,
    OptionsPresetMaxPerformance, // the item of the opened preset list
    OptionsPresetBalanced,
    OptionsBrowseKeyFile,
    OptionsOk,
    CalcSpace,
    AddContents,
    KeyBox,
    Encrypt,
    Decrypt,
    EncImgSave,
    SaveContents,
    EncryptedList,          // the first row of the encrypted-contents list
    EncryptedListSelectAll, // "Select All" of that list's open menu
    EncryptedRow1,          // rows 1 and 2 (0-based) of that list
    EncryptedRow2,
    RemoveSelected, // the remove button of the encrypted-contents list
};
inline constexpr int kLessonTargetCount = int(LessonTarget::RemoveSelected) + 1;

// What an Until block waits for.
enum class LessonCondition : quint8 {
    ConverterLoaded,
    ConverterHasRows,
    Calculated,
    Encrypted,
    Decrypted,
    SessionLoaded, // SessionfPath is not empty
    OptionsOpen,   // the options window is shown
};

// The main-window values the lessons clear right before the click whose result they wait for.
enum class LessonFlag : quint8 { Encrypted, Decrypted, SessionPath };

// What the tutorial needs of the main window; the main window implements it, tests fake it.
class TutorialHost {
public:
    virtual ~TutorialHost() = default;

    virtual QWidget* mainWindow() const = 0;
    // Shows the main window in front (normal state when minimized).
    virtual void showMainWindow() = 0;

    // Asks the New Session questions (unsaved image, unsaved session); false when the user
    // kept what there is. Then empties the main window.
    virtual bool askNewSession() = 0;
    // Empties the main window without a question (the lesson's own work is thrown away).
    virtual void newSession() = 0;
    virtual void setInTutorial(bool on) = 0;
    // True while an operation or an image load runs.
    virtual bool isBusy() const = 0;

    // The string-key box: masking and text.
    virtual void setKeyMasked(bool masked) = 0;
    virtual void setKeyText(const QString& text) = 0;

    virtual bool condition(LessonCondition c) const = 0;
    virtual void clearFlag(LessonFlag f) = 0;

    // The screen rectangle of a target, in the screen's own pixels (those of the X server and
    // the pointer, which a scaled screen makes differ from Qt's); nothing when it is not there
    // (its window not open).
    virtual std::optional<QRect> targetRect(LessonTarget t) = 0;
    // Brings a target into view (scrolls a list to its row) before it is pointed at.
    virtual void revealTarget(LessonTarget t) = 0;
    // The window on the screen that holds a target (the main window, a tool window, an open
    // list or menu): it is brought to the front before the pointer goes there, and a click
    // goes out only when it reaches it. Null when it is not open, or for a host without
    // windows of its own.
    virtual QWidget* targetWindow(LessonTarget t)
    {
        Q_UNUSED(t);
        return nullptr;
    }

    // The options window's preview animation and preset list.
    virtual void setOptionsPreviewRunning(bool on) = 0;
    virtual void setOptionsPreset(int index) = 0;
    // Selects exactly these rows of the encrypted-contents list.
    virtual void selectEncryptedRows(const QList<int>& rows) = 0;
    // Every row of that list selected, as its menu's "Select All" does; an open menu closes.
    virtual void selectAllEncryptedRows() = 0;
    // Closes the image converter (its close box).
    virtual void closeConverter() = 0;
    // The tool windows open now (the image converter), so that a lesson given back can close
    // those it opened and leave the user's.
    virtual QList<QWidget*> toolWindows() const = 0;
    // Closes one of them without its questions: what it holds is the lesson's.
    virtual void closeToolWindow(QWidget* w) = 0;

    // The options were put back after a lesson: the main window shows them again (key
    // masking, sorting, assistant) and drops windows the lesson left open on them.
    virtual void optionsRestored() = 0;
};

} // namespace tvl
