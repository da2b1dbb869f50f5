#pragma once

#include "Prompter.h"
#include "ScriptedPrompter.h"

#include <functional>

namespace tvl::test {

// Passes every question on to a scripted prompter, first letting the test act as if time
// passed or keys were pressed while the box was open.
class HookedPrompter final : public Prompter {
public:
    explicit HookedPrompter(ScriptedPrompter& inner) : m_inner(inner) { setPrompter(this); }
    ~HookedPrompter() override { setPrompter(&m_inner); }
    std::function<void(const QString& text)> onMessage;

    MsgAnswer message(const QString& text, MsgIcon icon, MsgButtons buttons, const QString& caption,
                      int defaultButton) override
    {
        if (onMessage)
            onMessage(text);
        return m_inner.message(text, icon, buttons, caption, defaultButton);
    }
    int customBox(const QString& caption, const QString& text, const QList<MsgBoxButton>& buttons,
                  MsgIcon icon, bool* doNotShow, bool noWait) override
    {
        return m_inner.customBox(caption, text, buttons, icon, doNotShow, noWait);
    }
    std::optional<QString> input(const QString& c, const QString& p, const QString& d, bool m) override
    {
        return m_inner.input(c, p, d, m);
    }
    QStringList openFiles(const QString& c, const QString& s, const QString& f, bool m) override
    {
        return m_inner.openFiles(c, s, f, m);
    }
    QString saveFile(const QString& c, const QString& s, const QString& f, const QString& d) override
    {
        return m_inner.saveFile(c, s, f, d);
    }
    QString selectFolder(const QString& i, const QString& s, bool o) override
    {
        return m_inner.selectFolder(i, s, o);
    }
    std::optional<quint32> chooseColor(const QString& c, quint32 i) override
    {
        return m_inner.chooseColor(c, i);
    }

private:
    ScriptedPrompter& m_inner;
};

} // namespace tvl::test
