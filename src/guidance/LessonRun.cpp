#include "LessonRun.h"

#include "Clock.h"
#include "HelperCommandLine.h"
#include "HelperLink.h"
#include "Mdl_Main.h"
#include "Mdl_Opts.h"
#include "ScreenPixels.h"
#include "TutorialDialogs.h"
#include "TutorialHost.h"
#include "TutorialSamples.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>

#include <iterator>

namespace tvl {

namespace {

// How long the lesson waits for a question before it goes on without it.
constexpr quint32 kQuestionWaitMs = 8000;
// How long the lesson looks for the window it points at.
constexpr quint32 kTargetWaitMs = 10000;
// How long the lesson waits for an opened list to close on the click that chooses from it.
constexpr quint32 kPopupCloseMs = 3000;
// How long a click waits for its window to come out from under another one.
constexpr quint32 kCoveredWaitMs = 5000;
// A window brought to the front may go under again (a window manager raising another): it is
// asked again this often while the lesson waits for it.
constexpr quint32 kRaiseAgainMs = 250;
// How long an Until may wait while the main window does nothing and no dialog is open: the
// state it waits for will not come any more (its window was closed, an error was shown). What
// the lessons wait for follows a click within moments, or comes with work (busy) or a dialog.
constexpr quint32 kIdleStateWaitMs = 10000;
// A pass that took longer than this held a dialog or a question: not idle time.
constexpr quint32 kLongPassMs = 1000;

// The bound tests set on the lesson's open-ended waits; -1 for none.
int g_waitBound = -1;

// How long a wait of the lesson may last: its own bound, or the one tests set.
quint32 waitBound(quint32 normal)
{
    return g_waitBound >= 0 ? quint32(g_waitBound) : normal;
}

// The word on a lesson its helper stopped: what became of the helper, in the order of
// HelperTrouble (None and GaveUp: the dialog it was to answer).
constexpr const char* kHelperStopTexts[] = {
    "a dialog it works with could not be answered in time.",
    "a dialog it works with could not be answered in time.",
    "its helper program could not start, as an earlier one is still running.",
    "its helper program did not start in time.",
    "its helper program stopped responding, and has been ended.",
    "its helper program ended before it had finished.",
    "its helper program did not finish in time.",
};
static_assert(std::size(kHelperStopTexts) == size_t(HelperTrouble::TooLong) + 1);

QString helperStopText(HelperTrouble why)
{
    return QStringLiteral("The Tutorial Lesson was stopped: ") +
           QString::fromLatin1(kHelperStopTexts[size_t(why) < std::size(kHelperStopTexts) ? size_t(why) : 0]);
}

} // namespace

LessonRun::LessonRun(TutorialHost* host, const TutorialActions& actions, int lesson, View view)
    : m_host(host), m_actions(actions), m_lesson(lesson), m_view(std::move(view)), m_assistant(actions)
{
}

void LessonRun::setWaitBoundForTests(int ms)
{
    g_waitBound = ms;
}

bool LessonRun::stopping() const
{
    return !m_playing || m_stopAsked || m_actions.time.stopRequested();
}

void LessonRun::requestStop()
{
    m_stopAsked = true;
    m_actions.input.blockInput(false);
    m_actions.helper.stop();
}

void LessonRun::play(int chosenStep)
{
    const int steps = int(Lessons()[m_lesson].steps.size());
    // One pass per part; a part ends by choosing the next one, so the lesson is a loop.
    int part = 0;
    for (;;) {
        enterStep(m_step, chosenStep);
        if (!playPart(m_step, part))
            return;
        if (stopping()) {
            m_view.stop();
            return;
        }
        if (!m_nextStep) {
            ++part;
            continue;
        }
        if (m_step >= steps - 1) {
            // A lesson always ends in its last part; a table without one just stops.
            m_view.stop();
            return;
        }
        part = 0;
        m_view.showStep(++m_step);
    }
}

void LessonRun::setFastForward(bool on)
{
    m_fastForward = on;
    if (m_view.fastForwarding)
        m_view.fastForwarding(on);
}

void LessonRun::enterStep(int step, int chosenStep)
{
    m_view.playing();
    if (step < chosenStep) {
        if (!m_fastForward) {
            setFastForward(true);
            MoveDelay = 0;
            MoveStep = 1000;
        }
    } else {
        setFastForward(false);
        MoveDelay = 1;
        MoveStep = 4;
    }
    m_assistant.remember();
    m_nextStep = false;
    m_actions.time.pump();
}

bool LessonRun::playPart(int step, int part)
{
    const QList<LessonStep>& script = Lessons()[m_lesson].script;
    if (step < 0 || step >= script.size() || part < 0 || part >= script[step].size()) {
        m_nextStep = true;
        return true;
    }
    for (const LessonBlock& b : script[step][part])
        if (!playBlock(b))
            return false;
    return true;
}

bool LessonRun::playBlock(const LessonBlock& b)
{
    switch (b.op) {
    case LessonOp::Say:
    case LessonOp::SayNoWait:
    case LessonOp::Pause:
    case LessonOp::WaitSpeech:
        playTalk(b);
        break;
    case LessonOp::Hold:
        m_actions.time.hold(b.n);
        break;
    case LessonOp::Pump:
        m_actions.time.pump();
        break;
    case LessonOp::Point:
    case LessonOp::Click:
    case LessonOp::RightClick:
    case LessonOp::Press:
        playPointer(b);
        break;
    case LessonOp::Helper:
        startHelper(b);
        break;
    case LessonOp::WaitHelper:
        if (!m_actions.helper.wait() && !stopping()) {
            // Given up, gone, or past the lesson's bound: the dialog it was to answer waits
            // for nobody.
            m_actions.helper.end();
            helperFailed();
        }
        break;
    case LessonOp::Until:
        waitUntil(LessonCondition(b.n));
        break;
    case LessonOp::AwaitCalculation:
        awaitCalculation();
        break;
    case LessonOp::StepAside:
        m_assistant.stepAside(m_fastForward);
        m_actions.time.pump();
        m_actions.time.hold(500);
        break;
    case LessonOp::StepBack:
        m_assistant.stepBack(m_fastForward);
        m_actions.time.pump();
        break;
    case LessonOp::RemoveOutput:
        removeOutput(b.text);
        break;
    case LessonOp::RemoveExtracted:
        removeExtracted(b.text);
        break;
    case LessonOp::Set:
        applySetting(LessonSetting(b.n));
        break;
    case LessonOp::Finish:
        // The lesson's own end: the player gives everything back once this part has returned.
        m_playing = false;
        m_view.showStep(0);
        return false;
    }
    return true;
}

void LessonRun::playTalk(const LessonBlock& b)
{
    // Fast-forwarding, and stopping, say nothing and do not wait.
    if (stopping() || m_fastForward)
        return;
    if (b.op == LessonOp::Pause)
        m_actions.time.pause(b.n);
    else if (b.op == LessonOp::WaitSpeech)
        m_actions.speech.waitSpeech();
    else
        m_actions.speech.speak(b.text, b.op == LessonOp::Say);
}

void LessonRun::playPointer(const LessonBlock& b)
{
    switch (b.op) {
    case LessonOp::Point:
        if (!stopping())
            pointAt(LessonTarget(b.n));
        break;
    case LessonOp::Click:
        click(0);
        break;
    case LessonOp::RightClick:
        click(3);
        break;
    default: // Press
        if (!clickReady() || stopping())
            break;
        m_actions.input.leftButton(1);
        m_actions.time.hold(500);
        m_actions.input.leftButton(2);
        break;
    }
}

void LessonRun::startHelper(const LessonBlock& b)
{
    // The dialogs open over the main window, on its screen; the helper counts that screen's
    // own pixels.
    const QStringList commands =
        HelperOffsetsInDevicePixels(helperCommandsFor(b), ScreenScaleOf(m_host->mainWindow()).factor);
    HelperCommands = commands.join(QLatin1Char('~'));
    m_helperCaptions.clear();
    m_helperById = false;
    for (const QString& c : commands)
        if (const std::optional<HelperCommand> parsed = ParseHelperCommand(c)) {
            if (parsed->ByCaption)
                m_helperCaptions << parsed->Target;
            else
                m_helperById = true;
        }
    if (!stopping())
        m_actions.helper.run(commands);
}

void LessonRun::waitUntil(LessonCondition c)
{
    const quint32 t0 = clock().tickCount();
    quint32 last = t0;
    quint32 idle = 0;
    while (!m_host->condition(c) && !stopping()) {
        if (g_waitBound >= 0 && ticksSince(t0) >= quint32(g_waitBound))
            break;
        m_actions.time.pump();
        const quint32 now = clock().tickCount();
        const quint32 pass = now - last;
        last = now;
        // Work of the main window, and a dialog held open inside a pass, is progress.
        if (!m_host->isBusy() && pass < kLongPassMs)
            idle += pass;
        if (idle >= kIdleStateWaitMs && !m_host->condition(c)) {
            qWarning("tutorial: condition %d did not come", int(c));
            lost(LostBy::NoState);
            break;
        }
    }
}

void LessonRun::awaitCalculation()
{
    // The options window asks only while a calculation stands; a key file of another
    // strength withdraws it at once. Then the lesson calculates with the button. The
    // question comes while the click on OK is handled, before the window closes, and the
    // helper's answer calculates: once the window is gone the question has been and gone,
    // or never came. The bound is for a click that never arrives.
    const quint32 t0 = clock().tickCount();
    while (!m_host->condition(LessonCondition::Calculated) && !stopping() &&
           m_host->targetRect(LessonTarget::OptionsOk) && ticksSince(t0) < kQuestionWaitMs)
        m_actions.time.pump();
    if (!m_host->condition(LessonCondition::Calculated) && !stopping()) {
        // The helper still looking for the question would answer the next box of that
        // caption (a message of the program's) in its stead.
        m_actions.helper.end();
        pointAt(LessonTarget::CalcSpace);
        click(0);
    }
    waitUntil(LessonCondition::Calculated);
}

void LessonRun::pointAt(LessonTarget t)
{
    // The window a target lives in may still be opening: the click that opens it is carried
    // out by the events let through here. Under a window manager it is placed (and stacked)
    // by the manager a moment after the program shows it; until the screen shows it where the
    // program has it, a point taken from the program would miss.
    m_pointed.reset();
    const quint32 t0 = clock().tickCount();
    std::optional<QRect> r;
    std::optional<quint32> raised;
    for (;;) {
        m_host->revealTarget(t);
        r = m_host->targetRect(t);
        QWidget* window = r ? m_host->targetWindow(t) : nullptr;
        if (window && (!raised || ticksSince(*raised) >= kRaiseAgainMs)) {
            m_actions.screen.bringToFront(window);
            raised = clock().tickCount();
        }
        if ((r && (!window || m_actions.screen.windowShown(window))) || stopping())
            break;
        if (ticksSince(t0) >= waitBound(kTargetWaitMs)) {
            if (r) {
                qWarning("tutorial: target %d: its window is not shown where it is placed", int(t));
                return lost(LostBy::NotShown);
            }
            break;
        }
        m_actions.time.pump();
    }
    if (!r) {
        if (!stopping()) {
            qWarning("tutorial: target %d not found", int(t));
            lost();
        }
        return;
    }
    m_pointed = t;
    m_pointAt = r->center();
    m_actions.input.moveMouse(m_pointAt, MoveDelay, MoveStep);
    // A jump is one motion, and a menu opened by a click ignores the first motion it sees:
    // a little more movement lets the item under the pointer know it is there.
    if (m_fastForward && !stopping()) {
        m_actions.input.moveMouse(m_pointAt + QPoint(1, 0), MoveDelay, MoveStep);
        m_actions.input.moveMouse(m_pointAt, MoveDelay, MoveStep);
    }
}

bool LessonRun::outOfTime(quint32 since, const char* what, LostBy why)
{
    if (ticksSince(since) < waitBound(kCoveredWaitMs))
        return false;
    qWarning("tutorial: target %d %s", int(*m_pointed), what);
    lost(why);
    return true;
}

bool LessonRun::clickReady()
{
    // After a stop there is nothing to check: the click does not go out.
    if (!m_pointed || stopping())
        return true;
    const LessonTarget t = *m_pointed;
    const quint32 t0 = clock().tickCount();
    quint32 raised = t0;
    for (;;) {
        const std::optional<QRect> r = m_host->targetRect(t);
        // Every wait below lets events through, which may close the window: it is found again
        // on each pass and never used after a wait.
        const QPointer<QWidget> window = m_host->targetWindow(t);
        if (!r) {
            qWarning("tutorial: target %d has gone", int(t));
            lost();
            return false;
        }
        if (!r->contains(m_pointAt)) {
            // Its window moved (placed, or brought onto the screen) since the pointer went there.
            if (outOfTime(t0, "does not stay in place", LostBy::Unsettled))
                return false;
            m_pointAt = r->center();
            m_actions.input.moveMouse(m_pointAt, MoveDelay, MoveStep);
            if (stopping())
                return false;
            continue;
        }
        // Until the screen shows the window where the program has it (the program has just
        // moved it, or the window manager has placed it anew and the program has not heard
        // yet), a click at the pointer would land elsewhere in it than on the target.
        if (window && !m_actions.screen.windowShown(window)) {
            if (outOfTime(t0, "is not shown where it is placed", LostBy::NotShown))
                return false;
            m_actions.time.pump();
            if (stopping())
                return false;
            continue;
        }
        // A dialog the helper has just answered is still closing: while it is open it holds
        // the other windows, and a click on them now would be dropped.
        const QWidget* modal = QApplication::activeModalWidget();
        const bool held = window && modal && modal->window() != window;
        if (!held && (!window || m_actions.screen.clickReaches(window, m_pointAt)))
            return true;
        if (stopping())
            return false;
        if (ticksSince(t0) >= waitBound(kCoveredWaitMs)) {
            reportCovered(window, held ? modal : nullptr);
            lost(LostBy::Covered);
            return false;
        }
        if (ticksSince(raised) >= kRaiseAgainMs) {
            m_actions.screen.bringToFront(window);
            raised = clock().tickCount();
        }
        m_actions.time.pump();
    }
}

void LessonRun::reportCovered(const QWidget* window, const QWidget* modal)
{
    // Names the program's own windows there, for whoever reads the log.
    QStringList there;
    if (modal)
        there << modal->windowTitle() + QStringLiteral(" (still open)");
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != window && top->isVisible() &&
            ScreenScaleOf(top).toDevice(top->frameGeometry()).contains(m_pointAt))
            there << (top->windowTitle().isEmpty() ? QString::fromLatin1(top->metaObject()->className())
                                                   : top->windowTitle());
    qWarning("tutorial: target %d is covered (here: %s)", int(*m_pointed),
             qPrintable(there.isEmpty() ? QStringLiteral("another program's window")
                                        : there.join(QStringLiteral(", "))));
}

void LessonRun::click(int kind)
{
    // After a stop of any kind nothing more is clicked: the pointer itself only knows of a stop
    // key, and a click still going out once a close or a lost window stopped the lesson lands
    // on whatever is there by then (the main window's toolbar opening the converter again).
    if (!clickReady() || stopping())
        return;
    // An opened list or menu closes on the click that chooses from it. The lesson goes on only
    // once it has: whatever comes next (a word of the assistant, the next part) must find the
    // choice made, not the click still on its way.
    // Fast-forwarding says nothing and goes on as the clicks come (waiting there for the list
    // changed how the options window took the jumps that follow).
    QPointer<QWidget> popup = m_pointed && !m_fastForward ? m_host->targetWindow(*m_pointed) : nullptr;
    if (popup && popup->windowType() != Qt::Popup)
        popup.clear();
    m_actions.input.leftButton(kind);
    const quint32 t0 = clock().tickCount();
    while (popup && popup->isVisible() && !stopping() && ticksSince(t0) < kPopupCloseMs)
        m_actions.time.pump();
}

QStringList LessonRun::helperCommandsFor(const LessonBlock& b) const
{
    const QString root = TutorialFilesRoot() + QLatin1Char('/');
    // The dialogs that write a file accept with Save, the others with Open.
    const FileDialogMode mode =
        b.text.startsWith(QLatin1String("Save ")) ? FileDialogMode::Save : FileDialogMode::Open;
    switch (LessonDialog(b.n)) {
    case LessonDialog::File:
        return FileDialogCommands(b.text, root + b.folder, b.file, MoveDelay, MoveStep, 500, mode);
    case LessonDialog::ConverterAdd:
        return FileDialogCommands(b.text, root + b.folder, b.file, MoveDelay, MoveStep, 200);
    case LessonDialog::BrowseForFolderOk:
        return BrowseForFolderOkCommands(MoveDelay, MoveStep);
    case LessonDialog::AddContents:
        return AddContentsCommands(root + b.folder, TutorialSourceNames(m_lesson + 1), MoveDelay, MoveStep);
    case LessonDialog::CalculatePrompt:
        return CalculatePromptCommands();
    }
    return {};
}

void LessonRun::applySetting(LessonSetting s)
{
    const QString root = TutorialFilesRoot();
    switch (s) {
    case LessonSetting::ImgConvDir:
        Opts.ImgConvDir = root + QStringLiteral("/lesson 1/key images/");
        break;
    case LessonSetting::ImgConvdDir:
        Opts.ImgConvdDir = Opts.ImgConvDir;
        break;
    case LessonSetting::ALoadOptSession:
        Opts.ALoadOptSession = true;
        break;
    case LessonSetting::NoConfigWithEncImg:
        Opts.ALoadOptEI = false;
        Opts.PromptAutoLoadCfgEI = false;
        break;
    case LessonSetting::SaveEncImgCompanions:
        Opts.AutoCompEncImg = true;
        Opts.IncludeKeyImgInArchv = true;
        Opts.ASaveOptEI = true;
        break;
    case LessonSetting::ASaveOptSession:
        Opts.ASaveOptSession = true;
        break;
    case LessonSetting::SaveContents:
        Opts.SaveContents = root + QStringLiteral("/lesson 2/decrypted files/");
        break;
    case LessonSetting::PreviewOff:
    case LessonSetting::PreviewOn:
        m_host->setOptionsPreviewRunning(s == LessonSetting::PreviewOn);
        break;
    case LessonSetting::PresetBalanced:
    case LessonSetting::PresetMaxPerformance:
        m_host->setOptionsPreset(s == LessonSetting::PresetBalanced ? 1 : 3);
        break;
    case LessonSetting::KeyUnmasked:
        m_host->setKeyMasked(false);
        break;
    case LessonSetting::SampleKey:
        m_host->setKeyText(kTutorialStringKey);
        break;
    case LessonSetting::EncryptedFalse:
        m_host->clearFlag(LessonFlag::Encrypted);
        break;
    case LessonSetting::DecryptedFalse:
        m_host->clearFlag(LessonFlag::Decrypted);
        break;
    case LessonSetting::SessionPathEmpty:
        m_host->clearFlag(LessonFlag::SessionPath);
        break;
    case LessonSetting::SelectRows12:
        m_host->selectEncryptedRows({1, 2});
        break;
    case LessonSetting::SelectAllRows:
        m_host->selectAllEncryptedRows();
        break;
    case LessonSetting::CloseConverter:
        m_host->closeConverter();
        break;
    }
}

void LessonRun::removeOutput(const QString& relative)
{
    // Only what this lesson writes (the file with its archive and configuration file), as
    // the sample list names it; a folder of that name, or anything else, stays.
    const QFileInfo named(TutorialFilesRoot() + QLatin1Char('/') + relative);
    const QString folder = QDir::cleanPath(named.absolutePath());
    for (const QString& out : TutorialLessonOutputs(m_lesson + 1)) {
        const QFileInfo fi(out);
        if (QDir::cleanPath(fi.absolutePath()) != folder || fi.completeBaseName() != named.completeBaseName())
            continue;
        if (CheckFile(out, false) != FileMissing && (fi.isFile() || fi.isSymLink()))
            QFile::remove(out);
    }
}

void LessonRun::removeExtracted(const QString& relativeFolder)
{
    // What the extraction wrote last time: the sample contents by name. Anything else the
    // user keeps in that folder stays.
    const QString folder = QDir::cleanPath(TutorialFilesRoot() + QLatin1Char('/') + relativeFolder);
    for (const QString& out : TutorialLessonOutputs(m_lesson + 1)) {
        const QFileInfo fi(out);
        if (QDir::cleanPath(fi.absolutePath()) == folder && (fi.isFile() || fi.isSymLink()))
            QFile::remove(out);
    }
}

void LessonRun::lost(LostBy why)
{
    if (stopping())
        return;
    m_lost = true;
    m_lostBy = why;
    m_view.stop();
}

void LessonRun::helperFailed()
{
    // A stop already asked for (or the helper ended by this program) explains itself.
    if (m_stopAsked || m_actions.time.stopRequested())
        return;
    m_helperFailed = true;
    m_helperTrouble = m_actions.helper.trouble();
    qWarning("tutorial: the helper ended without finishing its commands (%d)", int(m_helperTrouble));
    m_view.stop();
}

void LessonRun::unanswered(const QString& messageText)
{
    if (messageText.isEmpty())
        m_helperFailed = true;
    else
        m_unexpected = messageText;
    m_view.stop();
}

bool LessonRun::helperAnswers(const QWidget* dialog) const
{
    // One the helper at work looks for is answered in its time (its find time bounds it).
    return m_actions.helper.atWork() && (m_helperById || m_helperCaptions.contains(dialog->windowTitle()));
}

std::optional<QString> LessonRun::stopWord() const
{
    if (m_unexpected)
        return QStringLiteral("The Tutorial Lesson was stopped: it met a message it does not expect:\n\n") +
               *m_unexpected;
    if (m_helperFailed)
        return helperStopText(m_helperTrouble);
    if (m_lost)
        return lostStopText(m_lostBy);
    return std::nullopt;
}

QString LessonRun::lostStopText(LostBy why)
{
    // In the order of LostBy.
    static constexpr const char* kTexts[] = {
        "a window or a dialog it works with has been closed.",
        "another window covers the one it works with.",
        "the program did not come to the state the lesson waits for.",
        "the window manager does not report where it puts a window the lesson works with, so the "
        "lesson cannot point at it.",
        "a window it works with does not stay in one place.",
    };
    static_assert(std::size(kTexts) == size_t(LostBy::Unsettled) + 1);
    return QStringLiteral("The Tutorial Lesson was stopped: ") + QString::fromLatin1(kTexts[size_t(why)]);
}

} // namespace tvl
