// Writing a clipboard screenshot: BMP screenshots of a full-HD and a 4K screen, decoded and written
// as PNG into a temporary folder (the file removed after each round).
#include "shared/materials/clipboard_image.h"
#include "support/bench_support.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

using namespace norvale::shared;
using namespace norvale::testing;

namespace {

// A screen-like picture: flat panels, text-like stripes and a gradient, as BMP bytes.
QByteArray screenshotBmp(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0xF2, 0xF2, 0xF7));
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, 0);
    gradient.setColorAt(0, QColor(0x00, 0x7A, 0xFF));
    gradient.setColorAt(1, QColor(0x34, 0xC7, 0x59));
    painter.fillRect(0, 0, width, height / 12, gradient);
    painter.fillRect(width / 5, height / 8, width / 2, height / 2, Qt::white);
    for (int y = height / 6; y < height * 9 / 10; y += 18) {
        for (int x = width / 4; x < width * 3 / 4; x += 40 + (y % 7) * 3) {
            painter.fillRect(x, y, 24 + (x % 11), 8, QColor(0x1D, 0x1D, 0x1F));
        }
    }
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

void saveBmpScreenshot(benchmark::State& state)
{
    const QByteArray bmp = screenshotBmp(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    QTemporaryDir dir;
    for (auto _ : state) {
        const SavedPaste saved = saveClipboardImage(bmp, dir.path());
        state.PauseTiming();
        QFile::remove(saved.path);
        state.ResumeTiming();
    }
    state.counters["bmp_MiB"] = static_cast<double>(bmp.size()) / 1048576.0;
    benchTarget(state, state.range(0) <= 1920 ? "at most 150 ms" : "at most 500 ms");
}

// A full-HD screen, then a 4K one.
void screens(BenchFamily* family)
{
    benchArgs(family, {{1920, 1080}, {3840, 2160}});
}

BENCHMARK(saveBmpScreenshot)->Apply(screens)->Unit(benchmark::kMillisecond)->Apply(benchMinTimeMs<2000>);

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
