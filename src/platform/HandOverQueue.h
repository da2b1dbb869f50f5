#pragma once

#include <QObject>
#include <QQueue>
#include <QStringList>
#include <QTimer>

namespace tvl {

// Hand-overs from later starts wait here until the window can open them: not before its
// start-up has finished, never under a running operation, and one at a time even when opening
// one of them asks a question (which lets events through). None is lost or replaced by the next.
class HandOverQueue : public QObject {
    Q_OBJECT
public:
    explicit HandOverQueue(QObject* parent = nullptr);

    void enqueue(const QStringList& paths);
    // The window calls this with false while an operation runs and with true when it may open
    // files again. The queue starts not ready.
    void setReady(bool ready);
    bool isReady() const { return m_ready; }
    int pendingCount() const { return int(m_pending.size()); }
    // Every hand-over still waiting, in order; the queue is empty afterwards.
    QList<QStringList> takeAll();

signals:
    // Delivered from the event loop, 10 ms after the paths arrived or the window became ready.
    void openRequested(const QStringList& paths);

private:
    void schedule();
    void deliver();

    QQueue<QStringList> m_pending;
    QTimer m_timer;
    bool m_ready = false;
    bool m_delivering = false;
};

} // namespace tvl
