#pragma once

#include "X11WindowFinder.h"

#include <QPoint>
#include <QString>
#include <QStringList>

#include <optional>

namespace tvl {

// One command of the tutorial helper's command line: fields joined by "_".
struct HelperCommand {
    QString Kind;          // "m" mouse, "k" keys; anything else only finds the window and waits
    bool ByCaption = true; // Target is a caption (else a window id as a decimal number)
    QString Target;
    double X = 0;   // > 0 from the left edge, else added to the right edge
    double Y = 0;   // > 0 from the top edge, else added to the bottom edge
    QString Action; // "lc" "mc" "rc" "mm" "ld" for "m"; the keys for "k"
    qint32 MoveDelay = 1;
    qint32 MoveStep = 5;
    double Wait = 0;  // ms after the window is found
    double DragX = 0; // "ld" only
    double DragY = 0;
    bool HasDrag = false;
};

// "m_1_Caption_..." for one command. The line's separators "_" and "~" cannot stand in a field,
// so a field that holds them carries "{U+005F}" and "{U+007E}" instead (the key notation's own
// spelling of the two characters); a bare "~" in keys, which is Enter, becomes "{ENTER}".
// Commands written before the escape existed never hold these texts, so they read as before.
// error (when given) is cleared: every command can be encoded.
QString EncodeHelperCommand(const HelperCommand& c, QString* error = nullptr);

// A caption or other plain field with "_" and "~" escaped, and back. Unescaping is
// case-insensitive and leaves every other text alone.
QString EscapeHelperField(const QString& text);
QString UnescapeHelperField(const QString& text);
// Keys in the key notation made safe for a command with the same keystrokes.
QString EscapeHelperKeys(const QString& keys);

// The flag "True" or "False", then "~" and every command followed by "~".
QString HelperCommandLine(bool fastForward, const QStringList& commands);

struct ParsedHelperLine {
    bool FastForward = false;
    QStringList Commands; // elements 1 to n-1 of the split; the last element is never a command
};
ParsedHelperLine ParseHelperCommandLine(const QString& line);

// Nothing, with the reason, for a command whose fields are missing or not numbers. The caption
// comes back unescaped; keys stay in the notation, whose reader knows the escapes.
std::optional<HelperCommand> ParseHelperCommand(const QString& text, QString* error = nullptr);

// The commands with the offsets of their pointer actions in the screen's own pixels, which is
// how the helper reads the dialogs' rectangles: offsets measured in Qt's device-independent
// pixels times the screen's factor, rounded to whole pixels. Keystrokes, and every command at
// factor 1, stay as they are.
QStringList HelperOffsetsInDevicePixels(const QStringList& commands, double factor);

// The point a command's offsets name on a window's outer rectangle.
QPoint HelperPoint(const ScreenWindow& w, double x, double y);

// A number as the helper's fields write it (plain decimal, "." for a fraction).
QString HelperNumber(double v);

} // namespace tvl
