#include "HintLabel.h"

#include <QFontMetrics>
#include <QPainter>

namespace tvl {

QString HintLabel::shownText() const
{
    const QString full = text();
    const QFontMetrics fm(font());
    const int room = contentsRect().width();
    if (fm.horizontalAdvance(full) <= room)
        return full;
    const QString ellipsis(QChar(0x2026));
    // Back to the last blank whose words still fit with the ellipsis after them.
    for (qsizetype cut = full.lastIndexOf(QLatin1Char(' ')); cut > 0;
         cut = full.lastIndexOf(QLatin1Char(' '), cut - 1)) {
        const QString head = full.left(cut).trimmed() + ellipsis;
        if (fm.horizontalAdvance(head) <= room)
            return head;
    }
    // Not even the first word fits: cut it, with the ellipsis all the same.
    return fm.elidedText(full, Qt::ElideRight, room);
}

QSize HintLabel::minimumSizeHint() const
{
    return QSize(0, QLabel::minimumSizeHint().height());
}

void HintLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    p.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, shownText());
}

} // namespace tvl
