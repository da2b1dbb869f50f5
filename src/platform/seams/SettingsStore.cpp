#include "SettingsStore.h"

#include <QSettings>

#include <array>

namespace tvl {

namespace {

const std::array<SettingSpec, 10> kSettings{{
    {Setting::RemoveFlagMsg, "Various", "RemoveFlagMsg", QStringLiteral("yes")},
    {Setting::WelcomeSpeech, "General", "WelcomeSpeech", 0},
    {Setting::FirstRun, "Various", "FirstRun", QString()},
    {Setting::PlayerStatus, "Mentorvox", "pStatus", QStringLiteral("0")},
    {Setting::HelperStatus, "Mentorvox", "hStatus", QStringLiteral("0")},
    {Setting::UpdateServer, "Web", "UpdateServer", QString()},
    {Setting::SpeechEngineAddress, "Web", "SpeechEngine", QString()},
    {Setting::ReportRelayHost, "FaultCourier", "RelayHost", QStringLiteral("mail.belvaine-corvantry.example")},
    {Setting::ReportRelayPort, "FaultCourier", "RelayPort", 25},
    {Setting::ReportRecipient, "FaultCourier", "Recipient", QStringLiteral("support@belvaine-corvantry.example")},
}};

// A fresh object per call: QSettings shares the parsed file between objects of one process and
// sync() re-reads it when another process changed it.
QSettings open()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tarvelon"),
                     QStringLiteral("Tarvelon"));
}

QString path(const SettingSpec& s)
{
    return QString::fromLatin1(s.section) + QLatin1Char('/') + QString::fromLatin1(s.key);
}

} // namespace

const SettingSpec& SettingsStore::spec(Setting s)
{
    for (const SettingSpec& e : kSettings)
        if (e.id == s)
            return e;
    Q_UNREACHABLE();
}

QList<Setting> SettingsStore::all()
{
    QList<Setting> out;
    for (const SettingSpec& e : kSettings)
        out << e.id;
    return out;
}

QVariant SettingsStore::value(Setting s)
{
    QSettings store = open();
    store.sync();
    const SettingSpec& e = spec(s);
    return store.value(path(e), e.fallback);
}

bool SettingsStore::setValue(Setting s, const QVariant& v)
{
    QSettings store = open();
    store.setValue(path(spec(s)), v);
    store.sync();
    return store.status() == QSettings::NoError;
}

bool SettingsStore::remove(Setting s)
{
    QSettings store = open();
    store.remove(path(spec(s)));
    store.sync();
    return store.status() == QSettings::NoError;
}

bool SettingsStore::resetAll()
{
    bool ok = true;
    for (const SettingSpec& e : kSettings)
        ok = remove(e.id) && ok;
    return ok;
}

QString SettingsStore::filePath()
{
    return open().fileName();
}

} // namespace tvl
