// Thumbnails of my pictures: 1,000 photo-like 4000 x 3000 JPEGs of about 1 MB (100 files,
// each made ten times) made one after another on this thread, as the one worker makes
// them, beside a full decode of the same files without reduction and a smooth scale to
// the preview. Goals: the 1,000 under 30 s, the peak resident memory less than 32 MiB
// above what it was before the first.
#include "media/kthumbnailmaker.h"

#include "peakmemory.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kFiles = 100;
constexpr int kRounds = 10;

// Sky, hills and a little grain: a camera picture's detail, so that JPEG makes about 1 MB
// of it.
QImage photo(quint32 seed)
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 3000);
    sky.setColorAt(0, QColor::fromHsv(int(seed * 37 % 360), 120, 230));
    sky.setColorAt(1, QColor::fromHsv(int(seed * 71 % 360), 160, 120));
    painter.fillRect(image.rect(), sky);
    QRandomGenerator random(seed);
    for (int i = 0; i < 60; ++i) {
        painter.setBrush(QColor::fromHsv(random.bounded(360), 140, 60 + random.bounded(160)));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(random.bounded(4000), 1500 + random.bounded(1500)), 200 + random.bounded(900),
                            100 + random.bounded(500));
    }
    painter.end();
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grain = int(random.bounded(6)) - 3;
            const QRgb p = line[x];
            line[x] = qRgb(qBound(0, qRed(p) + grain, 255), qBound(0, qGreen(p) + grain, 255),
                           qBound(0, qBlue(p) + grain, 255));
        }
    }
    return image;
}

struct Photos
{
    Photos()
    {
        for (int i = 0; i < kFiles; ++i) {
            const QString path = dir.filePath(QStringLiteral("p%1.jpg").arg(i));
            photo(quint32(i + 1)).save(path, "JPEG", 90);
            bytes += QFile(path).size();
            paths.append(path);
        }
    }
    QTemporaryDir dir;
    QStringList paths;
    qint64 bytes = 0;
};

Photos &photos()
{
    static Photos p;
    return p;
}

void BM_Thumbnails(benchmark::State &state)
{
    const Photos &p = photos();
    PeakMemory::reset();
    const long before = PeakMemory::bytes();
    int made = 0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            for (const QString &path : p.paths) {
                TThumbnailPicture picture;
                if (KThumbnailMaker::create(path, 1, &picture))
                    ++made;
            }
        }
    }
    if (made != int(state.iterations()) * kRounds * kFiles)
        state.SkipWithError("a thumbnail was not made");
    state.SetItemsProcessed(state.iterations() * kRounds * kFiles);
    state.counters["peak_growth_MiB"] = double(PeakMemory::bytes() - before) / (1024 * 1024);
    state.counters["mean_file_MB"] = double(p.bytes) / kFiles / 1e6;
}

// The reference: every pixel decoded, then scaled smoothly to the preview.
void BM_FullDecode(benchmark::State &state)
{
    const Photos &p = photos();
    PeakMemory::reset();
    const long before = PeakMemory::bytes();
    for (auto _ : state) {
        for (const QString &path : p.paths) {
            const QImage full(path);
            benchmark::DoNotOptimize(full.scaled(117, 117, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
    state.counters["peak_growth_MiB"] = double(PeakMemory::bytes() - before) / (1024 * 1024);
}

BENCHMARK(BM_Thumbnails)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FullDecode)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    photos();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
