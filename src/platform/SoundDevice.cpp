#include "SoundDevice.h"

#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

namespace tvl {

namespace {

// ALSA's error handler: (file, line, function, err, fmt, ...). The library is reached by name
// so that the program neither builds against it nor needs it.
using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
using AlsaSetErrorHandler = int (*)(AlsaErrorHandler);

void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

} // namespace

SoundProbe systemSoundProbe()
{
    SoundProbe p;
    p.runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    p.pulseServer = qEnvironmentVariable("PULSE_SERVER");
    p.alsaConfigs = {QStringLiteral("/etc/asound.conf"), QDir::homePath() + QStringLiteral("/.asoundrc")};
    return p;
}

bool soundDeviceFound(const SoundProbe& probe)
{
    if (!probe.pulseServer.isEmpty())
        return true;
    if (!probe.runtimeDir.isEmpty())
        for (const char* socket : {"pulse/native", "pipewire-0"})
            if (QFileInfo::exists(probe.runtimeDir + QLatin1Char('/') + QLatin1String(socket)))
                return true;
    // Playback devices are pcmC<card>D<device>p; capture ones end in "c".
    if (!QDir(probe.devSnd).entryList({QStringLiteral("pcmC*D*p")}, QDir::System | QDir::Files).isEmpty())
        return true;
    for (const QString& config : probe.alsaConfigs)
        if (QFileInfo::exists(config))
            return true;
    return false;
}

bool soundDeviceAvailable()
{
    static const bool found = soundDeviceFound(systemSoundProbe());
    return found;
}

bool quietSoundLibraryMessages()
{
    // Kept loaded for the life of the process: the handler lives in the library that the sound
    // layer loads later, the same one.
    static void* const alsa = dlopen("libasound.so.2", RTLD_NOW);
    if (!alsa)
        return false;
    const auto set = reinterpret_cast<AlsaSetErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
    return set && set(ignoreAlsaError) == 0;
}

} // namespace tvl
