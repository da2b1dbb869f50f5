#pragma once

#include "Mdl_Scan.h"

#include <QString>
#include <QtGlobal>

namespace tvl {

struct ProgramOptions;

// The key image a space figure was made for, as the window knows it.
struct KeyImageIdentity {
    QString Path;
    int Width = 0;
    int Height = 0;

    bool operator==(const KeyImageIdentity&) const = default;
};

// Everything the usable space depends on: the scan settings, the key file and its code length,
// and the key image. A space figure (and the permission to encrypt) holds only while these stay
// equal; the comparison is the defaulted one, so a field added here is compared everywhere.
struct SpaceInputs {
    ScanSettings Scan;
    QString KeyFile;
    qint32 CodeLength = 0; // the key file's strength, EncryptionStrength
    KeyImageIdentity KeyImage;

    bool operator==(const SpaceInputs&) const = default;

    // The inputs that live in an options record; KeyImage stays empty.
    static SpaceInputs of(const ProgramOptions& o);
};

} // namespace tvl
