/*
 * Implements the scripted prompter. The answer methods and cancel push entries onto one FIFO
 * queue, and whileOpen attaches an action to the newest entry. Each dialog override first appends
 * a Call record, then pulls the front entry through take. take dequeues before any kind check, so
 * an entry of the wrong kind is still used up, and later answers meet later dialogs only when the
 * script follows call order. When nothing fitting is dequeued, each dialog returns its own
 * fallback. texts and saw read the recorded calls back.
 */
#include "ScriptedPrompter.h"

#include <QTest>

namespace tvl::test {

// Construction installs this instance and destruction installs none, so a second live instance
// replaces the first and the first one's destructor clears whichever is installed.
ScriptedPrompter::ScriptedPrompter() { setPrompter(this); }
ScriptedPrompter::~ScriptedPrompter() { setPrompter(nullptr); }

// A Std answer leaves every other field at its default; only message reads the std field.
void ScriptedPrompter::answer(MsgAnswer a) { m_queue.enqueue({Answer::Std, a}); }
void ScriptedPrompter::answerIndex(int i, bool dns)
{
    // Braces set only kind; index and doNotShow are filled in next, and the remaining fields keep
    // their defaults.
    Answer a{Answer::Index};
    a.index = i;
    a.doNotShow = dns;
    m_queue.enqueue(a);
}
void ScriptedPrompter::answerText(const QString& t)
{
    Answer a{Answer::Text};
    a.text = t;
    m_queue.enqueue(a);
}
void ScriptedPrompter::answerFiles(const QStringList& f)
{
    Answer a{Answer::Files};
    a.files = f;
    m_queue.enqueue(a);
}
void ScriptedPrompter::answerColor(quint32 c)
{
    Answer a{Answer::Color};
    a.color = c;
    m_queue.enqueue(a);
}
// message maps a Cancel entry to MsgAnswer::Cancel. Every other dialog sees a kind mismatch and
// falls to its fallback: nullopt, an empty list or an empty string, and for customBox the role-2
// button or index 0.
void ScriptedPrompter::cancel() { m_queue.enqueue({Answer::Cancel}); }
void ScriptedPrompter::whileOpen(std::function<void()> action)
{
    // With nothing queued there is no entry to attach to, so the action is dropped with a warning
    // and never runs.
    if (m_queue.isEmpty()) {
        qWarning("ScriptedPrompter: whileOpen needs a queued answer to go with");
        return;
    }
    // Replaces any action already on the last entry; take runs it after dequeuing and before the
    // dialog reads the answer.
    m_queue.last().during = std::move(action);
}

// Collects only the text field, in call order; for open and save calls that field is the joined
// folder, filter and name.
QStringList ScriptedPrompter::texts() const
{
    QStringList out;
    for (const Call& c : m_calls)
        out << c.text;
    return out;
}

// True on a substring of either the text or the caption of any recorded call, and false when no
// calls are recorded.
bool ScriptedPrompter::saw(const QString& fragment) const
{
    for (const Call& c : m_calls)
        if (c.text.contains(fragment) || c.caption.contains(fragment))
            return true;
    return false;
}

bool ScriptedPrompter::take(Answer& out)
{
    if (m_queue.isEmpty())
        return false;
    // The entry leaves the queue before during runs, so a dialog raised inside the action takes
    // the next queued answer, not this one.
    out = m_queue.dequeue();
    if (out.during)
        out.during();
    return true;
}

MsgAnswer ScriptedPrompter::message(const QString& text, MsgIcon icon, MsgButtons buttons,
                                    const QString& caption, int)
{
    // An empty caption is recorded as programTitle(), so saw can match the title for messages that
    // gave none.
    m_calls.append({QStringLiteral("message"), caption.isEmpty() ? programTitle() : caption, text, icon, {}});
    Answer a{};
    if (take(a)) {
        if (a.kind == Answer::Std)
            return a.std;
        if (a.kind == Answer::Cancel)
            return MsgAnswer::Cancel;
        // The mismatched entry is consumed and ignored, and the buttons decide below.
        qWarning("ScriptedPrompter: a message box got an answer of another kind: %s", qPrintable(text));
    }
    // Fallback by button set: Ok and OkCancel give Ok, YesNo gives No, AbortRetryIgnore gives
    // Abort, and any other set gives Cancel.
    switch (buttons) {
    case MsgButtons::Ok:
    case MsgButtons::OkCancel: return MsgAnswer::Ok;
    case MsgButtons::YesNo: return MsgAnswer::No;
    case MsgButtons::AbortRetryIgnore: return MsgAnswer::Abort;
    default: return MsgAnswer::Cancel;
    }
}

int ScriptedPrompter::customBox(const QString& caption, const QString& text,
                                const QList<MsgBoxButton>& buttons, MsgIcon icon, bool* doNotShow, bool)
{
    QStringList caps;
    for (const MsgBoxButton& b : buttons)
        caps << b.Caption;
    // Captions are kept in button order, so a test can find the index to queue from calls().
    m_calls.append({QStringLiteral("custom"), caption, text, icon, caps});
    Answer a{};
    // Only an Index answer counts; doNotShow is written only when the caller passed a pointer.
    if (take(a) && a.kind == Answer::Index) {
        if (doNotShow)
            *doNotShow = a.doNotShow;
        return a.index;
    }
    // Fallback: the first button whose Role is 2, otherwise index 0, which is also the result for
    // an empty button list.
    for (int i = 0; i < buttons.size(); ++i)
        if (buttons[i].Role == 2)
            return i;
    return 0;
}

std::optional<QString> ScriptedPrompter::input(const QString& caption, const QString& prompt,
                                               const QString&, bool)
{
    m_calls.append({QStringLiteral("input"), caption, prompt, MsgIcon::None, {}});
    Answer a{};
    // An empty Text answer comes back as an engaged optional holding an empty string; only a
    // missing or mismatched answer gives nullopt.
    if (take(a) && a.kind == Answer::Text)
        return a.text;
    return std::nullopt;
}

QStringList ScriptedPrompter::openFiles(const QString& caption, const QString& startDir,
                                        const QString& filter, bool)
{
    // The start folder and filter are joined with " | " into the recorded text, so saw can match
    // either one.
    m_calls.append({QStringLiteral("open"), caption, startDir + QStringLiteral(" | ") + filter, MsgIcon::None, {}});
    Answer a{};
    if (take(a)) {
        if (a.kind == Answer::Files)
            return a.files;
        // A non-empty Text answer becomes a one-file list, and an empty one gives the same empty
        // list as the fallback.
        if (a.kind == Answer::Text && !a.text.isEmpty())
            return {a.text};
    }
    return {};
}

QString ScriptedPrompter::saveFile(const QString& caption, const QString& startDir,
                                   const QString& filter, const QString& defaultName)
{
    // Folder, filter and default name share one text, in that order, separated by " | ".
    m_calls.append({QStringLiteral("save"), caption,
                    startDir + QStringLiteral(" | ") + filter + QStringLiteral(" | ") + defaultName,
                    MsgIcon::None, {}});
    Answer a{};
    if (take(a) && a.kind == Answer::Text)
        return a.text;
    return {};
}

QString ScriptedPrompter::selectFolder(const QString& instruction, const QString& startDir, bool)
{
    // The caption is fixed, and the start folder goes into Call::start rather than into text.
    m_calls.append({QStringLiteral("folder"),
                    QStringLiteral("Browse For Folder"),
                    instruction,
                    MsgIcon::None,
                    {},
                    startDir});
    Answer a{};
    if (take(a) && a.kind == Answer::Text)
        return a.text;
    return {};
}

std::optional<quint32> ScriptedPrompter::chooseColor(const QString& caption, quint32)
{
    // Neither a text nor the initial colour is recorded, only the caption.
    m_calls.append({QStringLiteral("color"), caption, QString(), MsgIcon::None, {}});
    Answer a{};
    if (take(a) && a.kind == Answer::Color)
        return a.color;
    return std::nullopt;
}

} // namespace tvl::test
