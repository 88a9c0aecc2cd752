// Audio tasks: the author and batch lists, where host-named audio files may lie, the embedded audio
// written to a work file (decoded by sox as the independent reader), and the dictation upload.
#include "common/LocalPath.h"
#include "common/testing/FailingDisk.h"
#include "common/testing/FakeHostLink.h"
#include "common/testing/RecordingMessages.h"
#include "dictation/audiotask/HostAudioList.h"
#include "dictation/audiotask/TAudioTask.h"
#include "editor/report/EditorAudioStatus.h"
#include "platform/audio/tests/AudioTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

using orva::audio::test::runSox;
using orva::audio::test::soxProgram;

namespace {

// The sample host's audio task: a PLAYBACK task with 1.5 s of GSM 6.10 audio.
QByteArray sampleTask() {
    // The sample lies under ORVA_SOURCE_DIR; an unset variable or a missing file gives an empty
    // array.
    QFile f(qEnvironmentVariable("ORVA_SOURCE_DIR") + "/tools/samplehost/reports/dictation.txt");
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray body;
    // Each line is trimmed and the lines are joined with nothing between them, so the file's line
    // breaks never reach the message.
    for (QByteArray line : f.readAll().split('\n'))
        body += line.trimmed();
    return body;
}

QByteArray readAll(const QString &path) {
    QFile f(path);
    // An unreadable or missing file reads as empty, so it only equals an expected empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(AudioLists, Authors) {
    // The stale entry shows that parsing replaces the list instead of appending to it.
    TAudioAuthors authors{{"stale", "", "", "", false}};
    // The fields come in as name:code:number:context and land in the record as code, number, name,
    // context; a leading "*" sets the last field.
    ParseAuthorList("*Author A:S1:42:General;Author B:D7::no context", authors);
    const TAudioAuthors expected{{"S1", "42", "Author A", "General", true},
                                 {"D7", "", "Author B", "no context", false}};
    EXPECT_EQ(authors, expected);
    // "\r\n" separates entries like ";", empty entries vanish, and "*:x" keeps the flag with an
    // empty name.
    ParseAuthorList(";;Solo;\r\n*:x", authors);
    EXPECT_EQ(authors, (TAudioAuthors{{"", "", "Solo", "", false}, {"x", "", "", "", true}}))
        << "empty entries skipped, missing fields empty, line ends separate too";
    // Empty input empties the list.
    ParseAuthorList("", authors);
    EXPECT_TRUE(authors.isEmpty());
}

TEST(AudioLists, Batches) {
    TAudioBatchInfoRecords batches;
    // The lone "1" entry is dropped, "x" as a fourth field sets the flag, a missing fourth field
    // clears it, and "abc" as a number gives 0.
    ParseBatchInfo("1;Report A:0:15000:x;Report B:15000:abc", batches);
    const TAudioBatchInfoRecords expected{{"Report A", 0, 15000, true}, {"Report B", 15000, 0, false}};
    EXPECT_EQ(batches, expected);
    // Signs are read ("-5", "+7"); " 5" with a leading blank and the 11-digit overflow both give
    // 0; an empty fourth field clears the flag.
    ParseBatchInfo("11:-5:+7;C: 5:99999999999:;1", batches);
    EXPECT_EQ(batches, (TAudioBatchInfoRecords{{"11", -5, 7, false}, {"C", 0, 0, false}}))
        << "only an entry of exactly 1 is skipped; blanks, overflow and empty fields give 0 or clear";
}

TEST(AudioFileResolver, HostNames) {
    // The share-to-mount map is global; it is reset at the end so no other test resolves through
    // it.
    LocalPath::SetPathMap({{"\\\\labsrv\\audio", "/mnt/audio"}});
    const QString work = "/home/u/.cache/orva";
    using K = TAudioFileRef::Kind;
    const struct {
        QByteArray name;
        K kind;
        const char *path;
    } cases[] = {
        {"", K::None, ""},
        {" \r\n", K::None, ""},
        {"Default.wav", K::WorkFile, "/home/u/.cache/orva/Default.wav"},
        {" job 1.wav\r\n", K::WorkFile, "/home/u/.cache/orva/job 1.wav"},
        {"\\\\labsrv\\audio\\2026\\J1.wav", K::Shared, "/mnt/audio/2026/J1.wav"},
        {"\\\\LABSRV\\Audio\\J1.wav", K::Shared, "/mnt/audio/J1.wav"},
        {"//labsrv/audio/J1.wav", K::Shared, "/mnt/audio/J1.wav"},
        {"\\\\labsrv\\audio\\..\\..\\etc\\passwd", K::Refused, ""},
        {"\\\\labsrv\\audio\\.\\J1.wav", K::Refused, ""},
        {"\\\\labsrv\\audio2\\J1.wav", K::Refused, ""},
        {"C:\\Temp\\J1.wav", K::Refused, ""},
        {"/etc/passwd", K::Refused, ""},
        {"sub/x.wav", K::Refused, ""},
        {"..", K::Refused, ""},
        {".", K::Refused, ""},
        {"x\x01y.wav", K::Refused, ""},
        // ":" is in no plain file name (a drive, or a resource path that the current folder resolves).
        {":J7.wav", K::Refused, ""},
        {"C:x.wav", K::Refused, ""},
        {":", K::Refused, ""},
        {"../x.wav", K::Refused, ""},
        {"/tmp/x.wav", K::Refused, ""},
        {"sub/../../x.wav", K::Refused, ""},
        {"C:\\x.wav", K::Refused, ""},
        {"~/x.wav", K::Refused, ""},
    };
    for (const auto &c : cases) {
        const TAudioFileRef ref = ResolveAudioFile(c.name, work);
        EXPECT_EQ(ref.kind, c.kind) << c.name.constData();
        EXPECT_EQ(ref.path, QString::fromUtf8(c.path)) << c.name.constData();
        // Only a work file counts as writable, so a shared host file is never a target for
        // writing.
        EXPECT_EQ(ref.writable(), c.kind == K::WorkFile);
    }
    // With an empty work folder, even a bare name is refused.
    EXPECT_EQ(ResolveAudioFile("x.wav", QString()).kind, K::Refused) << "no work folder, no work file";
    LocalPath::SetPathMap({});
}

// Each test gets a fresh temporary folder, removed with the fixture; work() names a subfolder that
// is not created here.
class AudioTaskFiles : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString work() const { return dir.filePath("work"); }
    // Collects the messages the user would be shown in `shown`, so tests can count and read them.
    RecordingMessages messages;
};

// Needs the sample host's file; an empty read stops the test here instead of parsing nothing.
TEST_F(AudioTaskFiles, EmbeddedAudioBecomesADecodableWorkFile) {
    const QByteArray message = sampleTask();
    ASSERT_FALSE(message.isEmpty());
    TAudioTask task(work(), messages);
    task.TaskText = message;
    // The work folder does not exist yet, so writing the embedded audio must create it.
    EXPECT_TRUE(task.ReadAudioTask());
    const TReportRecord &r = task.AudioReportRecord;
    EXPECT_EQ(r.GetReqCode(), "26/00124");
    EXPECT_EQ(r.GetValue("AUDIOJOBNUMBER"), "SG_2121936900");
    EXPECT_EQ(r.AudioFile, "Default.wav");
    EXPECT_EQ(r.GetValue("AUDIOFILE"), "Default.wav");
    // The decoded block is dropped from the record once it is on disk, so only the file holds the
    // audio.
    EXPECT_TRUE(r.AudioData.isEmpty()) << "the block goes once written";
    EXPECT_TRUE(messages.shown.isEmpty());
    const QString wav = QDir(work()).filePath("Default.wav");
    EXPECT_EQ(task.AudioFile().path, wav);
    // Masking out the owner and user read/write bits leaves nothing, so no group or other
    // permission may be set on the file.
    EXPECT_EQ(QFile(wav).permissions() & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::Permissions());
    // The file checks above still count when sox is missing; only the decoding checks are skipped.
    if (soxProgram("soxi").isEmpty())
        GTEST_SKIP() << "soxi not installed";
    // soxi -e gives the encoding, -r the sample rate and -D the duration in seconds, allowed 0.05
    // s either way.
    EXPECT_EQ(runSox({"-e", wav}, "soxi").trimmed(), "GSM");
    EXPECT_EQ(runSox({"-r", wav}, "soxi").trimmed(), "22050");
    const double seconds = runSox({"-D", wav}, "soxi").trimmed().toDouble();
    EXPECT_NEAR(seconds, 1.5, 0.05);
    // Decoding into the null output "-n" reads every frame; a null result counts as a failed
    // decode.
    EXPECT_FALSE(runSox({wav, "-n"}).isNull()) << "the whole file decodes";
}

// A task sent and then replaced by another comes back as it went, values set since included, and
// its audio is not written a second time over what the user recorded.
TEST_F(AudioTaskFiles, RestoredTaskKeepsItsRecording) {
    TAudioTask task(work(), messages);
    task.TaskText = "KX_AUDIOONLY~1^KX_AUDIOTASK~RECORD^KX_REQCODE~R1^KX_AUDIOFILE~host.wav^KX_AUDIODATA~" +
                    QByteArray("host audio").toBase64();
    task.ReadAudioTask();
    const QString file = task.AudioFile().path;
    ASSERT_EQ(readAll(file), "host audio");
    task.AudioReportRecord.SetValue("ReqCode", "R1-typed");
    task.AudioReportRecord.SetValue("AUTHOR", "SG;Dr S Green;101");
    // The state is taken after the edits and before the recording over the file, so Restore must
    // bring back the values without rewriting the audio.
    const TAudioTask::TState sent = task.State();
    // Writing over the host's audio here plays the user's recording.
    QFile recorded(file);
    ASSERT_TRUE(recorded.open(QIODevice::WriteOnly) && recorded.write("recorded over") > 0);
    recorded.close();
    task.TaskText = "KX_AUDIOONLY~1^KX_AUDIOTASK~PLAYBACK";
    task.ReadAudioTask();
    // Taken before Restore, so the comparison below proves Restore creates no file.
    const QStringList before = QDir(work()).entryList(QDir::Files);

    task.Restore(sent);
    EXPECT_EQ(task.AudioReportRecord.GetValue("AUDIOTASK"), "RECORD");
    EXPECT_EQ(task.AudioReportRecord.GetReqCode(), "R1-typed");
    EXPECT_EQ(task.AudioReportRecord.GetValue("AUTHOR"), "SG;Dr S Green;101");
    EXPECT_EQ(task.AudioFile().path, file);
    EXPECT_TRUE(task.AudioReportRecord.AudioData.isEmpty());
    EXPECT_EQ(readAll(file), "recorded over");
    EXPECT_EQ(QDir(work()).entryList(QDir::Files), before);
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join('\n').toStdString();
}

// The list of audio the host has: its own audio as written, entries that only name files of the work
// folder, and lines that are no entries skipped.
TEST_F(AudioTaskFiles, HostAudioList) {
    TAudioTask task(work(), messages);
    task.TaskText = "KX_AUDIOONLY~1^KX_AUDIOTASK~RECORD^KX_REQCODE~R1^KX_AUDIODATA~" +
                    QByteArray("host audio").toBase64();
    task.ReadAudioTask();
    const QFileInfo written(task.AudioFile().path);
    // The host audio just written is the only entry in the work folder's list.
    EXPECT_EQ(HostAudioList::Load(work()), QList{HostAudioList::EntryOf(written)});

    const QString outside = dir.filePath("elsewhere.wav");
    // The file only needs to exist; it lies in the temporary folder beside, not inside, the work
    // folder.
    QFile(outside).open(QIODevice::WriteOnly);
    EXPECT_TRUE(HostAudioList::Note(work(), outside));
    EXPECT_EQ(HostAudioList::Load(work()).size(), 1) << "a file outside the work folder is never cleaned";

    // Lines are tab-separated name, number, number; a name with ".." or "/", missing fields, a
    // negative or non-numeric value and an empty name are each skipped, and the last line needs no
    // trailing newline.
    const QList<HostAudioList::TEntry> parsed =
        HostAudioList::Parse("AudioData.1.wav\t60\t1700000000000\n"
                             "../up.wav\t1\t2\nsub/x.wav\t1\t2\n..\t1\t2\nno-fields\nAudioData.2.wav\t-1\t2\n"
                             "AudioData.3.wav\t1x\t2\n\t1\t2\nAudioData.4.wav\t5\t6");
    const QList<HostAudioList::TEntry> expected{{"AudioData.1.wav", 60, 1700000000000},
                                                {"AudioData.4.wav", 5, 6}};
    EXPECT_EQ(parsed, expected);
    // Format and Parse round-trip, so a saved list reads back unchanged.
    EXPECT_EQ(HostAudioList::Parse(HostAudioList::Format(expected)), expected);
}

TEST_F(AudioTaskFiles, WhereTheAudioGoes) {
    const QByteArray audio = QByteArray("RIFF-stand-in").toBase64();
    TAudioTask task(work(), messages);
    // Any task but RECORD overwrites "Default.wav".
    task.TaskText = "KX_AUDIOONLY~1^KX_AUDIOTASK~PLAYBACK^KX_AUDIODATA~" + audio;
    task.ReadAudioTask();
    task.TaskText = "KX_AUDIOONLY~1^KX_AUDIOTASK~CORRECT^KX_AUDIODATA~" + QByteArray("second").toBase64();
    task.ReadAudioTask();
    // The CORRECT task's data replaced the PLAYBACK task's file under the same name.
    EXPECT_EQ(readAll(QDir(work()).filePath("Default.wav")), "second");
    // RECORD gets a file of its own, named by the time.
    task.TaskText = "KX_AUDIOONLY~1^KX_AUDIOTASK~RECORD^KX_AUDIODATA~" + audio;
    task.ReadAudioTask();
    // Eleven digits: the test below shows 10 March 09:15:30.250 as day 10, hour 09, minute 15,
    // second 30 and millisecond 250.
    EXPECT_TRUE(QRegularExpression("^AudioData\\.\\d{11}\\.wav$")
                    .match(QString::fromLatin1(task.AudioReportRecord.AudioFile))
                    .hasMatch())
        << task.AudioReportRecord.AudioFile.constData();
    EXPECT_EQ(readAll(task.AudioFile().path), "RIFF-stand-in");
    // A bare name from the host is used as given.
    task.TaskText = "KX_AUDIOTASK~PLAYBACK^KX_AUDIOFILE~J7.wav\r\n^KX_AUDIODATA~" + audio;
    task.ReadAudioTask();
    EXPECT_EQ(readAll(QDir(work()).filePath("J7.wav")), "RIFF-stand-in");
    // A task without audio keeps nothing of the last one.
    task.TaskText = "KX_AUDIOTASK~PLAYBACK^KX_REQCODE~R2";
    task.ReadAudioTask();
    EXPECT_TRUE(task.AudioReportRecord.AudioData.isEmpty());
    // With no audio block, no file reference is kept.
    EXPECT_EQ(task.AudioFile().kind, TAudioFileRef::Kind::None);
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(AudioTaskFiles, AudioThatCannotBeKeptIsReportedOnce) {
    // Maps the share into the temporary folder, so a real shared file exists that must stay
    // untouched.
    LocalPath::SetPathMap({{"\\\\labsrv\\audio", dir.filePath("share")}});
    QDir().mkpath(dir.filePath("share"));
    {
        // The inner scope closes the file before any task runs.
        QFile shared(dir.filePath("share/J1.wav"));
        ASSERT_TRUE(shared.open(QIODevice::WriteOnly));
        shared.write("host copy");
    }
    const struct {
        const char *name;
        QByteArray message;
        const char *says;
    } cases[] = {
        {"bad base64", "KX_AUDIOTASK~PLAYBACK^KX_AUDIOFILE~bad.wav^KX_AUDIODATA~QUJD*", "could not be saved"},
        {"shared file", "KX_AUDIOTASK~PLAYBACK^KX_AUDIOFILE~\\\\labsrv\\audio\\J1.wav^KX_AUDIODATA~QUJD",
         "shared folder"},
        {"escape", "KX_AUDIOTASK~PLAYBACK^KX_AUDIOFILE~..\\..\\x.wav^KX_AUDIODATA~QUJD",
         "outside the work folder"},
    };
    for (const auto &c : cases) {
        // Each case gets a fresh task and an empty message list, so exactly one message per case
        // is checked.
        messages.shown.clear();
        TAudioTask task(work(), messages);
        task.TaskText = c.message;
        EXPECT_TRUE(task.ReadAudioTask()) << c.name << ": the task still opens";
        ASSERT_EQ(messages.shown.size(), 1) << c.name;
        EXPECT_TRUE(messages.shown.first().contains(c.says))
            << c.name << messages.shown.first().toStdString();
        // Audio that could not be written stays in the record as its block.
        EXPECT_FALSE(task.AudioReportRecord.AudioData.isEmpty()) << c.name << ": the block stays";
    }
    // A failed decode leaves no file behind under the host's name.
    EXPECT_FALSE(QFile::exists(QDir(work()).filePath("bad.wav"))) << "no partial file";
    EXPECT_EQ(readAll(dir.filePath("share/J1.wav")), "host copy") << "a shared file is never written";
    EXPECT_FALSE(QFile::exists(dir.filePath("x.wav")));
    LocalPath::SetPathMap({});
}

// A recording the user made and has not sent lies in the work folder under a name the host may
// use again: no task, whether its audio is bad, does not fit on the disk or is other audio, may
// replace or delete it.
TEST_F(AudioTaskFiles, AnUnsentRecordingIsNeverReplaced) {
    // Each byte is i*7+3 wrapped into a char, a pattern the host's all-'h' audio cannot match.
    QByteArray recording(20000, Qt::Uninitialized);
    for (int i = 0; i < recording.size(); ++i)
        recording[i] = char(i * 7 + 3);
    ASSERT_TRUE(QDir().mkpath(work()));
    const QString mine = QDir(work()).filePath("J7.wav");
    {
        QFile f(mine);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(recording), recording.size());
    }
    const QByteArray host = QByteArray(30000, 'h').toBase64();
    const QByteArray head = "KX_AUDIOONLY~1^KX_AUDIOTASK~PLAYBACK^KX_AUDIOFILE~J7.wav^KX_AUDIODATA~";
    const struct {
        const char *name;
        QByteArray data;
        // A byte limit on file size held while the task is read.
        rlim_t limit; // 0: no limit
        const char *says;
    } failing[] = {
        {"bad base64", "QUJD*QUJD", 0, "not valid base64"},
        {"failing disk", host, 4096, "could not be saved"},
    };
    for (const auto &c : failing) {
        messages.shown.clear();
        TAudioTask task(work(), messages);
        task.TaskText = head + c.data;
        {
            // The limit lives only inside this block, so it ends before the checks below read the
            // files.
            std::optional<FileSizeLimit> limit;
            if (c.limit)
                limit.emplace(c.limit);
            EXPECT_TRUE(task.ReadAudioTask()) << c.name;
        }
        EXPECT_EQ(readAll(mine), recording) << c.name;
        ASSERT_EQ(messages.shown.size(), 1) << c.name;
        EXPECT_TRUE(messages.shown.first().contains(c.says))
            << c.name << messages.shown.first().toStdString();
        EXPECT_FALSE(task.AudioReportRecord.AudioData.isEmpty()) << c.name;
        // Hidden files are listed too, so a left-behind dot-file would fail the check.
        EXPECT_EQ(QDir(work()).entryList(QDir::Files | QDir::Hidden), QStringList{"J7.wav"})
            << c.name << ": nothing left behind";
    }

    // Other audio for the same name: the recording stays, the host's audio gets a new file.
    messages.shown.clear();
    TAudioTask task(work(), messages);
    // Same name, different bytes: the host audio must go to a new file and AUDIOFILE must follow
    // it.
    task.TaskText = head + host;
    task.ReadAudioTask();
    EXPECT_EQ(readAll(mine), recording);
    const QString received = task.AudioFile().path;
    EXPECT_NE(received, mine);
    EXPECT_EQ(readAll(received), QByteArray(30000, 'h'));
    EXPECT_EQ(task.AudioReportRecord.GetValue("AUDIOFILE"), QFileInfo(received).fileName().toLatin1());
    ASSERT_EQ(messages.shown.size(), 1);
    // The one message names the recording that was kept.
    EXPECT_TRUE(messages.shown.first().contains("J7.wav")) << messages.shown.first().toStdString();
    // The same audio again is simply the file there.
    messages.shown.clear();
    // Byte-for-byte the recording, so the existing file is used and nobody is told.
    task.TaskText = "KX_AUDIOTASK~PLAYBACK^KX_AUDIOFILE~J7.wav^KX_AUDIODATA~" + recording.toBase64();
    task.ReadAudioTask();
    EXPECT_EQ(task.AudioFile().path, mine);
    EXPECT_TRUE(messages.shown.isEmpty());
}

// Recording names repeat every month: a name in use moves on to the next free millisecond, and a
// name made exclusively is never one that appeared after the probe.
TEST_F(AudioTaskFiles, RecordingNamesNeverReplaceAnEarlierRecording) {
    ASSERT_TRUE(QDir().mkpath(work()));
    // This time yields the name digits 10 09 15 30 250, as in `first`.
    const QDateTime at(QDate(2026, 3, 10), QTime(9, 15, 30, 250));
    const QString first = QDir(work()).filePath("AudioData.10091530250.wav");
    // FreeAudioWorkFile only names the file; it creates nothing.
    EXPECT_EQ(FreeAudioWorkFile(work(), at), first);
    {
        QFile f(first);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("last month's recording");
    }
    const QString second = QDir(work()).filePath("AudioData.10091530251.wav");
    // With .250 taken, the next millisecond, .251, is free.
    EXPECT_EQ(FreeAudioWorkFile(work(), at), second);
    QString error;
    // NewAudioWorkFile creates the file, empty as checked below, and fills `error` on failure.
    EXPECT_EQ(NewAudioWorkFile(work(), &error, at), second) << error.toStdString();
    // The file just created makes .251 taken, so the next call moves on to .252.
    EXPECT_EQ(NewAudioWorkFile(work(), &error, at), QDir(work()).filePath("AudioData.10091530252.wav"))
        << "the name just made is taken too";
    EXPECT_EQ(readAll(first), "last month's recording");
    EXPECT_EQ(QFileInfo(second).size(), 0);
    EXPECT_EQ(QFile(second).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
}

// Fixes a RECORD task with its author, context and description set, and AUDIOJOBNUMBER cleared, so
// the upload is a new dictation with no job number.
class AudioUpload : public AudioTaskFiles {
protected:
    void SetUp() override {
        task.TaskText = "KX_AUDIOONLY~1^KX_AUDIOTASK~RECORD^KX_REQCODE~R1^KX_PROCCODE~P1"
                        "^KX_AUDIOJOBNUMBER~J1_2121936900";
        task.ReadAudioTask();
        task.AudioReportRecord.SetValue("AUTHOR", "S1;Author A;42");
        task.AudioReportRecord.SetValue("CONTEXT", "General");
        task.AudioReportRecord.SetValue("AUDIODESCRIPTION", "Desc");
        task.AudioReportRecord.SetValue("AUDIOJOBNUMBER", "");
        // "ABC" in base64 is "QUJD", the first upload line checked below.
        QFile f(abc());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("ABC");
    }
    QString abc() const { return dir.filePath("abc.wav"); }
    // Base-class members are constructed before this one, so dir and messages already exist when
    // the task is built.
    TAudioTask task{work(), messages};
};

TEST_F(AudioUpload, MessageBytes) {
    // Fields are separated by "\r": KX_AUDIOTEXT, "R1 P1" (the two codes joined by a blank),
    // author, context, description, then the empty job number and corrected text, and a final
    // "\r"; 49 bytes in all.
    const QByteArray text = "KX_AUDIOTEXT\rR1 P1\rS1;Author A;42\rGeneral\rDesc\r\r\r";
    EXPECT_EQ(task.UploadText(), text);
    UploadMessage m;
    ASSERT_TRUE(task.BuildAudioUpload(abc(), m));
    // The head is "\x07", numbers whose first is the text's 49 bytes, "\x03\x02", the text and
    // "\x03".
    EXPECT_EQ(m.head, "\x07"
                      "49 49 6 3497 308\x03\x02" +
                          text + "\x03");
    // The file goes as its base64 line, followed by the "|||" line.
    EXPECT_EQ(m.lines, (QByteArrayList{"QUJD", "|||"}));

    // A correction sends no audio; its text (with its line breaks, high bytes as they are) ends T.
    task.AudioReportRecord.SetValue("AUDIOJOBNUMBER", "J1");
    task.AudioReportRecord.SetValue("CORRECTEDTEXT", "Line one\r\nCaf\xE9");
    // A job number makes this a correction, so no file path is needed.
    ASSERT_TRUE(task.BuildAudioUpload(QString(), m));
    const QByteArray corrected =
        "KX_AUDIOTEXT\rR1 P1\rS1;Author A;42\rGeneral\rDesc\r\rJ1\rLine one\r\nCaf\xE9";
    // For a correction, the numbers are the text length, the length less one, 0, the checksum over
    // the whole text, and 0.
    EXPECT_EQ(m.head, "\x07" + QByteArray::number(corrected.size()) + ' ' +
                          QByteArray::number(corrected.size() - 1) + " 0 " +
                          HostChecksum(corrected, corrected.size()) + " 0\x03\x02" + corrected + "\x03");
    EXPECT_EQ(m.lines, QByteArrayList{"|||"});

    QString error;
    // A file that cannot be read fails the build and explains why in `error`.
    EXPECT_FALSE(task.BuildAudioUpload(dir.filePath("missing.wav"), m, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(AudioUpload, TransmitStartsOnceAndTellsTheEditor) {
    QByteArrayList told;
    // Records every editor notification as name|text|code.
    SetEditorAudioStatusCallback([&](const QByteArray &name, const QByteArray &text, int code) {
        told.append(name + '|' + text + '|' + QByteArray::number(code));
    });
    task.AudioReportRecord.SetValue("AUDIOJOBNUMBER", "J1");
    task.AudioReportRecord.SetValue("CORRECTEDTEXT", "Corrected");
    FakeHostLink link;
    link.pending = 20000;
    HostSendQueue queue(link);

    link.state = LinkState::Closed;
    // Sending checks the link first; nothing is sent and the user is told.
    EXPECT_FALSE(task.TransmitAudio(queue, abc()));
    EXPECT_TRUE(messages.shown.last().contains("link to the host is down"));
    link.state = LinkState::Connected;
    // An unreadable file fails before anything goes out.
    EXPECT_FALSE(task.TransmitAudio(queue, dir.filePath("missing.wav")));
    EXPECT_TRUE(messages.shown.last().contains("could not be read"));
    EXPECT_TRUE(link.sends.isEmpty());
    EXPECT_TRUE(told.isEmpty()) << "nothing started, nothing told";

    // A started upload marks the queue busy with an audio transfer, tells the editor once with
    // code 4, and sends once.
    EXPECT_TRUE(task.TransmitAudio(queue, abc()));
    EXPECT_TRUE(queue.ResultTransferActive());
    EXPECT_TRUE(queue.AudioTransfer());
    EXPECT_EQ(told, QByteArrayList{"J1|Corrected|4"});
    EXPECT_EQ(link.sends.size(), 1);

    // A second upload (or the editor's) waits; so does the ESC of closing a task.
    EXPECT_FALSE(task.TransmitAudio(queue, abc()));
    EXPECT_TRUE(messages.shown.last().contains("already in progress"));
    // The ESC waits in the queue until the result transfer ends, and then it goes out.
    queue.SendWhenIdle("\x1B");
    EXPECT_EQ(link.sends.size(), 1);
    queue.SetResultTransferActive(false);
    EXPECT_EQ(link.sends.last(), "\x1B");
    EXPECT_EQ(told.size(), 1);
    // The callback holds `told` by reference; clearing it keeps later tests from writing into a
    // dead list.
    SetEditorAudioStatusCallback({});
}

} // namespace
