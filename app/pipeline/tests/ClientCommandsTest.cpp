// handleobject and the client commands: error texts, dispatch, capture-file confinement and
// replies, the abbreviation list, file opening without a shell.
#include "app/pipeline/ClientCommands.h"
#include "app/pipeline/tests/RecordingSinks.h"
#include "common/LocalPath.h"
#include "common/SetupFile.h"
#include "common/testing/FailingDisk.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The length comes from the caller, so bytes after an embedded NUL are kept; BYTES passes sizeof
// minus the terminator, e.g. BYTES("a\x02\x03\xD0") is 4 bytes.
QByteArray B(const char *s, size_t n) {
    return QByteArray(s, qsizetype(n));
}
#define BYTES(lit) B(lit, sizeof(lit) - 1)

// Builds a type-10 request whose fields are separated by \x03. For example, cmd({"2", "cap.txt"})
// gives "obj\x03" "10\x03" "2\x03" "cap.txt". The literal is split after "\x03" because a hex
// escape swallows every hex digit that follows it, so "\x0310" would not be \x03 then "10".
QByteArray cmd(const QList<QByteArray> &entries) {
    QByteArray t = "obj\x03"
                   "10";
    for (const QByteArray &e : entries) {
        t += '\x03' + e;
    }
    return t;
}

// Members initialise in declaration order, so dir and sinks exist before commands uses them. The
// capture folder is not made up front.
struct Fixture {
    QTemporaryDir dir;
    RecordingSinks sinks;
    // Collects what ClientCommands defers, as the pipeline's defer does, so a test can check that
    // nothing is shown before runDeferred.
    QList<std::function<void()>> deferred;
    ClientCommands commands{sinks, [this](std::function<void()> f) { deferred.append(std::move(f)); },
                            dir.filePath("capture")};
    // Runs the queued calls in the order they were queued, then empties the queue.
    void runDeferred() {
        for (auto &f : deferred) {
            f();
        }
        deferred.clear();
    }
};

// Malformed requests come back as error text and reach no sink; only types 1 to 9 are recorded as
// requests.
TEST(HandleObject, ErrorTextsAndDispatch) {
    Fixture fx;
    EXPECT_EQ(fx.commands.handleobject(""), "E001-Empty Object Request");
    EXPECT_EQ(fx.commands.handleobject("w\x03X"), "E002 - Request Type \"X\" should be an number value.");
    EXPECT_EQ(fx.commands.handleobject("w\x03"
                                       "11"),
              "E003 - Request Type \"11\" is unknown.");
    EXPECT_EQ(fx.commands.handleobject("w\x03"
                                       "0"),
              "E003 - Request Type \"0\" is unknown.");
    // With no \x03 there is no type field at all, and the error names the type "-1".
    EXPECT_EQ(fx.commands.handleobject("w"), "E003 - Request Type \"-1\" is unknown.");
    // Each of these passes looser numeric parsers (floating point, hex, comma decimals, infinity),
    // so only the E002 text is accepted here.
    for (const char *bad : {"nan", "1e400", "0x10", "1,5", "inf"}) {
        EXPECT_EQ(fx.commands.handleobject(QByteArray("w\x03") + bad), TObjectRequest::E002Text(bad)) << bad;
    }
    EXPECT_TRUE(fx.sinks.requests.isEmpty());
    const QByteArray forms = "ws.ed\x03"
                             "1.2\x03"
                             "2\x03"
                             "x";
    // An accepted form request returns empty text and is handed to the sink unchanged, first field
    // included.
    EXPECT_EQ(fx.commands.handleobject(forms), "");
    EXPECT_EQ(fx.sinks.requests, QList<QByteArray>{forms}) << "types 1-9 get the whole request text";
    EXPECT_EQ(fx.commands.handleobject("w\x03"
                                       "9"),
              "");
    EXPECT_EQ(fx.sinks.requests.size(), 2);
}

// Commands with absent fields are read as empty strings rather than failing. Each one returns
// empty text.
TEST(ClientCommand, MissingFieldsAreEmpty) {
    Fixture fx;
    for (const QByteArray &t : {cmd({}), cmd({"1"}), cmd({"2"}), cmd({"3"}), cmd({"4"}), cmd({"5"}),
                                cmd({"x"}), cmd({"99"}), cmd({"1", "ORVAIMAGE"}), cmd({"1", "ORVAAUDIO"})}) {
        EXPECT_EQ(fx.commands.handleobject(t), "") << t.toHex().constData();
    }
    fx.runDeferred();
    // Of these commands only command 5 shows anything, a message whose caption and text are both
    // empty.
    EXPECT_EQ(fx.sinks.messages, QStringList{"0||"});
    // Only the bare image path produces an image list, which is just the trailing comma. The bare
    // audio path plays nothing.
    EXPECT_EQ(fx.sinks.imageLists, QList<QByteArray>{","});
    EXPECT_TRUE(fx.sinks.playPositions.isEmpty());
}

TEST(ClientCommand, OpenImagesAudioOrFiles) {
    Fixture fx;
    // The last path part is matched as "orvaimage" in any case and after either separator. The
    // list gets a trailing comma, e.g. "123,456" becomes "123,456,".
    fx.commands.handleobject(cmd({"1", "C:\\ANY\\OrvaImage", "123,456"}));
    fx.commands.handleobject(cmd({"1", "/some/dir/orvaimage", "12345"}));
    fx.commands.handleobject(cmd({"1", "X:orvaIMAGE", "9"}));
    EXPECT_EQ(fx.sinks.imageLists, (QList<QByteArray>{"123,456,", "12345,", "9,"}));
    fx.commands.handleobject(cmd({"1", "c:\\x\\OrvaAudio", "playfrom,1500"}));
    // A play position is kept only after PLAYFROM (in any case) with a number that fits an int.
    // "abc" and 99999999999 are dropped, and STOP records nothing.
    fx.commands.handleobject(cmd({"1", "ORVAAUDIO", "PLAYFROM,abc"}));
    fx.commands.handleobject(cmd({"1", "ORVAAUDIO", "PLAYFROM,99999999999"}));
    fx.commands.handleobject(cmd({"1", "ORVAAUDIO", "STOP,10"}));
    EXPECT_EQ(fx.sinks.playPositions, QList<int>{1500});
    EXPECT_TRUE(fx.sinks.opened.isEmpty());

    // The UNC prefix is mapped to a local mount. A path with no parameters is opened as a file;
    // with parameters it is started as a program.
    LocalPath::SetPathMap({{"\\\\srv\\share", "/mnt/share"}});
    fx.commands.handleobject(cmd({"1", "\\\\srv\\share\\docs\\report.pdf"}));
    fx.commands.handleobject(cmd({"1", "\\\\srv\\share\\bin\\viewer", "a b;$(rm -rf ~) \"c d\""}));
    // The path map is cleared straight away so later tests see no mapping.
    LocalPath::SetPathMap({});
    EXPECT_EQ(fx.sinks.opened, QStringList{"/mnt/share/docs/report.pdf"});
    // Recorded as program, then each argument, then @ and the working folder. Arguments split at
    // spaces, quotes group "c d", and shell characters stay literal. The working folder is the
    // program's own folder.
    EXPECT_EQ(fx.sinks.programs, QStringList{"/mnt/share/bin/viewer|a|b;$(rm|-rf|~)|c d|@/mnt/share/bin"})
        << "parameters become an argument list; nothing reaches a shell";
}

// The real sinks are used here. StartProgram does not wait for the program, so the test polls for
// the file for up to ten seconds.
TEST(ClientCommand, ProgramsStartWithoutAShell) {
    QTemporaryDir dir;
    PipelineSinks real;
    // If a shell read this name, ";" and "$(...)" would create "injected" and "injected2" beside
    // the target.
    const QString target = dir.filePath("a;touch injected $(touch injected2)");
    real.StartProgram("/usr/bin/touch", {target}, dir.path());
    const QDeadlineTimer deadline(10000);
    while (!QFile::exists(target) && !deadline.hasExpired()) {
        QThread::msleep(5);
    }
    EXPECT_TRUE(QFile::exists(target)) << "the whole argument is one file name";
    EXPECT_FALSE(QFile::exists(dir.filePath("injected")));
    EXPECT_FALSE(QFile::exists(dir.filePath("injected2")));
}

TEST(ClientCommand, MessageIsDeferredAndPlain) {
    Fixture fx;
    // The byte \xE9 arrives as U+00E9, so each host byte is taken as one character. The markup
    // stays plain text.
    fx.commands.handleobject(cmd({"5", "Cap", "<b>not bold</b>\xE9"}));
    EXPECT_TRUE(fx.sinks.messages.isEmpty()) << "never shown inside the block";
    fx.runDeferred();
    EXPECT_EQ(fx.sinks.messages, QStringList{QString::fromUtf8("0|Cap|<b>not bold</b>\u00E9")});
}

// Abbreviation names are stored lower-cased and looked up in any case. The System names are
// matched ignoring case and inner spaces.
TEST(ClientCommand, AbbreviationList) {
    Fixture fx;
    THostAbbreviations &a = fx.commands.Abbreviations;
    EXPECT_FALSE(a.ListCreated);
    fx.commands.handleobject(cmd({"4", "MyAbbr", "Text"}));
    EXPECT_TRUE(a.ListCreated) << "any command 4 creates the list";
    EXPECT_EQ(a.LookupName, "myabbr") << "the answer says which name it answers";
    EXPECT_EQ(a.value("myabbr"), "Text");
    EXPECT_EQ(a.value("MYABBR"), "Text");
    EXPECT_EQ(a.AbbreviationStatus, "Text");
    EXPECT_EQ(a.LookupAnswer, "Text");
    fx.commands.handleobject(cmd({"4", "MyAbbr"}));
    EXPECT_EQ(a.AbbreviationStatus, "Text") << "a name without a value changes nothing";
    EXPECT_EQ(a.List.size(), 1);
    // Entries split at their first "=". "bare" has no "=" and is still added, so the list holds
    // MyAbbr plus three, four in all.
    fx.commands.handleobject(cmd({"4", "SystemAbrAppend", "bp=blood pressure", "a=b=c", "bare"}));
    EXPECT_EQ(a.AbbreviationStatus, "append");
    EXPECT_EQ(a.LookupAnswer, "Text") << "list maintenance is not a look-up answer";
    EXPECT_EQ(a.value("BP"), "blood pressure");
    EXPECT_EQ(a.value("a"), "b=c");
    EXPECT_EQ(a.List.size(), 4);
    // Surrounding spaces are trimmed from the name; inner ones are kept.
    fx.commands.handleobject(cmd({"4", " my abbr ", "Other"}));
    EXPECT_EQ(a.value("my abbr"), "Other");
    fx.commands.handleobject(cmd({"4", "Key=With=Eq", "v"}));
    EXPECT_EQ(a.value("key=with=eq"), "v") << "names holding = are kept whole";
    // Replace leaves only the entries that follow it, here the one "x" entry.
    fx.commands.handleobject(cmd({"4", "systemabrreplace", "x=1"}));
    EXPECT_EQ(a.AbbreviationStatus, "replace");
    EXPECT_EQ(a.List.size(), 1);
    fx.commands.handleobject(cmd({"4", "System Abr  NOTfound"}));
    EXPECT_EQ(a.AbbreviationStatus, "!!NOT FOUND!!");
    EXPECT_EQ(a.LookupAnswer, "!!NOT FOUND!!");
    EXPECT_EQ(a.LookupName, "") << "the bare refusal names no abbreviation";
    fx.commands.handleobject(cmd({"4", "SystemAbr  RESET"}));
    EXPECT_TRUE(a.List.isEmpty());
    EXPECT_EQ(a.AbbreviationStatus, "reset");
    // Duplicates are set directly, since commands never store two names differing only in case.
    a.List = {{"Dup", "first"}, {"dup", "second"}};
    EXPECT_EQ(a.value("DUP"), "first") << "first match wins";
}

// reply is the byte the host gets back: \x03 when capture starts, the digit '3' when the path is
// refused, '2' when no file can be made there.
struct CaptureCase {
    const char *name;
    QByteArray hostPath;
    char reply;
    const char *file; // relative to the capture folder, when created
};

// Host backslashes become folders under the capture folder, which are made as needed. Anything
// resolving outside it is refused, including ".." inside a path and drives or shares with no
// mapping.
TEST(ClientCommand, CaptureFileIsConfined) {
    const CaptureCase rows[] = {
        {"bare name", "cap.txt", '\x03', "cap.txt"},
        {"relative folder", "sub\\deeper\\cap.txt", '\x03', "sub/deeper/cap.txt"},
        {"parent folder", "..\\escape.txt", '3', nullptr},
        {"parent inside", "sub\\..\\..\\escape.txt", '3', nullptr},
        {"absolute outside", "/etc/cap.txt", '3', nullptr},
        {"home dotfile", "/root/.bashrc", '3', nullptr},
        {"unmapped drive", "C:\\temp\\cap.txt", '3', nullptr},
        {"unmapped share", "\\\\srv\\x\\cap.txt", '3', nullptr},
        {"empty", "", '2', nullptr},
        {"folder only", "sub\\", '2', nullptr},
    };
    for (const CaptureCase &c : rows) {
        // A fresh fixture per row keeps sent bytes and capture state from carrying over.
        Fixture fx;
        fx.commands.handleobject(cmd({"2", c.hostPath}));
        EXPECT_EQ(fx.sinks.link.sent, QByteArray(1, c.reply)) << c.name;
        EXPECT_EQ(fx.commands.Capture.isOn(), c.reply == '\x03') << c.name;
        if (c.file) {
            EXPECT_TRUE(QFile::exists(fx.dir.filePath(QStringLiteral("capture/") + c.file))) << c.name;
        }
    }
    // The absolute row must not have written outside the temporary folder.
    EXPECT_FALSE(QFile::exists("/etc/cap.txt"));
}

// A Windows result folder mapped through pathmap: the capture folder under it is the mapped one,
// and a host path naming a file inside it (as the host knows it) is taken, not refused.
TEST(ClientCommand, CaptureFolderIsMappedThroughPathMap) {
    QTemporaryDir dir;
    // The trailing backslash and the pathmap line together put the capture folder at
    // <dir>/results/capture/.
    const TOrvaSettings s = SetupFile::Parse(
        "rtfresultdirectory = C:\\orva\\results\\\npathmap = C:\\orva => " + dir.path().toUtf8(),
        "/opt/orva/");
    ASSERT_EQ(s.CaptureDirectory, dir.filePath("results/capture/"));
    LocalPath::SetPathMap(s.PathMap);
    const struct {
        const char *name;
        QByteArray hostPath;
        char reply;
        const char *file;
    } rows[] = {
        {"bare name", "cap.txt", '\x03', "results/capture/cap.txt"},
        {"host path inside", "C:\\orva\\results\\capture\\sub\\cap.txt", '\x03',
         "results/capture/sub/cap.txt"},
        {"host path outside", "C:\\orva\\results\\cap.txt", '3', nullptr},
    };
    for (const auto &c : rows) {
        RecordingSinks sinks;
        // Deferred calls run at once here, since nothing in this test waits on them.
        ClientCommands commands{sinks, [](std::function<void()> f) { f(); }, s.CaptureDirectory};
        commands.handleobject(cmd({"2", c.hostPath}));
        EXPECT_EQ(sinks.link.sent, QByteArray(1, c.reply)) << c.name;
        // Command 3 stops the capture and closes its file before the existence check.
        commands.handleobject(cmd({"3"}));
        if (c.file) {
            EXPECT_TRUE(QFile::exists(dir.filePath(c.file))) << c.name;
        }
    }
    LocalPath::SetPathMap({});
    EXPECT_FALSE(QFile::exists(dir.filePath("results/cap.txt")));
    // An unmapped Windows path taken as a relative name would leave "C:..." entries in the current
    // folder.
    EXPECT_EQ(QDir::current().entryList({"C:*"}), QStringList()) << "nothing under the current folder";
}

TEST(ClientCommand, CaptureAbsolutePathInsideAndLinksOut) {
    Fixture fx;
    const QString inside = fx.dir.filePath("capture/abs/cap.txt");
    fx.commands.handleobject(cmd({"2", inside.toUtf8()}));
    EXPECT_EQ(fx.sinks.link.sent, "\x03");
    EXPECT_TRUE(QFile::exists(inside));

    Fixture linked;
    QTemporaryDir outside;
    ASSERT_TRUE(QDir().mkpath(linked.dir.filePath("capture")));
    // "out" is a link from inside the capture folder to a folder outside it. The host path is
    // relative, yet it resolves outside.
    ASSERT_TRUE(QFile::link(outside.path(), linked.dir.filePath("capture/out")));
    linked.commands.handleobject(cmd({"2", "out\\cap.txt"}));
    EXPECT_EQ(linked.sinks.link.sent, "3") << "a link must not lead the file out of the capture folder";
    EXPECT_FALSE(QFile::exists(outside.filePath("cap.txt")));

    // Nor may it make folders out there before the file is refused.
    linked.sinks.link.sent.clear();
    linked.commands.handleobject(cmd({"2", "out\\new\\deeper\\cap.txt"}));
    EXPECT_EQ(linked.sinks.link.sent, "3");
    // Missing folders behind the link must not be created before the refusal.
    EXPECT_EQ(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

    // A link that stays inside the capture folder is followed.
    ASSERT_TRUE(QDir().mkpath(linked.dir.filePath("capture/real")));
    ASSERT_TRUE(QFile::link(linked.dir.filePath("capture/real"), linked.dir.filePath("capture/alias")));
    linked.sinks.link.sent.clear();
    linked.commands.handleobject(cmd({"2", "alias\\made\\cap.txt"}));
    EXPECT_EQ(linked.sinks.link.sent, "\x03");
    EXPECT_TRUE(QFile::exists(linked.dir.filePath("capture/real/made/cap.txt")));
}

// A folder beside the capture folder whose name merely starts with its name is outside it.
TEST(ClientCommand, CaptureSiblingFolderIsOutside) {
    // The folder check compares whole path parts, so names that merely share the prefix "capture"
    // are outside.
    for (const char *sibling : {"capture-old", "capture2"}) {
        Fixture fx;
        ASSERT_TRUE(QDir().mkpath(fx.dir.filePath(sibling)));
        fx.commands.handleobject(
            cmd({"2", QFile::encodeName(fx.dir.filePath(sibling + QStringLiteral("/x")))}));
        EXPECT_EQ(fx.sinks.link.sent, "3") << sibling;
        EXPECT_FALSE(fx.commands.Capture.isOn()) << sibling;
        EXPECT_TRUE(QDir(fx.dir.filePath(sibling)).isEmpty()) << sibling;
    }
}

TEST(ClientCommand, CaptureFolderThatCannotBeMade) {
    Fixture fx;
    QFile blocker(fx.dir.filePath("capture"));
    // A plain file named capture makes the folder impossible to create, and the reply is '3'.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    fx.commands.handleobject(cmd({"2", "cap.txt"}));
    EXPECT_EQ(fx.sinks.link.sent, "3");
    EXPECT_FALSE(fx.commands.Capture.isOn());
}

TEST(ClientCommand, CaptureStartStopAndReplace) {
    Fixture fx;
    // Stopping with no capture on replies '3', not \x03.
    fx.commands.handleobject(cmd({"3"}));
    EXPECT_EQ(fx.sinks.link.sent, "3") << "stop without a capture";
    fx.sinks.link.sent.clear();
    fx.commands.handleobject(cmd({"2", "one.txt"}));
    fx.commands.writeCapture(BYTES("a\x02\x03\xD0"));
    // Starting while a capture is on closes the first file and replies \x03. The button records
    // off, then on again.
    fx.commands.handleobject(cmd({"2", "two.txt"}));
    fx.commands.writeCapture("b");
    fx.commands.handleobject(cmd({"3"}));
    EXPECT_EQ(fx.sinks.link.sent, BYTES("\x03\x03\x03"));
    EXPECT_EQ(fx.sinks.captureButton, (QList<bool>{true, false, true, false}));
    QFile one(fx.dir.filePath("capture/one.txt"));
    ASSERT_TRUE(one.open(QIODevice::ReadOnly));
    // The test pins how writeCapture changes bytes: \x02 becomes \xFC, \x03 becomes \xFD, and \xD0
    // becomes CR LF.
    EXPECT_EQ(one.readAll(), BYTES("a\xFC\xFD\r\n")) << "the first file is closed before the second opens";
    QFile two(fx.dir.filePath("capture/two.txt"));
    ASSERT_TRUE(two.open(QIODevice::ReadOnly));
    EXPECT_EQ(two.readAll(), "b");
    // Starting again replaces the old content.
    fx.commands.handleobject(cmd({"2", "two.txt"}));
    fx.commands.handleobject(cmd({"3"}));
    // Opening the same name again truncates it to zero bytes.
    EXPECT_EQ(QFileInfo(fx.dir.filePath("capture/two.txt")).size(), 0);
}

// Captures hold patient data: the folders made for them and the files are the owner's alone,
// whatever the umask, and a write that fails ends the capture instead of losing bytes unseen.
TEST(ClientCommand, CaptureIsOwnerOnlyAndFailsVisibly) {
    Fixture fx;
    // Under umask 022, default modes would be 0755 for folders and 0644 for files. The umask is
    // restored right after the start.
    const mode_t before = ::umask(022);
    fx.commands.handleobject(cmd({"2", "sub\\cap.txt"}));
    ::umask(before);
    ASSERT_TRUE(fx.commands.Capture.isOn());
    const auto mode = [](const QString &path) {
        struct stat st;
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    };
    EXPECT_EQ(mode(fx.dir.filePath("capture")), 0700);
    EXPECT_EQ(mode(fx.dir.filePath("capture/sub")), 0700);
    EXPECT_EQ(mode(fx.dir.filePath("capture/sub/cap.txt")), 0600);
    fx.commands.writeCapture("first block");
    {
        // Inside this block, a 100-byte write over a 64-byte limit fails. The capture then ends,
        // and the button goes off.
        FileSizeLimit limit(64);
        fx.commands.writeCapture(QByteArray(100, 'x'));
    }
    EXPECT_FALSE(fx.commands.Capture.isOn());
    EXPECT_EQ(fx.sinks.captureButton, (QList<bool>{true, false}));
    QFile f(fx.dir.filePath("capture/sub/cap.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("first block")) << "what reached the file stays";
}

TEST(ClientCommand, FileThatCannotBeCreated) {
    Fixture fx;
    ASSERT_TRUE(QDir().mkpath(fx.dir.filePath("capture/taken")));
    // The name is an existing folder, so no file can be created and the reply is '2'.
    fx.commands.handleobject(cmd({"2", "taken"}));
    EXPECT_EQ(fx.sinks.link.sent, "2");
    EXPECT_FALSE(fx.commands.Capture.isOn());
}

// The file the user chose for an import may lie outside the capture folder; only that one file.
TEST(ClientCommand, ImportTargetIsTheOneFileOutside) {
    // ImportTarget exempts exactly one file from confinement. captureTarget returns the local
    // path, or empty, and sets the reply.
    Fixture fx;
    ASSERT_TRUE(QDir().mkpath(fx.dir.filePath("chosen")));
    const QString target = fx.dir.filePath("chosen/out.txt");
    fx.commands.ImportTarget = target;
    const struct {
        QByteArray hostPath;
        char reply;
    } cases[] = {
        {QFile::encodeName(target), '\x03'},
        {QFile::encodeName(fx.dir.filePath("chosen/./out.txt")), '\x03'},
        {QFile::encodeName(fx.dir.filePath("chosen/other.txt")), '3'},
        {QFile::encodeName(fx.dir.filePath("out.txt")), '3'},
    };
    for (const auto &c : cases) {
        char reply = 0;
        const QString where = fx.commands.captureTarget(c.hostPath, reply);
        EXPECT_EQ(reply, c.reply) << c.hostPath.constData();
        EXPECT_EQ(where.isEmpty(), c.reply != '\x03') << c.hostPath.constData();
    }
    // With a folder where the target file should be, the path is found but cannot be created, so
    // the reply is '2'.
    ASSERT_TRUE(QDir().mkpath(target)); // a folder where the file should go
    char reply = 0;
    EXPECT_TRUE(fx.commands.captureTarget(QFile::encodeName(target), reply).isEmpty());
    EXPECT_EQ(reply, '2');
    // With ImportTarget cleared, the outside folder is refused again with '3'.
    fx.commands.ImportTarget.clear();
    EXPECT_TRUE(
        fx.commands.captureTarget(QFile::encodeName(fx.dir.filePath("chosen/x.txt")), reply).isEmpty());
    EXPECT_EQ(reply, '3');
}

} // namespace
