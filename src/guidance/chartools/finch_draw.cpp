// Draws the frames of Finch, the program's own assistant character, and writes them with the
// manifest into a folder (assets/characters/Finch). Run by hand after a change to the drawing;
// the build packs the folder into Finch.tva.

#include "AgentSpeech.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>
#include <QtEndian>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// Side of every frame in pixels. All coordinates below assume this 128 grid, with the bird centred
// on x 64 and its feet near y 120.
constexpr int S = 128;

// Extra object drawn beside or in front of the bird. Pad is the pencil's page with all four lines
// written and no pencil.
enum class Prop { None, Bulb, Gear, Book, Pencil, Question, Sparkle, Dots, Pad };

// Every setting for one frame. A default-constructed Pose is the rest pose, and each animation
// changes only the fields it needs.
struct Pose {
    double dy = 0;      // hop, pixels (negative: up)
    double squash = 1;  // vertical scale of the body
    double scale = 1;   // whole bird (show / hide)
    double tilt = 0;    // head tilt, degrees
    double lookX = 0;   // pupils, -1 left .. 1 right
    double lookY = 0;   // pupils, -1 up .. 1 down
    double blink = 0;   // 0 open .. 1 closed
    bool happy = false; // eyes as arcs
    double beak = 0;    // 0 closed .. 1 open
    double wingL = 0;   // degrees the left wing is raised
    double wingR = 0;
    Prop prop = Prop::None;
    // Its meaning depends on prop: size factor for Bulb, degrees for Gear, line count plus
    // progress for Pencil, dot count for Dots, and pulse phase for Sparkle.
    double propT = 0; // the prop's own phase (gear angle, dots, pencil position)
};

const QColor kBack(96, 112, 62);    // olive back and head
const QColor kBreast(236, 122, 52); // orange breast
const QColor kBelly(250, 236, 200);
const QColor kWing(58, 52, 44);
const QColor kBar(245, 240, 225);
const QColor kBeak(240, 180, 120);
const QColor kLine(40, 34, 28);

// Draws one wing from a shoulder at x 64±24, y 76. sx mirrors the path and the rotation, so a
// positive raise lifts either wing outward on its own side.
void wing(QPainter& p, bool left, double raise)
{
    p.save();
    const double sx = left ? -1 : 1;
    p.translate(64 + sx * 24, 76);
    p.rotate(-sx * raise);
    QPainterPath w;
    w.moveTo(0, -10);
    w.cubicTo(sx * 20, -8, sx * 26, 14, sx * 14, 30);
    w.cubicTo(sx * 6, 24, sx * -2, 10, 0, -10);
    p.setBrush(kWing);
    p.setPen(QPen(kLine, 1.5));
    p.drawPath(w);
    p.setPen(QPen(kBar, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(sx * 5, 6), QPointF(sx * 17, 10));
    p.drawLine(QPointF(sx * 6, 14), QPointF(sx * 16, 19));
    p.restore();
}

// Called inside the head transform, so the eyes tilt with the head. y is fixed at 40 and x chooses
// the left or right eye.
void eye(QPainter& p, double x, const Pose& s)
{
    const double y = 40;
    if (s.happy) {
        p.setPen(QPen(kLine, 2.5, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt arc angles run anticlockwise from three o'clock in sixteenths of a degree, so 20° to
        // 160° gives an upward arch.
        p.drawArc(QRectF(x - 6, y - 3, 12, 10), 20 * 16, 140 * 16);
        return;
    }
    const double open = 1 - s.blink;
    p.setPen(QPen(kLine, 1.2));
    p.setBrush(Qt::white);
    // The vertical radius is never less than 0.08 of full size, so a fully closed eye still shows
    // as a thin line instead of vanishing.
    p.drawEllipse(QPointF(x, y), 7, 7 * std::max(open, 0.08));
    // The pupil and its highlight are hidden once the eye is less than 30% open. The pupil moves
    // up to 3 pixels per unit of lookX or lookY.
    if (open > 0.3) {
        p.setPen(Qt::NoPen);
        p.setBrush(kLine);
        p.drawEllipse(QPointF(x + s.lookX * 3, y + s.lookY * 3), 3.6, 3.6 * open);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(x + s.lookX * 3 + 1.2, y + s.lookY * 3 - 1.3), 1.1, 1.1);
    }
}

// Called after the transform is reset, so props are placed in frame coordinates and do not hop,
// shrink or tilt with the bird.
void prop(QPainter& p, const Pose& s)
{
    p.setRenderHint(QPainter::Antialiasing);
    switch (s.prop) {
    case Prop::None:
        return;
    case Prop::Bulb: {
        p.setPen(QPen(kLine, 1.5));
        p.setBrush(QColor(255, 236, 90));
        // The bulb and its base grow with propT, and the five rays appear only once propT reaches
        // 1.
        p.drawEllipse(QPointF(104, 18), 10 * s.propT, 11 * s.propT);
        p.setBrush(QColor(150, 150, 150));
        p.drawRect(QRectF(100, 28, 8 * s.propT, 5 * s.propT));
        if (s.propT >= 1) {
            p.setPen(QPen(QColor(250, 200, 40), 2));
            for (int k = 0; k < 5; ++k) {
                // Ray angles run from 200° to 340°. With y pointing down those sines are negative,
                // so the rays fan out above the bulb, between radius 14 and 19.
                const double a = (200 + k * 35) * M_PI / 180;
                p.drawLine(QPointF(104 + 14 * std::cos(a), 18 + 14 * std::sin(a)),
                           QPointF(104 + 19 * std::cos(a), 18 + 19 * std::sin(a)));
            }
        }
        return;
    }
    case Prop::Gear: {
        p.save();
        p.translate(106, 24);
        p.rotate(s.propT);
        p.setPen(QPen(kLine, 1.2));
        p.setBrush(QColor(160, 170, 185));
        QPainterPath g;
        // Each tooth is drawn at the top and the painter then turns 45°, which gives eight teeth;
        // the body circle drawn afterwards covers their inner ends.
        for (int k = 0; k < 8; ++k) {
            p.drawRect(QRectF(-3, -15, 6, 6));
            p.rotate(45);
        }
        p.drawEllipse(QPointF(0, 0), 10, 10);
        p.setBrush(QColor(230, 230, 235));
        p.drawEllipse(QPointF(0, 0), 3.5, 3.5);
        p.restore();
        return;
    }
    case Prop::Book: {
        p.setPen(QPen(kLine, 1.5));
        p.setBrush(QColor(170, 40, 40));
        p.drawRect(QRectF(40, 78, 48, 30));
        p.setBrush(QColor(252, 250, 240));
        p.drawRect(QRectF(43, 80, 20, 26));
        p.drawRect(QRectF(65, 80, 20, 26));
        p.setPen(QPen(QColor(120, 120, 120), 1));
        for (int k = 0; k < 5; ++k) {
            p.drawLine(QPointF(46, 85 + k * 4), QPointF(60, 85 + k * 4));
            p.drawLine(QPointF(68, 85 + k * 4), QPointF(82, 85 + k * 4));
        }
        return;
    }
    case Prop::Pad:
    case Prop::Pencil: {
        p.setPen(QPen(kLine, 1.5));
        p.setBrush(QColor(252, 250, 240));
        p.drawRect(QRectF(38, 84, 46, 28));
        p.setPen(QPen(QColor(70, 90, 160), 1.4));
        // Pencil writes int(propT) finished lines, and every second line is 8 pixels shorter. The
        // pencil tip moves along row int(propT) by the fractional part: propT 1.995 gives one line
        // and a tip at x ≈ 73.9, y 95.
        const int lines = s.prop == Prop::Pencil ? int(s.propT) : 4;
        for (int k = 0; k < lines; ++k)
            p.drawLine(QPointF(42, 90 + k * 5), QPointF(42 + 34 - (k % 2) * 8, 90 + k * 5));
        if (s.prop == Prop::Pencil) {
            const double px = 44 + std::fmod(s.propT, 1.0) * 30;
            const double py = 90 + int(s.propT) * 5;
            p.setPen(QPen(kLine, 1.2));
            p.setBrush(QColor(250, 200, 60));
            QPolygonF pen;
            pen << QPointF(px, py) << QPointF(px + 4, py - 4) << QPointF(px + 18, py - 18)
                << QPointF(px + 14, py - 22) << QPointF(px, py - 8) << QPointF(px - 1, py - 1);
            p.drawPolygon(pen);
        }
        return;
    }
    case Prop::Question: {
        QFont f(QStringLiteral("DejaVu Sans"), 26, QFont::Bold);
        p.setFont(f);
        p.setPen(QColor(60, 90, 200));
        p.drawText(QRectF(88, 0, 36, 44), Qt::AlignCenter, QStringLiteral("?"));
        return;
    }
    case Prop::Sparkle: {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 215, 60));
        const QPointF at[] = {{18, 22}, {108, 16}, {112, 52}, {14, 58}};
        for (int k = 0; k < 4; ++k) {
            // Each of the four stars pulses between radius 3 and 6. The "+ k" offsets their phase
            // so they never peak together.
            const double r = 3 + 3 * std::fabs(std::sin(s.propT * M_PI + k));
            QPolygonF star;
            for (int i = 0; i < 8; ++i) {
                const double a = i * M_PI / 4;
                // The eight points alternate between the full radius and 35% of it, which gives a
                // four-pointed star.
                const double rr = i % 2 ? r * 0.35 : r;
                star << at[k] + QPointF(rr * std::cos(a), rr * std::sin(a));
            }
            p.drawPolygon(star);
        }
        return;
    }
    case Prop::Dots: {
        p.setPen(QPen(kLine, 1.2));
        p.setBrush(Qt::white);
        // Each further dot sits 9 pixels right and 8 pixels higher and is 1.5 larger than the one
        // before it, like a rising thought trail.
        const int n = int(s.propT);
        for (int k = 0; k < n; ++k)
            p.drawEllipse(QPointF(92 + k * 9, 26 - k * 8), 3 + k * 1.5, 3 + k * 1.5);
        return;
    }
    }
}

QImage draw(const Pose& s)
{
    QImage img(S, S, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Scales about (64, 120), near the feet, so Show and Hide shrink the bird toward the ground.
    // It then shifts the bird by dy.
    p.translate(64, 120);
    p.scale(s.scale, s.scale);
    p.translate(-64, -120 + s.dy);

    // Shadow and legs.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 50));
    // Subtracting dy cancels the shift applied above, so the shadow stays on the ground while the
    // bird hops.
    p.drawEllipse(QPointF(64, 122 - s.dy), 26, 4);
    p.setPen(QPen(QColor(150, 100, 70), 3, Qt::SolidLine, Qt::RoundCap));
    for (double x : {54.0, 74.0}) {
        p.drawLine(QPointF(x, 106), QPointF(x, 119));
        p.drawLine(QPointF(x, 119), QPointF(x - 5, 121));
        p.drawLine(QPointF(x, 119), QPointF(x + 5, 121));
    }

    // Tail.
    p.setPen(QPen(kLine, 1.5));
    p.setBrush(kWing);
    QPainterPath tail;
    tail.moveTo(78, 96);
    tail.lineTo(108, 112);
    tail.lineTo(102, 100);
    tail.lineTo(80, 88);
    tail.closeSubpath();
    p.drawPath(tail);

    // Body.
    p.save();
    // Squashes the body about y 110, near the bottom of the body ellipse, so the body compresses
    // toward the feet and does not float.
    p.translate(64, 110);
    p.scale(1, s.squash);
    p.translate(-64, -110);
    p.setBrush(kBack);
    p.drawEllipse(QRectF(32, 58, 64, 54));
    p.setPen(Qt::NoPen);
    p.setBrush(kBreast);
    p.drawEllipse(QRectF(40, 64, 48, 40));
    p.setBrush(kBelly);
    p.drawEllipse(QRectF(48, 86, 32, 22));
    p.restore();

    // Drawn after the body and before the head, so the wings overlap the body and the head covers
    // the wing roots.
    wing(p, true, s.wingL);
    wing(p, false, s.wingR);

    // Head.
    p.save();
    // The head tilts about the neck point (64, 56).
    p.translate(64, 56);
    p.rotate(s.tilt);
    p.translate(-64, -56);
    p.setPen(QPen(kLine, 1.5));
    p.setBrush(kBack);
    p.drawEllipse(QRectF(38, 18, 52, 46));
    // Crest.
    QPainterPath crest;
    crest.moveTo(58, 20);
    crest.cubicTo(56, 8, 66, 6, 64, 18);
    crest.cubicTo(68, 8, 76, 12, 70, 21);
    p.drawPath(crest);
    p.setPen(Qt::NoPen);
    p.setBrush(kBreast);
    p.drawEllipse(QRectF(46, 42, 36, 20));
    eye(p, 54, s);
    eye(p, 74, s);
    // Beak: upper and lower halves part as it talks.
    p.setPen(QPen(kLine, 1.2));
    p.setBrush(kBeak);
    // A full beak value parts the halves by 6 pixels. The lower half drops by the whole amount and
    // the upper tip rises by 30% of it.
    const double open = s.beak * 6;
    QPolygonF upper;
    upper << QPointF(58, 48) << QPointF(70, 48) << QPointF(64, 57 - open * 0.3);
    p.drawPolygon(upper);
    QPolygonF lower;
    lower << QPointF(59, 50 + open) << QPointF(69, 50 + open) << QPointF(64, 58 + open);
    p.drawPolygon(lower);
    p.restore();

    // Props must not follow the hop, scale or tilt, so the painter goes back to plain frame
    // coordinates before they are drawn.
    p.resetTransform();
    prop(p, s);
    return img;
}

// A short chirp for the character's sound effects: a rising whistle.
QByteArray chirp()
{
    const int rate = 22050;
    // 22050 × 14 / 100 = 3087 samples, about 0.14 seconds.
    const int n = rate * 14 / 100;
    QByteArray pcm;
    double phase = 0;
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / n;
        // The pitch rises linearly from 2600 Hz to 4300 Hz over the clip.
        const double f = 2600 + 1700 * t;
        // The phase is accumulated step by step, not computed as f·t, so the rising pitch stays
        // continuous without jumps.
        phase += 2 * M_PI * f / rate;
        // A half-sine envelope starts and ends the clip at silence, which avoids clicks. 9000
        // keeps the peak well inside the 16-bit range.
        const double env = std::sin(M_PI * t);
        const qint16 v = qint16(9000 * env * std::sin(phase));
        char b[2];
        qToLittleEndian(v, b);
        pcm.append(b, 2);
    }
    tvl::SpeechClip clip;
    clip.pcm = pcm;
    clip.sampleRate = rate;
    return tvl::speechClipToWav(clip);
}

// Collects the whole output. Frame pictures go to disk as they are drawn, and animations build up
// the manifest's array.
struct Writer {
    QDir out;
    // Maps the SHA-1 of the PNG bytes to a file already written, so identical poses, such as
    // repeated rest frames, share one picture.
    QHash<QByteArray, QString> byHash;
    // Counts distinct pictures and gives each new file its number.
    int count = 0;
    QJsonArray animations;

    QString save(const QImage& img)
    {
        QByteArray png;
        {
            QBuffer buf(&png);
            buf.open(QIODevice::WriteOnly);
            img.save(&buf, "PNG");
        }
        const QByteArray h = QCryptographicHash::hash(png, QCryptographicHash::Sha1);
        auto it = byHash.constFind(h);
        if (it != byHash.constEnd())
            return it.value();
        // The number is padded to three digits: the eighth new picture, count 7, becomes
        // frames/f007.png.
        const QString name = QStringLiteral("frames/f%1.png").arg(count++, 3, 10, QLatin1Char('0'));
        QFile f(out.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(png);
        byHash.insert(h, name);
        return name;
    }

    // Each frame lasts ms unless msEach has an entry at that index. The frame at soundAt plays the
    // chirp, and -1 means no frame does. "loop" is written only when true.
    void add(const QString& name, const QList<Pose>& poses, int ms, bool loop = false,
             const QList<int>& msEach = {}, int soundAt = -1)
    {
        QJsonArray frames;
        for (int i = 0; i < poses.size(); ++i) {
            QJsonObject f;
            f[QStringLiteral("image")] = save(draw(poses[i]));
            f[QStringLiteral("ms")] = i < msEach.size() ? msEach[i] : ms;
            if (i == soundAt)
                f[QStringLiteral("sound")] = QStringLiteral("sounds/chirp.wav");
            frames.append(f);
        }
        QJsonObject a;
        a[QStringLiteral("name")] = name;
        if (loop)
            a[QStringLiteral("loop")] = true;
        a[QStringLiteral("frames")] = frames;
        animations.append(a);
    }
};

// Builds n poses with t running evenly from 0 to 1, both ends included. n 7 gives t = 0, 1/6, …,
// 1, and n 1 gives the single t 1.
QList<Pose> ramp(int n, const std::function<void(Pose&, double)>& f)
{
    QList<Pose> list;
    for (int i = 0; i < n; ++i) {
        Pose p;
        f(p, n == 1 ? 1.0 : double(i) / (n - 1));
        list << p;
    }
    return list;
}

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform lets the tool run without a display. QGuiApplication is still needed
    // because the props draw text with fonts.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: finch-draw <output folder>\n");
        return 2;
    }
    Writer w;
    w.out = QDir(QString::fromLocal8Bit(argv[1]));
    w.out.mkpath(QStringLiteral("frames"));
    w.out.mkpath(QStringLiteral("sounds"));
    {
        QFile f(w.out.filePath(QStringLiteral("sounds/chirp.wav")));
        f.open(QIODevice::WriteOnly);
        f.write(chirp());
    }

    const Pose rest;
    w.add(QStringLiteral("RestPose"), {rest}, 1000);
    // The scale rises from 0.15 to 1 with a sine bump of up to 0.12 in between, so the bird
    // overshoots slightly before it settles. Frame 0 carries the chirp.
    w.add(QStringLiteral("Show"),
          ramp(7,
               [](Pose& p, double t) {
                   p.scale = 0.15 + 0.85 * t + 0.12 * std::sin(t * M_PI);
                   p.wingL = p.wingR = 60 * std::sin(t * M_PI);
               }),
          60, false, {}, 0);
    w.add(QStringLiteral("Hide"),
          ramp(7,
               [](Pose& p, double t) {
                   p.scale = 1 - 0.9 * t;
                   p.wingL = p.wingR = 50 * std::sin(t * M_PI);
                   p.dy = -20 * t;
               }),
          60);
    w.add(QStringLiteral("Speaking"),
          ramp(4, [](Pose& p, double t) { p.beak = std::sin(t * M_PI) * (t < 0.5 ? 1 : 0.6); }), 90, true);
    w.add(QStringLiteral("Suggest"),
          ramp(7,
               [](Pose& p, double t) {
                   p.prop = Prop::Bulb;
                   p.propT = std::min(1.0, 0.3 + t * 1.4);
                   p.wingR = 70 * std::min(1.0, t * 2);
                   p.lookX = 0.6;
                   p.lookY = -0.8;
               }),
          110, false, {110, 110, 110, 110, 110, 110, 500});
    w.add(QStringLiteral("Processing"),
          ramp(8,
               [](Pose& p, double t) {
                   p.prop = Prop::Gear;
                   // Eight frames, t = i/7, give i × 45/8 degrees, 0 to 39.4. The next step, 45°,
                   // looks the same as 0° because the gear has eight teeth, so the loop turns
                   // without a jump.
                   p.propT = t * 45 * 7 / 8;
                   p.lookX = 0.7;
                   p.lookY = -0.6;
                   p.beak = 0.1;
               }),
          90, true);
    w.add(QStringLiteral("Thinking"),
          ramp(8,
               [](Pose& p, double t) {
                   p.prop = Prop::Dots;
                   // t = i/7 gives floor(i × 3.99 / 7) + 1, from 1 dot at the first frame to 4 at
                   // the last.
                   p.propT = std::floor(t * 3.99) + 1;
                   p.wingR = 35;
                   p.tilt = 8;
                   p.lookX = 0.5;
                   p.lookY = -1;
               }),
          180, true);
    w.add(QStringLiteral("Pleased"),
          ramp(8,
               [](Pose& p, double t) {
                   p.happy = true;
                   // |sin| over a full period makes two hops in the eight frames.
                   p.dy = -10 * std::fabs(std::sin(t * 2 * M_PI));
                   p.wingL = p.wingR = 40 * std::fabs(std::sin(t * 2 * M_PI));
                   p.prop = Prop::Sparkle;
                   p.propT = t * 2;
               }),
          90);
    w.add(QStringLiteral("Confused"),
          ramp(8,
               [](Pose& p, double t) {
                   p.prop = Prop::Question;
                   p.tilt = 14 * std::sin(t * 2 * M_PI);
                   p.lookX = std::sin(t * 2 * M_PI);
                   p.wingL = 20;
               }),
          130);
    w.add(QStringLiteral("Reading"),
          ramp(6,
               [](Pose& p, double t) {
                   p.prop = Prop::Book;
                   p.lookY = 0.9;
                   p.lookX = -0.8 + 1.6 * t;
                   p.wingL = p.wingR = 15;
               }),
          220, true);
    w.add(QStringLiteral("Write"),
          ramp(9,
               [](Pose& p, double t) {
                   p.prop = Prop::Pencil;
                   // Nine frames, t = i/8, take propT from 0 to 3.99. The last frame has three
                   // finished lines and the pencil near the end of the fourth.
                   p.propT = t * 3.99;
                   p.lookY = 1;
                   p.lookX = -0.3 + 0.6 * std::fmod(t * 4, 1.0);
                   p.wingR = 25;
               }),
          120);
    w.add(QStringLiteral("WriteReturn"),
          ramp(3,
               [](Pose& p, double t) {
                   // Only the final frame (t 1) drops the pad.
                   if (t < 1) {
                       p.prop = Prop::Pad;
                       p.wingR = 25 * (1 - t);
                   }
                   p.lookY = 0.5 * (1 - t);
               }),
          110);
    w.add(QStringLiteral("Greet"),
          ramp(9,
               [](Pose& p, double t) {
                   p.wingR = 60 + 30 * std::sin(t * 4 * M_PI);
                   p.tilt = -10 * std::sin(t * M_PI);
                   p.beak = t > 0.3 && t < 0.7 ? 0.6 : 0;
                   p.happy = t > 0.2 && t < 0.8;
               }),
          100, false, {}, 1);
    w.add(QStringLiteral("Wave"),
          ramp(8, [](Pose& p, double t) { p.wingR = 70 + 35 * std::sin(t * 4 * M_PI); }), 90);
    struct Dir {
        const char* name;
        double wingL, wingR, lookX, lookY, tilt;
    };
    for (const Dir& d : {Dir{"GestureLeft", 95, 0, -1, 0, -6}, Dir{"GestureRight", 0, 95, 1, 0, 6},
                         Dir{"GestureUp", 150, 0, 0, -1, 0}, Dir{"GestureDown", 0, 20, 0, 1, 4}}) {
        QList<Pose> poses;
        // Weights ease in, hold for three frames and fall back to half. Eye movement is multiplied
        // by 1.5 and capped at 1, so the eyes reach the side from weight 0.75 on.
        for (double k : {0.35, 0.75, 1.0, 1.0, 1.0, 0.5}) {
            Pose p;
            p.wingL = d.wingL * k;
            p.wingR = d.wingR * k;
            p.lookX = d.lookX * std::min(1.0, k * 1.5);
            p.lookY = d.lookY * std::min(1.0, k * 1.5);
            p.tilt = d.tilt * k;
            poses << p;
        }
        w.add(QString::fromLatin1(d.name), poses, 110);
    }
    // The four frames give blink 0, 0.87, 0.87 and 0.
    w.add(QStringLiteral("Idle1_1"), ramp(4, [](Pose& p, double t) { p.blink = std::sin(t * M_PI); }), 60);
    w.add(QStringLiteral("Idle1_2"),
          ramp(9,
               [](Pose& p, double t) {
                   p.lookX = std::sin(t * 2 * M_PI);
                   p.tilt = 6 * std::sin(t * 2 * M_PI);
               }),
          160);
    w.add(QStringLiteral("Idle1_3"),
          ramp(8,
               [](Pose& p, double t) {
                   p.dy = -12 * std::fabs(std::sin(t * 2 * M_PI));
                   p.squash = 1 - 0.06 * std::cos(t * 4 * M_PI);
               }),
          80);
    w.add(QStringLiteral("Idle2_1"),
          ramp(8,
               [](Pose& p, double t) {
                   p.wingL = p.wingR = 110 * std::sin(t * M_PI);
                   p.blink = 0.6 * std::sin(t * M_PI);
                   p.squash = 1 + 0.05 * std::sin(t * M_PI);
               }),
          110);

    QJsonObject m;
    m[QStringLiteral("format")] = QStringLiteral("tarvelon-character");
    m[QStringLiteral("version")] = 1;
    m[QStringLiteral("name")] = QStringLiteral("Finch");
    m[QStringLiteral("width")] = S;
    m[QStringLiteral("height")] = S;
    m[QStringLiteral("animations")] = w.animations;
    QFile f(w.out.filePath(QStringLiteral("manifest.json")));
    // Only a failure to open the manifest ends the tool with exit code 1.
    if (!f.open(QIODevice::WriteOnly))
        return 1;
    f.write(QJsonDocument(m).toJson(QJsonDocument::Indented));
    // w.count counts distinct picture files, which can be fewer than the frames, since duplicates
    // are shared.
    std::printf("%d pictures, %d animations\n", w.count, int(w.animations.size()));
    return 0;
}
