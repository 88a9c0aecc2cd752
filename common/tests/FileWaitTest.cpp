// Waiting for a file on a share that does not answer: the window goes on (its timers run, it shows
// the busy cursor), the wait ends at its deadline with one notice naming the file, Escape gives it
// up, and the keys typed meanwhile reach the window afterwards.
#include "common/FileWait.h"
#include "common/testing/DeadShare.h"
#include "common/testing/DeadShareWatch.h"
#include "common/testing/HungFile.h"
#include "common/testing/RecordingMessages.h"
#include "platform/files/SharedFile.h"

#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <future>

namespace {

QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("cannot open");
}

struct MessagesInstalled {
    explicit MessagesInstalled(UserMessages &m) { FileWait::SetMessages(&m); }
    ~MessagesInstalled() { FileWait::SetMessages(nullptr); }
};

} // namespace

TEST(FileWait, DeadFileEndsAtTheDeadlineWithOneNoticeWhileTheWindowTurns) {
    QTemporaryDir dir;
    const QString path = dir.filePath("request.tif");
    HungFile hung(path);
    ASSERT_TRUE(hung.made());
    RecordingMessages messages;
    const MessagesInstalled installed(messages);

    int ticks = 0;
    bool busyCursor = false;
    QTimer timer;
    timer.setInterval(50);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        busyCursor =
            QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
    });
    timer.start();

    QElapsedTimer clock;
    clock.start();
    FileWait::Outcome how = FileWait::Outcome::Answered;
    const auto read = FileWait::Watched(
        path, [path] { return readAll(path); }, 800, &how);
    const qint64 took = clock.elapsed();

    EXPECT_FALSE(read.has_value());
    EXPECT_EQ(how, FileWait::Outcome::NoAnswer);
    EXPECT_GE(took, 700);
    EXPECT_LT(took, 3000);
    // A 50 ms timer keeps time through the wait (after its first tenth of a second).
    EXPECT_GE(ticks, 11);
    EXPECT_TRUE(busyCursor);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    ASSERT_EQ(messages.boxes.size(), 1);
    EXPECT_TRUE(messages.boxes[0].text.contains(path)) << messages.boxes[0].text.toStdString();

    // While its worker is still stuck, the same file is not waited for again nor told twice.
    clock.restart();
    EXPECT_FALSE(FileWait::Watched(
                     path, [path] { return readAll(path); }, 800, &how)
                     .has_value());
    EXPECT_EQ(how, FileWait::Outcome::NoAnswer);
    EXPECT_LT(clock.elapsed(), 200);
    EXPECT_FALSE(FileWait::Exists(path, 800));
    EXPECT_LT(clock.elapsed(), 200);
    EXPECT_EQ(messages.boxes.size(), 1);

    // Once the share answers, the file is read again as any other.
    hung.release();
    QElapsedTimer back;
    back.start();
    while (FileWait::detail::StillAbandoned(path) && back.elapsed() < 5000)
        QTest::qWait(10);
    EXPECT_FALSE(FileWait::detail::StillAbandoned(path));
}

// Ten files on a share that stops answering: the first costs the deadline (here in a worker, which
// tells nobody) and the window's next wait on the share the one notice; the other files, read or
// probed, from the window or from a worker, fail at once; once the share answers again its files
// are read as before.
TEST(FileWait, DeadShareCostsOneDeadlineAndOneNotice) {
    DeadShare share;
    if (!share.up())
        GTEST_SKIP() << share.reason().toStdString();
    QStringList files;
    for (int i = 0; i < 10; ++i) {
        const QString name = QStringLiteral("picture%1.png").arg(i);
        QFile f(share.behind(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("picture " + QByteArray::number(i));
        files << share.path(name);
    }
    EXPECT_EQ(FileWait::ShareOf(files[3]), QFileInfo(files[3]).absolutePath());
    const QString local = QDir::temp().filePath(QStringLiteral("orva-local.txt"));
    EXPECT_EQ(FileWait::ShareOf(local), local);
    ASSERT_TRUE(share.hold(QStringLiteral("all")));

    DeadShareWatch watch;
    QElapsedTimer clock;
    clock.start();
    auto fromWorker = std::async(std::launch::async, [file = files[0]] {
        return FileWait::Bounded(
            file, [file] { return readAll(file); }, 800);
    });
    EXPECT_FALSE(fromWorker.get().has_value());
    const qint64 first = clock.elapsed();
    EXPECT_GE(first, 700);
    EXPECT_LT(first, 3000);
    EXPECT_TRUE(share.held("getattr"));
    EXPECT_TRUE(watch.messages.boxes.isEmpty());
    clock.restart();
    for (int i = 1; i < 10; ++i) {
        FileWait::Outcome how = FileWait::Outcome::Answered;
        EXPECT_FALSE(FileWait::Watched(
                         files[i], [file = files[i]] { return readAll(file); }, 800, &how)
                         .has_value());
        EXPECT_EQ(how, FileWait::Outcome::NoAnswer);
    }
    EXPECT_FALSE(FileWait::Exists(files[4], 800));
    EXPECT_FALSE(FileWait::Bounded(
                     files[5], [file = files[5]] { return readAll(file); }, 800)
                     .has_value());
    EXPECT_LT(clock.elapsed(), 500);
    ASSERT_EQ(watch.messages.boxes.size(), 1);
    EXPECT_TRUE(watch.messages.boxes[0].text.contains(files[1]))
        << watch.messages.boxes[0].text.toStdString();

    ASSERT_TRUE(share.release());
    QElapsedTimer back;
    back.start();
    while (FileWait::detail::StillAbandoned(FileWait::ShareOf(files[0])) && back.elapsed() < 5000)
        QTest::qWait(10);
    const auto again = FileWait::Watched(
        files[7], [file = files[7]] { return readAll(file); }, 5000);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, "picture 7");
    EXPECT_EQ(watch.messages.boxes.size(), 1);
    EXPECT_FALSE(share.overdue());
}

// A save to a share that stops answering at one step of the writer (its look-up, the create of the
// new file, a write, the flush to disk, the close, the rename): the window keeps turning and the save
// is not saved at its one deadline, the writer's error saying so for the caller's one notice; the
// next save to the share fails at once; the file there stays as it was, and the given-up save
// never lands once the share answers (a rename already under way may: then the new file is whole).
class SaveToDeadShare : public ::testing::TestWithParam<const char *> {};

TEST_P(SaveToDeadShare, IsNotSavedAtTheDeadlineAndNeverLandsLater) {
    DeadShare share;
    if (!share.up())
        GTEST_SKIP() << share.reason().toStdString();
    const QByteArray oldText = "the old template";
    const QByteArray newText = "the new template, " + QByteArray(100000, 'x');
    {
        QFile f(share.behind("template.tpl"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(oldText);
    }
    const QString file = share.path("template.tpl");
    DeadShareWatch watch(800);
    ASSERT_TRUE(share.hold(QString::fromLatin1(GetParam())));
    QElapsedTimer clock;
    clock.start();
    QString error;
    EXPECT_FALSE(SharedFile::save(file, newText, &error));
    const qint64 took = clock.elapsed();
    EXPECT_GE(took, 700);
    EXPECT_LT(took, 3000);
    EXPECT_TRUE(share.held(GetParam()));
    EXPECT_TRUE(error.contains(file + " was not saved: it did not answer within 1 seconds"))
        << error.toStdString();
    EXPECT_TRUE(watch.keptTurning()) << watch.ticks;
    EXPECT_TRUE(watch.sawBusy);
    EXPECT_TRUE(watch.messages.boxes.isEmpty());

    clock.restart();
    EXPECT_FALSE(SharedFile::save(share.path("other.tpl"), "other", &error));
    EXPECT_LT(clock.elapsed(), 300);
    EXPECT_TRUE(error.contains("its share has not answered")) << error.toStdString();

    ASSERT_TRUE(share.release());
    QElapsedTimer back;
    back.start();
    while (FileWait::detail::StillAbandoned(FileWait::ShareOf(file)) && back.elapsed() < 5000)
        QTest::qWait(10);
    ASSERT_FALSE(FileWait::detail::StillAbandoned(FileWait::ShareOf(file)));
    const QByteArray after = readAll(share.behind("template.tpl"));
    if (QByteArray(GetParam()) == "rename")
        EXPECT_TRUE(after == oldText || after == newText);
    else
        EXPECT_EQ(after, oldText);
    EXPECT_EQ(QDir(share.behind(QString())).entryList(QDir::Files | QDir::Hidden),
              QStringList{"template.tpl"});

    EXPECT_TRUE(SharedFile::save(file, newText, &error)) << error.toStdString();
    EXPECT_EQ(readAll(share.behind("template.tpl")), newText);
    EXPECT_FALSE(share.overdue());
}

INSTANTIATE_TEST_SUITE_P(Steps, SaveToDeadShare,
                         ::testing::Values("getattr", "create", "write", "fsync", "flush", "rename"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

TEST(FileWait, AnsweringFileIsReadAndNothingIsTold) {
    QTemporaryDir dir;
    const QString path = dir.filePath("message.txt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("text");
    f.close();
    RecordingMessages messages;
    const MessagesInstalled installed(messages);
    QElapsedTimer clock;
    clock.start();
    const auto read = FileWait::Watched(
        path, [path] { return readAll(path); }, 5000);
    EXPECT_LT(clock.elapsed(), 1000);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, "text");
    EXPECT_TRUE(FileWait::Exists(path));
    EXPECT_FALSE(FileWait::Exists(dir.filePath("gone.txt")));
    EXPECT_TRUE(messages.boxes.isEmpty());
}

TEST(FileWait, EscapeGivesUpTheWaitAndTypedKeysArriveAfterwards) {
    QTemporaryDir dir;
    const QString path = dir.filePath("dictation.wav");
    HungFile hung(path);
    ASSERT_TRUE(hung.made());
    RecordingMessages messages;
    const MessagesInstalled installed(messages);
    QLineEdit edit;
    edit.setObjectName(QStringLiteral("Typed"));
    edit.show();
    edit.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));

    QTimer::singleShot(100, &edit, [&] {
        QTest::keyClicks(&edit, QStringLiteral("ab"));
        QTest::mouseClick(&edit, Qt::LeftButton);
    });
    QTimer::singleShot(300, &edit, [&] { QTest::keyClick(&edit, Qt::Key_Escape); });
    QElapsedTimer clock;
    clock.start();
    FileWait::Outcome how = FileWait::Outcome::Answered;
    EXPECT_FALSE(FileWait::Watched(
                     path, [path] { return readAll(path); }, 10000, &how)
                     .has_value());
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_EQ(how, FileWait::Outcome::Cancelled);
    EXPECT_TRUE(messages.boxes.isEmpty());
    // Held back during the wait, the keys reach the window once it is over.
    EXPECT_EQ(edit.text(), QString());
    QTest::qWait(50);
    EXPECT_EQ(edit.text(), QStringLiteral("ab"));
}

namespace {
// A window that asks before it closes, as a host's form does: it counts the questions and stays.
class AskingWindow : public QWidget {
public:
    int asked = 0;

protected:
    void closeEvent(QCloseEvent *event) override {
        event->ignore();
        ++asked;
    }
};

// The window system's close of a window, as the close box sends it.
void closeBox(QWidget *w) {
    QCloseEvent close;
    QSpontaneKeyEvent::setSpontaneous(&close);
    QCoreApplication::sendEvent(w->windowHandle(), &close);
}
} // namespace

TEST(FileWait, CloseBoxPressedDuringTheWaitIsAskedAfterwards) {
    QTemporaryDir dir;
    const QString path = dir.filePath("report.rtf");
    HungFile hung(path);
    ASSERT_TRUE(hung.made());
    RecordingMessages messages;
    const MessagesInstalled installed(messages);
    AskingWindow form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    closeBox(&form);
    ASSERT_EQ(form.asked, 1) << "a close box outside a wait is asked at once";
    ASSERT_TRUE(form.isVisible());

    QTimer::singleShot(100, &form, [&] { closeBox(&form); });
    QTimer::singleShot(300, &form, [&] { QTest::keyClick(&form, Qt::Key_Escape); });
    FileWait::Outcome how = FileWait::Outcome::Answered;
    EXPECT_FALSE(FileWait::Watched(
                     path, [path] { return readAll(path); }, 10000, &how)
                     .has_value());
    EXPECT_EQ(how, FileWait::Outcome::Cancelled);
    // Held back during the wait, then asked once; the window stays, as it answered.
    EXPECT_EQ(form.asked, 1);
    EXPECT_TRUE(form.isVisible());
    QTest::qWait(50);
    EXPECT_EQ(form.asked, 2);
    EXPECT_TRUE(form.isVisible());
}
