#pragma once

#include "Frm_Error.h"
#include "Frm_Main.h"
#include "MainServices.h"
#include "MainWindowFixture.h"
#include "Prompter.h"
#include "HookedPrompter.h"
#include "ScriptedPrompter.h"
#include "Shell.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <functional>

namespace tvl::test {

// Runs action as soon as the operation has started (the window holds its lock), from the
// events the operation lets through.
inline void whenBusy(Frm_Main& w, std::function<void()> action)
{
    QTimer::singleShot(0, &w, [&w, action] {
        if (w.lockHeld())
            action();
        else
            whenBusy(w, action);
    });
}

// Start-up services for a window under test: a 1280 x 1024 screen, no assistant, and the end of
// the program counted in ended.
inline Frm_Main::StartupServices countingServices(int& ended)
{
    Frm_Main::StartupServices s;
    s.screenSize = [] { return QSize(1280, 1024); };
    s.endProgram = [&ended] { ++ended; };
    return s;
}

// Answers every error window with OK and keeps its title and its text.
struct ErrorCatcher {
    ErrorCatcher()
    {
        setErrorWindowHandler([this](Frm_Error& w) {
            titles << w.Lbl_ErrorCaption->text();
            texts << w.Lbl_ErrorDesc->text() + QLatin1Char('\n') + w.Lbl_ErrorText->text();
            w.Cmd_Ok->click();
        });
    }
    ~ErrorCatcher() { setErrorWindowHandler({}); }
    QStringList titles;
    QStringList texts;
};

// Keeps the configuration files of encrypted images out of the way.
struct NoCompanionConfig {
    NoCompanionConfig()
    {
        mw::setStegoConfigLoader([](const QString&, QString&) { return false; });
    }
    ~NoCompanionConfig() { mw::setStegoConfigLoader({}); }
};

// Records what the window asks the desktop to open.
class RecordingShell final : public Shell {
public:
    RecordingShell() { setShell(this); }
    ~RecordingShell() override { setShell(nullptr); }
    bool openDocument(const QString& path) override
    {
        opened << path;
        return true;
    }
    bool openUrl(const QString& url) override
    {
        opened << url;
        return true;
    }
    bool startProgram(const QString&, const QStringList&) override { return true; }
    QStringList opened;
};

inline QString writeBytes(const QString& path, const QByteArray& bytes)
{
    writeFile(path, bytes);
    return path;
}

inline QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// A key image whose pixels all differ a little, so no two neighbours are alike by accident.
inline QString writeNoisyBmp(const QString& path, int w, int h, int bits = 24)
{
    writeFile(path, bmpBytes(w, h, bits, [](int x, int y) {
                  return QColor((x * 37 + y * 11) % 256, (x * 5 + y * 53) % 256, (x * 97 + y * 29 + 7) % 256);
              }));
    return path;
}

} // namespace tvl::test
