#pragma once

// What the window's contents lists and its three long operations (calculation, encryption,
// decryption) share: the columns and item roles of the two lists with the helpers that read rows
// and find them again by identity, the state of the operations (usable map, work files, the
// inputs of the present space figure, file icons) and WindowHost, the window's side of a long
// operation.

#include "Frm_Main.h"
#include "Mdl_Engine.h"
#include "SpaceInputs.h"

#include <QFileIconProvider>
#include <QHash>
#include <QIcon>
#include <QMimeDatabase>
#include <QObject>
#include <QString>
#include <QTreeWidgetItem>

class QTreeWidget;

namespace tvl {

// Columns and item roles of the two contents lists.
namespace road {
inline constexpr int kColName = 0;
inline constexpr int kColSize = 1;
inline constexpr int kColPath = 2;                  // list 0
inline constexpr int kColState = 2;                 // list 1
inline constexpr int kColExtracted = 3;             // list 1
inline constexpr int kTagRole = Qt::UserRole;       // list 1: 0 keep, 1 drop
inline constexpr int kRowIdRole = Qt::UserRole + 1; // a serial number that outlives reordering
inline constexpr int kSizeRole = Qt::UserRole + 2;  // the size in bytes as a number

inline constexpr char kAbortQuestion[] = "You are about to Abort the current Operation, Are you Sure?";
// A container's record lengths are 4 signed bytes.
inline constexpr qint64 kMaxContentSize = (qint64(1) << 31) - 1;

qint64 rowSize(const QTreeWidgetItem* row);
// A row's identity, given one from next when it has none yet. Boxes and dialogs let events
// through, and those can remove or replace rows: whoever waits on one keeps identities, never
// row pointers, and looks the rows up again afterwards.
quint64 rowId(QTreeWidgetItem* row, quint64& next);
QHash<quint64, QTreeWidgetItem*> rowsById(QTreeWidget* list);
// The row of that identity, nullptr when it has gone.
QTreeWidgetItem* rowById(QTreeWidget* list, quint64 id);
int rowTag(const QTreeWidgetItem* row);

// Copies source over target: the new file is written beside the target and renamed over it,
// so an existing file of that name (or a link there) is replaced whole or not at all.
bool replaceFileCopy(const QString& source, const QString& target);
} // namespace road

struct Frm_Main::MainRoadState {
    UsableMapCache Map;
    WorkFiles Work;
    quint64 NextRowId = 1;
    // The inputs the present space figure was calculated under: an encryption is refused as
    // uncalculated when they have changed since.
    bool HavePrint = false;
    SpaceInputs Print;
    QHash<QString, int> IconIndex;   // path -> 1-based index into ImgLst_FileIcons
    QHash<QString, QIcon> TypeIcons; // mime type -> icon
    QMimeDatabase Mime;
    QFileIconProvider IconProvider;
    QObject* KeyWatcher = nullptr;
};

// The window's side of a long operation: events let through on the clock, progress at most
// every 5 ms, Escape answered by the abort question, the growing preview.
class WindowHost final : public OperationHost {
public:
    WindowHost(Frm_Main& w, bool preview);
    void progress(int linesDone) override;
    bool keepGoing() override;
    bool wantsPreview() const override { return m_preview; }
    void usablePixels(const std::vector<PixelPos>& pixels) override;

private:
    Frm_Main& m_w;
    bool m_preview;
    QRgb m_colour;
    bool m_pumped = false;
    bool m_reported = false;
    quint32 m_lastPump = 0;
    quint32 m_lastProgress = 0;
};

} // namespace tvl
