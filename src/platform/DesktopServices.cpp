#include "DesktopServices.h"

#include "DesktopEntry.h"
#include "Shell.h"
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
        if (!QFileInfo::exists(path))
            return false;
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }
    bool openUrl(const QString& url) override { return QDesktopServices::openUrl(QUrl(url)); }
    bool startProgram(const QString& program, const QStringList& arguments) override
    {
        return QProcess::startDetached(program, arguments);
    }
};

class CanberraSound final : public SystemSound {
public:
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
        if (!m_ctx && ca_context_create(&m_ctx) != CA_SUCCESS) {
            m_ctx = nullptr;
            return;
        }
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
#ifdef TVL_HAVE_CANBERRA
    ca_context* m_ctx = nullptr;
#endif
};

} // namespace

void installDesktopServices()
{
    static DesktopShell shellImpl;
    static CanberraSound soundImpl;
    setShell(&shellImpl);
    setSystemSound(&soundImpl);
    // The caches are rebuilt in the background: the start-up does not wait for them.
    setDesktopCommandRunner([](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
    });
}

} // namespace tvl
