// The raw printer's states against a recording spooler, and the queue that runs it on its own thread.
#include "platform/print/TRAWPrinter.h"
#include "platform/print/RawPrintQueue.h"
#include "platform/print/tests/FakeSpooler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The log is shared with the FakeSpooler, so the test can still read the recorded calls after the
// printer is destroyed.
struct Made {
    std::shared_ptr<FakeSpoolerLog> log = std::make_shared<FakeSpoolerLog>();
    std::unique_ptr<TRAWPrinter> printer;
};

// Each name in failing is registered before the printer is built, so that spooler step fails from
// the first call.
Made make(const QString &printerName = QStringLiteral("Lab1"), const QStringList &failing = {}) {
    Made m;
    for (const QString &f : failing) {
        m.log->fail(f);
    }
    m.printer = std::make_unique<TRAWPrinter>(std::make_unique<FakeSpooler>(m.log));
    m.printer->DocumentTitle = QStringLiteral("Orva VT Raw Print");
    m.printer->PrinterName = printerName;
    return m;
}

// Splits on '|' and drops empty parts, so "" gives an empty list, meaning no failing steps.
QStringList calls(const char *joined) {
    return QString::fromLatin1(joined).split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

} // namespace

// BeginDoc climbs as far as the spooler lets it and stops where a step fails.
TEST(TRAWPrinter, BeginDocStopsWhereTheSpoolerFails) {
    // Each case names the step to fail, BeginDoc's expected result, the state it should stop in,
    // and the calls the log should hold.
    const struct {
        const char *failing;
        bool result;
        int state;
        const char *calls;
    } cases[] = {
        {"", true, 3, "open Lab1|start Orva VT Raw Print|page"},
        {"open", false, 0, "open Lab1"},
        {"start", false, 1, "open Lab1|start Orva VT Raw Print"},
        {"page", false, 2, "open Lab1|start Orva VT Raw Print|page"},
    };
    // Per these cases, the state counts the steps that succeeded: 0 none, 1 opened, 2 document
    // started, 3 page started. When "page" fails, page is still recorded but the state stays 2.
    for (const auto &c : cases) {
        Made m = make(QStringLiteral("Lab1"), calls(c.failing));
        EXPECT_EQ(m.printer->BeginDoc(), c.result) << c.failing;
        EXPECT_EQ(m.printer->State(), c.state) << c.failing;
        EXPECT_EQ(m.log->snapshot(), calls(c.calls)) << c.failing;
        if (!c.result) {
            // The expected error is the failing step's name followed by " failed".
            EXPECT_EQ(m.printer->LastError(), QString::fromLatin1(c.failing) + " failed");
        }
    }
}

TEST(TRAWPrinter, WritesOnlyOnAStartedPageAndPassesEveryByte) {
    // With open failing, the state stays 0, Write must return 0, WriteString false, and nothing
    // past "open Lab1" may be recorded.
    Made m = make(QStringLiteral("Lab1"), {QStringLiteral("open")});
    EXPECT_FALSE(m.printer->BeginDoc());
    EXPECT_EQ(m.printer->Write("abc", 3), 0);
    EXPECT_FALSE(m.printer->WriteString("abc"));
    EXPECT_EQ(m.log->snapshot(), calls("open Lab1"));

    Made ok = make();
    ASSERT_TRUE(ok.printer->BeginDoc());
    // The length is given explicitly because the literal holds a NUL. Escape, 0xFF, CR LF and form
    // feed must all pass through unchanged.
    const QByteArray bytes("\x1B\x00\xFF\r\n\x0C", 6);
    EXPECT_EQ(ok.printer->Write(bytes.constData(), bytes.size()), 6);
    EXPECT_TRUE(ok.printer->WriteString("end"));
    // data holds every written byte in the order the writes arrived.
    EXPECT_EQ(ok.log->data(), bytes + "end");
}

// EndDoc ends page, document and printer in order; a failing step leaves the state there, and
// Abort then releases the printer.
TEST(TRAWPrinter, EndDocAndAbortReleaseThePrinter) {
    // Each case names the step that fails during EndDoc, EndDoc's result, the state it stops in,
    // and the calls recorded after BeginDoc.
    const struct {
        const char *failing;
        bool endResult;
        int stateAfterEnd;
        const char *afterBegin; // calls made by EndDoc, then by Abort
    } cases[] = {
        {"", true, 0, "endpage|end|close"},
        {"endpage", false, 3, "endpage|abort|close"},
        {"end", false, 2, "endpage|end|abort|close"},
        {"close", false, 1, "endpage|end|close|close"},
    };
    for (const auto &c : cases) {
        Made m = make();
        ASSERT_TRUE(m.printer->BeginDoc());
        // The failure is set only after BeginDoc, so only EndDoc's steps and Abort's see it.
        m.log->fail(QString::fromLatin1(c.failing));
        EXPECT_EQ(m.printer->EndDoc(), c.endResult) << c.failing;
        EXPECT_EQ(m.printer->State(), c.stateAfterEnd) << c.failing;
        m.printer->Abort();
        // Abort must reach state 0 even when close keeps failing, as the "close" case checks.
        EXPECT_EQ(m.printer->State(), 0) << c.failing;
        // mid(3) skips BeginDoc's open, start and page calls. Example: with "end" failing, EndDoc
        // records endpage and end and stops at state 2, then Abort adds abort and close.
        EXPECT_EQ(m.log->snapshot().mid(3), calls(c.afterBegin)) << c.failing;
    }
}

TEST(TRAWPrinter, AbortFromEveryStateEndsClosed) {
    // Each state is reached by failing the step just after it; state 3 fails nothing.
    for (int state = 0; state <= 3; ++state) {
        Made m = make();
        const QStringList steps = {"open", "start", "page"};
        if (state < 3) {
            m.log->fail(steps[state]);
        }
        m.printer->BeginDoc();
        ASSERT_EQ(m.printer->State(), state);
        const qsizetype before = m.log->snapshot().size();
        EXPECT_TRUE(m.printer->Abort());
        EXPECT_EQ(m.printer->State(), 0);
        // From state 2 or 3, Abort must call abort then close; from state 1 only close; from state
        // 0 nothing. It must return true in every case.
        const QStringList expected = state >= 2   ? calls("abort|close")
                                     : state == 1 ? calls("close")
                                                  : QStringList();
        EXPECT_EQ(m.log->snapshot().mid(before), expected) << state;
    }
}

TEST(TRAWPrinter, DestroyedWhileOpenAborts) {
    Made m = make();
    ASSERT_TRUE(m.printer->BeginDoc());
    // Destroying the printer with a page open must still abort and close, as the shared log shows.
    m.printer.reset();
    EXPECT_EQ(m.log->snapshot().mid(3), calls("abort|close"));
}

TEST(TRAWPrinter, EmptyPrinterNameTakesTheDefaultDestination) {
    // An empty name makes BeginDoc ask the spooler for its default, store that name in
    // PrinterName, and open it.
    Made m = make(QString());
    EXPECT_TRUE(m.printer->BeginDoc());
    EXPECT_EQ(m.printer->PrinterName, "Default");
    EXPECT_EQ(m.log->snapshot().mid(0, 2), calls("default|open Default"));

    Made none = make(QString());
    // With the fake's default cleared, the lookup yields nothing, so BeginDoc must stop at state 0
    // after the "default" call alone.
    none.log->defaultPrinter.clear();
    EXPECT_FALSE(none.printer->BeginDoc());
    EXPECT_EQ(none.printer->State(), 0);
    EXPECT_EQ(none.log->snapshot(), calls("default"));
    EXPECT_EQ(none.printer->LastError(), "There is no default printer.");
}

namespace {

// One QCoreApplication for the whole test process, made on first use. argc and argv are static
// because the application keeps referring to them for as long as it lives.
QCoreApplication &app() {
    static int argc = 1;
    static char name[] = "orva_print_tests";
    static char *argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

struct Queue {
    std::shared_ptr<FakeSpoolerLog> log = std::make_shared<FakeSpoolerLog>();
    std::unique_ptr<RawPrintQueue> queue;
    // The application object is made before the queue, so that qWaitFor and processEvents have
    // events to deliver.
    explicit Queue(qint64 maxQueuedBytes = RawPrintQueue::kMaxQueuedBytes) {
        app();
        queue = std::make_unique<RawPrintQueue>(std::make_unique<FakeSpooler>(log), nullptr, maxQueuedBytes);
        queue->setDocumentTitle(QStringLiteral("Orva VT Raw Print"));
        queue->setPrinterName(QStringLiteral("Lab1"));
    }
    bool settle() {
        // Polls idle() for up to 5 s; qWaitFor processes events between the checks.
        return QTest::qWaitFor([this] { return queue->idle(); }, 5000);
    }
};

} // namespace

TEST(RawPrintQueue, RunsJobsInOrderOnItsThread) {
    Queue q;
    QSignalSpy failures(q.queue.get(), &RawPrintQueue::jobFailed);
    // Two jobs of 100 writes each are queued back to back before anything is awaited.
    for (int job = 0; job < 2; ++job) {
        q.queue->BeginDoc();
        for (int i = 0; i < 100; ++i) {
            q.queue->WriteString(QByteArray::number(i) + ',');
        }
        q.queue->EndDoc();
    }
    ASSERT_TRUE(q.settle());
    QByteArray one;
    for (int i = 0; i < 100; ++i) {
        one += QByteArray::number(i) + ',';
    }
    // The same text twice in a row shows that the jobs kept their order and were not interleaved.
    EXPECT_EQ(q.log->data(), one + one);
    ASSERT_FALSE(q.log->snapshot().isEmpty());
    EXPECT_EQ(q.log->snapshot().last(), "close");
    // Delivers any jobFailed signals still queued from the queue's thread before they are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(failures.count(), 0);
}

// A job that fails is reported once, whatever fails after; the next job starts afresh.
TEST(RawPrintQueue, AFailedJobIsReportedOnceAndDropsItsData) {
    const struct {
        const char *failing;
        int writes; // write calls that reached the spooler
    } cases[] = {{"open", 0}, {"start", 0}, {"write", 1}, {"end", 2}};
    for (const auto &c : cases) {
        const char *f = c.failing;
        Queue q;
        QSignalSpy failures(q.queue.get(), &RawPrintQueue::jobFailed);
        q.log->fail(QString::fromLatin1(f));
        q.queue->BeginDoc();
        q.queue->WriteString("one");
        q.queue->WriteString("two");
        q.queue->EndDoc();
        ASSERT_TRUE(q.settle());
        // The signal comes from the queue's thread, so the test waits for it instead of checking
        // at once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return failures.count() > 0; }, 5000)) << f;
        QCoreApplication::processEvents();
        ASSERT_EQ(failures.count(), 1) << f;
        EXPECT_EQ(failures.first().first().toString(), QString::fromLatin1(f) + " failed");
        EXPECT_EQ(q.log->snapshot().count("write 3"), c.writes) << f;
        ASSERT_FALSE(q.log->snapshot().isEmpty()) << f;
        // The last call is close, or the open itself when opening failed and there is nothing to
        // close.
        EXPECT_TRUE(q.log->snapshot().last() == "close" || q.log->snapshot().last().startsWith("open")) << f;

        // With the failures cleared, a fresh job must print whole and raise no second failure.
        q.log->clearFailures();
        q.queue->BeginDoc();
        q.queue->WriteString("three");
        q.queue->EndDoc();
        ASSERT_TRUE(q.settle());
        QCoreApplication::processEvents();
        EXPECT_EQ(failures.count(), 1) << f;
        EXPECT_TRUE(q.log->data().endsWith("three")) << f;
    }
}

TEST(RawPrintQueue, DestroyedWithAnOpenJobAbortsIt) {
    Queue q;
    q.queue->BeginDoc();
    q.queue->WriteString("partial");
    q.queue.reset();
    // The last two recorded calls must be abort and close.
    EXPECT_EQ(q.log->snapshot().mid(q.log->snapshot().size() - 2), calls("abort|close"));
}

// Closing with the print server stuck in a job: the wait is bounded, the call under way is stopped,
// and the jobs that did not print are counted (the open one too), not reported one by one.
TEST(RawPrintQueue, FinishStopsAStuckServerAndCountsWhatWasNotPrinted) {
    Queue q;
    QSignalSpy failures(q.queue.get(), &RawPrintQueue::jobFailed);
    // hold makes the fake block inside open, so the first job sticks in the spooler and the rest
    // pile up behind it.
    q.log->hold("open");
    for (int job = 0; job < 3; ++job) {
        q.queue->BeginDoc();
        q.queue->WriteString("job");
        q.queue->EndDoc();
    }
    q.queue->BeginDoc(); // the host never ended this one
    QElapsedTimer clock;
    clock.start();
    // Four jobs are counted as not printed: three that were ended and the open one. Finish must
    // return well within 2 s.
    EXPECT_EQ(q.queue->Finish(300), 4);
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_TRUE(q.log->snapshot().contains("cancel"));
    // A second Finish reports 0, since the count was already given, and a BeginDoc after Finish is
    // ignored: no signal and no data follow.
    EXPECT_EQ(q.queue->Finish(300), 0); // told once
    q.queue->BeginDoc();                // taken no more
    QTest::qWait(50);
    EXPECT_EQ(failures.count(), 0);
    EXPECT_TRUE(q.log->data().isEmpty());
}

// A spooler that does not return even when stopped cannot keep the program from ending; its thread
// goes once it does return.
TEST(RawPrintQueue, FinishDoesNotWaitForASpoolerThatIgnoresTheStop) {
    Queue q;
    q.log->hold("open");
    // The fake stays blocked even after cancel, yet Finish(100) must still return within 4 s with
    // one job counted.
    q.log->ignoreCancel = true;
    q.queue->BeginDoc();
    q.queue->WriteString("job");
    q.queue->EndDoc();
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(q.queue->Finish(100), 1);
    EXPECT_LT(clock.elapsed(), 4000);
    // The queue is destroyed while its thread is still blocked; releasing the hold lets open
    // return, after which the job must close without writing its data.
    q.queue.reset();
    q.log->release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return q.log->snapshot().last() == "close"; }, 5000));
    EXPECT_FALSE(q.log->snapshot().contains("write 3")); // the rest was dropped, not sent late
    QTest::qWait(50);                                    // the thread and its worker are deleted
}

// Print data piling up behind a slow server is bounded: the job that passes the bound is dropped
// and reported once; the next job prints whole.
TEST(RawPrintQueue, DataBeyondTheBoundDropsTheJobOnce) {
    // The bound is 1000 bytes. The writes are 400 bytes each, so 'a' and 'b' fit at 800, and the
    // third would reach 1200, which drops the job.
    Queue q(1000);
    QSignalSpy failures(q.queue.get(), &RawPrintQueue::jobFailed);
    q.log->hold("open");
    q.queue->BeginDoc();
    for (int i = 0; i < 10; ++i) {
        q.queue->WriteString(QByteArray(400, char('a' + i)));
    }
    q.queue->EndDoc();
    q.log->release();
    ASSERT_TRUE(q.settle());
    EXPECT_TRUE(QTest::qWaitFor([&] { return failures.count() > 0; }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(failures.count(), 1);
    EXPECT_TRUE(failures.first().first().toString().contains("dropped"));
    EXPECT_EQ(q.log->data(), QByteArray(400, 'a') + QByteArray(400, 'b'));

    // The next job is 800 bytes, under the bound, so it must print whole with no new failure.
    q.queue->BeginDoc();
    q.queue->WriteString(QByteArray(400, 'y'));
    q.queue->WriteString(QByteArray(400, 'z'));
    q.queue->EndDoc();
    ASSERT_TRUE(q.settle());
    QCoreApplication::processEvents();
    EXPECT_EQ(failures.count(), 1);
    EXPECT_TRUE(q.log->data().endsWith(QByteArray(400, 'y') + QByteArray(400, 'z')));
}
