// A cut-up diagram of many coloured blocks as an enhanced metafile, converted to SVG and drawn into
// a bitmap at its own size: ours through the helper program (as the views do, process start
// included), against libemf2svg's emf2svg-conv converting the same file and Qt SVG drawing its
// output (its start included too). Two sizes show the work growing with the file.
#include "platform/metafile/MetafilePicture.h"
#include "platform/metafile/MetafileSvg.h"

#include "bench/RatioReporter.h"

#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace {

QTemporaryDir &workDir() {
    static QTemporaryDir dir;
    return dir;
}

void put32(QByteArray &b, quint32 v) {
    char raw[4];
    qToLittleEndian(v, raw);
    b.append(raw, 4);
}

void record(QByteArray &b, quint32 type, std::initializer_list<qint32> params) {
    put32(b, type);
    put32(b, quint32(8 + 4 * params.size()));
    for (qint32 p : params)
        put32(b, quint32(p));
}

// `blocks` rectangles, each with a brush of its own, on a 1600 x 1000 pixel page.
QByteArray diagram(int blocks) {
    QByteArray body;
    for (int i = 0; i < blocks; ++i) {
        const qint32 x = (i * 37) % 1500, y = (i * 53) % 900;
        const qint32 colour = qint32((i * 2654435761u) & 0xFFFFFFu);
        record(body, 39, {2, 0, colour, 0}); // brush
        record(body, 37, {2});               // select it
        record(body, 43, {x, y, x + 90, y + 90});
        record(body, 40, {2}); // delete it
    }
    record(body, 14, {0, 16, 20});
    QByteArray header;
    const int records = blocks * 4 + 2;
    for (qint32 v : {1, 108, 0, 0, 1599, 999, 0, 0, 42333, 26458, 0x464D4520, 0x10000})
        put32(header, quint32(v));
    put32(header, quint32(108 + body.size()));
    put32(header, quint32(records));
    put32(header, 3); // handles (16 bits) and the reserved 16 bits
    for (qint32 v : {0, 0, 0, 1920, 1080, 508, 286, 0, 0, 0, 508000, 286000})
        put32(header, quint32(v));
    return header + body;
}

const QString &diagramFile(int blocks) {
    static std::map<int, QString> files;
    QString &path = files[blocks];
    if (path.isEmpty()) {
        path = workDir().filePath(QStringLiteral("diagram-%1.emf").arg(blocks));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(diagram(blocks));
    }
    return path;
}

void BM_OrvaMetafile(benchmark::State &state) {
    QFile f(diagramFile(int(state.range(0))));
    if (!f.open(QIODevice::ReadOnly)) {
        state.SkipWithError("no diagram");
        return;
    }
    const QByteArray bytes = f.readAll();
    for (auto _ : state) {
        QString error;
        const auto picture = orva::metafile::TMetafilePicture::Load(bytes, &error);
        if (!picture) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        benchmark::DoNotOptimize(picture->Bitmap().constBits());
    }
}

void BM_Emf2svgConv(benchmark::State &state) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("emf2svg-conv"));
    if (tool.isEmpty()) {
        state.SkipWithError("emf2svg-conv not installed");
        return;
    }
    const QString in = diagramFile(int(state.range(0)));
    const QString out = workDir().filePath(QStringLiteral("reference.svg"));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QProcess p;
        p.start(tool, {QStringLiteral("-p"), QStringLiteral("-i"), in, QStringLiteral("-o"), out});
        if (!p.waitForFinished(120000) || p.exitCode() != 0) {
            state.SkipWithError("emf2svg-conv failed");
            return;
        }
        QSvgRenderer renderer(out);
        QImage bitmap(renderer.defaultSize(), QImage::Format_ARGB32_Premultiplied);
        bitmap.fill(Qt::transparent);
        {
            QPainter painter(&bitmap);
            painter.setRenderHint(QPainter::Antialiasing);
            renderer.render(&painter);
        }
        benchmark::DoNotOptimize(bitmap.constBits());
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

constexpr int kSmall = 2000;
constexpr int kLarge = 20000;
// The helper's pipe and the bitmap the views keep may cost a little over the tool writing a file.
constexpr double kMostRatio = 1.5;

BENCHMARK(BM_OrvaMetafile)
    ->Arg(kSmall)
    ->Arg(kLarge)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);
BENCHMARK(BM_Emf2svgConv)
    ->Arg(kSmall)
    ->Arg(kLarge)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(3);

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bool met = true;
    double oursAt[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        const int blocks = i == 0 ? kSmall : kLarge;
        const auto ours =
            reporter.msPerRun.find("BM_OrvaMetafile/" + std::to_string(blocks) + "/min_time:3.000/real_time");
        const auto theirs = reporter.msPerRun.find("BM_Emf2svgConv/" + std::to_string(blocks) +
                                                   "/min_time:3.000/manual_time");
        if (ours == reporter.msPerRun.end() || theirs == reporter.msPerRun.end() || theirs->second <= 0) {
            std::printf("metafile of %d blocks: not measured: TARGET MISSED\n", blocks);
            met = false;
            continue;
        }
        oursAt[i] = ours->second;
        const double ratio = ours->second / theirs->second;
        met = met && ratio <= kMostRatio;
        std::printf(
            "metafile of %d blocks, converted and drawn: ours %.1f ms, emf2svg-conv + Qt SVG %.1f ms, "
            "ours/reference %.2f\n",
            blocks, ours->second, theirs->second, ratio);
    }
    // Ten times the blocks may cost at most fifteen times the time (linear, start-up aside).
    const double growth = oursAt[0] > 0 ? oursAt[1] / oursAt[0] : 0;
    met = met && growth > 0 && growth <= 15;
    std::printf("growth from %d to %d blocks: %.1fx; target ours/reference <= %.2f and growth <= 15x: %s\n",
                kSmall, kLarge, growth, kMostRatio, met ? "met" : "TARGET MISSED");
    benchmark::Shutdown();
    return 0;
}
