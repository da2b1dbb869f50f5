#pragma once

#include <QString>

// The update page comes from the network and is laid out on the window thread, where a page
// made to be slow or deep (tables in tables, thousands of columns, endless nesting) would freeze
// or crash the whole program. Before it is shown it is rewritten into a small, strictly bounded
// kind of HTML: known tags only, a few harmless attributes, limited nesting, table cells, table
// grids and length. What an ordinary page says (headings, paragraphs, lists, links, simple tables) stays.

namespace tvl {

struct PageLimits {
    int MaxDepth = 24;                // elements open inside each other
    int MaxTableDepth = 3;            // tables inside tables
    int MaxCells = 2000;              // table rows and cells in the whole page
    int MaxSpan = 16;                 // colspan and rowspan
    // Places of the tables' grids (rows times columns, summed over the page's tables; a nested
    // table's count twice for each table around it), which is what their layout costs: a row is
    // as wide as its table, and spans push cells aside.
    qint64 MaxGridArea = 4000;
    qsizetype MaxOutput = 128 * 1024; // characters of the rewritten page
};

// The page's HTML rewritten within the limits. Tags beyond a limit are left out and their text
// kept; scripts, styles, comments, images and unknown tags are dropped; every element that is
// opened is closed. A page cut at MaxOutput ends with a line that says so.
QString BoundedPageHtml(const QString& html, const PageLimits& limits = PageLimits());

// A plain-text page within the same length, still plain text, ending with the same line when cut.
QString BoundedPlainPage(const QString& text, const PageLimits& limits = PageLimits());

} // namespace tvl
