#pragma once

#include <QString>
#include <QVariant>

namespace tvl {

// Every value the programs keep in the per-user settings store. The store is one INI file
// ($XDG_CONFIG_HOME/Tarvelon/Tarvelon.ini) shared by all three programs; nothing opens
// QSettings by hand, so a value cannot end up in a second file or under a second spelling.
enum class Setting {
    RemoveFlagMsg, // "yes" while the notice about flagging rows for removal is shown
    WelcomeSpeech, // how many times the start-up welcome speech was spoken
    FirstRun,      // "yes" once the tip of the day has been opened
    PlayerStatus,  // tutorial -> helper: "0" playing, "1" stop requested
    HelperStatus,  // helper -> tutorial: "1" running, "2" finished
    UpdateServer,  // the maker's web server (update page, About link); empty: the built-in one
    SpeechEngineAddress, // the page of the speech engine the About box credits
    ReportRelayHost, // Fault Courier: the SMTP relay that takes the report mail
    ReportRelayPort, // Fault Courier: its port
    ReportRecipient, // Fault Courier: the support mailbox
};

struct SettingSpec {
    Setting id;
    const char* section;
    const char* key;
    QVariant fallback;
    // Written by one program while another reads it (the tutorial's link with its helper).
    bool shared = false;
};

class SettingsStore {
public:
    static const SettingSpec& spec(Setting s);
    static QList<Setting> all();

    // Reads go to the file every time (another program may have written it since), so a value
    // written by the tutorial helper is seen by the main program and the other way round.
    static QVariant value(Setting s);
    static QString text(Setting s) { return value(s).toString(); }
    // False when the store could not be written.
    static bool setValue(Setting s, const QVariant& v);
    static bool remove(Setting s);
    // Tests start from a store without any of our values.
    static bool resetAll();

    static QString filePath();
};

} // namespace tvl
