// Measures the image converter's work on one generated picture (4000 x 3000 by default, or
// the size given as WIDTHxHEIGHT): decoding the JPEG, building the 24-bit rows and writing the
// bitmap, through the routines the converter window uses. One line per step on standard
// output, with wall-clock and processor time.

#include "ImgConvert.h"
#include "Mdl_Bmp.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <time.h>

using namespace tvl;

namespace {

double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// A photograph-like picture: smooth gradients with some texture, so that the JPEG is of a
// realistic size rather than a few kilobytes of flat colour.
QImage makePicture(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int n = int(seed >> 28);
            line[x] = qRgb((x * 255 / w + n) & 255, (y * 255 / h + n) & 255, ((x + y) / 16 + n) & 255);
        }
    }
    return img;
}

struct Step {
    QElapsedTimer wall;
    double cpu0 = 0;
    void start()
    {
        cpu0 = cpuMs();
        wall.start();
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int w = 4000, h = 3000;
    if (argc > 1) {
        const auto m =
            QRegularExpression(QStringLiteral("^(\\d+)x(\\d+)$")).match(QString::fromLocal8Bit(argv[1]));
        if (!m.hasMatch()) {
            std::fprintf(stderr, "usage: %s [WIDTHxHEIGHT]\n", argv[0]);
            return 2;
        }
        w = m.captured(1).toInt();
        h = m.captured(2).toInt();
    }
    QTemporaryDir tmp;
    const QString jpeg = tmp.filePath(QStringLiteral("picture.jpg"));
    if (!makePicture(w, h).save(jpeg, "JPG", 90)) {
        std::fprintf(stderr, "could not write the test picture\n");
        return 2;
    }
    std::printf("picture %d x %d, JPEG %lld bytes\n", w, h, qlonglong(QFile(jpeg).size()));

    // Each step runs three times; the best run counts, as the machine may be busy with
    // other work.
    const QString bmp = tmp.filePath(QStringLiteral("picture.bmp"));
    double best[4] = {1e18, 1e18, 1e18, 1e18};
    double bestCpu[4] = {1e18, 1e18, 1e18, 1e18};
    for (int run = 0; run < 3; ++run) {
        Step step, total;
        double wall[4], cpu[4];
        auto lap = [&](int i) {
            wall[i] = double(step.wall.nsecsElapsed()) / 1e6;
            cpu[i] = cpuMs() - step.cpu0;
            step.start();
        };
        total.start();
        step.start();
        QImage picture;
        if (DecodeImage(jpeg, picture) != DecodeStatus::Ok) {
            std::fprintf(stderr, "could not decode the test picture\n");
            return 2;
        }
        lap(0);
        BmpHeader header;
        header.info.biWidth = picture.width();
        header.info.biHeight = picture.height();
        PixelBuffer pixels;
        qint32 pad = 0;
        if (NewBmpHeader(header, pixels, pad) != 0) {
            std::fprintf(stderr, "could not make the bitmap header\n");
            return 2;
        }
        lap(1);
        if (CopyImageToBmp(picture, header, pixels, pad) != 0) {
            std::fprintf(stderr, "could not build the rows\n");
            return 2;
        }
        lap(2);
        if (SaveBmp(bmp, header, pixels) != 0) {
            std::fprintf(stderr, "could not write the bitmap\n");
            return 2;
        }
        lap(3);
        for (int i = 0; i < 4; ++i) {
            best[i] = qMin(best[i], wall[i]);
            bestCpu[i] = qMin(bestCpu[i], cpu[i]);
        }
    }
    const char* names[4] = {"decode", "header", "rows", "write bitmap"};
    double sum = 0, sumCpu = 0;
    for (int i = 0; i < 4; ++i) {
        std::printf("%-14s %8.1f ms wall %8.1f ms cpu\n", names[i], best[i], bestCpu[i]);
        sum += best[i];
        sumCpu += bestCpu[i];
    }
    std::printf("%-14s %8.1f ms wall %8.1f ms cpu\n", "conversion", sum, sumCpu);
    return 0;
}
