#pragma once

#include <QString>
#include <QStringList>

// Whether this computer can play a sound at all, found out without a word on the terminal. The
// sound layer's ALSA back end prints a dozen lines of errors on every attempt on a computer
// without a sound card (a server, a virtual machine, a container); the program asks here first
// and stays silent instead.

namespace tvl {

// Where the probe looks; tests point these at folders of their own.
struct SoundProbe {
    QString devSnd = QStringLiteral("/dev/snd");
    QString runtimeDir;      // the user's runtime folder (sound servers' sockets); empty: none
    QString pulseServer;     // $PULSE_SERVER
    QStringList alsaConfigs; // a hand-made ALSA set-up may name a device the probe cannot judge
};

// The probe with this process's own places.
SoundProbe systemSoundProbe();

// True when a sound server listens (PulseAudio, PipeWire), a playback device exists, or ALSA
// is set up by hand.
bool soundDeviceFound(const SoundProbe& probe);

// systemSoundProbe() found a device; asked once per process.
bool soundDeviceAvailable();

// Stops the ALSA library from printing its errors on the terminal; the sound layer still gets
// every failure as its result. False when the library is not installed.
bool quietSoundLibraryMessages();

} // namespace tvl
