/*
 * Lays message text out to a pixel width and works out that width from the screen a box appears
 * on; WidgetPrompter passes MessageLineLimit's result as FitMessageLines's maxWidth.
 */
#include "MessageText.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QWidget>

#include <algorithm>

namespace tvl {

namespace {

// What a box adds around its text: the icon column, the margins and the frame.
constexpr int kBoxAround = 140;
// The floor of the limit, so that a narrow screen still leaves room for a readable line.
constexpr int kSmallestLimit = 240;

QString fitWord(const QString& word, const QFontMetrics& fm, int maxWidth)
{
    if (fm.horizontalAdvance(word) <= maxWidth)
        return word;
    return fm.elidedText(word, Qt::ElideMiddle, maxWidth);
}

} // namespace

QString FitMessageLines(const QString& text, const QFontMetrics& fm, int maxWidth)
{
    QStringList out;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (fm.horizontalAdvance(line) <= maxWidth) {
            out << line;
            continue;
        }
        QString current;
        for (const QString& rawWord : line.split(QLatin1Char(' '))) {
            const QString word = fitWord(rawWord, fm, maxWidth);
            const QString joined = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
            // A word always starts an empty line, so every line that is emitted holds at least one
            // word.
            if (current.isEmpty() || fm.horizontalAdvance(joined) <= maxWidth) {
                current = joined;
                continue;
            }
            out << current;
            current = word;
        }
        out << current;
    }
    return out.join(QLatin1Char('\n'));
}

int MessageLineLimit(const QWidget* near)
{
    QScreen* screen = near ? near->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const int available = screen ? screen->availableGeometry().width() : 1024;
    // Example: 1920 pixels available gives 1920 * 3 / 4 - 140 = 1300; 400 pixels gives 300 - 140 =
    // 160, which is raised to 240.
    return std::max(kSmallestLimit, available * 3 / 4 - kBoxAround);
}

} // namespace tvl
