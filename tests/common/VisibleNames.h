#pragma once

#include <QString>
#include <QTest>

namespace tvl::test {

// Table rows (columns "name" and "shown") of file names as the program shows them in every
// message, box and list: a character that hides or turns the text round is written as its code,
// so a name cannot pose as another one. The last row puts a byte-order mark before markedName.
inline void addVisibleNameRows(const QString& markedName)
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << QStringLiteral("café 中.bmp") << QStringLiteral("café 中.bmp");
    QTest::newRow("right-to-left override")
        << QStringLiteral("photo\u202Egpj.bmp") << QStringLiteral("photo<U+202E>gpj.bmp");
    QTest::newRow("line break") << QStringLiteral("new\nline.bmp") << QStringLiteral("new<U+000A>line.bmp");
    QTest::newRow("byte-order mark") << QChar(0xFEFF) + markedName << QStringLiteral("<U+FEFF>") + markedName;
}

} // namespace tvl::test
