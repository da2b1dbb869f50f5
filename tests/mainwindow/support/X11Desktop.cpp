#include "X11Desktop.h"
#include "X11WindowStack.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

// Xlib's macros clash with Qt's names: Xlib comes last, and the routines that need it are
// defined right below it, before its macros are taken back.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

// The 32-bit items (Xlib hands them over as longs) of a window's property of the given type, at
// most `most` of them; nothing when the window has no such property.
std::optional<std::vector<long>> property32(Display* dpy, Window window, const char* name, Atom type,
                                            long most)
{
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<std::vector<long>> items;
    if (XGetWindowProperty(dpy, window, XInternAtom(dpy, name, False), 0, most, False, type, &actual, &format,
                           &count, &after, &data) == Success &&
        data && format == 32) {
        const long* first = reinterpret_cast<const long*>(data);
        items.emplace(first, first + count);
    }
    if (data)
        XFree(data);
    return items;
}

// The window manager on this display has announced itself on the root window.
bool windowManagerAnnounced(const char* display)
{
    Display* dpy = XOpenDisplay(display);
    if (!dpy)
        return false;
    const auto check = property32(dpy, DefaultRootWindow(dpy), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1);
    const bool found = check && check->size() == 1;
    XCloseDisplay(dpy);
    return found;
}

bool serverAnswers(const char* display)
{
    Display* dpy = XOpenDisplay(display);
    if (dpy)
        XCloseDisplay(dpy);
    return dpy != nullptr;
}

// A client message to the window manager on the display of $DISPLAY, as pagers send them:
// `message` about window `about` (the root window when 0), with its five values. False when it
// could not be sent.
bool sendToWindowManager(unsigned long about, const char* message, const std::array<long, 5>& values)
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return false;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = about ? about : DefaultRootWindow(dpy);
    e.xclient.message_type = XInternAtom(dpy, message, False);
    e.xclient.format = 32;
    for (std::size_t i = 0; i < values.size(); ++i)
        e.xclient.data.l[i] = values[i];
    const bool sent = XSendEvent(dpy, DefaultRootWindow(dpy), False,
                                 SubstructureRedirectMask | SubstructureNotifyMask, &e) != 0;
    XSync(dpy, False);
    XCloseDisplay(dpy);
    return sent;
}

} // namespace

namespace tvl::test {

long windowCardinal(const char* name, unsigned long window)
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return -1;
    const auto items = property32(dpy, window ? window : DefaultRootWindow(dpy), name, XA_CARDINAL, 1);
    // Xlib widens the 32 bits with their sign: "every desktop" (0xFFFFFFFF) would read as -1.
    const long value = items && items->size() == 1 ? (items->front() & 0xFFFFFFFFL) : -1;
    XCloseDisplay(dpy);
    return value;
}

void sendToRoot(const char* message, long value)
{
    (void)sendToWindowManager(0, message, {value, CurrentTime, 0, 0, 0});
}

void changeWindowState(unsigned long window, bool add, const char* state)
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return;
    const long atom = long(XInternAtom(dpy, state, False));
    XCloseDisplay(dpy);
    constexpr long kPager = 2; // a pager's request, as the user's own
    (void)sendToWindowManager(window, "_NET_WM_STATE", {add ? 1 : 0, atom, 0, kPager, 0});
}

bool askWindowManagerToClose(unsigned long window)
{
    constexpr long kPager = 2; // as for the user's own click
    return sendToWindowManager(window, "_NET_CLOSE_WINDOW", {CurrentTime, kPager, 0, 0, 0});
}

bool askWindowManagerToActivate(unsigned long window)
{
    constexpr long kPager = 2; // as for a click in a task list
    return sendToWindowManager(window, "_NET_ACTIVE_WINDOW", {kPager, CurrentTime, 0, 0, 0});
}

std::optional<QPoint> closeButtonOf(unsigned long window)
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return std::nullopt;
    const Window root = DefaultRootWindow(dpy);
    const Window frame = Window(topLevelWindowOf(window));
    const auto extents = property32(dpy, Window(window), "_NET_FRAME_EXTENTS", XA_CARDINAL, 4);
    XWindowAttributes fa{};
    std::optional<QPoint> best;
    int bestRight = -1;
    if (frame && frame != Window(window) && extents && extents->size() == 4 && extents->at(2) > 0 &&
        XGetWindowAttributes(dpy, frame, &fa) && fa.map_state == IsViewable) {
        const int title = int(extents->at(2));
        // Every window of the frame, looked through from the frame down; the client's own
        // window and what it holds are not the frame's.
        std::vector<Window> pending{frame};
        while (!pending.empty()) {
            const Window w = pending.back();
            pending.pop_back();
            Window r = 0, parent = 0;
            Window* children = nullptr;
            unsigned int n = 0;
            if (!XQueryTree(dpy, w, &r, &parent, &children, &n))
                continue;
            for (unsigned int i = 0; i < n; ++i) {
                const Window c = children[i];
                XWindowAttributes a{};
                if (c == Window(window) || !XGetWindowAttributes(dpy, c, &a) || a.map_state != IsViewable)
                    continue;
                pending.push_back(c);
                int x = 0, y = 0;
                Window child = 0;
                XTranslateCoordinates(dpy, c, root, 0, 0, &x, &y, &child);
                const bool inTitle = y >= fa.y && y + a.height <= fa.y + title;
                // Not the label (wide) nor the thin edges the frame is resized by.
                const bool buttonSized = a.c_class == InputOutput && a.width >= title / 3 &&
                                         a.height >= title / 3 && a.width <= title * 3 / 2;
                if (inTitle && buttonSized && x + a.width > bestRight) {
                    bestRight = x + a.width;
                    best = QPoint(x + a.width / 2, y + a.height / 2);
                }
            }
            if (children)
                XFree(children);
        }
    }
    XCloseDisplay(dpy);
    return best;
}

void clickAt(QPoint at)
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return;
    XTestFakeMotionEvent(dpy, -1, at.x(), at.y(), CurrentTime);
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    XSync(dpy, False);
    XCloseDisplay(dpy);
}

QString stackingOf(const QList<QPair<QString, unsigned long>>& windows)
{
    std::vector<quint64> ids;
    for (const auto& named : windows)
        ids.push_back(named.second);
    const std::vector<int> places = stackingPlaces(ids);
    if (places.size() != ids.size())
        return QStringLiteral("(no display)");
    QList<QPair<int, QString>> shown;
    for (qsizetype i = 0; i < windows.size(); ++i)
        if (places[std::size_t(i)] >= 0)
            shown.append({places[std::size_t(i)], windows[i].first});
    // Top first; windows that share their top-level keep the order they were named in.
    std::stable_sort(shown.begin(), shown.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    QStringList order;
    for (const auto& s : shown)
        order << s.second;
    return order.join(QLatin1String(" > "));
}

bool windowHasState(unsigned long window, const char* state)
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return false;
    const Atom wanted = XInternAtom(dpy, state, False);
    const auto states = property32(dpy, window, "_NET_WM_STATE", XA_ATOM, 64);
    const bool found = states && std::any_of(states->cbegin(), states->cend(),
                                             [wanted](long a) { return Atom(a) == wanted; });
    XCloseDisplay(dpy);
    return found;
}

bool windowManagerCaughtUp(int timeoutMs)
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return false;
    const Window probe = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    XMapWindow(dpy, probe);
    XSync(dpy, False);
    const Atom wmState = XInternAtom(dpy, "WM_STATE", False);
    QElapsedTimer t;
    t.start();
    bool managed = false;
    while (!managed && t.elapsed() < timeoutMs) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        managed = XGetWindowProperty(dpy, probe, wmState, 0, 2, False, AnyPropertyType, &type, &format,
                                     &count, &after, &data) == Success &&
                  type != None;
        if (data)
            XFree(data);
        if (!managed)
            QTest::qWait(20);
    }
    XDestroyWindow(dpy, probe);
    XSync(dpy, False);
    XCloseDisplay(dpy);
    return managed;
}

} // namespace tvl::test

#undef Bool
#undef None
#undef Status
#undef Success
#undef Always

namespace tvl::test {

bool X11Desktop::start(QSize size, const QString& configDir, QString* error)
{
    // A display number is taken as other X tools take one (xvfb-run -a, a display manager): one
    // whose lock file and socket do not exist. The server makes its lock file as it starts,
    // which tells them the number is taken; when another server took the number meanwhile,
    // ours ends at once and the next number is tried. (A server that picks its own number
    // writes no lock file, and xvfb-run -a beside it could pick the same one.) Where the search
    // begins depends on this process, so tests starting desktops side by side rarely meet.
    m_display.clear();
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    constexpr int kFirst = 200;
    constexpr int kNumbers = 400;
    const int offset = int(QCoreApplication::applicationPid() % kNumbers);
    QElapsedTimer t;
    t.start();
    QString lastError = QStringLiteral("no free display number");
    for (int i = 0; i < kNumbers && t.elapsed() < 60000; ++i) {
        const int n = kFirst + (offset + i) % kNumbers;
        const QString lock = QStringLiteral("/tmp/.X%1-lock").arg(n);
        if (QFileInfo::exists(lock) || QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
            continue;
        m_server.setProgram(xvfb);
        m_server.setArguments({QStringLiteral(":%1").arg(n), QStringLiteral("-screen"), QStringLiteral("0"),
                               QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()),
                               QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        m_server.setProcessChannelMode(QProcess::SeparateChannels);
        m_server.start();
        if (!m_server.waitForStarted(10000)) {
            *error = QStringLiteral("Xvfb did not start: ") + m_server.errorString();
            return false;
        }
        const QByteArray name = QStringLiteral(":%1").arg(n).toLatin1();
        // Ours once its lock file names it and it answers there.
        auto ours = [&] {
            QFile f(lock);
            return f.open(QIODevice::ReadOnly) &&
                   f.readAll().trimmed().toLongLong() == m_server.processId() &&
                   serverAnswers(name.constData());
        };
        QElapsedTimer since;
        since.start();
        while (m_server.state() == QProcess::Running && since.elapsed() < 20000 && !ours())
            QTest::qWait(50);
        if (m_server.state() == QProcess::Running && ours()) {
            m_display = QString::fromLatin1(name);
            break;
        }
        lastError =
            QStringLiteral("Xvfb on :%1: ").arg(n) + QString::fromLocal8Bit(m_server.readAllStandardError());
        if (m_server.state() != QProcess::NotRunning) {
            m_server.kill();
            m_server.waitForFinished(2000);
        }
    }
    if (m_display.isEmpty()) {
        *error = QStringLiteral("Xvfb did not start: ") + lastError;
        return false;
    }
    const QByteArray name = m_display.toLatin1();

    const QString rc = configDir + QStringLiteral("/rc.xml");
    if (!writeConfig(rc, error))
        return false;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    m_wm.setProcessEnvironment(env);
    if (m_manager == QLatin1String("mutter")) {
        // mutter wants a session bus; one of its own ends with it.
        m_wm.setProgram(QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")));
        m_wm.setArguments({QStringLiteral("--"), QStandardPaths::findExecutable(QStringLiteral("mutter")),
                           QStringLiteral("--x11"), QStringLiteral("--replace"),
                           QStringLiteral("--sm-disable")});
    } else if (m_manager == QLatin1String("icewm")) {
        m_wm.setProgram(QStandardPaths::findExecutable(QStringLiteral("icewm")));
        m_wm.setArguments({});
    } else {
        m_wm.setProgram(QStandardPaths::findExecutable(QStringLiteral("openbox")));
        m_wm.setArguments({QStringLiteral("--config-file"), rc, QStringLiteral("--sm-disable")});
    }
    m_wm.setProcessChannelMode(QProcess::MergedChannels);
    // Now and then the manager does not get its connection while many servers start at once:
    // it is started again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_wm.start();
        if (!m_wm.waitForStarted(10000)) {
            *error = m_manager + QStringLiteral(" did not start");
            return false;
        }
        // The manager is ready once it has announced itself on the root window.
        QElapsedTimer since;
        since.start();
        while (since.elapsed() < 20000 && m_wm.state() == QProcess::Running) {
            if (windowManagerAnnounced(name.constData()))
                return true;
            QTest::qWait(100);
        }
        if (m_wm.state() == QProcess::Running)
            break;
        QTest::qWait(200 * (attempt + 1));
    }
    *error = m_manager + QStringLiteral(" did not come up: ") + QString::fromLocal8Bit(m_wm.readAll());
    return false;
}

void X11Desktop::stop()
{
    for (QProcess* p : {&m_wm, &m_server}) {
        if (p->state() == QProcess::NotRunning)
            continue;
        p->terminate();
        if (!p->waitForFinished(5000)) {
            p->kill();
            p->waitForFinished(2000);
        }
    }
}

bool X11Desktop::writeConfig(const QString& path, QString* error)
{
    QFile system(QStringLiteral("/etc/xdg/openbox/rc.xml"));
    QByteArray xml;
    if (system.open(QIODevice::ReadOnly))
        xml = system.readAll();
    if (xml.isEmpty())
        xml = "<?xml version=\"1.0\"?>\n<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
              "<keyboard></keyboard>\n</openbox_config>\n";
    const QRegularExpression keyboard(QStringLiteral("<keyboard>.*</keyboard>"),
                                      QRegularExpression::DotMatchesEverythingOption);
    xml = QString::fromUtf8(xml).replace(keyboard, QStringLiteral("<keyboard></keyboard>")).toUtf8();
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(xml) != xml.size()) {
        *error = QStringLiteral("cannot write ") + path;
        return false;
    }
    return true;
}

QString missingDesktopPrograms()
{
    QStringList missing;
    for (const char* program : {"Xvfb", "openbox", "mutter", "dbus-run-session"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            missing << QString::fromLatin1(program);
    return missing.isEmpty() ? QString()
                             : missing.join(QStringLiteral(", ")) +
                                   QStringLiteral(" not installed (scripts/common.sh installs it)");
}

void useHomeFolders(QProcessEnvironment& env, const QString& home)
{
    for (const char* dir : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString p = home + QLatin1Char('/') + QString::fromLatin1(dir).toLower();
        QDir().mkpath(p);
        QFile::setPermissions(p, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert(QString::fromLatin1(dir), p);
    }
}

void DesktopRun::start(QSize screen, const QStringList& args, QProcess::ProcessChannelMode channels,
                       const QString& scaleFactor)
{
    if (!home.isValid()) {
        startError = QStringLiteral("no temporary folder");
        return;
    }
    QDir(home.path()).mkpath(QStringLiteral("wm"));
    desktop.setWindowManager(windowManager);
    if (!desktop.start(screen, home.path() + QStringLiteral("/wm"), &startError))
        return;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), desktop.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("QT_SCALE_FACTOR"));
    env.remove(QStringLiteral("QT_SCREEN_SCALE_FACTORS"));
    if (!scaleFactor.isEmpty())
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), scaleFactor);
    useHomeFolders(env, home.path());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(channels);
    child.start(QCoreApplication::applicationFilePath(), args);
}

void DesktopRun::end()
{
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished(5000);
    }
    desktop.stop();
}

QStringList DesktopRun::finish(int boundMs, const std::function<QString()>& more)
{
    // QVERIFY returns from the function it stands in: here, from the lambdas around it.
    [&] { QVERIFY2(startError.isEmpty(), qPrintable(name + QStringLiteral(": ") + startError)); }();
    if (!startError.isEmpty())
        return {};
    // A child may have ended while the rows before it were being checked.
    const bool ended = child.state() == QProcess::NotRunning || child.waitForFinished(boundMs);
    if (!ended) {
        child.kill();
        child.waitForFinished(5000);
    }
    // A child with merged channels has everything on its standard output.
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(child.readAllStandardError());
    QString report = name + QStringLiteral("\n--- output:\n") + out.right(8000);
    if (!err.isEmpty())
        report += QStringLiteral("--- warnings:\n") + err.right(4000);
    if (more)
        report += more();
    desktop.stop();
    [&] {
        QVERIFY2(ended, qPrintable(report));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(report));
    }();
    qInfo("%s", qPrintable(out.trimmed()));
    return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace tvl::test
