/*
 * Queues file lists and emits them one per timer shot once ready. enqueue and setReady(true) call
 * schedule, which starts the 10 ms single-shot timer; deliver emits one list, then schedules the
 * next.
 */
#include "HandOverQueue.h"

namespace tvl {

HandOverQueue::HandOverQueue(QObject* parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &HandOverQueue::deliver);
}

void HandOverQueue::enqueue(const QStringList& paths)
{
    m_pending.enqueue(paths);
    schedule();
}

void HandOverQueue::setReady(bool ready)
{
    m_ready = ready;
    if (ready)
        schedule();
    else
        m_timer.stop();
}

QList<QStringList> HandOverQueue::takeAll()
{
    m_timer.stop();
    QList<QStringList> all(m_pending.cbegin(), m_pending.cend());
    m_pending.clear();
    return all;
}

void HandOverQueue::schedule()
{
    if (m_ready && !m_delivering && !m_pending.isEmpty() && !m_timer.isActive())
        m_timer.start();
}

void HandOverQueue::deliver()
{
    if (!m_ready || m_delivering || m_pending.isEmpty())
        return;
    m_delivering = true;
    // m_delivering blocks re-entry while a slot runs a nested event loop; the schedule after it
    // clears picks up the next list.
    emit openRequested(m_pending.dequeue());
    m_delivering = false;
    schedule();
}

} // namespace tvl
