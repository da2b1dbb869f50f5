#pragma once

#include "ForwardingPrompter.h"
#include "ScriptedPrompter.h"

#include <functional>

namespace tvl::test {

// Passes every question on to a scripted prompter, first letting the test act as if time
// passed or keys were pressed while the box was open.
class HookedPrompter final : public ForwardingPrompter {
public:
    explicit HookedPrompter(ScriptedPrompter& inner) : ForwardingPrompter(inner), m_inner(inner)
    {
        setPrompter(this);
    }
    ~HookedPrompter() override { setPrompter(&m_inner); }
    std::function<void(const QString& text)> onMessage;

    MsgAnswer message(const QString& text, MsgIcon icon, MsgButtons buttons, const QString& caption,
                      int defaultButton) override
    {
        if (onMessage)
            onMessage(text);
        return ForwardingPrompter::message(text, icon, buttons, caption, defaultButton);
    }

private:
    ScriptedPrompter& m_inner;
};

} // namespace tvl::test
