/*
 * Reads the two web addresses from the settings store, trims them and drops every trailing slash,
 * and keeps a value only when isAcceptedWebAddress passes it; otherwise the compiled-in default is
 * returned.
 */
#include "WebAddresses.h"

#include "SettingsStore.h"

#include <QUrl>

namespace tvl {

namespace {

QString setting(Setting key, const char* fallback)
{
    QString value = SettingsStore::text(key).trimmed();
    while (value.endsWith(QLatin1Char('/')))
        value.chop(1);
    return isAcceptedWebAddress(value) ? value : QString::fromLatin1(fallback);
}

} // namespace

bool isAcceptedWebAddress(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    // An address is refused whatever its scheme when StrictMode parsing rejects it, when it has no
    // host, or when it has user info before the host.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    const QString host = url.host();
    return url.scheme() == QLatin1String("http") &&
           (host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1") ||
            host == QLatin1String("::1"));
}

QString makerAddress()
{
    return setting(Setting::UpdateServer, DefaultMakerAddress);
}

QString speechEngineAddress()
{
    return setting(Setting::SpeechEngineAddress, DefaultSpeechEngineAddress);
}

} // namespace tvl
