#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

namespace tvl::test {

// A small character made in the test: every animation the program needs, each one frame of a
// 16 x 16 picture (frame times in ms), plus "Idle1_1". edit may change the manifest and the
// file list before they are zipped; files maps entry names to bytes.
struct CharacterSpec {
    QJsonObject manifest;
    QMap<QString, QByteArray> files;
};
CharacterSpec makeCharacterSpec(int frameMs = 20, const QStringList& extraAnimations = {});
QByteArray zipCharacter(const CharacterSpec& spec);
// Writes the zipped character to folder/file; true on success.
bool writeCharacter(const QString& folder, const QString& file, const CharacterSpec& spec);
QByteArray pngOfSize(int w, int h);

} // namespace tvl::test
