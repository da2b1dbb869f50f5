#pragma once

#include "HintLabel.h"

#include <QFontMetrics>
#include <functional>
#include <QString>
#include <QTest>

namespace tvl::test {

// A hint wider than a window's status bar keeps its whole text but shows only the words that fit,
// then an ellipsis, and leaves the window's width alone. The window must be shown.
inline void verifyLongHintEndsAtAWholeWord(QWidget* window, const std::function<void(const QString&)>& setHint,
                                           QString hint = {})
{
    const int width = window->width();
    while (hint.size() < 600)
        hint += QStringLiteral(" Click to do something useful with the files in this list.");
    hint = hint.trimmed();
    setHint(hint);
    auto* panel = window->findChild<HintLabel*>();
    QVERIFY(panel);
    QCOMPARE(panel->text(), hint);
    const QString shown = panel->shownText();
    QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
    const QString head = shown.chopped(1);
    QVERIFY2(!head.isEmpty() && hint.startsWith(head) && hint.at(head.size()) == QLatin1Char(' '), qPrintable(shown));
    QVERIFY(QFontMetrics(panel->font()).horizontalAdvance(shown) <= panel->contentsRect().width());
    QCOMPARE(window->width(), width);
}

} // namespace tvl::test
