// The terminal control's parts without a display: key translation, layout arithmetic, the selection
// model and digit runs, runs of equal cells, the extended emulator's colours and keys, and the
// window-size notice and log formats.
#include "terminal/core/TVtKeyTranslation.h"
#include "terminal/widget/TVtCustomTerminal.h"
#include "terminal/widget/TVtRowPainter.h"
#include "terminal/widget/TVtSelection.h"
#include "terminal/widget/TVtSockControl.h"
#include "terminal/widget/TVtVT100EmulatorEx.h"

#include <QBuffer>
#include <gtest/gtest.h>

// Each row gives a Qt key, its modifiers, a repeat flag and text, then the virtual-key code, shift
// flags and character TranslateKey must return; -1 means no character. A repeat sets the 0x8000
// bit (0x26 becomes 0x8026). The keypad modifier gives a different code for the same key.
// Ctrl+Return yields LF, Alt+X yields no character, Ctrl+[ yields ESC with no text, and non-ASCII
// text such as 0xE9 passes through.
TEST(KeyTranslation, WindowsKeyCodesAndCharacters) {
    const struct {
        int key;
        Qt::KeyboardModifiers mods;
        bool repeat;
        QString text;
        int vk;
        int shift;
        int ch;
    } cases[] = {
        {Qt::Key_Up, Qt::NoModifier, false, {}, 0x26, 0, -1},
        {Qt::Key_Up, Qt::KeypadModifier, false, {}, 0x68, 0, -1},
        {Qt::Key_Up, Qt::NoModifier, true, {}, 0x8026, 0, -1},
        {Qt::Key_Enter, Qt::KeypadModifier, false, "\r", 0x2B, 0, 0x0D},
        {Qt::Key_Return, Qt::ControlModifier, false, "\r", 0x0D, vssCtrl, 0x0A},
        {Qt::Key_Delete, Qt::NoModifier, false, "\x7f", 0x2E, 0, -1},
        {Qt::Key_Delete, Qt::KeypadModifier, false, "\x7f", 0x6E, 0, -1},
        {Qt::Key_Insert, Qt::KeypadModifier, false, {}, 0x60, 0, -1},
        {Qt::Key_Clear, Qt::KeypadModifier, false, {}, 0x65, 0, -1},
        {Qt::Key_5, Qt::KeypadModifier, false, "5", 0x65, 0, '5'},
        {Qt::Key_A, Qt::NoModifier, false, "a", 0x41, 0, 'a'},
        {Qt::Key_A, Qt::ShiftModifier, false, "A", 0x41, vssShift, 'A'},
        {Qt::Key_C, Qt::ControlModifier, false, "\x03", 0x43, vssCtrl, 0x03},
        {Qt::Key_X, Qt::AltModifier, false, "x", 0x58, vssAlt, -1},
        {Qt::Key_BracketLeft, Qt::ControlModifier, false, {}, 0xDB, vssCtrl, 0x1B},
        {Qt::Key_Exclam, Qt::ShiftModifier, false, "!", 0x31, vssShift, '!'},
        {Qt::Key_F1, Qt::NoModifier, false, {}, 0x70, 0, -1},
        {Qt::Key_Backspace, Qt::NoModifier, false, "\b", 0x08, 0, 0x08},
        {Qt::Key_Escape, Qt::NoModifier, false, "\x1b", 0x1B, 0, 0x1B},
        {Qt::Key_E, Qt::NoModifier, false, QString(QChar(0xE9)), 0x45, 0, 0xE9},
    };
    for (const auto &c : cases) {
        const TVtKeyStroke s = TranslateKey(c.key, c.mods, c.repeat, c.text);
        EXPECT_EQ(s.Key, c.vk) << std::hex << c.key;
        EXPECT_EQ(s.Shift, c.shift) << std::hex << c.key;
        EXPECT_EQ(s.Char, c.ch) << std::hex << c.key;
    }
    // A modifier pressed on its own is flagged as a modifier stroke.
    EXPECT_TRUE(TranslateKey(Qt::Key_Shift, Qt::ShiftModifier, false, {}).Modifier);
    EXPECT_TRUE(TranslateKey(Qt::Key_Control, Qt::ControlModifier, false, {}).Modifier);
}

// Whole counts are rounded down and partial counts rounded up: 805 / 10 gives 80 whole columns and
// 81 partly visible. Starting at column 60 of 132 leaves 132 - 60 + 1 = 73 columns. 470 / 20 gives
// 23 whole rows and 24 partly shown, so the vertical bar is wanted.
TEST(Layout, VisibleCellsBarsAndLowestRow) {
    // 80x24 cells of 10x20 in 800x480: everything shows.
    TVtLayout l = ComputeLayout(800, 480, 10, 20, 80, 24, 1, 1);
    EXPECT_EQ(l.PartCols, 80);
    EXPECT_EQ(l.WholeRows, 24);
    EXPECT_FALSE(l.HorzWanted);
    EXPECT_FALSE(l.VertWanted);
    // 132 columns in the same window: a horizontal bar, partly visible last column.
    l = ComputeLayout(805, 480, 10, 20, 132, 24, 1, 1);
    EXPECT_EQ(l.PartCols, 81);
    EXPECT_EQ(l.WholeCols, 80);
    EXPECT_TRUE(l.HorzWanted);
    // Scrolled to column 60: only 73 columns are left to show.
    l = ComputeLayout(805, 480, 10, 20, 132, 24, 60, 1);
    EXPECT_EQ(l.PartCols, 73);
    // A short window wants the vertical bar.
    l = ComputeLayout(800, 470, 10, 20, 80, 24, 1, 1);
    EXPECT_EQ(l.PartRows, 24);
    EXPECT_EQ(l.WholeRows, 23);
    EXPECT_TRUE(l.VertWanted);
    // With 24 screen rows and 500 history rows, 24 - 500 + 1 = -475; one combination of the two
    // flags gives row 1 instead.
    EXPECT_EQ(LowestFirstRow(24, 500, false, false), -475);
    EXPECT_EQ(LowestFirstRow(24, 500, true, false), 1);
    EXPECT_EQ(LowestFirstRow(24, 500, true, true), -475);
}

// Writing 27 full lines, each ended by CR LF, scrolls rows into the history, so negative rows hold
// text. The selection runs from column 79 of row -1 to column 2 of row 1, both ends included. Text
// adds CR LF after each row's part, the last one included.
TEST(Selection, TextSpansRowsAndFollowsScrolling) {
    TVtTerminalBuffer b;
    b.tbSetSVRowCount(30);
    for (int i = 0; i < 27; ++i) {
        const QByteArray line = QByteArray(80, char('a' + i % 26));
        b.WriteChars(reinterpret_cast<const uint8_t *>(line.constData()), 80);
        b.CarriageReturn();
        b.LineFeed();
    }
    TVtSelection s;
    EXPECT_EQ(s.Text(b), QByteArray());
    s.Start({-1, 79});
    s.Extend({1, 2});
    const QByteArray expected =
        b.GetRowText(-1).mid(78) + "\r\n" + b.GetRowText(0) + "\r\n" + b.GetRowText(1).left(2) + "\r\n";
    EXPECT_EQ(s.Text(b), expected);
    EXPECT_TRUE(s.Contains(0, 1));
    EXPECT_FALSE(s.Contains(-1, 78));
    EXPECT_FALSE(s.Contains(1, 3));
    // A scroll of the whole buffer by one moves it up; out of the top it is dropped.
    s.ShiftRows(1, -5, 24);
    // ShiftRows takes a distance plus the top and bottom rows of the scrolled range; scrolling
    // -5..24 by one moves row -1 to -2.
    EXPECT_EQ(s.StartCell().Row, -2);
    // Five more rows would put it at -7, above the top of the range, so the selection is dropped.
    s.ShiftRows(5, -5, 24);
    EXPECT_FALSE(s.Present());
    // A region scroll that does not reach it leaves it; one that cuts through it drops it.
    s.Start({2, 1});
    s.Extend({3, 5});
    // The range 10..20 lies below rows 2..3, so the selection stays. The range 3..20 starts inside
    // the selection, so the selection is dropped.
    s.ShiftRows(1, 10, 20);
    EXPECT_EQ(s.StartCell().Row, 2);
    s.ShiftRows(1, 3, 20);
    EXPECT_FALSE(s.Present());
    // A click: present, nothing marked, one character.
    s.Start({1, 1});
    // A click alone marks no cell but still counts as a one-character selection.
    EXPECT_TRUE(s.SingleCell());
    EXPECT_FALSE(s.Contains(1, 1));
}

TEST(Selection, DigitRuns) {
    const struct {
        QByteArray row;
        int col;
        QByteArray run;
    } cases[] = {
        {"  123 ", 4, "123"}, {"  123 ", 3, "123"}, {"  123 ", 6, ""},
        {"  123 ", 0, ""},    {"  123 ", 7, ""},    {QByteArray(78, ' ') + "99", 80, "99"},
        {"7", 1, "7"},
    };
    // Columns are 1-based. In "  123 " the digits fill columns 3 to 5, so columns 3 and 4 both
    // find "123", column 6 is a space, and columns 0 and 7 lie outside the row. The last column of
    // an 80-column row can still be reached.
    for (const auto &c : cases)
        EXPECT_EQ(DigitRunAt(c.row, c.col), c.run) << c.row.constData() << " " << c.col;
}

TEST(RowPainter, RunsOfEqualCells) {
    // BuildRuns merges neighbouring cells that render alike, so 80 identical cells make one run,
    // while alternating foreground colours give one run per cell (80).
    std::vector<TVtCell> row(80, TVtCell{' ', 0, 0, 0, 0xFFFFFF, 0xFF0000});
    EXPECT_EQ(BuildRuns(row.data(), 1, 80, true).size(), 1u);
    for (int i = 0; i < 80; i += 2)
        row[std::size_t(i)].ForeColor = 0x80;
    EXPECT_EQ(BuildRuns(row.data(), 1, 80, true).size(), 80u);
    std::vector<TVtCell> sets(4, TVtCell{'q', 0, 0, 0, 0, 0});
    sets[2].CharSet = vcsLineDraw;
    // A change of character set splits a run only when the fourth argument is true: 3 runs here,
    // against 1 when it is false.
    EXPECT_EQ(BuildRuns(sets.data(), 1, 4, true).size(), 3u);
    EXPECT_EQ(BuildRuns(sets.data(), 1, 4, false).size(), 1u);
    TVtSelection sel;
    sel.Start({1, 2});
    sel.Extend({1, 3});
    // A selection over columns 2..3 becomes its own run carrying vtaSelected, from 2 to 3.
    const auto runs = BuildRuns(sets.data(), 1, 4, false, &sel, 1);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1].Attrs, vtaSelected);
    EXPECT_EQ(runs[1].First, 2);
    EXPECT_EQ(runs[1].Last, 3);
}

TEST(EmulatorEx, ColorTexts) {
    TVtVT100EmulatorEx e;
    // Colour names are matched case-insensitively, so "red" sets Red.
    e.SetForeColorsStr("red=$FF");
    EXPECT_EQ(e.ForeColorsStr(), QByteArray("Black=$0; Red=$FF; Green=$8000; Yellow=$8080; Blue=$800000; "
                                            "Magenta=$800080; Cyan=$808000; White=$C0C0C0; "));
    // An unknown name puts the whole table back to its defaults, dropping the red set above.
    e.SetForeColorsStr("purple=$FF");
    EXPECT_EQ(e.ForeColorsStr(), TVtVT100EmulatorEx::ColorTableText(TVtVT100EmulatorEx::DefaultColors()));
    // Spaces around '=' and '$' are accepted.
    e.SetForeColorsStr("White = $ FFFFFF");
    EXPECT_TRUE(e.ForeColorsStr().endsWith("White=$FFFFFF; "));
    // "Red=$" leaves Red at its default $80. A value without '$' is read as decimal, so Green=12
    // is shown as $C.
    e.SetBackColorsStr("Red=$;Green=12");
    EXPECT_TRUE(e.BackColorsStr().contains("Red=$80; Green=$C; "));
    // CR also separates the pairs.
    e.SetBoldColorsStr("Black=$1\rRed=$2");
    EXPECT_TRUE(e.BoldColorsStr().startsWith("Black=$1; Red=$2; Green=$80FF80; "));
    EXPECT_EQ(TVtVT100EmulatorEx::BoldOf(0), 0x808080u);
    EXPECT_EQ(TVtVT100EmulatorEx::BoldOf(0x80), 0x8080FFu);
    EXPECT_EQ(TVtVT100EmulatorEx::BoldOf(0xC0C0C0), 0xFFFFFFu);
}

// The order of 31 and 1 does not matter. SGR 22 clears bold but keeps the bold colour already
// chosen, SGR 0 drops the pending bold colour, and bold with no colour set gives 0xFFFFFF. The
// table set with SetBackColorsStr is used for background 44.
TEST(EmulatorEx, BoldColours) {
    const struct {
        QByteArray stream;
        uint32_t fore;
    } cases[] = {
        {"\x1b[31;1mX", 0x8080FF},
        {"\x1b[1;31mX", 0x8080FF},
        {"\x1b[1;31m\x1b[22mX", 0x8080FF},     // clearing bold keeps the bold colour
        {"\x1b[31m\x1b[0m\x1b[1mX", 0xFFFFFF}, // reset also resets the pending bold colour
        {"\x1b[1mX", 0xFFFFFF},                // bold before any colour: bright default, not black
        {"\x1b[32mX", 0x8000},
    };
    for (const auto &c : cases) {
        TVtVT100EmulatorEx e;
        e.ProcessBlock(c.stream);
        EXPECT_EQ(e.Buffer().GetForeColorAt(1, 1), c.fore) << c.stream.mid(1).constData();
    }
    TVtVT100EmulatorEx e;
    e.SetBackColorsStr("Blue=$123456");
    e.ProcessBlock("\x1b[44mX");
    EXPECT_EQ(e.Buffer().GetBackColorAt(1, 1), 0x123456u);
}

TEST(EmulatorEx, HookedKeysGoOnToTheWindow) {
    struct Sink : TVtTerminalHost {
        QByteArray out;
        void WriteToHost(const QByteArray &b) override { out += b; }
    } sink;
    TVtVT100EmulatorEx e;
    // Without HandleHookedKeys a translated key is zeroed. With it, the key keeps its code, so the
    // window gets it as well.
    e.SetTerminal(&sink);
    int key = 0x26;
    e.KeyDown(key, 0);
    EXPECT_EQ(key, 0); // translated and swallowed without hooked keys
    EXPECT_FALSE(sink.out.isEmpty());
    e.HandleHookedKeys = true;
    key = 0x26;
    e.KeyDown(key, 0);
    EXPECT_EQ(key, 0x26);

    // A window that marks the key handled while it is translated keeps it from going on, and the mark
    // does not outlive the key: the next key goes on again.
    struct MarkingSink : TVtTerminalHost {
        TVtVT100EmulatorEx *emulator = nullptr;
        bool mark = true;
        void WriteToHost(const QByteArray &) override { emulator->KeyHandled = mark; }
    } marking;
    // WriteToHost runs while KeyDown translates the key, so the sink can set KeyHandled before
    // KeyDown decides. KeyDown then clears the mark, as the next check shows.
    marking.emulator = &e;
    e.SetTerminal(&marking);
    key = 0x26;
    e.KeyDown(key, 0);
    EXPECT_EQ(key, 0);
    EXPECT_FALSE(e.KeyHandled);
    marking.mark = false;
    key = 0x28;
    e.KeyDown(key, 0);
    EXPECT_EQ(key, 0x28);
    // Leaves e with no host pointer, because marking is declared after e and so is destroyed
    // before it.
    e.SetTerminal(nullptr);
}

TEST(SockControl, WindowSizeNotice) {
    // Telnet window-size subnegotiation: IAC SB, the option, then width and height as two bytes
    // each, then IAC SE. A data byte equal to 0xFF is doubled, as Telnet requires, so width 255
    // adds one byte and 0x1FF by 255 adds two.
    EXPECT_EQ(EncodeNaws(80, 24), QByteArray("\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0", 9));
    EXPECT_EQ(EncodeNaws(255, 24), QByteArray("\xFF\xFA\x1F\x00\xFF\xFF\x00\x18\xFF\xF0", 10));
    EXPECT_EQ(EncodeNaws(0x1FF, 255), QByteArray("\xFF\xFA\x1F\x01\xFF\xFF\x00\xFF\xFF\xFF\xF0", 11));
}

// Each kind of debug-log entry as the log writes it, by who formats it.
TEST(SockControl, DebugLogEntryTexts) {
    using L = TVtDebugLog;
    // Option entries name the option and the Telnet command given in value2 (251 WILL, 252 WON'T,
    // 253 DO, 254 DON'T); an unnamed option is written by its number. A value2 that is not one of
    // these commands, or an unknown kind, falls back to the unknown-entry format: the kind, both
    // values in hex, and the data length. An entry owned by the component gives the
    // unhandled-entry text.
    const struct {
        const char *name;
        L::Owner owner;
        int kind;
        std::uint32_t value1;
        std::uint32_t value2;
        QByteArray data;
        QByteArray text;
    } cases[] = {
        {"recv api", L::Owner::SockControl, L::lkRecvApi, 7, 0, "A",
         "[7] Recv API: 1 byte read\r\n" + L::HexDump("A")},
        {"send api", L::Owner::SockControl, L::lkSendApi, 7, 0, "AB",
         "[7] Send API: 2 bytes written\r\n" + L::HexDump("AB")},
        {"option received",
         L::Owner::None,
         L::lkOptionReceived,
         24,
         253,
         {},
         "terminal type DO received.\r\n"},
        {"option sent",
         L::Owner::None,
         L::lkOptionSent,
         31,
         251,
         {},
         "negotiate about window size WILL sent.\r\n"},
        {"option refused", L::Owner::None, L::lkOptionSent, 1, 252, {}, "echo WON'T sent.\r\n"},
        {"option dont", L::Owner::None, L::lkOptionReceived, 200, 254, {}, "option 200 DON'T received.\r\n"},
        {"component", L::Owner::Component, L::lkRead, 3, 0, "x", "!!!! Unhandled log entry\n\r"},
        {"unknown", L::Owner::None, 42, 0x1234, 0xABCDEF01, "xyz",
         "!!!! Unknown log entry : [42][00001234][abcdef01][00000003]\r\n"},
        {"option with no command",
         L::Owner::None,
         L::lkOptionSent,
         24,
         7,
         {},
         "!!!! Unknown log entry : [7][00000018][00000007][00000000]\r\n"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(L::FormatEntry(c.owner, c.kind, c.value1, c.value2, c.data), c.text) << c.name;
    }
}

TEST(SockControl, Logs) {
    // The clock is injected so the formatted timestamp is fixed.
    TVtEventLog events([] { return QDateTime(QDate(2024, 1, 31), QTime(8, 5, 9)); });
    EXPECT_EQ(events.FormatEntry(TVtEventLog::ConnectText("127.0.0.1:1025", "127.0.0.1:23")),
              QByteArray("2024.01.31 08:05:09 Connect: Loc: 127.0.0.1:1025 Rem: 127.0.0.1:23\r\n"));
    EXPECT_EQ(TVtEventLog::CloseText("a:1", "b:2"), QByteArray("Close:   Loc: a:1 Rem: b:2"));
    // FormatTime takes milliseconds and writes seconds with four integer digits and three
    // decimals.
    EXPECT_EQ(TVtDebugLog::FormatTime(12345), QByteArray("0012.345 : "));
    EXPECT_EQ(TVtDebugLog::FormatTime(0), QByteArray("0000.000 : "));

    qint64 now = 1000;
    // Times count from when logging is enabled: enabled at 1000, the entry logged at 13345 gets
    // 12345 ms, written as "0012.345".
    TVtDebugLog debug([&] { return now; });
    // BufferSize caps the total bytes the log keeps across all its entries.
    debug.BufferSize = 100;
    debug.SetEnabled(true);
    now = 13345;
    debug.Log(TVtDebugLog::lkRead, "AB", 3);
    debug.Log(TVtDebugLog::lkText, QByteArray(200, 'x')); // larger than the buffer: not kept
    EXPECT_EQ(debug.EntryCount(), 2);
    debug.Log(TVtDebugLog::lkText, QByteArray(40, 'y')); // pushes out the oldest
    EXPECT_EQ(debug.EntryCount(), 2);
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    // The written log starts with the given heading line, then a separator of 77 '=' characters,
    // then each entry with its timestamp, its text and a hex dump of its data.
    debug.WriteTo(out, "Orva VT v1.15");
    const QByteArray text = out.data();
    EXPECT_TRUE(text.startsWith("Orva VT v1.15 compiled with Unknown Compiler\r\n"));
    EXPECT_TRUE(text.contains(QByteArray(77, '=') + "\r\n\r\n0012.345 : Read - 2 bytes read from socket 3\r\n"
                                                    "  000000: 41 42 "));
    EXPECT_TRUE(text.endsWith(QByteArray(40, 'y')));
}
