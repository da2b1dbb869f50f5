#pragma once

#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

class QHelpEngine;
class QLineEdit;
class QTabWidget;

namespace tvl {

// The help documents: "help/help documents.qhc" (collection) and "help/help documents.qch"
// (the pages) in the program folder, built from data/help at build time.
QString HelpFile();
QString HelpDocumentsFile();
// The namespace and virtual folder the pages live under.
QString HelpNamespace();
// "htmls/index" -> qthelp://<namespace>/doc/htmls/index.html
QUrl HelpTopicUrl(const QString& topic);

// Opens the help window at a page (topic: a page path without extension, "htmls/index"),
// with its contents beside it. owner may be null.
void ShowHelpTopic(QWidget* owner, const QString& topic);
// Opens the help window on its full-text search.
void ShowHelpSearch(QWidget* owner);

class HelpBrowser : public QTextBrowser {
    Q_OBJECT
public:
    HelpBrowser(QHelpEngine* engine, QWidget* parent);
    QVariant loadResource(int type, const QUrl& name) override;

private:
    QHelpEngine* m_engine;
};

// The help window: contents, index and full-text search beside the page.
class Frm_Help : public QWidget {
    Q_OBJECT
public:
    // The one help window, made on first use; nullptr when the help documents cannot be opened
    // (the reason in *error).
    static Frm_Help* instance(QString* error = nullptr);
    ~Frm_Help() override;

    void showTopic(const QString& topic);
    void showSearch();
    // Sizes and moves the window, before it shows, so that all of it is on the screen.
    void placeOnScreen();

    QHelpEngine* engine() const { return m_engine; }
    HelpBrowser* browser() const { return m_browser; }
    QTabWidget* tabs() const { return m_tabs; }

private:
    explicit Frm_Help(QHelpEngine* engine);
    void openUrl(const QUrl& url);

    QHelpEngine* m_engine;
    HelpBrowser* m_browser = nullptr;
    QTabWidget* m_tabs = nullptr;
    QLineEdit* m_indexFilter = nullptr;
};

} // namespace tvl
