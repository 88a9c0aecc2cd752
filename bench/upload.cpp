// Building the upload of a 2 MB report. Ours, base64 of the document cut into the lines that are
// queued, is set beside a plain table-driven base64 of the same bytes cut at the same width, both in
// this process and in CPU time; the two checksums of the head are timed apart.
#include "editor/report/HostUpload.h"

#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {
constexpr qsizetype kDocumentSize = 2 * 1024 * 1024;

const QByteArray &document() {
    static const QByteArray doc = [] {
        QByteArray d(kDocumentSize, Qt::Uninitialized);
        std::mt19937 rng(42);
        for (char &c : d)
            c = char(rng());
        return d;
    }();
    return doc;
}

const QByteArray &reportText() {
    static const QByteArray text = [] {
        QByteArray t;
        while (t.size() < 8000)
            t += "Two cores of liver tissue, 12 mm, with mild steatosis \xbd grade.\r\n";
        return t;
    }();
    return text;
}

// The width of the queued lines, taken from ours so that both cut the same.
qsizetype lineWidth() {
    static const qsizetype width = Base64Lines(document().toBase64()).first().size();
    return width;
}

// The reference: three bytes to four characters through a table, then the lines.
std::vector<std::string> referenceLines(const QByteArray &bytes) {
    static constexpr char kTable[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.constData());
    const std::size_t n = std::size_t(bytes.size());
    std::string text((n + 2) / 3 * 4, '=');
    std::size_t o = 0;
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const unsigned v = unsigned(in[i]) << 16 | unsigned(in[i + 1]) << 8 | in[i + 2];
        text[o++] = kTable[v >> 18];
        text[o++] = kTable[(v >> 12) & 63];
        text[o++] = kTable[(v >> 6) & 63];
        text[o++] = kTable[v & 63];
    }
    if (i < n) {
        const unsigned v = unsigned(in[i]) << 16 | (i + 1 < n ? unsigned(in[i + 1]) << 8 : 0u);
        text[o++] = kTable[v >> 18];
        text[o++] = kTable[(v >> 12) & 63];
        if (i + 1 < n)
            text[o] = kTable[(v >> 6) & 63];
    }
    const std::size_t width = std::size_t(lineWidth());
    std::vector<std::string> lines;
    lines.reserve(text.size() / width + 1);
    for (std::size_t at = 0; at < text.size(); at += width)
        lines.emplace_back(text, at, width);
    return lines;
}

void BM_OrvaBase64Lines(benchmark::State &state) {
    for (auto _ : state) {
        const QByteArrayList lines = Base64Lines(document().toBase64());
        benchmark::DoNotOptimize(lines.constData());
    }
    state.SetBytesProcessed(state.iterations() * kDocumentSize);
}
BENCHMARK(BM_OrvaBase64Lines)->Unit(benchmark::kMillisecond);

void BM_ReferenceBase64Lines(benchmark::State &state) {
    for (auto _ : state) {
        const std::vector<std::string> lines = referenceLines(document());
        benchmark::DoNotOptimize(lines.data());
    }
    state.SetBytesProcessed(state.iterations() * kDocumentSize);
}
BENCHMARK(BM_ReferenceBase64Lines)->Unit(benchmark::kMillisecond);

// The two checksums of the head, of the report's text and of the base64.
void BM_Checksums(benchmark::State &state) {
    const QByteArray b64 = document().toBase64();
    for (auto _ : state) {
        benchmark::DoNotOptimize(HostChecksum(reportText(), reportText().size()));
        benchmark::DoNotOptimize(HostChecksum(b64, b64.size()));
    }
    state.SetBytesProcessed(state.iterations() * (b64.size() + reportText().size()));
}
BENCHMARK(BM_Checksums)->Unit(benchmark::kMillisecond);

// The whole message as the upload builds it, for the record.
void BM_BuildUpload(benchmark::State &state) {
    for (auto _ : state) {
        UploadMessage m = BuildUploadMessage(reportText(), document().toBase64());
        benchmark::DoNotOptimize(m.head.data());
        benchmark::DoNotOptimize(m.lines.size());
    }
    state.SetBytesProcessed(state.iterations() * kDocumentSize);
}
BENCHMARK(BM_BuildUpload)->Unit(benchmark::kMillisecond);

// Both must give the same lines, or the comparison means nothing.
bool sameLines() {
    const QByteArrayList ours = Base64Lines(document().toBase64());
    const std::vector<std::string> theirs = referenceLines(document());
    if (std::size_t(ours.size()) != theirs.size())
        return false;
    for (std::size_t i = 0; i < theirs.size(); ++i)
        if (ours[qsizetype(i)].toStdString() != theirs[i])
            return false;
    return true;
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (!sameLines()) {
        std::printf("the reference's lines differ from ours\n");
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double ours = reporter.cpuMsPerRun["BM_OrvaBase64Lines"];
    const double reference = reporter.cpuMsPerRun["BM_ReferenceBase64Lines"];
    if (ours <= 0 || reference <= 0)
        return 1;
    const double ratio = ours / reference;
    constexpr double kTarget = 1.0;
    std::printf("2 MB document to base64 lines (CPU time, same run): ours %.2f ms, plain table-driven "
                "base64 %.2f ms, ours / reference %.2f (lower is better; target <= %.2f): %s\n",
                ours, reference, ratio, kTarget, ratio <= kTarget ? "met" : "MISSED");
    std::printf("timed apart: both checksums %.2f ms, the whole message %.2f ms\n",
                reporter.cpuMsPerRun["BM_Checksums"], reporter.cpuMsPerRun["BM_BuildUpload"]);
    return ratio <= kTarget ? 0 : 1;
}
