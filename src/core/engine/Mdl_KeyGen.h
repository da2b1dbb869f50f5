#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

class QRandomGenerator;

namespace tvl {

// The code lengths the generator offers.
constexpr int kKeyGenMinBits = 8;
constexpr int kKeyGenMaxBits = 16384;
constexpr int kKeyGenCodes = 256;

// Asks the generator's caller after every attempt whether to go on. accepted is the number of
// codes found so far (0..256). Returning false abandons the generation.
using KeyGenPoll = std::function<bool(int accepted)>;

// Draws 256 pairwise different codes of `bits` "0"/"1" digits, the first draw being the
// leftmost digit. The codes are the secret of every image made with the key file, so they come
// from the system's cryptographic generator unless a test passes its own. A duplicate is thrown
// away and drawn again, however often that takes (8 bits leave exactly 256 possible codes).
// Returns false when poll abandoned the run; codes then holds the keys accepted so far.
bool GenerateKeyCodes(int bits, std::vector<QByteArray>& codes, const KeyGenPoll& poll = {},
                      QRandomGenerator* rng = nullptr);

// The user name as it may stand after "CreatorUser=": "=" would end the value early and a
// line break would split the header, so both give way to "_".
QString KeyFileCreatorUser(const QString& text);

// The complete text of a key file (CR LF lines) for the given codes.
QByteArray KeyFileText(const std::vector<QByteArray>& codes, const QString& creatorUser);

// Writes the key file atomically: either the whole new file is in place, or the old one stays
// as it was. False with a reason when it could not be written.
bool WriteKeyFile(const QString& path, const std::vector<QByteArray>& codes,
                  const QString& creatorUser, QString* error = nullptr);

} // namespace tvl
