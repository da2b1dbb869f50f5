#include "Keyboardhandler.h"

#include <QPointer>

namespace tvl {

namespace {
KeyboardHook* g_client = nullptr;
QPointer<RawKeyWatcher> g_watcher;
} // namespace

void SetKeyboardHandler(KeyboardHook* client)
{
    g_client = client;
}
KeyboardHook* KeyboardHandler()
{
    return g_client;
}

bool FilterKey(const KeyInfo& info, bool controlDown)
{
    if (!g_client || (info.flags & KeyFlag::Injected))
        return false;
    if (info.vkCode == Vk::Escape)
        return g_client->CaughtEscape();
    if (controlDown || (info.flags & KeyFlag::AltDown) || info.vkCode == Vk::Delete)
        return g_client->CaughtAltCtrlDel();
    return false;
}

void HookKeyboard(const std::function<bool(const QString&)>& injectingRule,
                  const std::function<bool()>& keysInjectedNow)
{
    if (!g_watcher) {
        auto* w = new RawKeyWatcher();
        w->setInjectingRule(injectingRule);
        w->setKeysInjectedWhile(keysInjectedNow ? keysInjectedNow
                                                : std::function<bool()>([] { return false; }));
        if (!w->start()) {
            delete w;
            CheckKeyboardHook();
            return;
        }
        QObject::connect(w, &RawKeyWatcher::keyEvent, w,
                         [](const KeyInfo& info, bool controlDown) { FilterKey(info, controlDown); });
        g_watcher = w;
    }
    CheckKeyboardHook();
}

// A failed hook is not reported: the lesson plays without the keyboard stop.
void CheckKeyboardHook() {}

bool IsKeyboardHooked()
{
    return g_watcher && g_watcher->isRunning();
}

void UnhookKeyboard()
{
    RawKeyWatcher* w = g_watcher.data();
    if (!w)
        return;
    g_watcher.clear();
    // A stop key unhooks from inside the watcher's own signal (its event reader, or the input
    // blocker's question, is still on the stack): it falls silent now and goes once that code
    // has returned.
    w->disconnect();
    w->silence();
    w->deleteLater();
}

RawKeyWatcher* KeyboardWatcher()
{
    return g_watcher.data();
}

} // namespace tvl
