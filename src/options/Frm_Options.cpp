/*
 * Runs the options window from start to close. Open keeps one window at a time. The constructor
 * builds the controls, binds check boxes to Boolean option fields, then fills everything from
 * Opts. Cmd_Ok_Click copies the controls back, compares the space-affecting inputs before and
 * after to choose between recalculating and resetting the host's figure, saves, then tells the
 * host what applies at once. Message boxes let events through, so handlers hold a QPointer to
 * themselves and stop once the window is gone or unloaded. While a key file is being generated,
 * every way of closing only asks it to abort.
 */
#include "Frm_Options.h"

#include "AppPaths.h"
#include "Frm_Error.h"
#include "Frm_Help.h"
#include "Mdl_Key.h"
#include "Mdl_Main.h"
#include "OptionsHost.h"
#include "OptionsWidgets.h"
#include "Prompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeWidget>

namespace tvl {

namespace {

// A function-local static shared by every options window. It stays empty until setHelpOpener is
// called, and while empty Cmd_Help_Click falls back to ShowHelpTopic.
std::function<void(const QString&)>& helpOpener()
{
    static std::function<void(const QString&)> opener;
    return opener;
}

void setCheck(QCheckBox* c, bool on) { c->setChecked(on); }

} // namespace

void Frm_Options::setHelpOpener(std::function<void(const QString& topic)> opener)
{
    helpOpener() = std::move(opener);
}

// dynamic_cast gives null for a host that is not a QObject, so m_watched is false and get() always
// returns the raw pointer. A QObject host is tracked by QPointer, and get() reads null once it is
// destroyed.
Frm_Options::HostRef::HostRef(OptionsHost* host)
    : m_host(host), m_object(dynamic_cast<QObject*>(host)), m_watched(m_object != nullptr)
{
}

Frm_Options::Frm_Options(OptionsHost* host, QWidget* owner) : QDialog(owner), m_host(host)
{
    // Closing deletes the object, which is why Open tracks the window with a QPointer and the
    // handlers check again after every wait.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    // Single-shot for 20000 ms; SetStatusHint restarts it, so a hint clears 20 seconds after it
    // was last changed.
    Tmr_Stat.setInterval(20000);
    Tmr_Stat.setSingleShot(true);
    connect(&Tmr_Stat, &QTimer::timeout, this, [this] { m_statPanel->clear(); });

    // Must run before the binding lists are filled, because they copy widget pointers that are
    // null until buildUi creates the controls.
    buildUi();

    // Form_Load sets these boxes before the two sliders and the next list after them; Cmd_Ok_Click
    // reads both lists back.
    m_checksBeforeSliders = {
        {Chk_Noise, &ProgramOptions::Noise},
        {Chk_ShowBarInfo, &ProgramOptions::ShowBarInfo},
        {Chk_ShowTipOfDay, &ProgramOptions::ShowTipOfDay},
        {Chk_ShowWScreen, &ProgramOptions::ShowWScreen},
        {Chk_SkipPeaks, &ProgramOptions::SkipPeaks},
        {Chk_PreviewStego, &ProgramOptions::PreviewStego},
        {Chk_ShowAgent, &ProgramOptions::ShowAgent},
        {Chk_WaitAgentToExit, &ProgramOptions::WaitAgentToExit},
        {Chk_AgentSoundsOn, &ProgramOptions::AgentSoundsOn},
        {Chk_ShowSplash, &ProgramOptions::ShowSplash},
        {Chk_MaskStringKeys, &ProgramOptions::MaskStringKeys},
        {Chk_SortConLists, &ProgramOptions::SortConLists},
        {Chk_ShowPercTimeBar, &ProgramOptions::ShowPercTimeBar},
        {Chk_AutoCompEncImg, &ProgramOptions::AutoCompEncImg},
        {Chk_IncludeKeyFileInArchv, &ProgramOptions::IncludeKeyFileInArchv},
        {Chk_IncludeKeyImgInArchv, &ProgramOptions::IncludeKeyImgInArchv},
        {Chk_IncludeStegCfgInArchv, &ProgramOptions::IncludeStegCfgInArchv},
        {Chk_DisAThoughts, &ProgramOptions::DisAThoughts},
        {Chk_AddSendTo, &ProgramOptions::AddSendTo},
    };
    m_checksAfterSliders = {
        {Chk_PromptCalculate, &ProgramOptions::PromptCalculate},
        {Chk_PromptSEILoadEncImg, &ProgramOptions::PromptSEILoadEncImg},
        {Chk_PromptSEILoadSession, &ProgramOptions::PromptSEILoadSession},
        {Chk_PromptSEINewSession, &ProgramOptions::PromptSEINewSession},
        {Chk_PromptSEIonQuit, &ProgramOptions::PromptSEIonQuit},
        {Chk_PromptAutoLoadCfgEI, &ProgramOptions::PromptAutoLoadCfgEI},
        {Chk_PromptAutoLoadCfgSession, &ProgramOptions::PromptAutoLoadCfgSession},
        {Chk_PromptAutoSaveCfgEI, &ProgramOptions::PromptAutoSaveCfgEI},
        {Chk_PromptAutoSaveCfgSession, &ProgramOptions::PromptAutoSaveCfgSession},
        {Chk_PromptSSLoadSession, &ProgramOptions::PromptSSLoadSession},
        {Chk_PromptSSNewSession, &ProgramOptions::PromptSSNewSession},
        {Chk_PromptSSonQuit, &ProgramOptions::PromptSSonQuit},
        {Chk_PromptSaveEISaveSession, &ProgramOptions::PromptSaveEISaveSession},
        {Chk_PromptCompressEI, &ProgramOptions::PromptCompressEI},
        {Chk_PromptExecuteContents, &ProgramOptions::PromptExecuteContents},
        {Chk_SkipTutorialWS, &ProgramOptions::SkipTutorialWS},
        {Chk_MaxBits, &ProgramOptions::MaxBits},
        {Chk_SaveStringKey, &ProgramOptions::SaveStringKey},
        {Chk_ALoadOptEI, &ProgramOptions::ALoadOptEI},
        {Chk_ALoadOptSession, &ProgramOptions::ALoadOptSession},
        {Chk_ASaveOptEI, &ProgramOptions::ASaveOptEI},
        {Chk_ASaveOptSession, &ProgramOptions::ASaveOptSession},
    };

    // The preview pulls its settings, speed and pause state through these lambdas. The host is
    // tested each time because HostRef can read as none.
    m_preview.setSettingsSource([this] { return previewSettings(); });
    m_preview.setSpeedSource([this] { return Sldr_PreviewSpeed->value(); });
    m_preview.setPausedSource([this] { return m_host && m_host->fastForward(); });
    connect(&m_preview, &StegoPreview::canvasChanged, this, [this] { Pic_Preview->setCanvas(m_preview.canvas()); });

    // Filling the controls first means the preview's first frame already uses the loaded settings.
    Form_Load();
    m_preview.start();
}

Frm_Options* Frm_Options::Open(OptionsHost* host, QWidget* owner, const QString& pageText)
{
    // The QPointer turns null when the self-deleting window is destroyed. A window that is
    // unloaded but not yet deleted is also replaced by a new one. Reopening a live window keeps
    // its original host and owner.
    static QPointer<Frm_Options> current;
    if (!current || current->m_unloaded)
        current = new Frm_Options(host, owner);
    // An empty pageText leaves whichever page was showing.
    if (!pageText.isEmpty())
        current->showPageByText(pageText);
    current->show();
    current->raise();
    current->activateWindow();
    return current;
}

Frm_Options::~Frm_Options()
{
    // The preview's sources read this window's sliders and host, so it is stopped before the
    // members go.
    m_preview.stop();
}

// --- Loading -------------------------------------------------------------------------------

void Frm_Options::Form_Load()
{
    m_presetApplying = true;
    {
        // Blocks the combo's change signals while it is emptied and refilled.
        const QSignalBlocker block(Cmb_Presets);
        Cmb_Presets->clear();
        for (const QString& n : PresetNames())
            Cmb_Presets->addItem(n);
    }
    buildTree();

    const ProgramOptions& o = Opts;
    for (const CheckBinding& b : m_checksBeforeSliders) {
        setCheck(b.box, o.*b.field);
        // The mask is applied by calling the handler directly, right after its box is set.
        if (b.box == Chk_MaskStringKeys)
            Chk_MaskStringKeys_Click();
    }
    Sldr_aVolume->setValue(o.aVolume);
    Sldr_aSpeechSpeed->setValue(o.aSpeechSpeed);
    for (const CheckBinding& b : m_checksAfterSliders)
        setCheck(b.box, o.*b.field);
    // The slider's range must follow the box even when the box already showed this value.
    Chk_MaxBits_Click();

    // The colour is stored as qint32 and handed to the swatch as quint32; Cmd_Ok_Click casts it
    // back the same way.
    Pic_PreviewStego->setBgr(quint32(o.PreviewStegoColor));
    for (const FolderRow& r : m_folders)
        r.text->setText(o.*r.field);
    Txt_StringKey->setText(o.StringKey);
    Txt_RecentFiles->setText(QString::number(o.RecentFiles));
    Txt_CreatorUser->setText(o.CreatorUser);
    showKeyFilePath(o.KeyFile);

    // EncryptionBits is text. An unparsable value such as "" or "abc" gives 128, and " 256 " trims
    // to 256. QSlider clamps any value outside its range.
    bool ok = false;
    const int bits = o.EncryptionBits.trimmed().toInt(&ok);
    Sldr_EncryptionBits->setValue(ok ? bits : 128);
    UpdateEncryptionBitsLabel();
    ShowKeyFileInfo(o.KeyFile);

    loadStegosystemPage(o);

    // Selects the first top-level node and calls NodeClick as well, because NodeClick is what
    // switches the stacked page.
    if (QTreeWidgetItem* general = TreeView_Options->topLevelItem(0)) {
        TreeView_Options->setCurrentItem(general);
        TreeView_Options_NodeClick(general);
    }

    loadPreviewPicture();
    loadAgentChars();
}

void Frm_Options::loadPreviewPicture()
{
    // Cleared first, so a failed check leaves the preview empty rather than showing an older
    // picture.
    const QString path = AppPaths::programFile(QStringLiteral("images/preview.bmp"));
    m_preview.setPicture(BmpImage{});
    BmpHeader header;
    // Only the header is read here. A read error or any size other than 130x63 stops before the
    // pixels are loaded, and the message only informs.
    if (ReadBmpHeader(path, header) != 0 || header.info.biWidth != 130 || header.info.biHeight != 63) {
        prompter().message(QStringLiteral("The file 'preview.bmp' must be 130x63 pixels.\r\n"
                                          "Repair/Reinstall the application to restore the original file."),
                           MsgIcon::Information, MsgButtons::Ok, programTitle());
        return;
    }
    BmpImage picture;
    if (LoadBmp(path, picture, false) != 0 || picture.isNull()) {
        // Without its sample picture the window still does its work; only the preview is lost,
        // so the report is logged and shown, and the program goes on.
        ReportError(QStringLiteral("file 'preview.bmp' is missing or corrupted!"),
                    QStringLiteral("The file 'preview.bmp' appears to be missing or corrupted. "
                                   "You may repair/reinstall the program to fix the problem."),
                    QString(), 0, false, false, nullptr);
        return;
    }
    // The picture is set before requestRestart so the animation starts over with it.
    m_preview.setPicture(picture);
    m_preview.requestRestart();
}

void Frm_Options::loadAgentChars()
{
    const QSignalBlocker block(Cmb_AgentChars);
    Cmb_AgentChars->clear();
    const QDir dir(AppPaths::programFile(QStringLiteral("characters")));
    // The list is sorted by name. completeBaseName drops only the last suffix, so "a.b.acs" shows
    // as "a.b".
    const QFileInfoList files = dir.entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& f : files)
        Cmb_AgentChars->addItem(f.completeBaseName());
    // The match is exact and case-sensitive. With no match the index is -1 and the box selects
    // nothing; Cmd_Ok_Click then keeps the old AgentChars.
    Cmb_AgentChars->setCurrentIndex(Cmb_AgentChars->findText(Opts.AgentChars, Qt::MatchExactly | Qt::MatchCaseSensitive));
    // The three test buttons work only when a host exists and can preview the agent.
    const bool speak = m_host && m_host->canPreviewAgent();
    for (QPushButton* b : {Cmd_TestAgent, Cmd_TestaSpeed, Cmd_TestaVolume})
        b->setEnabled(speak);
}

// --- Pages ---------------------------------------------------------------------------------

void Frm_Options::TreeView_Options_NodeClick(QTreeWidgetItem* node)
{
    if (!node)
        return;
    // Each node keeps its page key in UserRole of column 0, matched against each frame's "tag"
    // property. If several frames match, the last one is shown.
    const QString key = node->data(0, Qt::UserRole).toString();
    for (QFrame* f : m_frames)
        if (f->property("tag").toString() == key)
            m_stack->setCurrentWidget(f);
    // The preview restarts each time the stegosystem page is shown, not only the first time.
    if (key == QLatin1String("stegosystem"))
        m_preview.requestRestart();
}

void Frm_Options::showPageByText(const QString& text)
{
    // The iterator walks every level of the tree. Each node with this text is shown and selected,
    // so with duplicates the last one stays current.
    for (QTreeWidgetItemIterator it(TreeView_Options); *it; ++it) {
        if ((*it)->text(0) == text) {
            TreeView_Options_NodeClick(*it);
            TreeView_Options->setCurrentItem(*it);
        }
    }
}

QString Frm_Options::currentPageKey() const
{
    // Returns an empty string while no page is current.
    return m_stack->currentWidget() ? m_stack->currentWidget()->property("tag").toString() : QString();
}

// --- OK, Cancel, Defaults, Help ---------------------------------------------------------------

bool Frm_Options::saveOptionsOrWarn()
{
    return SaveOptionsOrSay();
}

void Frm_Options::Cmd_Ok_Click()
{
    // OK does nothing while a key file is being generated.
    if (m_keyGenRunning)
        return;
    if (m_host && m_host->isBusy()) {
        // The running operation reads these options; they change when it is done.
        prompter().message(QStringLiteral("Please wait until the current operation is complete, then press OK again."),
                           MsgIcon::Exclamation, MsgButtons::Ok, programTitle());
        return;
    }
    ProgramOptions& o = Opts;
    // The pre-edit copy is restored if the window closes during the question. The SpaceInputs
    // snapshot detects changes to what the usable-space figure depends on.
    const ProgramOptions unapplied = o;
    const SpaceInputs before = SpaceInputs::of(o);

    for (const auto* list : {&m_checksBeforeSliders, &m_checksAfterSliders})
        for (const CheckBinding& b : *list)
            o.*b.field = b.box->isChecked();

    // A current index of -1 means nothing is selected, so the previous name is kept.
    o.AgentChars = Cmb_AgentChars->currentIndex() >= 0 ? Cmb_AgentChars->currentText() : o.AgentChars;
    o.AgentCharFile = agentCharFileName(o.AgentChars);
    o.aVolume = Sldr_aVolume->value();
    o.aSpeechSpeed = Sldr_aSpeechSpeed->value();
    o.PreviewStegoColor = qint32(Pic_PreviewStego->bgr());

    for (const FolderRow& r : m_folders)
        o.*r.field = r.text->text();
    o.StringKey = Txt_StringKey->text();
    // The creator name is cut to its first 20 characters.
    o.CreatorUser = Txt_CreatorUser->text().left(20);
    o.RecentFiles = ParseRecentFiles(Txt_RecentFiles->text(), o.RecentFiles);

    o.KeyFile = m_keyFilePath;
    o.EncryptionBits = QString::number(Sldr_EncryptionBits->value());
    o.StegoStrength = quint8(Sldr_StegoStrength->value());
    o.StegoMethod = quint8(Sldr_StegoMethod->value());
    o.Peak = quint8(Sldr_Peak->value());
    // currentIndex is -1 when the combo is empty; std::max turns that into preset 0.
    o.Presets = quint8(std::max(0, Cmb_Presets->currentIndex()));
    // A negative result means no radio button is checked, and the stored direction or start point
    // is kept.
    if (const int dir = selectedDir(); dir >= 0)
        o.Dir = quint8(dir);
    if (const int start = selectedStartPt(); start >= 0)
        o.StartPt = quint8(start);
    // Only the fields in SpaceInputs count here; changes to other options never trigger a
    // recalculation.
    const bool stegoChanged = !(SpaceInputs::of(o) == before);

    // The question and the calculation let events through: whatever closes this window
    // meanwhile (a lesson given back puts the user's options back and cancels it) may free it.
    // The handler finds its window again after each wait, and one closed meanwhile has nothing
    // left to apply.
    const QPointer<Frm_Options> self(this);
    auto gone = [&self] { return !self || self->m_unloaded; };
    const ProgramOptions applied = o;
    int answer = 0;
    // The question is asked only when the host already has a calculated figure, the inputs changed
    // and the prompt is enabled. Otherwise answer stays 0.
    if (m_host && m_host->calculated() && stegoChanged && o.PromptCalculate) {
        bool doNotShow = false;
        answer = prompter().customBox(
            programTitle(),
            QStringLiteral("A change has been made to the Encryption or Stegosystem options.\r\n"
                           "In order to Encrypt, you must Calculate the Useable Space first."),
            {{1, QStringLiteral("&OK")}, {0, QStringLiteral("&Calculate Now")}}, MsgIcon::Information,
            &doNotShow, false);
        if (gone()) {
            // Closed while it asked, before anything was saved: what it put in memory goes,
            // unless whoever closed it has put options of their own there.
            if (Opts == applied)
                Opts = unapplied;
            return;
        }
        // Ticking the box turns the prompt off, and that is saved straight away.
        o.PromptCalculate = !doNotShow;
        saveOptionsOrWarn();
        // A save that fails says so in a box, which lets events through.
        if (gone())
            return;
    }
    if (stegoChanged && m_host) {
        if (answer == 1) {
            // The preview is stopped and the window hidden, and pending events are processed so
            // the hide takes effect before the host's calculation runs.
            m_preview.stop();
            hide();
            QCoreApplication::processEvents();
            if (gone())
                return;
            m_host->calculateNow();
            if (gone())
                return;
        } else {
            // Any other answer, including no question at all, marks the figure as no longer
            // calculated.
            m_host->resetCalculated();
        }
    }
    // Saved again so the final options, including anything changed since the earlier save, reach
    // the file.
    saveOptionsOrWarn();
    if (gone())
        return;

    // These settings take effect in the main window at once rather than on the next start.
    if (m_host) {
        m_host->reloadAssistant();
        m_host->setStringKeyMask(o.MaskStringKeys);
        m_host->setContentsSorted(o.SortConLists);
        m_host->setThoughtTimerEnabled(!o.DisAThoughts);
    }
    unload();
}

void Frm_Options::Cmd_Cancel_Click() { unload(); }

void Frm_Options::Cmd_Defaults_Click()
{
    if (m_keyGenRunning)
        return;
    // The question and a failed save's message let events through: whatever closes this window
    // meanwhile may free it, and one closed meanwhile has nothing left to show.
    const QPointer<Frm_Options> self(this);
    auto gone = [&self] { return !self || self->m_unloaded; };
    // A local copy, because m_host is freed along with the window while the host may still need
    // resetCalculated.
    const HostRef host = m_host;
    if (prompter().message(
            QStringLiteral("Warning, This will reset all Options to their Default Values. Are you sure?"),
            MsgIcon::Question, MsgButtons::YesNo, QStringLiteral("Reset to Defaults")) != MsgAnswer::Yes ||
        gone())
        return;
    const SpaceInputs before = SpaceInputs::of(Opts);
    // Defaults go into Opts and are saved before the controls are reloaded, so a window closed
    // meanwhile still leaves them in force.
    SetDefaultOptions();
    saveOptionsOrWarn();
    if (gone()) {
        // The defaults are in force and saved where that could be done; the main window's
        // space figure no longer holds for them.
        if (host && !(SpaceInputs::of(Opts) == before))
            host->resetCalculated();
        return;
    }
    Form_Load();
    // The key file is loaded by the page, so compare only now.
    if (m_host && !(SpaceInputs::of(Opts) == before))
        m_host->resetCalculated();
}

void Frm_Options::Cmd_Help_Click()
{
    if (helpOpener())
        helpOpener()(QString::fromLatin1(kHelpTopic));
    else
        ShowHelpTopic(this, QString::fromLatin1(kHelpTopic));
}

// --- Closing -------------------------------------------------------------------------------

bool Frm_Options::unload()
{
    // While a key file is being generated, closing only requests the abort and returns false; the
    // window stays open.
    if (m_keyGenRunning) {
        m_keyGenAbort = true;
        return false;
    }
    // A second call returns true without doing anything again, so close() reaching closeEvent does
    // not repeat the work.
    if (m_unloaded)
        return true;
    m_unloaded = true;
    m_preview.stop();
    // Setting an empty picture releases the preview's image.
    m_preview.setPicture(BmpImage{});
    if (m_host) {
        m_host->unloadOtherAgentChars();
        m_host->optionsClosed();
    }
    emit unloaded();
    // done() ends the dialog, then close() goes through closeEvent, which sees m_unloaded,
    // accepts, and lets delete-on-close free the window.
    QDialog::done(QDialog::Rejected);
    close();
    return true;
}

void Frm_Options::closeEvent(QCloseEvent* e)
{
    if (m_keyGenRunning) {
        m_keyGenAbort = true;
        e->ignore();
        return;
    }
    // Closing from the title bar runs unload exactly once.
    if (!m_unloaded)
        unload();
    e->accept();
}

// Routing reject through unload means it obeys the same key-generation guard as every other close.
void Frm_Options::reject() { unload(); }

void Frm_Options::keyPressEvent(QKeyEvent* e)
{
    // Escape during key generation only requests the abort and is swallowed; otherwise QDialog
    // handles it, which leads to reject.
    if (e->key() == Qt::Key_Escape && m_keyGenRunning) {
        m_keyGenAbort = true;
        return;
    }
    QDialog::keyPressEvent(e);
}

// --- Status-bar help -----------------------------------------------------------------------

void Frm_Options::SetStatusHint(const QString& text)
{
    // Reads the saved Opts, not the check box, so ticking ShowBarInfo has no effect until OK.
    if (!Opts.ShowBarInfo)
        return;
    // The same text does not restart the timer, so a hint repeated by mouse moves still clears 20
    // seconds after it first appeared.
    if (m_statPanel->text() == text)
        return;
    m_statPanel->setText(text);
    Tmr_Stat.stop();
    Tmr_Stat.start();
}

QString Frm_Options::statusHint() const { return m_statPanel->text(); }

bool Frm_Options::eventFilter(QObject* watched, QEvent* e)
{
    // Any watched object with a tvlHint property shows it on enter or move. The event is not
    // consumed and still passes on.
    if (e->type() == QEvent::Enter || e->type() == QEvent::MouseMove) {
        const QVariant h = watched->property("tvlHint");
        if (h.isValid())
            SetStatusHint(h.toString());
    }
    // A press on the label acts as a click on Pic_PreviewStego.
    if (watched == Lbl_PreviewStego && e->type() == QEvent::MouseButtonPress)
        Pic_PreviewStego_Click();
    return QDialog::eventFilter(watched, e);
}

void Frm_Options::mouseMoveEvent(QMouseEvent* e)
{
    // Over the bare window the panel empties; over a control its own sentence stays.
    QWidget* w = childAt(e->position().toPoint());
    // Walks up to the nearest ancestor that carries a hint. Reaching the window itself or null
    // means bare window, so an empty text clears the panel.
    while (w && w != this && !w->property("tvlHint").isValid())
        w = w->parentWidget();
    SetStatusHint(w && w != this ? w->property("tvlHint").toString() : QString());
    QDialog::mouseMoveEvent(e);
}

void Frm_Options::Chk_MaskStringKeys_Click()
{
    // The style sheet sets the mask character; the echo mode follows the box and switches between
    // masked and plain text.
    Txt_StringKey->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    Txt_StringKey->setEchoMode(Chk_MaskStringKeys->isChecked() ? QLineEdit::Password : QLineEdit::Normal);
}

} // namespace tvl
