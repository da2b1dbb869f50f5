/*
 * Opens the shipped help collection through a Qt help engine and shows it in one shared window,
 * with contents, index and full-text search tabs beside a text browser. openEngine prepares a
 * per-user copy of the collection and makes sure it points at the shipped pages. instance builds
 * the window once around that engine, and the window then owns it. Every tab, the Home button and
 * each clicked link end in openUrl, which shows qthelp pages from the engine and hands other links
 * to the shell. ShowHelpTopic and ShowHelpSearch go through helpFor, which tells the user when the
 * help cannot open, attaches the window to its owner and then shows it placed on screen.
 */
#include "Frm_Help.h"

#include "AppPaths.h"
#include "Frm_cMsgBox.h"
#include "Prompter.h"
#include "Shell.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHelpContentWidget>
#include <QHelpEngine>
#include <QHelpIndexWidget>
#include <QHelpLink>
#include <QHelpSearchEngine>
#include <QHelpSearchQueryWidget>
#include <QHelpSearchResultWidget>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWindow>

namespace tvl {

namespace {

// QPointer turns null when the window is destroyed, so instance then builds a fresh window instead
// of returning a dangling pointer.
QPointer<Frm_Help> g_help;

QString userCollection() { return AppPaths::userFile(QStringLiteral("help/help documents.qhc")); }

// The shipped collection may sit in a read-only folder, while the help engine writes its
// settings and the search index beside the collection: it works on a per-user copy and
// points that copy at the shipped pages.
QHelpEngine* openEngine(QString* error)
{
    // Without the pages file no engine is made, and *error, when given, names the missing path.
    const QString docs = HelpDocumentsFile();
    if (!QFileInfo::exists(docs)) {
        if (error)
            *error = QStringLiteral("The help documents could not be found:\r\n%1").arg(docs);
        return nullptr;
    }
    const QString copy = userCollection();
    QDir().mkpath(QFileInfo(copy).absolutePath());
    const QFileInfo shipped(HelpFile());
    const QFileInfo mine(copy);
    // The copy is refreshed when it is missing or older than the shipped collection; it is removed
    // first because QFile::copy does not overwrite, and it is then made writable by its owner
    // because it may carry the shipped file's read-only permissions.
    if (shipped.exists() && (!mine.exists() || mine.lastModified() < shipped.lastModified())) {
        QFile::remove(copy);
        if (QFile::copy(shipped.absoluteFilePath(), copy))
            QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    }

    auto* engine = new QHelpEngine(copy);
    engine->setUsesFilterEngine(true);
    if (!engine->setupData()) {
        if (error)
            *error = QStringLiteral("The help documents could not be opened:\r\n%1").arg(engine->error());
        // No one else holds the engine on this path, so it is deleted here; the same holds for the
        // registration failure below.
        delete engine;
        return nullptr;
    }
    // The namespace is read from the pages file itself. When the copy registers it to another
    // file, it is re-registered to this one. Canonical paths are compared so that different
    // spellings of the same file count as equal; a registered file that no longer exists has an
    // empty canonical path and so is replaced.
    const QString ns = QHelpEngineCore::namespaceName(docs);
    const QString registered = engine->documentationFileName(ns);
    if (registered.isEmpty() || QFileInfo(registered).canonicalFilePath() != QFileInfo(docs).canonicalFilePath()) {
        if (!registered.isEmpty())
            engine->unregisterDocumentation(ns);
        if (!engine->registerDocumentation(docs)) {
            if (error)
                *error = QStringLiteral("The help documents could not be opened:\r\n%1").arg(engine->error());
            delete engine;
            return nullptr;
        }
    }
    return engine;
}

} // namespace

QString HelpFile() { return AppPaths::programFile(QStringLiteral("help/help documents.qhc")); }
QString HelpDocumentsFile() { return AppPaths::programFile(QStringLiteral("help/help documents.qch")); }
QString HelpNamespace() { return QStringLiteral("org.tarvelon.help"); }

// The topic goes into the path as given, below the virtual folder /doc/, with the namespace as the
// host.
QUrl HelpTopicUrl(const QString& topic)
{
    QUrl url;
    url.setScheme(QStringLiteral("qthelp"));
    url.setHost(HelpNamespace());
    url.setPath(QStringLiteral("/doc/") + topic + QStringLiteral(".html"));
    return url;
}

HelpBrowser::HelpBrowser(QHelpEngine* engine, QWidget* parent) : QTextBrowser(parent), m_engine(engine)
{
    setObjectName(QStringLiteral("HelpBrowser"));
    // Links are followed by the window: help pages here, anything else by the desktop.
    setOpenLinks(false);
}

// Pages and everything they reference under qthelp (images, style sheets) come from the engine's
// data; any other scheme falls back to the browser's own loading.
QVariant HelpBrowser::loadResource(int type, const QUrl& name)
{
    if (name.scheme() == QLatin1String("qthelp"))
        return m_engine->fileData(name);
    return QTextBrowser::loadResource(type, name);
}

Frm_Help* Frm_Help::instance(QString* error)
{
    if (!g_help) {
        QHelpEngine* engine = openEngine(error);
        if (!engine)
            return nullptr;
        g_help = new Frm_Help(engine);
    }
    return g_help;
}

// Reparenting the engine makes the window delete it; the contents, index and search widgets used
// below belong to this engine.
Frm_Help::Frm_Help(QHelpEngine* engine) : m_engine(engine)
{
    setObjectName(QStringLiteral("Frm_Help"));
    setWindowTitle(programTitle() + QStringLiteral(" Help"));
    setWindowFlag(Qt::Window);
    m_engine->setParent(this);

    m_browser = new HelpBrowser(m_engine, this);
    connect(m_browser, &QTextBrowser::anchorClicked, this, &Frm_Help::openUrl);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("Tabs"));

    QHelpContentWidget* contents = m_engine->contentWidget();
    connect(contents, &QHelpContentWidget::linkActivated, this, &Frm_Help::openUrl);
    m_tabs->addTab(contents, QStringLiteral("&Contents"));

    auto* indexPage = new QWidget;
    auto* indexLayout = new QVBoxLayout(indexPage);
    m_indexFilter = new QLineEdit(indexPage);
    m_indexFilter->setPlaceholderText(QStringLiteral("Type a keyword"));
    QHelpIndexWidget* index = m_engine->indexWidget();
    // The index narrows as the user types, and Return opens the highlighted keyword.
    connect(m_indexFilter, &QLineEdit::textChanged, index, [index](const QString& t) { index->filterIndices(t); });
    connect(m_indexFilter, &QLineEdit::returnPressed, index, &QHelpIndexWidget::activateCurrentItem);
    connect(index, &QHelpIndexWidget::documentActivated, this,
            [this](const QHelpLink& link, const QString&) { openUrl(link.url); });
    // When a keyword leads to several pages, the first one is shown.
    connect(index, &QHelpIndexWidget::documentsActivated, this,
            [this](const QList<QHelpLink>& links, const QString&) {
                if (!links.isEmpty())
                    openUrl(links.first().url);
            });
    indexLayout->addWidget(m_indexFilter);
    indexLayout->addWidget(index);
    m_tabs->addTab(indexPage, QStringLiteral("&Index"));

    auto* searchPage = new QWidget;
    auto* searchLayout = new QVBoxLayout(searchPage);
    QHelpSearchEngine* search = m_engine->searchEngine();
    QHelpSearchQueryWidget* query = search->queryWidget();
    QHelpSearchResultWidget* results = search->resultWidget();
    // The query widget only signals a search, so the lambda runs it with the typed input.
    connect(query, &QHelpSearchQueryWidget::search, search, [search, query] { search->search(query->searchInput()); });
    connect(results, &QHelpSearchResultWidget::requestShowLink, this, &Frm_Help::openUrl);
    searchLayout->addWidget(query);
    searchLayout->addWidget(results, 1);
    m_tabs->addTab(searchPage, QStringLiteral("&Search"));
    // The full-text index is built in the background; until then, search finds nothing.
    search->scheduleIndexDocumentation();

    auto* back = new QPushButton(style()->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("&Back"), this);
    auto* forward = new QPushButton(style()->standardIcon(QStyle::SP_ArrowForward), QStringLiteral("&Forward"), this);
    auto* home = new QPushButton(QStringLiteral("&Home"), this);
    connect(back, &QPushButton::clicked, m_browser, &QTextBrowser::backward);
    connect(forward, &QPushButton::clicked, m_browser, &QTextBrowser::forward);
    // Back and Forward follow the browser's history and start disabled because the history is
    // empty.
    connect(m_browser, &QTextBrowser::backwardAvailable, back, &QWidget::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, forward, &QWidget::setEnabled);
    connect(home, &QPushButton::clicked, this, [this] { openUrl(HelpTopicUrl(QStringLiteral("htmls/index"))); });
    back->setEnabled(false);
    forward->setEnabled(false);

    auto* bar = new QHBoxLayout;
    bar->addWidget(back);
    bar->addWidget(forward);
    bar->addWidget(home);
    bar->addStretch(1);

    auto* splitter = new QSplitter(this);
    splitter->addWidget(m_tabs);
    splitter->addWidget(m_browser);
    // Extra width goes to the page, not the tabs.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({240, 560});

    auto* root = new QVBoxLayout(this);
    root->addLayout(bar);
    root->addWidget(splitter, 1);
    resize(860, 600);
}

Frm_Help::~Frm_Help() = default;

// A qthelp page the engine cannot find shows a plain notice instead of a blank pane. A link
// without a scheme is resolved against the current page's address and opened again; any other
// scheme goes to the desktop through the shell.
void Frm_Help::openUrl(const QUrl& url)
{
    if (url.scheme() == QLatin1String("qthelp")) {
        const QUrl found = m_engine->findFile(url);
        if (found.isValid()) {
            m_browser->setSource(found);
        } else {
            m_browser->setPlainText(QStringLiteral("The page %1 is not part of the help documents.").arg(url.toString()));
        }
        return;
    }
    if (url.scheme().isEmpty()) {
        openUrl(m_browser->source().resolved(url));
        return;
    }
    shell().openUrl(url.toString());
}

// An already visible window keeps the place the user gave it. For example, on an 800x600 work area
// at the origin, 860x600 is cut to 784x560. With the frame that is 800x600, centred at (400,300),
// so it lands at (0,0). qMax pins the window to the left and top edges when the minimum size still
// exceeds the area, which keeps the title bar reachable.
void Frm_Help::placeOnScreen()
{
    if (isVisible())
        return;
    // On the owner's screen, or the one under the mouse, whole: a small screen gets a smaller
    // window rather than one whose edges (and title bar) are out of reach.
    const QWindow* owner = windowHandle() ? windowHandle()->transientParent() : nullptr;
    QScreen* screen = owner ? owner->screen() : QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The frame is not known before the first show; leave room for a usual one.
    const QSize frame(16, 40);
    resize(size().boundedTo(area.size() - frame).expandedTo(minimumSizeHint()));
    QRect want(QPoint(), size() + frame);
    want.moveCenter(owner ? owner->geometry().center() : area.center());
    want.moveLeft(qBound(area.left(), want.left(), qMax(area.left(), area.right() + 1 - want.width())));
    want.moveTop(qBound(area.top(), want.top(), qMax(area.top(), area.bottom() + 1 - want.height())));
    move(want.topLeft());
}

void Frm_Help::showTopic(const QString& topic)
{
    // Tab 0 is Contents, so the page shows with its place in the tree.
    m_tabs->setCurrentIndex(0);
    openUrl(HelpTopicUrl(topic));
    placeOnScreen();
    show();
    raise();
    activateWindow();
}

void Frm_Help::showSearch()
{
    // Tab 2 is Search. When no page has been shown yet, the start page fills the browser so it is
    // not left empty.
    m_tabs->setCurrentIndex(2);
    if (m_browser->source().isEmpty())
        openUrl(HelpTopicUrl(QStringLiteral("htmls/index")));
    placeOnScreen();
    show();
    raise();
    activateWindow();
    // Focus goes to the query so the user can type at once.
    m_engine->searchEngine()->queryWidget()->setFocus();
}

namespace {
// A failed open is reported to the user here, so callers only see nullptr. Only a hidden window is
// attached to the owner, so an open window keeps its current owner.
Frm_Help* helpFor(QWidget* owner)
{
    QString error;
    Frm_Help* help = Frm_Help::instance(&error);
    if (!help) {
        prompter().message(error, MsgIcon::Exclamation);
        return nullptr;
    }
    if (owner && !help->isVisible())
        attachToOwner(help, owner);
    return help;
}
} // namespace

void ShowHelpTopic(QWidget* owner, const QString& topic)
{
    if (Frm_Help* help = helpFor(owner))
        help->showTopic(topic);
}

void ShowHelpSearch(QWidget* owner)
{
    if (Frm_Help* help = helpFor(owner))
        help->showSearch();
}

} // namespace tvl
