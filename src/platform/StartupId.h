#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tvl {

// The id a desktop gives a program it starts (DESKTOP_STARTUP_ID), so that the program can end
// the desktop's launch feedback (its busy cursor) and its window manager can weigh the window's
// activation against the user's other input. It is outside input: an id not usable below is
// treated as none.

// Longest id we carry (UTF-8 bytes): desktops make ids of well under a hundred bytes, and the
// whole "remove:" message must stay far below the few kilobytes a listener accepts.
constexpr qsizetype MaxStartupIdBytes = 1024;

// The id in these bytes, or an empty text when they are no usable id: not UTF-8, empty, longer
// than MaxStartupIdBytes, or holding a control character (which would break the messages it is
// quoted into).
QString StartupIdFromBytes(const QByteArray& utf8);
bool StartupIdUsable(const QString& id);

// The X server time of the user's action that started the program: the decimal number after the
// id's last "_TIME", which must run to the id's end and fit the server's 32-bit time. Nothing when
// the id has none, or it is 0 (the server's "now", no time at all) or unreadable.
std::optional<quint32> StartupIdTime(const QString& id);

// The message that ends the launch of this id ("remove: ID=..."), its value quoted, with every
// '"' and '\' in it escaped by a backslash. UTF-8, without the closing nul.
QByteArray StartupRemoveMessage(const QString& id);

} // namespace tvl
