#pragma once

#include "Mdl_Bmp.h"

#include <QImage>
#include <QString>
#include <functional>

class QLineEdit;

// The main window reaches the core services (file check, texts, bitmap reading, companion
// configuration files) through this one file, so that the window does not depend on how and
// when each of them is provided.
namespace tvl::mw {

QString formatDuration(qint64 milliseconds);
QString formatThousands(qint64 value);
QString getFileName(const QString& path);
qint64 roundHalfEven(double x);

// Reads a bitmap file: 0 loaded, 4/5/6 the bitmap status, 7/8 a header the program cannot use,
// or a file-check code (messages shown).
qint16 loadBmp(const QString& path, BmpImage& image);
QString bmpStatusText(int status);

// The drawing surface of an image: the pixels converted once into a screen image.
// A null image when the surface cannot be made (for example out of memory), or when keepGoing,
// asked after each row, said false.
QImage imageFromBmp(const BmpImage& image, const std::function<bool()>& keepGoing = {});

// Companion stegosystem configuration of an image path ("" when the name has no dot).
QString getStegoConfigPath(const QString& imagePath);

// Loads a configuration file; the string key it carries goes to stringKey. True when a complete
// file was read and applied.
using StegoConfigLoader = std::function<bool(const QString& path, QString& stringKey)>;
bool loadStegoConfig(const QString& path, QString& stringKey);
// Tests put their own loader here; an empty one restores the configuration module's.
void setStegoConfigLoader(StegoConfigLoader loader);

} // namespace tvl::mw

namespace tvl::mw {
// Saves the options file; false when it could not be written, which the user is told.
bool saveOptions();
// A name typed in a save dialog without an extension gets the type's (extension without the
// dot): the load dialogs and the command line know files only by their extensions.
QString withTypeExtension(const QString& name, const QString& extension);
// The question before a save over an existing file (empty: the file has length 0). Returns
// the button: 0 "&Overwrite", 1 "&Reselect", 2 "&Cancel" (or no button).
int askOverwriteExisting(bool empty);
// Shows the file name of path in an image pane's "File:" box, visibly (no character of it can
// hide or turn round the rest), with the caret at its end.
void showFileName(QLineEdit* box, const QString& path);
} // namespace tvl::mw
