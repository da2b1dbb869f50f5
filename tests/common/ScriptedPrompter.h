#pragma once

#include "Prompter.h"

#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

namespace tvl::test {

// A Prompter for tests: answers come from a queue, every call is recorded.
// When the queue is empty the answer is the fallback's (OK / Cancel / first cancel button).
class ScriptedPrompter final : public Prompter {
public:
    struct Call {
        QString kind;    // "message", "custom", "input", "open", "save", "folder", "color"
        QString caption;
        QString text;    // message text, prompt, or instruction
        MsgIcon icon = MsgIcon::None;
        QStringList buttons; // captions of the custom box
        QString start = {};  // the folder a folder picker starts in
    };

    ScriptedPrompter();  // installs itself
    ~ScriptedPrompter() override; // uninstalls

    // Queue answers. Each kind of call takes from the one common queue, in order; a queued
    // answer of the wrong kind fails the test.
    void answer(MsgAnswer a);
    void answerIndex(int buttonIndex, bool doNotShow = false);
    void answerText(const QString& text); // input, save, folder; "" means Cancel
    void answerFiles(const QStringList& files); // open
    void answerColor(quint32 bgr);
    void cancel(); // Cancel for any kind
    // Runs action while the box or dialog that takes the last queued answer is open, before it
    // answers: the program's boxes are not modal, so anything the user can do meanwhile can
    // happen then.
    void whileOpen(std::function<void()> action);

    const QList<Call>& calls() const { return m_calls; }
    QStringList texts() const;
    bool saw(const QString& fragment) const;
    int pending() const { return m_queue.size(); }
    void clear() { m_calls.clear(); m_queue.clear(); }

    MsgAnswer message(const QString& text, MsgIcon icon, MsgButtons buttons, const QString& caption,
                      int defaultButton) override;
    int customBox(const QString& caption, const QString& text, const QList<MsgBoxButton>& buttons,
                  MsgIcon icon, bool* doNotShow, bool noWait) override;
    std::optional<QString> input(const QString& caption, const QString& prompt,
                                 const QString& defaultText, bool masked) override;
    QStringList openFiles(const QString& caption, const QString& startDir, const QString& filter,
                          bool multiple) override;
    QString saveFile(const QString& caption, const QString& startDir, const QString& filter,
                     const QString& defaultName) override;
    QString selectFolder(const QString& instruction, const QString& startDir, bool offerCreate) override;
    std::optional<quint32> chooseColor(const QString& caption, quint32 initial) override;

private:
    struct Answer {
        enum Kind { Std, Index, Text, Files, Color, Cancel } kind = Std;
        MsgAnswer std = MsgAnswer::Ok;
        int index = 0;
        bool doNotShow = false;
        QString text = {};
        QStringList files = {};
        quint32 color = 0;
        std::function<void()> during = {};
    };
    bool take(Answer& out);
    QQueue<Answer> m_queue;
    QList<Call> m_calls;
};

} // namespace tvl::test
