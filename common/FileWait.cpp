#include "common/FileWait.h"

#include "common/Trace.h"
#include "common/UserMessages.h"
#include "common/WaitCursor.h"
#include "platform/files/WriteWait.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace FileWait {

namespace {

UserMessages *g_messages = nullptr;

// How long the window waits without handling events before it lets them through.
constexpr int kQuietMs = 100;

// Holds the user's input back while the window waits for a share: nothing the user does starts
// other work meanwhile, Escape gives the wait up, and the keys typed and the windows the user
// asked to close are handed on afterwards (a close box is a question its window must still get:
// a host's form tells the host).
class InputHold : public QObject {
public:
    InputHold(QEventLoop &loop, bool &cancelled) : m_loop(loop), m_cancelled(cancelled) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~InputHold() override {
        QCoreApplication::instance()->removeEventFilter(this);
        for (Kept &k : m_held) {
            if (!k.target)
                continue;
            if (k.event)
                QCoreApplication::postEvent(k.target, k.event.release());
            else // the widget's close slot, by name: this library does not link the widgets
                QMetaObject::invokeMethod(k.target, "close", Qt::QueuedConnection);
        }
    }
    InputHold(const InputHold &) = delete;
    InputHold &operator=(const InputHold &) = delete;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (!event->spontaneous())
            return false;
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            // Taken as a plain key, so that no menu shortcut fires under the wait.
            event->accept();
            return true;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
                m_cancelled = true;
                m_loop.quit();
                return true;
            }
            [[fallthrough]];
        case QEvent::KeyRelease:
            if (static_cast<QKeyEvent *>(event)->key() != Qt::Key_Escape)
                m_held.push_back({QPointer<QObject>(watched), std::unique_ptr<QEvent>(event->clone())});
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        case QEvent::Close:
            // The window's widget is asked whether it closes: refused for now (taken, the close
            // would go on unasked), and asked again once the wait is over.
            if (watched->isWidgetType()) {
                event->ignore();
                m_held.push_back({QPointer<QObject>(watched), nullptr});
                return true;
            }
            return false;
        default:
            return false;
        }
    }

private:
    struct Kept {
        QPointer<QObject> target;
        std::unique_ptr<QEvent> event;
    };
    QEventLoop &m_loop;
    bool &m_cancelled;
    std::vector<Kept> m_held;
};

} // namespace

namespace {

// File systems whose files sit on another machine or behind a user-space server: when it stops
// answering, so do all its files.
bool isShareType(const QByteArray &type) {
    static const QByteArrayList kTypes = {"nfs", "nfs4", "cifs",      "smb3",   "smbfs", "ncpfs", "9p",
                                          "afs", "ceph", "glusterfs", "lustre", "davfs", "coda"};
    return type.startsWith("fuse") || kTypes.contains(type);
}

// A mount table field with its blanks and backslashes written as octal escapes ("\040").
QString unescapeMountField(const QByteArray &field) {
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out += char(code);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return QFile::decodeName(out);
}

} // namespace

QString ShareOf(const QString &file) {
    const QString path =
        QDir::cleanPath(QDir::isAbsolutePath(file) ? file : QDir::current().absoluteFilePath(file));
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return file;
    // The innermost mount that holds the path decides.
    QString mount;
    bool share = false;
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf("-");
        if (fields.size() < 5 || dash < 0 || dash + 1 >= fields.size())
            continue;
        const QString point = unescapeMountField(fields[4]);
        const bool holds =
            point == QLatin1String("/") || path == point || path.startsWith(point + QLatin1Char('/'));
        if (holds && point.size() >= mount.size()) {
            mount = point;
            share = isShareType(fields[dash + 1]);
        }
    }
    return share ? mount : file;
}

namespace detail {

namespace {
std::mutex &abandonedMutex() {
    static auto *m = new std::mutex;
    return *m;
}
// Per share, the workers the window stopped waiting for that have not come back, and whether the
// user was told.
struct Dead {
    int workers = 0;
    bool told = false;
};
QHash<QString, Dead> &abandoned() {
    static auto *shares = new QHash<QString, Dead>;
    return *shares;
}
} // namespace

void Abandoned(const QString &share) {
    const std::lock_guard<std::mutex> lock(abandonedMutex());
    ++abandoned()[share].workers;
}

void Answered(const QString &share) {
    const std::lock_guard<std::mutex> lock(abandonedMutex());
    const auto it = abandoned().find(share);
    if (it != abandoned().end() && --it->workers <= 0)
        abandoned().erase(it);
}

bool StillAbandoned(const QString &share) {
    const std::lock_guard<std::mutex> lock(abandonedMutex());
    return abandoned().contains(share);
}

bool Told(const QString &share) {
    const std::lock_guard<std::mutex> lock(abandonedMutex());
    const auto it = abandoned().constFind(share);
    return it != abandoned().cend() && it->told;
}

void MarkTold(const QString &share) {
    const std::lock_guard<std::mutex> lock(abandonedMutex());
    const auto it = abandoned().find(share);
    if (it != abandoned().end())
        it->told = true;
}

std::atomic<int> &Running() {
    // Never destroyed: a worker may still end while the program exits.
    static auto *running = new std::atomic<int>(0);
    return *running;
}

bool WatchedWait(const std::function<bool()> &answered, const std::shared_ptr<std::mutex> &mutex,
                 const std::shared_ptr<Waker> &waker, int timeoutMs, bool &cancelled) {
    cancelled = false;
    QCoreApplication *app = QCoreApplication::instance();
    // A file that answers at once is waited for without handling any event, as any quick call;
    // only a share that is slow to answer hands the window back to its event loop.
    const bool window = app && QThread::currentThread() == app->thread();
    const int quietMs = window ? std::min(timeoutMs, kQuietMs) : timeoutMs;
    {
        std::condition_variable woken;
        std::unique_lock<std::mutex> lock(*mutex);
        waker->wake = [&woken] { woken.notify_all(); };
        const bool ok = woken.wait_for(lock, std::chrono::milliseconds(quietMs), answered);
        waker->wake = nullptr;
        if (ok || !window || quietMs >= timeoutMs)
            return ok;
    }
    QEventLoop loop;
    {
        const std::lock_guard<std::mutex> lock(*mutex);
        if (answered())
            return true;
        waker->wake = [&loop] {
            QMetaObject::invokeMethod(
                &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
        };
    }
    {
        const WaitCursor busy(qobject_cast<QGuiApplication *>(app) != nullptr);
        const InputHold hold(loop, cancelled);
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        deadline.start(timeoutMs - quietMs);
        // The host's bytes wait in the socket until the file has answered: a message from the
        // host handled in the middle of the work that waits here could change what it works on.
        loop.exec(QEventLoop::ExcludeSocketNotifiers);
    }
    const std::lock_guard<std::mutex> lock(*mutex);
    waker->wake = nullptr;
    return answered() && !cancelled;
}

void Ended(const QString &file, int timeoutMs, Outcome outcome) {
    if (outcome == Outcome::NoAnswer)
        ReportNoAnswer(file, timeoutMs);
    else if (outcome == Outcome::Cancelled)
        ORVA_TRACE(QStringLiteral("wait for a file given up"), file);
}

} // namespace detail

void SetMessages(UserMessages *messages) {
    g_messages = messages;
}

void ReportNoAnswer(const QString &file, int timeoutMs) {
    TraceNoAnswer(QStringLiteral("file"), file);
    if (g_messages)
        g_messages->error(
            QStringLiteral("File Not Answering"),
            QStringLiteral("The file\r\n%1\r\ndid not answer within %2 seconds; it may sit on a "
                           "network share that is not available.")
                .arg(file)
                .arg((timeoutMs + 999) / 1000));
}

int WorkersRunning() {
    return detail::Running().load();
}

namespace {

// The program's end of the pipe to the process that relays its exit; -1 without one.
int g_relay = -1;
pid_t g_program = -1;

void passOn(int sig) {
    if (g_program > 0)
        ::kill(g_program, sig);
}

// The relaying process: ends with the program's code as soon as the program tells it, or as the
// program ended when the pipe closes without a word.
[[noreturn]] void relay(int fromProgram) {
    struct sigaction forward {};
    forward.sa_handler = passOn;
    sigemptyset(&forward.sa_mask);
    forward.sa_flags = SA_RESTART;
    for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2})
        ::sigaction(sig, &forward, nullptr);
    unsigned char code = 0;
    ssize_t n = 0;
    do
        n = ::read(fromProgram, &code, 1);
    while (n < 0 && errno == EINTR);
    if (n == 1)
        ::_exit(code);
    int status = 0;
    while (::waitpid(g_program, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        ::signal(WTERMSIG(status), SIG_DFL);
        sigset_t all;
        sigfillset(&all);
        ::sigprocmask(SIG_UNBLOCK, &all, nullptr);
        ::raise(WTERMSIG(status));
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

} // namespace

void RelayExit() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return;
    const pid_t relayPid = ::getpid();
    const pid_t program = ::fork();
    if (program < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return;
    }
    if (program > 0) {
        ::close(fds[1]);
        g_program = program;
        relay(fds[0]);
    }
    ::close(fds[0]);
    g_relay = fds[1];
    // Whatever ends the relay ends the program with it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != relayPid)
        ::_exit(1);
}

int LeaveWorkers(int code) {
    if (WorkersRunning() == 0)
        return code;
    ORVA_TRACE(QStringLiteral("program ends"),
               QStringLiteral("%1 file worker(s) left to their share").arg(WorkersRunning()));
    std::fflush(nullptr);
    if (g_relay >= 0) {
        const auto byte = static_cast<unsigned char>(code);
        (void)!::write(g_relay, &byte, 1);
        // What is left of the process until the share answers holds nothing of the session's: no
        // pipe a caller reads to its end, no connection.
        const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (null >= 0) {
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        ::close_range(3, ~0U, 0);
    }
    std::_Exit(code);
}

void WatchWrites(int timeoutMs) {
    if (timeoutMs <= 0) {
        WriteWait::Install(nullptr);
        return;
    }
    WriteWait::Install([timeoutMs](const QString &file,
                                   const std::function<void()> &job) -> WriteWait::Ended {
        const QString share = ShareOf(file);
        // The caller tells that the save failed: that is the share's one notice.
        if (detail::StillAbandoned(share)) {
            detail::MarkTold(share);
            return {false, QStringLiteral("its share has not answered since an earlier file on it did not")};
        }
        Outcome how = Outcome::Answered;
        // A save given up by the user holds its share too: a later save there must not land before it.
        if (detail::Watch(
                file,
                [job] {
                    job();
                    return true;
                },
                timeoutMs, how, true))
            return {};
        TraceNoAnswer(QStringLiteral("file to save"), file);
        if (how == Outcome::Cancelled)
            return {false, QStringLiteral("the wait for it was given up")};
        detail::MarkTold(share);
        return {false, QStringLiteral("it did not answer within %1 seconds; it may sit on a network share "
                                      "that is not available")
                           .arg((timeoutMs + 999) / 1000)};
    });
}

void TraceNoAnswer(const QString &what, const QString &localPath) {
    ORVA_TRACE(what + QStringLiteral(" did not answer in time"), localPath);
}

namespace {

// A watched wait that leaves telling the user to the caller.
template <class Work> std::optional<bool> quietly(const QString &file, Work work, int timeoutMs) {
    Outcome how = Outcome::Answered;
    return detail::Watch(file, std::move(work), timeoutMs, how);
}

} // namespace

bool Exists(const QString &localPath, int timeoutMs) {
    const std::optional<bool> answer = quietly(
        localPath, [localPath] { return QFileInfo::exists(localPath); }, timeoutMs);
    if (!answer)
        TraceNoAnswer(QStringLiteral("file"), localPath);
    return answer.value_or(false);
}

bool IsFolder(const QString &localPath, int timeoutMs) {
    const std::optional<bool> answer = quietly(
        localPath, [localPath] { return QFileInfo(localPath).isDir(); }, timeoutMs);
    if (!answer)
        TraceNoAnswer(QStringLiteral("folder"), localPath);
    return answer.value_or(false);
}

bool IsFile(const QString &localPath, int timeoutMs) {
    const std::optional<bool> answer = quietly(
        localPath, [localPath] { return QFileInfo(localPath).isFile(); }, timeoutMs);
    if (!answer)
        TraceNoAnswer(QStringLiteral("file"), localPath);
    return answer.value_or(false);
}

} // namespace FileWait
