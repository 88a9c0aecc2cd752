// File-system calls that a hung network share can block without end (a stat, an open, a read) run
// in a worker; the window waits for the answer a bounded time and takes no answer as a failure. A
// worker that never comes back is left to the share; it owns what it works on and holds nothing
// the window still uses, and the program's exit does not wait for it. A share that did not answer
// costs one deadline and one notice: its later files fail at once until its worker comes back.
#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

class UserMessages;

namespace FileWait {

// How long the window waits for a share before it gives up on it.
constexpr int kDefaultMs = 10000;

// What a file answers with: the mount of the network or user-space file system it lies on, whose
// files all stop answering together, else (a file on a local disk) the file itself. Read from the
// process's mount table, which never waits on a share; `file` is taken as a local path.
QString ShareOf(const QString &file);

namespace detail {
// Workers started and not yet ended.
std::atomic<int> &Running();
// Shares (ShareOf) whose worker has not come back since the window stopped waiting for it: a new
// wait for a file on one of them ends at once, without a second notice, until a worker comes back.
void Abandoned(const QString &share);
void Answered(const QString &share);
bool StillAbandoned(const QString &share);
// Whether the user was told that a share, still abandoned, does not answer (a worker's deadline
// or the user's Escape tells nobody: the next wait on the window does).
bool Told(const QString &share);
void MarkTold(const QString &share);

// Ends the watched wait below when the worker has answered; set while the wait runs.
struct Waker {
    std::function<void()> wake;
};

// Lets the window thread go on handling events (repaints, timers) until `answered` says so, the
// deadline passes or the user presses Escape; user input meanwhile is held back, keys are handed
// on afterwards. True when the worker answered; `cancelled` tells Escape from the deadline. Waits
// without handling events off the window thread or without an application.
bool WatchedWait(const std::function<bool()> &answered, const std::shared_ptr<std::mutex> &mutex,
                 const std::shared_ptr<Waker> &waker, int timeoutMs, bool &cancelled);
} // namespace detail

// How a watched wait ended.
enum class Outcome { Answered, NoAnswer, Cancelled };

namespace detail {
// Tells the user of a file that did not answer, traces one the user gave up on.
void Ended(const QString &file, int timeoutMs, Outcome outcome);
} // namespace detail

// Runs `work` (copyable, without references to the caller's state) in a detached worker that
// owns its data; `ready` tells the caller when the worker has answered or `wait` has run out.
template <class Work> struct Job {
    using Result = decltype(std::declval<Work>()());
    struct Shared {
        std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
        std::condition_variable done;
        std::optional<Result> result;
        std::shared_ptr<detail::Waker> waker = std::make_shared<detail::Waker>();
        // Set when the window stopped waiting: the share counts as not answering until the worker
        // comes back.
        QString abandonedShare;
    };
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();

    explicit Job(Work work) {
        ++detail::Running();
        std::thread([shared = shared, work = std::move(work)]() mutable {
            Result r = work();
            {
                const std::lock_guard<std::mutex> lock(*shared->mutex);
                shared->result = std::move(r);
                shared->done.notify_all();
                if (shared->waker->wake)
                    shared->waker->wake();
                if (!shared->abandonedShare.isNull())
                    detail::Answered(shared->abandonedShare);
            }
            --detail::Running();
        }).detach();
    }
};

// Runs `work`, which touches `file`, in a worker; its result, or nothing when it has not answered
// within `timeoutMs` or the file's share has not answered since an earlier deadline. The calling
// thread blocks meanwhile: for workers and tests, not for the window.
template <class Work>
auto Bounded(const QString &file, Work work, int timeoutMs) -> std::optional<decltype(work())> {
    const QString share = ShareOf(file);
    if (detail::StillAbandoned(share))
        return std::nullopt;
    Job<Work> job(std::move(work));
    auto &s = *job.shared;
    std::unique_lock<std::mutex> lock(*s.mutex);
    if (s.done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return s.result.has_value(); }))
        return std::move(s.result);
    s.abandonedShare = share;
    detail::Abandoned(share);
    return std::nullopt;
}

// Runs `work`, which touches `file` (as the user knows it), in a worker while the window keeps
// answering under the busy cursor: it repaints and its timers run, and Escape gives up the wait.
// When the deadline passes, the user is told once which file did not answer. Nothing when the
// file did not answer or the user gave up; `outcome`, when given, says which.
// `tellUser` false leaves the notice to the caller, who reports the failure in its own words.
template <class Work>
auto Watched(const QString &file, Work work, int timeoutMs = kDefaultMs, Outcome *outcome = nullptr,
             bool tellUser = true) -> std::optional<decltype(work())>;

// Where the window's notices of a file that did not answer go (the main window's boxes); none
// leaves them to the trace.
void SetMessages(UserMessages *messages);
// Saves of the one writer (platform/files) run in a worker under the watched wait, `timeoutMs` their
// one deadline: one that does not end in time, or whose share has not answered since an earlier
// deadline, is not saved, and the writer's error says so for the caller to tell. The watched wait
// tells nothing itself: the caller's own failure is the one notice. 0 lets saves run where they are
// called (the default).
void WatchWrites(int timeoutMs = kDefaultMs);
// Tells the user (and the trace) that `file` did not answer within `timeoutMs`.
void ReportNoAnswer(const QString &file, int timeoutMs);
// Workers that have not come back yet (the program's exit does not wait for them).
int WorkersRunning();
// The first thing main does, before any thread starts: the program goes on in a child process,
// and this one only waits for it and ends as it ends, passing on the signals that end a program.
// The kernel keeps a process whose worker waits in a file system request until the share answers,
// however it is told to end, and whoever waits for that process waits as long; LeaveWorkers then
// has this one end at once with the program's code, leaving the child to the share.
void RelayExit();
// The end of main, after the windows are gone: returns `code` when no worker is out; with one
// still stuck on a share, ends the process at once with `code` (output flushed, the relay told),
// so that the teardown of the libraries' data cannot run under a worker that the share lets go
// meanwhile.
int LeaveWorkers(int code);

// QFileInfo::exists and isDir on a local path, in a watched wait without a notice; false (and
// traced) when the share does not answer or the user gives up.
bool Exists(const QString &localPath, int timeoutMs = kDefaultMs);
bool IsFolder(const QString &localPath, int timeoutMs = kDefaultMs);
bool IsFile(const QString &localPath, int timeoutMs = kDefaultMs);
// Traces a share that did not answer in time.
void TraceNoAnswer(const QString &what, const QString &localPath);

namespace detail {
// `holdWhenCancelled`: a worker the user gave up on keeps its share counted as not answering too
// (a write, which must not be overtaken by a later one to the same share).
template <class Work>
auto Watch(const QString &file, Work work, int timeoutMs, Outcome &how, bool holdWhenCancelled = false)
    -> std::optional<decltype(work())> {
    const QString share = ShareOf(file);
    if (StillAbandoned(share)) {
        how = Outcome::NoAnswer;
        return std::nullopt;
    }
    Job<Work> job(std::move(work));
    const auto shared = job.shared;
    bool cancelled = false;
    const bool answered = WatchedWait([shared] { return shared->result.has_value(); }, shared->mutex,
                                      shared->waker, timeoutMs, cancelled);
    const std::lock_guard<std::mutex> lock(*shared->mutex);
    if (answered || shared->result) {
        how = Outcome::Answered;
        return std::move(shared->result);
    }
    how = cancelled ? Outcome::Cancelled : Outcome::NoAnswer;
    if (how == Outcome::NoAnswer || holdWhenCancelled) {
        shared->abandonedShare = share;
        Abandoned(share);
    }
    return std::nullopt;
}
} // namespace detail

template <class Work>
auto Watched(const QString &file, Work work, int timeoutMs, Outcome *outcome, bool tellUser)
    -> std::optional<decltype(work())> {
    Outcome how = Outcome::Answered;
    const QString share = ShareOf(file);
    const bool toldBefore = detail::Told(share);
    auto result = detail::Watch(file, std::move(work), timeoutMs, how);
    if (outcome)
        *outcome = how;
    if (!toldBefore && how == Outcome::NoAnswer)
        detail::MarkTold(share);
    if (!toldBefore && tellUser)
        detail::Ended(file, timeoutMs, how);
    else if (!toldBefore && how != Outcome::Answered)
        TraceNoAnswer(QStringLiteral("file"), file);
    return result;
}

} // namespace FileWait
