/*
 * Turns any file drag into a copy. filesToCopy gathers the local paths only when the source allows
 * copying, offerCopy accepts the hover as a copy when there are any, and answerDrop reports the
 * drop's outcome.
 */
#include "FileDrops.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace tvl::drops {

QStringList filesToCopy(const QDropEvent* d)
{
    QStringList paths;
    if (!(d->possibleActions() & Qt::CopyAction))
        return paths;
    for (const QUrl& u : d->mimeData()->urls())
        if (u.isLocalFile())
            paths << u.toLocalFile();
    return paths;
}

bool offerCopy(QDropEvent* d)
{
    if (filesToCopy(d).isEmpty())
        return false;
    d->setDropAction(Qt::CopyAction);
    d->accept();
    return true;
}

void answerDrop(QDropEvent* d, bool taken)
{
    if (taken) {
        d->setDropAction(Qt::CopyAction);
        d->accept();
    } else {
        d->setDropAction(Qt::IgnoreAction);
        d->ignore();
    }
}

} // namespace tvl::drops
