#pragma once

#include "AgentCharacterFile.h"
#include "AgentSpeech.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>

class QMenu;

namespace tvl {

class AgentCharacter;
class AgentWindow;
class AgentBalloon;

// One queued request of a character; RequestComplete hands it back exactly once.
class AgentRequest : public QObject {
    Q_OBJECT
public:
    enum class Status { Pending, InProgress, Complete, Interrupted, Failed };
    enum class Kind { Show, Hide, Move, Gesture, Play, Speak, Think };
    AgentRequest(Kind kind, const QString& characterId, int id, QObject* parent)
        : QObject(parent), kind(kind), characterId(characterId), id(id)
    {
    }
    const Kind kind;
    const QString characterId;
    const int id;
    QString animation; // what a Play request plays
    Status status = Status::Pending;
};

// Why a character was shown, hidden or moved (the Show, Hide and Move events' cause).
namespace agentcause {
inline constexpr int UserHid = 1;
inline constexpr int UserShowed = 2;
inline constexpr int ProgramHid = 3;
inline constexpr int ProgramShowed = 4;
inline constexpr int UserMoved = 1;
inline constexpr int ProgramMoved = 2;
} // namespace agentcause

struct AgentCommand {
    QString name;
    QString caption;
};

// The entries a program adds to a character's popup menu.
class AgentCommands {
public:
    void Add(const QString& name, const QString& caption) { m_items.append({name, caption}); }
    int Count() const { return int(m_items.size()); }
    const QList<AgentCommand>& items() const { return m_items; }

private:
    QList<AgentCommand> m_items;
};

class AgentControl;

// A loaded character: a frameless window that never takes the keyboard focus, with its
// balloons and its request queue. Requests run one after another; each ends in exactly one
// RequestComplete of the control, also when Stop or StopAll cuts it short.
class AgentCharacter : public QObject {
    Q_OBJECT
public:
    AgentCharacter(AgentControl* control, const QString& id, std::shared_ptr<const CharacterData> data);
    ~AgentCharacter() override;

    QString id() const { return m_id; }
    bool Visible() const { return m_visible; }
    int Left() const { return m_pos.x(); }
    int Top() const { return m_pos.y(); }
    int Width() const;
    int Height() const;
    void setLeft(int x) { setPosition(QPoint(x, m_pos.y())); }
    void setTop(int y) { setPosition(QPoint(m_pos.x(), y)); }
    // Puts the character at `topLeft` now, ahead of whatever it still has queued; a move under
    // way ends there. No Move event: a move queued to the same place reports it when it runs.
    void placeAt(const QPoint& topLeft);

    int LanguageID = 1033;
    bool SoundEffectsOn = true;
    bool AutoPopupMenu = false;
    AgentCommands Commands;

    QStringList AnimationNames() const;

    AgentRequest* Show(bool fast = false);
    AgentRequest* Hide(bool fast = false);
    // speed: < 0 the default pace, 0 at once, else the move's length in milliseconds.
    AgentRequest* MoveTo(int x, int y, int speed = -1);
    AgentRequest* GestureAt(int x, int y);
    AgentRequest* Play(const QString& animation);
    AgentRequest* Speak(const QString& text);
    AgentRequest* Think(const QString& text);
    // Whether the animation can be played (every animation of a character is held in memory).
    bool Get(const QString& type, const QString& name, bool queue = false) const;
    // Ends the request now running and the animations queued behind it; speech, thoughts,
    // moves, shows and hides still queued go on.
    void Stop();
    // Ends every request, the running one first.
    void StopAll();

    // What is on screen, for tests and the balloons.
    int pendingRequests() const;
    QString currentAnimation() const;
    QString balloonText() const;
    bool balloonShown() const;
    bool thoughtShown() const;
    QWidget* window() const;
    QMenu* popupMenu() const { return m_menu; }
    // Opens the popup menu as a right click does.
    void openPopupMenu(const QPoint& globalPos);

private:
    struct Pending {
        QPointer<AgentRequest> req;
        QString text;
        QPoint to;
        int speed = -1;
        bool fast = false;
    };
    enum class Mode { None, Request, Internal, SpeakLoop };

    AgentRequest* enqueue(AgentRequest::Kind kind, Pending p);
    void pump();
    void begin();
    void finish(AgentRequest::Status status);
    void complete(Pending& p, AgentRequest::Status status);
    void haltActivity();
    void rest();
    void startAnimation(int index, Mode mode);
    void nextFrame();
    void showFrame();
    void animationEnded();
    void moveStep();
    void speechTick();
    void speechEnded();
    void hideNow(int cause);
    void setPosition(const QPoint& p);
    void emitMoveIfChanged(int cause);
    void idleDue();
    void placeBalloon();
    void dragTo(const QPoint& topLeft);
    void dragEnded();

    friend class AgentWindow;
    friend class AgentControl;

    QPointer<AgentControl> m_control;
    QString m_id;
    std::shared_ptr<const CharacterData> m_data;
    AgentWindow* m_window = nullptr;
    AgentBalloon* m_balloon = nullptr;
    QMenu* m_menu = nullptr;
    bool m_visible = false;
    QPoint m_pos;
    QPoint m_lastMoveEvent;
    QList<Pending> m_queue;
    bool m_running = false;
    Pending m_current;
    int m_nextId = 1;
    QTimer m_pumpTimer;

    // Animation.
    Mode m_mode = Mode::None;
    int m_anim = -1;
    int m_frame = 0;
    QTimer m_frameTimer;
    QTimer m_idleTimer;
    int m_idleTurn = 0;

    // Move.
    QTimer m_moveTimer;
    QElapsedTimer m_moveClock;
    QPoint m_moveFrom;
    int m_moveMs = 0;

    // Speech and thoughts.
    SpeechClip m_clip;
    QString m_spoken;
    QElapsedTimer m_speechClock;
    QTimer m_speechTimer;
    QTimer m_speechEnd;
    QTimer m_balloonHide;
};

// The assistant control: loads characters from its characters folder and raises their events.
class AgentControl : public QObject {
    Q_OBJECT
public:
    // speech null: the silent voice.
    AgentControl(const QString& charactersDir, std::unique_ptr<SpeechEngine> speech,
                 QObject* parent = nullptr);
    ~AgentControl() override;

    bool Connected() const { return m_connected; }
    void setConnected(bool on) { m_connected = on; }

    // Characters.Load / Item / Unload. Load refuses a file that is not a usable character,
    // with the reason in error.
    bool Load(const QString& id, const QString& file, QString* error = nullptr);
    AgentCharacter* Item(const QString& id) const;
    void Unload(const QString& id);
    QStringList loadedIds() const { return m_chars.keys(); }

    QString charactersDir() const { return m_dir; }
    SpeechEngine& speech() { return *m_speech; }
    // Whether a compositing manager draws translucent windows (else the window is shaped).
    static bool compositing();

signals:
    void Command(const QString& characterId, const QString& name);
    void Show(const QString& characterId, int cause);
    void Hide(const QString& characterId, int cause);
    void Move(const QString& characterId, int x, int y, int cause);
    void RequestComplete(tvl::AgentRequest* request);

private:
    friend class AgentCharacter;
    QString m_dir;
    std::unique_ptr<SpeechEngine> m_speech;
    QHash<QString, AgentCharacter*> m_chars;
    bool m_connected = false;
};

} // namespace tvl
