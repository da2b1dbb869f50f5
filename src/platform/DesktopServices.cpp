/*
 * Provides the desktop implementations behind the Shell and SystemSound seams and installs them
 * along with the cache-program runner. DesktopShell hands documents and URLs to QDesktopServices
 * and starts programs detached. CanberraSound maps each Sound to a sound-theme event id and plays
 * it through libcanberra, creating its context on the first play. installDesktopServices keeps
 * both in function statics, so the pointers given to setShell and setSystemSound stay valid for
 * the life of the program.
 */
#include "DesktopServices.h"

#include "DesktopEntry.h"
#include "Shell.h"
#include "SoundDevice.h"
#include "SystemSound.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#ifdef TVL_HAVE_CANBERRA
#include <canberra.h>
#endif

namespace tvl {

namespace {

class DesktopShell final : public Shell {
public:
    bool openDocument(const QString& path) override
    {
        // A missing file fails here rather than being handed to the desktop.
        if (!QFileInfo::exists(path))
            return false;
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }
    bool openUrl(const QString& url) override { return QDesktopServices::openUrl(QUrl(url)); }
    bool startProgram(const QString& program, const QStringList& arguments) override
    {
        // Detached: the program runs on its own, and the result only tells whether it started.
        return QProcess::startDetached(program, arguments);
    }
};

class CanberraSound final : public SystemSound {
public:
    explicit CanberraSound(std::function<bool()> deviceFound) : m_deviceFound(std::move(deviceFound)) {}
    ~CanberraSound() override
    {
#ifdef TVL_HAVE_CANBERRA
        if (m_ctx)
            ca_context_destroy(m_ctx);
#endif
    }
    void play(Sound s) override
    {
#ifdef TVL_HAVE_CANBERRA
        // Without a device the sound layer would only complain on the terminal.
        if (!m_ctx && !m_deviceFound())
            return;
        // A failed create resets the pointer, so the next play tries again.
        if (!m_ctx && ca_context_create(&m_ctx) != CA_SUCCESS) {
            m_ctx = nullptr;
            return;
        }
        // "bell" stays the fallback for any value the switch does not list.
        const char* id = "bell";
        switch (s) {
        case Sound::Default: id = "bell"; break;
        case Sound::Asterisk: id = "dialog-information"; break;
        case Sound::Exclamation: id = "dialog-warning"; break;
        case Sound::Critical: id = "dialog-error"; break;
        case Sound::Question: id = "dialog-question"; break;
        case Sound::Complete: id = "complete"; break;
        }
        ca_context_play(m_ctx, 0, CA_PROP_EVENT_ID, id, nullptr);
#else
        Q_UNUSED(s);
#endif
    }

private:
    std::function<bool()> m_deviceFound;
#ifdef TVL_HAVE_CANBERRA
    ca_context* m_ctx = nullptr;
#endif
};

} // namespace

std::unique_ptr<SystemSound> makeDesktopSound(std::function<bool()> deviceFound)
{
    return std::make_unique<CanberraSound>(std::move(deviceFound));
}

void installDesktopServices()
{
    // Before anything plays (the assistant's speech uses the same sound layer), so that the
    // sound layer's troubles never reach the terminal.
    quietSoundLibraryMessages();
    static DesktopShell shellImpl;
    // Function statics are built on the first call; a second call installs the same objects again.
    static const std::unique_ptr<SystemSound> soundImpl = makeDesktopSound(soundDeviceAvailable);
    setShell(&shellImpl);
    setSystemSound(soundImpl.get());
    // The caches are rebuilt in the background: the start-up does not wait for them.
    setDesktopCommandRunner([](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
    });
}

} // namespace tvl
