#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <initializer_list>

namespace tvl {

// Writes bytes to path through QSaveFile: the old file is replaced only when the new one is
// complete. ownerOnly sets mode 0600 before the first byte (files holding the string key).
// Qt can commit a file cut short by a full disk and report success, so the size on disk is
// checked before the new file takes the old one's place. False with a reason on failure; the
// old file then stays whole.
bool WriteFileAtomically(const QString& path, const QByteArray& bytes, bool ownerOnly,
                         QString* error = nullptr);
// The same for a file made of several pieces written one after the other (no copy is made).
bool WriteFileAtomically(const QString& path, std::initializer_list<QByteArrayView> pieces, bool ownerOnly,
                         QString* error = nullptr);

} // namespace tvl
