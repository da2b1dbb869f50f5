#pragma once

#include "Mdl_Bmp.h"
#include "Mdl_Container.h"
#include "Mdl_Scan.h"
#include "UsableMap.h"

#include <QString>
#include <QtGlobal>
#include <vector>

namespace tvl {

// The engine cores of the space calculation, the embedding and the extraction. They work on the
// pixel bytes and a snapshot of the stegosystem settings taken when the operation starts; the
// window drives them through an OperationHost (status, progress, events, the abort question,
// the preview) and the benchmark runs them with none.

struct PixelPos {
    qint32 X = 0;
    qint32 Y = 0;
};

class OperationHost {
public:
    virtual ~OperationHost() = default;
    // After each finished outer line of the scan: linesDone lines of the plan are done. The host
    // shows progress at most every 5 ms.
    virtual void progress(int linesDone) { Q_UNUSED(linesDone); }
    // After each outer line (and each chunk of rows while the usable map is built): the host
    // lets events through on its clock (never per pixel) and, when Escape was pressed, asks its
    // abort question. False takes the operation's abort path.
    virtual bool keepGoing() { return true; }
    // The calculation hands over the usable pixels of each finished line for the preview, but
    // only to a host that wants them.
    virtual bool wantsPreview() const { return false; }
    virtual void usablePixels(const std::vector<PixelPos>& pixels) { Q_UNUSED(pixels); }
};

// The usable-channel map of a key image, kept for as long as the key image and the settings
// stay the same, so the calculation, the embedding and the extraction share one build.
class UsableMapCache {
public:
    // Builds the map unless it already fits; while building, the host is polled after each
    // chunk of rows. False when the host stopped it (error stays empty) or the image cannot be
    // scanned (error says why).
    bool ensure(const BmpImage& key, const StegoSettings& s, OperationHost* host = nullptr, QString* error = nullptr);
    // Whether the map was built for this image content and these settings. It costs nothing
    // per pixel: a map that depends on the pixels is tied to the image's stamp and array (an
    // unstamped image is recognised by a hash of its pixels instead).
    bool matches(const BmpImage& key, const StegoSettings& s) const;
    void clear();
    const UsableMap& map() const { return m_map; }

private:
    UsableMap m_map;
    std::size_t m_keySize = 0;
    std::size_t m_keyHash = 0;
    quint64 m_keyStamp = 0;
    const quint8* m_keyData = nullptr;
};

enum class EngineStatus { Ok, Aborted, Failed };

struct EngineResult {
    EngineStatus Status = EngineStatus::Ok;
    QString Error;          // why it failed (Failed only)
    qint64 UsableBits = 0;
    qint32 UseableSpace = 0;
};

// Bytes a key image holds: usable bits / L, less the 4 bytes of the end marker when that leaves
// more than 4 (so 39 bits at L = 8 give 4, not 0).
qint32 UseableSpaceFromBits(qint64 usableBits, qint32 L);

// "" when the image can be scanned under the settings, else the reason (an image that cannot
// be addressed whole, a bit depth other than 24/32, an illegal start point and direction).
QString CheckScanInput(const BmpImage& key, const StegoSettings& s);

// The encrypted value of a key-image channel value v carrying bit b.
quint8 EncodeChannel(quint8 v, bool bit);
// The bit the difference key - encrypted stands for: '0', '1', or 0 for none.
char ChannelBit(quint8 keyValue, quint8 encValue);

// The space calculation: scans in plan order, reports lines and, for the preview, the usable
// pixels of each line. Builds (or reuses) the map.
EngineResult CalcSpaceCore(const BmpImage& key, const StegoSettings& s, qint32 L, UsableMapCache& map,
                           OperationHost* host = nullptr);

// The embedding scan over a built feed (BuildFeedData): encPixels becomes the key image with the
// stream in its usable channels, noise after the data when s.Noise is on, and alpha 255 on the
// usable pixels of a 32-bit image. Before the scan the stream is compared with the usable bits:
// when it does not fit, nothing changes. An abort (or a stream that did not go in whole) leaves
// encPixels a copy of the key pixels: the encrypted image then holds nothing. The feed is closed
// on every path.
EngineResult EmbedCore(const BmpImage& key, const StegoSettings& s, UsableMapCache& map, WorkFiles& work,
                       PixelBuffer& encPixels, OperationHost* host = nullptr);

// The same embedding into the image's own pixels, for a caller that needs the key image no
// more (nothing is copied): the image becomes the encrypted image and gets a new stamp. An
// abort or a failure after the checks leaves it partly changed.
EngineResult EmbedInPlace(BmpImage& image, const StegoSettings& s, UsableMapCache& map, WorkFiles& work,
                          OperationHost* host = nullptr);

// The embedding and the extraction take whole blocks of pixels where the scan plan allows it;
// off, they go pixel by pixel. Both give the same bits: the switch is there to show it.
void SetBlockScans(bool on);
// Blocks on 32-byte vectors where the processor has them (on), or on 16-byte ones everywhere:
// the same bits either way.
void SetWideVectors(bool on);

// The extraction scan: one place-data element per usable channel, by the bit rule. The place
// data is closed on return; the caller decodes and unpacks it (or calls ExtractContents).
// With decodeWith (codes of at most 64 bits), the elements are decoded as they are made: the
// result is the place_data2.dat that DecodeBits would give, and place_data.dat is never
// written, which saves a buffer as large as the image and a pass over it.
EngineResult ExtractCore(const BmpImage& key, const BmpImage& enc, const StegoSettings& s, qint32 L,
                         UsableMapCache& map, WorkFiles& work, OperationHost* host = nullptr,
                         const PackedCodes* decodeWith = nullptr);

// ExtractCore, then DecodeBits with the table, and UnpackContainer into decryptedDir and list1.
// A scan that ran but found no valid container gives Failed with the container's reason; the
// work buffers are deleted on every path.
EngineResult ExtractContents(const BmpImage& key, const BmpImage& enc, const StegoSettings& s,
                             UsableMapCache& map, WorkFiles& work, const QString& decryptedDir,
                             std::vector<ContentsEntry>& list1, OperationHost* host = nullptr,
                             const KeyTable& table = g_KeyTable);

} // namespace tvl
