/*
 * Runs the loaded characters. AgentControl loads character files by id from one folder, owns an
 * AgentCharacter for each, and holds the speech engine they share. A character queues show, hide,
 * move, gesture, play, speak and think requests, hands back an AgentRequest at once, and runs them
 * one at a time. pump takes the next request and begin starts it; frame, move and speech timers
 * carry it until finish or a stop completes it through RequestComplete. Between requests the
 * character holds its rest pose, and while shown and unoccupied it plays an idle animation after a
 * pause.
 */
#include "AgentControl.h"

#include "AgentWindow.h"

#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace tvl {

bool agentCompositorRunning(); // AgentX11.cpp: Xlib's macros stay out of this file

namespace {

constexpr int kBalloonLingerMs = 1500;
constexpr int kSpeechTickMs = 40;

int thoughtMs(const QString& text)
{
    // A thought stays 55 ms per character, kept within 2.5 to 12 s: 20 characters give 1100 ms,
    // raised to 2500; 100 characters give 5500 ms.
    return std::clamp(int(text.size()) * 55, 2500, 12000);
}

// The pace of a move at the default speed: quick over short distances, never crawling.
int defaultMoveMs(const QPoint& from, const QPoint& to)
{
    const double d = std::hypot(double(to.x() - from.x()), double(to.y() - from.y()));
    // 1.5 ms per pixel, kept within 150..1200 ms: 300 px take 450 ms, and 1000 px would take 1500
    // ms but are capped at 1200.
    return std::clamp(int(d * 1.5), 150, 1200);
}

// Pauses between the idle moves a shown character makes on its own.
constexpr int kIdlePauses[] = {9000, 14000, 11000, 17000, 12000};

} // namespace

// ================================ AgentCharacter ================================

AgentCharacter::AgentCharacter(AgentControl* control, const QString& id,
                               std::shared_ptr<const CharacterData> data)
    : QObject(control), m_control(control), m_id(id), m_data(std::move(data))
{
    m_window = new AgentWindow(this);
    // The balloon and the menu are created without a parent; the destructor deletes them.
    m_balloon = new AgentBalloon;
    m_menu = new QMenu;
    m_menu->setObjectName(QStringLiteral("AgentPopupMenu"));
    // A zero-interval single shot runs pump from the event loop after the current call returns,
    // and several starts before then lead to a single run.
    m_pumpTimer.setSingleShot(true);
    m_pumpTimer.setInterval(0);
    connect(&m_pumpTimer, &QTimer::timeout, this, &AgentCharacter::pump);
    m_frameTimer.setSingleShot(true);
    connect(&m_frameTimer, &QTimer::timeout, this, &AgentCharacter::nextFrame);
    m_idleTimer.setSingleShot(true);
    connect(&m_idleTimer, &QTimer::timeout, this, &AgentCharacter::idleDue);
    // Repeating every 20 ms; moveStep places the window from the elapsed clock, so a late tick
    // does not slow the move.
    m_moveTimer.setInterval(20);
    connect(&m_moveTimer, &QTimer::timeout, this, &AgentCharacter::moveStep);
    m_speechTimer.setInterval(kSpeechTickMs);
    connect(&m_speechTimer, &QTimer::timeout, this, &AgentCharacter::speechTick);
    m_speechEnd.setSingleShot(true);
    connect(&m_speechEnd, &QTimer::timeout, this, &AgentCharacter::speechEnded);
    m_balloonHide.setSingleShot(true);
    connect(&m_balloonHide, &QTimer::timeout, m_balloon, &QWidget::hide);
    // Sets the rest pose frame in the window before the first request.
    rest();
}

AgentCharacter::~AgentCharacter()
{
    // The speech engine is shared through the control, so it is stopped only when this character
    // has a request running.
    if (m_control && m_running)
        m_control->speech().stop();
    delete m_menu;
    delete m_balloon;
    delete m_window;
}

int AgentCharacter::Width() const
{
    return m_data->size.width();
}
int AgentCharacter::Height() const
{
    return m_data->size.height();
}
QStringList AgentCharacter::AnimationNames() const
{
    return m_data->animationNames();
}
QWidget* AgentCharacter::window() const
{
    return m_window;
}
int AgentCharacter::pendingRequests() const
{
    // The queued requests plus the one running.
    return int(m_queue.size()) + (m_running ? 1 : 0);
}
QString AgentCharacter::balloonText() const
{
    return m_balloon->text();
}
bool AgentCharacter::balloonShown() const
{
    return m_balloon->isVisible() && !m_balloon->thought();
}
bool AgentCharacter::thoughtShown() const
{
    return m_balloon->isVisible() && m_balloon->thought();
}

QString AgentCharacter::currentAnimation() const
{
    // Empty at rest: the rest pose is held with Mode::None.
    return m_anim >= 0 && m_mode != Mode::None ? m_data->animations[m_anim].name : QString();
}

bool AgentCharacter::Get(const QString& type, const QString& name, bool) const
{
    // Only the type "Animation" is recognised, in any letter case; the third argument is ignored.
    return type.compare(QLatin1String("Animation"), Qt::CaseInsensitive) == 0 && m_data->find(name) >= 0;
}

// ---- Queue ----

AgentRequest* AgentCharacter::enqueue(AgentRequest::Kind kind, Pending p)
{
    // Request ids count up per character, and each request object is a child of this character.
    p.req = new AgentRequest(kind, m_id, m_nextId++, this);
    AgentRequest* r = p.req;
    m_queue.append(p);
    // A request never starts inside the call that queues it: the caller gets its object first.
    m_pumpTimer.start();
    return r;
}

AgentRequest* AgentCharacter::Show(bool fast)
{
    Pending p;
    p.fast = fast;
    return enqueue(AgentRequest::Kind::Show, p);
}

AgentRequest* AgentCharacter::Hide(bool fast)
{
    Pending p;
    p.fast = fast;
    return enqueue(AgentRequest::Kind::Hide, p);
}

AgentRequest* AgentCharacter::MoveTo(int x, int y, int speed)
{
    Pending p;
    p.to = QPoint(x, y);
    p.speed = speed;
    return enqueue(AgentRequest::Kind::Move, p);
}

AgentRequest* AgentCharacter::GestureAt(int x, int y)
{
    Pending p;
    p.to = QPoint(x, y);
    return enqueue(AgentRequest::Kind::Gesture, p);
}

AgentRequest* AgentCharacter::Play(const QString& animation)
{
    Pending p;
    p.text = animation;
    AgentRequest* r = enqueue(AgentRequest::Kind::Play, p);
    // Setting the field after enqueue is fine, because the request starts only later, from the
    // pump timer.
    r->animation = animation;
    return r;
}

AgentRequest* AgentCharacter::Speak(const QString& text)
{
    Pending p;
    p.text = text;
    return enqueue(AgentRequest::Kind::Speak, p);
}

AgentRequest* AgentCharacter::Think(const QString& text)
{
    Pending p;
    p.text = text;
    return enqueue(AgentRequest::Kind::Think, p);
}

void AgentCharacter::pump()
{
    // One request at a time: finish starts the pump timer again once the running request ends.
    if (m_running)
        return;
    if (m_queue.isEmpty()) {
        // An empty queue returns to the rest pose unless an idle animation is playing.
        if (m_mode != Mode::Internal)
            rest();
        return;
    }
    m_current = m_queue.takeFirst();
    m_running = true;
    if (m_current.req)
        m_current.req->status = AgentRequest::Status::InProgress;
    begin();
}

void AgentCharacter::begin()
{
    m_idleTimer.stop();
    m_frameTimer.stop();
    m_mode = Mode::None;
    // A pending entry without a request object is treated as Play.
    const AgentRequest::Kind kind = m_current.req ? m_current.req->kind : AgentRequest::Kind::Play;
    switch (kind) {
    case AgentRequest::Kind::Show: {
        if (m_visible)
            return finish(AgentRequest::Status::Complete);
        m_visible = true;
        m_window->move(m_pos);
        showFrame();
        m_window->show();
        m_window->raise();
        const QString id = m_id;
        // A handler of the Show signal may destroy this character; if it does, nothing else is
        // touched.
        QPointer<AgentCharacter> self(this);
        emit m_control->Show(id, agentcause::ProgramShowed);
        if (!self)
            return;
        // A fast show appears at once, without the Show animation.
        if (m_current.fast)
            return finish(AgentRequest::Status::Complete);
        // startAnimation fails the request when the character has no such animation.
        return startAnimation(m_data->find(QStringLiteral("Show")), Mode::Request);
    }
    case AgentRequest::Kind::Hide:
        if (!m_visible)
            return finish(AgentRequest::Status::Complete);
        if (m_current.fast) {
            hideNow(agentcause::ProgramHid);
            return finish(AgentRequest::Status::Complete);
        }
        // animationEnded hides the window once the Hide animation has run.
        return startAnimation(m_data->find(QStringLiteral("Hide")), Mode::Request);
    case AgentRequest::Kind::Move:
        // Speed 0 jumps to the target, as does a move to the current position; a negative speed
        // takes the pace from the distance.
        if (m_current.speed == 0 || m_current.to == m_pos) {
            setPosition(m_current.to);
            emitMoveIfChanged(agentcause::ProgramMoved);
            return finish(AgentRequest::Status::Complete);
        }
        m_moveFrom = m_pos;
        m_moveMs = m_current.speed > 0 ? m_current.speed : defaultMoveMs(m_pos, m_current.to);
        m_moveClock.start();
        m_moveTimer.start();
        return;
    case AgentRequest::Kind::Gesture: {
        // The direction runs from the character's centre to the target, the larger axis wins, and
        // a tie goes horizontal: centre (100,100) and target (40,130) give d = (-60,30), so
        // GestureLeft.
        const QPoint c = m_pos + QPoint(Width() / 2, Height() / 2);
        const QPoint d = m_current.to - c;
        QString name;
        if (std::abs(d.x()) >= std::abs(d.y()))
            name = d.x() < 0 ? QStringLiteral("GestureLeft") : QStringLiteral("GestureRight");
        else
            name = d.y() < 0 ? QStringLiteral("GestureUp") : QStringLiteral("GestureDown");
        return startAnimation(m_data->find(name), Mode::Request);
    }
    case AgentRequest::Kind::Play: {
        const int i = m_data->find(m_current.text);
        if (i < 0)
            return finish(AgentRequest::Status::Failed);
        return startAnimation(i, Mode::Request);
    }
    case AgentRequest::Kind::Speak: {
        // Tags are parsed out of the text; the balloon shows the stripped text, and the tags set
        // the volume and speed of the clip.
        const SpeechRequestText t = parseSpeechTags(m_current.text);
        m_spoken = t.text;
        m_clip = m_control->speech().synthesize(t.text, t.volume, t.speed);
        m_control->speech().play(m_clip);
        m_balloonHide.stop();
        // A hidden character still speaks, but without a balloon or animation; the timers end the
        // request all the same.
        if (m_visible) {
            m_balloon->setContent(QString(), m_spoken, false);
            m_balloon->placeNear(QRect(m_pos, m_data->size));
            m_balloon->show();
            startAnimation(m_data->find(QStringLiteral("Speaking")), Mode::SpeakLoop);
        }
        m_speechClock.start();
        m_speechTimer.start();
        // At least 1 ms, so a clip of zero duration still ends the request from the event loop.
        m_speechEnd.start(std::max(m_clip.durationMs, 1));
        return;
    }
    case AgentRequest::Kind::Think:
        m_balloonHide.stop();
        if (m_visible) {
            m_balloon->setContent(m_current.text, m_current.text, true);
            m_balloon->placeNear(QRect(m_pos, m_data->size));
            m_balloon->show();
        }
        // A thought has no sound; the request ends after thoughtMs.
        m_speechEnd.start(thoughtMs(m_current.text));
        return;
    }
}

void AgentCharacter::haltActivity()
{
    m_frameTimer.stop();
    m_moveTimer.stop();
    m_speechTimer.stop();
    // Speech is stopped only when this character's clip may still be playing.
    if (m_speechEnd.isActive() || m_mode == Mode::SpeakLoop) {
        m_speechEnd.stop();
        m_control->speech().stop();
    }
    m_mode = Mode::None;
}

void AgentCharacter::complete(Pending& p, AgentRequest::Status status)
{
    AgentRequest* r = p.req;
    // The pending entry drops its pointer first, so the same request cannot be completed twice.
    // deleteLater keeps the object valid for RequestComplete handlers.
    p.req.clear();
    if (!r)
        return;
    r->status = status;
    emit m_control->RequestComplete(r);
    r->deleteLater();
}

void AgentCharacter::finish(AgentRequest::Status status)
{
    haltActivity();
    // A balloon stays a moment after its sentence, unless something else is said at once.
    if (m_balloon->isVisible())
        m_balloonHide.start(kBalloonLingerMs);
    m_running = false;
    // The running request is copied and cleared before the signal, so handlers see nothing
    // running, and the pump timer then starts whatever they queue.
    Pending done = m_current;
    m_current = Pending{};
    m_pumpTimer.start();
    QPointer<AgentCharacter> self(this);
    complete(done, status);
    // The character rests only if it still exists and the handlers started nothing.
    if (self && !m_running && m_queue.isEmpty() && m_mode == Mode::None)
        rest();
}

void AgentCharacter::Stop()
{
    // Animations still waiting go with the running request: a reaction stopped at the end of a
    // quick operation must not start afterwards. What is to be said or done stays queued.
    QList<Pending> dropped;
    for (auto it = m_queue.begin(); it != m_queue.end();) {
        const bool animation = it->req && (it->req->kind == AgentRequest::Kind::Play ||
                                           it->req->kind == AgentRequest::Kind::Gesture);
        if (animation) {
            dropped.append(*it);
            it = m_queue.erase(it);
        } else {
            ++it;
        }
    }
    QPointer<AgentCharacter> self(this);
    // A running request ends as Interrupted; an idle animation returns to rest.
    if (m_running)
        finish(AgentRequest::Status::Interrupted);
    else if (m_mode == Mode::Internal)
        rest();
    // The dropped animations are completed after the running request, stopping if a handler
    // destroyed this character.
    for (Pending& p : dropped) {
        if (!self)
            return;
        complete(p, AgentRequest::Status::Interrupted);
    }
}

void AgentCharacter::StopAll()
{
    QList<Pending> all;
    if (m_running) {
        haltActivity();
        // Unlike finish, the balloon goes at once instead of lingering.
        m_balloon->hide();
        m_running = false;
        all.append(m_current);
        m_current = Pending{};
    }
    all += m_queue;
    m_queue.clear();
    QPointer<AgentCharacter> self(this);
    // Handlers may queue new requests meanwhile; those go to the emptied queue.
    for (Pending& p : all) {
        if (!self)
            return;
        complete(p, AgentRequest::Status::Interrupted);
    }
    // The pump picks up anything the handlers queued, or returns the character to rest.
    if (self && !m_running)
        m_pumpTimer.start();
}

// ---- Animation ----

void AgentCharacter::rest()
{
    m_frameTimer.stop();
    m_mode = Mode::None;
    // RestPose is a required animation. The idle pause follows m_idleTurn: turn 7 gives 7 % 5 = 2,
    // so 11000 ms.
    m_anim = m_data->find(QStringLiteral("RestPose"));
    m_frame = 0;
    showFrame();
    if (m_visible && !m_running && m_queue.isEmpty())
        m_idleTimer.start(kIdlePauses[m_idleTurn % std::size(kIdlePauses)]);
}

void AgentCharacter::startAnimation(int index, Mode mode)
{
    if (index < 0) {
        if (mode == Mode::Request)
            finish(AgentRequest::Status::Failed);
        return;
    }
    m_mode = mode;
    m_anim = index;
    m_frame = 0;
    showFrame();
    // The first frame stays for its own duration.
    m_frameTimer.start(m_data->animations[m_anim].frames[0].ms);
}

void AgentCharacter::showFrame()
{
    if (m_anim < 0 || m_anim >= m_data->animations.size())
        return;
    const CharacterAnimation& a = m_data->animations[m_anim];
    // The frame index is clamped into the animation's range.
    const CharacterFrame& f = a.frames[std::clamp(m_frame, 0, int(a.frames.size()) - 1)];
    m_window->setFrame(m_data->images[f.image]);
    // A frame's sound plays only during a played animation with effects on while visible; the rest
    // pose stays silent.
    if (f.sound >= 0 && SoundEffectsOn && m_visible && m_mode != Mode::None)
        m_control->speech().playEffect(m_data->sounds[f.sound]);
}

void AgentCharacter::nextFrame()
{
    if (m_anim < 0 || m_mode == Mode::None)
        return;
    const CharacterAnimation& a = m_data->animations[m_anim];
    // Moving past the last frame hands over to animationEnded.
    if (++m_frame >= a.frames.size())
        return animationEnded();
    showFrame();
    m_frameTimer.start(a.frames[m_frame].ms);
}

void AgentCharacter::animationEnded()
{
    const CharacterAnimation& a = m_data->animations[m_anim];
    const auto again = [this, &a] {
        m_frame = 0;
        showFrame();
        m_frameTimer.start(a.frames[0].ms);
    };
    switch (m_mode) {
    case Mode::SpeakLoop:
        // Speaking loops until speechEnded finishes the request.
        return again();
    case Mode::Internal:
        // The turn advances, so the next pause and the next idle animation change.
        ++m_idleTurn;
        return rest();
    case Mode::Request:
        // A looping animation keeps going only while nothing waits behind it.
        if (a.loop && m_queue.isEmpty())
            return again();
        if (m_current.req && m_current.req->kind == AgentRequest::Kind::Hide)
            hideNow(agentcause::ProgramHid);
        return finish(AgentRequest::Status::Complete);
    case Mode::None:
        return;
    }
}

void AgentCharacter::idleDue()
{
    // No idle animation while hidden, busy, or while the window holds the mouse grab.
    if (!m_visible || m_running || !m_queue.isEmpty() || m_window->mouseGrabber() == m_window)
        return;
    QList<int> idles;
    for (int i = 0; i < m_data->animations.size(); ++i)
        if (m_data->animations[i].name.startsWith(QLatin1String("idle"), Qt::CaseInsensitive))
            idles << i;
    if (idles.isEmpty())
        return;
    // With three idle animations, turn 4 picks idles[1].
    startAnimation(idles[m_idleTurn % idles.size()], Mode::Internal);
}

// ---- Move ----

void AgentCharacter::moveStep()
{
    const qint64 t = m_moveClock.elapsed();
    // At or past the duration the window snaps exactly to the target, and the move completes.
    if (t >= m_moveMs) {
        m_moveTimer.stop();
        setPosition(m_current.to);
        emitMoveIfChanged(agentcause::ProgramMoved);
        finish(AgentRequest::Status::Complete);
        return;
    }
    // Linear interpolation: from (0,0) to (300,100) over 450 ms, t = 150 gives k = 1/3 and the
    // position (100,33).
    const double k = double(t) / m_moveMs;
    setPosition(QPoint(int(std::lround(m_moveFrom.x() + (m_current.to.x() - m_moveFrom.x()) * k)),
                       int(std::lround(m_moveFrom.y() + (m_current.to.y() - m_moveFrom.y()) * k))));
}

void AgentCharacter::setPosition(const QPoint& p)
{
    m_pos = p;
    m_window->move(p);
    // A visible balloon follows the character.
    if (m_balloon->isVisible())
        m_balloon->placeNear(QRect(m_pos, m_data->size));
}

void AgentCharacter::emitMoveIfChanged(int cause)
{
    // Move is not emitted when the position equals the last one reported.
    if (m_pos == m_lastMoveEvent)
        return;
    m_lastMoveEvent = m_pos;
    emit m_control->Move(m_id, m_pos.x(), m_pos.y(), cause);
}

void AgentCharacter::placeAt(const QPoint& topLeft)
{
    // Placing during a running move retargets it, so the move ends at the new point.
    if (m_running && m_current.req && m_current.req->kind == AgentRequest::Kind::Move) {
        m_moveFrom = topLeft;
        m_current.to = topLeft;
    }
    setPosition(topLeft);
}

void AgentCharacter::dragTo(const QPoint& topLeft)
{
    // A drag moves the window without a signal; dragEnded reports it once as UserMoved.
    setPosition(topLeft);
}

void AgentCharacter::dragEnded()
{
    emitMoveIfChanged(agentcause::UserMoved);
}

// ---- Speech ----

void AgentCharacter::speechTick()
{
    if (!m_balloon->isVisible())
        return;
    const qint64 t = m_speechClock.elapsed();
    int end = 0;
    // Text is revealed up to the farthest end among words already started. With "Hello" (0,5) at 0
    // ms and "there" (6,5) at 400 ms, at 300 ms the balloon shows "Hello".
    for (const SpeechWord& w : m_clip.words)
        if (w.atMs <= t)
            end = std::max(end, w.textPos + w.textLen);
    const QString shown = m_spoken.left(end);
    if (shown != m_balloon->text())
        m_balloon->setContent(shown, m_spoken, false);
}

void AgentCharacter::speechEnded()
{
    if (m_current.req && m_current.req->kind == AgentRequest::Kind::Speak && m_balloon->isVisible())
        m_balloon->setContent(m_spoken, m_spoken, false);
    finish(AgentRequest::Status::Complete);
}

void AgentCharacter::hideNow(int cause)
{
    m_window->hide();
    m_balloon->hide();
    m_menu->hide();
    m_idleTimer.stop();
    // The window, balloon and menu are hidden in any case, but Hide is emitted only when
    // visibility changes.
    if (!m_visible)
        return;
    m_visible = false;
    emit m_control->Hide(m_id, cause);
}

// ---- Popup menu ----

void AgentCharacter::openPopupMenu(const QPoint& globalPos)
{
    if (!AutoPopupMenu)
        return;
    // The menu is rebuilt on each open from the current commands.
    m_menu->clear();
    for (const AgentCommand& c : Commands.items()) {
        QAction* a = m_menu->addAction(c.caption);
        a->setObjectName(c.name);
        const QString name = c.name;
        // The command name is captured by value, so the action reports the name it was built with.
        connect(a, &QAction::triggered, this, [this, name] { emit m_control->Command(m_id, name); });
    }
    if (Commands.Count() > 0)
        m_menu->addSeparator();
    QAction* hide = m_menu->addAction(QStringLiteral("&Hide"));
    hide->setObjectName(QStringLiteral("agent-hide"));
    connect(hide, &QAction::triggered, this, [this] {
        // The user's own hide: the event says so.
        StopAll();
        if (m_visible)
            hideNow(agentcause::UserHid);
    });
    // popup(), not exec(): no event loop of its own inside the mouse handler.
    m_menu->popup(globalPos);
}

// ================================ AgentControl ================================

AgentControl::AgentControl(const QString& charactersDir, std::unique_ptr<SpeechEngine> speech,
                           QObject* parent)
    : QObject(parent), m_dir(charactersDir), m_speech(std::move(speech))
{
    // Without a given engine, characters use SilentSpeech.
    if (!m_speech)
        m_speech = std::make_unique<SilentSpeech>();
}

AgentControl::~AgentControl()
{
    // The map is copied and cleared before deleting, so nothing reached from a character's
    // destructor finds the characters in m_chars.
    const auto chars = m_chars;
    m_chars.clear();
    qDeleteAll(chars);
}

bool AgentControl::Load(const QString& id, const QString& file, QString* error)
{
    if (m_chars.contains(id)) {
        if (error)
            *error = QStringLiteral("A character is already loaded as \"%1\".").arg(id);
        return false;
    }
    // Only a plain file of the characters folder: a name cannot reach elsewhere.
    if (file.isEmpty() || file.contains(QLatin1Char('/')) || file == QLatin1String("..")) {
        if (error)
            *error = QStringLiteral("\"%1\" is not a file of the characters folder.").arg(file);
        return false;
    }
    auto data = std::make_shared<CharacterData>();
    // The character file is read into shared data; on failure no character is created.
    if (!readCharacterFile(QDir(m_dir).filePath(file), *data, error))
        return false;
    m_chars.insert(id, new AgentCharacter(this, id, std::move(data)));
    return true;
}

AgentCharacter* AgentControl::Item(const QString& id) const
{
    return m_chars.value(id, nullptr);
}

void AgentControl::Unload(const QString& id)
{
    // Removed from the map first, so Item no longer finds the character while StopAll's handlers
    // run; deleteLater defers its deletion to the event loop.
    AgentCharacter* c = m_chars.take(id);
    if (!c)
        return;
    // Whatever it still had to do ends, and says so.
    c->StopAll();
    // Emits Hide with ProgramHid if the character was visible.
    c->hideNow(agentcause::ProgramHid);
    c->deleteLater();
}

bool AgentControl::compositing()
{
    return agentCompositorRunning();
}

} // namespace tvl
