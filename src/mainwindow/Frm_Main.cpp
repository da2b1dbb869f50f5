/*
 * Builds the main window and keeps the program-wide working paths. The constructor runs a fixed
 * chain of build, connect and init steps, each relying on the widgets made by the ones before, and
 * registers the window in g_instance for instance(). The two contents lists are tree views over
 * ContentsModel objects the window owns, one per list number. Status-bar hints come from a table
 * of controls to text functions, read by the window's event filter on mouse moves, or on focus for
 * the image scroll bars. The destructor hides the window and removes the application-wide key
 * watcher before the widget teardown.
 */
#include "Frm_Main.h"
#include "ContentsAndOperations.h"
#include "HintLabel.h"
#include "MenuShortcutGuard.h"

#include "AppPaths.h"
#include "ImageSlots.h"
#include "Mdl_Opts.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>

namespace tvl {

// Program-wide paths, set by InitWorkingPaths; TempDir and DecryptedDir end with a slash, so file
// names are appended to them by plain concatenation.
QString HelpFile;
QString ProductTitle;
QString BuildVersion;
QString TempDir;
QString DecryptedDir;
QString FeedDataPath;
QString PlaceDataPath;
QString PlaceData2Path;
QString RecentFilesPath;

namespace {
// The window last constructed; nullptr before any construction and after that window's
// destruction. Read through Frm_Main::instance().
Frm_Main* g_instance = nullptr;
}

// Recomputes every path except HelpFile, which is only filled when empty, so a help path assigned
// before the window is built is kept.
void InitWorkingPaths()
{
    if (HelpFile.isEmpty())
        HelpFile = AppPaths::programFile(QStringLiteral("help/help documents.chm"));
    ProductTitle = QStringLiteral("Tarvelon");
    // For example, major 2, minor 1 and patch 0 give 2.1.0.
    BuildVersion = QStringLiteral("%1.%2.%3").arg(TVL_VERSION_MAJOR).arg(TVL_VERSION_MINOR).arg(TVL_VERSION_PATCH);
    // The trailing slash lets the .dat paths below be joined with +, and gives DecryptedDir the
    // form that TakeEncryptSnapshot asks of its decryptedDir.
    TempDir = AppPaths::tempDir() + QLatin1Char('/');
    DecryptedDir = AppPaths::decryptedDir() + QLatin1Char('/');
    FeedDataPath = TempDir + QStringLiteral("feed_data.dat");
    PlaceDataPath = TempDir + QStringLiteral("place_data.dat");
    PlaceData2Path = TempDir + QStringLiteral("place_data2.dat");
    RecentFilesPath = AppPaths::userFile(QStringLiteral("recent files.dat"));
}

Frm_Main::Frm_Main(QWidget* parent) : QMainWindow(parent)
{
    // Set before anything else, so instance() already answers during the build steps that follow.
    g_instance = this;
    Img.clear();
    setObjectName(QStringLiteral("Frm_Main"));
    // Runs before setWindowTitle, since ProductTitle is empty until InitWorkingPaths fills it.
    InitWorkingPaths();
    setWindowTitle(ProductTitle);

    // buildControls comes first because every later step reads the widget pointers it stores;
    // buildHints, for one, keys its table by them and installs filters on them.
    buildControls();
    buildMenus();
    buildToolbar();
    buildHints();
    connectControls();
    initContents();
    initialStates();
    prepareStartup();
    connectMenus();
    connectOptions();
    connectTools();
    connectGuidance();
    connectWizard();
    connectTutorial();
    setupSessionCommands();
    KeepMenuShortcuts(this);
    resize(800, 600);
    // The design size, not a size chosen for this screen: the first show fits it to the screen
    // unless whoever shows the window chooses its size or place first.
    setAttribute(Qt::WA_Resized, false);
}

Frm_Main::~Frm_Main()
{
    // Hidden while the window is still whole: the deactivation that hiding sends reaches the
    // window's event filters now, not from the base class's destructor.
    hide();
    assistantRelease();
    // The key watcher filters the whole application and calls back into this window; it must go
    // before the widget part of the window is torn down and sends its last events.
    if (m_road && m_road->KeyWatcher) {
        // Taken off the application before it is deleted, so no event is routed to the filter
        // while it goes or afterwards.
        qApp->removeEventFilter(m_road->KeyWatcher);
        delete m_road->KeyWatcher;
        m_road->KeyWatcher = nullptr;
    }
    // Cleared only when it still names this window, so a newer window's registration is left in
    // place.
    if (g_instance == this)
        g_instance = nullptr;
}

Frm_Main* Frm_Main::instance() { return g_instance; }

namespace {

// Names the object and returns the same pointer, so a widget is created, named and stored in one
// expression.
template <typename T>
T* named(T* w, const QString& name)
{
    w->setObjectName(name);
    return w;
}

// The name of an element of a control array: indexed("Pic_Img", 1) gives Pic_Img(1).
QString indexed(const char* base, int i) { return QStringLiteral("%1(%2)").arg(QLatin1String(base)).arg(i); }

} // namespace

// Creates the child widgets on m_central, each with an object name matching its member; this
// method sets no positions.
void Frm_Main::buildControls()
{
    m_central = new QWidget(this);
    m_central->setObjectName(QStringLiteral("Frm_Main_Client"));
    // Tracking delivers mouse moves without a pressed button, which the hint filter needs to clear
    // the hint over the bare surface.
    m_central->setMouseTracking(true);
    // The controls are laid out at their design sizes, made for the classic 8-point dialog font.
    QFont small = m_central->font();
    small.setPointSizeF(8);
    m_central->setFont(small);
    // The design's buttons are only 17 pixels high: the style's padding would hide their captions.
    m_central->setStyleSheet(QStringLiteral("QPushButton { padding: 0px 1px; }"));
    setCentralWidget(m_central);
    QWidget* c = m_central;

    // Buttons take the focus by Tab only, so a click on one leaves the keyboard focus where it
    // was, for instance in a list or the key box.
    auto button = [c](const QString& name, const QString& caption) {
        auto* b = named(new QPushButton(caption, c), name);
        b->setFocusPolicy(Qt::TabFocus);
        return b;
    };
    auto label = [c](const QString& name, const QString& caption) { return named(new QLabel(caption, c), name); };

    // Index 0 is the key-image pane and 1 the encrypted-image pane, for every pane array filled in
    // this loop.
    static const char* const titles[2] = {"Key Image", "Encrypted Image"};
    for (int i = 0; i < 2; ++i) {
        Pic_Img[i] = named(new ImagePane(c), indexed("Pic_Img", i));
        HScrl_Img[i] = named(new QScrollBar(Qt::Horizontal, c), indexed("HScrl_Img", i));
        VScrl_Img[i] = named(new QScrollBar(Qt::Vertical, c), indexed("VScrl_Img", i));
        Cmd_ImgRPos[i] = button(indexed("Cmd_ImgRPos", i), QString());
        Lbl_Zoom[i] = named(new ClickLabel(QStringLiteral("Zoom 0%"), c), indexed("Lbl_Zoom", i));
        Lbl_Zoom[i]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        Lbl_Zoom[i]->setWordWrap(true); // two lines: "Zoom" and the percentage
        Cmd_ZoomIn[i] = button(indexed("Cmd_ZoomIn", i), QStringLiteral("+"));
        Cmd_ZoomOut[i] = button(indexed("Cmd_ZoomOut", i), QStringLiteral("-"));
        Lbl_ImgFilePath[i] = label(indexed("Lbl_ImgFilePath", i), QStringLiteral("File:"));
        Txt_ImgFilePath[i] = named(new QLineEdit(c), indexed("Txt_ImgFilePath", i));
        // Shows the loaded image's path; the program fills it and the user cannot edit it.
        Txt_ImgFilePath[i]->setReadOnly(true);
        Lbl_ImgTitle[i] = label(indexed("Lbl_ImgTitle", i), QLatin1String(titles[i]));
        QFont bold = Lbl_ImgTitle[i]->font();
        bold.setBold(true);
        Lbl_ImgTitle[i]->setFont(bold);
    }
    Cmd_KeyImgLoad = button(QStringLiteral("Cmd_KeyImgLoad"), QStringLiteral("Load"));
    Cmd_EncImgSave = button(QStringLiteral("Cmd_EncImgSave"), QStringLiteral("Save"));
    Cmd_EncImgLoad = button(QStringLiteral("Cmd_EncImgLoad"), QStringLiteral("Load"));

    Lbl_Key = label(QStringLiteral("Lbl_Key"), QStringLiteral("String Key:"));
    Txt_Key = named(new QLineEdit(c), QStringLiteral("Txt_Key"));
    // Up to 16384 characters; QLineEdit cuts longer typing or pastes to that length.
    Txt_Key->setMaxLength(16384);
    // Picks the character drawn for each masked letter; it shows only while the echo mode is
    // Password.
    Txt_Key->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    // MaskStringKeys is read here once, at construction.
    Txt_Key->setEchoMode(Opts.MaskStringKeys ? QLineEdit::Password : QLineEdit::Normal);

    Lbl_pStatus = label(QStringLiteral("Lbl_pStatus"), QString());
    // Both labels overlap the box below them by a few pixels in the design: keep the text up.
    Lbl_pStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Lbl_Key->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    PgBar = named(new TextProgressBar(c), QStringLiteral("PgBar"));
    // A percentage, starting empty.
    PgBar->setRange(0, 100);
    PgBar->setValue(0);

    Cmd_CalcSpace = button(QStringLiteral("Cmd_CalcSpace"), QStringLiteral("Calculate Useable Space"));
    Cmd_Encrypt = button(QStringLiteral("Cmd_Encrypt"), QStringLiteral("Encrypt"));
    Cmd_Decrypt = button(QStringLiteral("Cmd_Decrypt"), QStringLiteral("Decrypt"));

    static const char* const listTitles[2] = {"Contents to be Encrypted", "Contents in Encrypted Image"};
    for (int i = 0; i < 2; ++i) {
        Lbl_Contents[i] = label(indexed("Lbl_Contents", i), QLatin1String(listTitles[i]));
        auto* list = named(new QTreeView(c), indexed("LstView_Contents", i));
        // The model is parented to the window, which deletes it; i is its list number, which
        // decides its columns and which row fields it shows.
        m_contentsRows[i] = new ContentsModel(i, this);
        list->setModel(m_contentsRows[i]);
        list->setRootIsDecorated(false);
        list->setUniformRowHeights(true);
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        road::setListSorted(list, Opts.SortConLists);
        // Starts on the name column, ascending, the same order the model assumes before any sort.
        list->sortByColumn(0, Qt::AscendingOrder);
        // Tracking on both the view and its viewport, where the list's mouse events arrive, so
        // plain moves reach the hint filter.
        list->setMouseTracking(true);
        list->viewport()->setMouseTracking(true);
        LstView_Contents[i] = list;
    }
    Lbl_Contents[1]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Lbl_SelectedSpace = label(QStringLiteral("Lbl_SelectedSpace"), QString());
    Lbl_AvailSpace = label(QStringLiteral("Lbl_AvailSpace"), QString());
    Lbl_AvailSpace->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Lbl_UsedSpace = label(QStringLiteral("Lbl_UsedSpace"), QString());
    Lbl_UseableSpace = label(QStringLiteral("Lbl_UseableSpace"), QString());
    Lbl_UseableSpace->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    Cmd_Add = button(QStringLiteral("Cmd_Add"), QStringLiteral("&Add"));
    Cmd_SaveContents = button(QStringLiteral("Cmd_SaveContents"), QStringLiteral("E&xtract"));
    // Each list's captions carry their own mnemonics, so the Alt keys of the two sets never clash:
    // R and M, K and S, U and T.
    static const char* const removeCaps[2] = {"&Remove", "Re&move"};
    static const char* const selectCaps[2] = {"Chec&k All", "&Select All"};
    static const char* const deselectCaps[2] = {"&Uncheck All", "Deselec&t All"};
    for (int i = 0; i < 2; ++i) {
        Cmd_RemoveSelected[i] = button(indexed("Cmd_RemoveSelected", i), QLatin1String(removeCaps[i]));
        Cmd_SelectAll[i] = button(indexed("Cmd_SelectAll", i), QLatin1String(selectCaps[i]));
        Cmd_DeselectAll[i] = button(indexed("Cmd_DeselectAll", i), QLatin1String(deselectCaps[i]));
    }

    // Controls that later parts of the window use; hidden until they do.
    Lbl_DDE = label(QStringLiteral("Lbl_DDE"), QString());
    Lbl_DDE->hide();
    Pic_Tmp = label(QStringLiteral("Pic_Tmp"), QString());
    Pic_Tmp->setFixedSize(19, 19);
    Pic_Tmp->hide();
    Shp_Box[0] = named(new QFrame(c), QStringLiteral("Shp_Box(0)"));
    Shp_Box[0]->setFrameStyle(QFrame::Box | QFrame::Plain);
    // Clicks and moves pass through the frame to the controls beneath it whenever it is shown.
    Shp_Box[0]->setAttribute(Qt::WA_TransparentForMouseEvents);
    Shp_Box[0]->hide();
    Tmr_AgentThink = named(new QTimer(this), QStringLiteral("Tmr_AgentThink"));
    // 60000 ms: one minute between ticks once started.
    Tmr_AgentThink->setInterval(60000);
    Tmr_FlashBoxes = named(new QTimer(this), QStringLiteral("Tmr_FlashBoxes"));
    // Fires once, 10 ms after each start.
    Tmr_FlashBoxes->setInterval(10);
    Tmr_FlashBoxes->setSingleShot(true);
    Tmr_Stat = named(new QTimer(this), QStringLiteral("Tmr_Stat"));
    // 20000 ms, that is 20 seconds; a precise timer keeps to the millisecond instead of the coarse
    // timer's tolerance of up to 5%.
    Tmr_Stat->setInterval(20000);
    Tmr_Stat->setTimerType(Qt::PreciseTimer);

    // statusBar() creates the bar on its first call; the hint panel takes the bar's spare width
    // through stretch factor 1.
    StatBar = statusBar();
    StatBar->setObjectName(QStringLiteral("StatBar"));
    statPanel1 = named(new HintLabel(StatBar), QStringLiteral("statPanel1"));
    StatBar->addWidget(statPanel1, 1);
}

// Builds the menu bar with its items as named actions, plus three popup menus that the bar never
// shows.
void Frm_Main::buildMenus()
{
    // Shortcuts get window context: they fire while this window is active, whichever child has the
    // focus; an item made without a key gets no shortcut at all.
    auto item = [this](QMenu* menu, const QString& name, const QString& caption, const QKeySequence& key = {}) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(name);
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WindowShortcut);
        }
        return a;
    };
    QMenuBar* bar = menuBar();
    mnu_File = bar->addMenu(QStringLiteral("&File"));
    mnu_File->setObjectName(QStringLiteral("mnu_File"));
    mnu_NewSession = item(mnu_File, QStringLiteral("mnu_NewSession"), QStringLiteral("&New Session"), QKeySequence(QStringLiteral("Ctrl+N")));
    mnu_LoadSession = item(mnu_File, QStringLiteral("mnu_LoadSession"), QStringLiteral("L&oad Session"), QKeySequence(QStringLiteral("Ctrl+O")));
    mnu_SaveSession = item(mnu_File, QStringLiteral("mnu_SaveSession"), QStringLiteral("S&ave Session"), QKeySequence(QStringLiteral("Ctrl+A")));
    mnu_SaveSessionAs = item(mnu_File, QStringLiteral("mnu_SaveSessionAs"), QStringLiteral("Sa&ve Session As..."));
    mnu_File->addSeparator();
    mnu_LoadKeyImg = item(mnu_File, QStringLiteral("mnu_LoadKeyImg"), QStringLiteral("Load &Key Image"), QKeySequence(QStringLiteral("Ctrl+K")));
    mnu_SaveEncImg = item(mnu_File, QStringLiteral("mnu_SaveEncImg"), QStringLiteral("&Save Encrypted Image"), QKeySequence(QStringLiteral("Ctrl+S")));
    mnu_LoadEncImg = item(mnu_File, QStringLiteral("mnu_LoadEncImg"), QStringLiteral("&Load Encrypted Image"), QKeySequence(QStringLiteral("Ctrl+L")));
    mnu_File->addSeparator();
    mnu_CreateCompArcv = item(mnu_File, QStringLiteral("mnu_CreateCompArcv"), QStringLiteral("Create Compressed Archive"));
    mnu_OpenCompArcv = item(mnu_File, QStringLiteral("mnu_OpenCompArcv"), QStringLiteral("Open Compressed Archive"));
    mnu_File->addSeparator();
    // Ten recent-file slots exist from the start, hidden along with their closing separator
    // mnu_rsplit, so an empty recent list shows neither; their captions are placeholders.
    for (int i = 0; i < 10; ++i) {
        mnu_RecentFile[i] = item(mnu_File, indexed("mnu_RecentFile", i), QStringLiteral("Recent File %1").arg(i));
        mnu_RecentFile[i]->setVisible(false);
    }
    mnu_rsplit = mnu_File->addSeparator();
    mnu_rsplit->setObjectName(QStringLiteral("mnu_rsplit"));
    mnu_rsplit->setVisible(false);
    mnu_Quit = item(mnu_File, QStringLiteral("mnu_Quit"), QStringLiteral("&Quit"), QKeySequence(QStringLiteral("Ctrl+Q")));

    mnu_Edit = bar->addMenu(QStringLiteral("&Edit"));
    mnu_Edit->setObjectName(QStringLiteral("mnu_Edit"));
    mnu_CalculateSpace = item(mnu_Edit, QStringLiteral("mnu_CalculateSpace"), QStringLiteral("Calcula&te Useable Space"), QKeySequence(QStringLiteral("Ctrl+T")));
    mnu_Edit->addSeparator();
    mnu_Encrypt = item(mnu_Edit, QStringLiteral("mnu_Encrypt"), QStringLiteral("E&ncrypt"), QKeySequence(QStringLiteral("Ctrl+E")));
    mnu_Decrypt = item(mnu_Edit, QStringLiteral("mnu_Decrypt"), QStringLiteral("&Decrypt"), QKeySequence(QStringLiteral("Ctrl+D")));
    mnu_Edit->addSeparator();
    mnu_Options = item(mnu_Edit, QStringLiteral("mnu_Options"), QStringLiteral("O&ptions"), QKeySequence(QStringLiteral("Ctrl+P")));

    mnu_view = bar->addMenu(QStringLiteral("Vie&w"));
    mnu_view->setObjectName(QStringLiteral("mnu_view"));
    mnu_KeyImgProps = item(mnu_view, QStringLiteral("mnu_KeyImgProps"), QStringLiteral("&Key Image Properties"));
    mnu_EncImgProps = item(mnu_view, QStringLiteral("mnu_EncImgProps"), QStringLiteral("&Encrypted Image Properties"));
    mnu_mStegoSysPreview = item(mnu_view, QStringLiteral("mnu_mStegoSysPreview"), QStringLiteral("&Show Stegosystem Preview"), QKeySequence(QStringLiteral("Ctrl+R")));
    mnu_view->addSeparator();
    mnu_ImgConverter = item(mnu_view, QStringLiteral("mnu_ImgConverter"), QStringLiteral("&Image Converter"), QKeySequence(QStringLiteral("Ctrl+I")));
    mnu_StepWizard = item(mnu_view, QStringLiteral("mnu_StepWizard"), QStringLiteral("Step by Step &Wizard"), QKeySequence(QStringLiteral("Ctrl+W")));

    mnu_Help = bar->addMenu(QStringLiteral("&Help"));
    mnu_Help->setObjectName(QStringLiteral("mnu_Help"));
    mnu_Contents = item(mnu_Help, QStringLiteral("mnu_Contents"), QStringLiteral("&Contents..."), QKeySequence(Qt::Key_F1));
    mnu_Search = item(mnu_Help, QStringLiteral("mnu_Search"), QStringLiteral("&Search..."), QKeySequence(Qt::Key_F3));
    mnu_Help->addSeparator();
    mnu_Tutorial = item(mnu_Help, QStringLiteral("mnu_Tutorial"), QStringLiteral("Tut&orial"));
    mnu_DailyTip = item(mnu_Help, QStringLiteral("mnu_DailyTip"), QStringLiteral("&Tip of the day"));
    mnu_WelcomeScreen = item(mnu_Help, QStringLiteral("mnu_WelcomeScreen"), QStringLiteral("&Welcome Screen"));
    mnu_Help->addSeparator();
    mnu_UpdateCheck = item(mnu_Help, QStringLiteral("mnu_UpdateCheck"), QStringLiteral("&Update Check"));
    mnu_FaultCourier = item(mnu_Help, QStringLiteral("mnu_FaultCourier"), QStringLiteral("&Fault Courier"));
    mnu_Help->addSeparator();
    mnu_About = item(mnu_Help, QStringLiteral("mnu_About"), QStringLiteral("&About"));

    // The popup menus never appear in the menu bar.
    for (int i = 0; i < 3; ++i) {
        // Parented to the window, which deletes them. Menu 0 holds the key pane's item, 1 the
        // encrypted pane's two items, 2 the contents-list commands.
        mnu_PopMenu[i] = new QMenu(QStringLiteral("PopMenu"), this);
        mnu_PopMenu[i]->setObjectName(indexed("mnu_PopMenu", i));
    }
    mnu_ViewImgPropsK = item(mnu_PopMenu[0], QStringLiteral("mnu_ViewImgPropsK"), QStringLiteral("View Image Properties"));
    mnu_ViewImgPropsE = item(mnu_PopMenu[1], QStringLiteral("mnu_ViewImgPropsE"), QStringLiteral("View Image Properties"));
    mnu_StegoSysPreview = item(mnu_PopMenu[1], QStringLiteral("mnu_StegoSysPreview"), QStringLiteral("Show Stegosystem Preview"));
    QMenu* p2 = mnu_PopMenu[2];
    mnu_CheckSel = item(p2, QStringLiteral("mnu_CheckSel"), QStringLiteral("&Check Selected"));
    mnu_UncheckSelected = item(p2, QStringLiteral("mnu_UncheckSelected"), QStringLiteral("&Uncheck Selected"));
    p2->addSeparator();
    mnu_SelectAll = item(p2, QStringLiteral("mnu_SelectAll"), QStringLiteral("&Select All"));
    mnu_UnselectAll = item(p2, QStringLiteral("mnu_UnselectAll"), QStringLiteral("U&nselect All"));
    p2->addSeparator();
    mnu_RemoveSel = item(p2, QStringLiteral("mnu_RemoveSel"), QStringLiteral("&Remove Selected"));
    mnu_RemainSel = item(p2, QStringLiteral("mnu_RemainSel"), QStringLiteral("Re&main Selected"));
    p2->addSeparator();
    mnu_ExtractSel = item(p2, QStringLiteral("mnu_ExtractSel"), QStringLiteral("&Extract Selected"));
    mnu_ExecuteSel = item(p2, QStringLiteral("mnu_ExecuteSel"), QStringLiteral("E&xecute First Selected"));
}

// Fills m_hints with one hint function per control and hooks this window's event filter onto each
// control and onto each list's viewport.
void Frm_Main::buildHints()
{
    // A hint is a function, so it can follow the control's state; a fixed one just returns the
    // text copied into it once.
    auto fixed = [this](QObject* o, const char* text) {
        m_hints.insert(o, [t = QString::fromLatin1(text)] { return t; });
    };
    fixed(Cmd_Add, "Click to Add any File(s) into the Contents list for Encryption into the Image.");
    fixed(Cmd_CalcSpace, "Before Encrypting and Embossing any data into the image, you need to Calculate the Useable Space in the Image with the current Stegosystem and Encryption Options. (Ctrl+C)");
    fixed(Cmd_Encrypt, "Encrypts the Checked Contents and Embosses them using the Stegosystem into the image. First though, you must have Calculated the Useable Space with the current options. (Ctrl+E)");
    fixed(Cmd_Decrypt, "Click to Decrypt and retrieve the Contents of an Encrypted Image. You may then Extract them from the Contents List. (Ctrl+D)");
    fixed(Cmd_KeyImgLoad, "This button will Load the Key Image into the Window. (Ctrl+K)");
    fixed(Cmd_EncImgLoad, "This button will Load the Encrypted Image with the Data into the Window. (Ctrl+L)");
    fixed(Cmd_EncImgSave, "This button will Save the Encrypted Image with the Data to a File. (Ctrl+S)");
    fixed(Cmd_SaveContents, "Click to Extract (save) the Selected Decrypted Files into a location of your choice.");
    fixed(Cmd_SelectAll[0], "This button simply Checks All the Files in the Contents list. Pressing and Holding Down the Shift key will transform this Button to 'Select All' the files in the Contents List.");
    fixed(Cmd_SelectAll[1], "This button simply Selects All the Files in the Contents list.");
    fixed(Cmd_DeselectAll[0], "This button simply Unchecks all the Files in the Contents list. Pressing and Holding Down the Shift key will transform this Button to 'Deselect All' the files in the Contents List.");
    fixed(Cmd_DeselectAll[1], "This button simply Deselects All the Files in the Contents list.");
    fixed(Cmd_RemoveSelected[0], "Clicking this button will Remove any Selected File(s). Pressing and Holding Down the Shift key will transform the 'Check All' Button to 'Select All' the files in the Contents List.");
    // The only hint that varies: any caption other than Re&move yields the Remain hint, so this
    // test and the caption set in buildControls must match.
    m_hints.insert(Cmd_RemoveSelected[1], [this] {
        // The Shift key turns the button into "Re&main"; the hint follows the caption.
        return Cmd_RemoveSelected[1]->text() == QLatin1String("Re&move")
                   ? QStringLiteral("Clicking this button will Flag any Selected File(s) to be Removed in the next Encryption. Pressing and Holding Down the Shift key will transform this Button to 'Remain' so you can Unflag.")
                   : QStringLiteral("Clicking this button will Unflag any Selected File(s) so that they will Remain in the next Encryption.");
    });
    for (int i = 0; i < 2; ++i) {
        fixed(Cmd_ImgRPos[i], "This button resets the Image's Position to the Upper Left corner.");
        fixed(Cmd_ZoomIn[i], "Click to Zoom In the Image, for a closer look.");
        fixed(Cmd_ZoomOut[i], "Click to Zoom Out the Image, for a more distant look.");
        fixed(Lbl_Zoom[i], "Click to reset the Image's Zoom Percentage to 0% for Actual Size view.");
        fixed(HScrl_Img[i], "This is the Horizontal Scroll Bar for the Image, in case it doesn't fit in the window.");
        fixed(VScrl_Img[i], "This is the Vertical Scroll Bar for the Image, in case it doesn't fit in the window.");
        fixed(Txt_ImgFilePath[i], "This text box displays the name of the Image file loaded.");
    }
    fixed(Pic_Img[0], "This is the Key Image that can be used to Encrypt or Decrypt an Image. To Decrypt, you must use the same Key Image that was used to Encrypt.  Right-click for a list of selections.");
    fixed(Pic_Img[1], "This is the Encrypted Image that contains the Encrypted Embossed data. The Preview of Stegosystem displays with color the Useable Pixels of the Image.  Right-click for a list of selections.");
    fixed(Txt_Key, "This is the 'String Key' that if not left empty, it is used to Encrypt the Data and must be the same to Decrypt. It is Case Sensitive and may be used as a Password. Refer to Help for details.");
    fixed(LstView_Contents[0], "These are the Contents (files) to be Encrypted. The Checked Files will be Encrypted and Embossed into the Image. You may also remove any selected file(s) by pressing the Delete key.");
    fixed(LstView_Contents[1], "These are the Contents (files) that are already Encrypted into the Encrypted Image. You may select some and Extract them on a Folder of your choice. Double click will execute the file.");
    fixed(Lbl_pStatus, "This shows Status Messages for any Current Action(s).");
    fixed(Lbl_SelectedSpace, "This is the Space (in bytes) of the Checked Contents that will be Encrypted into the Image.");
    fixed(Lbl_UsedSpace, "This is the Used Space (in bytes) of the Encrypted Contents in the Image. This value is being set when the user Encrypts or Decrypts an Image.");
    fixed(Lbl_AvailSpace, "This is the Available Space (in bytes) of the Image. If the Useable space is very small, you may increase it by lowering the Stegosystem and Encryption Strength.");
    fixed(Lbl_UseableSpace, "This is the Useable Space (in bytes) of the Image with the Encryption and Stegosystem Options, at the time of the last Space Calculation.");
    fixed(PgBar, "This is a Progress Bar that shows the progress of various Operations. *ETL = Estimated Time Left.");
    // The bare window surface clears the hint.
    m_hints.insert(m_central, [] { return QString(); });

    // The static_cast relies on each hinted object being a widget. The filter on m_central also
    // brings its resize events into eventFilter.
    for (QObject* o : m_hints.keys()) {
        auto* w = static_cast<QWidget*>(o);
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
    // A list's mouse events arrive at its viewport.
    for (QTreeView* list : LstView_Contents)
        list->viewport()->installEventFilter(this);
}

// Runs the control's hint function at the moment of asking, so the Remove/Remain hint follows the
// current caption; empty for a control without one.
QString Frm_Main::hintFor(QObject* control) const
{
    const auto it = m_hints.constFind(control);
    return it == m_hints.constEnd() ? QString() : (*it)();
}

bool Frm_Main::eventFilter(QObject* watched, QEvent* event)
{
    // Events of every watched object arrive here: the hinted controls, the list viewports and
    // m_central.
    const QEvent::Type t = event->type();
    if (watched == m_central && t == QEvent::Resize)
        Form_Resize();
    // Events on a list's viewport count as the list's own, since the hint table keys the view, not
    // its viewport.
    QObject* control = watched;
    for (QTreeView* list : LstView_Contents)
        if (watched == list->viewport())
            control = list;
    const bool scrollBar = control == HScrl_Img[0] || control == HScrl_Img[1] || control == VScrl_Img[0] ||
                           control == VScrl_Img[1];
    // Scroll bars give their hint when they take the focus, the other controls under the mouse.
    if ((scrollBar && t == QEvent::FocusIn) || (!scrollBar && t == QEvent::MouseMove)) {
        // A move over a child that the child ignores also reaches the window surface; only
        // the bare surface clears the hint.
        if (control == m_central &&
            m_central->childAt(static_cast<QMouseEvent*>(event)->position().toPoint()))
            return QMainWindow::eventFilter(watched, event);
        // A control missing from the table leaves the shown hint alone; m_central's entry returns
        // an empty string and so clears it.
        if (m_hints.contains(control))
            SetStatusHint(hintFor(control));
    }
    // The hint work never stops an event itself; whether it goes on is left to the base class.
    return QMainWindow::eventFilter(watched, event);
}

void Frm_Main::closeEvent(QCloseEvent* e)
{
    // The shutdown questions and clean-up; a running operation is asked to stop first and the
    // window closes once it has returned.
    closeRequested(e);
}

} // namespace tvl
