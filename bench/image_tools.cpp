// Rotate 90 + Save of an A4 300 dpi G4 page: the document viewer turns the page it shows (read at
// 24 bits, as the detached window reads it) and writes it back over its file in the page's own form
// (1-bit G4, the file's second page kept). The references, on the same page in the same run:
// ImageMagick's convert reading the page, turning it and writing it G4, and tiffcp copying it to
// G4 (decode and encode without the turn), each a whole process as the viewer would otherwise start.
#include "imaging/docview/VisDocumentImage.h"
#include "platform/imageio/ImageIoLibrary.h"

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "bench/RatioReporter.h"
#include "bench/TextPage.h"

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace orva::imageio;
using orva::imaging::VisDocumentImage;

namespace {

QTemporaryDir &workDir() {
    static QTemporaryDir dir;
    return dir;
}

// A form of two pages of text-like blocks, the first turned and saved.
const QString &formPath() {
    static const QString path = bench::textForm(QDir(workDir().path()), QStringLiteral("form.tif"), 2);
    return path;
}

void BM_ViewerRotateAndSave(benchmark::State &state) {
    const QString file = workDir().filePath(QStringLiteral("ours.tif"));
    QFile::remove(file);
    QFile::copy(formPath(), file);
    VisDocumentImage viewer;
    viewer.resize(615, 452);
    viewer.LoadTiffPage(file, 0, 24, 100, orva::imaging::S_Gray_Anti_256);
    if (viewer.TiffPageCount() != 2) {
        state.SkipWithError("the form did not load");
        return;
    }
    for (auto _ : state) {
        QString error;
        if (!viewer.Rotate(qRgb(255, 255, 255), -90, &error) || !viewer.SaveTiffPicture(file, &error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
    }
    TiffPageInfo info;
    if (lib::getinfo(file, 0, info) != 0 || info.pages != 2 || info.compression != TiffFax4 ||
        info.bitsPerPixel != 1)
        state.SkipWithError("the page did not go back 1-bit G4 in its place");
}

void runTool(benchmark::State &state, const QString &program, const QStringList &args) {
    const QString tool = QStandardPaths::findExecutable(program);
    if (tool.isEmpty()) {
        state.SkipWithError(qPrintable(program + QStringLiteral(" not installed")));
        return;
    }
    for (auto _ : state) {
        QProcess p;
        p.start(tool, args);
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            state.SkipWithError(qPrintable(program + QStringLiteral(" failed")));
            return;
        }
    }
}

void BM_ImageMagickRotateToG4(benchmark::State &state) {
    runTool(state, QStringLiteral("convert"),
            {formPath() + QStringLiteral("[0]"), QStringLiteral("-rotate"), QStringLiteral("90"),
             QStringLiteral("-compress"), QStringLiteral("group4"),
             workDir().filePath(QStringLiteral("im.tif"))});
}

void BM_TiffcpCopyToG4(benchmark::State &state) {
    runTool(state, QStringLiteral("tiffcp"),
            {QStringLiteral("-c"), QStringLiteral("g4"), formPath() + QStringLiteral(",0"),
             workDir().filePath(QStringLiteral("cp.tif"))});
}

BENCHMARK(BM_ViewerRotateAndSave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImageMagickRotateToG4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_TiffcpCopyToG4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Milliseconds a run of a benchmark took; 0 when it did not run.
    const auto ms = [&reporter](const char *name) {
        const auto it = reporter.msPerRun.find(name);
        return it == reporter.msPerRun.end() ? 0.0 : it->second;
    };
    const double ours = ms("BM_ViewerRotateAndSave/real_time");
    const double convert = ms("BM_ImageMagickRotateToG4/iterations:10/real_time");
    const double tiffcp = ms("BM_TiffcpCopyToG4/iterations:10/real_time");
    if (ours > 0 && convert > 0 && tiffcp > 0)
        std::printf("rotate 90 + save of an A4 G4 page: ours %.1f ms, convert %.1f ms (ratio %.2fx), tiffcp "
                    "copy without the turn %.1f ms (ratio %.2fx)\n",
                    ours, convert, convert / ours, tiffcp, tiffcp / ours);
    benchmark::Shutdown();
    return 0;
}
