#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QStringList>

// The sample files the three tutorial lessons work on. They are not shipped: each user gets
// them made by the program itself at first use, with the program's own writers (bitmap, key
// file, engine, session), so they are exactly what the program writes.

namespace tvl {

inline constexpr QLatin1StringView kTutorialFilesFolder{"tutorial files"};
inline constexpr QLatin1StringView kTutorialKeyImages{"key images"};
inline constexpr QLatin1StringView kTutorialKeyFiles{"key files"};
inline constexpr QLatin1StringView kTutorialSourceFiles{"source files"};
inline constexpr QLatin1StringView kTutorialEncryptedImages{"encrypted images"};
inline constexpr QLatin1StringView kTutorialSessions{"sessions"};
inline constexpr QLatin1StringView kTutorialDecryptedFiles{"decrypted files"};

inline constexpr QLatin1StringView kTutorialJpeg{"village lake.jpg"};
inline constexpr QLatin1StringView kTutorialKeyImage{"village lake.bmp"};
inline constexpr QLatin1StringView kTutorialEncryptedImage{"village lake - encrypted.bmp"};
inline constexpr QLatin1StringView kTutorialEncryptedImage2{"village lake - encrypted2.bmp"};
inline constexpr QLatin1StringView kTutorialKeyFile8{"8bit key.tvlk"};
inline constexpr QLatin1StringView kTutorialKeyFile10{"10bit key.tvlk"};
inline constexpr QLatin1StringView kTutorialSession1{"tutorial session 1.tvls"};
inline constexpr QLatin1StringView kTutorialSession2{"tutorial session 2.tvls"};

// The string key that lessons 1 and 2 type and that the lesson 2 and 3 samples are made with.
inline constexpr QLatin1StringView kTutorialStringKey{"Mark_Each_7_Row"};

// Width and height of the drawn picture: room for the source files at the lessons' settings,
// yet small enough that each lesson's calculation and encryption take a moment only.
inline constexpr int kTutorialPictureWidth = 640;
inline constexpr int kTutorialPictureHeight = 480;

// <per-user data folder>/tutorial files
QString TutorialFilesRoot();
// <root>/lesson N/<subfolder> (N = 1..3), without a trailing "/".
QString TutorialFolder(int lesson, QLatin1StringView subfolder);
// <root>/lesson N/<subfolder>/<name>
QString TutorialFile(int lesson, QLatin1StringView subfolder, const QString& name);

// The names of the source files lesson N adds to the contents (lesson 1: three files of
// different types; lesson 3: the one new file). Lesson 2 has none of its own.
QStringList TutorialSourceNames(int lesson);

// Makes every file and folder the lessons expect before they start, for this user: the whole
// set at first use, and afterwards any piece that is missing or damaged (a file the program
// cannot read as what it should be; an encrypted image that no longer decrypts with the key
// image, key file and string key beside it). A piece that is whole is left alone, also when
// the user changed it, and a remade piece replaces the old one atomically. Quick when all is
// there. False with the reason when a piece cannot be made.
bool EnsureTutorialSamples(QString* error = nullptr);

// The files lesson N writes (full paths), which a new run deletes first: the converted key
// image, the saved encrypted image with its archive and configuration file, the sessions with
// their configuration files, the extracted contents. Exactly these, nothing else.
QStringList TutorialLessonOutputs(int lesson);

} // namespace tvl
