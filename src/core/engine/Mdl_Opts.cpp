#include "Mdl_Opts.h"

#include "AppPaths.h"
#include "AtomicFile.h"
#include "Mdl_Main.h"
#include "Mdl_Scan.h"
#include "Prompter.h"
#include "TextCodec.h"

#include <QFile>
#include <QFileInfo>
#include <array>
#include <limits>
#include <variant>

namespace tvl {

ProgramOptions Opts;

namespace {

// One entry per field of ProgramOptions, in file order. The reader and the writer both walk
// this table, so the field order is written down exactly once. The member type decides
// the bytes: quint8 Byte (1), qint16 Integer (2), bool Boolean (2: 0 / -1), qint32 Long (4),
// QString String (16-bit byte count, then the bytes).
using FieldRef = std::variant<quint8 ProgramOptions::*, qint16 ProgramOptions::*, bool ProgramOptions::*,
                              qint32 ProgramOptions::*, QString ProgramOptions::*>;

#define TVL_FIELD(name) FieldRef(&ProgramOptions::name)
constexpr FieldRef kFields[] = {
    TVL_FIELD(StegoStrength),
    TVL_FIELD(StegoMethod),
    TVL_FIELD(StartPt),
    TVL_FIELD(Dir),
    TVL_FIELD(Noise),
    TVL_FIELD(SkipPeaks),
    TVL_FIELD(Peak),
    TVL_FIELD(Presets),
    TVL_FIELD(KeyFile),
    TVL_FIELD(EncryptionStrength),
    TVL_FIELD(StringKey),
    TVL_FIELD(MaskStringKeys),
    TVL_FIELD(CreatorUser),
    TVL_FIELD(EncryptionBits),
    TVL_FIELD(MaxBits),
    TVL_FIELD(ReservedFlag),
    TVL_FIELD(PreviewStego),
    TVL_FIELD(PreviewStegoColor),
    TVL_FIELD(ShowSplash),
    TVL_FIELD(SortConLists),
    TVL_FIELD(ShowPercTimeBar),
    TVL_FIELD(RecentFiles),
    TVL_FIELD(AddSendTo),
    TVL_FIELD(PromptCalculate),
    TVL_FIELD(PromptSEINewSession),
    TVL_FIELD(PromptSEILoadSession),
    TVL_FIELD(PromptSEILoadEncImg),
    TVL_FIELD(PromptSEIonQuit),
    TVL_FIELD(PromptAutoSaveCfgSession),
    TVL_FIELD(PromptAutoSaveCfgEI),
    TVL_FIELD(PromptAutoLoadCfgSession),
    TVL_FIELD(PromptAutoLoadCfgEI),
    TVL_FIELD(PromptSSNewSession),
    TVL_FIELD(PromptSSLoadSession),
    TVL_FIELD(PromptSSonQuit),
    TVL_FIELD(PromptSaveEISaveSession),
    TVL_FIELD(PromptCompressEI),
    TVL_FIELD(PromptExecuteContents),
    TVL_FIELD(KeyImgDir),
    TVL_FIELD(EncImgDirLoad),
    TVL_FIELD(EncImgDirSave),
    TVL_FIELD(SaveContents),
    TVL_FIELD(LoadContents),
    TVL_FIELD(LoadKeyFiles),
    TVL_FIELD(SaveSessionDir),
    TVL_FIELD(LoadSessionDir),
    TVL_FIELD(LoadConfDir),
    TVL_FIELD(SaveConfDir),
    TVL_FIELD(ImgConvDir),
    TVL_FIELD(ImgConvdDir),
    TVL_FIELD(SaveStringKey),
    TVL_FIELD(ASaveOptSession),
    TVL_FIELD(ASaveOptEI),
    TVL_FIELD(ALoadOptSession),
    TVL_FIELD(ALoadOptEI),
    TVL_FIELD(AutoCompEncImg),
    TVL_FIELD(IncludeStegCfgInArchv),
    TVL_FIELD(IncludeKeyImgInArchv),
    TVL_FIELD(IncludeKeyFileInArchv),
    TVL_FIELD(ShowTipOfDay),
    TVL_FIELD(ShowWScreen),
    TVL_FIELD(ShowBarInfo),
    TVL_FIELD(SkipTutorialWS),
    TVL_FIELD(DisAThoughts),
    TVL_FIELD(ShowAgent),
    TVL_FIELD(AgentChars),
    TVL_FIELD(AgentCharFile),
    TVL_FIELD(WaitAgentToExit),
    TVL_FIELD(AgentLeft),
    TVL_FIELD(AgentTop),
    TVL_FIELD(AgentSoundsOn),
    TVL_FIELD(aVolume),
    TVL_FIELD(aSpeechSpeed),
};
#undef TVL_FIELD

struct FixedSize {
    constexpr int operator()(quint8 ProgramOptions::*) const { return 1; }
    constexpr int operator()(qint16 ProgramOptions::*) const { return 2; }
    constexpr int operator()(bool ProgramOptions::*) const { return 2; }
    constexpr int operator()(qint32 ProgramOptions::*) const { return 4; }
    constexpr int operator()(QString ProgramOptions::*) const { return 2; } // the length prefix
};
constexpr int fixedPart()
{
    int n = 0;
    for (const FieldRef& f : kFields)
        n += std::visit(FixedSize{}, f);
    return n;
}
static_assert(std::size(kFields) == 73, "the options record has 73 fields");
static_assert(fixedPart() == 152, "the fixed part of options.dat is 152 bytes");

void putLE(QByteArray& out, quint32 v, int size)
{
    for (int i = 0; i < size; ++i)
        out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The length prefix holds at most 65535 bytes; a longer text is cut there, before the first
// byte of a UTF-8 sequence so that the stored text stays valid.
QByteArray stringBytes(const QString& text)
{
    QByteArray bytes = toAnsi(text);
    if (bytes.size() > 0xFFFF) {
        qsizetype cut = 0xFFFF;
        while (cut > 0 && (static_cast<unsigned char>(bytes.at(cut)) & 0xC0) == 0x80)
            --cut;
        bytes.truncate(cut);
    }
    return bytes;
}

struct Writer {
    const ProgramOptions& o;
    QByteArray& out;
    void operator()(quint8 ProgramOptions::*f) const { putLE(out, o.*f, 1); }
    void operator()(qint16 ProgramOptions::*f) const { putLE(out, static_cast<quint16>(o.*f), 2); }
    void operator()(bool ProgramOptions::*f) const { putLE(out, o.*f ? 0xFFFFu : 0u, 2); }
    void operator()(qint32 ProgramOptions::*f) const { putLE(out, static_cast<quint32>(o.*f), 4); }
    void operator()(QString ProgramOptions::*f) const
    {
        const QByteArray bytes = stringBytes(o.*f);
        putLE(out, static_cast<quint32>(bytes.size()), 2);
        out.append(bytes);
    }
};

// Reads one field at pos; false (the field untouched) when the bytes left do not hold it whole.
struct Reader {
    ProgramOptions& o;
    const QByteArray& in;
    qsizetype& pos;

    bool take(int size, quint32& v) const
    {
        if (in.size() - pos < size)
            return false;
        v = 0;
        for (int i = 0; i < size; ++i)
            v |= quint32(static_cast<unsigned char>(in.at(pos + i))) << (8 * i);
        pos += size;
        return true;
    }
    bool operator()(quint8 ProgramOptions::*f) const
    {
        quint32 v;
        return take(1, v) ? (o.*f = static_cast<quint8>(v), true) : false;
    }
    bool operator()(qint16 ProgramOptions::*f) const
    {
        quint32 v;
        return take(2, v) ? (o.*f = static_cast<qint16>(static_cast<quint16>(v)), true) : false;
    }
    // Any non-zero value counts as True, as the original reader took it.
    bool operator()(bool ProgramOptions::*f) const
    {
        quint32 v;
        return take(2, v) ? (o.*f = v != 0, true) : false;
    }
    bool operator()(qint32 ProgramOptions::*f) const
    {
        quint32 v;
        return take(4, v) ? (o.*f = static_cast<qint32>(v), true) : false;
    }
    // The length is checked against the bytes that are really there before anything is taken.
    bool operator()(QString ProgramOptions::*f) const
    {
        const qsizetype start = pos;
        quint32 n;
        if (!take(2, n))
            return false;
        if (in.size() - pos < qsizetype(n)) {
            pos = start;
            return false;
        }
        o.*f = fromAnsi(in.mid(pos, n));
        pos += n;
        return true;
    }
};

template <typename T> void keepInRange(T& field, qint64 lo, qint64 hi, T fallback)
{
    if (field < lo || field > hi)
        field = fallback;
}

} // namespace

QString OptionsFilePath()
{
    return AppPaths::userFile(QStringLiteral("options.dat"));
}

QString agentCharFileName(const QString& agentChars)
{
    return agentChars + QLatin1Char('.') + QLatin1String(AgentCharExtension);
}

ProgramOptions defaultOptions()
{
    ProgramOptions o; // the member initialisers of Mdl_Opts.h are the constant defaults
    o.KeyFile = AppPaths::programFile(QStringLiteral("key files/8bit key.tvlk"));
    o.EncryptionBits = QString::number(128);
    o.AgentChars = QLatin1String(DefaultAgentChar);
    o.AgentCharFile = agentCharFileName(o.AgentChars);
    const QSizeF screen = primaryScreenSize();
    o.AgentLeft = static_cast<qint32>(roundHalfEven(screen.width() - 130));
    o.AgentTop = static_cast<qint32>(roundHalfEven(screen.height() - 160));
    return o;
}

void SetDefaultOptions()
{
    Opts = defaultOptions();
}

QByteArray optionsToBytes(const ProgramOptions& o)
{
    QByteArray out;
    out.reserve(512);
    for (const FieldRef& f : kFields)
        std::visit(Writer{o, out}, f);
    return out;
}

ProgramOptions optionsFromBytes(const QByteArray& bytes)
{
    ProgramOptions o = defaultOptions();
    qsizetype pos = 0;
    for (const FieldRef& f : kFields) {
        if (!std::visit(Reader{o, bytes, pos}, f))
            break; // the bytes ran out: this field and every later one keep their defaults
    }
    validateOptions(o);
    return o;
}

QByteArray
rewriteOptionStrings(const QByteArray& bytes,
                     const std::function<QString(QString ProgramOptions::*, const QString&)>& change)
{
    QByteArray out;
    ProgramOptions o;
    qsizetype pos = 0;
    for (const FieldRef& f : kFields) {
        const qsizetype start = pos;
        if (!std::visit(Reader{o, bytes, pos}, f))
            break;
        // A text that stays as it was keeps its bytes, even those of another code page.
        const auto* text = std::get_if<QString ProgramOptions::*>(&f);
        QString changed;
        if (text && (changed = change(*text, o.*(*text))) != o.*(*text)) {
            o.*(*text) = changed;
            std::visit(Writer{o, out}, f);
        } else {
            out.append(bytes.mid(start, pos - start));
        }
    }
    return out;
}

ProgramOptions KeepChangedOptions(const ProgramOptions& before, const ProgramOptions& during,
                                  const ProgramOptions& after)
{
    ProgramOptions out = before;
    for (const FieldRef& f : kFields)
        std::visit(
            [&](auto member) {
                if (!(during.*member == after.*member))
                    out.*member = after.*member;
            },
            f);
    return out;
}

void validateOptions(ProgramOptions& o)
{
    const ProgramOptions d; // constant defaults of the header
    keepInRange(o.StegoStrength, 0, 10, d.StegoStrength);
    keepInRange(o.StegoMethod, 0, 30, d.StegoMethod);
    if (!IsLegalScanPair(o.StartPt, o.Dir)) {
        o.StartPt = d.StartPt;
        o.Dir = d.Dir;
    }
    keepInRange(o.Peak, 0, 60, d.Peak);
    keepInRange(o.Presets, 0, 5, d.Presets);
    keepInRange(o.EncryptionStrength, 1, std::numeric_limits<qint32>::max(), d.EncryptionStrength);
    keepInRange(o.RecentFiles, 0, 10, d.RecentFiles);
}

namespace {
// The defaults that stand in for an options file that exists but could not be read; empty
// when the file was read (or there was none). Saving them would only destroy the user's file.
QByteArray g_unreadFileStandIn;
} // namespace

bool LoadOptions(QString* error)
{
    g_unreadFileStandIn.clear();
    const QString path = OptionsFilePath();
    QFile file(path);
    if (!file.exists() || (file.size() == 0 && !QFileInfo(path).isDir())) {
        SetDefaultOptions();
        if (SaveOptions())
            return true;
        if (error)
            *error = QStringLiteral("The options file %1 could not be written.").arg(VisibleText(path));
        return false;
    }
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.read(MaxOptionsFileSize);
    if (!file.isOpen() || file.error() != QFileDevice::NoError) {
        SetDefaultOptions();
        g_unreadFileStandIn = optionsToBytes(Opts);
        if (error)
            *error = QStringLiteral("The options file %1 could not be read (%2).")
                         .arg(VisibleText(path), file.errorString());
        return false;
    }
    Opts = optionsFromBytes(bytes);
    return true;
}

bool SaveOptions()
{
    if (!g_unreadFileStandIn.isEmpty()) {
        if (optionsToBytes(Opts) == g_unreadFileStandIn)
            return true;
        g_unreadFileStandIn.clear();
    }
    if (!makePrivateDir(AppPaths::userDir()))
        return false;
    // The file carries the string key and folder paths: owner only.
    return WriteFileAtomically(OptionsFilePath(), optionsToBytes(Opts), true);
}

bool SaveOptionsAtExit()
{
    if (!g_unreadFileStandIn.isEmpty())
        return true;
    return SaveOptionsOrSay();
}

bool SaveOptionsOrSay()
{
    if (SaveOptions())
        return true;
    prompter().message(QStringLiteral("The options could not be saved to the file ") +
                           VisibleText(OptionsFilePath()) + QStringLiteral("."),
                       MsgIcon::Exclamation, MsgButtons::Ok, programTitle());
    return false;
}

} // namespace tvl
