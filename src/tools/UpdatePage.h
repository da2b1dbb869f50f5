#pragma once

#include <QString>

class QFont;
class QObject;
class QTextDocument;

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
    // Characters of one paragraph (what lies between two block boundaries; a line break does
    // not end one). The text layout walks and clears the glyph data of the whole paragraph for
    // every line it makes, and every change of script in it is a run that each line looks at
    // again, so a paragraph costs the square of its length: 128 K characters that change
    // script at every character took over a minute. A longer paragraph goes on in a new block
    // at its next place to break.
    int MaxParagraph = 2000;
    // Characters in a row without a place where a line may break. A word that fits no line is
    // measured again for every line it fills (an unbroken 140 K word took seconds). A longer
    // run gets an invisible break (U+200B, the zero-width space) after each this many.
    int MaxUnbrokenRun = 64;
    // List items of the page: each item finds its number by searching its list from the start,
    // and each item added to a list marks all its items changed, so one list costs the square
    // of its items (13,000 took eight seconds, 2,000 still a third of a second to build). Past
    // the last one the items are left out and their text goes on in the item before.
    int MaxListItems = 1000;
    // Text inside tables costs far more: a table lays its cells out several times to find the
    // widths of its columns, narrow columns make a line of nearly every character, and each
    // line looks again at the whole paragraph of its cell (2,000 cells of 60 characters that
    // change script took over ten seconds). So a paragraph in a table goes on in a new block
    // after fewer characters, and past a number of characters in the page's tables the page
    // ends, as past the last cell.
    int MaxCellParagraph = 64;
    int MaxTableText = 4000;
    // Blocks and forced line breaks of the page: each makes a line at least, and even short
    // lines cost their layout (16,000 one-word paragraphs or 30,000 line breaks took most of a
    // second). Past the last one the page ends.
    int MaxLines = 5000;
    // Width that margins and indents may take from a paragraph's column, in pixels: quotes,
    // lists and headings nested inside each other each take their share, and seven levels left
    // a column of one character a line (a paragraph of 2,000 characters then made 2,000 lines).
    // Indents past this are made smaller, nesting that deep is still shown by its first levels.
    int MaxMargins = 160;
};

// What the layout of a built document pays for, as measured on the document itself: the window
// lays it out only when each figure is within its limit (see BoundPageDocument).
struct PageFigures {
    int lines = 0;            // blocks and the line breaks inside them
    int longestParagraph = 0; // outside tables; a line break counts as a line of text
    int longestCellParagraph = 0;
    int longestRun = 0; // characters without a place to break
    int listItems = 0;
    int tableText = 0;       // characters inside tables
    qreal widestMargins = 0; // left and right margins, indents of a paragraph, in pixels
};
PageFigures MeasurePageDocument(const QTextDocument& doc);

// Bounds a document that Qt built from a page and has not laid out yet, by the document's own
// figures rather than by what the page's text predicts of them: a longer paragraph goes on in a
// new block at its next place to break, a longer run gets an invisible break, list items past
// the last one leave their list, deep margins and indents are made smaller, and past the last
// line, or past the page's share of text in tables, the page ends with a line that says so.
void BoundPageDocument(QTextDocument* doc, const PageLimits& limits = PageLimits());

// The document of a page (HTML, or plain text when plain), built in the given font and bounded,
// not yet laid out: the window lays it out once it is given to it.
QTextDocument* BuildPageDocument(const QString& page, bool plain, const QFont& font, QObject* parent,
                                 const PageLimits& limits = PageLimits());

// The page's HTML rewritten within the limits. Tags beyond a limit are left out and their text
// kept; scripts, styles, comments, images and unknown tags are dropped; every element that is
// opened is closed; long paragraphs and unbroken runs are broken up as above. A page cut at
// MaxOutput ends with a line that says so.
QString BoundedPageHtml(const QString& html, const PageLimits& limits = PageLimits());

// A plain-text page within the same length, still plain text, ending with the same line when cut;
// a line longer than MaxParagraph goes on in a new line at its next place to break, and
// unbroken runs get the same invisible breaks as in a page.
QString BoundedPlainPage(const QString& text, const PageLimits& limits = PageLimits());

} // namespace tvl
