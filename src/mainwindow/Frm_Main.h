#pragma once

#include "MainControls.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>

// The widget classes are declared in MainControls.h.
class QCloseEvent;
class QTreeWidgetItem;

namespace tvl {

class AgentControl;
struct CommandLineFailures;
class ContentsModel;
class MainAssistantHost;
class clsZip;
class MainOptionsHost;
class MainToolsHost;
class MainWelcomeHost;
class MainWizardHost;
class MainTutorialHost;
class clsCRC;
class HandOverQueue;
class SingleInstance;

// Program-wide working paths and texts, set once by the main window's start-up.
extern QString HelpFile;
extern QString ProductTitle;
extern QString BuildVersion;
extern QString TempDir;      // ends with "/"
extern QString DecryptedDir; // ends with "/"
extern QString FeedDataPath;
extern QString PlaceDataPath;
extern QString PlaceData2Path;
extern QString RecentFilesPath;

// Sets the working paths (idempotent; HelpFile only while it is empty).
void InitWorkingPaths();

// Where the controls of the main window go, keyed by control name ("Pic_Img(0)", "Cmd_Add").
struct MainLayout {
    QHash<QString, QRectF> rects;
    QRectF at(const QString& name) const { return rects.value(name); }
};

// Design heights of the docked bars inside the original client area, in pixels.
inline constexpr int kDesignToolbarHeight = 24;
inline constexpr int kDesignStatusBarHeight = 14;
// Smallest client area (central part) the layout is made for.
inline constexpr int kMinCentralWidth = 772;
inline constexpr int kMinCentralHeight = 492 - kDesignToolbarHeight - kDesignStatusBarHeight;

// The layout of the controls for a client area of W x H pixels that includes the docked
// toolbar (top) and status bar (bottom) at their design heights. Pure: no widgets involved.
MainLayout ComputeMainLayout(double W, double H);
// The same layout in the coordinates of the area between the real toolbar and status bar.
MainLayout LayoutForCentralArea(int width, int height);

// Where a window opens: the top-left corner of its frame and the size of the window inside the
// frame (which adds `frame` around it), so that the whole lies inside `room` (the screen without
// its panels). The size shrinks to fit, down to `minimum`; `framePos` is kept where the window
// fits there and pulled in where it does not; without it the window is centred.
struct WindowPlace {
    QPoint framePos;
    QSize size;
};
WindowPlace PlaceWindowInside(const QRect& room, const QSize& size, const QMargins& frame,
                              const QSize& minimum, const std::optional<QPoint>& framePos = std::nullopt);

// The progress text drawn on the bar: "P%    ETL <duration>". tickInterval is the time that
// intervalUnits units of progress took.
QString ProgressText(qint32 max, qint32 previousValue, qint32 count, qint64 tickInterval,
                     qint32 intervalUnits = 1);

class Frm_Main : public QMainWindow, public mw::Controls {
    Q_OBJECT
public:
    explicit Frm_Main(QWidget* parent = nullptr);
    ~Frm_Main() override;

    static Frm_Main* instance();

    // ---- State the window's parts share; other windows reach it through host interfaces ----
    qint64 SelSpace = 0;
    qint64 AvailSpace = 0;
    qint64 UsedSpace = 0;
    qint64 UseableSpace = 0;
    bool Calculated = false;
    bool Decrypted = false;
    bool Encrypted = false;
    QString SessionfPath;
    bool uFlag = false;
    bool InTutorial = false;
    QObject* aRequest = nullptr;
    bool aRequestDone = false;
    clsZip* m_cZ = nullptr;

    // The window's own state, for the tests and the windows that drive it.
    bool abortRequest() const { return AbortRequest; }
    void setAbortRequest(bool on) { AbortRequest = on; }
    bool sessionModified() const { return SessionModified; }
    void setSessionModified(bool on) { SessionModified = on; }
    bool loadingSession() const { return LoadingSession; }
    qint16 zoomLevel(int Index) const { return ZoomLevel[Index]; }
    void setZoomLevel(int Index, qint16 level) { ZoomLevel[Index] = level; }
    struct ProgressStateRec {
        QRect TextRect;
        bool barReady = false;
        qint64 LastTick = 0; // tick count of the previous update (32-bit counter value)
        qint64 TickInterval = 0;
        qint32 CallCount = 0;
        qint32 lastCount = 0;     // the count of the previous update
        qint32 intervalUnits = 1; // units of progress the measured interval covered
    };
    const ProgressStateRec& progressState() const { return ProgressState; }

private:
    // The states the operation lock remembers: the commands the table marks as remembered, by
    // command, and the six view controls of each image pane.
    struct SavedControlStates {
        std::array<bool, kCommandCount> commands{};
        std::array<std::array<bool, 6>, 2> panes{};
    };
    // Private state of the window that several of its parts share.
    bool AbortRequest = false;
    bool SessionModified = false;
    bool LoadingSession = false;
    std::array<qint16, 2> ZoomLevel{10, 10};
    ProgressStateRec ProgressState;
    SavedControlStates SavedCtlStates;
    bool InLayout = false;

public:
    int toolbarImage(Command command) const; // number of the picture the button shows
    // Sets the command's menu item, form button and toolbar button (not its popup twin).
    void setCommandEnabled(Command command, bool enabled);

    // ---- Public procedures ----
    // True from the start to the end of an operation's handler (not only while its lock is
    // held), while an image is loaded, and while a session command or an add asks its
    // questions: anything that would replace the images, the rows or the session, or start
    // another operation, is refused meanwhile.
    bool isBusy() const
    {
        return m_lockHeld || m_busyDepth > 0 || m_sessionDepth > 0 || m_operationDepth > 0;
    }
    // Whether files may be added to list 0 now: also during a calculation or an encryption
    // (the encryption works on the rows it took at its start), never while another add asks
    // its questions, a session is loaded or saved, an image is loaded or a decryption runs.
    bool canAddContents() const;
    // True while an engine operation's scan holds the lock.
    bool lockHeld() const { return m_lockHeld; }
    // isBusy, and when it is, tells the user why the command does nothing now (not under an
    // operation's lock, which disables the commands the user could reach).
    bool refusedWhileBusy();

    void Cmd_KeyImgLoad_Click();
    quint8 LoadKeyImg(const QString& FilePath); // 0 loaded, 1 not loaded
    void Cmd_EncImgLoad_Click();
    int LoadEncImg(const QString& FileName);    // 0 loaded, 1 not loaded
    // Loads an encrypted image chosen without the dialog (a drop, a hand-over): the same
    // questions, checks and follow-ups as the button. True when the image was loaded.
    bool openEncImgFile(const QString& FileName);
    // The same for a key image: a drop on its pane, the command line's "Key Image" answer.
    bool openKeyImgFile(const QString& FilePath);
    // Saves the encrypted image; true only when it was really written.
    virtual bool Cmd_EncImgSave_Click();
    void Cmd_CalcSpace_Click();
    void Cmd_Encrypt_Click();
    void Cmd_Decrypt_Click();

    void pStat(const QString& Value);
    void EnableAllControls(bool Enable);
    void ResetCalculated();
    void LstView_Contents_Click(int Index);
    // The list's buttons are usable exactly when it has rows.
    void setListButtonsEnabled(int Index);
    // Sizes the list's columns to its rows (at the next pass of the event loop).
    void scheduleColumnFit(int Index);
    void fitContentColumns(int Index);
    void UpdateSpaceLabels();

    // Status hints and progress.
    void SetStatusHint(const QString& Text);
    void Tmr_Stat_Timer();
    void UpdateProgress(qint32 Count);
    QString hintFor(QObject* control) const;

    // Control states.
    void LockControls(bool Enable);
    void UpdateCommandStates();

    // Image panes.
    void RedrawImage(int Index);
    void UpdateZoomLabel(int Index);
    void Cmd_ZoomIn_Click(int Index);
    void Cmd_ZoomOut_Click(int Index);
    void Lbl_Zoom_Click(int Index);
    void Cmd_ImgRPos_Click(int Index);
    void mnu_StegoSysPreview_Click();
    void mnu_ViewImgPropsK_Click();
    void mnu_ViewImgPropsE_Click();
    void Pic_Img_MouseUp(int Index, bool RightButton, const QPoint& PosInPane);
    void Pic_Img_OLEDragDrop(int Index, const QStringList& Paths);

    // Layout.
    void Form_Resize();
    // Size of the outer window that leaves the central area at its smallest.
    QSize minimumWindowSize() const;

    // ==== Contents lists, space calculation, encryption, decryption, extraction ====
    // Adds Files[1] to the last element to list 0 (element 0 is ignored). Refused while an
    // operation runs.
    void AddFilesInListTBE(const QStringList& Files);
    void Cmd_Add_Click();
    void Cmd_SelectAll_Click(int Index);
    void Cmd_DeselectAll_Click(int Index);
    void Cmd_RemoveSelected_Click(int Index);
    void mnu_CheckSel_Click();
    void mnu_UncheckSelected_Click();
    void mnu_SelectAll_Click();
    void mnu_UnselectAll_Click();
    void mnu_RemoveSel_Click();
    void mnu_RemainSel_Click();
    void LstView_Contents_ItemClick(int Index);
    void LstView_Contents_ItemCheck(int Index);
    void LstView_Contents_KeyUp(int Index, int KeyCode);
    void LstView_Contents_MouseUp(int Index, bool RightButton, const QPoint& PosInList);
    void LstView_Contents_OLEDragDrop(int Index, const QStringList& Paths);
    void LstView_Contents_DblClick(int Index);
    void Cmd_SaveContents_Click();
    void mnu_ExtractSel_Click();
    void mnu_ExecuteSel_Click();
    void Form_KeyDown(int KeyCode, Qt::KeyboardModifiers Shift);
    void Form_KeyUp(int KeyCode, Qt::KeyboardModifiers Shift);
    bool IsNameInContents(const QString& Name) const;
    // Whether Name can be stored in an encrypted image as a plain file name; with Show a
    // refused name is explained to the user. For every name that enters list 0 from outside.
    static bool isUsableContentName(const QString& Name, bool Show);
    // The file icons of both lists, one image per path.
    void RefreshContentIcons();
    int GetFileIcon(const QString& FilePath);
    int FindIconIndex(const QString& Key) const;
    // Appends a row to list 0 without any question and returns its identity; a name the image
    // cannot store is refused with a message (0).
    quint64 appendContentRow(const QString& Name, const QString& Path, qint64 Size, bool Checked = true);
    // The rows of list 0 or 1; LstView_Contents shows them.
    ContentsModel& contents(int list) const { return *m_contentsRows[size_t(list)]; }

    int PopupListIndex = 0;
    bool FromPopupMenu = false;
    qint64 PausedTime = 0; // ms the latest abort question answered No stayed open

    // Remembers the settings the current Calculated was made under; whoever restores
    // Calculated (a session) calls it too. An encryption under other settings is refused.
    void noteCalculatedSettings();
    bool calculatedSettingsStale() const;

    struct MainRoadState;

private:
    void initContents();
    void finishOperation();
    void resetPanesForOperation();
    std::shared_ptr<MainRoadState> m_road;
    std::array<ContentsModel*, 2> m_contentsRows{};
    bool m_closePending = false;
    // ==== end of contents, calculation, encryption, decryption, extraction ====
public:
    // ==== Start-up, shutdown, menus, toolbar and command-line files ====
    // What the start-up takes from outside the window; tests put in their own.
    struct StartupServices {
        // The instance check, done before the splash; null when this run takes no hand-overs.
        SingleInstance* instance = nullptr;
        // Where later starts' files have waited since the instance began to listen (before the
        // splash); the window opens them once its start-up is done. Null: the window's own queue.
        HandOverQueue* handOvers = nullptr;
        // The paths of this program's own command line, one per argument.
        QStringList commandLine;
        // Default: the primary screen.
        std::function<QSize()> screenSize;
        // Default: a new clsZip. A null result ends the start-up ("Unable to initialize Zip").
        std::function<clsZip*()> makeZip;
        // The assistant's voice (text, think balloon instead of speech). Empty: no assistant, the
        // welcome speech is left out and its counter left alone.
        std::function<void(const QString& text, bool think)> speak;
        // Ends the program after the shutdown. Default: leave the event loop.
        std::function<void()> endProgram;
        // Called at the end of the shutdown with the handed-over paths the window had taken but
        // not opened yet, once the instance is released: a new start opens them. Empty: they
        // are dropped, as in most tests.
        std::function<void(const QStringList& paths)> openInNextStart;
        // The assistant control (the window takes it). Empty: no assistant, as in most tests.
        std::function<AgentControl*()> makeAgent;
        // Opens the welcome screen and the tip of the day as the options say. Off: neither
        // window opens (the tips are still loaded), as in most tests.
        bool guidanceWindows = false;
    };
    // The start-up sequence. False when the program is to end (the shutdown has then run).
    bool Form_Load(const StartupServices& services);
    // The shutdown sequence. False when a question was cancelled: the program keeps running.
    bool Form_Unload();
    bool startupDone() const { return m_startupDone; }
    bool unloaded() const { return m_unloaded; }
    // True while a close waits for the running operation to return.
    bool closePending() const { return m_closePending; }
    HandOverQueue* handOvers() const { return m_handOvers; }
    // Opens the paths handed over by a later start (deferred until the window may open them).
    void openHandOver(const QStringList& paths);
    bool InitCommonCtrls();
    // The welcome speech of the first two start-ups; the counter lives in the settings store.
    static void WelcomeSpeech(const std::function<void(const QString& text, bool think)>& speak);
    // The key file option points at a usable file again (the shipped key file otherwise).
    static void repairKeyFileOption();

    // Runs the command of a toolbar button; a separator or any other action does nothing.
    void Tlbr_ButtonClick(QAction* Button);
    void mnu_Quit_Click();
    void mnu_Contents_Click();
    void mnu_Search_Click();
    void mnu_OpenCompArcv_Click();
    void mnu_UpdateCheck_Click();
    void mnu_About_Click();
    // The CRC object start-up makes and shutdown releases.
    clsCRC* crc() const { return m_CRC.get(); }

signals:
    // An encryption's or a decryption's scan has ended and the work after it (the pane's
    // picture, decoding, writing the contents) begins; Escape still aborts until files move.
    void scanEnded();

protected:
    // Saving the session chosen in the quit question; true only when it was saved.
    virtual bool saveSessionBeforeQuit();

private:
    class CommandLineFiles;
    void prepareStartup();
    void closeRequested(QCloseEvent* e);
    bool closeToolWindows();
    void connectMenus();
    void SetMenuBitmaps();
    void emptyWorkingFolders();
    bool askQuitQuestion(const QString& prompt, bool& option, const std::function<bool()>& save);
    bool canOpenHandOver() const;
    // A lesson drives the window with the user's input blocked: a question of a hand-over would
    // stop it. Its files wait until the lesson, with its word on how it ended, is over.
    bool lessonHoldsHandOvers() const;
    void handOversToNextStart();
    void handOverRequested(const QStringList& paths);
    void retryHeldHandOvers();
    void retryPendingClose();
    // False when the paths wait, held in front, until the window is back before the user.
    bool runHandOver(const QStringList& paths);
    // The window, and what holds it, brought before the user; the startup id of the later start
    // being answered (if any) names the activation's time and has its launch ended after it.
    void presentForHandOver();
    // Gives the assistant's figure back once the manager has brought the window back, when the
    // user had it shown and the manager keeps it put away ("show desktop").
    void figureBackWithWindow();
    void presentOnArrival(const QStringList& paths, const QString& startupId);
    // A later start's launch is ended once its hand-over has brought the window forward, or
    // has been held without doing so (a lesson, a window ending, another start's presenting).
    void noteLaterStartup(const QString& startupId);
    void endLaterStartup();
    bool shownToUser() const;
    QList<QWidget*> windowsWaitingForUser() const;
    bool failStartup();
    // The assistant (Frm_Main_Assistant.cpp).
    bool startAssistantSteps();
    void assistantExitWait();
    void assistantUnload();
    void assistantRelease();
    AgentControl* m_agentControl = nullptr;
    std::shared_ptr<MainAssistantHost> m_assistantHost;

    StartupServices m_services;
    // Shared so that the window's destructor need not see the adapter's type.
    std::shared_ptr<CommandLineFiles> m_cmdLineFiles;
    // What the hand-overs opened one after another could not open, told once the last is done.
    std::shared_ptr<CommandLineFailures> m_handOverFailures;
    std::shared_ptr<clsCRC> m_CRC;
    std::shared_ptr<clsZip> m_zip; // owns m_cZ
    HandOverQueue* m_handOvers = nullptr;
    QTimer* m_handOverRetry = nullptr;
    QTimer* m_closeRetry = nullptr;
    QList<QStringList> m_heldHandOvers;
    // The player whose lesson holds the hand-overs, until it says the lesson has ended.
    mutable QPointer<QObject> m_lessonHolding;
    // Since when a hand-over waits for the window to come back before the user.
    std::optional<QDeadlineTimer> m_presenting;
    QString m_laterStartup;
    QTimer* m_laterStartupEnd = nullptr;
    QPointer<QTimer> m_figureBack;
    int m_openingHandOver = 0; // hand-overs being opened now (their questions let events through)
    bool m_recentLoaded = false;
    bool m_ownsWorkingFolders = false;
    bool m_startupDone = false;
    bool m_unloading = false;
    bool m_unloaded = false;
    // ==== end of start-up, shutdown, menus, toolbar and command-line files ====

public:
    // ==== Saving the encrypted image, sessions and recent files ====
    // (Frm_Main_Save.cpp, Frm_Main_Session.cpp, Frm_Main_Recent.cpp)
    void mnu_SaveEncImg_Click();

    // Loads a session file: with SelectFile the "Load Session" dialog picks it, otherwise
    // FileName is loaded. True when the whole session was loaded.
    bool LoadSession(bool SelectFile, QString FileName = QString());
    void NewSession();
    void mnu_NewSession_Click();
    void mnu_LoadSession_Click();
    void mnu_SaveSession_Click();
    void mnu_SaveSessionAs_Click();

    // The recent session files, most recent first (the menu's item 1 is entry 0).
    QStringList RecentFileList;
    void LoadRecentFiles();
    void SaveRecentFiles();
    void AddRecentFile(const QString& Path);
    void BuildRecentMenu();
    void mnu_RecentFile_Click(int Index);

    // The archive that goes with an encrypted image saved at imagePath: its base name with
    // ".zip", never the image's own path.
    static QString encImgArchivePath(const QString& imagePath);

private:
    void setupSessionCommands();
    // keptExisting: no archive, as the user kept the file that has its name.
    bool CompressEncImg(const QString& EncImgPath, bool* keptExisting = nullptr);
    // Where the archive of the image at EncImgPath goes, asked of the user when a file of that
    // name exists; empty when they keep that file and want no archive.
    QString chooseArchivePath(const QString& EncImgPath);
    bool writeStegoConfig(const QString& path);
    // The "&Yes" / "&Always" / "&No" question with its check box; true when the thing asked
    // about is to be done (without asking when alwaysOption is on).
    bool askYesAlwaysNo(const QString& text, bool& alwaysOption, bool& promptOption);
    // 0 failed or no path, 1 written, 2 cancelled by the user.
    quint8 WriteSession(const QString& Path);
    QString AskSaveFileName(const QString& title);
    // The unsaved-image and unsaved-changes questions before a new session or a load; false
    // when the user cancelled.
    bool askBeforeSessionChange(bool forLoad);
    // A new session, unless an operation runs or the user keeps the current one: whether one began.
    bool startNewSessionIfAllowed();
    // NewSession's reset itself, for the session commands that hold the session meanwhile.
    void resetSession();
    bool locateSessionFile(const QString& subject, QString& path);
    void abortSessionLoad();
    bool isEncImgUnsaved() const;
    std::shared_ptr<clsZip> m_ownZip; // the zip object, when start-up has not provided one
    // ==== end of saving, sessions and recent files ====

public:
    void setVisible(bool visible) override;

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Keeps the window's frame inside the available area of its screen: at the first show, and
    // again while the window manager puts its frame around it.
    void placeOnScreen(bool centre);
    bool m_shownOnce = false;
    bool m_keepOnScreen = false;

    void placeControl(QWidget* w, const QRectF& designRect);
    void refitLabel(QLabel* label);
    int labelRoom(const QString& name, const QRect& designRect, bool toLeft) const;
    void buildControls();
    void buildMenus();
    void buildToolbar();
    void buildHints();
    void connectControls();
    void initialStates();
    void setPaneControlsEnabled(int Index, bool Enable);
    void setPreviewPresentation(bool Shown);
    void setToolbarImage(Command command, int image);
    // The six view controls of an image pane, in the order the lock remembers them.
    std::array<QWidget*, 6> paneControls(int Index) const;
    // Every toolbar button takes the enabled state of its command's menu item.
    void syncToolbarWithMenus();
    struct CommandRow;
    static const std::array<CommandRow, kCommandCount>& commandTable();
    void showImageProps(int slot, const QString& title);
    // Key or encrypted: the button's path after the dialog, shared with drops.
    // Asks before a load would throw away an unsaved encrypted image; false when the user
    // cancelled or the save they asked for did not happen.
    bool continueAfterUnsavedQuestion(int slot);
    quint8 loadKeyImgImpl(const QString& FilePath);
    int loadEncImgImpl(const QString& FileName);
    void loadCompanionConfig(const QString& imagePath);

    struct BusyScope {
        explicit BusyScope(Frm_Main* w) : m(w) { ++m->m_busyDepth; }
        ~BusyScope() { --m->m_busyDepth; }
        Frm_Main* m;
    };
    // An engine operation holds this from its start to its end (the lock only covers the scan);
    // addSafe: list 0 may take new rows meanwhile.
    struct OperationScope {
        OperationScope(Frm_Main* w, bool addSafe) : m(w), wasSafe(w->m_addSafeOperation)
        {
            ++m->m_operationDepth;
            m->m_addSafeOperation = addSafe;
        }
        ~OperationScope()
        {
            --m->m_operationDepth;
            m->m_addSafeOperation = wasSafe;
        }
        Frm_Main* m;
        bool wasSafe;
    };
    // A session command holds this from its start to its end: its questions let events through,
    // and nothing arriving meanwhile may start another session command or change the session.
    struct SessionScope {
        explicit SessionScope(Frm_Main* w) : m(w) { ++m->m_sessionDepth; }
        ~SessionScope() { --m->m_sessionDepth; }
        Frm_Main* m;
    };
    // Runs a command the session command itself calls (an image load, a calculation, a save)
    // past the session's hold. Each such command takes its own busy scope before it lets
    // events through, so nothing else slips in meanwhile.
    template <typename F> auto withinSession(F&& f)
    {
        const int held = m_sessionDepth;
        m_sessionDepth = 0;
        struct Restore {
            Frm_Main* m;
            int held;
            ~Restore() { m->m_sessionDepth += held; }
        } restore{this, held};
        return f();
    }

    QWidget* m_central = nullptr;
    MainLayout m_layout;
    QHash<QObject*, std::function<QString()>> m_hints;
    QHash<int, QIcon> m_images;
    std::array<int, kCommandCount> m_toolbarImages{};
    bool m_lockHeld = false;
    int m_busyDepth = 0;
    int m_sessionDepth = 0;
    int m_operationDepth = 0;
    bool m_addSafeOperation = false;
    int m_addingDepth = 0;
    std::array<bool, 2> m_columnFitPending{};
    // What each column of a list needs for its texts; empty once its rows or texts change.
    std::array<QList<int>, 2> m_columnNeeds{};

    // ---- Options window (the main window's side of it) ----
public:
    // Opens the options window modeless with this window as owner, or brings the open one to
    // the front; page names the category to show ("Assistant"), empty for the first one.
    void showOptions(const QString& page = QString());
    void mnu_Options_Click();
    MainOptionsHost* optionsHost() const { return m_optionsHost; }

protected:
    friend class MainOptionsHost;
    // What the options window's "&Calculate Now" runs: the space calculation to its end.
    virtual void calculateForOptions();

private:
    void connectOptions();
    MainOptionsHost* m_optionsHost = nullptr;
    // ---- end of the options window's block ----

    // ---- Tools windows: image converter, archive dialog (MainToolsHost.cpp) ----
public:
    void mnu_ImgConverter_Click();
    void mnu_CreateCompArcv_Click();

private:
    friend class MainToolsHost;
    void connectTools();
    MainToolsHost* m_toolsHost = nullptr;
    // ---- end of the tools windows' block ----

    // ---- Welcome screen and tips of the day (MainWelcomeHost.cpp) ----
public:
    void mnu_DailyTip_Click();
    void mnu_WelcomeScreen_Click();

private:
    void connectGuidance();
    void startupGuidance();
    std::shared_ptr<MainWelcomeHost> m_welcomeHost;
    // ---- end of the welcome screen's block ----

    // ---- Step wizard (MainWizardHost.cpp) ----
public:
    void mnu_StepWizard_Click();
    // Opens the wizard (or brings it forward); false while an operation keeps it closed.
    bool openStepWizard();

private:
    friend class MainWizardHost;
    void connectWizard();
    MainWizardHost* m_wizardHost = nullptr;
    // ---- end of the step wizard's block ----

    // ---- Tutorial player (MainTutorialHost.cpp) ----
private:
    friend class MainTutorialHost;
    void connectTutorial();
    MainTutorialHost* m_tutorialHost = nullptr;
};

} // namespace tvl
