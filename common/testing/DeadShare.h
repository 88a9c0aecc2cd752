// A network share that stops answering, the real thing: a user-space file system (the program
// testsupport/DeadShare.cpp) mounted over a folder of the test, which holds the kinds of request the
// test names unanswered until it releases them, as a hard mount does when its server is gone. Where
// FUSE is not available (no /dev/fuse, no permission to mount, the program not built) up() is false
// and reason() says why, for the test to skip. The end releases what is held, waits for the file
// workers that were stuck on the share to be gone, and unmounts.
#pragma once

#include "common/FileWait.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <thread>

class DeadShare {
public:
    // A request held longer than `boundMs` is answered anyway and counted as overdue.
    explicit DeadShare(int boundMs = 20000) : m_workersBefore(FileWait::WorkersRunning()) {
        const QString program =
            qEnvironmentVariable("ORVA_BINARY_DIR") + QStringLiteral("/testsupport/orva_dead_share");
        if (!QFile::exists(QStringLiteral("/dev/fuse"))) {
            m_reason = QStringLiteral("no /dev/fuse here");
            return;
        }
        if (!QFile::exists(program)) {
            m_reason = QStringLiteral("the dead share program was not built (no FUSE library)");
            return;
        }
        QDir(m_dir.path()).mkpath(QStringLiteral("behind"));
        QDir(m_dir.path()).mkpath(QStringLiteral("share"));
        m_process.start(program, {m_dir.filePath(QStringLiteral("behind")),
                                  m_dir.filePath(QStringLiteral("share")), QString::number(boundMs)});
        if (!m_process.waitForStarted(5000) || !waitFor("ready\n", 10000)) {
            m_reason = QStringLiteral("the share could not be mounted: ") +
                       QString::fromLocal8Bit(m_process.readAllStandardError());
            stop();
            return;
        }
        m_up = true;
    }
    ~DeadShare() {
        stop();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (FileWait::WorkersRunning() > m_workersBefore && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    DeadShare(const DeadShare &) = delete;
    DeadShare &operator=(const DeadShare &) = delete;

    bool up() const { return m_up; }
    QString reason() const { return m_reason; }

    // A file as the program sees it, on the share.
    QString path(const QString &name) const { return m_dir.filePath(QStringLiteral("share/") + name); }
    // The same file behind the share: what the test checks, never waiting on the share itself.
    QString behind(const QString &name) const { return m_dir.filePath(QStringLiteral("behind/") + name); }

    // From now on requests of these kinds ("create,write", "all") wait.
    bool hold(const QString &kinds) { return command("hold " + kinds.toLatin1(), "holding\n"); }
    // Answers what waits and holds no more.
    bool release() { return command("release", "released\n"); }
    // True once a request of this kind has been held (waits for it up to `ms`).
    bool held(const QByteArray &kind, int ms = 5000) { return waitFor("held " + kind + ' ', ms); }
    // True when a request waited past the bound: the code under test waited on the share.
    bool overdue() {
        readOutput();
        return m_output.contains("overdue ");
    }

private:
    bool command(const QByteArray &line, const QByteArray &answer) {
        if (!m_up)
            return false;
        m_seen = m_output.size();
        m_process.write(line + '\n');
        m_process.waitForBytesWritten(5000);
        return waitFor(answer, 5000);
    }

    void readOutput() { m_output += m_process.readAllStandardOutput(); }

    bool waitFor(const QByteArray &text, int ms) {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            readOutput();
            if (m_output.indexOf(text, m_seen) >= 0)
                return true;
            if (clock.elapsed() >= ms || m_process.state() == QProcess::NotRunning)
                return false;
            m_process.waitForReadyRead(50);
        }
    }

    void stop() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.write("quit\n");
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
        m_up = false;
    }

    int m_workersBefore = 0;
    QTemporaryDir m_dir;
    QProcess m_process;
    QByteArray m_output;
    qsizetype m_seen = 0;
    bool m_up = false;
    QString m_reason;
};
