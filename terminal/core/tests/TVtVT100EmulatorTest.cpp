/*
 * Drives the VT100 emulator with raw byte streams through a small fixture and checks what a host
 * would see: the replies written back, the column changes, beeps and repaints counted by the fake
 * host, and the buffer's cells, cursor, regions and line attributes. Each table-driven case builds
 * a fresh fixture, so no mode or cursor position carries over from one case to the next. One test
 * feeds the same stream once as a whole and once byte by byte, to check that splitting sequences
 * across blocks changes nothing. The last test checks the plain TTY emulator, which handles only a
 * few controls.
 */
#include "terminal/core/TVtVT100Emulator.h"

#include "terminal/core/tests/FakeTerminalHost.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {
// emu is declared first because host and buf are initialised from it, and members are constructed
// in declaration order.
struct Vt {
    TVtVT100Emulator emu;
    FakeTerminalHost host{emu};
    TVtTerminalBuffer &buf = emu.Buffer();

    // Each call is one ProcessBlock block, so chaining splits the input exactly where the chain
    // does.
    Vt &operator<<(const QByteArray &bytes) {
        emu.ProcessBlock(bytes);
        return *this;
    }
    // Screen row and column as the buffer reports them; in these tests home is row 1, column 1.
    std::pair<int, int> cursor() const { return {buf.CursorScreenRow(), buf.GetCursorCol()}; }
    // The text is trimmed, so a row can be compared with just the text written to it.
    QByteArray row(int r) const { return buf.GetRowText(r).trimmed(); }
};

// Windows virtual-key codes used by the key tests.
enum { VK_BACK = 0x08, VK_RETURN = 0x0D, VK_SPACE = 0x20, VK_UP = 0x26, VK_NUMPAD5 = 0x65, VK_F1 = 0x70 };
} // namespace

// Each input is checked against the exact bytes written back. A cursor position report gives the
// position set just before it. ESC Z after "? 2 l" is answered in the VT52 form. ENQ sends the
// Answerback text. A status request with an empty or unknown parameter sends nothing.
TEST(TVtVT100Emulator, RepliesReachTheSink) {
    struct Case {
        QByteArray input;
        QByteArray reply;
    } cases[] = {
        {"\x1b[5;10H\x1b[6n", "\x1b[5;10R"},
        {"\x1b[5n", "\x1b[0n"},
        {"\x1b[c", "\x1b[?1;0c"},
        {"\x1b[0c", "\x1b[?1;0c"},
        {"\x1bZ", "\x1b[?1;0c"},
        {"\x1b[x", "\x1b[2;1;1;120;120;1;0x"},
        {"\x1b[0x", "\x1b[2;1;1;120;120;1;0x"},
        {"\x1b[1x", "\x1b[3;1;1;120;120;1;0x"},
        {"\x1b[?2l\x1bZ", "\x1b/Z"},
        {"\x05", "ack"},
        {"\x1b[n\x1b[7n", ""},
    };
    for (const Case &c : cases) {
        Vt vt;
        vt.emu.Answerback = "ack";
        vt << c.input;
        EXPECT_EQ(vt.host.sent, c.reply) << c.input.toHex().toStdString();
    }
}

TEST(TVtVT100Emulator, ModesAndColumns) {
    Vt vt;
    vt << "\x1b[?3h";
    EXPECT_EQ(vt.host.columnChanges, std::vector<int>{132});
    EXPECT_EQ(vt.buf.ColCount(), 132);
    vt << "\x1b"
          "c";
    EXPECT_EQ(vt.host.columnChanges, (std::vector<int>{132, 80}));
    EXPECT_EQ(vt.buf.ColCount(), 80);

    vt << "\x1b[4;20h";
    EXPECT_FALSE(vt.buf.UseInsertMode());
    EXPECT_FALSE(vt.buf.UseNewLineMode());
    vt << "\x1b[4h";
    EXPECT_TRUE(vt.buf.UseInsertMode());
    vt << "\x1b[?7;25l";
    EXPECT_TRUE(vt.buf.UseAutoWrap());
    vt << "\x1b[?5h";
    EXPECT_TRUE(vt.emu.ReverseScreen());
    EXPECT_TRUE(vt.emu.TakeFullRepaint());
    EXPECT_EQ(vt.host.fullRepaints, 1);
    vt << "\x1b[?5h";
    EXPECT_FALSE(vt.emu.FullRepaintPending());
}

// The time check covers the huge counts: a move by 2147483647 must stop at the screen edge (row 24
// or column 80) without stepping cell by cell. A count of 0 acts like 1, so "0A" from row 12
// reaches 11. The scrolling region bounds relative moves and, in origin mode, absolute addresses.
TEST(TVtVT100Emulator, CursorCommandsAreBoundedAndImmediate) {
    struct Case {
        QByteArray input;
        std::pair<int, int> cursor;
    } cases[] = {
        {"\x1b[10;10H\x1b[0;0H", {1, 1}},
        {"\x1b[10;10H\x1b[H", {1, 1}},
        {"\x1b[2147483647C", {1, 80}},
        {"\x1b[2147483647B", {24, 1}},
        {"\x1b[12;12H\x1b[0A", {11, 12}},
        {"\x1b[5;10r\x1b[24;1H\n\n\n\x1b[B", {24, 1}},
        {"\x1b[5;10r\x1b[?6h\x1b[20;1H", {10, 1}},
        {"\x1b[?10H", {1, 1}},
        {"\x1b[99;99H", {24, 80}},
        {"\x1b[5;10r\x1b[8;1H\x1b[99A", {5, 1}},
    };
    for (const Case &c : cases) {
        Vt vt;
        const auto start = std::chrono::steady_clock::now();
        vt << c.input;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        EXPECT_EQ(vt.cursor(), c.cursor) << c.input.toHex().toStdString();
    }
}

// A bottom beyond the screen is clamped to 24 and a reversed pair is swapped. Empty, zero or
// private forms leave no host region. Afterwards, thirty line feeds plus reverse index, insert
// line and delete line at the bottom row must still leave row 0 empty.
TEST(TVtVT100Emulator, ScrollRegionsAreClampedAndNeverReachTheHistory) {
    struct Case {
        QByteArray input;
        bool host;
        int top, bottom;
    } cases[] = {
        {"\x1b[5;100r", true, 5, 24}, {"\x1b[20;5r", true, 5, 20},  {"\x1b[r", false, 1, 24},
        {"\x1b[0;0r", false, 1, 24},  {"\x1b[?1;2r", false, 1, 24}, {"\x1b[10;10r", true, 10, 10},
    };
    for (const Case &c : cases) {
        Vt vt;
        vt << c.input;
        EXPECT_EQ(vt.buf.HasHostRegion(), c.host) << c.input.toHex().toStdString();
        EXPECT_EQ(vt.buf.RegionTop(), c.top);
        EXPECT_EQ(vt.buf.RegionBottom(), c.bottom);
        vt << "\x1b[24;1H" + QByteArray(30, '\n') + "\x1bM\x1b[L\x1b[M";
        EXPECT_EQ(vt.row(0), "");
    }
}

// SGR 22, 24, 25, 27 and 28 each clear one attribute, so W ends with none set. The second part
// designates the line-drawing set into G1, shifts to it with SO and back with SI, then puts the UK
// set into G0. Upper bytes shown without DisplayUpperASCII become line-drawing characters, while
// the current set stays UK. With DisplayUpperASCII set, the byte is stored as it is.
TEST(TVtVT100Emulator, RenditionAndCharacterSets) {
    Vt vt;
    vt << "\x1b[1;31mX\x1b[mY\x1b[4;5;7;8;44mZ\x1b[22;24;25;27;28mW";
    EXPECT_EQ(vt.buf.GetForeColorAt(1, 1), 0x000080u);
    EXPECT_EQ(vt.buf.GetAttrAt(1, 1), vtaBold);
    EXPECT_EQ(vt.buf.GetForeColorAt(1, 2), 0xC0C0C0u);
    EXPECT_EQ(vt.buf.GetAttrAt(1, 2), 0);
    EXPECT_EQ(vt.buf.GetAttrAt(1, 3), vtaUnderline | vtaBlink | vtaReverse | vtaInvisible);
    EXPECT_EQ(vt.buf.GetBackColorAt(1, 3), 0x800000u);
    EXPECT_EQ(vt.buf.GetAttrAt(1, 4), 0);

    vt << "\r\n\x1b)0\x0eq\x0fq\x1b(A#";
    EXPECT_EQ(vt.buf.GetCharSetAt(2, 1), vcsLineDraw);
    EXPECT_EQ(vt.buf.GetCharSetAt(2, 2), vcsUSASCII);
    EXPECT_EQ(vt.buf.GetCharSetAt(2, 3), vcsUK);

    vt << "\r\n\xc4\xda\xfa";
    EXPECT_EQ(vt.row(3), "ql");
    EXPECT_EQ(vt.buf.GetCharSetAt(3, 1), vcsLineDraw);
    EXPECT_EQ(vt.buf.GetCharSet(), vcsUK);

    vt.emu.DisplayUpperASCII = true;
    vt << "\r\n\xfa";
    EXPECT_EQ(vt.buf.GetCharAt(4, 1), 0xFA);
}

// Restoring with nothing saved goes home with default colours, so 'x' lands at 1,1 in the default
// foreground. ESC 7 keeps the position and rendition, and CSI u restores both, so 'y' is written
// at 5,7 in green. After a reset, ESC 8 goes home again.
TEST(TVtVT100Emulator, SaveRestoreCursorStartsAtHomeWithDefaults) {
    Vt vt;
    vt << "\x1b[31;44m\x1b[10;10H\x1b"
          "8x";
    EXPECT_EQ(vt.buf.GetForeColorAt(1, 1), 0xC0C0C0u);
    EXPECT_EQ(vt.buf.GetBackColorAt(1, 1), 0u);
    EXPECT_EQ(vt.cursor(), (std::pair{1, 2}));
    vt << "\x1b[5;7H\x1b[1;32m\x1b"
          "7\x1b[m\x1b[H\x1b[uy";
    EXPECT_EQ(vt.buf.GetCharAt(5, 7), 'y');
    EXPECT_EQ(vt.buf.GetForeColorAt(5, 7), 0x008000u);
    vt << "\x1b[u\x1b"
          "c\x1b"
          "8";
    EXPECT_EQ(vt.cursor(), (std::pair{1, 1}));
}

// #6 sent before the text still marks its row, and #5 after #6 returns a row to single width. Both
// reset and ClearAll clear the line attributes.
TEST(TVtVT100Emulator, LineAttributesAndReset) {
    Vt vt;
    vt << "\x1b#6"
          "abc\r\n\x1b#3\r\n\x1b#4\r\n\x1b#6\x1b#5";
    EXPECT_EQ(vt.buf.GetLineAttr(1), vtlDoubleWidth);
    EXPECT_EQ(vt.buf.GetLineAttr(2), vtlDoubleHeightTop);
    EXPECT_EQ(vt.buf.GetLineAttr(3), vtlDoubleHeightBottom);
    EXPECT_EQ(vt.buf.GetLineAttr(4), vtlSingle);
    vt << "\x1b"
          "cabc";
    EXPECT_EQ(vt.buf.GetLineAttr(1), vtlSingle);
    EXPECT_EQ(vt.row(1), "abc");
    vt << "\x1b#6";
    vt.emu.ClearAll();
    EXPECT_EQ(vt.buf.GetLineAttr(1), vtlSingle);
}

// A vertical tab inside a 5..10 region ends at row 10. Form feed moves "abc" up into the history,
// 23 rows above the top of the screen. #8 fills every cell with 'E' but keeps the default fill
// character, so the later erases (2X and 1K) put spaces back, not 'E'.
TEST(TVtVT100Emulator, ControlsAndAlignment) {
    Vt vt;
    vt << "abc\x07\x1b[5;10r\x0b";
    EXPECT_EQ(vt.host.beeps, 1);
    EXPECT_EQ(vt.cursor(), (std::pair{10, 1}));
    vt << "\x1b[r\x0c";
    EXPECT_EQ(vt.row(-23), "abc");
    vt << "\x1b#8";
    EXPECT_EQ(vt.buf.GetRowText(24), QByteArray(80, 'E'));
    EXPECT_EQ(vt.buf.GetDefChar(), ' ');
    vt << "\x1b[H\x1b[2X\x1b[1K";
    EXPECT_EQ(vt.buf.GetCharAt(1, 2), ' ');
    EXPECT_EQ(vt.buf.GetCharAt(1, 3), 'E');
}

// Whole control sequences in a block take a shorter way than those split across blocks: both must
// leave the same screen, attributes, cursor and replies.
TEST(TVtVT100Emulator, SequencesWholeOrSplitLeaveTheSameScreen) {
    // The stream mixes the cases the fast path must match: a CR and a DEL inside sequences, empty
    // and long argument lists, an intermediate byte, the six-byte reset sequence, numbers beyond
    // int, a '-' before a number, an overlong sequence, an unknown final byte, and a round trip
    // through VT52 mode.
    QByteArray stream = "\x1b[H\x1b[2J\x1b[7m TITLE \x1b[m\x1b[K\x1b[3;5Hab\x1b[1;4;5mcd\x1b[0m"
                        "\x1b[12;1H\x1b[?5h\x1b[?5l\x1b[4h\x1b[4lx\x1b[2;20r\x1b[20;1H\n\n\x1b[r"
                        "\x1b[5;10H\x1b[6n\x1b[c\x1b[0x\x1b[3@\x1b[2P\x1b[1L\x1b[1M\x1b[4X\x1b[1K"
                        "\x1b[8;8H\x1b[2\r;9Hy\x1b[3\x7f;3Hz\x1b[12;;;;;;;3m w\x1b[ 5qv\x1b[61\"p"
                        "\x1b[?1;2;3;4;5;6;7;8h\x1b[99999999999;99999999999Hq\x1b[-1;2Hp";
    stream += "\x1b[" + QByteArray(300, '1') + "m after overlong\x1b[1;1H\x1b[!~";
    stream += "\x1b[20;1H\x1b[?2l\x1b[A\x1b"
              "A\x1bY%%vt52\x1b<\x1b[2;2Hback";
    // Serialises each cell's character, attributes, character set and colours, so any difference
    // between the two runs shows up.
    auto screen = [](const Vt &vt) {
        QByteArray s;
        for (int r = 1; r <= vt.buf.RowCount(); ++r) {
            const TVtCell *cells = vt.buf.GetRow(r);
            for (int c = 0; cells && c < vt.buf.ColCount(); ++c)
                s += QByteArray::number(cells[c].Char) + ',' + QByteArray::number(cells[c].Attrs) + ',' +
                     QByteArray::number(cells[c].CharSet) + ',' + QByteArray::number(cells[c].ForeColor) +
                     ',' + QByteArray::number(cells[c].BackColor) + ' ';
            s += '\n';
        }
        return s;
    };
    Vt whole, split;
    whole << stream;
    // One byte per block forces every sequence through the byte-by-byte parser instead of the fast
    // path.
    for (const char b : stream)
        split << QByteArray(1, b);
    EXPECT_EQ(screen(whole), screen(split));
    EXPECT_EQ(whole.cursor(), split.cursor());
    EXPECT_EQ(whole.host.sent, split.host.sent);
    // "back" on row 2 shows that ESC < left VT52 mode, so the CSI 2;2H that follows was obeyed.
    EXPECT_TRUE(whole.buf.GetRowText(2).contains("back")) << whole.buf.GetRowText(2).toStdString();
}

// Blink runs are (row, first column, last column); the non-blinking 'e' splits the two runs.
TEST(TVtVT100Emulator, BlinkListFollowsTheScreen) {
    Vt vt;
    EXPECT_FALSE(vt.emu.HasBlinkingText());
    vt << "ab\x1b[5mcd\x1b[me\x1b[5mf";
    EXPECT_EQ(vt.emu.BlinkRuns(), (std::vector<TVtBlinkRun>{{1, 3, 4}, {1, 6, 6}}));
    vt << "\x1b[2J";
    EXPECT_TRUE(vt.emu.HasBlinkingText()); // erased cells take the current rendition
    vt << "\x1b[m\x1b[2J";
    EXPECT_FALSE(vt.emu.HasBlinkingText());
}

constexpr int kVkNumLock = 0x90;

// KeyDown zeroes each key it consumes and sends that key's sequence to the host. Cursor keys
// follow cursor-key mode and VT52 mode, and the numeric keypad follows ESC =. Num Lock acts as
// PF1. Shift+Return sends LF, Ctrl+Space sends NUL, and Backspace sends DEL unless shifted. After
// "? 8 l" a repeated key is consumed but sends nothing.
TEST(TVtVT100Emulator, KeysGoThroughTheKeyMap) {
    struct Case {
        QByteArray setup;
        int key;
        int shift;
        QByteArray sent;
    } cases[] = {
        {"", VK_UP, 0, "\x1b[A"},
        {"\x1b[?1h", VK_UP, 0, "\x1bOA"},
        {"\x1b[?2l", VK_UP, 0,
         "\x1b"
         "A"},
        {"\x1b=", VK_NUMPAD5, 0, "\x1bOu"},
        {"", VK_NUMPAD5, 0, "5"},
        {"\x1b[?2l\x1b=", VK_NUMPAD5, 0, "\x1b?u"},
        {"", VK_F1, 0, "\x1bOP"},
        {"", kVkNumLock, 0, "\x1bOP"},
        {"", VK_RETURN, vssShift, "\n"},
        {"", VK_SPACE, vssCtrl, QByteArray(1, '\0')},
        {"", VK_BACK, 0, "\x7f"},
        {"", VK_BACK, vssShift, "\b"},
        {"\x1b[?8l", VK_UP | kVtKeyRepeat, 0, ""},
        {"", VK_UP | kVtKeyRepeat, 0, "\x1b[A"},
    };
    for (const Case &c : cases) {
        Vt vt;
        vt << c.setup;
        vt.host.sent.clear();
        int key = c.key;
        vt.emu.KeyDown(key, c.shift);
        EXPECT_EQ(vt.host.sent, c.sent) << c.setup.toHex().toStdString() << " key " << c.key;
        EXPECT_EQ(key, 0);
        // Num Lock is PF1 here, so the lock state it turned over is turned back.
        EXPECT_EQ(vt.host.numLockRestores, c.key == kVkNumLock ? 1 : 0) << " key " << c.key;
    }
    // A key with no DEC meaning is left unchanged and nothing is sent, so the caller can still
    // pass it on as a character.
    Vt vt;
    int key = 0x41; // VK_A: not a DEC key, left for the character path
    vt.emu.KeyDown(key, 0);
    EXPECT_EQ(key, 0x41);
    EXPECT_TRUE(vt.host.sent.isEmpty());
}

// New line mode (20h) makes Return send CR LF. In half duplex that is echoed and moves the cursor
// to row 2, while the escape sequence from a cursor key is sent but not echoed.
TEST(TVtVT100Emulator, HalfDuplexEchoesUntilEscape) {
    Vt vt;
    vt.host.halfDuplex = true;
    vt << "\x1b[20h";
    char c = '\r';
    vt.emu.KeyPress(c);
    EXPECT_EQ(vt.host.sent, "\r\n");
    EXPECT_EQ(vt.cursor(), (std::pair{2, 1}));
    int key = VK_UP;
    vt.emu.KeyDown(key, 0);
    EXPECT_EQ(vt.cursor(), (std::pair{2, 1})); // ESC [ A is not echoed
    EXPECT_EQ(vt.row(2), "");
}

// The TTY emulator expands a tab to column 9 and beeps on BEL. It does not interpret ESC, so the
// "[H" after it prints as text. Its Backspace key sends DEL.
TEST(TVtTTYEmulator, PlainTextWithFewControls) {
    TVtTTYEmulator tty;
    FakeTerminalHost host(tty);
    tty.ProcessBlock(QByteArray("ab\tc\x07\r\nd\x1b[H"));
    EXPECT_EQ(tty.Buffer().GetRowText(1).trimmed(), "ab      c");
    EXPECT_EQ(tty.Buffer().GetRowText(2).trimmed(), "d[H");
    EXPECT_EQ(host.beeps, 1);
    char c = '\b';
    tty.KeyPress(c);
    EXPECT_EQ(host.sent, "\x7f");
    EXPECT_EQ(tty.TelnetTermType, "dumb");
}
