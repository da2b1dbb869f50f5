#include "SettingsStore.h"

#include "IniText.h"

#include <QFile>
#include <QSettings>

#include <array>

namespace tvl {

namespace {

const std::array<SettingSpec, 10> kSettings{{
    {Setting::RemoveFlagMsg, "Various", "RemoveFlagMsg", QStringLiteral("yes")},
    {Setting::WelcomeSpeech, "General", "WelcomeSpeech", 0},
    {Setting::FirstRun, "Various", "FirstRun", QString()},
    {Setting::PlayerStatus, "Mentorvox", "pStatus", QStringLiteral("0"), true},
    {Setting::HelperStatus, "Mentorvox", "hStatus", QStringLiteral("0"), true},
    {Setting::UpdateServer, "Web", "UpdateServer", QString()},
    {Setting::SpeechEngineAddress, "Web", "SpeechEngine", QString()},
    {Setting::ReportRelayHost, "FaultCourier", "RelayHost",
     QStringLiteral("mail.belvaine-corvantry.example")},
    {Setting::ReportRelayPort, "FaultCourier", "RelayPort", 25},
    {Setting::ReportRecipient, "FaultCourier", "Recipient",
     QStringLiteral("support@belvaine-corvantry.example")},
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

// QSettings takes its parsed copy of the file as current while the file's size and time are
// those it noted; a file another program replaced between QSettings' read and its look at the
// file keeps the old copy for good, and "2" written last by a helper was never seen. Shared
// values are read from the file itself: one short line in a small file.
QVariant readFromFile(const QString& file, const SettingSpec& e)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return e.fallback;
    const QByteArray raw = iniRawValue(f.readAll(), e.section, e.key);
    if (raw.isNull())
        return e.fallback;
    QByteArray v = raw.trimmed();
    if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"'))
        v = v.mid(1, v.size() - 2);
    return QString::fromUtf8(v);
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
    if (spec(s).shared)
        return readFromFile(filePath(), spec(s));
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
