#pragma once

#include <QLatin1StringView>
#include <QLocale>
#include <QSizeF>
#include <QString>
#include <QtGlobal>
#include <array>

// Shared helpers of the main program and the error reporter. Paths use "/".
// IsFormLoaded needs widgets and lives in src/core/ui/Mdl_Forms.h.

namespace tvl {

// Result of CheckFile; callers compare with these values and some pass them on unchanged.
enum FileCheckResult : qint16 {
    FileOk = 0,         // a non-empty file exists at the path
    NoFileName = 100,   // the path is empty
    FileMissing = 200,  // nothing is found at the path
    FileEmpty = 300,    // the file exists and has length 0
    FileIsFolder = 400, // something is found inside a folder given with a trailing "/"
};

// The three standard messages of CheckFile; "_" stands for the file name.
inline constexpr QLatin1StringView MsgNoFileSelected{"No file was selected."};
inline constexpr QLatin1StringView MsgFileNotExist{"The file _ does not to exist."};
// For a file that is there but whose name's bytes are not text in this locale: the name the
// program was given has lost them, so the file cannot be reached by it.
inline constexpr QLatin1StringView MsgFileNameUnreadable{
    "The name of the file _ cannot be read as text in this locale, so the file cannot be opened.\n"
    "Please rename the file, and try again."};
inline constexpr QLatin1StringView MsgFileEmpty{"The file _ appears to be empty."};

// Checks that Path names an existing non-empty regular file. With Show, the message of the
// failed step (NoFileMsg as it is; the other two with "_" replaced by GetFileName(Path)) is shown
// as an exclamation box, unless it is empty. Only regular files count as found (folders,
// devices, pipes and sockets do not); a path ending in "/" is "found" when the folder holds a
// regular file, and gives FileIsFolder.
FileCheckResult CheckFile(const QString& Path, bool Show = false,
                          const QString& NoFileMsg = MsgNoFileSelected,
                          const QString& NotExistMsg = MsgFileNotExist,
                          const QString& EmptyMsg = MsgFileEmpty);

// "1 Hour 2 Minutes 5 Seconds"; "Less than a Second." below half a second and for zero or
// negative durations.
// True when Path names no file but its folder holds an entry shown under the same name: the
// entry's name has bytes that are not text in this locale, and the path lost them.
bool FileNameUnreadable(const QString& Path);

QString FormatDuration(qint32 Milliseconds);

// Decimal text with the locale's digit grouping and a minus sign ("16,384" under en_US).
QString FormatThousands(qint32 Value, const QLocale& locale = QLocale::system());

// Text after the last "/"; "" when Path has no "/" or ends with one.
QString GetFileName(const QString& Path);

// The four bytes of Value, least significant first.
std::array<quint8, 4> LongToBytes(qint32 Value);

// A random integer over tvl::randomSource(): Min when Min >= Max; otherwise
// v = round-half-even(r x Max) drawn until v >= Min.
qint32 RandomInt(qint32 Min, qint32 Max);

// The folder of the assistant characters (program folder & "/characters/"), the port's stand-in
// for the Windows folder whose "msagent\chars\" held them. Ends with "/".
QString GetWindowsDir();

// A rectangle given by its edges, as the window rectangles of the screen are.
struct RectL {
    qint32 Left = 0;
    qint32 Top = 0;
    qint32 Right = 0;
    qint32 Bottom = 0;
};

// Centre of the rectangle on one axis, rounded half to even (Left 0, Right 5 gives 2).
qint32 GetRectCenter(const RectL& Rect, bool Horizontal);

// Rounds to the nearest integer, halves to the even neighbour (the rounding the formats rely on).
qint64 roundHalfEven(double x);

// The primary screen's size in pixels. The engine has no QtGui: the window layer installs a
// hook (installScreenSizeHook in Mdl_Forms.h); without one the size is 1024 x 768.
using ScreenSizeHook = QSizeF (*)();
void setScreenSizeHook(ScreenSizeHook hook); // nullptr restores 1024 x 768
QSizeF primaryScreenSize();

} // namespace tvl
