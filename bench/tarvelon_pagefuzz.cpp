// Random update pages, made of the shapes that cost the window's layout the most, each built and
// bounded as the Update Check window builds it, then laid out at the window's width. Every
// built document's own figures are checked against the page limits, and the slowest page is
// reported.
//
//   tarvelon-pagefuzz [seconds] [seed]      (QT_QPA_PLATFORM=offscreen when there is no display)
//
// Prints one line a minute, a line for each page slower than all before it (kept as
// pagefuzz-slowest.html), and a summary; exits 1 when a bound was broken, and writes the page
// that broke it to pagefuzz-failure-<run>.html in the current folder.

#include "UpdatePage.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QRandomGenerator>
#include <QTextDocument>

#include <cstdio>

using namespace tvl;

namespace {

// Builds random page text from a generator seeded once, so the same seed gives the same sequence
// of pages. page() is the only public call, and each call carries the sequence on.
class PageMaker {
public:
    explicit PageMaker(quint32 seed) : m_random(seed) {}

    QString page()
    {
        QString out;
        // One page in four aims at 4000 characters, and the rest at a length from 20000 up to but
        // not including 400000. The loop stops only once the length reaches the target, so a page
        // can run past it by one whole piece, which may be tens of thousands of characters.
        const int target = pick(4) == 0 ? 4000 : int(m_random.bounded(20000, 400000));
        while (out.size() < target)
            out += piece();
        return out;
    }

private:
    // Returns a value from 0 to n - 1, so n must be at least 1.
    int pick(int n) { return int(m_random.bounded(n)); }

    // Picks one entry of the list for the whole call, then draws length characters from that entry
    // alone, so a single run never mixes two entries.
    QString text(int length)
    {
        static const QStringList alphabets = {
            QStringLiteral("abcdefghij"),
            QStringLiteral("\u0628\u062a\u062b\u062c"),
            QStringLiteral("\u05d0\u05d1\u05d2"),
            QStringLiteral("\u0915\u093f\u094d\u0937"),
            QStringLiteral("\u4e00\u4e8c\u4e09"),
            QStringLiteral("e\u0301\u0302\u0303"),
            QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"),
            QStringLiteral("\u202E\u202D\u2066"),
            QStringLiteral("\u00a0"),
            QStringLiteral(" "),
            QStringLiteral("\u0e01\u0e32\u0e23"),
        };
        const QString& a = alphabets.at(pick(int(alphabets.size())));
        QString t;
        for (int i = 0; i < length; ++i)
            t += a.at(pick(int(a.size())));
        // A surrogate half alone is not text a page can hold.
        if (!t.isEmpty() && t.back().isHighSurrogate())
            t.chop(1);
        return t;
    }

    QString reference()
    {
        // References, some of them malformed or out of range, are picked whole; a piece may repeat
        // one of them up to 3000 times.
        static const QStringList refs = {
            QStringLiteral("&#99999999999999999999;"),
            QStringLiteral("&#;"),
            QStringLiteral("&UnknownName;"),
            QStringLiteral("&#8233;"),
            QStringLiteral("&#x2029;"),
            QStringLiteral("&#8232;"),
            QStringLiteral("&#10;"),
            QStringLiteral("&#13;"),
            QStringLiteral("&amp;"),
            QStringLiteral("&nbsp;"),
            QStringLiteral("&#x200B;"),
            QStringLiteral("&lt;"),
            QStringLiteral("&#x1F600;"),
            QStringLiteral("&#0;"),
            QStringLiteral("&"),
        };
        return refs.at(pick(int(refs.size())));
    }

    QString tag()
    {
        static const QStringList tags = {
            QStringLiteral("address"), QStringLiteral("blockquote"), QStringLiteral("h1"),
            QStringLiteral("p"),       QStringLiteral("div"),        QStringLiteral("pre"),
            QStringLiteral("ul"),      QStringLiteral("ol"),         QStringLiteral("li"),
            QStringLiteral("dl"),      QStringLiteral("dt"),         QStringLiteral("dd"),
            QStringLiteral("table"),   QStringLiteral("tr"),         QStringLiteral("td"),
            QStringLiteral("th"),      QStringLiteral("b"),          QStringLiteral("nobr"),
            QStringLiteral("a"),       QStringLiteral("center"),     QStringLiteral("br"),
            QStringLiteral("hr"),      QStringLiteral("span"),       QStringLiteral("font"),
            QStringLiteral("caption"), QStringLiteral("xyz"),        QStringLiteral("big"),
            QStringLiteral("code"),
        };
        const QString& name = tags.at(pick(int(tags.size())));
        // One tag in six is a closing tag, one in six an opening tag with colspan and rowspan each
        // from 0 to 19, and four in six a bare opening tag, whatever the element is.
        switch (pick(6)) {
        case 0:
            return QStringLiteral("</") + name + QLatin1Char('>');
        case 1:
            return QStringLiteral("<%1 colspan=%2 rowspan=%3>").arg(name).arg(pick(20)).arg(pick(20));
        default:
            return QLatin1Char('<') + name + QLatin1Char('>');
        }
    }

    QString piece()
    {
        // Twelve shapes, each about equally likely. The nested picks make long repeats rarer than
        // short ones: in case 0 a tag repeats up to 200 times one time in four, and otherwise up
        // to 8 times.
        switch (pick(12)) {
        case 0:
            return tag().repeated(1 + pick(pick(4) == 0 ? 200 : 8));
        case 1:
            return reference().repeated(1 + pick(pick(3) == 0 ? 3000 : 20));
        case 2: {
            static const QStringList separators = {QStringLiteral("\u2028"), QStringLiteral("\u2029"),
                                                   QStringLiteral("\r"),     QStringLiteral("\n"),
                                                   QStringLiteral("\r\n"),   QStringLiteral("\u0085")};
            return separators.at(pick(int(separators.size()))).repeated(1 + pick(2000));
        }
        case 3:
            // One time in four this is a single run of up to 20000 characters, and otherwise up to
            // 300.
            return text(1 + pick(pick(4) == 0 ? 20000 : 300));
        case 4:
            return (text(1 + pick(60)) + QLatin1Char(' ')).repeated(1 + pick(500));
        case 5:
            // A table is opened inside pre and left unclosed, and then pre is closed while the
            // table is still open.
            return QStringLiteral("<pre>") + text(pick(3000)) + reference() + text(pick(100)) +
                   QStringLiteral("<table><tr><td>") + text(pick(1000)) + QStringLiteral("</pre>");
        case 6:
            // Up to twelve nested blockquote levels, followed by an unclosed h1 holding 1998
            // characters.
            return QStringLiteral("<blockquote>").repeated(1 + pick(12)) + QStringLiteral("<h1>") +
                   text(1998) + QStringLiteral("<address></address>");
        case 7:
            return QStringLiteral("<ul><li>").repeated(1 + pick(200)) + text(pick(100));
        case 8:
            return QStringLiteral("<table><tr><td>").repeated(1 + pick(50)) + text(pick(900));
        case 9:
            return QStringLiteral("</div>") + text(pick(3000));
        case 10:
            return (QStringLiteral("<li>") + text(1 + pick(8))).repeated(1 + pick(3000));
        default:
            return (QStringLiteral("<td>") + text(pick(80)) + reference()).repeated(1 + pick(400));
        }
    }

    QRandomGenerator m_random;
};

// What each figure may reach: a paragraph or run goes on past its bound until its next place to
// break, a run at most as far again while characters join the one before.
QStringList brokenBounds(const PageFigures& f, const PageLimits& l)
{
    // The slack a paragraph may run past its limit: twice the unbroken-run limit, plus 64, plus 1.
    // With a MaxUnbrokenRun of 100 that is 265 characters past MaxParagraph.
    const int over = 2 * l.MaxUnbrokenRun + 64 + 1;
    QStringList broken;
    const auto check = [&broken](const char* what, qint64 value, qint64 limit) {
        if (value > limit)
            broken << QStringLiteral("%1 %2 > %3").arg(QLatin1String(what)).arg(value).arg(limit);
    };
    check("lines", f.lines, l.MaxLines + 1); // and the line that says the page was cut
    check("paragraph", f.longestParagraph, l.MaxParagraph + over);
    check("cell paragraph", f.longestCellParagraph, l.MaxCellParagraph + over);
    // A run may reach twice its limit plus one, for example 201 for a limit of 100.
    check("run", f.longestRun, 2 * l.MaxUnbrokenRun + 1);
    check("list items", f.listItems, l.MaxListItems);
    check("table text", f.tableText, l.MaxTableText);
    check("margins", qint64(f.widestMargins), l.MaxMargins);
    return broken;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // With --page FILE only that one page is timed and checked. The program exits 0 whatever
    // bounds the page breaks, and the random run below is skipped.
    if (args.size() > 2 && args.at(1) == QLatin1String("--page")) {
        // One page from a file, its time taken apart: built, bounded, laid out.
        QFile in(args.at(2));
        if (!in.open(QIODevice::ReadOnly))
            return 2;
        const QString page = QString::fromUtf8(in.readAll());
        QElapsedTimer clock;
        clock.start();
        QTextDocument doc;
        doc.setDefaultFont(QApplication::font());
        // Built and bounded as two separately timed steps, where the loop below does both in one
        // BuildPageDocument call.
        doc.setHtml(BoundedPageHtml(page));
        const qint64 built = clock.restart();
        BoundPageDocument(&doc);
        const qint64 bounded = clock.restart();
        doc.setTextWidth(600);
        // The size is asked for only so that the layout at width 600 is done before the clock is
        // read.
        doc.documentLayout()->documentSize();
        const PageFigures f = MeasurePageDocument(doc);
        std::printf("built %lld ms, bounded %lld ms, laid out %lld ms, %d blocks; %s\n", built, bounded,
                    clock.elapsed(), doc.blockCount(),
                    qPrintable(brokenBounds(f, PageLimits()).join(QStringLiteral(", "))));
        return 0;
    }
    // A missing first argument gives 60 seconds and a non-numeric one gives 0, in which case no
    // page is made. A given seed makes the run repeatable; otherwise one is drawn and printed on
    // the next line.
    const int seconds = args.size() > 1 ? args.at(1).toInt() : 60;
    const quint32 seed = args.size() > 2 ? args.at(2).toUInt() : QRandomGenerator::global()->generate();
    std::printf("seed %u, %d s\n", seed, seconds);
    PageMaker maker(seed);
    const PageLimits limits;
    const QFont font = QApplication::font();
    QElapsedTimer total;
    total.start();
    qint64 runs = 0;
    qint64 worstMs = 0;
    qint64 worstRun = -1;
    int failures = 0;
    qint64 nextReport = 60000;
    // The time is checked before each page, so a run can end up to one page's time past its
    // seconds.
    while (total.elapsed() < qint64(seconds) * 1000) {
        const QString page = maker.page();
        QElapsedTimer clock;
        // The clock spans building, measuring and layout, but not the deletion or the file writes
        // below. Every tenth run (9, 19, and so on) passes true as BuildPageDocument's second
        // argument, and the others pass false.
        clock.start();
        // As the window does: built and bounded, then laid out at the window's width.
        QTextDocument* doc = BuildPageDocument(page, runs % 10 == 9, font, nullptr, limits);
        // Figures are measured on the document as built and bounded, before it is laid out at
        // width 600.
        const PageFigures figures = MeasurePageDocument(*doc);
        doc->setTextWidth(600);
        doc->documentLayout()->documentSize();
        const qint64 ms = clock.elapsed();
        delete doc;
        // Because worstMs starts at 0, a page that takes under a millisecond is never reported.
        // Each new slowest page overwrites the file kept before it.
        if (ms > worstMs) {
            worstMs = ms;
            worstRun = runs;
            // Kept for a closer look: the slowest page so far and its figures.
            QFile out(QStringLiteral("pagefuzz-slowest.html"));
            if (out.open(QIODevice::WriteOnly))
                out.write(page.toUtf8());
            std::printf(
                "run %lld: %lld ms, %lld characters; lines %d, paragraph %d, cell paragraph %d, run %d, "
                "list items %d, table text %d, margins %.0f\n",
                runs, ms, qint64(page.size()), figures.lines, figures.longestParagraph,
                figures.longestCellParagraph, figures.longestRun, figures.listItems, figures.tableText,
                figures.widestMargins);
            std::fflush(stdout);
        }
        const QStringList broken = brokenBounds(figures, limits);
        if (!broken.isEmpty()) {
            ++failures;
            // Named by run number, so each failing page keeps its own file.
            const QString name = QStringLiteral("pagefuzz-failure-%1.html").arg(runs);
            QFile out(name);
            if (out.open(QIODevice::WriteOnly))
                out.write(page.toUtf8());
            std::printf("run %lld: %s (page in %s)\n", runs, qPrintable(broken.join(QStringLiteral(", "))),
                        qPrintable(name));
        }
        ++runs;
        // Checked once per page, and nextReport moves on by only one minute each time. After a
        // page longer than a minute, the following pages each print a report until nextReport
        // catches up.
        if (total.elapsed() >= nextReport) {
            std::printf("%lld s: %lld runs, worst page %lld ms (run %lld), %d broken\n",
                        total.elapsed() / 1000, runs, worstMs, worstRun, failures);
            std::fflush(stdout);
            nextReport += 60000;
        }
    }
    std::printf("done: %lld runs in %lld s, worst page %lld ms (run %lld), %d broken\n", runs,
                total.elapsed() / 1000, worstMs, worstRun, failures);
    // The exit status is 1 when any page broke a bound, whatever the timings were.
    return failures == 0 ? 0 : 1;
}
