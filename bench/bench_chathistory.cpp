// Chat histories as the chat page reads them, each beside a plain reader of the same file
// in the same run (raw records found by their trailing lengths, nothing decoded):
// - the last 20 records of a 100,000-record history (about 120 MB with the rich-text
//   editor's HTML): goal under 2 ms;
// - every record of a 1 MiB history (about 900 records): goal under 30 ms;
// - trimming the 100,000-record file to its newest 1 MiB: goal under 500 ms with at most
//   about 1 MiB more resident memory at the peak.
#include "chat/kchathistory.h"
#include "chat/kchatmessage.h"

#include "peakmemory.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// What the chat input's editor makes of one short line.
QString editorHtml(int n)
{
    return QStringLiteral(
               "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" \"http://www.w3.org/TR/REC-html40/strict.dtd\">\n"
               "<html><head><meta name=\"qrichtext\" content=\"1\" /><style type=\"text/css\">\n"
               "p, li { white-space: pre-wrap; }\n</style></head><body style=\" font-family:'DejaVu Sans'; "
               "font-size:9pt; font-weight:400; font-style:normal;\">\n<p style=\" margin-top:0px; "
               "margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;\">"
               "<span style=\" color:#1f3a93;\">Message %1: are the holiday pictures in the shared folder "
               "yet? I would like to look at them tonight.</span></p></body></html>")
        .arg(n);
}

// A history of count records written as the history writes them: the first through the
// history itself (its header), the rest appended in one pass.
qint64 writeHistory(const QString &path, int count)
{
    QFile::remove(path);
    KChatMessage first;
    first.setHtml(editorHtml(0));
    first.setText(QStringLiteral("Message 0"));
    KChatHistory::append(path, first);
    QFile file(path);
    if (!file.open(QIODevice::Append))
        return 0;
    QDataStream out(&file);
    out.setVersion(QDataStream::Qt_4_0);
    for (int i = 1; i < count; ++i) {
        KChatMessage m;
        m.setHtml(editorHtml(i));
        m.setText(QStringLiteral("Message %1").arg(i));
        const qint64 start = file.pos();
        KChatMessage::writeMessageRecord(out, m);
        out << quint64(file.pos() - start);
    }
    return file.size();
}

struct Histories
{
    Histories()
    {
        big = dir.filePath(QStringLiteral("big.dat"));
        bigBytes = writeHistory(big, 100000);
        small = dir.filePath(QStringLiteral("small.dat"));
        // About 1 MiB, as a trimmed history is.
        int records = 1;
        while (writeHistory(small, records) < KChatHistory::SizeLimit - 1200)
            records += 50;
        smallRecords = records;
    }
    QTemporaryDir dir;
    QString big;
    QString small;
    qint64 bigBytes = 0;
    int smallRecords = 0;
};

Histories &histories()
{
    static Histories h;
    return h;
}

// The plain reader: the newest records' bytes, found by their trailing lengths.
int plainRead(const QString &path, int limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    qint64 end = file.size();
    int count = 0;
    while (end > KChatHistory::HeaderSize && (limit == 0 || count < limit)) {
        file.seek(end - 8);
        QDataStream in(&file);
        quint64 length = 0;
        in >> length;
        const qint64 start = end - 8 - qint64(length);
        file.seek(start);
        benchmark::DoNotOptimize(file.read(qint64(length)));
        ++count;
        end = start;
    }
    return count;
}

void readHistory(benchmark::State &state, const QString &path, int limit)
{
    for (auto _ : state) {
        bool older = false;
        const QList<KChatMessage *> records = KChatHistory::read(path, limit, &older, {}, nullptr);
        if (records.isEmpty())
            state.SkipWithError("nothing read");
        state.counters["records"] = double(records.size());
        qDeleteAll(records);
    }
}

void BM_Last20Of100000(benchmark::State &state)
{
    readHistory(state, histories().big, 20);
    state.counters["file_MB"] = double(histories().bigBytes) / 1e6;
}

void BM_Last20Of100000_PlainReader(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(plainRead(histories().big, 20));
}

void BM_AllOf1MiB(benchmark::State &state)
{
    readHistory(state, histories().small, 0);
}

void BM_AllOf1MiB_PlainReader(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(plainRead(histories().small, 0));
}

void BM_Trim100000(benchmark::State &state)
{
    const QString copy = histories().dir.filePath(QStringLiteral("trim.dat"));
    long growth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(copy);
        QFile::copy(histories().big, copy);
        PeakMemory::reset();
        const long before = PeakMemory::bytes();
        state.ResumeTiming();
        KChatHistory::trim(copy);
        state.PauseTiming();
        growth = qMax(growth, PeakMemory::bytes() - before);
        if (QFile(copy).size() > KChatHistory::SizeLimit + KChatHistory::HeaderSize)
            state.SkipWithError("not trimmed");
        state.ResumeTiming();
    }
    state.counters["peak_growth_KiB"] = double(growth) / 1024;
}

// The plain trim: the newest 1 MiB found by the lengths, copied behind the header.
void BM_Trim100000_PlainReader(benchmark::State &state)
{
    const QString copy = histories().dir.filePath(QStringLiteral("plain.dat"));
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(copy);
        QFile::copy(histories().big, copy);
        state.ResumeTiming();
        QFile file(copy);
        file.open(QIODevice::ReadOnly);
        const QByteArray head = file.read(KChatHistory::HeaderSize);
        const qint64 whole = file.size();
        qint64 cut = whole;
        while (cut > KChatHistory::HeaderSize) {
            file.seek(cut - 8);
            QDataStream in(&file);
            quint64 length = 0;
            in >> length;
            const qint64 start = cut - 8 - qint64(length);
            if (whole - start > KChatHistory::SizeLimit)
                break;
            cut = start;
        }
        file.seek(cut);
        const QByteArray kept = file.read(whole - cut);
        file.close();
        QSaveFile out(copy);
        out.open(QIODevice::WriteOnly);
        out.write(head);
        out.write(kept);
        out.commit();
    }
}

BENCHMARK(BM_Last20Of100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Last20Of100000_PlainReader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllOf1MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllOf1MiB_PlainReader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Trim100000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Trim100000_PlainReader)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    histories();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
