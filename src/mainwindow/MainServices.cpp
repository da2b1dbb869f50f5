/*
 * Puts the core modules behind lower-case functions in tvl::mw, most of them one-line forwards. A
 * few adapt types: they clamp 64-bit values to the 32-bit ranges the core formatters take, build a
 * screen image from a bitmap, and let a replaceable loader stand in for the configuration reader.
 */
#include "MainServices.h"

#include "Frm_Error.h"
#include "Mdl_BmpDC.h"
#include "Mdl_Main.h"
#include "Mdl_Opts.h"
#include "Mdl_StegoCfg.h"
#include "OptionsLogic.h"
#include "Prompter.h"
#include "TextCodec.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <algorithm>
#include <limits>

namespace tvl::mw {

namespace {

// Empty by default; when set, loadStegoConfig calls it instead of the configuration module.
StegoConfigLoader g_configLoader;

} // namespace

qint64 roundHalfEven(double x) { return tvl::roundHalfEven(x); }

QString formatDuration(qint64 milliseconds)
{
    // Durations beyond the 32-bit range are clamped, so 3,000,000,000 ms is formatted as
    // 2,147,483,647 ms.
    const qint64 lo = std::numeric_limits<qint32>::min(), hi = std::numeric_limits<qint32>::max();
    return FormatDuration(qint32(std::clamp(milliseconds, lo, hi)));
}

QString formatThousands(qint64 value)
{
    if (value >= std::numeric_limits<qint32>::min() && value <= std::numeric_limits<qint32>::max())
        return FormatThousands(qint32(value));
    // Values outside 32 bits fall back to the system locale's formatting of the full 64-bit
    // number.
    return QLocale::system().toString(value);
}

QString getFileName(const QString& path) { return GetFileName(path); }

QString bmpStatusText(int status) { return BmpStatusText(status); }

qint16 loadBmp(const QString& path, BmpImage& image) { return LoadBmp(path, image, true); }

QImage imageFromBmp(const BmpImage& bmp, const std::function<bool()>& keepGoing)
{
    // One conversion per load: the whole pixel array is painted into the surface in one pass.
    QImage surface;
    // If either step fails, including when keepGoing returns false, the result is a null image, so
    // callers see no surface.
    if (!CreateImageDC(surface, bmp.Header.info, keepGoing))
        return QImage();
    if (!DrawBmpToDC(bmp.Header, bmp.Pixels, bmp.Pad, surface, 0, 0, keepGoing))
        return QImage();
    return surface;
}

QString getStegoConfigPath(const QString& imagePath) { return GetStegoConfigPath(imagePath); }

bool loadStegoConfig(const QString& path, QString& stringKey)
{
    if (g_configLoader)
        return g_configLoader(path, stringKey);
    QString error;
    const bool ok = LoadStegoConfig(path, stringKey, &error);
    // Only a failure that carries error text is reported, and the report passes no owner window.
    if (!ok && !error.isEmpty())
        ReportError(QString(kStegoCfgLoadErrorTitle), QString(kStegoCfgLoadErrorMsg), error, 0, true, false,
                    nullptr);
    return ok;
}

void setStegoConfigLoader(StegoConfigLoader loader) { g_configLoader = std::move(loader); }

} // namespace tvl::mw

namespace tvl::mw {
bool saveOptions()
{
    return SaveOptionsOrSay();
}
} // namespace tvl::mw

namespace tvl::mw {

QString withTypeExtension(const QString& name, const QString& extension)
{
    const QFileInfo fi(name);
    // Example with extension "bmp": "notes" and "notes." both become "notes.bmp", while
    // "notes.txt", an empty name or an existing directory comes back unchanged.
    if (name.isEmpty() || fi.isDir() || !fi.suffix().isEmpty())
        return name;
    return name.endsWith(QLatin1Char('.')) ? name + extension : name + QLatin1Char('.') + extension;
}

void showFileName(QLineEdit* box, const QString& path)
{
    box->setText(VisibleText(getFileName(path)));
    box->setCursorPosition(int(box->text().size()));
}

int askOverwriteExisting(bool empty)
{
    const QString prompt =
        empty ? QStringLiteral("A file with the same name already exists but appears to be empty...\n"
                               "What would you like to do?")
              : QStringLiteral("A file with the same name already exists...\nWhat would you like to do?");
    return prompter().customBox(programTitle(), prompt,
                                {{1, QStringLiteral("&Overwrite")},
                                 {0, QStringLiteral("&Reselect")},
                                 {2, QStringLiteral("&Cancel")}},
                                MsgIcon::Question, nullptr, false);
}

} // namespace tvl::mw
