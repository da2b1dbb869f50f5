// Building the options window: the pages, their controls and the category tree.

#include "Frm_Options.h"
#include "HintLabel.h"
#include "OptionsWidgets.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tvl {

namespace {

// Adds a word-wrapped text label to the page and returns it, so the caller can attach a hint, as
// buildSteganographyPage does for its last paragraph.
QLabel* infoLabel(QVBoxLayout* l, const QString& text)
{
    auto* lbl = new QLabel(text);
    lbl->setWordWrap(true);
    l->addWidget(lbl);
    return lbl;
}

// Builds a slider in one call: small is the arrow-key step, large the page step and tick the tick
// spacing. Ticks go below a horizontal slider and to the right of a vertical one. For example,
// Sldr_StegoMethod runs 0..30 with tick 3, which gives eleven tick marks.
QSlider* newSlider(const QString& name, int min, int max, int small, int large, int tick,
                   Qt::Orientation o = Qt::Horizontal)
{
    auto* s = new QSlider(o);
    s->setObjectName(name);
    s->setRange(min, max);
    s->setSingleStep(small);
    s->setPageStep(large);
    s->setTickInterval(tick);
    s->setTickPosition(o == Qt::Horizontal ? QSlider::TicksBelow : QSlider::TicksRight);
    return s;
}

} // namespace

// Stores the status-bar text on the widget as the dynamic property tvlHint and installs this
// window as the widget's event filter. This window's eventFilter then receives the widget's events
// and can read the property. Every control that shows help goes through here.
void Frm_Options::hint(QWidget* w, const QString& text)
{
    w->setProperty("tvlHint", text);
    w->installEventFilter(this);
}

// Creates a named check box with its hint and appends it to the page layout. The returned pointer
// is kept in the member the caller assigns it to.
QCheckBox* Frm_Options::newCheck(QVBoxLayout* l, const QString& name, const QString& caption,
                                 const QString& hintText)
{
    auto* c = new QCheckBox(caption);
    c->setObjectName(name);
    hint(c, hintText);
    l->addWidget(c);
    return c;
}

// Creates the frame for page number frame, with a bold title at 1.3 times the default point size
// (9 pt becomes 11.7 pt) and a rule under it. The object name carries the number, for example
// Frm_Options(3). The tag property holds key, the same key buildTree puts on the category node.
// layout receives the page's layout for the caller to fill.
QFrame* Frm_Options::newPage(int frame, const QString& key, const QString& title, QVBoxLayout*& layout)
{
    auto* f = new QFrame;
    f->setObjectName(QStringLiteral("Frm_Options(%1)").arg(frame));
    f->setProperty("tag", key);
    f->setMouseTracking(true);
    layout = new QVBoxLayout(f);
    auto* t = new QLabel(title);
    t->setObjectName(QStringLiteral("Lbl_Title"));
    QFont font = t->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.3);
    t->setFont(font);
    layout->addWidget(t);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    layout->addWidget(line);
    // The frame's slot in m_frames later decides its place in the stack. A second page built with
    // the same number would replace the first.
    m_frames[size_t(frame)] = f;
    return f;
}

// Builds the window: the category tree on the left, the stack of pages on the right, and the
// button row and status bar below. The pages are created by the calls that follow; the tree's
// nodes are added separately by buildTree.
void Frm_Options::buildUi()
{
    setObjectName(QStringLiteral("Frm_Options"));
    setWindowTitle(QStringLiteral("Options"));
    setMouseTracking(true);

    // The tree is the window's navigation. The hint goes on its viewport because that child
    // widget, not the tree frame, receives the mouse events over the items.
    TreeView_Options = new QTreeWidget;
    TreeView_Options->setObjectName(QStringLiteral("TreeView_Options"));
    TreeView_Options->setHeaderHidden(true);
    TreeView_Options->setFixedWidth(195);
    hint(TreeView_Options->viewport(), QStringLiteral("Select a Category to view it's options."));
    // A click runs TreeView_Options_NodeClick even on the item that is already current, which
    // currentItemChanged would not report.
    connect(TreeView_Options, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { TreeView_Options_NodeClick(item); });
    // Keyboard moves change the current item without a click. m_unloaded stops this once the
    // window is being unloaded, and a null item, as sent when the tree is emptied, is ignored.
    connect(TreeView_Options, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) {
                if (item && !m_unloaded)
                    TreeView_Options_NodeClick(item);
            });

    // The trailing numbers are the frame numbers each build call passes to newPage; the stack
    // order does not follow the call order.
    m_stack = new QStackedWidget;
    buildStegosystemPage();   // 0
    buildGeneralPage();       // 1
    buildFolderPages();       // 2, 10
    buildEncryptionPage();    // 3
    buildSteganographyPage(); // 4
    buildSaveLoadPage();      // 5
    buildCompressionPage();   // 6
    buildHelpPage();          // 7
    buildKeyGenPage();        // 8
    buildPromptPages();       // 9, 11
    buildAssistantPage();     // 12
    // m_frames is walked in slot order, so a page's index in m_stack equals its frame number.
    // Every slot must have been filled by a build call, since each one is dereferenced here. The
    // stretch keeps each page's controls packed at the top. qobject_cast gets a QVBoxLayout
    // because newPage gives every frame one.
    for (QFrame* f : m_frames) {
        qobject_cast<QVBoxLayout*>(f->layout())->addStretch(1);
        m_stack->addWidget(f);
    }

    Cmd_Ok = new QPushButton(QStringLiteral("OK"));
    Cmd_Ok->setObjectName(QStringLiteral("Cmd_Ok"));
    // OK is the default button, so Enter pressed in a page activates it.
    Cmd_Ok->setDefault(true);
    hint(Cmd_Ok, QStringLiteral("Saves the options and closes this window."));
    Cmd_Cancel = new QPushButton(QStringLiteral("Cancel"));
    Cmd_Cancel->setObjectName(QStringLiteral("Cmd_Cancel"));
    hint(Cmd_Cancel, QStringLiteral("Closes this window, without saving any option."));
    Cmd_Defaults = new QPushButton(QStringLiteral("Defaults"));
    Cmd_Defaults->setObjectName(QStringLiteral("Cmd_Defaults"));
    hint(Cmd_Defaults, QStringLiteral("Sets all the options to their default values."));
    Cmd_Help = new QPushButton(QStringLiteral("&Help"));
    Cmd_Help->setObjectName(QStringLiteral("Cmd_Help"));
    hint(Cmd_Help, QStringLiteral("If you have doubts about an option, click to Open the Help "
                                  "Documents for the current Options Category."));
    // SetKeyGenControlsEnabled turns these same four buttons off during key generation, so none of
    // these slots can run mid-generation.
    connect(Cmd_Ok, &QPushButton::clicked, this, &Frm_Options::Cmd_Ok_Click);
    connect(Cmd_Cancel, &QPushButton::clicked, this, &Frm_Options::Cmd_Cancel_Click);
    connect(Cmd_Defaults, &QPushButton::clicked, this, &Frm_Options::Cmd_Defaults_Click);
    connect(Cmd_Help, &QPushButton::clicked, this, &Frm_Options::Cmd_Help_Click);

    // The size grip is off and the HintLabel takes the whole bar (stretch 1), leaving it room for
    // long hint texts.
    StatBar = new QStatusBar;
    StatBar->setSizeGripEnabled(false);
    m_statPanel = new HintLabel;
    StatBar->addWidget(m_statPanel, 1);

    // The tree has a fixed width of 195, so the stack takes all extra width; this top row also
    // takes all extra height above the buttons and status bar.
    auto* top = new QHBoxLayout;
    top->addWidget(TreeView_Options);
    top->addWidget(m_stack, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* b : {Cmd_Ok, Cmd_Cancel, Cmd_Defaults, Cmd_Help})
        buttons->addWidget(b);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(top, 1);
    outer->addLayout(buttons);
    outer->addWidget(StatBar);
}

// Builds page 1: four check boxes, the recent-files count with its arrow buttons, and the preview
// colour swatch.
void Frm_Options::buildGeneralPage()
{
    QVBoxLayout* l = nullptr;
    newPage(1, QStringLiteral("general"), QStringLiteral("General"), l);
    Chk_ShowSplash = newCheck(l, QStringLiteral("Chk_ShowSplash"), QStringLiteral("Show &Splash Screen at Startup"),
                              QStringLiteral("Whether to show or not, the Splash Screen when the program starts."));
    Chk_SortConLists = newCheck(l, QStringLiteral("Chk_SortConLists"), QStringLiteral("Sort Files in &Contents Lists"),
                                QStringLiteral("Whether or not, to sort the files in the Contents lists of the main window."));
    Chk_ShowPercTimeBar = newCheck(l, QStringLiteral("Chk_ShowPercTimeBar"),
                                   QStringLiteral("Show Percentage Completed and Time Left in Progress &Bar"),
                                   QStringLiteral("Whether to show or not, the percentage completed and the time left on the progress bar."));
    Chk_AddSendTo = newCheck(l, QStringLiteral("Chk_AddSendTo"), QStringLiteral("Add shortcut in S&end To menu"),
                             QStringLiteral("Whether or not, to add a shortcut of Tarvelon in the 'Send To' menu of windows."));

    // The label, line edit and both arrow buttons share one hint text, so the status bar shows the
    // same help over any part of the row.
    Lbl_NumRecentFiles = new QLabel(QStringLiteral("Number of Recent Files"));
    const QString recentHint = QStringLiteral(
        "The number of files to be shown, in the Recent Files list, of the File menu in the main window.");
    hint(Lbl_NumRecentFiles, recentHint);
    Txt_RecentFiles = new QLineEdit;
    Txt_RecentFiles->setObjectName(QStringLiteral("Txt_RecentFiles"));
    Txt_RecentFiles->setFixedWidth(50);
    hint(Txt_RecentFiles, recentHint);
    m_recentUp = new QToolButton;
    m_recentUp->setArrowType(Qt::UpArrow);
    m_recentDown = new QToolButton;
    m_recentDown->setArrowType(Qt::DownArrow);
    hint(m_recentUp, recentHint);
    hint(m_recentDown, recentHint);
    // Each arrow press reads the current text through ParseRecentFiles, given Opts.RecentFiles as
    // its second argument, adds d and clamps to 0..kRecentFilesMax. For example, 5 with up becomes
    // 6. An up press at the limit leaves the limit, and a down press at 0 leaves 0.
    auto step = [this](int d) {
        const qint16 v = ParseRecentFiles(Txt_RecentFiles->text(), Opts.RecentFiles);
        Txt_RecentFiles->setText(QString::number(std::clamp(v + d, 0, kRecentFilesMax)));
    };
    // The lambda is copied into both connections; it captures only this, so both copies act on the
    // same line edit.
    connect(m_recentUp, &QToolButton::clicked, this, [step] { step(1); });
    connect(m_recentDown, &QToolButton::clicked, this, [step] { step(-1); });
    auto* row = new QHBoxLayout;
    row->addWidget(Txt_RecentFiles);
    row->addWidget(m_recentUp);
    row->addWidget(m_recentDown);
    row->addStretch(1);
    l->addWidget(Lbl_NumRecentFiles);
    l->addLayout(row);

    Chk_PreviewStego = newCheck(l, QStringLiteral("Chk_PreviewStego"),
                                QStringLiteral("&Preview Stegosystem when Calculating Useable Space"),
                                QStringLiteral("Whether to show or not, the useable pixels in the preview while calculating the Useable Space."));
    Lbl_PreviewStego = new QLabel(QStringLiteral("Preview Stegosystem Color"));
    Lbl_PreviewStego->setObjectName(QStringLiteral("Lbl_PreviewStego"));
    Lbl_PreviewStego->installEventFilter(this);
    hint(Lbl_PreviewStego, QStringLiteral("This is the Color that simulates the Stegosystem, in the Preview when Calculating the Useable Space."));
    // The Swatch emits clicked, which opens the colour dialog in Pic_PreviewStego_Click and writes
    // the choice back into this swatch.
    Pic_PreviewStego = new Swatch;
    Pic_PreviewStego->setObjectName(QStringLiteral("Pic_PreviewStego"));
    hint(Pic_PreviewStego, QStringLiteral("Click to change the Color."));
    connect(Pic_PreviewStego, &Swatch::clicked, this, &Frm_Options::Pic_PreviewStego_Click);
    l->addWidget(Lbl_PreviewStego);
    l->addWidget(Pic_PreviewStego);
}

// Builds two pages with the same title, frames 9 and 11; buildTree puts the second one under the
// first as More Prompts. Each hint is the shared prefix in pre followed by the action.
void Frm_Options::buildPromptPages()
{
    QVBoxLayout* l = nullptr;
    newPage(9, QStringLiteral("prompts"), QStringLiteral("Prompts"), l);
    const QString pre = QStringLiteral("If checked, it will prompt the user to ");
    Chk_PromptSEILoadEncImg = newCheck(l, QStringLiteral("Chk_PromptSEILoadEncImg"),
        QStringLiteral("Prompt to Save the Encrypted Image on Load &Encrypted Image."),
        pre + QStringLiteral("save the Encrypted Image before another one is loaded."));
    Chk_PromptSEINewSession = newCheck(l, QStringLiteral("Chk_PromptSEINewSession"),
        QStringLiteral("Prompt to Save the Encrypted Image on &New Session."),
        pre + QStringLiteral("save the Encrypted Image before a New Session."));
    Chk_PromptSEILoadSession = newCheck(l, QStringLiteral("Chk_PromptSEILoadSession"),
        QStringLiteral("Prompt to Save the Encrypted Image on &Load Session."),
        pre + QStringLiteral("save the Encrypted Image before a Session is loaded."));
    Chk_PromptSEIonQuit = newCheck(l, QStringLiteral("Chk_PromptSEIonQuit"),
        QStringLiteral("Prompt to Save the Encrypted Image on &Quit of program."),
        pre + QStringLiteral("save the Encrypted Image when the program quits."));
    Chk_PromptSSonQuit = newCheck(l, QStringLiteral("Chk_PromptSSonQuit"),
        QStringLiteral("Prompt to Save the Session on Q&uit of program."),
        pre + QStringLiteral("save the Session when the program quits."));
    Chk_PromptSSNewSession = newCheck(l, QStringLiteral("Chk_PromptSSNewSession"),
        QStringLiteral("Prompt to Save the Session on Ne&w Session."),
        pre + QStringLiteral("save the Session before a New Session."));
    Chk_PromptSSLoadSession = newCheck(l, QStringLiteral("Chk_PromptSSLoadSession"),
        QStringLiteral("Prompt to Save the Session on L&oad Session."),
        pre + QStringLiteral("save the Session before another one is loaded."));
    Chk_PromptSaveEISaveSession = newCheck(l, QStringLiteral("Chk_PromptSaveEISaveSession"),
        QStringLiteral("Prompt to Save the Encrypted Image on &Save Session."),
        pre + QStringLiteral("save the Encrypted Image when the Session is saved."));

    // l now points at the layout of frame 11, so the remaining boxes go on the second page.
    newPage(11, QStringLiteral("prompts2"), QStringLiteral("Prompts"), l);
    Chk_PromptExecuteContents = newCheck(l, QStringLiteral("Chk_PromptExecuteContents"),
        QStringLiteral("Prompt to E&xecute the Contents in Encrypted Image."),
        pre + QStringLiteral("confirm before a file of the Encrypted Image is opened."));
    Chk_PromptCompressEI = newCheck(l, QStringLiteral("Chk_PromptCompressEI"),
        QStringLiteral("Prompt to Co&mpress the Encrypted Image on Save."),
        pre + QStringLiteral("compress the Encrypted Image when it is saved."));
    Chk_PromptCalculate = newCheck(l, QStringLiteral("Chk_PromptCalculate"),
        QStringLiteral("Prompt to &Calculate the Useable Space when needed."),
        pre + QStringLiteral("calculate the Useable Space when an option it depends on changes."));
    Chk_PromptAutoSaveCfgSession = newCheck(l, QStringLiteral("Chk_PromptAutoSaveCfgSession"),
        QStringLiteral("Prompt to &Save the Steganography Configuration file, on the Save of Session."),
        pre + QStringLiteral("save the Steganography Configuration file with the Session."));
    Chk_PromptAutoSaveCfgEI = newCheck(l, QStringLiteral("Chk_PromptAutoSaveCfgEI"),
        QStringLiteral("Prompt to S&ave the Steganography Configuration file, on the Save of Encrypted Image."),
        pre + QStringLiteral("save the Steganography Configuration file with the Encrypted Image."));
    Chk_PromptAutoLoadCfgSession = newCheck(l, QStringLiteral("Chk_PromptAutoLoadCfgSession"),
        QStringLiteral("Prompt to &Load the Steganography Configuration file, (if available) on the Load of Session."),
        pre + QStringLiteral("load the Steganography Configuration file with the Session."));
    Chk_PromptAutoLoadCfgEI = newCheck(l, QStringLiteral("Chk_PromptAutoLoadCfgEI"),
        QStringLiteral("Prompt to L&oad the Steganography Configuration file, (if available) on the Load of Encrypted Image."),
        pre + QStringLiteral("load the Steganography Configuration file with the Encrypted Image."));
}

// Builds both folder pages from one table. Each row holds the frame number (2 or 10), the label
// caption, the object names of the line edit and its button, and a pointer to the ProgramOptions
// member the row stands for. That pointer is kept in m_folders with the widgets, so each row and
// its option stay paired.
void Frm_Options::buildFolderPages()
{
    struct Def {
        int frame;
        const char* label;
        const char* text;
        const char* button;
        QString ProgramOptions::*field;
    };
    static const Def defs[] = {
        {2, "Default Folder to Load Key Images", "Txt_KeyImgDir", "Cmd_KeyImgDirBrowse", &ProgramOptions::KeyImgDir},
        {2, "Default Folder to Load Encrypted Images", "Txt_EncImgDirLoad", "Cmd_EncImgDirLoadBrowse", &ProgramOptions::EncImgDirLoad},
        {2, "Default Folder to Save Encrypted Images", "Txt_EncImgDirSave", "Cmd_EncImgDirSaveBrowse", &ProgramOptions::EncImgDirSave},
        {2, "Default Folder to Extract the Decrypted Contents", "Txt_SaveContents", "Cmd_SaveContentsBrowse", &ProgramOptions::SaveContents},
        {2, "Default Folder to Add the Contents for Encryption", "Txt_LoadContents", "Cmd_LoadContents", &ProgramOptions::LoadContents},
        {2, "Default Folder to Load Key Files", "Txt_LoadKeyFiles", "Cmd_LoadKeyFilesBrowse", &ProgramOptions::LoadKeyFiles},
        {10, "Default Folder to Load Sessions", "Txt_LoadSessionDir", "Cmd_LoadSessionDirBrowse", &ProgramOptions::LoadSessionDir},
        {10, "Default Folder to Save Sessions", "Txt_SaveSessionDir", "Cmd_SaveSessionDirBrowse", &ProgramOptions::SaveSessionDir},
        {10, "Default Folder to Load Steganography Configurations", "Txt_LoadConfDir", "Cmd_LoadConfBrowse", &ProgramOptions::LoadConfDir},
        {10, "Default Folder to Save Steganography Configurations", "Txt_SaveConfDir", "Cmd_SaveConfBrowse", &ProgramOptions::SaveConfDir},
        {10, "Default Folder to Add Images in the Image Converter", "Txt_ImgConvDir", "Cmd_ImgConvDir", &ProgramOptions::ImgConvDir},
        {10, "Default Folder to Place the Converted Images", "Txt_ImgConvdDir", "Cmd_ImgConvdDir", &ProgramOptions::ImgConvdDir},
    };
    // Index 0 is frame 2's layout and index 1 is frame 10's; any frame other than 2 in the table
    // goes to the second page.
    QVBoxLayout* pages[2] = {};
    newPage(2, QStringLiteral("folders"), QStringLiteral("Folders"), pages[0]);
    newPage(10, QStringLiteral("folders2"), QStringLiteral("Folders"), pages[1]);
    // Each row is a caption over a line edit and Browse button pair; the line edit takes the extra
    // width (stretch 1).
    for (const Def& d : defs) {
        QVBoxLayout* l = pages[d.frame == 2 ? 0 : 1];
        l->addWidget(new QLabel(QString::fromLatin1(d.label)));
        auto* t = new QLineEdit;
        t->setObjectName(QString::fromLatin1(d.text));
        hint(t, QStringLiteral("You may leave it empty to use the current folder instead of a specific."));
        auto* b = new QPushButton(QStringLiteral("&Browse..."));
        b->setObjectName(QString::fromLatin1(d.button));
        hint(b, QStringLiteral("Click to Browse and select the Desired Folder."));
        auto* row = new QHBoxLayout;
        row->addWidget(t, 1);
        row->addWidget(b);
        l->addLayout(row);
        // Taken before push_back, so it equals the position the new entry gets in m_folders, which
        // is the row browseFolder receives from this button.
        const int index = int(m_folders.size());
        connect(b, &QPushButton::clicked, this, [this, index] { browseFolder(index); });
        m_folders.push_back({t, b, d.field});
    }
}

// Page 4 is text only, with two links. The handlers ignore the link target and open the page by
// its title through showPageByText, so the captions passed there must match the tree texts in
// buildTree.
void Frm_Options::buildSteganographyPage()
{
    QVBoxLayout* l = nullptr;
    newPage(4, QStringLiteral("steganography"), QStringLiteral("Steganography"), l);
    infoLabel(l, QStringLiteral("This is the processing that takes place before the data are transfered into the image. The data are encrypted using the Key File and an Encryption (string) Key, if provided."));
    infoLabel(l, QStringLiteral("In order for the user to decrypt the data successfuly, the Key File must be the same, and the String Key also, if one was used."));
    Lbl_Encryption = new QLabel(QStringLiteral("<a href=\"encryption\">Encryption</a>"));
    Lbl_Encryption->setObjectName(QStringLiteral("Lbl_Encryption"));
    hint(Lbl_Encryption, QStringLiteral("Click to view the Encryption options."));
    l->addWidget(Lbl_Encryption);
    infoLabel(l, QStringLiteral("After the Encryption has been made, the data are embossed into the image using the Stegosystem Options."));
    Lbl_Stegosystem = new QLabel(QStringLiteral("<a href=\"stegosystem\">Stegosystem</a>"));
    Lbl_Stegosystem->setObjectName(QStringLiteral("Lbl_Stegosystem"));
    hint(Lbl_Stegosystem, QStringLiteral("Click to view the Stegosystem options."));
    l->addWidget(Lbl_Stegosystem);
    QLabel* info6 = infoLabel(l, QStringLiteral("To retrieve the Data from within the Encrypted image, you will need to set the exact same Encryption and Stegosystem options used to Encrypt, along with the Keys."));
    hint(info6, QStringLiteral("You may also Save/Load these options to avoid errors by selecting the Save/Load option in the menu."));
    connect(Lbl_Encryption, &QLabel::linkActivated, this, [this] { showPageByText(QStringLiteral("Encryption")); });
    connect(Lbl_Stegosystem, &QLabel::linkActivated, this, [this] { showPageByText(QStringLiteral("Stegosystem")); });
}

// Page 5: the Save and Load buttons run Cmd_SaveBoth_Click and Cmd_LoadBoth_Click, followed by the
// check boxes for automatic saving and loading of the configuration file and for including the
// string key.
void Frm_Options::buildSaveLoadPage()
{
    QVBoxLayout* l = nullptr;
    newPage(5, QStringLiteral("saveloadboth"), QStringLiteral("Save/Load"), l);
    infoLabel(l, QStringLiteral("From here you can Save or Load, the options of the Steganography. The Steganography options are saved into a portable configuration file."));
    infoLabel(l, QStringLiteral("To Decrypt an Image, you will have to use the exact same Encryption and Stegosystem options (including the Key Image, Key File and Encryption (string) Key, if used.)"));
    infoLabel(l, QStringLiteral("To succeed this, you can set the options yourself in the program, use the default options or load them from a saved Configuration file."));
    Cmd_SaveBoth = new QPushButton(QStringLiteral("&Save"));
    Cmd_SaveBoth->setObjectName(QStringLiteral("Cmd_SaveBoth"));
    hint(Cmd_SaveBoth, QStringLiteral("Click to Save the stored Steganography options into a Configuration file."));
    Cmd_LoadBoth = new QPushButton(QStringLiteral("&Load"));
    Cmd_LoadBoth->setObjectName(QStringLiteral("Cmd_LoadBoth"));
    hint(Cmd_LoadBoth, QStringLiteral("Click to Load the Steganography options from a Configuration file."));
    connect(Cmd_SaveBoth, &QPushButton::clicked, this, &Frm_Options::Cmd_SaveBoth_Click);
    connect(Cmd_LoadBoth, &QPushButton::clicked, this, &Frm_Options::Cmd_LoadBoth_Click);
    auto* row = new QHBoxLayout;
    row->addWidget(Cmd_SaveBoth);
    row->addWidget(Cmd_LoadBoth);
    row->addStretch(1);
    l->addLayout(row);
    Chk_ASaveOptSession = newCheck(l, QStringLiteral("Chk_ASaveOptSession"), QStringLiteral("Auto-save Config. file with Sess&ion."),
        QStringLiteral("Whether or not, to save the Configuration file with every Session that is saved."));
    Chk_ASaveOptEI = newCheck(l, QStringLiteral("Chk_ASaveOptEI"), QStringLiteral("Auto-save Config. file with E&ncrypted Image."),
        QStringLiteral("Whether or not, to save the Configuration file with every Encrypted Image that is saved."));
    Chk_ALoadOptSession = newCheck(l, QStringLiteral("Chk_ALoadOptSession"), QStringLiteral("Auto-load Config. file with Sessi&on."),
        QStringLiteral("Whether or not, to load the Configuration file of a Session that is loaded."));
    Chk_ALoadOptEI = newCheck(l, QStringLiteral("Chk_ALoadOptEI"), QStringLiteral("Auto-load Config. file with En&crypted Image."),
        QStringLiteral("Whether or not, to load the Configuration file of an Encrypted Image that is loaded."));
    Chk_SaveStringKey = newCheck(l, QStringLiteral("Chk_SaveStringKey"), QStringLiteral("Include the Encryption &Key."),
        QStringLiteral("Whether or not, to include the Encryption (string) Key in the Configuration files."));
}

// Page 3: the key file row, two labels filled by ShowKeyFileInfo, the default string key and the
// mask check box.
void Frm_Options::buildEncryptionPage()
{
    QVBoxLayout* l = nullptr;
    newPage(3, QStringLiteral("encryption"), QStringLiteral("Encryption"), l);
    l->addWidget(new QLabel(QStringLiteral("Key File")));
    // Shows the key file path in visible form, set by showKeyFilePath; m_keyFilePath holds the
    // path itself.
    Txt_KeyFile = new QLineEdit;
    Txt_KeyFile->setObjectName(QStringLiteral("Txt_KeyFile"));
    // A path typed or pasted is the path; one set by the window is kept apart from its shown form.
    connect(Txt_KeyFile, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_keyFilePath = text; });
    hint(Txt_KeyFile, QStringLiteral("This is the Key File used to Encrypt and Decrypt. (You must use the same Key File to Decrypt)."));
    Cmd_BrowseKeyFile = new QPushButton(QStringLiteral("&Browse..."));
    Cmd_BrowseKeyFile->setObjectName(QStringLiteral("Cmd_BrowseKeyFile"));
    hint(Cmd_BrowseKeyFile, QStringLiteral("Click to Browse and select another Key File."));
    connect(Cmd_BrowseKeyFile, &QPushButton::clicked, this, &Frm_Options::Cmd_BrowseKeyFile_Click);
    auto* row = new QHBoxLayout;
    row->addWidget(Txt_KeyFile, 1);
    row->addWidget(Cmd_BrowseKeyFile);
    l->addLayout(row);
    Lbl_KeyFileBits = new QLabel;
    Lbl_KeyFileBits->setObjectName(QStringLiteral("Lbl_KeyFileBits"));
    Lbl_KeyFileCreatedBy = new QLabel;
    Lbl_KeyFileCreatedBy->setObjectName(QStringLiteral("Lbl_KeyFileCreatedBy"));
    // Both show texts read from the key file: never taken as markup.
    Lbl_KeyFileBits->setTextFormat(Qt::PlainText);
    Lbl_KeyFileCreatedBy->setTextFormat(Qt::PlainText);
    Lbl_KeyFileCreatedBy->setWordWrap(true);
    l->addWidget(Lbl_KeyFileBits);
    l->addWidget(Lbl_KeyFileCreatedBy);
    l->addWidget(new QLabel(QStringLiteral("Default Encryption Key")));
    // The default string key is a plain line edit; Chk_MaskStringKeys_Click runs on each toggle of
    // the mask box below.
    Txt_StringKey = new QLineEdit;
    Txt_StringKey->setObjectName(QStringLiteral("Txt_StringKey"));
    hint(Txt_StringKey, QStringLiteral("This Encryption (string) Key is put in the main window on every New Session. You may leave it empty."));
    l->addWidget(Txt_StringKey);
    Chk_MaskStringKeys = newCheck(l, QStringLiteral("Chk_MaskStringKeys"), QStringLiteral("&Mask the Encryption Key text boxes."),
        QStringLiteral("Whether or not, to hide the Encryption Key behind '*' characters."));
    connect(Chk_MaskStringKeys, &QCheckBox::toggled, this, &Frm_Options::Chk_MaskStringKeys_Click);
}

// Page 8. The slider starts at 8..2048 with page step 32 and ticks every 128, the same values
// Chk_MaxBits_Click restores when the box is cleared.
void Frm_Options::buildKeyGenPage()
{
    QVBoxLayout* l = nullptr;
    newPage(8, QStringLiteral("keyfilegen"), QStringLiteral("Key File Generator"), l);
    Sldr_EncryptionBits = newSlider(QStringLiteral("Sldr_EncryptionBits"), 8, 2048, 1, 32, 128);
    hint(Sldr_EncryptionBits, QStringLiteral("Higher value means better encryption, but also requires more image space. For small value changes, use the the keyboard Arrows."));
    // Both signals update the label. This slider keeps QSlider's default tracking, so valueChanged
    // already fires during a drag.
    connect(Sldr_EncryptionBits, &QSlider::valueChanged, this, &Frm_Options::UpdateEncryptionBitsLabel);
    connect(Sldr_EncryptionBits, &QSlider::sliderMoved, this, &Frm_Options::UpdateEncryptionBitsLabel);
    Lbl_EncryptionBits = new QLabel(QStringLiteral("Encryption Strength is of 8 bits"));
    Lbl_EncryptionBits->setObjectName(QStringLiteral("Lbl_EncryptionBits"));
    // newCheck adds the box to the page at once, so it appears above the slider even though the
    // slider was created first.
    Chk_MaxBits = newCheck(l, QStringLiteral("Chk_MaxBits"), QStringLiteral("&Max. Bits"),
                           QStringLiteral("If checked, the Encryption Strength may reach 16,384 bit instead of 2,048."));
    connect(Chk_MaxBits, &QCheckBox::toggled, this, &Frm_Options::Chk_MaxBits_Click);
    l->addWidget(Sldr_EncryptionBits);
    l->addWidget(Lbl_EncryptionBits);
    infoLabel(l, QStringLiteral("This means that if you create a Key File with 128 bit Encryption Strength and try to Decrypt an Image with another Generated Key File of the same Strength, it will not work."));
    infoLabel(l, QStringLiteral("Created by the user"));
    Txt_CreatorUser = new QLineEdit;
    Txt_CreatorUser->setObjectName(QStringLiteral("Txt_CreatorUser"));
    hint(Txt_CreatorUser, QStringLiteral("The name of the user that creates the Key File; it is written into the file."));
    l->addWidget(Txt_CreatorUser);
    infoLabel(l, QStringLiteral("Please note, that every Key File that is created is unique. "));
    Cmd_CreateKey = new QPushButton(QStringLiteral("&Generate File"));
    Cmd_CreateKey->setObjectName(QStringLiteral("Cmd_CreateKey"));
    hint(Cmd_CreateKey, QStringLiteral("Click to Generate a new Key File with the selected Encryption Strength."));
    connect(Cmd_CreateKey, &QPushButton::clicked, this, &Frm_Options::Cmd_CreateKey_Click);
    l->addWidget(Cmd_CreateKey, 0, Qt::AlignLeft);
    // The range 0..256 is the maximum keyGenPoll clamps the accepted count to, and
    // Cmd_CreateKey_Click fills the bar to it on success.
    PgBar_KeyfGen = new QProgressBar;
    PgBar_KeyfGen->setObjectName(QStringLiteral("PgBar_KeyfGen"));
    PgBar_KeyfGen->setRange(0, 256);
    PgBar_KeyfGen->setValue(0);
    l->addWidget(PgBar_KeyfGen);
    Lbl_KeyFileStatus = new QLabel;
    Lbl_KeyFileStatus->setObjectName(QStringLiteral("Lbl_KeyFileStatus"));
    Lbl_KeyFileStatus->setWordWrap(true);
    l->addWidget(Lbl_KeyFileStatus);
}

// Page 0: presets, corner and direction radio buttons, the two check boxes, the three level
// sliders and the animated preview. The handlers connected here keep the preset box in step with
// the controls.
void Frm_Options::buildStegosystemPage()
{
    QVBoxLayout* l = nullptr;
    newPage(0, QStringLiteral("stegosystem"), QStringLiteral("Stegosystem"), l);
    const QString decrypt = QStringLiteral(" (You must set the same option to Decrypt).");

    // The preset box, its picture label and the Save button share a row. Save only fills the User
    // slot through Cmd_SavePreset_Click.
    auto* presets = new QGroupBox(QStringLiteral("Presets"));
    auto* pl = new QHBoxLayout(presets);
    Pic_Presets = new QLabel;
    hint(Pic_Presets, QStringLiteral("Choose a Preset to set all the Stegosystem options at once."));
    Cmb_Presets = new QComboBox;
    Cmb_Presets->setObjectName(QStringLiteral("Cmb_Presets"));
    hint(Cmb_Presets, QStringLiteral("Choose a Preset to set all the Stegosystem options at once."));
    Cmd_SavePreset = new QPushButton(QStringLiteral("Sa&ve"));
    Cmd_SavePreset->setObjectName(QStringLiteral("Cmd_SavePreset"));
    hint(Cmd_SavePreset, QStringLiteral("Click to keep the current options as the 'User' Preset while this window is open."));
    pl->addWidget(Pic_Presets);
    pl->addWidget(Cmb_Presets, 1);
    pl->addWidget(Cmd_SavePreset);
    // activated is emitted only on a user choice, not on setCurrentIndex, so the index changes
    // made by switchToUser and loadStegosystemPage do not apply a preset by themselves.
    connect(Cmb_Presets, &QComboBox::activated, this, [this] { Cmb_Presets_Click(); });
    connect(Cmd_SavePreset, &QPushButton::clicked, this, &Frm_Options::Cmd_SavePreset_Click);

    auto* start = new QGroupBox(QStringLiteral("Start Point"));
    auto* sg = new QGridLayout(start);
    // The button group makes the corner radio buttons exclusive; each button's group id equals its
    // index.
    auto* startGroup = new QButtonGroup(this);
    // Grid cells as column x and row y, going clockwise: index 0 top left, 1 top right, 2 bottom
    // right, 3 bottom left.
    const QPoint corners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        Opt_StartPt[size_t(i)] = new QRadioButton;
        Opt_StartPt[size_t(i)]->setObjectName(QStringLiteral("Opt_StartPt(%1)").arg(i));
        hint(Opt_StartPt[size_t(i)], QStringLiteral("Sets the Starting Point of the Steganography in the Image.") + decrypt);
        startGroup->addButton(Opt_StartPt[size_t(i)], i);
        sg->addWidget(Opt_StartPt[size_t(i)], corners[i].y(), corners[i].x());
        // toggled is also emitted for the button being turned off. Only the one turned on calls
        // the handler, so each change runs it once.
        connect(Opt_StartPt[size_t(i)], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                Opt_StartPt_Click(i);
        });
    }
    auto* dir = new QGroupBox(QStringLiteral("Direction"));
    auto* dl = new QHBoxLayout(dir);
    auto* dirGroup = new QButtonGroup(this);
    // Index 0..3 stands for U, D, L and R; the ampersand makes each letter a keyboard mnemonic.
    const char* dirCaptions[4] = {"&U", "&D", "&L", "&R"};
    for (int i = 0; i < 4; ++i) {
        Opt_Dir[size_t(i)] = new QRadioButton(QString::fromLatin1(dirCaptions[i]));
        Opt_Dir[size_t(i)]->setObjectName(QStringLiteral("Opt_Dir(%1)").arg(i));
        hint(Opt_Dir[size_t(i)], QStringLiteral("Sets the Scanning Direction of the Steganography in the Image.") + decrypt);
        dirGroup->addButton(Opt_Dir[size_t(i)], i);
        dl->addWidget(Opt_Dir[size_t(i)]);
        connect(Opt_Dir[size_t(i)], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                Opt_Dir_Click(i);
        });
    }

    // Both boxes run their handlers on every toggle, including toggles made by Cmb_Presets_Click
    // and Cmd_LoadBoth_Click; switchToUser skips the combo box while a preset is being applied.
    Chk_SkipPeaks = new QCheckBox(QStringLiteral("S&kip Peak Colors"));
    Chk_SkipPeaks->setObjectName(QStringLiteral("Chk_SkipPeaks"));
    hint(Chk_SkipPeaks, QStringLiteral("Skips Pixels with Peak Colors such as Red, Green, Blue, Black, White, etc.  (You must set the same option to Decrypt)."));
    connect(Chk_SkipPeaks, &QCheckBox::toggled, this, &Frm_Options::Chk_SkipPeaks_Click);
    Chk_Noise = new QCheckBox(QStringLiteral("&Add Noise After Data"));
    Chk_Noise->setObjectName(QStringLiteral("Chk_Noise"));
    hint(Chk_Noise, QStringLiteral("Increases the steganography strength, by adding noise data, after the end of the real data."));
    connect(Chk_Noise, &QCheckBox::toggled, this, &Frm_Options::Chk_Noise_Click);

    const QString levelHint = QStringLiteral("Higher value means better Steganography but also less Useable Image Space.") + decrypt;
    // These ranges are what levelRanges reports to PresetValues, so changing them changes the
    // preset values computed.
    Sldr_StegoStrength = newSlider(QStringLiteral("Sldr_StegoStrength"), 0, 10, 1, 1, 1);
    Sldr_StegoMethod = newSlider(QStringLiteral("Sldr_StegoMethod"), 0, 30, 1, 5, 3);
    Sldr_Peak = newSlider(QStringLiteral("Sldr_Peak"), 0, 60, 1, 5, 5);
    hint(Sldr_StegoStrength, levelHint);
    hint(Sldr_StegoMethod, levelHint);
    hint(Sldr_Peak, QStringLiteral("If Skip Peak Colors is checked, depending this level, Peak Colors are skipped or not.") + decrypt);
    for (QSlider* s : {Sldr_StegoStrength, Sldr_StegoMethod, Sldr_Peak}) {
        // A drag only restarts the preview; the value counts as changed when it is let go.
        s->setTracking(false);
        // levelChanged restarts the preview and switches to User. The sliderMoved connection below
        // only restarts the preview while dragging.
        connect(s, &QSlider::valueChanged, this, &Frm_Options::levelChanged);
        connect(s, &QSlider::sliderMoved, this, [this] { m_preview.requestRestart(); });
    }

    auto* levels = new QGridLayout;
    levels->addWidget(new QLabel(QStringLiteral("Strength")), 0, 0);
    levels->addWidget(Sldr_StegoStrength, 0, 1);
    levels->addWidget(new QLabel(QStringLiteral("Intensity")), 1, 0);
    levels->addWidget(Sldr_StegoMethod, 1, 1);
    levels->addWidget(new QLabel(QStringLiteral("Peak Colors Level")), 2, 0);
    levels->addWidget(Sldr_Peak, 2, 1);

    // Every control that affects the preview calls m_preview's requestRestart, the speed slider
    // below included.
    auto* previewGroup = new QGroupBox(QStringLiteral("Preview"));
    auto* pv = new QHBoxLayout(previewGroup);
    Pic_Preview = new PreviewBox;
    Pic_Preview->setObjectName(QStringLiteral("Pic_Preview"));
    hint(Pic_Preview, QStringLiteral("The colored pixels can be used for data storage. You may change the speed of the animation using the slide bar on the right."));
    // Inverted, so the smallest value, which the hint calls the fastest, is at the top; it starts
    // at 10. Both its signals only restart the preview and never switch the preset to User.
    Sldr_PreviewSpeed = newSlider(QStringLiteral("Sldr_PreviewSpeed"), 0, 50, 1, 5, 5, Qt::Vertical);
    Sldr_PreviewSpeed->setInvertedAppearance(true); // fastest at the top
    Sldr_PreviewSpeed->setValue(10);
    hint(Sldr_PreviewSpeed, QStringLiteral("This sets the Speed of the Stegosystem Preview Animation. The smaller value, the faster the speed of the animation."));
    connect(Sldr_PreviewSpeed, &QSlider::valueChanged, this, [this] { m_preview.requestRestart(); });
    connect(Sldr_PreviewSpeed, &QSlider::sliderMoved, this, [this] { m_preview.requestRestart(); });
    pv->addWidget(Pic_Preview);
    pv->addWidget(Sldr_PreviewSpeed);
    pv->addStretch(1);

    // The corner and direction boxes sit side by side. Top to bottom, the page shows the presets,
    // that row, the two check boxes, the sliders and the preview.
    auto* grid = new QHBoxLayout;
    grid->addWidget(start);
    grid->addWidget(dir);
    l->addWidget(presets);
    l->addLayout(grid);
    l->addWidget(Chk_SkipPeaks);
    l->addWidget(Chk_Noise);
    l->addLayout(levels);
    l->addWidget(previewGroup);
}

// Page 6: three explanation texts and four archive check boxes; nothing on this page is connected
// to a handler.
void Frm_Options::buildCompressionPage()
{
    QVBoxLayout* l = nullptr;
    newPage(6, QStringLiteral("compression"), QStringLiteral("Compression"), l);
    infoLabel(l, QStringLiteral("Steganography with the Stegosystem of Tarvelon, can only be used on Bitmap (.bmp) files. These files are not compressed and therefore, they usually take up a large amount of space."));
    infoLabel(l, QStringLiteral("A simple but effective solution to this problem, is the compression. Tarvelon provides the most widely used and standard format of compression, the .Zip"));
    infoLabel(l, QStringLiteral("Contents in Zipped archives can be accessed directly by Tarvelon, by almost any compression utility or by using the compression capabilities of the operating system in use."));
    Chk_AutoCompEncImg = newCheck(l, QStringLiteral("Chk_AutoCompEncImg"), QStringLiteral("Auto Compress &Encrypted Image on Save"),
        QStringLiteral("Whether or not, to compress the Encrypted Image into a .Zip archive when it is saved."));
    Chk_IncludeStegCfgInArchv = newCheck(l, QStringLiteral("Chk_IncludeStegCfgInArchv"), QStringLiteral("Include Steganography &Configuration File in Archive"),
        QStringLiteral("Whether or not, to include the Steganography Configuration file in the archive."));
    Chk_IncludeKeyImgInArchv = newCheck(l, QStringLiteral("Chk_IncludeKeyImgInArchv"), QStringLiteral("Include Key &Image in Archive"),
        QStringLiteral("Whether or not, to include the Key Image in the archive."));
    Chk_IncludeKeyFileInArchv = newCheck(l, QStringLiteral("Chk_IncludeKeyFileInArchv"), QStringLiteral("Include Key &File in Archive"),
        QStringLiteral("Whether or not, to include the Key File in the archive."));
}

// Page 7: the start-up and help check boxes, with no handlers of their own.
void Frm_Options::buildHelpPage()
{
    QVBoxLayout* l = nullptr;
    newPage(7, QStringLiteral("help"), QStringLiteral("Help"), l);
    Chk_ShowWScreen = newCheck(l, QStringLiteral("Chk_ShowWScreen"), QStringLiteral("Show Welcome &Screen at startup"),
        QStringLiteral("Whether to show or not, the Welcome Screen when the program starts."));
    Chk_ShowTipOfDay = newCheck(l, QStringLiteral("Chk_ShowTipOfDay"), QStringLiteral("Show Tip of the &Day dialog at startup"),
        QStringLiteral("Whether to show or not, the Tip of the Day when the program starts."));
    Chk_ShowBarInfo = newCheck(l, QStringLiteral("Chk_ShowBarInfo"), QStringLiteral("Show Help on the Status &bar for each control"),
        QStringLiteral("Whether to show or not these Help messages on the bottom of the windows."));
    Chk_SkipTutorialWS = newCheck(l, QStringLiteral("Chk_SkipTutorialWS"), QStringLiteral("Skip Welcome Spee&ch on Tutorial startup"),
        QStringLiteral("Whether or not, to skip the Assistant's welcome speech when the Tutorial starts."));
    Chk_DisAThoughts = newCheck(l, QStringLiteral("Chk_DisAThoughts"), QStringLiteral("Disable Assistant's &Thoughts"),
        QStringLiteral("If checked, the Assistant will stop Thinking helpful tips."));
}

// Page 12. The two sliders run 0..10, the levels CalcAgentSpeed and CalcAgentVolume turn into
// speech-tag values. The three buttons pass 0, 1 and 2 to testAgent.
void Frm_Options::buildAssistantPage()
{
    QVBoxLayout* l = nullptr;
    newPage(12, QStringLiteral("assistant"), QStringLiteral("Assistant"), l);
    l->addWidget(new QLabel(QStringLiteral("Assistant Character")));
    // Filled elsewhere; testAgent does nothing while this box has no current item.
    Cmb_AgentChars = new QComboBox;
    Cmb_AgentChars->setObjectName(QStringLiteral("Cmb_AgentChars"));
    Pic_Assitant = new QLabel;
    Pic_Assitant->setObjectName(QStringLiteral("Pic_Assitant"));
    hint(Pic_Assitant, QStringLiteral("Choose the Character of the Help Assistant."));
    hint(Cmb_AgentChars, QStringLiteral("Choose the Character of the Help Assistant."));
    Cmd_TestAgent = new QPushButton(QStringLiteral("&Preview"));
    Cmd_TestAgent->setObjectName(QStringLiteral("Cmd_TestAgent"));
    hint(Cmd_TestAgent, QStringLiteral("Click to hear the selected Character speak."));
    auto* row = new QHBoxLayout;
    row->addWidget(Pic_Assitant);
    row->addWidget(Cmb_AgentChars, 1);
    row->addWidget(Cmd_TestAgent);
    l->addLayout(row);
    Chk_ShowAgent = newCheck(l, QStringLiteral("Chk_ShowAgent"), QStringLiteral("Show Help &Assistant on startup"),
        QStringLiteral("Whether to show or not, the Help Assistant when the program starts."));
    Chk_WaitAgentToExit = newCheck(l, QStringLiteral("Chk_WaitAgentToExit"), QStringLiteral("Wait Help Assistant to &exit on unload of program"),
        QStringLiteral("Whether or not, to wait for the Help Assistant to leave before the program ends."));
    Chk_AgentSoundsOn = newCheck(l, QStringLiteral("Chk_AgentSoundsOn"), QStringLiteral("Use Help Assistant &Sounds Effects"),
        QStringLiteral("Whether or not, the Help Assistant plays its sound effects."));
    l->addWidget(new QLabel(QStringLiteral("Speech Speed")));
    Sldr_aSpeechSpeed = newSlider(QStringLiteral("Sldr_aSpeechSpeed"), 0, 10, 1, 5, 1);
    hint(Sldr_aSpeechSpeed, QStringLiteral("This is the Speed of the Speech, of the Assistant. You may set it to Zero for a default, normal speed."));
    Cmd_TestaSpeed = new QPushButton(QStringLiteral("&Test"));
    Cmd_TestaSpeed->setObjectName(QStringLiteral("Cmd_TestaSpeed"));
    hint(Cmd_TestaSpeed, QStringLiteral("Click to hear the Assistant speak at this Speed."));
    auto* r1 = new QHBoxLayout;
    r1->addWidget(Sldr_aSpeechSpeed, 1);
    r1->addWidget(Cmd_TestaSpeed);
    l->addLayout(r1);
    l->addWidget(new QLabel(QStringLiteral("Speech Volume")));
    Sldr_aVolume = newSlider(QStringLiteral("Sldr_aVolume"), 0, 10, 1, 5, 1);
    hint(Sldr_aVolume, QStringLiteral("This is the Volume of the Speech, of the Assistant."));
    Cmd_TestaVolume = new QPushButton(QStringLiteral("&Test"));
    Cmd_TestaVolume->setObjectName(QStringLiteral("Cmd_TestaVolume"));
    hint(Cmd_TestaVolume, QStringLiteral("Click to hear the Assistant speak at this Volume."));
    auto* r2 = new QHBoxLayout;
    r2->addWidget(Sldr_aVolume, 1);
    r2->addWidget(Cmd_TestaVolume);
    l->addLayout(r2);
    connect(Cmd_TestAgent, &QPushButton::clicked, this, [this] { testAgent(0); });
    connect(Cmd_TestaSpeed, &QPushButton::clicked, this, [this] { testAgent(1); });
    connect(Cmd_TestaVolume, &QPushButton::clicked, this, [this] { testAgent(2); });
}

// Fills the category tree from a table. Each node's key is stored under Qt::UserRole and matches
// the tag newPage set on a page frame, which pairs a node with its page.
void Frm_Options::buildTree()
{
    struct Node {
        const char* text;
        const char* key;
        const char* parent;
    };
    // A parent must come earlier in the table than its children, because it is looked up in byKey
    // when the child is made; an unknown or later parent yields a null pointer, and the item ends
    // up outside the tree. For example, Key File Generator hangs under Encryption, which hangs
    // under Steganography, three levels deep.
    static const Node nodes[] = {
        {"General", "general", nullptr},       {"Prompts", "prompts", nullptr},
        {"More Prompts", "prompts2", "prompts"}, {"Folders", "folders", nullptr},
        {"More Folders", "folders2", "folders"}, {"Steganography", "steganography", nullptr},
        {"Save/Load", "saveloadboth", "steganography"}, {"Encryption", "encryption", "steganography"},
        {"Key File Generator", "keyfilegen", "encryption"}, {"Stegosystem", "stegosystem", "steganography"},
        {"Compression", "compression", nullptr}, {"Help", "help", nullptr},
        {"Assistant", "assistant", "help"},
    };
    // Signals are blocked, so clearing and refilling emits no currentItemChanged and opens no page
    // while the tree is half built.
    const QSignalBlocker block(TreeView_Options);
    TreeView_Options->clear();
    QHash<QString, QTreeWidgetItem*> byKey;
    for (const Node& n : nodes) {
        // Top-level nodes are created directly in the tree; the others are created under the item
        // of their parent key.
        QTreeWidgetItem* item = n.parent ? new QTreeWidgetItem(byKey.value(QString::fromLatin1(n.parent)))
                                         : new QTreeWidgetItem(TreeView_Options);
        item->setText(0, QString::fromLatin1(n.text));
        item->setData(0, Qt::UserRole, QString::fromLatin1(n.key));
        byKey.insert(QString::fromLatin1(n.key), item);
    }
    // All branches are open, so every category is visible without expanding.
    TreeView_Options->expandAll();
}

} // namespace tvl
