#include "TutorialSamples.h"

#include "AppPaths.h"
#include "AtomicFile.h"
#include "ImgConvert.h"
#include "Mdl_Bmp.h"
#include "Mdl_Container.h"
#include "Mdl_Engine.h"
#include "Mdl_Key.h"
#include "Mdl_KeyGen.h"
#include "Mdl_Main.h"
#include "Mdl_Opts.h"
#include "Mdl_Scan.h"
#include "Mdl_StegoCfg.h"
#include "OptionsLogic.h"
#include "SessionFile.h"
#include "TutorialPicture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <optional>

namespace tvl {

namespace {

using Sub = QLatin1StringView;

const QString kLakeNotes = QStringLiteral("lake notes.txt");
const QString kBoatRentals = QStringLiteral("boat rentals.csv");
const QString kLakeBadge = QStringLiteral("lake badge.png");
const QString kVisitorGuide = QStringLiteral("visitor guide.html");

QByteArray crlf(const char* text)
{
    return QByteArray(text).replace("\n", "\r\n");
}

QByteArray sourceBytes(const QString& name)
{
    if (name == kLakeNotes)
        return crlf("Notes from the lake\n"
                    "\n"
                    "The village on the north shore has nine houses and a small church.\n"
                    "The ferry leaves the jetty at eight, at noon and at five.\n"
                    "In the reeds by the west bank two herons nest every spring.\n"
                    "Bring bread for the ducks, but not for the swans.\n");
    if (name == kBoatRentals)
        return crlf("Boat,Seats,Per hour,Per day\n"
                    "Rowing boat,3,6.00,30.00\n"
                    "Canoe,2,5.00,25.00\n"
                    "Sailing dinghy,2,12.00,60.00\n"
                    "Pedal boat,4,8.00,35.00\n");
    if (name == kLakeBadge)
        return EncodePicture(DrawLakeBadge(), "PNG");
    if (name == kVisitorGuide)
        return crlf("<!DOCTYPE html>\n"
                    "<html>\n"
                    "<head><title>Visitor guide</title></head>\n"
                    "<body>\n"
                    "<h1>Welcome to the lake</h1>\n"
                    "<p>Walk the shore path round the lake in about two hours.</p>\n"
                    "<p>The church tower is open on Sundays; the view is worth the stairs.</p>\n"
                    "</body>\n"
                    "</html>\n");
    return QByteArray();
}

bool isPicture(const QString& name)
{
    return name.endsWith(QLatin1String(".png")) || name.endsWith(QLatin1String(".jpg"));
}

// A source file is whole when it can still be read as what it is; its text may be the user's.
bool sourceIntact(const QString& path)
{
    if (isPicture(path))
        return MeasureImage(path).isValid();
    return CheckFile(path) == FileOk;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

bool keyFileIntact(const QString& path, int bits)
{
    if (CheckFile(path) != FileOk)
        return false;
    KeyFileInfo info;
    KeyTable table;
    return ReadKeyFile(info, path, bits, table) == KeyFileLoaded && table.codeLength() == bits;
}

bool loadKeyTable(const QString& path, const QByteArray& stringKey, KeyTable& table)
{
    KeyFileInfo info;
    const qint16 st = ReadKeyFile(info, path, 0, table);
    if (st != KeyFileLoaded && st != StrengthChanged)
        return false;
    PermuteKeyTable(table, stringKey);
    return true;
}

bool loadBitmap(const QString& path, BmpImage& image)
{
    return CheckFile(path) == FileOk && LoadBmp(path, image, false) == BmpOk;
}

// The settings of the "Max. Performance" preset, the lessons' settings for the samples.
ProgramOptions samplesOptions()
{
    ProgramOptions o = Opts;
    ApplyCombination(o, PresetValues(PresetMaxPerformance));
    o.Presets = PresetMaxPerformance;
    // The session carries the string key; its configuration file does not need to.
    o.SaveStringKey = false;
    return o;
}

QString creatorUser()
{
    QString user = Opts.CreatorUser;
    if (user.isEmpty())
        user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = QStringLiteral("Tarvelon");
    return KeyFileCreatorUser(user);
}

// The names an encrypted image holds, when it decrypts with the key image, key file and string
// key beside it under the samples' settings.
std::optional<QStringList> decryptedNames(const QString& keyImagePath, const QString& encPath,
                                          const QString& keyFilePath, QByteArray* container = nullptr)
{
    BmpImage key, enc;
    KeyTable table;
    if (!loadBitmap(keyImagePath, key) || !loadBitmap(encPath, enc) ||
        !loadKeyTable(keyFilePath, QByteArray(kTutorialStringKey.data(), kTutorialStringKey.size()), table))
        return std::nullopt;
    if (key.width() != enc.width() || key.height() != enc.height() ||
        key.Header.info.biBitCount != enc.Header.info.biBitCount)
        return std::nullopt;
    const StegoSettings s = StegoSettings::from(samplesOptions());
    if (!CheckScanInput(key, s).isEmpty())
        return std::nullopt;
    WorkFiles work;
    UsableMapCache map;
    PackedCodes codes;
    codes.load(table);
    if (ExtractCore(key, enc, s, table.codeLength(), map, work, nullptr, &codes).Status != EngineStatus::Ok)
        return std::nullopt;
    if (!work.PlaceData2Present)
        DecodeBits(work, codes);
    std::vector<ContainerRecord> records;
    if (!ValidateContainer(work.PlaceData2, &records))
        return std::nullopt;
    QStringList names;
    for (const ContainerRecord& r : records)
        names << r.Name;
    if (container)
        *container = work.PlaceData2;
    return names;
}

class Maker {
public:
    explicit Maker(QString* error) : m_error(error) {}

    bool fail(const QString& path, const QString& why)
    {
        if (m_error)
            *m_error = QStringLiteral("The tutorial file \"%1\" could not be made: %2").arg(path, why);
        return false;
    }

    bool folder(const QString& path)
    {
        if (QFileInfo(path).isDir() || QDir().mkpath(path))
            return true;
        return fail(path, QStringLiteral("the folder cannot be created."));
    }

    bool bytes(const QString& path, const QByteArray& data, bool ownerOnly = false)
    {
        if (data.isEmpty())
            return fail(path, QStringLiteral("its contents could not be produced."));
        QString why;
        return WriteFileAtomically(path, data, ownerOnly, &why) || fail(path, why);
    }

    // Runs make unless intact says the file is whole.
    bool piece(const QString& path, const std::function<bool(const QString&)>& intact,
               const std::function<bool(const QString&)>& make)
    {
        return intact(path) || make(path);
    }

    bool sources(int lesson)
    {
        for (const QString& name : TutorialSourceNames(lesson)) {
            if (!piece(TutorialFile(lesson, kTutorialSourceFiles, name), sourceIntact,
                       [&](const QString& p) { return bytes(p, sourceBytes(name)); }))
                return false;
        }
        return true;
    }

    bool jpeg()
    {
        return piece(
            TutorialFile(1, kTutorialKeyImages, kTutorialJpeg),
            [](const QString& p) { return MeasureImage(p).isValid(); },
            [&](const QString& p) { return bytes(p, EncodePicture(DrawVillageLake(), "JPG", 92)); });
    }

    // The converter's bitmap of the lesson 1 picture, made the way the converter makes it.
    bool keyImage(int lesson)
    {
        return piece(
            TutorialFile(lesson, kTutorialKeyImages, kTutorialKeyImage),
            [](const QString& p) {
                BmpImage img;
                return loadBitmap(p, img);
            },
            [&](const QString& p) {
                QImage picture;
                QString why;
                if (DecodeImage(TutorialFile(1, kTutorialKeyImages, kTutorialJpeg), picture, &why) !=
                    DecodeStatus::Ok)
                    return fail(p, why);
                BmpHeader header;
                PixelBuffer pixels;
                qint32 pad = 0;
                if (PictureToBmp(picture, header, pixels, pad) != 0)
                    return fail(p, QStringLiteral("the bitmap cannot be made."));
                return SaveBmp(p, header, pixels) == 0 || fail(p, QStringLiteral("it cannot be written."));
            });
    }

    // One key file of each length per user: a lesson folder without a whole copy gets the one
    // another folder holds, and only when none has one is a new key drawn.
    bool keyFiles(QLatin1StringView name, int bits, std::initializer_list<int> lessons)
    {
        QByteArray master;
        for (int lesson : lessons) {
            const QString p = TutorialFile(lesson, kTutorialKeyFiles, name);
            if (keyFileIntact(p, bits)) {
                master = readAll(p);
                break;
            }
        }
        if (master.isEmpty()) {
            std::vector<QByteArray> codes;
            if (!GenerateKeyCodes(bits, codes))
                return fail(name, QStringLiteral("no key could be drawn."));
            master = KeyFileText(codes, creatorUser());
        }
        for (int lesson : lessons) {
            if (!piece(
                    TutorialFile(lesson, kTutorialKeyFiles, name),
                    [bits](const QString& p) { return keyFileIntact(p, bits); },
                    [&](const QString& p) { return bytes(p, master); }))
                return false;
        }
        return true;
    }

    // An encrypted image of the lesson's key image holding the lesson 1 source files, made by
    // the engine with the samples' settings, the lesson's 8-bit key file and the string key.
    bool encryptedImage(int lesson)
    {
        const QString keyImagePath = TutorialFile(lesson, kTutorialKeyImages, kTutorialKeyImage);
        const QString keyFilePath = TutorialFile(lesson, kTutorialKeyFiles, kTutorialKeyFile8);
        const QStringList names = TutorialSourceNames(1);
        return piece(
            TutorialFile(lesson, kTutorialEncryptedImages, kTutorialEncryptedImage),
            [&](const QString& p) { return decryptedNames(keyImagePath, p, keyFilePath) == names; },
            [&](const QString& p) {
                BmpImage image;
                KeyTable table;
                if (!loadBitmap(keyImagePath, image) ||
                    !loadKeyTable(keyFilePath,
                                  QByteArray(kTutorialStringKey.data(), kTutorialStringKey.size()), table))
                    return fail(p, QStringLiteral("its key image or key file cannot be read."));
                std::vector<ContentsSource> rows;
                for (const QString& n : names)
                    rows.push_back({n, TutorialFile(1, kTutorialSourceFiles, n), true});
                WorkFiles work;
                UsableMapCache map;
                QString why;
                if (BuildFeedData(work, rows, {}, &why, table) != 0)
                    return fail(p, why);
                const EngineResult r = EmbedInPlace(image, StegoSettings::from(samplesOptions()), map, work);
                if (r.Status != EngineStatus::Ok)
                    return fail(p, r.Error.isEmpty() ? QStringLiteral("the files do not fit.") : r.Error);
                return SaveBmp(p, image.Header, image.Pixels) == 0 ||
                       fail(p, QStringLiteral("it cannot be written."));
            });
    }

    // Lesson 3's session: the key image, encrypted image and key file of lesson 3, the state
    // right after a saved encryption, and the string key; beside it the configuration file of
    // the settings the image was made with, which the lesson loads with the session.
    bool session()
    {
        const QString path = TutorialFile(3, kTutorialSessions, kTutorialSession1);
        SessionData data;
        data.KeyImagePath = TutorialFile(3, kTutorialKeyImages, kTutorialKeyImage);
        data.EncImagePath = TutorialFile(3, kTutorialEncryptedImages, kTutorialEncryptedImage);
        data.KeyFilePath = TutorialFile(3, kTutorialKeyFiles, kTutorialKeyFile8);
        data.Calculated = true;
        data.Encrypted = true;
        data.StringKey = kTutorialStringKey;
        const bool ok = piece(
            path,
            [&](const QString& p) {
                const SessionReadResult r = SessionFile::ReadFile(p);
                return r.Status == SessionReadStatus::Ok && r.Data.KeyImagePath == data.KeyImagePath &&
                       r.Data.EncImagePath == data.EncImagePath && r.Data.KeyFilePath == data.KeyFilePath &&
                       r.Data.StringKey == data.StringKey && (r.Data.Encrypted || r.Data.Decrypted);
            },
            [&](const QString& p) {
                BmpImage key;
                KeyFileInfo info;
                KeyTable table;
                if (!loadBitmap(data.KeyImagePath, key) ||
                    ReadKeyFile(info, data.KeyFilePath, 8, table) != KeyFileLoaded)
                    return fail(p, QStringLiteral("its key image or key file cannot be read."));
                UsableMapCache map;
                const EngineResult r =
                    CalcSpaceCore(key, StegoSettings::from(samplesOptions()), table.codeLength(), map);
                data.UseableSpace = r.UseableSpace;
                QString why;
                return SessionFile::WriteFile(p, data, &why) || fail(p, why);
            });
        if (!ok)
            return false;
        const QString cfg = GetStegoConfigPath(path);
        const QByteArray want = StegoConfigBytes(samplesOptions(), QString());
        return readAll(cfg) == want || bytes(cfg, want, true);
    }

private:
    QString* m_error;
};

QString archiveOf(const QString& imagePath)
{
    const QFileInfo fi(imagePath);
    return fi.path() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".zip");
}

} // namespace

QString TutorialFilesRoot()
{
    return AppPaths::userFile(kTutorialFilesFolder);
}

QString TutorialFolder(int lesson, QLatin1StringView subfolder)
{
    return TutorialFilesRoot() + QStringLiteral("/lesson %1/").arg(lesson) + subfolder;
}

QString TutorialFile(int lesson, QLatin1StringView subfolder, const QString& name)
{
    return TutorialFolder(lesson, subfolder) + QLatin1Char('/') + name;
}

QStringList TutorialSourceNames(int lesson)
{
    switch (lesson) {
    case 1:
        return {kLakeNotes, kBoatRentals, kLakeBadge};
    case 3:
        return {kVisitorGuide};
    default:
        return {};
    }
}

bool EnsureTutorialSamples(QString* error)
{
    Maker m(error);
    const Sub folders[3][5] = {
        {kTutorialKeyImages, kTutorialKeyFiles, kTutorialSourceFiles, kTutorialEncryptedImages,
         kTutorialSessions},
        {kTutorialKeyImages, kTutorialKeyFiles, kTutorialEncryptedImages, kTutorialDecryptedFiles,
         kTutorialSessions},
        {kTutorialKeyImages, kTutorialKeyFiles, kTutorialSourceFiles, kTutorialEncryptedImages,
         kTutorialSessions},
    };
    for (int lesson = 1; lesson <= 3; ++lesson) {
        for (const Sub& f : folders[lesson - 1]) {
            if (!m.folder(TutorialFolder(lesson, f)))
                return false;
        }
    }
    // Lesson 2's key file comes first: its encrypted image is the piece that depends on it.
    return m.sources(1) && m.sources(3) && m.jpeg() && m.keyImage(2) && m.keyImage(3) &&
           m.keyFiles(kTutorialKeyFile8, 8, {2, 1, 3}) && m.keyFiles(kTutorialKeyFile10, 10, {3}) &&
           m.encryptedImage(2) && m.encryptedImage(3) && m.session();
}

QStringList TutorialLessonOutputs(int lesson)
{
    QStringList out;
    auto image = [&](QLatin1StringView name) {
        const QString p = TutorialFile(lesson, kTutorialEncryptedImages, name);
        out << p << archiveOf(p) << GetStegoConfigPath(p);
    };
    auto session = [&](QLatin1StringView name) {
        const QString p = TutorialFile(lesson, kTutorialSessions, name);
        out << p << GetStegoConfigPath(p);
    };
    switch (lesson) {
    case 1:
        out << TutorialFile(1, kTutorialKeyImages, kTutorialKeyImage);
        image(kTutorialEncryptedImage);
        session(kTutorialSession1);
        break;
    case 2:
        for (const QString& name : TutorialSourceNames(1))
            out << TutorialFile(2, kTutorialDecryptedFiles, name);
        session(kTutorialSession1);
        break;
    case 3:
        image(kTutorialEncryptedImage2);
        session(kTutorialSession2);
        break;
    default:
        break;
    }
    return out;
}

} // namespace tvl
