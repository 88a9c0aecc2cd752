// Paging through request forms of 5, 50 and 500 A4 300 dpi G4 pages in the document viewer:
// NextPage plus the repaint of a 615 x 452 viewer fitted to the page height, the pages loaded with
// 24 bits asked for as the detached window asks. The 500-page file is made by tiffcp from ten
// copies of the 50-page one, as another program would write it.
//
// The reference is libtiff's own loop over the same file in the same run, doing the same job: the
// next directory, the page decoded at 1 bit, box-averaged to gray at the viewer's size and painted.
// Targets: under 50 ms a page; a page of the 500-page file within 1.5x of a page of the 5-page one;
// at 500 pages within 1.5x of libtiff's loop.
#include "imaging/docview/VisDocumentImage.h"

#include <QApplication>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "bench/RatioReporter.h"
#include "bench/TextPage.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <array>
#include <bit>
#include <cstdio>
#include <vector>

using orva::imaging::VisDocumentImage;

namespace {

constexpr std::array<int, 3> kSizes = {5, 50, 500};
constexpr double kTargetMs = 50;
constexpr double kTargetGrowth = 1.5;
constexpr double kTargetToLibtiff = 1.5;
const QSize kViewer(615, 452);

QTemporaryDir &workDir() {
    static QTemporaryDir dir;
    return dir;
}

// The form of that many pages; an empty name when it could not be made.
QString bookPath(int pages) {
    static std::map<int, QString> made;
    if (const auto it = made.find(pages); it != made.end())
        return it->second;
    const QDir dir(workDir().path());
    QString path;
    if (pages <= 50) {
        path = bench::textForm(dir, QStringLiteral("book%1.tif").arg(pages), pages);
    } else {
        const QString tiffcp = QStandardPaths::findExecutable(QStringLiteral("tiffcp"));
        const QString part = bookPath(50);
        QStringList args;
        for (int n = 0; n < pages / 50; ++n)
            args << part;
        path = dir.filePath(QStringLiteral("book%1.tif").arg(pages));
        args << path;
        QProcess p;
        if (!tiffcp.isEmpty())
            p.start(tiffcp, args);
        if (tiffcp.isEmpty() || !p.waitForFinished(120000) || p.exitCode() != 0)
            path.clear();
    }
    made[pages] = path;
    return path;
}

void BM_ViewerNextPage(benchmark::State &state) {
    const int pages = static_cast<int>(state.range(0));
    const QString file = bookPath(pages);
    VisDocumentImage viewer;
    viewer.resize(kViewer);
    viewer.show();
    viewer.LoadTiffPage(file, 0, 24, 100, orva::imaging::S_Gray_Anti_256);
    if (file.isEmpty() || viewer.TiffPageCount() != pages) {
        state.SkipWithError("the book did not load (tiffcp missing?)");
        return;
    }
    viewer.SetScalePercent(viewer.viewport()->height() * 100.0 / viewer.ImageHeight());
    viewer.viewport()->repaint();
    for (auto _ : state) {
        if (!viewer.NextPage()) {
            viewer.FirstPage();
        }
        viewer.viewport()->repaint();
    }
}

// The black pixels of each cell of a box reduction, per byte of a 1-bit row: which cells the byte's
// bits fall in and the mask of those bits.
struct ByteCells {
    std::array<int, 3> cell{};
    std::array<std::uint8_t, 3> mask{};
    int count = 0;
};

void BM_LibtiffLoop(benchmark::State &state) {
    const int pages = static_cast<int>(state.range(0));
    const QByteArray name = QFile::encodeName(bookPath(pages));
    TIFF *tif = name.isEmpty() ? nullptr : TIFFOpen(name.constData(), "r");
    if (!tif) {
        state.SkipWithError("libtiff could not open the book");
        return;
    }
    QImage canvas(kViewer, QImage::Format_RGB32);
    std::vector<std::uint8_t> line;
    std::vector<std::uint32_t> sums;
    for (auto _ : state) {
        if (!TIFFReadDirectory(tif))
            TIFFSetDirectory(tif, 0);
        std::uint32_t w = 0, h = 0;
        std::uint16_t photometric = PHOTOMETRIC_MINISWHITE;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
        const int outH = kViewer.height();
        const int outW = static_cast<int>(std::uint64_t{w} * outH / h);
        std::vector<ByteCells> cells((w + 7) / 8);
        for (std::uint32_t x = 0; x < w; ++x) {
            ByteCells &c = cells[x / 8];
            const int cell = static_cast<int>(std::uint64_t{x} * outW / w);
            if (c.count == 0 || c.cell[c.count - 1] != cell)
                c.cell[c.count++] = cell;
            c.mask[c.count - 1] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
        line.resize(TIFFScanlineSize(tif));
        sums.assign(static_cast<std::size_t>(outW) * outH, 0);
        for (std::uint32_t y = 0; y < h; ++y) {
            TIFFReadScanline(tif, line.data(), y, 0);
            std::uint32_t *row = sums.data() + static_cast<std::size_t>(std::uint64_t{y} * outH / h) * outW;
            for (std::size_t b = 0; b < cells.size(); ++b) {
                const std::uint8_t v = line[b];
                const ByteCells &c = cells[b];
                for (int k = 0; k < c.count; ++k)
                    row[c.cell[k]] += static_cast<std::uint32_t>(std::popcount<std::uint8_t>(v & c.mask[k]));
            }
        }
        // A set bit is black when zero is white.
        const bool setIsBlack = photometric == PHOTOMETRIC_MINISWHITE;
        const double area = (double(w) / outW) * (double(h) / outH);
        QImage gray(outW, outH, QImage::Format_Grayscale8);
        for (int y = 0; y < outH; ++y) {
            std::uint8_t *out = gray.scanLine(y);
            for (int x = 0; x < outW; ++x) {
                const double set = std::min(1.0, sums[static_cast<std::size_t>(y) * outW + x] / area);
                out[x] = static_cast<std::uint8_t>(255 * (setIsBlack ? 1 - set : set) + 0.5);
            }
        }
        QPainter p(&canvas);
        p.fillRect(canvas.rect(), Qt::white);
        p.drawImage(0, 0, gray);
        benchmark::DoNotOptimize(canvas.constBits());
    }
    TIFFClose(tif);
}

BENCHMARK(BM_ViewerNextPage)->Arg(5)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibtiffLoop)->Arg(5)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

const char *verdict(bool met) {
    return met ? "met" : "TARGET MISSED";
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::map<int, double> ours, theirs;
    for (const int pages : kSizes) {
        const auto o = reporter.msPerRun.find("BM_ViewerNextPage/" + std::to_string(pages) + "/real_time");
        const auto t = reporter.msPerRun.find("BM_LibtiffLoop/" + std::to_string(pages) + "/real_time");
        if (o == reporter.msPerRun.end() || t == reporter.msPerRun.end() || t->second <= 0) {
            std::printf("%d pages: not measured: TARGET MISSED\n", pages);
            continue;
        }
        ours[pages] = o->second;
        theirs[pages] = t->second;
        std::printf("%3d pages, next page + repaint: ours %.1f ms, libtiff loop %.1f ms, ours/libtiff %.2f "
                    "(below 1 is faster); under %.0f ms: %s\n",
                    pages, o->second, t->second, o->second / t->second, kTargetMs,
                    verdict(o->second < kTargetMs));
    }
    if (ours.count(5) && ours.count(500)) {
        const double growth = ours[500] / ours[5];
        const double toLibtiff = ours[500] / theirs[500];
        std::printf("a page at 500 pages / a page at 5 pages: %.2f (target <= %.1f): %s\n", growth,
                    kTargetGrowth, verdict(growth <= kTargetGrowth));
        std::printf("at 500 pages ours/libtiff: %.2f (target <= %.1f): %s\n", toLibtiff, kTargetToLibtiff,
                    verdict(toLibtiff <= kTargetToLibtiff));
    }
    benchmark::Shutdown();
    return 0;
}
