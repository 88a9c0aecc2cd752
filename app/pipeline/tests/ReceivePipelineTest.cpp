// The receive pipeline fed byte strings: each case whole, as given, split at every byte position
// and one byte at a time, with the per-block rules tested as they are.
#include "app/pipeline/ReceivePipeline.h"
#include "app/pipeline/tests/RecordingSinks.h"
#include "hostforms/protocol/HostProtocol.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Passes the length explicitly so embedded NUL bytes and everything after them stay in the array;
// the one-argument QByteArray constructor would stop at the first NUL.
QByteArray B(const char *s, size_t n) {
    return QByteArray(s, qsizetype(n));
}
// sizeof on a string literal counts its terminating NUL, so subtracting one keeps exactly the
// written bytes: BYTES("a\x00b") is three bytes. It only works on literals, not on pointers.
#define BYTES(lit) B(lit, sizeof(lit) - 1)

// What a case is checked on: everything a split could change when it should not.
struct Outcome {
    // Every byte the sinks showed on the screen, joined across writes, so a split that changes
    // what is shown changes this field.
    QByteArray terminal;
    QList<QByteArray> requests;
    QByteArray printed;
    int printJobs = 0;
    int printEnds = 0;
    QList<QByteArray> editor;
    QList<QByteArray> dictation;
    QByteArray sent;
    int queuedSends = 0;
    bool transferActive = false;
    int panelHidden = 0;
    QList<bool> transferFailures;
    QStringList messages;
    // The defaulted comparison checks every field, so EXPECT_EQ fails on any difference, and the
    // printer below shows both sides.
    bool operator==(const Outcome &) const = default;
};

// Byte fields are printed as spaced hex so control bytes are visible. Lists are printed as sizes,
// except the editor texts, which are appended in full because they are the most useful when a
// report case fails.
std::ostream &operator<<(std::ostream &os, const Outcome &o) {
    os << "terminal=" << o.terminal.toHex(' ').constData() << " requests=" << o.requests.size()
       << " printed=" << o.printed.toHex(' ').constData() << " jobs=" << o.printJobs << "/" << o.printEnds
       << " editor=" << o.editor.size() << " dictation=" << o.dictation.size()
       << " sent=" << o.sent.toHex(' ').constData() << " queued=" << o.queuedSends
       << " active=" << o.transferActive << " hidden=" << o.panelHidden
       << " failures=" << o.transferFailures.size() << " messages=" << o.messages.join(" / ").toStdString();
    for (const QByteArray &e : o.editor) {
        os << " [editor " << e.toHex(' ').constData() << "]";
    }
    return os;
}

// Bit flags: cases combine them with | in Case::setup, and run() tests each one with &.
enum Setup : unsigned {
    None = 0,
    Transfer = 1,      // an upload waits for the host's replies
    AudioTransfer = 2, // ... and came from the dictation window
    Printing = 4,      // a print job is already running
    NoFolders = 8,     // template/abbreviation folders not set
};

struct Case {
    const char *name;
    QList<QByteArray> blocks;
    // Bitmask of Setup flags applied before the first block is fed.
    unsigned setup;
    Outcome want;
    bool splitInvariant; // splitting the concatenated blocks anywhere gives the same outcome
};

// The cases rely on these exact values. The key-set query "whoareu" is answered with "orvavt" plus
// CR. Beeps are enabled. A "login:" prompt is answered with "lab01" plus LF. The capture directory
// points at a path the capture tests replace with a temporary directory.
PipelineSettings testSettings() {
    PipelineSettings s;
    s.KeySetQuery = "whoareu";
    s.KeySetReply = "orvavt";
    s.EnablePCBeep = "yes";
    s.LoginConversation = "see \"login:\" answer \"lab01\"";
    s.CaptureDirectory = QStringLiteral("/nonexistent-capture");
    return s;
}

// Builds fresh sinks and a fresh pipeline on every call, so each split of a case starts from the
// same state and no run leaks into the next.
Outcome run(const Case &c, const QList<QByteArray> &blocks) {
    RecordingSinks sinks;
    sinks.transferActive = c.setup & Transfer;
    sinks.audio = c.setup & AudioTransfer;
    sinks.foldersSet = !(c.setup & NoFolders);
    ReceivePipeline p(sinks, testSettings());
    // Starts a print job through the pipeline itself and then zeroes printBegins, so that job does
    // not count in the case's printJobs. printEnds is not reset, so a case that ended this job
    // would see it.
    if (c.setup & Printing) {
        p.process("\x1B[5i");
        sinks.printBegins = 0;
    }
    // Each block is a separate process() call, which is what lets per-block rules (beep, key-set
    // query, login) differ from the split-invariant ones.
    for (const QByteArray &b : blocks) {
        p.process(b);
    }
    // Values are read back after processing, so transferActive reflects what the pipeline changed,
    // not what the setup preset.
    Outcome o;
    o.terminal = sinks.terminal;
    o.requests = sinks.requests;
    o.printed = sinks.printed;
    o.printJobs = sinks.printBegins;
    o.printEnds = sinks.printEnds;
    o.editor = sinks.editor;
    o.dictation = sinks.dictation;
    o.sent = sinks.link.sent;
    o.queuedSends = sinks.queuedSends;
    o.transferActive = sinks.transferActive;
    o.panelHidden = sinks.panelHidden;
    o.transferFailures = sinks.transferFailures;
    o.messages = sinks.messages;
    return o;
}

// Starts from a default Outcome and lets the lambda set only the fields that differ. Every field
// it leaves alone must stay empty, zero or false for the case to pass.
Outcome want(std::function<void(Outcome &)> f) {
    Outcome o;
    f(o);
    return o;
}

// Sixty bytes, which puts the audio marker in the report well beyond its fiftieth character.
const QByteArray longPrefix(60, 'p');

// A function-local static, built once on first use, when ValuesIn reads it to instantiate the
// suite.
const QList<Case> &cases() {
    static const QList<Case> table = {
        {"frame over three blocks",
         {BYTES("ab\x9F"
                "obj\x03"),
          BYTES("10\x03"),
          BYTES("5\x03"
                "cap\x03text\x9B"
                "cd")},
         None,
         want([](Outcome &o) {
             // The frame's bytes never reach the screen. The text before and after it joins up,
             // and the frame yields the single message "0|cap|text" instead of a request.
             o.terminal = "abcd";
             o.messages = QStringList{"0|cap|text"};
         }),
         true},
        {"two frames, text around and between them shown",
         {BYTES("A\x9Fx\x03"
                "1\x9B"
                "B\x9Fy\x03"
                "2\x9B"
                "C")},
         None,
         want([](Outcome &o) {
             o.terminal = "ABC";
             // Literals are split after "\x03" because a hex escape swallows every hex digit after
             // it: "\x031" would be one escape. Each expected request is a frame body without its
             // start and end bytes.
             o.requests = {BYTES("x\x03"
                                 "1"),
                           BYTES("y\x03"
                                 "2")};
         }),
         true},
        // A host form destroyed, the next screen drawn, and a new form built, as one write.
        {"screen between destroy and build frames",
         {BYTES("\x9Fws1\x03"
                "2\x9B\x9F"
                "frm1\x03"
                "2\x9B\x1B[H\x1B[2J\x1B[1;1HHOST FORM\x1B[22;1HKey: "
                "\x9Fws1\x03"
                "1\x03"
                "3\x9B")},
         None,
         want([](Outcome &o) {
             // Only the screen bytes between the frames are written, and all three frame bodies
             // arrive in order.
             o.terminal = BYTES("\x1B[H\x1B[2J\x1B[1;1HHOST FORM\x1B[22;1HKey: ");
             o.requests = {BYTES("ws1\x03"
                                 "2"),
                           BYTES("frm1\x03"
                                 "2"),
                           BYTES("ws1\x03"
                                 "1\x03"
                                 "3")};
         }),
         true},
        {"held ESC completes a print job",
         {BYTES("hello\x1B"), BYTES("[5iDATA\x1B[4iworld")},
         None,
         want([](Outcome &o) {
             // The ESC at the end of the first block is held until the next block shows it begins
             // the print start. Print bytes go to printed, never to the screen.
             o.terminal = "helloworld";
             o.printed = "DATA";
             o.printJobs = 1;
             o.printEnds = 1;
         }),
         true},
        {"held ESC continues an ordinary sequence",
         {BYTES("x\x1B["), BYTES("1mY")},
         None,
         want([](Outcome &o) { o.terminal = BYTES("x\x1B[1mY"); }),
         true},
        {"print job alone shows nothing",
         {BYTES("\x1B[5iHELLO\x1B[4i")},
         None,
         want([](Outcome &o) {
             // The job's bytes and both sequences leave the screen untouched, so terminal stays
             // empty.
             o.printed = "HELLO";
             o.printJobs = 1;
             o.printEnds = 1;
         }),
         true},
        {"text around a print job",
         {BYTES("a\x1B[5iP1\x1B[4i"
                "b\x1B[5iP2\x1B[4i"
                "c")},
         None,
         want([](Outcome &o) {
             // Each job counts one begin and one end, and the printed data of both jobs joins up.
             o.terminal = "abc";
             o.printed = "P1P2";
             o.printJobs = 2;
             o.printEnds = 2;
         }),
         true},
        {"print job without its stop sequence",
         {BYTES("x\x1B[5iDATA")},
         None,
         want([](Outcome &o) {
             // With no stop sequence the job stays open: one begin, no end, and everything after
             // the start goes to the printer.
             o.terminal = "x";
             o.printed = "DATA";
             o.printJobs = 1;
         }),
         true},
        {"stray stop sequence is removed",
         {BYTES("a\x1B[4i"
                "b")},
         None,
         want([](Outcome &o) { o.terminal = "ab"; }),
         true},
        {"print data never drives the handshake",
         {BYTES("AB\x06|CD\x07\x02@|r|@\x03whoareu")},
         Printing | Transfer,
         want([](Outcome &o) {
             // While a job runs, ACK, bar, BEL, report markers and the key-set query all go to the
             // printer. No send is queued, no reply is sent and the waiting upload stays active.
             o.printed = BYTES("AB\x06|CD\x07\x02@|r|@\x03whoareu");
             o.transferActive = true;
         }),
         true},
        {"held ESC before a frame joins the text after it",
         {BYTES("x\x1B\x9Fw\x03"
                "1"),
          BYTES("\x9B[5iP\x1B[4iy")},
         None,
         want([](Outcome &o) {
             // The ESC held from the first block survives the frame and joins the "[5i" after it,
             // forming a print start, so "P" is printed and only "xy" is shown.
             o.terminal = "xy";
             o.requests = {BYTES("w\x03"
                                 "1")};
             o.printed = "P";
             o.printJobs = 1;
             o.printEnds = 1;
         }),
         true},
        {"audio-only report opens dictation",
         {BYTES("pre\x02@|KX_AUDIOONLY~1^KX_A~b|@\x03post")},
         None,
         want([](Outcome &o) {
             // A report whose content carries the audio-only marker goes to dictation instead of
             // the editor. The markers and content are removed from the screen text.
             o.terminal = "prepost";
             o.dictation = {"KX_AUDIOONLY~1^KX_A~b"};
         }),
         true},
        {"audio marker beyond 50 characters opens the editor",
         {"\x02@|" + longPrefix + "KX_AUDIOONLY~1|@\x03"},
         None,
         want([](Outcome &o) { o.editor = {longPrefix + "KX_AUDIOONLY~1"}; }),
         true},
        {"report end marker split over blocks",
         {BYTES("\x02@|KX_A~1|@"), BYTES("\x03rest")},
         None,
         want([](Outcome &o) {
             // The "|@" ending the first block and the "\x03" starting the next still close the
             // report.
             o.terminal = "rest";
             o.editor = {"KX_A~1"};
         }),
         true},
        {"report collected over blocks",
         {BYTES("a\x02@|line1\r\n"), BYTES("line2\r\n"), BYTES("line3|@\x03z")},
         None,
         want([](Outcome &o) {
             // Report lines gather across three blocks with their CR LF kept. Text before the
             // start and after the end is shown.
             o.terminal = "az";
             o.editor = {"line1\r\nline2\r\nline3"};
         }),
         true},
        {"two reports in one block",
         {BYTES("a\x02@|r1|@\x03"
                "b\x02@|r2|@\x03"
                "c")},
         None,
         want([](Outcome &o) {
             // Each report in the block opens the editor separately and in order.
             o.terminal = "abc";
             o.editor = {"r1", "r2"};
         }),
         true},
        {"report without editor folders sends ESC",
         {BYTES("\x02@|r|@\x03")},
         NoFolders,
         want([](Outcome &o) {
             // With the folders unset no editor opens. A single ESC is sent to the host and one
             // message with leading 2 is recorded.
             o.sent = "\x1B";
             o.messages = QStringList{"2|Orva|Pendra is not enabled as the Template and/or Abbreviations "
                                      "folder\r\nlocation(s) have "
                                      "not been specified. The selected request can not be "
                                      "displayed.\r\n\r\nTo resolve this issue, "
                                      "open the options dialog and specify the necessary\r\nlocations on the "
                                      "'Word Processing' page."};
         }),
         true},
        {"report opened from the host ends a waiting upload",
         {BYTES("|\x02@|r|@\x03")},
         Transfer,
         want([](Outcome &o) {
             // The bar before the report ends the waiting upload (panel hidden once, transfer no
             // longer active), and the report still opens the editor.
             o.editor = {"r"};
             o.panelHidden = 1;
         }),
         true},
        {"ACK sends the next lines",
         {BYTES("\x06")},
         Transfer,
         want([](Outcome &o) {
             // The ACK is consumed: nothing is shown, one send is queued and the upload stays
             // active.
             o.queuedSends = 1;
             o.transferActive = true;
         }),
         true},
        {"bar ends the upload",
         {BYTES("xx|yy")},
         Transfer,
         want([](Outcome &o) {
             // Bytes up to and including the bar are dropped and only the text after it is shown.
             // The upload ends with the panel hidden.
             o.terminal = "yy";
             o.panelHidden = 1;
         }),
         true},
        {"ACK and bar in one block",
         {BYTES("\x06|")},
         Transfer,
         want([](Outcome &o) {
             // Both rules fire from one block: one send is queued, then the upload ends. The case
             // is marked not split-invariant, so only the single block is checked against it.
             o.queuedSends = 1;
             o.panelHidden = 1;
         }),
         false},
        {"NAK abandons the upload, brings nothing back and the text goes on",
         {BYTES("\x15rest")},
         Transfer,
         want([](Outcome &o) { o.terminal = BYTES("\x15rest"); }),
         true},
        {"NAK then the host's next report in the same block opens that report",
         {BYTES("\x15\x02@|next|@\x03")},
         Transfer | AudioTransfer,
         want([](Outcome &o) {
             // The NAK byte itself is shown. The upload ends without hiding the panel or recording
             // a failure, and the report after it opens the editor even though the upload came
             // from dictation.
             o.terminal = BYTES("\x15");
             o.editor = {"next"};
         }),
         true},
        {"BEL fails a report upload",
         {BYTES("x\x07y")},
         Transfer,
         want([](Outcome &o) { o.transferFailures = {false}; }),
         false},
        {"BEL with bar in the same block",
         {BYTES("\x07|z")},
         Transfer,
         want([](Outcome &o) {
             // Compared with the lone-BEL case (nothing shown, one failure), a bar in the same
             // block hides the panel instead, records no failure and shows the text after the bar.
             o.terminal = "z";
             o.panelHidden = 1;
         }),
         false},
        {"BEL ends an audio upload and the screen goes on",
         {BYTES("\x07"), BYTES("after")},
         Transfer | AudioTransfer,
         want([](Outcome &o) {
             // An audio upload ending on BEL records a failure flagged true and hides the panel,
             // and the next block is shown normally.
             o.terminal = "after";
             o.panelHidden = 1;
             o.transferFailures = {true};
         }),
         false},
        {"key-set query answered",
         {BYTES("xwhoareuy")},
         None,
         want([](Outcome &o) {
             // The query text is still shown unchanged, and the reply goes out with a trailing CR.
             o.terminal = "xwhoareuy";
             o.sent = "orvavt\r";
         }),
         false},
        {"login answered once",
         {BYTES("Welcome\r\nlogin: "), BYTES("login: ")},
         None,
         want([](Outcome &o) {
             // The prompt in the second block is shown but not answered again. The reply ends with
             // LF, not CR.
             o.terminal = "Welcome\r\nlogin: login: ";
             o.sent = "lab01\n";
         }),
         false},
        {"split login prompt is not recognised",
         {BYTES("log"), BYTES("in: ")},
         None,
         want([](Outcome &o) { o.terminal = "login: "; }),
         false},
        {"bad frames are dropped",
         {BYTES("a\x9F\x9B"
                "b\x9Fw\x03X\x9B"
                "c\x9Fw\x03"
                "11\x9B"
                "d")},
         None,
         want([](Outcome &o) { o.terminal = "abcd"; }),
         true},
    };
    // Returned by reference to the single static table.
    return table;
}

// gtest calls this to print a Case parameter, so failures show the case name instead of raw bytes.
void PrintTo(const Case &c, std::ostream *os) {
    *os << c.name;
}

class PipelineCases : public ::testing::TestWithParam<Case> {};

// Feeds the blocks exactly as listed, which is the only check that honours a per-block case's
// boundaries.
TEST_P(PipelineCases, AsGiven) {
    const Case &c = GetParam();
    EXPECT_EQ(run(c, c.blocks), c.want);
}

TEST_P(PipelineCases, WholeAndSplitAtEveryByte) {
    const Case &c = GetParam();
    QByteArray whole;
    for (const QByteArray &b : c.blocks) {
        whole += b;
    }
    // A per-block case with several blocks is skipped here: joining its blocks moves bytes into
    // one block and would change which rules fire.
    if (!c.splitInvariant) {
        // Per-block rules: only the single block is checked against the case.
        if (c.blocks.size() == 1) {
            EXPECT_EQ(run(c, {whole}), c.want);
        }
        return;
    }
    EXPECT_EQ(run(c, {whole}), c.want) << "whole";
    // Every split gives two non-empty blocks. For five bytes, splits come at 1, 2, 3 and 4.
    for (qsizetype i = 1; i < whole.size(); ++i) {
        EXPECT_EQ(run(c, {whole.left(i), whole.mid(i)}), c.want) << "split at " << i;
    }
    QList<QByteArray> bytes;
    // Range-for over a QByteArray yields each char, so every block is a single byte.
    for (char ch : whole) {
        bytes.append(QByteArray(1, ch));
    }
    EXPECT_EQ(run(c, bytes), c.want) << "one byte at a time";
}

INSTANTIATE_TEST_SUITE_P(Table, PipelineCases, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             // gtest parameter names may hold only letters, digits and
                             // underscores, so "frame over three blocks" becomes
                             // "frame_over_three_blocks".
                             std::string n = info.param.name;
                             for (char &ch : n) {
                                 // Cast to unsigned char because passing a negative char to
                                 // isalnum is undefined behaviour.
                                 if (!isalnum(static_cast<unsigned char>(ch))) {
                                     ch = '_';
                                 }
                             }
                             return n;
                         });

// Cuts the stream into three blocks at every pair i ≤ j, so the first and middle blocks may be
// empty. This shows empty process() calls and any boundary keep both frames and the screen text
// intact.
TEST(Pipeline, FramesDoNotDependOnBlockBoundaries) {
    const QByteArray whole = BYTES("A\x9Fx\x03"
                                   "1\x9B"
                                   "B\x9Fy\x03"
                                   "2\x9B"
                                   "C");
    const QList<QByteArray> frames{BYTES("x\x03"
                                         "1"),
                                   BYTES("y\x03"
                                         "2")};
    // The stream is 13 bytes, giving 13·14/2 = 91 runs. The last block is never empty because j
    // stays below the size.
    for (qsizetype i = 0; i < whole.size(); ++i) {
        for (qsizetype j = i; j < whole.size(); ++j) {
            RecordingSinks sinks;
            ReceivePipeline p(sinks, testSettings());
            p.process(whole.left(i));
            p.process(whole.mid(i, j - i));
            p.process(whole.mid(j));
            EXPECT_EQ(sinks.requests, frames) << i << "," << j;
            EXPECT_EQ(sinks.terminal, "ABC") << i << "," << j;
        }
    }
}

// A burst of many frames and print jobs in one read: every frame in order, every piece of text
// where it belongs, whatever their number.
TEST(Pipeline, ManyFramesAndPrintJobsInOneBlock) {
    QByteArray block;
    QList<QByteArray> frames;
    QByteArray shown;
    QByteArray printed;
    // Each of the 2000 rounds adds a frame, a piece of screen text and a print job, so their order
    // in one block is fixed and checkable.
    for (int i = 0; i < 2000; ++i) {
        const QByteArray n = QByteArray::number(i);
        frames.append("f" + n +
                      "\x03"
                      "1");
        // Frames are wrapped with HostProtocol::frame, and the expected request is the body passed
        // to it.
        block += HostProtocol::frame(frames.last()) + "t" + n + "\x1B[5ip" + n + "\x1B[4i";
        shown += "t" + n;
        printed += "p" + n;
    }
    RecordingSinks sinks;
    ReceivePipeline p(sinks, testSettings());
    // "end" follows the last print stop, so it must reach the screen after all the "t" texts.
    p.process(block + "end");
    EXPECT_EQ(sinks.requests, frames);
    EXPECT_EQ(sinks.terminal, shown + "end");
    EXPECT_EQ(sinks.printed, printed);
    EXPECT_EQ(sinks.printBegins, 2000);
    EXPECT_EQ(sinks.printEnds, 2000);
}

TEST(Pipeline, KeySetQueryAndLoginArePerBlock) {
    RecordingSinks sinks;
    ReceivePipeline p(sinks, testSettings());
    // The query split over two blocks is never answered.
    p.process("who");
    p.process("areu");
    EXPECT_EQ(sinks.link.sent, "") << "a split key-set query is not recognised";
    p.process("login: ");
    p.process("login: ");
    EXPECT_EQ(sinks.link.sent, "lab01\n");
    EXPECT_TRUE(p.loginAnswered());
    // A new connection clears the answered state, so the next prompt is answered again.
    p.connectionStarted();
    p.process("login: ");
    EXPECT_EQ(sinks.link.sent, "lab01\nlab01\n") << "answered again on a new connection";
}

// The expected replies show #$ followed by three decimal digits being decoded to a byte: #$013 is
// CR, #$034 a quote, #$027 ESC and #$000 NUL. LF is appended after the reply.
TEST(Pipeline, LoginPromptAndReplyAreKeyTexts) {
    const struct {
        const char *name;
        QByteArray conversation;
        QByteArray screen;
        QByteArray sent;
    } rows[] = {
        {"reply with CR", "see \"login:\" answer \"user#$013\"", "login: ", "user\r\n"},
        {"decoded quote stays in the reply", "see \"login:\" answer \"a#$034b\"", "login: ", "a\"b\n"},
        {"prompt with ESC", "see \"#$027[7mName\" answer \"x\"", BYTES("\x1B[7mName"), "x\n"},
        {"lone NUL reply", "see \"login:\" answer \"#$000\"", "login:", BYTES("\0\n")},
    };
    // Each row gets its own sinks and pipeline, so a login answered in one row cannot suppress the
    // next.
    for (const auto &r : rows) {
        RecordingSinks sinks;
        PipelineSettings s = testSettings();
        s.LoginConversation = r.conversation;
        ReceivePipeline p(sinks, s);
        p.process(r.screen);
        EXPECT_EQ(sinks.link.sent, r.sent) << r.name;
    }
}

TEST(Pipeline, OneBeepPerBlock) {
    RecordingSinks sinks;
    ReceivePipeline p(sinks, testSettings());
    // Two BELs in one block give a single beep. A later block beeps again.
    p.process("a\x07"
              "b\x07");
    EXPECT_EQ(sinks.beeps, 1);
    p.process("\x07");
    EXPECT_EQ(sinks.beeps, 2);
    PipelineSettings quiet = testSettings();
    // With beeping switched off there is no beep, and the BEL passes through to the screen.
    quiet.EnablePCBeep = "no";
    RecordingSinks silent;
    ReceivePipeline q(silent, quiet);
    q.process("\x07");
    EXPECT_EQ(silent.beeps, 0);
    EXPECT_EQ(silent.terminal, "\x07");
}

// While a selection is held, screen text waits, but ACK, bar, report and login handling act at
// once. Releasing the hold writes the held text in arrival order.
TEST(Pipeline, SelectionHoldKeepsTextAndProtocolBytes) {
    RecordingSinks sinks;
    sinks.transferActive = true;
    ReceivePipeline p(sinks, testSettings());
    p.setSelectionHold(true);
    p.process("\x06");
    EXPECT_EQ(sinks.queuedSends, 1) << "an ACK is not lost while the user selects";
    // The bar ends the transfer immediately, while the "screen1 " after it is held.
    p.process("|screen1 ");
    EXPECT_FALSE(sinks.transferActive);
    p.process(BYTES("\x02@|report|@\x03screen2"));
    EXPECT_EQ(sinks.editor, QList<QByteArray>{"report"});
    p.process("login: ");
    EXPECT_EQ(sinks.link.sent, "lab01\n");
    EXPECT_EQ(sinks.terminal, "");
    p.setSelectionHold(false);
    EXPECT_EQ(sinks.terminal, "screen1 screen2login: ");
}

// HeldText is 10. The first 6 bytes are held; the next 6 make 12, which exceeds the limit, so
// everything is written, the hold is turned off and nothing stays held.
TEST(Pipeline, SelectionHoldIsBounded) {
    RecordingSinks sinks;
    PipelineLimits limits;
    limits.HeldText = 10;
    ReceivePipeline p(sinks, testSettings(), limits);
    p.setSelectionHold(true);
    p.process("123456");
    EXPECT_EQ(sinks.terminal, "");
    p.process("789012");
    EXPECT_EQ(sinks.terminal, "123456789012") << "an overflowing hold releases the text";
    EXPECT_FALSE(p.selectionHold());
    EXPECT_EQ(p.heldTextSize(), 0);
}

// Frame is 16. The start byte plus ten digits keep the frame open; ten more exceed the limit, so
// the frame is abandoned, its bytes go to the screen without the start byte, and one message
// starting "1|" is recorded.
TEST(Pipeline, LoneFrameStartIsBoundedAndPassedOn) {
    RecordingSinks sinks;
    PipelineLimits limits;
    limits.Frame = 16;
    ReceivePipeline p(sinks, testSettings(), limits);
    p.process("a\x9F"
              "0123456789");
    EXPECT_TRUE(p.frameOpen());
    EXPECT_EQ(sinks.terminal, "a");
    p.process("abcdefghij");
    EXPECT_FALSE(p.frameOpen());
    EXPECT_EQ(sinks.terminal, "a0123456789abcdefghij");
    ASSERT_EQ(sinks.messages.size(), 1);
    EXPECT_TRUE(sinks.messages[0].startsWith("1|")) << "a warning";
    // Here the limit is passed inside a single block: the frame is not left open and all 40 bytes
    // are shown.
    p.process(QByteArray("\x9F") + QByteArray(40, 'z'));
    EXPECT_FALSE(p.frameOpen());
    EXPECT_EQ(sinks.terminal.right(40), QByteArray(40, 'z'));
}

// Report is 8. The four bytes already collected are dropped when the next block overflows. That
// block is shown, no editor opens and busy is set then cleared.
TEST(Pipeline, ReportIsBounded) {
    RecordingSinks sinks;
    PipelineLimits limits;
    limits.Report = 8;
    ReceivePipeline p(sinks, testSettings(), limits);
    p.process(BYTES("\x02@|1234"));
    EXPECT_TRUE(p.reportCollecting());
    p.process("56789after");
    EXPECT_FALSE(p.reportCollecting());
    EXPECT_TRUE(p.reportMessage().isEmpty());
    EXPECT_EQ(sinks.terminal, "56789after");
    EXPECT_TRUE(sinks.editor.isEmpty());
    EXPECT_EQ(sinks.busy, (QList<bool>{true, false}));
}

TEST(Pipeline, ResetAndReconnectClearEveryOpenState) {
    // Runs twice so reset() and connectionStarted() are held to the same rules.
    for (bool reconnect : {false, true}) {
        RecordingSinks sinks;
        sinks.itemTransfer = false;
        ReceivePipeline p(sinks, testSettings());
        p.process(BYTES("\x1B[5iPRINT"));
        p.process(BYTES("more\x1B"));
        EXPECT_TRUE(p.printing());
        EXPECT_FALSE(p.heldTail().isEmpty());
        RecordingSinks other;
        ReceivePipeline q(other, testSettings());
        q.process(BYTES("\x9F"
                        "open"));
        q.process(BYTES("x\x02@|rep"));
        EXPECT_TRUE(q.frameOpen());
        // These flags are set before the reset so the checks below prove the reset clears them.
        other.transferActive = true;
        other.audio = true;
        other.itemTransfer = true;
        reconnect ? p.connectionStarted() : p.reset();
        reconnect ? q.connectionStarted() : q.reset();
        EXPECT_FALSE(p.printing());
        // A job open at reset is ended exactly once.
        EXPECT_EQ(sinks.printEnds, 1) << "the job is ended";
        EXPECT_TRUE(p.heldTail().isEmpty());
        EXPECT_FALSE(q.frameOpen());
        EXPECT_TRUE(q.frameBuffer().isEmpty());
        EXPECT_FALSE(other.transferActive);
        EXPECT_FALSE(other.audio);
        EXPECT_FALSE(other.itemTransfer);
        p.process("screen");
        EXPECT_EQ(sinks.terminal, "screen");
        q.process("screen");
        EXPECT_EQ(other.terminal, "screen");
    }
    RecordingSinks sinks;
    ReceivePipeline p(sinks, testSettings());
    p.process(BYTES("\x02@|rep"));
    EXPECT_TRUE(p.reportCollecting());
    p.reset();
    EXPECT_FALSE(p.reportCollecting());
    // After a reset during collection, the end marker is no longer special and is shown as plain
    // text.
    p.process(BYTES("text|@\x03"));
    EXPECT_TRUE(sinks.editor.isEmpty());
    EXPECT_EQ(sinks.terminal, BYTES("text|@\x03"));
}

TEST(Pipeline, WindowsOpenAfterTheBlock) {
    RecordingSinks sinks;
    ReceivePipeline p(sinks, testSettings());
    p.process(BYTES("a\x9Fo\x03"
                    "10\x03"
                    "5\x03"
                    "c\x03t\x9B"
                    "b\x02@|r|@\x03"
                    "c"));
    // All screen text is written first. The message and the editor are deferred until the block
    // has been processed, in that order.
    EXPECT_EQ(sinks.log, (QStringList{"write", "message", "editor"}));
    EXPECT_EQ(sinks.terminal, "abc");
}

TEST(Pipeline, ReentrantBlocksKeepTheirOrder) {
    RecordingSinks sinks;
    ReceivePipeline p(sinks, testSettings());
    bool once = true;
    // The once flag stops the nested call from recursing. The nested block must be written after
    // the outer block's text, not inside it.
    sinks.onWrite = [&](const QByteArray &) {
        if (once) {
            once = false;
            p.process("second");
        }
    };
    p.process(BYTES("first\x02@|r|@\x03"));
    EXPECT_EQ(sinks.writes, (QList<QByteArray>{"first", "second"}));
}

TEST(Pipeline, ErrorGuardKeepsTheConnection) {
    RecordingSinks sinks;
    ReceivePipeline p(sinks, testSettings());
    // The write callback throws only for "boom". The exception becomes an error box with OK and
    // Cancel, not a message, and the next block is still shown.
    sinks.onWrite = [](const QByteArray &t) {
        if (t == "boom") {
            throw std::runtime_error("disk full");
        }
    };
    p.process("boom");
    // An error box with OK and Cancel.
    EXPECT_TRUE(sinks.messages.isEmpty());
    EXPECT_EQ(sinks.boxes.asked,
              QStringList{"Error condition detected|\"disk full\"Error Condition encountered "
                          "in the Telnet Receive: OutPuttoTerm"});
    EXPECT_EQ(sinks.boxes.askedButtons, QList<UserMessages::Buttons>{UserMessages::Buttons::OkCancel});
    p.process("fine");
    EXPECT_EQ(sinks.terminal, "boomfine");
}

TEST(Pipeline, FailingDeferredWindowDoesNotStopInput) {
    struct Throwing : RecordingSinks {
        // The editor opens after the block, so its exception must not stop later blocks.
        void ShowEditor(const QByteArray &) override { throw std::runtime_error("no editor"); }
    } sinks;
    ReceivePipeline p(sinks, testSettings());
    p.process(BYTES("\x02@|r|@\x03"));
    p.process("next");
    EXPECT_EQ(sinks.terminal, "next");
}

TEST(Pipeline, SwapsApplyToScreenTextOnly) {
    RecordingSinks sinks;
    ReceivePipeline p(sinks, testSettings());
    // The expected output shows A becoming BC and the 31 colour code becoming 32 in screen text.
    // The third line changes nothing, and the report keeps its original bytes.
    p.setSwapIntercepts({SwapIntercepts::parse("SWAP-1", "euro//65:66,67"),
                         SwapIntercepts::parse("COLOUR-1", "31 : 32"),
                         SwapIntercepts::parse("SWAP-2", ":never")});
    p.process(BYTES("xAy\x1B[31mz\x02@|A\x1B[31m|@\x03"));
    EXPECT_EQ(sinks.terminal, BYTES("xBCy\x1B[32mz"));
    EXPECT_EQ(sinks.editor, QList<QByteArray>{BYTES("A\x1B[31m")});
}

TEST(Pipeline, HostCaptureStopsAtControlFrame) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    RecordingSinks sinks;
    PipelineSettings s = testSettings();
    s.CaptureDirectory = dir.path();
    ReceivePipeline p(sinks, s);
    // The start frame and data in one block: everything after it is captured, transformed.
    p.process(BYTES("s\x9F"
                    "c\x03"
                    "10\x03"
                    "2\x03"
                    "cap.txt\x9B"
                    "a\x02"
                    "b"));
    EXPECT_TRUE(p.hostCaptureOn());
    p.process(BYTES("\x03"
                    "c\xD0"
                    "d\x9Fother\x9F"
                    "control\x03"
                    "10\x03"
                    "3\x9Bshown"));
    EXPECT_FALSE(p.hostCaptureOn());
    QFile f(dir.filePath("cap.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The expected file shows the transformation: 0x02 becomes 0xFC, 0x03 becomes 0xFD and 0xD0
    // becomes CR LF. A 0x9F not followed by "control" is kept as data.
    EXPECT_EQ(f.readAll().toHex(' '), BYTES("a\xFC"
                                            "b\xFD"
                                            "c\r\nd\x9Fother")
                                          .toHex(' '));
    EXPECT_EQ(sinks.terminal, "sshown");
    // Two 0x03 bytes are sent to the host during the capture, and the capture button is turned on
    // and then off.
    EXPECT_EQ(sinks.link.sent, BYTES("\x03\x03"));
    EXPECT_EQ(sinks.captureButton, (QList<bool>{true, false}));
}

TEST(Pipeline, HostCaptureControlStopIsPerBlock) {
    QTemporaryDir dir;
    RecordingSinks sinks;
    PipelineSettings s = testSettings();
    s.CaptureDirectory = dir.path();
    ReceivePipeline p(sinks, s);
    p.process(BYTES("\x9F"
                    "c\x03"
                    "10\x03"
                    "2\x03"
                    "f\x9B"));
    p.process(BYTES("x\x9F"));
    p.process(BYTES("control\x03"
                    "10\x03"
                    "3\x9B"));
    // The stop is only seen when 0x9F and "control" share a block, so here capture stays on.
    EXPECT_TRUE(p.hostCaptureOn()) << "a 0x9F and \"control\" in different blocks is captured as data";
}

TEST(Pipeline, LocalCaptureGetsEveryHostByte) {
    RecordingSinks sinks;
    sinks.localCapture = true;
    ReceivePipeline p(sinks, testSettings());
    p.process(BYTES("a\x00"
                    "b\x07\x9F"
                    "fr"));
    p.process(BYTES("ame\x9B"));
    // NUL and BEL are left out of the local capture, while frame bytes are captured even across
    // blocks.
    EXPECT_EQ(sinks.localCaptured, BYTES("ab\x9F"
                                         "frame\x9B"));
    sinks.localCaptureFails = true;
    // When a capture write fails, local capture is switched off and stopped exactly once.
    p.process("x");
    EXPECT_FALSE(sinks.localCapture);
    EXPECT_EQ(sinks.localStops, 1);
}

TEST(Pipeline, ItemTransferTakesTheBlock) {
    RecordingSinks sinks;
    sinks.itemTransfer = true;
    sinks.localCapture = true;
    ReceivePipeline p(sinks, testSettings());
    p.process(BYTES("[221] filed\x00\r\n"));
    // During an item transfer the whole block goes to the item replies with its NUL removed, and
    // nothing reaches the screen or the local capture.
    EXPECT_EQ(sinks.itemReplies, "[221] filed\r\n");
    EXPECT_EQ(sinks.terminal, "");
    EXPECT_EQ(sinks.localCaptured, "") << "export replies are not locally captured";
}

TEST(Pipeline, FailedPrintJobIsToldOnceAndNotShown) {
    RecordingSinks sinks;
    sinks.printerAvailable = false;
    ReceivePipeline p(sinks, testSettings());
    p.process(BYTES("a\x1B[5iDATA"));
    p.process("MORE");
    p.process(BYTES("END\x1B[4i"
                    "b"));
    // With no printer the job's bytes are dropped from both screen and printer across three
    // blocks, one message is recorded and no end is reported.
    EXPECT_EQ(sinks.terminal, "ab");
    EXPECT_EQ(sinks.printed, "");
    EXPECT_EQ(sinks.printEnds, 0);
    EXPECT_EQ(sinks.messages.size(), 1);
}

TEST(Pipeline, DictationSendText) {
    RecordingSinks sinks;
    ReceivePipeline p(sinks, testSettings());
    // Empty text sends nothing and leaves the audio flag off.
    p.Telnet1SendText("");
    EXPECT_EQ(sinks.link.sent, "");
    EXPECT_FALSE(sinks.audio);
    // A lone ESC marks the upload as audio without starting a transfer. The following text starts
    // the transfer.
    p.Telnet1SendText("\x1B");
    EXPECT_FALSE(sinks.transferActive);
    EXPECT_TRUE(sinks.audio);
    p.Telnet1SendText("upload");
    EXPECT_TRUE(sinks.transferActive);
    p.Telnet1Send();
    EXPECT_EQ(sinks.queuedSends, 1);
    EXPECT_EQ(sinks.link.sent, "\x1Bupload");

    // An upload of the editor under way: the ESC waits for its end and leaves its flags alone.
    sinks.audio = false;
    // With a transfer running, the ESC is held in heldSends instead of being sent, and neither
    // flag changes.
    p.Telnet1SendText("\x1B");
    EXPECT_EQ(sinks.link.sent, "\x1Bupload");
    EXPECT_EQ(sinks.heldSends, "\x1B");
    EXPECT_TRUE(sinks.transferActive);
    EXPECT_FALSE(sinks.audio);
}

TEST(Pipeline, SettingsFromSetup) {
    TOrvaSettings setup;
    setup.ResultDirectory = "/tmp/res/";
    setup.EnablePCBeep = "YES";
    setup.SwapLines = {{"COLOUR-1", "31:32"}};
    // With no directory given, the capture directory is the result directory plus "capture". The
    // beep setting is lowercased, and swap lines are not copied.
    const PipelineSettings s = PipelineSettings::fromSetup(setup, QString());
    EXPECT_EQ(s.CaptureDirectory, "/tmp/res/capture");
    EXPECT_EQ(s.EnablePCBeep, "yes");
    EXPECT_TRUE(s.SwapIntercepts.isEmpty()) << "the key maps own the swap lines";
    // An explicit directory is used as given.
    EXPECT_EQ(PipelineSettings::fromSetup(setup, "/data/cap").CaptureDirectory, "/data/cap");
}

} // namespace
