#pragma once

#include "Mdl_Bmp.h"
#include "Mdl_Opts.h"
#include "OptionsLogic.h"
#include "StegoPreview.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <array>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;
class QStackedWidget;
class QStatusBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

namespace tvl {

class OptionsHost;
class PreviewBox;
class Swatch;

// The options window: a category tree on the left, one page of controls per category, and
// OK / Cancel / Defaults / Help. Loading fills every control from Opts; OK writes them back,
// saves the options file and tells the host what it must change at once.
class Frm_Options : public QDialog {
    Q_OBJECT
public:
    static constexpr int kPageCount = 13;
    static constexpr int kRecentFilesMax = 10;

    // host is not owned and must outlive the dialog. The dialog deletes itself when closed.
    explicit Frm_Options(OptionsHost* host, QWidget* owner = nullptr);
    ~Frm_Options() override;

    // The openers' way in: creates the window (owner: the main window or the wizard) and shows
    // it modeless, or brings the one already open to the front. pageText, when given, selects
    // that page ("Assistant" for the assistant's "openaoptions").
    static Frm_Options* Open(OptionsHost* host, QWidget* owner, const QString& pageText = QString());

    // The handler of the tree's node click, and the one public operation: shows the page of
    // the node. It does not select the node.
    void TreeView_Options_NodeClick(QTreeWidgetItem* node);
    // Selects the node with this text and shows its page (the assistant's "openaoptions" with
    // "Assistant", the wizard with "Steganography").
    void showPageByText(const QString& text);
    QString currentPageKey() const;

    // How the Help button opens the help (the help window's ShowHelpTopic in the program).
    static void setHelpOpener(std::function<void(const QString& topic)> opener);
    static constexpr const char* kHelpTopic = "htmls/quickstart/windows/options";

    // The status-bar help of one control (its mouse-move handler).
    void SetStatusHint(const QString& text);
    QString statusHint() const;

    bool keyGenRunning() const { return m_keyGenRunning; }
    StegoPreview& preview() { return m_preview; }
    const UserPresetRec& userPreset() const { return m_userPreset; }

    // Handlers (public so that the window's owner and tests can drive them as a click would).
    void Cmd_Ok_Click();
    void Cmd_Cancel_Click();
    void Cmd_Defaults_Click();
    void Cmd_Help_Click();
    void Cmd_CreateKey_Click();
    void Cmd_BrowseKeyFile_Click();
    void Cmd_SaveBoth_Click();
    void Cmd_LoadBoth_Click();
    void Cmd_SavePreset_Click();
    void Pic_PreviewStego_Click();
    void ShowKeyFileInfo(const QString& path);

signals:
    void unloaded();

protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    // Building the window.
    void buildUi();
    QFrame* newPage(int frame, const QString& key, const QString& title, QVBoxLayout*& layout);
    QCheckBox* newCheck(QVBoxLayout* l, const QString& name, const QString& caption, const QString& hint);
    void hint(QWidget* w, const QString& text);
    void buildGeneralPage();
    void buildPromptPages();
    void buildFolderPages();
    void buildSteganographyPage();
    void buildSaveLoadPage();
    void buildEncryptionPage();
    void buildKeyGenPage();
    void buildStegosystemPage();
    void buildCompressionPage();
    void buildHelpPage();
    void buildAssistantPage();
    void buildTree();

    // Loading and applying.
    void Form_Load();
    void loadPreviewPicture();
    void loadAgentChars();
    bool saveOptionsOrWarn();
    bool unload();

    // Stegosystem page.
    void switchToUser();
    void Cmb_Presets_Click();
    void Opt_StartPt_Click(int index);
    void Opt_Dir_Click(int index);
    void Chk_SkipPeaks_Click();
    void Chk_Noise_Click();
    void levelChanged();
    void loadStegosystemPage(const ProgramOptions& o);
    void fillStegoControls(const ProgramOptions& o);
    void selectStartPt(int index);
    void selectDir(int index);
    int selectedStartPt() const;
    int selectedDir() const;
    LevelRanges levelRanges() const;
    StegoSettings previewSettings() const;

    // Key files.
    void Chk_MaxBits_Click();
    void UpdateEncryptionBitsLabel();
    void SetKeyGenControlsEnabled(bool enable);
    bool keyGenPoll(int accepted);

    void Chk_MaskStringKeys_Click();
    void browseFolder(int row);
    void testAgent(int which);

    // The main window's side. A box of this window lets events through while it waits, and the
    // main window may go meanwhile: a host that is a QObject is watched, and reads as none once
    // it has gone.
    class HostRef {
    public:
        explicit HostRef(OptionsHost* host);
        OptionsHost* get() const { return m_watched && !m_object ? nullptr : m_host; }
        OptionsHost* operator->() const { return get(); }
        explicit operator bool() const { return get() != nullptr; }

    private:
        OptionsHost* m_host;
        QPointer<QObject> m_object;
        bool m_watched;
    };
    HostRef m_host;

    // Window frame.
    QTreeWidget* TreeView_Options = nullptr;
    QStackedWidget* m_stack = nullptr;
    std::array<QFrame*, kPageCount> m_frames{};
    QPushButton* Cmd_Ok = nullptr;
    QPushButton* Cmd_Cancel = nullptr;
    QPushButton* Cmd_Defaults = nullptr;
    QPushButton* Cmd_Help = nullptr;
    QStatusBar* StatBar = nullptr;
    QLabel* m_statPanel = nullptr;
    QTimer Tmr_Stat;

    // Check boxes bound straight to Boolean fields, in the order loading sets them.
    struct CheckBinding {
        QCheckBox* box;
        bool ProgramOptions::*field;
    };
    std::vector<CheckBinding> m_checksBeforeSliders;
    std::vector<CheckBinding> m_checksAfterSliders;

    // General.
    QCheckBox* Chk_ShowSplash = nullptr;
    QCheckBox* Chk_SortConLists = nullptr;
    QCheckBox* Chk_ShowPercTimeBar = nullptr;
    QCheckBox* Chk_AddSendTo = nullptr;
    QCheckBox* Chk_PreviewStego = nullptr;
    QLineEdit* Txt_RecentFiles = nullptr;
    QToolButton* m_recentUp = nullptr;
    QToolButton* m_recentDown = nullptr;
    QLabel* Lbl_NumRecentFiles = nullptr;
    Swatch* Pic_PreviewStego = nullptr;
    QLabel* Lbl_PreviewStego = nullptr;

    // Prompts.
    QCheckBox* Chk_PromptSEILoadEncImg = nullptr;
    QCheckBox* Chk_PromptSEINewSession = nullptr;
    QCheckBox* Chk_PromptSEILoadSession = nullptr;
    QCheckBox* Chk_PromptSEIonQuit = nullptr;
    QCheckBox* Chk_PromptSSonQuit = nullptr;
    QCheckBox* Chk_PromptSSNewSession = nullptr;
    QCheckBox* Chk_PromptSSLoadSession = nullptr;
    QCheckBox* Chk_PromptSaveEISaveSession = nullptr;
    QCheckBox* Chk_PromptExecuteContents = nullptr;
    QCheckBox* Chk_PromptCompressEI = nullptr;
    QCheckBox* Chk_PromptCalculate = nullptr;
    QCheckBox* Chk_PromptAutoSaveCfgSession = nullptr;
    QCheckBox* Chk_PromptAutoSaveCfgEI = nullptr;
    QCheckBox* Chk_PromptAutoLoadCfgSession = nullptr;
    QCheckBox* Chk_PromptAutoLoadCfgEI = nullptr;

    // Folders: the twelve rows.
    struct FolderRow {
        QLineEdit* text;
        QPushButton* browse;
        QString ProgramOptions::*field;
    };
    std::vector<FolderRow> m_folders;

    // Steganography.
    QLabel* Lbl_Encryption = nullptr;
    QLabel* Lbl_Stegosystem = nullptr;

    // Save/Load.
    QPushButton* Cmd_SaveBoth = nullptr;
    QPushButton* Cmd_LoadBoth = nullptr;
    QCheckBox* Chk_ASaveOptSession = nullptr;
    QCheckBox* Chk_ASaveOptEI = nullptr;
    QCheckBox* Chk_ALoadOptSession = nullptr;
    QCheckBox* Chk_ALoadOptEI = nullptr;
    QCheckBox* Chk_SaveStringKey = nullptr;

    // Encryption.
    QLineEdit* Txt_KeyFile = nullptr;
    // The key file's path itself: the box shows it visibly, and what the user types there is
    // the path.
    QString m_keyFilePath;
    void showKeyFilePath(const QString& path);
    QPushButton* Cmd_BrowseKeyFile = nullptr;
    QLabel* Lbl_KeyFileBits = nullptr;
    QLabel* Lbl_KeyFileCreatedBy = nullptr;
    QLineEdit* Txt_StringKey = nullptr;
    QCheckBox* Chk_MaskStringKeys = nullptr;

    // Key File Generator.
    QSlider* Sldr_EncryptionBits = nullptr;
    QCheckBox* Chk_MaxBits = nullptr;
    QLabel* Lbl_EncryptionBits = nullptr;
    QLineEdit* Txt_CreatorUser = nullptr;
    QPushButton* Cmd_CreateKey = nullptr;
    QProgressBar* PgBar_KeyfGen = nullptr;
    QLabel* Lbl_KeyFileStatus = nullptr;

    // Stegosystem.
    QComboBox* Cmb_Presets = nullptr;
    QPushButton* Cmd_SavePreset = nullptr;
    QLabel* Pic_Presets = nullptr;
    std::array<QRadioButton*, 4> Opt_StartPt{};
    std::array<QRadioButton*, 4> Opt_Dir{};
    QCheckBox* Chk_SkipPeaks = nullptr;
    QCheckBox* Chk_Noise = nullptr;
    QSlider* Sldr_StegoStrength = nullptr;
    QSlider* Sldr_StegoMethod = nullptr;
    QSlider* Sldr_Peak = nullptr;
    QSlider* Sldr_PreviewSpeed = nullptr;
    PreviewBox* Pic_Preview = nullptr;

    // Compression and Help.
    QCheckBox* Chk_AutoCompEncImg = nullptr;
    QCheckBox* Chk_IncludeStegCfgInArchv = nullptr;
    QCheckBox* Chk_IncludeKeyImgInArchv = nullptr;
    QCheckBox* Chk_IncludeKeyFileInArchv = nullptr;
    QCheckBox* Chk_ShowWScreen = nullptr;
    QCheckBox* Chk_ShowTipOfDay = nullptr;
    QCheckBox* Chk_ShowBarInfo = nullptr;
    QCheckBox* Chk_SkipTutorialWS = nullptr;
    QCheckBox* Chk_DisAThoughts = nullptr;

    // Assistant.
    QComboBox* Cmb_AgentChars = nullptr;
    QLabel* Pic_Assitant = nullptr;
    QPushButton* Cmd_TestAgent = nullptr;
    QCheckBox* Chk_ShowAgent = nullptr;
    QCheckBox* Chk_WaitAgentToExit = nullptr;
    QCheckBox* Chk_AgentSoundsOn = nullptr;
    QSlider* Sldr_aSpeechSpeed = nullptr;
    QPushButton* Cmd_TestaSpeed = nullptr;
    QSlider* Sldr_aVolume = nullptr;
    QPushButton* Cmd_TestaVolume = nullptr;

    // State.
    bool m_presetApplying = false;
    bool m_switchingToUser = false;
    UserPresetRec m_userPreset;
    bool m_keyGenRunning = false;
    bool m_keyGenAbort = false;
    quint32 m_keyGenLastPump = 0;
    quint32 m_keyGenPause = 0;
    bool m_unloaded = false;
    StegoPreview m_preview;
};

} // namespace tvl
