// Scanning against SANE's test backend (synthetic pages, no hardware): pages arrive at the wanted
// depth and resolution, and a stop from the caller ends the scan promptly.
#include "platform/imageio/SaneScanner.h"
#include "platform/imageio/tests/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

using namespace orva::imageio;

TEST(SaneScanner, TestBackendDeliversPagesAtTheWantedDepth) {
    QTemporaryDir dir;
    if (!test::useSaneTestBackend(dir))
        GTEST_SKIP() << "SANE test backend not installed";
    ASSERT_TRUE(scanDevices().contains("test:0"));
    struct Case {
        int pixelType, bits;
    } cases[] = {{1, 1}, {2, 8}, {3, 4}, {4, 24}};
    for (const auto &c : cases) {
        ScanSettings s;
        s.dpi = 50;
        s.pixelType = c.pixelType;
        s.width = 2;
        s.height = 1;
        std::vector<DibBlock> pages;
        ASSERT_EQ(scanPages("test:0", s,
                            [&](DibBlock &&page) {
                                pages.push_back(std::move(page));
                                return true;
                            }),
                  kOk)
            << c.pixelType;
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].bitCount(), c.bits) << c.pixelType;
        EXPECT_NEAR(pages[0].width(), 100, 2) << "two inches at 50 dpi";
        EXPECT_NEAR(pages[0].height(), 50, 2);
        EXPECT_NEAR(pages[0].xPelsPerMeter() * 0.0254, 50, 0.5);
    }
}

TEST(SaneScanner, StopFromThePageCallbackOrProgressEndsTheScan) {
    QTemporaryDir dir;
    if (!test::useSaneTestBackend(dir))
        GTEST_SKIP() << "SANE test backend not installed";
    ScanSettings s;
    s.dpi = 50;
    s.pixelType = 2;
    s.useAdf = true;
    s.pages = 0; // until the feeder is empty
    int pages = 0;
    // Repeated: a stop that lands while the backend is starting its next page once wedged the
    // whole process now and then.
    for (int round = 0; round < 10; ++round) {
        pages = 0;
        ASSERT_EQ(scanPages("test:0", s, [&](DibBlock &&) { return ++pages < 2; }), ErrStopped);
        ASSERT_EQ(pages, 2) << "no page is handed on after the stop";
    }
    s.pages = 3;
    pages = 0;
    EXPECT_EQ(scanPages("test:0", s, [&](DibBlock &&) { return ++pages, true; }), kOk);
    EXPECT_EQ(pages, 3);
    Progress stop{[](std::int16_t, void *) -> std::int16_t { return 0; }, nullptr};
    EXPECT_EQ(scanPages(
                  "test:0", s, [&](DibBlock &&) { return true; }, stop),
              ErrStopped);
    EXPECT_EQ(scanPages("no-such-device:9", s, {}), ErrNoScanner);
}

// A scanner that does not answer once asked to stop: the call ends all the same (the window never
// waits for it), the scanner counts as busy, and it is usable again once it has answered.
TEST(SaneScanner, AStopTheScannerDoesNotAnswerEndsTheCallAndLeavesItBusyUntilItDoes) {
    QTemporaryDir dir;
    if (!test::useSaneTestBackend(dir))
        GTEST_SKIP() << "SANE test backend not installed";
    std::mutex m;
    std::condition_variable answered;
    bool answer = false;
    std::atomic<bool> waiting{false};
    std::atomic<bool> waited{false};
    setScanReadPause([&](std::uint64_t, std::uint64_t) {
        std::unique_lock lock(m);
        waiting = true;
        answered.wait_for(lock, std::chrono::seconds(120), [&] { return answer; });
        waited = true;
    });
    ScanSettings s;
    s.dpi = 50;
    s.pixelType = 2;
    // Stop as soon as the scanner keeps the worker waiting.
    Progress stopWhenWaiting{[](std::int16_t, void *data) -> std::int16_t {
                                 return static_cast<std::atomic<bool> *>(data)->load() ? 0 : 1;
                             },
                             &waiting};
    int pages = 0;
    EXPECT_EQ(scanPages(
                  "test:0", s, [&](DibBlock &&) { return ++pages, true; }, stopWhenWaiting),
              ErrStopped);
    EXPECT_FALSE(waited) << "the call ended while the scanner still kept it waiting";
    EXPECT_EQ(pages, 0);
    EXPECT_TRUE(scanStillWaiting());
    EXPECT_EQ(scanPages("test:0", s, [&](DibBlock &&) { return true; }), ErrBusy);
    {
        std::lock_guard lock(m);
        answer = true;
    }
    answered.notify_all();
    for (int i = 0; i < 600 && scanStillWaiting(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_FALSE(scanStillWaiting()) << "the stopped scan never finished";
    setScanReadPause({});
    EXPECT_EQ(scanPages("test:0", s, [&](DibBlock &&) { return ++pages, true; }), kOk);
    EXPECT_EQ(pages, 1);
}

// The backend cancels its page reader in the read that takes the page's last byte, whether or not
// that reader has left; one cancelled on its way out can leave the heap locked for every thread (a
// feeder scan hung now and then). That read is made only once the reader is gone: then this thread
// and the scan's own are the process's only threads.
TEST(SaneScanner, APageIsEndedOnlyOnceItsReaderHasLeft) {
    QTemporaryDir dir;
    if (!test::useSaneTestBackend(dir))
        GTEST_SKIP() << "SANE test backend not installed";
    const auto threads = [] {
        return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
    };
    ASSERT_TRUE(scanDevices().contains("test:0"));
    const qsizetype before = threads();
    std::mutex m;
    std::vector<qsizetype> atLastByte;
    setScanReadPause([&](std::uint64_t read, std::uint64_t page) {
        if (page > 0 && read + 1 == page) {
            std::lock_guard lock(m);
            atLastByte.push_back(threads());
        }
    });
    ScanSettings s;
    s.dpi = 50;
    s.pixelType = 2;
    s.useAdf = true;
    s.pages = 4;
    int pages = 0;
    EXPECT_EQ(scanPages("test:0", s, [&](DibBlock &&) { return ++pages, true; }), kOk);
    setScanReadPause({});
    EXPECT_EQ(pages, 4);
    std::lock_guard lock(m);
    EXPECT_EQ(atLastByte, std::vector<qsizetype>(4, before + 1))
        << "each page's last byte, read with only the scan's thread beside this one";
}
