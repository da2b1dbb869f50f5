/*
 * Checks that HandOverQueue holds each enqueued path list until setReady(true), emits
 * openRequested in enqueue order, holds again after setReady(false), and never begins the next
 * hand-over while a slot is still running a nested event loop.
 */
#include "HandOverQueue.h"

#include <QSignalSpy>
#include <QTest>

using namespace tvl;

class TestHandOverQueue : public QObject {
    Q_OBJECT
private slots:
    void waitsUntilReadyAndKeepsOrder()
    {
        HandOverQueue q;
        QSignalSpy spy(&q, &HandOverQueue::openRequested);
        q.enqueue({QStringLiteral("/a.bmp")});
        q.enqueue({QStringLiteral("/b.bmp")});
        // Letting the event loop run gives a premature delivery the chance to show up.
        QTest::qWait(50);
        QCOMPARE(spy.size(), 0); // start-up not finished
        q.setReady(true);
        QTRY_COMPARE(spy.size(), 2);
        QCOMPARE(spy[0][0].toStringList(), QStringList{QStringLiteral("/a.bmp")});
        QCOMPARE(spy[1][0].toStringList(), QStringList{QStringLiteral("/b.bmp")});
        QCOMPARE(q.pendingCount(), 0);
    }

    void holdsDuringAnOperation()
    {
        HandOverQueue q;
        q.setReady(true);
        QSignalSpy spy(&q, &HandOverQueue::openRequested);
        q.setReady(false);
        q.enqueue({QStringLiteral("/c.tvls")});
        QTest::qWait(50);
        QCOMPARE(spy.size(), 0);
        q.setReady(true);
        QTRY_COMPARE(spy.size(), 1);
    }

    void oneAtATimeWhileAQuestionIsOpen()
    {
        // Opening a bitmap asks a question, which runs a nested event loop; the next hand-over
        // must not start inside it.
        HandOverQueue q;
        int depth = 0;
        int maxDepth = 0;
        QStringList opened;
        // Each slot call raises depth and runs a nested event loop with qWait, the way a modal
        // question would; a second delivery inside it would push depth to 2.
        connect(&q, &HandOverQueue::openRequested, this, [&](const QStringList& t) {
            ++depth;
            maxDepth = qMax(maxDepth, depth);
            opened << t.join(QLatin1Char('|'));
            QTest::qWait(60);
            --depth;
        });
        q.setReady(true);
        q.enqueue({QStringLiteral("1")});
        q.enqueue({QStringLiteral("2")});
        q.enqueue({QStringLiteral("3")});
        QTRY_COMPARE(opened.size(), 3);
        QCOMPARE(opened, (QStringList{"1", "2", "3"}));
        // A maximum depth of 1 shows each hand-over ended before the next began.
        QCOMPARE(maxDepth, 1);
    }
};

QTEST_GUILESS_MAIN(TestHandOverQueue)
#include "tst_handoverqueue.moc"
