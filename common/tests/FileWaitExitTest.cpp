// The program quits while a file worker is stuck on a share that does not answer: it ends within
// a few seconds, with its own exit code and no sanitizer report, and leaves the share alone. On a
// FIFO the stuck open could be ended by the kernel; a request a user-space share holds cannot,
// and the process stays until the share answers, so the end is told by the process that relays it.
#include "common/testing/DeadShare.h"
#include "common/testing/HungFile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs the probe on `arguments` and expects it to end promptly and cleanly.
void expectPromptCleanEnd(const QStringList &arguments) {
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    probe.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    probe.start(QStringLiteral(ORVA_FILE_WAIT_EXIT_PROBE), arguments);
    ASSERT_TRUE(probe.waitForStarted(5000));
    const bool ended = probe.waitForFinished(10000);
    const qint64 took = clock.elapsed();
    if (!ended) {
        probe.kill();
        probe.waitForFinished(2000);
    }
    ASSERT_TRUE(ended) << "still running after 10 s";
    EXPECT_LT(took, 5000);
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0);
    const QByteArray errors = probe.readAllStandardError();
    for (const char *report : {"Sanitizer", "runtime error", "Segmentation", "Aborted"})
        EXPECT_FALSE(errors.contains(report)) << errors.toStdString();
}

} // namespace

TEST(FileWaitExit, QuitWithAWorkerStuckOnAHungFileEndsPromptlyAndCleanly) {
    QTemporaryDir dir;
    HungFile hung(dir.filePath("request.tif"));
    ASSERT_TRUE(hung.made());
    expectPromptCleanEnd({dir.filePath("request.tif")});
}

TEST(FileWaitExit, QuitWithAReadOrASaveHeldByADeadShareEndsPromptly) {
    DeadShare share(30000);
    if (!share.up())
        GTEST_SKIP() << share.reason().toStdString();
    QFile old(share.behind("template.tpl"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the old text");
    old.close();
    ASSERT_TRUE(share.hold(QStringLiteral("all")));
    expectPromptCleanEnd({share.path("report.png")});
    EXPECT_TRUE(share.held("getattr"));
    expectPromptCleanEnd({share.path("template.tpl"), QStringLiteral("save")});
    ASSERT_TRUE(share.release());
    EXPECT_FALSE(share.overdue());
    // The save given up never lands, however late the share lets it go.
    QFile after(share.behind("template.tpl"));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), "the old text");
}
