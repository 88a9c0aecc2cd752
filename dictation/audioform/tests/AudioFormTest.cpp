// The dictation window with a stand-in player and send procedure: ESC once per task, the closed
// window's devices doing nothing, host audio never replaced by Record, imports only on copies, and
// player failures told to the user instead of escaping.
#include "dictation/audioform/TwpAudioForm.h"

#include "common/FileWait.h"
#include "common/LocalPath.h"
#include "common/testing/DeadShare.h"
#include "common/testing/DeadShareWatch.h"
#include "common/testing/RecordingMessages.h"
#include "dictation/hid/TUsbHidDevice.h"
#include "dictation/playback/TPlayback.h"
#include "dictation/playback/WaveDevice.h"
#include "dictation/playback/tests/FakeAudioDevices.h"
#include "dictation/playback/tests/FakePlayer.h"
#include "platform/audio/tests/AudioTestSupport.h"
#include "platform/hid/tests/FakeHidBus.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace orva::audio::test;

// Fixture around TwpAudioForm with FakePlayer and a fake HID bus; the host link is replaced by
// lambdas that record what would be sent. Members are built in declaration order, so dir,
// messages, log and bus must stay above form, whose constructor uses them. They are destroyed in
// reverse, so form goes first.
class AudioFormTest : public ::testing::Test {
public:
    // Each player the form asks for is a new FakePlayer writing into the shared log, so log.calls
    // holds the player calls of the whole test.
    AudioFormTest()
        : form(
              dir.path(), messages, [this] { return std::make_unique<FakePlayer>(log); },
              [this] { return bus.NewBackend(); }) {
        // Settings the form writes go to an INI file in the temporary folder, away from the real
        // user settings.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath("config"));
        // Records the file handed over and the upload text, then answers with acceptTransmit so a
        // test can make the link refuse.
        form.AudioHostSend.Transmit = [this](TAudioTask &task, const QString &file) {
            transmits << file;
            sentText = task.UploadText();
            return acceptTransmit;
        };
        // Counts escapes; OneEscapePerTaskUnlessTransmitted checks this counter.
        form.AudioHostSend.Escape = [this] { ++escapes; };
    }

    // Tasks are '^'-separated KEY~value pairs; every task here is marked audio-only. processEvents
    // lets work the form queued on open, such as the held-by warning, run before the test looks.
    void open(const QByteArray &task) {
        form.OpenAudioTask("KX_AUDIOONLY~1^" + task);
        form.show();
        QCoreApplication::processEvents();
    }
    // Looks a widget up by object name; returns null when no child has that name and type.
    template <typename T> T *child(const char *name) {
        return form.findChild<T *>(QString::fromLatin1(name));
    }

    QTemporaryDir dir;
    RecordingMessages messages;
    FakePlayer::Log log;
    FakeHidBus bus;
    TwpAudioForm form;
    QStringList transmits;
    QByteArray sentText;
    bool acceptTransmit = true;
    int escapes = 0;
};

// Each case closes twice to show a second close sends no further escape, and TaskOpen must be
// false afterwards.
TEST_F(AudioFormTest, OneEscapePerTaskUnlessTransmitted) {
    struct Case {
        const char *name;
        QByteArray task;
        std::function<void(AudioFormTest &)> before;
        int escapes;
        int transmits;
    };
    const QByteArray playback = "KX_AUDIOTASK~PLAYBACK^KX_REQCODE~R1^KX_PROCCODE~P1";
    // "transmit refused" still expects one escape because Transmit returned false. "transmitted"
    // expects none, and an empty lab reference blocks the transmit before the link.
    const Case cases[] = {
        {"plain close", playback, {}, 1, 0},
        {"DONTESCAPE", playback + "^KX_DONTESCAPE~1", {}, 0, 0},
        {"transmit with an empty lab reference", "KX_AUDIOTASK~RECORD",
         [](AudioFormTest &t) { t.form.TransmitButtonClick(); }, 1, 0},
        {"transmit refused by the link", "KX_AUDIOTASK~RECORD^KX_REQCODE~R1",
         [](AudioFormTest &t) {
             t.acceptTransmit = false;
             t.form.btnRecordClick();
             t.form.btnStopClick();
             t.form.TransmitButtonClick();
         },
         1, 1},
        {"transmitted", "KX_AUDIOTASK~RECORD^KX_REQCODE~R1",
         [](AudioFormTest &t) {
             t.form.btnRecordClick();
             t.form.btnStopClick();
             t.form.TransmitButtonClick();
         },
         0, 1},
        {"quit twice", playback,
         [](AudioFormTest &t) {
             t.form.ActionQuit();
             t.form.ActionQuit();
         },
         1, 0},
    };
    // The fixture and form are reused across cases, so the counters, the link answer and the
    // queued replies are reset for each one.
    for (const Case &c : cases) {
        escapes = 0;
        transmits.clear();
        acceptTransmit = true;
        // A Yes reply answers any question the window asks while the case runs.
        messages.replies = {UserMessages::Answer::Yes};
        open(c.task);
        if (c.before)
            c.before(*this);
        form.close();
        form.close();
        EXPECT_EQ(escapes, c.escapes) << c.name;
        EXPECT_EQ(transmits.size(), c.transmits) << c.name;
        EXPECT_FALSE(form.TaskOpen()) << c.name;
    }
}

// After the task is closed, no button word and no PlayFrom may reach the player. The log is
// cleared after the close so only later calls count; the one escape comes from the close itself.
TEST_F(AudioFormTest, ClosedWindowIgnoresDevicesAndPlayFrom) {
    open("KX_AUDIOTASK~RECORD^KX_REQCODE~R1");
    form.btnRecordClick();
    form.btnStopClick();
    form.close();
    log.calls.clear();
    for (const int word : {2, 4, 8, 256, 1024, 2048, 4096, 8192})
        form.Devices()->OnDictationMicButton(word);
    EXPECT_FALSE(form.PlayFrom(500));
    EXPECT_TRUE(log.calls.isEmpty()) << log.calls.join(", ").toStdString();
    EXPECT_TRUE(transmits.isEmpty());
    EXPECT_EQ(escapes, 1);
}

// Button words from the fake HID bus drive the window. The first starts a recording into a new
// file, the next leaves that file on disk, and the last transmits it. The upload text names the
// recording format.
TEST_F(AudioFormTest, MicrophoneDrivesTheOpenWindow) {
    open("KX_AUDIOTASK~RECORD^KX_REQCODE~R1");
    form.Devices()->OnDictationMicButton(256);
    EXPECT_EQ(log.calls.first(), "CreateRecordingFile " + QFileInfo(form.AudioFileName()).fileName());
    EXPECT_EQ(log.calls.last(), "Record 0");
    form.Devices()->OnDictationMicButton(8192);
    EXPECT_TRUE(QFile::exists(form.AudioFileName()));
    messages.replies = {UserMessages::Answer::Yes}; // no author
    form.Devices()->OnDictationMicButton(8);
    EXPECT_EQ(transmits, QStringList{form.AudioFileName()});
    EXPECT_TRUE(sentText.contains("GSM 6.10, 22.050 kHz, Mono\r"));
}

// Host audio arrives base64-encoded under KX_AUDIODATA with its name in KX_AUDIOFILE. Record then
// opens that file and records at position 0 instead of creating a new one.
TEST_F(AudioFormTest, RecordKeepsTheAudioTheHostSent) {
    const QString sent = dir.filePath("sent.wav");
    WriteEmptyGsmWave(sent);
    QFile f(sent);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray audio = f.readAll();
    open("KX_AUDIOTASK~RECORD^KX_REQCODE~R1^KX_AUDIOFILE~host.wav^KX_AUDIODATA~" + audio.toBase64());
    ASSERT_EQ(QFileInfo(form.AudioFileName()).fileName(), "host.wav");
    form.btnRecordClick();
    EXPECT_EQ(log.calls, QStringList({"OpenFile host.wav", "Record 0"}));
}

// Parent-folder steps and absolute paths in the host's file name must still resolve inside the
// work folder.
TEST_F(AudioFormTest, HostPathsNeverLeaveTheWorkFolder) {
    for (const QByteArray name : {"..\\..\\x.wav", "/etc/passwd", "../x.wav"}) {
        open("KX_AUDIOTASK~RECORD^KX_REQCODE~R1^KX_AUDIOFILE~" + name);
        EXPECT_EQ(QFileInfo(form.AudioFileName()).absolutePath(), QFileInfo(dir.path()).absoluteFilePath())
            << name.constData();
        form.close();
    }
}

// A missing file leaves the task on its earlier audio and shows a message. A readable file is
// copied into the work folder rather than used in place.
TEST_F(AudioFormTest, FailedImportKeepsTheTaskOffTheUsersFile) {
    open("KX_AUDIOTASK~IMPORT");
    const QString before = form.AudioFileName();
    const QString missing = dir.filePath("gone.wav");
    messages.chosenFiles = {missing};
    form.LoadButtonClick();
    EXPECT_EQ(form.AudioFileName(), before);
    EXPECT_NE(form.AudioFileName(), missing);
    EXPECT_FALSE(messages.shown.filter("could not be imported").isEmpty())
        << messages.shown.join('\n').toStdString();

    const QString chosen = dir.filePath("mine.WAV");
    WriteEmptyGsmWave(chosen);
    messages.chosenFiles = {chosen};
    form.LoadButtonClick();
    EXPECT_NE(form.AudioFileName(), chosen);
    EXPECT_EQ(QFileInfo(form.AudioFileName()).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    // 0x0077 covers the group and other bits of QFile::Permissions, so none of them may be set.
    EXPECT_EQ(QFile::permissions(form.AudioFileName()) & 0x0077, 0) << "owner only";
}

// Recording names repeat every month. With the names of the next seconds all taken by earlier
// recordings, an import and a new recording each go to a name of their own and every earlier
// recording stays as it was.
TEST_F(AudioFormTest, ImportsAndRecordingsNeverReplaceAnEarlierRecording) {
    // Fills the names AudioWorkFileName gives for every millisecond of the next four seconds, each
    // with its own content, so any overwrite shows up in the final check.
    const QDateTime now = QDateTime::currentDateTime();
    QHash<QString, QByteArray> earlier;
    for (int ms = 0; ms < 4000; ++ms) {
        const QString path = dir.filePath(AudioWorkFileName(now.addMSecs(ms)));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        earlier[path] = "recording " + QByteArray::number(ms);
        f.write(earlier[path]);
    }
    const QString chosen = dir.filePath("mine.wav");
    WriteEmptyGsmWave(chosen);
    open("KX_AUDIOTASK~IMPORT");
    messages.chosenFiles = {chosen};
    // Clicks the real button rather than calling the slot, so the signal connection is covered
    // too.
    QTest::mouseClick(child<QPushButton>("LoadButton"), Qt::LeftButton);
    const QString imported = form.AudioFileName();
    EXPECT_FALSE(earlier.contains(imported)) << imported.toStdString();
    // The copy must hold exactly the bytes of the chosen file.
    QFile in(imported), original(chosen);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), original.readAll());
    form.close();

    // A RECORD task without audio records into a name no earlier recording has.
    open("KX_AUDIOTASK~RECORD^KX_REQCODE~R1");
    const QString picked = form.AudioFileName();
    EXPECT_FALSE(earlier.contains(picked));
    // Record must keep the name picked on open and create that file through the player.
    QTest::mouseClick(child<QPushButton>("btnRecord"), Qt::LeftButton);
    EXPECT_EQ(form.AudioFileName(), picked);
    EXPECT_TRUE(log.calls.contains("CreateRecordingFile " + QFileInfo(picked).fileName()))
        << log.calls.join(", ").toStdString();
    form.close();
    // Every earlier file must still exist with its own content.
    for (auto it = earlier.cbegin(); it != earlier.cend(); ++it) {
        QFile f(it.key());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << it.key().toStdString();
        ASSERT_EQ(f.readAll(), it.value()) << it.key().toStdString();
    }
}

// A recording task whose audio holds no sound (the empty recording a dictation starts from): typing
// in the text enables Transmit, but nothing is sent; the user is told why.
TEST_F(AudioFormTest, AudioWithoutSoundIsNeverTransmitted) {
    // A single message and no transmit is the expected result even though the button is enabled.
    const QString empty = dir.filePath("empty.wav");
    ASSERT_TRUE(WriteEmptyGsmWave(empty));
    QFile f(empty);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // KX_AUTHORLIST is given here, and no reply is queued for the transmit.
    open("KX_AUDIOTASK~RECORD^KX_REQCODE~R1^KX_AUTHORLIST~*A:1:2:ctx^KX_AUDIOFILE~host.wav^KX_AUDIODATA~" +
         f.readAll().toBase64());
    auto *transmit = child<QPushButton>("TransmitButton");
    EXPECT_FALSE(transmit->isEnabled());
    child<QAction>("Full1")->trigger();
    QTest::keyClicks(child<QTextEdit>("CorrectWpText"), "note");
    ASSERT_TRUE(transmit->isEnabled());
    QTest::mouseClick(transmit, Qt::LeftButton);
    EXPECT_TRUE(transmits.isEmpty());
    EXPECT_EQ(messages.shown.filter("holds no sound").size(), 1) << messages.shown.join('\n').toStdString();
}

// The warning must appear once even after a second processEvents. The caption stays "&Correct"
// while the button is disabled.
TEST_F(AudioFormTest, HeldByWarnsOnceAndBlocksTheCorrection) {
    open("KX_AUDIOTASK~CORRECT^KX_REQCODE~R1^KX_RECOGNISEDTEXT~one]two^KX_HELDBY~someone");
    QCoreApplication::processEvents();
    EXPECT_EQ(messages.shown.filter("Held by another user").size(), 1);
    auto *text = child<QTextEdit>("CorrectWpText");
    // The ']' in the recognised text became a line break in the editor.
    EXPECT_EQ(text->toPlainText(), "one\ntwo");
    text->setPlainText("one\nthree");
    // setPlainText alone does not recompute the buttons here, so EnableButtons is called.
    form.EnableButtons();
    auto *transmit = child<QPushButton>("TransmitButton");
    EXPECT_EQ(transmit->text(), "&Correct");
    EXPECT_FALSE(transmit->isEnabled());
}

// A correction transmits an empty file name, so no audio goes with it. The text ends in CRLF line
// breaks.
TEST_F(AudioFormTest, CorrectionSendsTextWithCrLfAndNoAudio) {
    open("KX_AUDIOTASK~CORRECT^KX_REQCODE~R1^KX_RECOGNISEDTEXT~one]two");
    auto *text = child<QTextEdit>("CorrectWpText");
    // Before any edit the text equals the recognised text, so Transmit is off; the edit alone
    // enables it.
    EXPECT_FALSE(child<QPushButton>("TransmitButton")->isEnabled()) << "nothing changed yet";
    text->setPlainText("one\nthree");
    ASSERT_TRUE(child<QPushButton>("TransmitButton")->isEnabled());
    messages.replies = {UserMessages::Answer::Yes}; // no author
    form.TransmitButtonClick();
    ASSERT_EQ(transmits, QStringList{QString()});
    EXPECT_TRUE(sentText.endsWith("one\r\nthree"));
}

// Play with no file, and a player made to fail, must each end in a message, not an exception
// escaping the slot.
TEST_F(AudioFormTest, PlayerFailuresAreToldNotThrown) {
    open("KX_AUDIOTASK~RECORD^KX_REQCODE~R1");
    form.ActionPlayPause(); // no file yet: nothing to play
    form.btnRecordClick();
    form.btnStopClick();
    log.failPlay = true;
    form.Devices()->OnDictationMicButton(1024);
    EXPECT_FALSE(messages.shown.filter("no audio file is open").isEmpty());
    log.failPlay = false;
    // Asking to play far past the end starts at the length the fake reports instead.
    EXPECT_TRUE(form.PlayFrom(999999));
    EXPECT_EQ(log.calls.last(), "Play 10000") << "clamped to the length";
}

// recordedTo = 0 makes the fake report a recording that ended at the start of a longer file, so
// ten seconds remain after it. Answering No removes them from position 0.
TEST_F(AudioFormTest, StopInsideTheAudioAsksWhetherToKeepTheRest) {
    open("KX_AUDIOTASK~RECORD^KX_REQCODE~R1");
    log.recordedTo = 0;
    form.btnRecordClick();
    messages.replies = {UserMessages::Answer::No};
    form.btnStopClick();
    EXPECT_EQ(messages.asked.size(), 1);
    EXPECT_TRUE(messages.asked.first().startsWith("Finished Inserting Audio|There are 10 seconds after"));
    EXPECT_EQ(log.calls.last(), "DeleteRange 0");
}

// The window with the real player on stand-in sound devices, for audio the host sends in formats
// other than the dictation format.
class HostAudioFormTest : public ::testing::Test {
public:
    // Uses the real TPlayback on FakeAudioDevices, so format reading and conversion run for real.
    // Transmit always succeeds and Escape does nothing.
    HostAudioFormTest()
        : form(
              dir.path(), messages, [this] { return std::make_unique<TPlayback>(nullptr, &devices); },
              [this] { return bus.NewBackend(); }) {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath("config"));
        form.AudioHostSend.Transmit = [](TAudioTask &, const QString &) { return true; };
        form.AudioHostSend.Escape = [] {};
    }
    // Every task here carries a holder and a patient surname, so tests can check the warning and
    // the patient label alongside the audio.
    void open(const QByteArray &kind, const QByteArray &name, const QByteArray &audio) {
        form.OpenAudioTask("KX_AUDIOONLY~1^KX_AUDIOTASK~" + kind +
                           "^KX_REQCODE~R1^KX_PatSur~NEWPATIENT^KX_HELDBY~someone^KX_AUDIOFILE~" + name +
                           "^KX_AUDIODATA~" + audio.toBase64());
        form.show();
        QCoreApplication::processEvents();
    }
    // ASSERT_TRUE in a void helper returns only from the helper; the calling test goes on after a
    // missing button.
    void click(const char *name) {
        auto *button = form.findChild<QPushButton *>(QString::fromLatin1(name));
        ASSERT_TRUE(button) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // The host's audio in the formats a failed conversion leaves behind: plain PCM and an MP3.
    static QByteArray pcm44kStereo() { return pcmWave(sine(44100, 440, 44100, 2), 44100, 2); }
    // Returns an empty array when sox cannot write the file, which the MP3 test turns into a
    // failure.
    QByteArray mp3() {
        const QString wav = dir.filePath("tone.wav");
        const QString mp3 = dir.filePath("tone.mp3");
        if (!writeFile(wav, pcm44kStereo()) || runSox({wav, mp3}).isNull())
            return {};
        return readFile(mp3);
    }

    QTemporaryDir dir;
    RecordingMessages messages;
    FakeAudioDevices devices;
    FakeHidBus bus;
    TwpAudioForm form;
};

// No message may contain the text the unreadable-audio test expects. Play must produce at least
// 4000 samples from output->advance(400), and from sample 2000 on, 2048 samples must be mostly the
// 440 tone.
TEST_F(HostAudioFormTest, AnyReadableHostAudioOpensFullyAndPlays) {
    if (soxProgram().isEmpty())
        GTEST_SKIP() << "sox not installed";
    const QByteArray mp3Audio = mp3();
    ASSERT_FALSE(mp3Audio.isEmpty()) << "sox could not write the MP3";
    const struct {
        const char *name;
        QByteArray file;
        QByteArray audio;
    } cases[] = {{"PCM 16-bit 44.1 kHz stereo", "host.wav", pcm44kStereo()}, {"MP3", "host.mp3", mp3Audio}};
    for (const auto &c : cases) {
        messages.shown.clear();
        open("PLAYBACK", c.file, c.audio);
        EXPECT_TRUE(messages.shown.filter("Quillory").isEmpty())
            << c.name << messages.shown.join('\n').toStdString();
        EXPECT_EQ(messages.shown.filter("Held by another user").size(), 1) << c.name;
        EXPECT_TRUE(form.findChild<QLabel *>("PATIENTStatic")->text().contains("NEWPATIENT")) << c.name;
        click("btnPlay");
        ASSERT_TRUE(devices.output) << c.name;
        const std::vector<std::int16_t> heard = devices.output->advance(400);
        ASSERT_GE(heard.size(), 4000u) << c.name;
        EXPECT_GT(toneShare(heard.data() + 2000, 2048, 440), 0.8) << c.name;
        form.close();
        // Clearing the output makes the next case's assert see only the output its own Play opens.
        devices.output = nullptr;
    }
}

// Unreadable audio gives exactly one such message, while the holder warning and the patient label
// still come through.
TEST_F(HostAudioFormTest, UnreadableHostAudioIsToldAndTheTaskStillOpens) {
    open("PLAYBACK", "host.wav", "RIFF and nothing a reader knows");
    EXPECT_EQ(messages.shown.filter("Quillory").size(), 1) << messages.shown.join('\n').toStdString();
    EXPECT_EQ(messages.shown.filter("Held by another user").size(), 1);
    EXPECT_TRUE(form.findChild<QLabel *>("PATIENTStatic")->text().contains("NEWPATIENT"));
}

// Record without a microphone leaves the task as it was: no empty recording, no converted copy, the
// host's audio untouched, Transmit as it stood.
TEST_F(HostAudioFormTest, RecordWithoutMicrophoneLeavesTheTaskAsItWas) {
    // Without a microphone, Record must leave the audio name, every work file's bytes and the
    // Transmit state exactly as they were.
    devices.microphone = false;
    // Eight blocks of 65 filler bytes behind a 22050 Hz GSM header.
    const QByteArray gsm = waveFile(orva::audio::GsmFormat(22050).toBytes(), QByteArray(65 * 8, '\x5A'));
    const struct {
        const char *name;
        QByteArray file;
        QByteArray audio;
    } cases[] = {
        {"nothing yet", "", ""}, {"PCM to convert", "host.wav", pcm44kStereo()}, {"GSM", "host.wav", gsm}};
    for (const auto &c : cases) {
        open("RECORD", c.file, c.audio);
        // Snapshots name and content of every file in the work folder.
        auto files = [this] {
            QHash<QString, QByteArray> out;
            for (const QString &name : QDir(dir.path()).entryList(QDir::Files))
                out[name] = readFile(dir.filePath(name));
            return out;
        };
        const QHash<QString, QByteArray> before = files();
        const QString audio = form.AudioFileName();
        const bool transmit = form.findChild<QPushButton *>("TransmitButton")->isEnabled();
        messages.shown.clear();
        click("btnRecord");
        EXPECT_EQ(messages.shown.filter("No sound input device").size(), 1) << c.name;
        EXPECT_EQ(form.AudioFileName(), audio) << c.name;
        EXPECT_EQ(files(), before) << c.name;
        EXPECT_EQ(form.findChild<QPushButton *>("TransmitButton")->isEnabled(), transmit) << c.name;
        form.close();
    }
}

// Record on PCM host audio works on a converted GSM copy and leaves the host file byte for byte.
TEST_F(HostAudioFormTest, RecordConvertsTheHostAudioOnceAndRecordsOverTheCopy) {
    open("RECORD", "host.wav", pcm44kStereo());
    const QString hostFile = form.AudioFileName();
    click("btnRecord");
    ASSERT_TRUE(devices.input && devices.input->active()) << messages.shown.join('\n').toStdString();
    EXPECT_NE(form.AudioFileName(), hostFile);
    EXPECT_EQ(readFile(hostFile), pcm44kStereo()) << "the host's own file stays as it came";
    devices.input->feed(sine(22050, 300));
    // Answers the keep-the-rest question that the stop asks.
    messages.replies = {UserMessages::Answer::Yes}; // keep the rest
    click("btnStop");
    const QByteArray recorded = readFile(form.AudioFileName());
    const QByteArray format = chunk(recorded, "fmt ");
    ASSERT_GE(format.size(), 16);
    // Format tag 0x31 and 22050 Hz in the fmt chunk.
    EXPECT_EQ(qFromLittleEndian<quint16>(format.constData()), 0x31) << "GSM 6.10";
    EXPECT_EQ(qFromLittleEndian<quint32>(format.constData() + 4), 22050u);
    // The recording started at the beginning of the converted second and replaced it.
    EXPECT_NEAR(chunk(recorded, "data").size() / 65 * 320, 22050, 640);
    const QString converted = form.AudioFileName();
    // A second Record must reuse the converted file rather than convert again.
    click("btnRecord");
    EXPECT_EQ(form.AudioFileName(), converted) << "converted once";
    EXPECT_TRUE(devices.input->active());
}

// Record on host audio kept on a share that stops answering: the window keeps turning through the
// one deadline, the user is told once, the task stays as it was and nothing is written; a second
// Record fails at once; once the share answers, Record converts a copy and the host's file stays as
// it came.
TEST_F(HostAudioFormTest, RecordOnAShareThatDoesNotAnswerKeepsTheTask) {
    DeadShare share;
    if (!share.up())
        GTEST_SKIP() << share.reason().toStdString();
    ASSERT_TRUE(writeFile(share.behind("host.wav"), pcm44kStereo()));
    // Maps the UNC share name to the test share so the host path resolves locally.
    LocalPath::SetPathMap({{"\\\\labsrv\\audio", share.path("")}});
    // With an 800 ms wait, the first Record must take at least 700 ms and under 5000 ms while the
    // event loop keeps turning.
    form.ShareWaitMs = 800;
    open("RECORD", "\\\\labsrv\\audio\\host.wav", {});
    const QString hostFile = form.AudioFileName();
    ASSERT_EQ(QFileInfo(hostFile).canonicalFilePath(), QFileInfo(share.path("host.wav")).canonicalFilePath());
    const QStringList workBefore = QDir(dir.path()).entryList(QDir::Files);
    messages.shown.clear();
    {
        // While the watch exists, the message is expected in watch.messages, and the fixture's
        // messages stay empty.
        DeadShareWatch watch;
        ASSERT_TRUE(share.hold("all"));
        QElapsedTimer clock;
        clock.start();
        click("btnRecord");
        const qint64 first = clock.elapsed();
        EXPECT_GE(first, 700);
        EXPECT_LT(first, 5000);
        EXPECT_TRUE(watch.keptTurning()) << watch.ticks;
        clock.restart();
        click("btnRecord");
        // The share is already known as unanswering, so the second Record returns within 500 ms
        // without a second message.
        EXPECT_LT(clock.elapsed(), 500);
        EXPECT_EQ(watch.messages.shown.size(), 1) << watch.messages.shown.join('\n').toStdString();
        EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join('\n').toStdString();
        EXPECT_FALSE(devices.input && devices.input->active());
        EXPECT_EQ(form.AudioFileName(), hostFile);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), workBefore);
        EXPECT_FALSE(share.overdue());
        ASSERT_TRUE(share.release());
        QElapsedTimer back;
        back.start();
        // Waits up to five seconds for the share to stop counting as abandoned before retrying
        // Record.
        while (FileWait::detail::StillAbandoned(FileWait::ShareOf(hostFile)) && back.elapsed() < 5000)
            QTest::qWait(10);
    }
    click("btnRecord");
    ASSERT_TRUE(devices.input && devices.input->active()) << messages.shown.join('\n').toStdString();
    EXPECT_NE(form.AudioFileName(), hostFile);
    EXPECT_TRUE(form.AudioFileName().startsWith(dir.path()));
    EXPECT_EQ(readFile(share.behind("host.wav")), pcm44kStereo()) << "the host's own file stays as it came";
    // Only the converted copy is left in the work folder, not the copy it was converted from.
    QStringList added = QDir(dir.path()).entryList(QDir::Files);
    for (const QString &name : workBefore)
        added.removeAll(name);
    EXPECT_EQ(added, QStringList{QFileInfo(form.AudioFileName()).fileName()});
    messages.replies = {UserMessages::Answer::Yes};
    click("btnStop");
    // Clears the path map so later tests resolve paths without it.
    LocalPath::SetPathMap({});
}

} // namespace
