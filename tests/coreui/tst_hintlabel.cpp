#include "HintLabel.h"

#include <QFontMetrics>
#include <QTest>

using namespace tvl;

class TestHintLabel : public QObject {
    Q_OBJECT
private slots:
    // The label is made as wide as the text "room" measures, so the rows hold whatever font the
    // platform gives.
    void shownText_data()
    {
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("room");
        QTest::addColumn<QString>("shown");
        const QString cut = QStringLiteral("Open the") + QChar(0x2026);
        QTest::newRow("fits") << "Open a Session" << "Open a Session" << "Open a Session";
        QTest::newRow("cut at a blank") << "Open the Session file named here" << cut << cut;
        QTest::newRow("one long word") << "WWWWWWWWWWWWWWWWWWWWWWWW"
                                       << "WWWWW" << QString();
        QTest::newRow("empty") << QString() << "WW" << QString();
    }
    void shownText()
    {
        QFETCH(QString, hint);
        QFETCH(QString, room);
        QFETCH(QString, shown);
        HintLabel l;
        l.setContentsMargins(0, 0, 0, 0);
        const QFontMetrics fm(l.font());
        l.resize(fm.horizontalAdvance(room) + 1, 20);
        l.setText(hint);
        const QString got = l.shownText();
        QVERIFY(fm.horizontalAdvance(got) <= l.contentsRect().width() || got == hint);
        if (!shown.isNull()) {
            QCOMPARE(got, shown);
        } else if (!hint.isEmpty()) {
            // A single word wider than the room is cut inside it, never shown whole.
            QVERIFY2(got.endsWith(QChar(0x2026)) && got.size() < hint.size(), qPrintable(got));
        }
        QCOMPARE(l.text(), hint);
        QCOMPARE(l.minimumSizeHint().width(), 0);
    }
};

QTEST_MAIN(TestHintLabel)
#include "tst_hintlabel.moc"
