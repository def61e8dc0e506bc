// Thumbnails of my pictures: 1,000 photo-like 4000 x 3000 JPEGs of about 1 MB (100 files,
// each made ten times) made one after another on this thread, as the one worker makes
// them, beside a plain QImageReader told the preview's size (setScaledSize) on the same
// files, and a full decode without reduction and a smooth scale to the preview. Goals:
// the 1,000 under 30 s, the peak resident memory less than 32 MiB above what it was
// before the first.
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

#include <chrono>
#include <cstdio>

namespace {

constexpr int kFiles = 100;
constexpr int kRounds = 10;

// Milliseconds a file, set by each benchmark for the closing table.
double gThumbnailMs = 0;
double gPlainReaderMs = 0;
double gFullDecodeMs = 0;
double gThumbnailPeakMiB = 0;

double msSince(const std::chrono::steady_clock::time_point &start, int files)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / files;
}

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
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            for (const QString &path : p.paths) {
                TThumbnailPicture picture;
                if (KThumbnailMaker::create(path, 1, &picture))
                    ++made;
            }
        }
    }
    gThumbnailMs = msSince(start, int(state.iterations()) * kRounds * kFiles);
    if (made != int(state.iterations()) * kRounds * kFiles)
        state.SkipWithError("a thumbnail was not made");
    state.SetItemsProcessed(state.iterations() * kRounds * kFiles);
    gThumbnailPeakMiB = double(PeakMemory::bytes() - before) / (1024 * 1024);
    state.counters["peak_growth_MiB"] = gThumbnailPeakMiB;
    state.counters["mean_file_MB"] = double(p.bytes) / kFiles / 1e6;
}

// The reference: a plain reader that decodes straight at the preview's size, as any
// program showing a small picture of a JPEG would.
void BM_PlainScaledReader(benchmark::State &state)
{
    const Photos &p = photos();
    PeakMemory::reset();
    const long before = PeakMemory::bytes();
    int read = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            for (const QString &path : p.paths) {
                QImageReader reader(path);
                reader.setScaledSize(reader.size().scaled(117, 117, Qt::KeepAspectRatio));
                if (!reader.read().isNull())
                    ++read;
            }
        }
    }
    gPlainReaderMs = msSince(start, int(state.iterations()) * kRounds * kFiles);
    if (read != int(state.iterations()) * kRounds * kFiles)
        state.SkipWithError("a picture was not read");
    state.SetItemsProcessed(state.iterations() * kRounds * kFiles);
    state.counters["peak_growth_MiB"] = double(PeakMemory::bytes() - before) / (1024 * 1024);
}

// Every pixel decoded, then scaled smoothly to the preview.
void BM_FullDecode(benchmark::State &state)
{
    const Photos &p = photos();
    PeakMemory::reset();
    const long before = PeakMemory::bytes();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (const QString &path : p.paths) {
            const QImage full(path);
            benchmark::DoNotOptimize(full.scaled(117, 117, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
    }
    gFullDecodeMs = msSince(start, int(state.iterations()) * kFiles);
    state.SetItemsProcessed(state.iterations() * kFiles);
    state.counters["peak_growth_MiB"] = double(PeakMemory::bytes() - before) / (1024 * 1024);
}

BENCHMARK(BM_Thumbnails)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlainScaledReader)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FullDecode)->Unit(benchmark::kMillisecond)->Iterations(1);

// One line of the closing table: a figure beside its reference, with its goal, met or not.
void tableLine(const char *what, double measured, double reference, const char *goal, int met)
{
    char ratio[16] = "-";
    if (measured > 0 && reference > 0)
        std::snprintf(ratio, sizeof ratio, "%.2f", measured / reference);
    std::printf("%-50s %14.4g %14.4g %8s %8s %s\n", what, measured, reference, ratio, goal,
                met < 0 ? "" : (met ? "met" : "NOT MET"));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    photos();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n%-50s %14s %14s %8s %8s\n", "figure", "measured", "reference", "ratio", "goal");
    const double thousand = gThumbnailMs * kRounds * kFiles / 1000;
    tableLine("1,000 thumbnails (s)", thousand, 30, "< 30 s", gThumbnailMs > 0 ? thousand < 30 : 0);
    tableLine("thumbnail / plain reader at the preview's size (ms)", gThumbnailMs, gPlainReaderMs, "", -1);
    tableLine("  the same / full decode and scale (ms)", gThumbnailMs, gFullDecodeMs, "", -1);
    tableLine("peak memory growth over 1,000 (MiB)", gThumbnailPeakMiB, 32, "< 32",
              gThumbnailMs > 0 ? gThumbnailPeakMiB < 32 : 0);
    benchmark::Shutdown();
    return 0;
}
