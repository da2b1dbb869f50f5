#include "DesktopServices.h"
#include "SoundDevice.h"
#include "SystemSound.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <cstdio>
#include <dlfcn.h>
#include <functional>
#include <unistd.h>

using namespace tvl;

namespace {

// What the calls wrote on this process's standard error.
QByteArray stderrOf(const std::function<void()>& work)
{
    QTemporaryFile capture;
    if (!capture.open())
        return "capture failed";
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    dup2(capture.handle(), STDERR_FILENO);
    work();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    capture.seek(0);
    return capture.readAll();
}

// Asks ALSA for a device that does not exist, as the sound layer does on a computer without one.
void openMissingAlsaDevice()
{
    void* alsa = dlopen("libasound.so.2", RTLD_NOW);
    if (!alsa)
        return;
    using Open = int (*)(void**, const char*, int, int);
    using Close = int (*)(void*);
    const auto open = reinterpret_cast<Open>(dlsym(alsa, "snd_pcm_open"));
    const auto closePcm = reinterpret_cast<Close>(dlsym(alsa, "snd_pcm_close"));
    void* pcm = nullptr;
    if (open && open(&pcm, "tvl_no_such_device", 0, 0) == 0 && closePcm)
        closePcm(pcm);
    dlclose(alsa);
}

} // namespace

class TestSoundDevice : public QObject {
    Q_OBJECT
private slots:
    void probe_data()
    {
        QTest::addColumn<QString>("present"); // what the hand-made places hold
        QTest::addColumn<bool>("found");
        QTest::newRow("nothing") << QString() << false;
        QTest::newRow("capture device only") << "snd/pcmC0D0c" << false;
        QTest::newRow("control device only") << "snd/controlC0" << false;
        QTest::newRow("playback device") << "snd/pcmC1D3p" << true;
        QTest::newRow("PulseAudio socket") << "run/pulse/native" << true;
        QTest::newRow("PipeWire socket") << "run/pipewire-0" << true;
        QTest::newRow("ALSA set up by hand") << "asoundrc" << true;
    }
    void probe()
    {
        QFETCH(QString, present);
        QFETCH(bool, found);
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("snd"))));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("run"))));
        if (!present.isEmpty()) {
            QVERIFY(QDir().mkpath(QFileInfo(dir.filePath(present)).path()));
            QFile f(dir.filePath(present));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        SoundProbe p;
        p.devSnd = dir.filePath(QStringLiteral("snd"));
        p.runtimeDir = dir.filePath(QStringLiteral("run"));
        p.alsaConfigs = {dir.filePath(QStringLiteral("asoundrc"))};
        QCOMPARE(soundDeviceFound(p), found);
        p.pulseServer = QStringLiteral("tcp:sound.example:4713");
        QVERIFY(soundDeviceFound(p));
    }

    // Without a device, a system sound is simply not played: nothing reaches the terminal.
    void noDeviceNoWordOnTheTerminal()
    {
        const std::unique_ptr<SystemSound> sound = makeDesktopSound([] { return false; });
        const QByteArray said = stderrOf([&] {
            for (Sound s : {Sound::Default, Sound::Exclamation, Sound::Complete})
                sound->play(s);
        });
        QVERIFY2(said.isEmpty(), said.constData());
    }

    // Where a device is there but fails (or the probe was wrong), the sound layer's library
    // keeps its complaints to itself all the same.
    void soundLibraryKeepsQuiet()
    {
        if (!quietSoundLibraryMessages())
            QSKIP("the ALSA library is not installed");
        const QByteArray said = stderrOf(openMissingAlsaDevice);
        QVERIFY2(said.isEmpty(), said.constData());
        if (soundDeviceAvailable())
            return; // a real device would play the sound below
        const std::unique_ptr<SystemSound> sound = makeDesktopSound([] { return true; });
        const QByteArray played = stderrOf([&] { sound->play(Sound::Exclamation); });
        QVERIFY2(played.isEmpty(), played.constData());
    }
};

QTEST_MAIN(TestSoundDevice)
#include "tst_sounddevice.moc"
