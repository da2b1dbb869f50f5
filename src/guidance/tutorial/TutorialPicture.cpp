/*
 * Paints a fixed 640×480 landscape of sky, hills, a village and a lake, and offers a small badge
 * and an in-memory image encoder. DrawVillageLake paints in two passes: sky, hills and village
 * first, then lake mirrors a copy of that first pass in the water. One Dice instance is passed
 * through village, lake and grain in that order. Changing how many values any step draws therefore
 * changes everything drawn after it, while the same code always gives the same picture.
 * EncodePicture serializes an image with QImage::save into a byte array.
 */
#include "TutorialPicture.h"

#include <QBuffer>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace tvl {

namespace {

constexpr int kW = 640;
constexpr int kH = 480;
// The row where land ends and water begins: sky and hills fill down to it, and the lake fills from
// it to the bottom.
constexpr int kShore = 262;

// A small fixed generator: the picture is the same on every machine and every run.
struct Dice {
    // Each shift-and-xor step is invertible, so a nonzero state never becomes zero.
    quint32 s = 0x2545F491u;
    quint32 next()
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    // Inclusive at both ends and needs hi ≥ lo: in(22, 40) is 22 + next() % 19, and in(-8, 8)
    // spans 17 values.
    int in(int lo, int hi) { return lo + int(next() % quint32(hi - lo + 1)); }
};

void sky(QPainter& p)
{
    QLinearGradient g(0, 0, 0, kShore);
    g.setColorAt(0, QColor(92, 148, 214));
    g.setColorAt(1, QColor(214, 230, 244));
    p.fillRect(0, 0, kW, kShore, g);
    QRadialGradient glow(522, 78, 90);
    glow.setColorAt(0, QColor(255, 246, 200, 230));
    glow.setColorAt(1, QColor(255, 246, 200, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(QPointF(522, 78), 90, 90);
    p.setBrush(QColor(255, 236, 150));
    p.drawEllipse(QPointF(522, 78), 30, 30);
    p.setBrush(QColor(255, 255, 255, 190));
    // Overlapping translucent ellipses, two pairs, forming two clouds.
    for (const QRectF& r : {QRectF(60, 50, 120, 34), QRectF(110, 36, 90, 36), QRectF(300, 90, 150, 30),
                            QRectF(350, 76, 80, 32)})
        p.drawEllipse(r);
}

void hills(QPainter& p)
{
    QPainterPath far;
    far.moveTo(0, 200);
    far.cubicTo(120, 140, 220, 170, 330, 185);
    far.cubicTo(430, 150, 540, 160, 640, 190);
    far.lineTo(640, kShore);
    far.lineTo(0, kShore);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(112, 142, 128));
    p.drawPath(far);
    QPainterPath near;
    near.moveTo(0, 232);
    near.cubicTo(160, 214, 300, 236, 460, 228);
    near.cubicTo(540, 224, 600, 236, 640, 232);
    near.lineTo(640, kShore);
    near.lineTo(0, kShore);
    p.setBrush(QColor(86, 128, 72));
    p.drawPath(near);
}

void house(QPainter& p, int x, int w, int h, const QColor& wall, const QColor& roof)
{
    // The bottom of the walls. The roof rises 0.55 of the width, and windows come every 11 px
    // while they fit: at x 100 and width 30 that is two, at 104 and 115.
    const int base = 252;
    p.setPen(QPen(QColor(70, 60, 50), 1));
    p.setBrush(wall);
    p.drawRect(x, base - h, w, h);
    QPolygonF r;
    r << QPointF(x - 4, base - h) << QPointF(x + w / 2.0, base - h - w * 0.55)
      << QPointF(x + w + 4, base - h);
    p.setBrush(roof);
    p.drawPolygon(r);
    p.setBrush(QColor(250, 226, 130));
    for (int wx = x + 4; wx + 6 < x + w - 2; wx += 11)
        p.drawRect(wx, base - h + 5, 6, 6);
    p.setBrush(QColor(96, 62, 40));
    p.drawRect(x + w / 2 - 3, base - 10, 6, 10);
}

void church(QPainter& p, int x)
{
    const int base = 252;
    p.setPen(QPen(QColor(70, 60, 50), 1));
    p.setBrush(QColor(236, 232, 220));
    p.drawRect(x, base - 34, 48, 34);
    // The tower is 16 wide and 72 tall on the nave's right end, and its spire's tip is 104 above
    // the base.
    p.drawRect(x + 34, base - 72, 16, 72);
    QPolygonF spire;
    spire << QPointF(x + 32, base - 72) << QPointF(x + 42, base - 104) << QPointF(x + 52, base - 72);
    p.setBrush(QColor(74, 84, 104));
    p.drawPolygon(spire);
    QPolygonF roof;
    roof << QPointF(x - 3, base - 34) << QPointF(x + 18, base - 50) << QPointF(x + 36, base - 34);
    p.setBrush(QColor(150, 64, 48));
    p.drawPolygon(roof);
    p.setBrush(QColor(60, 60, 70));
    p.drawEllipse(QPointF(x + 42, base - 58), 4, 4);
}

void tree(QPainter& p, int x, int h, const QColor& leaf)
{
    // Four rows lower than the houses' base, so trees stand a little in front; the trunk is a
    // third of the height.
    const int base = 256;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(92, 64, 40));
    p.drawRect(x - 2, base - h / 3, 4, h / 3);
    p.setBrush(leaf);
    p.drawEllipse(QPointF(x, base - h * 0.62), h * 0.26, h * 0.36);
}

void village(QPainter& p, Dice& d)
{
    // Trees are drawn first so that the houses are painted over them.
    for (int x = 12; x < 628; x += d.in(22, 40))
        tree(p, x, d.in(26, 44), QColor(d.in(40, 70), d.in(90, 120), d.in(40, 60)));
    const QColor walls[] = {QColor(244, 232, 204), QColor(222, 186, 120), QColor(250, 250, 244),
                            QColor(206, 150, 110), QColor(236, 214, 170)};
    const QColor roofs[] = {QColor(170, 70, 50), QColor(128, 60, 48), QColor(96, 96, 110),
                            QColor(188, 96, 60)};
    // Nine houses from x 70; the church goes in before the fifth and takes 62 px. Wall colours
    // cycle through five and roof colours through four.
    int x = 70;
    for (int i = 0; i < 9; ++i) {
        if (i == 4) {
            church(p, x);
            x += 62;
        }
        const int w = d.in(26, 40);
        house(p, x, w, d.in(18, 30), walls[i % 5], roofs[i % 4]);
        x += w + d.in(8, 16);
    }
}

void lake(QPainter& p, const QImage& above, Dice& d)
{
    QLinearGradient g(0, kShore, 0, kH);
    g.setColorAt(0, QColor(78, 128, 170));
    g.setColorAt(1, QColor(28, 66, 112));
    p.fillRect(0, kShore, kW, kH - kShore, g);
    // The shore and the village mirrored in the water, fainter further out.
    const QImage mirrored = above.copy(0, 2 * kShore - kH, kW, kH - kShore).mirrored(false, true);
    p.setOpacity(0.42);
    p.drawImage(0, kShore, mirrored);
    p.setOpacity(1.0);
    p.setPen(QPen(QColor(196, 220, 236, 150), 1.2));
    for (int i = 0; i < 240; ++i) {
        const int y = d.in(kShore + 4, kH - 4);
        const int x = d.in(0, kW - 10);
        // Ripples grow longer further from the shore: near the bottom, at y 470, the length
        // reaches 4 + 20 + up to 8.
        const int len = 4 + (y - kShore) / 10 + d.in(0, 8);
        p.drawLine(x, y, x + len, y);
    }
    // A sailing boat.
    p.setPen(QPen(QColor(60, 40, 30), 1));
    p.setBrush(QColor(120, 70, 40));
    QPolygonF hull;
    hull << QPointF(372, 350) << QPointF(436, 350) << QPointF(426, 362) << QPointF(382, 362);
    p.drawPolygon(hull);
    p.drawLine(404, 350, 404, 296);
    p.setBrush(QColor(248, 244, 232));
    QPolygonF sail;
    sail << QPointF(406, 298) << QPointF(432, 346) << QPointF(406, 346);
    p.drawPolygon(sail);
    // Reeds in the foreground.
    p.setPen(QPen(QColor(70, 96, 44), 2));
    for (int i = 0; i < 60; ++i) {
        const int x = d.in(0, 150);
        // Each reed rises from the bottom edge, 30 to 90 px tall, leaning up to 8 px either way.
        p.drawLine(x, kH, x + d.in(-8, 8), kH - d.in(30, 90));
    }
}

// A little grain, as a photograph has: flat areas of a drawing would leave the stricter
// stegosystem settings hardly a pixel to use.
void grain(QImage& img, Dice& d)
{
    for (int y = 0; y < img.height(); ++y) {
        // The cast is valid because the image is 32 bits per pixel, as DrawVillageLake creates it.
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            // One draw per pixel: shifts of 0, 8 and 16 pick the red, green and blue offsets. Each
            // channel moves by (value % 7) - 3, within -3 to 3, and is clamped: 200 with a
            // remainder of 6 becomes 203.
            const quint32 r = d.next();
            auto jitter = [&](int v, int shift) { return qBound(0, v + int((r >> shift) % 7) - 3, 255); };
            line[x] = qRgb(jitter(qRed(line[x]), 0), jitter(qGreen(line[x]), 8), jitter(qBlue(line[x]), 16));
        }
    }
}

} // namespace

QImage DrawVillageLake()
{
    // No alpha. The sky and lake fills together cover every row, so no unset pixel reaches grain.
    QImage img(kW, kH, QImage::Format_RGB32);
    Dice d;
    {
        // The painter ends with its block, so the copy below sees the finished pixels and the
        // second painter is the only one on the image.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        sky(p);
        hills(p);
        village(p, d);
    }
    {
        const QImage above = img.copy();
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        lake(p, above, d);
    }
    // Runs last so that the water, the mirror image and the boat get grain too.
    grain(img, d);
    return img;
}

// Returns an empty array if saving fails; what quality means depends on the format.
QByteArray EncodePicture(const QImage& image, const char* format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format, quality))
        return QByteArray();
    return bytes;
}

QImage DrawLakeBadge()
{
    QImage img(64, 64, QImage::Format_ARGB32);
    // The fill leaves the corners outside the circle transparent.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(30, 60, 100), 3));
    p.setBrush(QColor(120, 180, 230));
    p.drawEllipse(QRectF(4, 4, 56, 56));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 250, 244));
    QPolygonF sail;
    sail << QPointF(32, 14) << QPointF(46, 40) << QPointF(32, 40);
    p.drawPolygon(sail);
    p.setBrush(QColor(120, 70, 40));
    QPolygonF hull;
    hull << QPointF(18, 42) << QPointF(48, 42) << QPointF(43, 49) << QPointF(23, 49);
    p.drawPolygon(hull);
    return img;
}

} // namespace tvl
