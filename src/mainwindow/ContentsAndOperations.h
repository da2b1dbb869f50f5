#pragma once

// What the window's contents lists and its three long operations (calculation, encryption,
// decryption) share besides the rows themselves (ContentsModel, ContentsSnapshot): the list
// views' helpers, the state of the operations (usable map, work files, the inputs of the present
// space figure, file icons) and WindowHost, the window's side of a long operation.

#include "ContentsModel.h"
#include "Frm_Main.h"
#include "Mdl_Engine.h"
#include "SpaceInputs.h"

#include <QFileIconProvider>
#include <QHash>
#include <QIcon>
#include <QMimeDatabase>
#include <QObject>
#include <QString>
#include <vector>

class QTreeView;

namespace tvl {

namespace road {
inline constexpr char kAbortQuestion[] = "You are about to Abort the current Operation, Are you Sure?";
// A container's record lengths are 4 signed bytes.
inline constexpr qint64 kMaxContentSize = (qint64(1) << 31) - 1;

// The identities of the rows selected in a list view, in list order.
std::vector<quint64> selectedRowIds(const QTreeView* view);
// Turns a list view's sorting on or off, and its rows' with it.
void setListSorted(QTreeView* view, bool on);

// Copies source over target: the new file is written beside the target and renamed over it,
// so an existing file of that name (or a link there) is replaced whole or not at all.
bool replaceFileCopy(const QString& source, const QString& target);
// Copies source into a new file at target, as a plain copy does: false, and nothing left behind,
// when target already exists (a file or a link) or the copy fails.
bool copyToNewFile(const QString& source, const QString& target);
} // namespace road

struct Frm_Main::MainRoadState {
    UsableMapCache Map;
    WorkFiles Work;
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
    // The same, but the events waiting are let through now, however short the time since the
    // last time: for the one look after work that reports nothing while it runs.
    bool keepGoingNow();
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
