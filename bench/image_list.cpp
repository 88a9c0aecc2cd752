// Listing a request's images on a large share: 100,000 files in 10,000 sub-directories (mask
// "****....", ten files per folder). The image list reads one folder, so the time must not grow
// with the share. The reference is a plain readdir loop over the same folder that keeps the request's
// names, reads their times and sorts them, as the list must. Both are timed in process CPU time: a
// worker's wake-up on a loaded machine is no work done.
#include "imaging/imagelist/ImageList.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
constexpr int kFolders = 10000;
constexpr int kFilesPerFolder = 10;

QTemporaryDir &share() {
    static QTemporaryDir dir;
    static bool made = false;
    if (!made) {
        made = true;
        const QByteArray root = QFile::encodeName(dir.path()) + '/';
        for (int f = 0; f < kFolders; ++f) {
            const QByteArray folder = root + QByteArray::number(f).rightJustified(4, '0');
            ::mkdir(folder.constData(), 0755);
            // Five requests of two forms each: <folder>1001 .. <folder>1005.
            for (int i = 0; i < kFilesPerFolder; ++i) {
                const QByteArray request =
                    QByteArray::number(f).rightJustified(4, '0') + QByteArray::number(1001 + i / 2);
                const QByteArray name = folder + '/' + request + (i % 2 ? "~B01.jpg" : "~A01.tif");
                const int fd = ::open(name.constData(), O_CREAT | O_WRONLY, 0644);
                if (fd >= 0) {
                    ::close(fd);
                }
            }
        }
    }
    return dir;
}

ImageList::TImageListSettings settings() {
    ImageList::TImageListSettings s;
    s.ImageSources = {share().path() + QLatin1Char('/')};
    s.SubDirectoryMask = "****....";
    s.NoImageName = QStringLiteral("noimage.png");
    return s;
}

void BM_BuildImageList(benchmark::State &state) {
    const ImageList::TImageListSettings s = settings();
    int f = 0;
    for (auto _ : state) {
        TImageList list;
        QString used;
        const QByteArray request =
            QByteArray::number((f++ * 7919) % kFolders).rightJustified(4, '0') + "1003";
        ImageList::BuildImageList(list, request, used, s);
        if (list.size() != 2) {
            state.SkipWithError("wrong file count");
            return;
        }
        benchmark::DoNotOptimize(list);
    }
}

void BM_ReaddirReference(benchmark::State &state) {
    const QByteArray root = QFile::encodeName(settings().ImageSources.first());
    int f = 0;
    for (auto _ : state) {
        const QByteArray request =
            QByteArray::number((f++ * 7919) % kFolders).rightJustified(4, '0') + "1003";
        const QByteArray folder = root + request.left(4) + '/';
        std::vector<std::pair<std::string, long>> files;
        DIR *dir = ::opendir(folder.constData());
        if (!dir) {
            state.SkipWithError("cannot open the folder");
            return;
        }
        while (const dirent *entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (::strncasecmp(name.c_str(), request.constData(), std::size_t(request.size())) != 0 ||
                (name.size() > 4 && ::strcasecmp(name.c_str() + name.size() - 4, ".ant") == 0)) {
                continue;
            }
            struct stat st {};
            if (::stat((folder + name.c_str()).constData(), &st) == 0 && S_ISREG(st.st_mode)) {
                files.emplace_back(name, long(st.st_mtime));
            }
        }
        ::closedir(dir);
        std::sort(files.begin(), files.end());
        if (files.size() != 2) {
            state.SkipWithError("wrong file count");
            return;
        }
        benchmark::DoNotOptimize(files.data());
    }
}

BENCHMARK(BM_BuildImageList)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_ReaddirReference)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

class TimeReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> msPerRun;
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs)
            if (r.iterations > 0 && !r.error_occurred)
                msPerRun[r.benchmark_name()] = r.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
};
} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    share();
    TimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.msPerRun["BM_BuildImageList/process_time"];
    const double reference = reporter.msPerRun["BM_ReaddirReference/process_time"];
    // The user's target is the time per request; the ratio shows what the list costs beyond the loop
    // (a worker with a deadline, request names parsed, times formatted).
    const bool met = ours > 0 && ours < 20.0;
    std::printf("image list (process CPU time, same run): ours %.3f ms per request, readdir loop %.3f ms; "
                "ours / reference %.2f (lower is better); target < 20 ms per request: %s\n",
                ours, reference, reference > 0 ? ours / reference : 0.0, met ? "met" : "MISSED");
    benchmark::Shutdown();
    return met ? 0 : 1;
}
