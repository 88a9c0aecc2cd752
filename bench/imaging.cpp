// Decoding an A4 300 dpi G4 fax page and scaling it to 16 gray levels at screen size by a box
// average, against ImageMagick doing the same job on the same page: convert reading the page and
// reducing it with -scale (its box average) to gray, the result dropped. Process start-up is
// counted on neither side: each reference iteration also times convert starting, reading a
// one-pixel image and stopping, and only the difference counts. The installed ImageMagick works
// at 16 bits a sample whatever the page holds; that cannot be changed from the command line.
#include "platform/fxlib/FxEngine.h"
#include "platform/imageio/DibConvert.h"
#include "platform/imageio/ImageIoLibrary.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "bench/RatioReporter.h"
#include "bench/TextPage.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>

using namespace orva::imageio;

namespace {

constexpr int kWidth = bench::kA4Width;
constexpr int kHeight = bench::kA4Height;
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = kHeight * kScreenWidth / kWidth;
constexpr double kTargetMs = 50;

QTemporaryDir &workDir() {
    static QTemporaryDir dir;
    return dir;
}

// A page of text-like blocks, written once with our G4 encoder.
const QString &pagePath() {
    static const QString path = bench::textForm(QDir(workDir().path()), QStringLiteral("page.tif"), 1);
    return path;
}

void BM_OrvaDecodeG4AndScaleToGray(benchmark::State &state) {
    const QString file = pagePath();
    for (auto _ : state) {
        DibBlock page;
        if (lib::readtiffiledib(file, 0, 0, 0, page) != kOk) {
            state.SkipWithError("decode failed");
            return;
        }
        DibBlock gray = orva::fxlib::ScaleToGray(page, 16, false, kScreenWidth, kScreenHeight);
        benchmark::DoNotOptimize(gray.data());
    }
}

// The wall time of one convert run in ms; negative when it failed.
double convertMs(const QString &convert, const QStringList &args) {
    QProcess p;
    const auto start = std::chrono::steady_clock::now();
    p.start(convert, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return -1;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_ImageMagickScale(benchmark::State &state) {
    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    if (convert.isEmpty()) {
        state.SkipWithError("ImageMagick not installed");
        return;
    }
    const QStringList job = {pagePath(),
                             QStringLiteral("-scale"),
                             QStringLiteral("%1x%2!").arg(kScreenWidth).arg(kScreenHeight),
                             QStringLiteral("-colorspace"),
                             QStringLiteral("Gray"),
                             QStringLiteral("-depth"),
                             QStringLiteral("4"),
                             QStringLiteral("null:")};
    const QStringList startUp = {QStringLiteral("xc:white"), QStringLiteral("null:")};
    for (auto _ : state) {
        const double idle = convertMs(convert, startUp);
        const double whole = convertMs(convert, job);
        if (idle < 0 || whole < 0) {
            state.SkipWithError("convert failed");
            return;
        }
        state.SetIterationTime(std::max(0.0, whole - idle) / 1000.0);
    }
}

BENCHMARK(BM_OrvaDecodeG4AndScaleToGray)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImageMagickScale)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ours = reporter.msPerRun.find("BM_OrvaDecodeG4AndScaleToGray/real_time");
    const auto theirs = reporter.msPerRun.find("BM_ImageMagickScale/iterations:15/manual_time");
    if (ours == reporter.msPerRun.end() || theirs == reporter.msPerRun.end() || theirs->second <= 0) {
        std::printf("decode + box scale to gray: not measured: TARGET MISSED\n");
    } else {
        const double ratio = ours->second / theirs->second;
        const bool met = ratio <= 1.0 && ours->second < kTargetMs;
        std::printf("decode + box scale to gray per page: ours %.1f ms, convert -scale %.1f ms (start-up "
                    "excluded), ours/convert %.2f (below 1 is faster); target ours/convert <= 1 and under "
                    "%.0f ms: %s\n",
                    ours->second, theirs->second, ratio, kTargetMs, met ? "met" : "TARGET MISSED");
    }
    benchmark::Shutdown();
    return 0;
}
