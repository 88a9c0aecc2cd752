// The player on stand-in sound devices: word alignment and position reports, the recording
// template, overwrite, cut and save at block precision, and the end-of-play rules.
#include "common/FileWait.h"
#include "common/testing/DeadShareWatch.h"
#include "common/testing/HungFile.h"
#include "common/testing/RecordingMessages.h"
#include "dictation/playback/TPlayback.h"
#include "dictation/playback/tests/FakeAudioDevices.h"
#include "platform/audio/GsmCodec.h"
#include "platform/audio/tests/AudioTestSupport.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace orva::audio;
using namespace orva::audio::test;

namespace {

// One call of the position callback: the span of text, by start and length, of the word being
// reported.
struct Report {
    int start, length;
    bool operator==(const Report &) const = default;
};

// Lets gtest print a Report in failure messages.
void PrintTo(const Report &r, std::ostream *os) {
    *os << "(" << r.start << "," << r.length << ")";
}

class PlaybackTest : public ::testing::Test {
protected:
    // The player runs on the fake devices, so tests drive the sound by hand. Every position report
    // is kept in order and must come from this player.
    PlaybackTest() : player(nullptr, &devices) {
        player.SetPositionCallback([this](PlaybackControl *sender, int start, int length) {
            EXPECT_EQ(sender, &player);
            reports.push_back({start, length});
        });
    }
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }

    // A GSM file of `seconds` of speech-like audio; its blocks.
    QByteArray writeGsm(const QString &file, double seconds) {
        // The encoder's flush pads the last block, so the file holds whole blocks; the returned
        // blocks let tests compare the data chunk after an edit.
        GsmBlockEncoder encoder;
        QByteArray blocks;
        const std::vector<std::int16_t> pcm = speechLike(std::size_t(seconds * kGsmRate));
        encoder.push(pcm.data(), pcm.size(), blocks);
        encoder.flush(blocks);
        EXPECT_TRUE(writeFile(file, waveFile(GsmFormat(kGsmRate).toBytes(), blocks)));
        return blocks;
    }

    QTemporaryDir dir;
    FakeAudioDevices devices;
    TPlayback player;
    std::vector<Report> reports;
};

// Decodes whole blocks only, each kGsmBlockBytes into kGsmBlockSamples samples; a trailing partial
// block is dropped.
std::vector<std::int16_t> decode(const QByteArray &blocks) {
    GsmBlockDecoder decoder;
    std::vector<std::int16_t> pcm(std::size_t(blocks.size() / kGsmBlockBytes) * kGsmBlockSamples);
    for (qsizetype b = 0; b < blocks.size() / kGsmBlockBytes; ++b)
        decoder.decodeBlock(reinterpret_cast<const std::uint8_t *>(blocks.constData()) + b * kGsmBlockBytes,
                            pcm.data() + b * kGsmBlockSamples);
    return pcm;
}

TEST_F(PlaybackTest, AlignmentOfUnchangedText) {
    player.SetRecognisedText("Hello \\0\\500]World\\500\\900");
    // Upper-cased, so the case of the user's text does not count as an edit (see the lower-case
    // text below).
    EXPECT_EQ(player.RecognisedText(), "HELLO WORLD");
    player.SetCurrentText("Hello World");
    const std::vector<TPlayback::AlignedEntry> &a = player.Aligned();
    ASSERT_EQ(a.size(), 4u);
    // Entries are (time, text start, text end): one at 0 before the text, one per word running up
    // to the next, and one at 900 marking the end at position 11.
    const int expected[4][3] = {{0, 0, 0}, {0, 0, 6}, {500, 6, 11}, {900, 11, 11}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(a[i].Time, expected[i][0]) << i;
        EXPECT_EQ(a[i].Start, expected[i][1]) << i;
        EXPECT_EQ(a[i].End, expected[i][2]) << i;
    }
    EXPECT_EQ(player.TimeOfTextPos(7), 500);
    EXPECT_EQ(player.TimeOfTextPos(0), 0);
    // Position 11 is the end of the text and has no time.
    EXPECT_EQ(player.TimeOfTextPos(11), -1);
    player.ReportWordAtTime(100);
    player.ReportWordAtTime(600);
    player.ReportWordAtTime(1000);
    // 100 ms falls in Hello and 600 ms in World; 1000 ms, past the last time, reports an empty
    // span at the text's end.
    EXPECT_EQ(reports, (std::vector<Report>{{0, 6}, {6, 6}, {11, 0}}));
    EXPECT_EQ(player.WordAtTime(-5), -1);
}

TEST_F(PlaybackTest, InsertedAndDeletedWordsKeepTheFollowingTimes) {
    player.SetRecognisedText("Hello \\0\\500]World\\500\\900");
    player.SetCurrentText("Hello there World");
    const std::vector<TPlayback::AlignedEntry> &a = player.Aligned();
    ASSERT_EQ(a.size(), 4u);
    // The inserted word joins the span of the word before it, 0..11, and World keeps 500 ms at its
    // new place, 12..17.
    EXPECT_EQ(std::make_tuple(a[1].Time, a[1].Start, a[1].End), std::make_tuple(0, 0, 11));
    EXPECT_EQ(std::make_tuple(a[2].Time, a[2].Start, a[2].End), std::make_tuple(500, 12, 17));
    EXPECT_EQ(std::make_tuple(a[3].Time, a[3].Start, a[3].End), std::make_tuple(900, 17, 17));
    EXPECT_EQ(player.TimeOfTextPos(13), 500);

    // Now the user has deleted big: position 8 lies in World, which keeps its own 800 ms rather
    // than big's 500.
    player.SetRecognisedText("Hello \\0\\500]big \\500\\800]World\\800\\1200");
    player.SetCurrentText("Hello World");
    EXPECT_EQ(player.TimeOfTextPos(8), 800);
    // Upper-casing keeps positions: "ß" stays one character.
    player.SetRecognisedText(QString::fromUtf8("Straße \\0\\500]World\\500\\900"));
    player.SetCurrentText(QString::fromUtf8("straße world"));
    EXPECT_EQ(player.TimeOfTextPos(8), 500);
}

TEST_F(PlaybackTest, RecordingTemplate) {
    // left(120) keeps 120 hex digits, the template's 60 bytes.
    EXPECT_EQ(EmptyGsmWave().toHex(),
              QByteArray("524946463400000057415645666d74201400000031000100225600007e11000041"
                         "00000002004001666163740400000000000000646174610000000000"
                         "0000")
                  .left(120));
    EXPECT_EQ(EmptyGsmWave().size(), 60);
    player.CreateRecordingFile(path("rec.wav"));
    EXPECT_EQ(readFile(path("rec.wav")), EmptyGsmWave());
    // 0x0077 covers Qt's group and other permission bits, so the recording gives no access to
    // either.
    EXPECT_EQ(QFileInfo(path("rec.wav")).permissions() & 0x0077, 0);
    EXPECT_EQ(player.FileName(), path("rec.wav"));
    EXPECT_EQ(player.Mode(), PlaybackControl::Stopped);
    EXPECT_EQ(player.Length(), 0);
    // Creating the file reports the empty span at 0.
    EXPECT_EQ(reports.back(), (Report{0, 0}));
}

// A recording's name is easy to guess: a link planted there is replaced, and the file it points
// at is left alone, when the recording is made and when it is saved.
TEST_F(PlaybackTest, RecordingDoesNotFollowALink) {
    ASSERT_TRUE(writeFile(path("victim"), "precious"));
    // The link is planted after the recording was created, so saving must replace it as well.
    ASSERT_TRUE(QFile::link(path("victim"), path("rec.wav")));
    player.CreateRecordingFile(path("rec.wav"));
    EXPECT_FALSE(QFileInfo(path("rec.wav")).isSymLink());
    EXPECT_EQ(readFile(path("rec.wav")), EmptyGsmWave());
    ASSERT_TRUE(QFile::remove(path("rec.wav")));
    ASSERT_TRUE(QFile::link(path("victim"), path("rec.wav")));
    player.Record(0, -1);
    devices.input->feed(sine(2205, 300));
    player.Pause();
    // Pause ends the recording; the save then writes in place of the planted link, not through it.
    player.SaveRecording();
    EXPECT_FALSE(QFileInfo(path("rec.wav")).isSymLink());
    EXPECT_EQ(readFile(path("victim")), "precious");
}

TEST_F(PlaybackTest, RecordOverKeepsEveryOtherBlock) {
    const QByteArray before = writeGsm(path("a.wav"), 5.0);
    player.OpenFile(path("a.wav"));
    const int length = player.Length();
    EXPECT_NEAR(length, 5000, 15);
    // Recording from 2000 ms starts at block 2000*22050/1000/320 = 137, about 1988 ms. One second
    // of input, 22050 samples, fills 69 blocks, so the position ends at block 206, about 2990 ms.
    player.Record(2000, -1);
    EXPECT_EQ(player.Mode(), PlaybackControl::Recording);
    ASSERT_TRUE(devices.input);
    devices.input->feed(sine(22050, 440));
    EXPECT_NEAR(player.Position(), 3000, 30); // whole blocks
    player.Pause();
    EXPECT_EQ(player.Mode(), PlaybackControl::Stopped);
    // The overwrite ends inside the 5 s file, so the length is unchanged.
    EXPECT_EQ(player.Length(), length);

    const QByteArray after = player.Device().blocks();
    ASSERT_EQ(after.size(), before.size());
    const int first = 2000 * 22050 / 1000 / 320; // 137
    const int count = (22050 + 319) / 320;       // 69, the last padded
    EXPECT_EQ(first, 137);
    // Blocks are 65 bytes: everything before block 137 is untouched, block 137 is new, and from
    // block 206 on the old blocks remain.
    EXPECT_EQ(after.left(first * 65), before.left(first * 65));
    EXPECT_NE(after.mid(first * 65, 65), before.mid(first * 65, 65));
    EXPECT_EQ(after.mid((first + count) * 65), before.mid((first + count) * 65));
    const std::vector<std::int16_t> pcmBefore = decode(before);
    const std::vector<std::int16_t> pcmAfter = decode(after);
    EXPECT_TRUE(std::equal(pcmBefore.begin(), pcmBefore.begin() + first * 320, pcmAfter.begin()));
    // Ten blocks into the overwrite, most of 8000 samples must be the recorded 440 Hz tone.
    EXPECT_GT(toneShare(pcmAfter.data() + (first + 10) * 320, 8000, 440), 0.7);
    // The recording was saved when it stopped.
    EXPECT_EQ(chunk(readFile(path("a.wav")), "data"), after);
}

TEST_F(PlaybackTest, SaveWritesFactAndSizes) {
    player.CreateRecordingFile(path("rec.wav"));
    player.Record(0, -1);
    devices.input->feed(sine(22050, 300));
    player.Pause();
    player.SaveRecording();
    const QByteArray file = readFile(path("rec.wav"));
    // 22050 samples in 320-sample blocks is 68.9, so 69 blocks, the last one padded.
    const int blocks = 69;
    EXPECT_EQ(player.Device().blockCount(), blocks);
    EXPECT_EQ(file.left(40).mid(12), EmptyGsmWave().left(40).mid(12));
    // The fact chunk holds the sample count, 69 * 320 = 22080, and the data chunk holds 69 * 65 =
    // 4485 bytes.
    EXPECT_EQ(chunk(file, "fact"), le32(blocks * 320));
    EXPECT_EQ(chunk(file, "data").size(), blocks * 65);
    // 4485 is odd, so a pad byte follows: 60 + 4485 + 1 = 4546 bytes, and the RIFF size checked
    // next is that less 8.
    EXPECT_EQ(file.size(), 60 + blocks * 65 + 1); // odd data: a pad byte
    EXPECT_EQ(qFromLittleEndian<quint32>(file.constData() + 4), quint32(file.size() - 8));
    // The sox checks run only where soxi is installed.
    if (!soxProgram("soxi").isEmpty()) {
        EXPECT_EQ(runSox({"-s", path("rec.wav")}, "soxi").trimmed(), QByteArray::number(blocks * 320));
        EXPECT_EQ(runSox({"-e", path("rec.wav")}, "soxi").trimmed(), "GSM");
    }
}

TEST_F(PlaybackTest, RecordToAPositionStopsThere) {
    writeGsm(path("a.wav"), 3.0);
    player.OpenFile(path("a.wav"));
    // Recording from 500 to 1000 ms stops by itself at the block that holds 1000 ms; feed stops
    // writing once the input is stopped.
    player.Record(500, 1000);
    devices.input->feed(sine(22050, 440));
    // qWaitFor keeps the event loop turning for up to 5 s while the mode is polled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.Mode() == PlaybackControl::Stopped; }, 5000));
    EXPECT_EQ(player.Position(), WaveDevice::msOfBlocks(WaveDevice::blockAtMs(1000)));
}

TEST_F(PlaybackTest, DeleteTruncatesAtTheBlock) {
    const QByteArray before = writeGsm(path("a.wav"), 3.0);
    player.OpenFile(path("a.wav"));
    // Cutting from 1600 ms to the end keeps only the blocks before blockAtMs(1600), both in memory
    // and in the file.
    player.DeleteRange(1600, -1);
    const int kept = WaveDevice::blockAtMs(1600);
    EXPECT_EQ(player.Device().blocks(), before.left(kept * 65));
    EXPECT_EQ(chunk(readFile(path("a.wav")), "data"), before.left(kept * 65));
    // Then the blocks before blockAtMs(500) go, and the rest moves to the start.
    player.DeleteRange(0, 500);
    EXPECT_EQ(player.Device().blocks(),
              before.mid(WaveDevice::blockAtMs(500) * 65, (kept - WaveDevice::blockAtMs(500)) * 65));
}

TEST_F(PlaybackTest, PlayingToTheEndGoesBackToZeroButRecordingStays) {
    writeGsm(path("a.wav"), 1.0);
    player.OpenFile(path("a.wav"));
    player.Play(player.Length(), -1); // from the length: from 0
    EXPECT_EQ(player.Mode(), PlaybackControl::Playing);
    EXPECT_EQ(player.Position(), 0);
    devices.output->advance(400);
    EXPECT_NEAR(player.Position(), 400, 1);
    // At 400 ms into a 1 s file, advancing 1000 ms more runs the source dry: the output drains and
    // the player stops at the length.
    devices.output->advance(1000);
    EXPECT_EQ(player.Mode(), PlaybackControl::Stopped);
    EXPECT_EQ(player.Position(), player.Length());
    // The next tick after playing ran out seeks to 0 and stops the timer.
    player.TimerTick();
    EXPECT_EQ(player.Position(), 0);
    EXPECT_FALSE(player.TimerActive());

    player.Record(player.Length(), -1);
    devices.input->feed(sine(4410, 440));
    player.Pause();
    // After recording at the end, the tick leaves the position at the end.
    player.TimerTick();
    EXPECT_EQ(player.Position(), player.Length());
}

TEST_F(PlaybackTest, PositionReportsWhilePlaying) {
    writeGsm(path("a.wav"), 1.0);
    player.OpenFile(path("a.wav"));
    player.SetRecognisedText("Hello \\0\\500]World\\500\\900");
    player.SetCurrentText("Hello World");
    reports.clear();
    // Text position 7 is in World, so playing starts at World's 500 ms.
    player.PlayFromTextPos(7, -1);
    EXPECT_EQ(player.Position(), 500);
    player.TimerTick();
    devices.output->advance(450);
    player.TimerTick();
    // The first tick reports World; 450 ms later, at 950 ms and past the last time, it reports the
    // end's empty span.
    EXPECT_EQ(reports, (std::vector<Report>{{6, 6}, {11, 0}}));
    // A text position after the last word plays from where the player is.
    player.Pause();
    player.PlayFromTextPos(50, -1);
    EXPECT_EQ(player.Mode(), PlaybackControl::Playing);
    EXPECT_NEAR(player.Position(), 950, 1);
    // Seek stops there and reports the word heard there; the player's tick leaves it in place.
    ASSERT_TRUE(player.Seek(600));
    EXPECT_EQ(player.Mode(), PlaybackControl::Stopped);
    EXPECT_EQ(player.Position(), 600);
    EXPECT_EQ(reports.back(), (Report{6, 6}));
    player.TimerTick();
    EXPECT_EQ(player.Position(), 600);
    player.Stop();
    // Stop returns to 0 and reports the empty span at the start.
    EXPECT_EQ(player.Position(), 0);
    EXPECT_EQ(reports.back(), (Report{0, 0}));
}

// Host audio that never reached the dictation format (PCM at another rate, an MP3 upload) plays
// as it is, at its own length.
TEST_F(PlaybackTest, OtherFormatsPlayAtTheirLength) {
    struct Case {
        const char *name;
        QString file;
    };
    // One second of 440 Hz stereo at 44.1 kHz. sox, where present, makes the MP3 from it, and the
    // test fails without it.
    std::vector<Case> cases{{"PCM 16-bit 44.1 kHz stereo", path("stereo.wav")}};
    ASSERT_TRUE(writeFile(cases[0].file, pcmWave(sine(44100, 440, 44100, 2), 44100, 2)));
    if (!soxProgram().isEmpty() && !runSox({cases[0].file, path("tone.mp3")}).isNull())
        cases.push_back({"MP3", path("tone.mp3")});
    ASSERT_EQ(cases.size(), 2u) << "sox could not write the MP3";
    for (const Case &c : cases) {
        player.OpenFile(c.file);
        // An MP3 carries the encoder's delay and padding: a few frames more.
        EXPECT_NEAR(player.Length(), 1000, 120) << c.name;
        player.Play(500, -1);
        ASSERT_TRUE(devices.output) << c.name;
        const std::vector<std::int16_t> heard = devices.output->advance(200);
        // Whatever the file's rate and channels, 200 ms reaches the output as 4410 samples.
        ASSERT_EQ(heard.size(), 4410u) << c.name;
        EXPECT_GT(toneShare(heard.data(), heard.size(), 440), 0.8) << c.name;
        // Played time counts on from the 500 ms start.
        EXPECT_NEAR(player.Position(), 700, 1) << c.name;
        devices.output->advance(2000);
        EXPECT_EQ(player.Mode(), PlaybackControl::Stopped) << c.name;
        // An empty name closes the file before the next case.
        player.OpenFile(QString());
    }
}

TEST_F(PlaybackTest, DeviceAndFileErrors) {
    QString error;
    // A missing file leaves no file open.
    EXPECT_FALSE(player.OpenFile(path("missing.wav")));
    EXPECT_EQ(player.FileName(), "");
    ASSERT_TRUE(writeFile(path("pcm.wav"), pcmWave(sine(1000, 440), 22050, 1)));
    player.OpenFile(path("pcm.wav"));
    // Plain PCM opens for playing only: recording and cutting are refused, and the file keeps its
    // bytes.
    EXPECT_FALSE(player.Record(0, -1, &error)) << "audio opened for playing only was recorded over";
    EXPECT_TRUE(error.contains("not in the dictation format"));
    EXPECT_FALSE(player.DeleteRange(0, -1));
    EXPECT_EQ(readFile(path("pcm.wav")), pcmWave(sine(1000, 440), 22050, 1));
    player.OpenFile(QString());
    ASSERT_TRUE(writeFile(path("junk.wav"), "RIFF"));
    // A file holding only the RIFF tag is refused, and the player is then not ready to play.
    EXPECT_FALSE(player.OpenFile(path("junk.wav")));
    EXPECT_FALSE(player.Play(0, -1));
    EXPECT_EQ(player.Mode(), PlaybackControl::NotReady);
}

} // namespace

// A recording on a share that does not answer: opening it gives up at the player's deadline with
// an error naming the file (the one message the user sees), the program's timers keep time meanwhile.
TEST_F(PlaybackTest, RecordingOnADeadShareIsRefusedAtTheDeadline) {
    const QString dead = path("dead.wav");
    HungFile hung(dead);
    ASSERT_TRUE(hung.made());
    hung.watch(8000);
    DeadShareWatch watch;
    // The share wait is cut to 500 ms, so the open must give up well inside the test's 3 s.
    player.Device().ShareWaitMs = 500;
    QElapsedTimer clock;
    clock.start();
    QString error;
    player.OpenFile(dead, &error);
    EXPECT_LT(clock.elapsed(), 3000);
    // keptTurning: timers fired while the open waited.
    EXPECT_TRUE(watch.keptTurning()) << watch.ticks;
    hung.finished();
    // Releasing the hung file must leave nothing blocked on it.
    EXPECT_FALSE(hung.blocked());
    EXPECT_TRUE(error.contains(dead) && error.contains("did not answer")) << error.toStdString();
    // The player's error is the one message: the window tells it as any other.
    EXPECT_TRUE(watch.messages.shown.isEmpty());
    // The refused recording leaves the device closed.
    EXPECT_EQ(player.Device().state(), WaveDevice::Closed);

    // A recording that answers opens as before.
    writeGsm(path("fine.wav"), 0.5);
    player.OpenFile(path("fine.wav"));
    EXPECT_GT(player.Length(), 0);
}
