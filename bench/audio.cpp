// The dictation import of a ten-minute 44.1 kHz mono WAV file (made by sox from speech-like
// samples): ours converts it to GSM 6.10 at 22,050 Hz in process, the way the import does, and sox
// does the same job from the same file (its high-quality rate, no dither). Both run in the same
// program, in turns; each is timed in CPU time (for sox, the CPU time of its process, start-up
// included) and on the wall clock.
#include "dictation/wave/AudioUtils.h"
#include "platform/audio/tests/AudioTestSupport.h"

#include <QTemporaryDir>

#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

using namespace orva::audio;

namespace {

constexpr double kSeconds = 600;
constexpr int kInputRate = 44100;

QTemporaryDir &workDir() {
    static QTemporaryDir dir;
    return dir;
}

// The user's file, as another program writes it; empty when it could not be made.
const QString &inputWave() {
    static const QString path = [] {
        const QString raw = workDir().filePath(QStringLiteral("speech.raw"));
        const QString wave = workDir().filePath(QStringLiteral("speech.wav"));
        const std::vector<std::int16_t> pcm =
            test::speechLike(std::size_t(kSeconds * kInputRate), kInputRate);
        if (!test::writeFile(raw, test::pcmBytes(pcm)) ||
            test::runSox({"-t", "raw", "-r", QString::number(kInputRate), "-b", "16", "-e", "signed-integer",
                          "-c", "1", raw, wave})
                .isNull())
            return QString();
        QFile::remove(raw);
        return wave;
    }();
    return path;
}

double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Each round runs ours and then sox, so that a change in the machine's load falls on both; the
// figures are the medians of the rounds.
void BM_ImportBesideSox(benchmark::State &state) {
    TdeWaveFormat dictation;
    if (inputWave().isEmpty() || test::soxProgram().isEmpty() ||
        !FindAcmFormat(QStringLiteral("GSM 6.10"), QStringLiteral("22.050 kHz, Mono"), dictation)) {
        state.SkipWithError("sox missing, no input or no dictation format");
        return;
    }
    const QString ours = workDir().filePath(QStringLiteral("ours.wav"));
    const QString sox = workDir().filePath(QStringLiteral("sox.wav"));
    std::vector<double> oursCpu, oursWall, soxCpu, soxWall;
    for (auto _ : state) {
        double cpu = cpuSeconds(RUSAGE_SELF);
        double wall = wallSeconds();
        QString error;
        if (!ConvertAudioFile(inputWave(), ours, dictation, {}, &error)) {
            state.SkipWithError(error.toUtf8().constData());
            return;
        }
        oursCpu.push_back(cpuSeconds(RUSAGE_SELF) - cpu);
        oursWall.push_back(wallSeconds() - wall);
        cpu = cpuSeconds(RUSAGE_CHILDREN);
        wall = wallSeconds();
        if (test::runSox({"-D", inputWave(), "-t", "wav", "-e", "gsm-full-rate", sox, "rate", "-h", "22050"})
                .isNull()) {
            state.SkipWithError("sox failed");
            return;
        }
        soxCpu.push_back(cpuSeconds(RUSAGE_CHILDREN) - cpu);
        soxWall.push_back(wallSeconds() - wall);
    }
    state.counters["ours_cpu_ms"] = median(oursCpu) * 1000;
    state.counters["ours_wall_ms"] = median(oursWall) * 1000;
    state.counters["sox_cpu_ms"] = median(soxCpu) * 1000;
    state.counters["sox_wall_ms"] = median(soxWall) * 1000;
}
BENCHMARK(BM_ImportBesideSox)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const std::string run = "BM_ImportBesideSox/iterations:5/real_time";
    const double oursCpu = reporter.counter(run, "ours_cpu_ms");
    const double oursWall = reporter.counter(run, "ours_wall_ms");
    const double soxCpu = reporter.counter(run, "sox_cpu_ms");
    const double soxWall = reporter.counter(run, "sox_wall_ms");
    if (oursCpu <= 0 || soxCpu <= 0 || soxWall <= 0 || oursWall <= 0) {
        std::printf("WAV -> GSM 6.10 import: not measured (sox missing or a conversion failed)\n");
        return 1;
    }
    const double ratio = oursCpu / soxCpu;
    const bool met = ratio <= 1.0;
    std::printf("WAV 44.1 kHz -> GSM 6.10 22,050 Hz, 10 min (same run, medians of 5 rounds): ours %.0f ms "
                "CPU (%.0f ms wall, %.0fx real "
                "time), sox %.0f ms CPU (%.0f ms wall); ours / sox %.2f in CPU time, %.2f on the wall clock "
                "(lower is better; target <= 1.00 in CPU time): %s\n",
                oursCpu, oursWall, kSeconds * 1000 / oursWall, soxCpu, soxWall, ratio, oursWall / soxWall,
                met ? "met" : "MISSED");
    return met ? 0 : 1;
}
