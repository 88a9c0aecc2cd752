// VT100/VT52 command execution and key translation.
#include "terminal/core/TVtVT100Emulator.h"

#include <algorithm>
#include <array>

namespace {
constexpr uint8_t ESC = 0x1B;

// $00BBGGRR values for SGR 30-37 / 40-47.
constexpr uint32_t kSgrColors[8] = {0x000000, 0x000080, 0x008000, 0x008080,
                                    0x800000, 0x800080, 0x808000, 0xC0C0C0};

// Bytes 176..218 drawn through the line-drawing set when upper ASCII is not displayed as is.
constexpr char kUpperToLineDraw[] = "aaaxuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl";

// Returns the value 0..15 of one hex digit in either case and -1 for any other character, which
// sendKeyText takes as a malformed \x escape. For example 'B' and 'b' both give 11, and 'g' gives
// -1.
int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}
} // namespace

// Sets the telnet terminal type and loads the key map and the character-set tables from resources.
// KeyDown's chain of look-ups depends on m_keys being loaded here.
TVtVT100Emulator::TVtVT100Emulator() {
    TelnetTermType = "vt100";
    m_keys.LoadFromRes(QStringLiteral("VTKeyMap100"));
    m_charSets.LoadFromRes(QStringLiteral("VTCharSet100"));
}

// Bytes take one of three paths: a run of plain text, a whole CSI sequence found inside this
// block, or byte by byte through ProcessChar. The blink list is rebuilt at most once per block,
// and only when the display changed.
void TVtVT100Emulator::ProcessBlock(const char *bytes, int count) {
    for (int i = 0; i < count; ++i) {
        const uint8_t b = uint8_t(bytes[i]);
        // This path is taken only in the ground state, because otherwise printable bytes may be
        // parameters of a sequence already in progress. The parser is told of the run through
        // AcceptPrintable before the buffer gets it.
        if (b >= 0x20 && b <= 0x7E && m_parser.InGround()) {
            // A run of plain text goes to the buffer in one call.
            int end = i + 1;
            while (end < count && uint8_t(bytes[end]) >= 0x20 && uint8_t(bytes[end]) <= 0x7E)
                ++end;
            m_parser.AcceptPrintable();
            m_buffer.WriteChars(reinterpret_cast<const uint8_t *>(bytes + i), end - i);
            // Setting i to end - 1 lets the loop's ++i land on the first byte after the run. With
            // "ab\r" and i = 0, end is 2, two bytes are written, i becomes 1, and the next pass
            // handles '\r'.
            i = end - 1;
            continue;
        }
        // The check i + 2 < count makes sure at least one byte follows "ESC [". In VT52 mode ESC [
        // is not a CSI, so it is left to ProcessChar.
        if (b == 0x1B && i + 2 < count && bytes[i + 1] == '[' && m_parser.InGround() && !m_parser.IsVT52()) {
            // A whole control sequence in this block goes to the parser in one call; one cut by
            // the block's end, or holding a control byte, goes byte by byte.
            int end = i + 2;
            // This scans parameter and intermediate bytes (0x20..0x3F). It stops at a final byte,
            // a control byte, the block's end or the kMaxSequence limit.
            while (end < count && end - i < TVtVT100Parser::kMaxSequence && uint8_t(bytes[end]) >= 0x20 &&
                   uint8_t(bytes[end]) < '@')
                ++end;
            // Only a final byte in '@'..'~' within the limit takes the fast path. Otherwise the
            // code falls through and ProcessChar sees the same ESC, then the rest byte by byte.
            // For "\x1b[12;5H" the scan stops at end = 6 on 'H', and 7 bytes go to AcceptCsi.
            if (end < count && end - i < TVtVT100Parser::kMaxSequence && uint8_t(bytes[end]) >= '@' &&
                uint8_t(bytes[end]) <= '~') {
                if (m_parser.AcceptCsi(reinterpret_cast<const uint8_t *>(bytes + i), end - i + 1) ==
                    vprCommand)
                    ExecuteCommand();
                // The sequence is consumed whether or not AcceptCsi reports a command, and the
                // loop resumes after its final byte.
                i = end;
                continue;
            }
        }
        // Any result other than these three means the parser absorbed the byte into its state.
        switch (m_parser.ProcessChar(b)) {
        case vprPrintable:
            m_buffer.WriteChar(b);
            break;
        case vprUpperByte:
            writeUpperByte(b);
            break;
        case vprCommand:
            ExecuteCommand();
            break;
        default:
            break;
        }
    }
    if (m_buffer.HasDisplayChanged())
        rebuildBlinkList();
}

// When upper ASCII is not shown as is, bytes 176..218 index the 43-entry table at b - 176, and all
// other upper bytes are dropped. The line-drawing set is switched in only for this one character,
// then the current set is put back so the rendition in force is unchanged.
void TVtVT100Emulator::writeUpperByte(uint8_t b) {
    if (DisplayUpperASCII) {
        m_buffer.WriteChar(b);
        return;
    }
    if (b < 176 || b > 218)
        return;
    const uint8_t set = m_buffer.GetCharSet();
    m_buffer.SetCharSet(vcsLineDraw);
    m_buffer.WriteChar(uint8_t(kUpperToLineDraw[b - 176]));
    m_buffer.SetCharSet(set);
}

// Collects, for each visible row, runs of adjacent blinking cells as {row, first column, last
// column} with 1-based columns. Blinking cells at indices 3..5 give {row, 4, 6}. Scanning starts
// at the host's first visible row, or at row 1 without a host. MayHoldBlinkingText lets the scan
// be skipped, and rows the buffer returns as null are passed over.
void TVtVT100Emulator::rebuildBlinkList() {
    m_blinkRuns.clear();
    if (!m_buffer.MayHoldBlinkingText())
        return;
    const int first = m_host ? m_host->FirstVisibleRow() : 1;
    const int cols = m_buffer.ColCount();
    for (int row = first; row < first + m_buffer.RowCount(); ++row) {
        const TVtCell *cells = m_buffer.GetRow(row);
        if (!cells)
            continue;
        for (int c = 0; c < cols; ++c) {
            if (!(cells[c].Attrs & vtaBlink))
                continue;
            int last = c;
            while (last + 1 < cols && (cells[last + 1].Attrs & vtaBlink))
                ++last;
            m_blinkRuns.push_back({row, c + 1, last + 1});
            // Jumping c to last makes the loop's ++c resume just past the run.
            c = last;
        }
    }
}

void TVtVT100Emulator::ClearAll() {
    m_buffer.ClearAll();
}

// Replies are silently dropped while no host is attached.
void TVtVT100Emulator::reply(const QByteArray &bytes) {
    if (m_host)
        m_host->WriteToHost(bytes);
}

// What each parser command does to the buffer, the modes and the host; a command without a row
// (the keyboard LEDs, the confidence tests) is ignored.
struct TVtVT100Emulator::Commands {
    using Emulator = TVtVT100Emulator;
    using Buffer = TVtTerminalBuffer;
    // argc is the number of arguments the parser gave, n the first (0 when there is none).
    using Handler = void (*)(Emulator &e, int argc, int n);
    struct Row {
        int command;
        Handler run;
    };

    // plain ignores the arguments. counted passes n unchanged, including 0, so the buffer decides
    // what a count of 0 means.
    template <void (Buffer::*Op)()> static void plain(Emulator &e, int, int) { (e.m_buffer.*Op)(); }

    template <void (Buffer::*Op)(int)> static void counted(Emulator &e, int, int n) { (e.m_buffer.*Op)(n); }

    // Cursor moves take exactly one argument; 0 moves one step.
    template <void (Buffer::*Move)(int)> static void move(Emulator &e, int argc, int n) {
        if (argc == 1)
            (e.m_buffer.*Move)(n == 0 ? 1 : n);
    }

    // Erasing in the display or the line: 0 to the end, 1 from the start, 2 all of it.
    template <void (Buffer::*ToEnd)(), void (Buffer::*FromStart)(), void (Buffer::*All)()>
    static void erase(Emulator &e, int, int n) {
        // Any other value of n does nothing.
        if (n == 0)
            (e.m_buffer.*ToEnd)();
        else if (n == 1)
            (e.m_buffer.*FromStart)();
        else if (n == 2)
            (e.m_buffer.*All)();
    }

    // Acts only when exactly two arguments are given, row first and then column, each raised to at
    // least 1. "ESC[0;5H" puts the cursor at row 1, column 5.
    static void cursorPosition(Emulator &e, int argc, int n) {
        if (argc == 2)
            e.m_buffer.SetCursorPosition(std::max(n, 1), std::max(e.m_parser.GetArgument(1), 1));
    }

    // Argument 5 gets a fixed status reply. Argument 6 reports the cursor as row;col, so a cursor
    // at row 3, column 7 gives "ESC[3;7R". Any other argument gets no reply.
    static void statusReport(Emulator &e, int argc, int n) {
        if (argc == 1 && n == 5)
            e.reply("\x1b[0n");
        else if (argc == 1 && n == 6)
            e.reply("\x1b[" + QByteArray::number(e.m_buffer.GetCursorRow()) + ";" +
                    QByteArray::number(e.m_buffer.GetCursorCol()) + "R");
    }

    // Arguments 0 and 52 each get their own fixed reply, and every other argument gets none.
    static void identify(Emulator &e, int argc, int n) {
        if (argc == 1 && n == 0)
            e.reply("\x1b[?1;0c");
        else if (argc == 1 && n == 52)
            e.reply("\x1b/Z");
    }

    // Repeats the tab n times, capped at the column count, so a huge count cannot loop past the
    // screen width. An n of 0 or less does nothing.
    static void horizontalTab(Emulator &e, int, int n) {
        for (int i = 0; i < std::min(n, e.m_buffer.ColCount()); ++i)
            e.m_buffer.HorizontalTab();
    }

    // A carriage return follows the line feed only when new-line mode is off.
    static void nextLine(Emulator &e, int, int) {
        e.m_buffer.LineFeed();
        if (!e.m_buffer.UseNewLineMode())
            e.m_buffer.CarriageReturn();
    }

    // 0 clears one stop through ClearHorzTabStop and 3 clears them all. Other values are ignored.
    static void tabClear(Emulator &e, int, int n) {
        if (n == 0)
            e.m_buffer.ClearHorzTabStop();
        else if (n == 3)
            e.m_buffer.ClearHorzTabStops();
    }

    // A missing or 0 margin is the screen's edge.
    static void scrollRegion(Emulator &e, int argc, int n) {
        Buffer &b = e.m_buffer;
        // "ESC[5r" with one argument gives top 5 and bottom RowCount. "ESC[0;30r" on 24 rows gives
        // top 1 and bottom 30, which is clamped to 24 below.
        int top = argc >= 1 ? n : 0;
        int bottom = argc >= 2 ? e.m_parser.GetArgument(1) : 0;
        if (top <= 0)
            top = 1;
        if (bottom <= 0)
            bottom = b.RowCount();
        b.SetScrollRegion(std::clamp(top, 1, b.RowCount()), std::clamp(bottom, 1, b.RowCount()));
    }

    // Shift out and in: G1 and G0 in ANSI mode, line drawing and ASCII in VT52 mode.
    template <bool G1> static void shift(Emulator &e, int, int) {
        // m_g1Active records which set is shifted in, so that designate knows whether a new
        // designation must show at once.
        if constexpr (G1)
            e.m_buffer.SetCharSet(e.m_ansi ? e.m_g1 : uint8_t(vcsLineDraw));
        else
            e.m_buffer.SetCharSet(e.m_ansi ? e.m_g0 : uint8_t(vcsUSASCII));
        e.m_g1Active = G1;
    }

    // Fills the screen with 'E'. EraseScreen fills with the default character, so that character
    // is swapped to 'E' only for the erase and then restored.
    static void screenAlignment(Emulator &e, int, int) {
        Buffer &b = e.m_buffer;
        const uint8_t def = b.GetDefChar();
        b.SetDefChar('E');
        b.EraseScreen();
        b.SetDefChar(def);
    }

    // Sets the attribute on the cursor's screen row and invalidates the whole row from column 1 to
    // ColCount, so the row is redrawn in its new form.
    static void lineAttribute(Emulator &e, uint8_t attr) {
        Buffer &b = e.m_buffer;
        const int row = b.CursorScreenRow();
        b.SetLineAttr(row, attr);
        b.Invalidate(1, row, b.ColCount(), row);
    }

    static void requestParameters(Emulator &e, int argc, int n) {
        // The argument is clamped to 0 or 1, and no argument or several give 1. The first field of
        // the reply is p + 2, so 0 gives 2 and 1 gives 3; the remaining fields are fixed.
        const int p = argc == 1 ? std::clamp(n, 0, 1) : 1;
        e.reply("\x1b[" + QByteArray::number(p + 2) + ";1;1;120;120;1;0x");
    }

    // n chooses G0 or G1; the second argument names the set.
    static void designate(Emulator &e, int, int n) {
        // Set codes with no case here fall back to vcsUSASCII.
        uint8_t set = vcsUSASCII;
        switch (e.m_parser.GetArgument(1)) {
        case 0:
            set = vcsLineDraw;
            break;
        case 1:
            set = vcsROM1;
            break;
        case 2:
            set = vcsROM2;
            break;
        case 65:
            set = vcsUK;
            break;
        default:
            break;
        }
        // Only an n of exactly 1 picks G1; any other value picks G0.
        const bool g1 = n == 1;
        (g1 ? e.m_g1 : e.m_g0) = set;
        // The new set is applied at once only when the designated set is the one shifted in.
        // Otherwise it waits for the next shift.
        if (g1 == e.m_g1Active)
            e.m_buffer.SetCharSet(set);
    }

    // The order of the rows does not matter, because byCode indexes them by command code.
    static constexpr Row rows[] = {
        {vcCursorPosition, cursorPosition},
        {vcCursorUp, move<&Buffer::MoveCursorUp>},
        {vcCursorDown, move<&Buffer::MoveCursorDown>},
        {vcCursorForward, move<&Buffer::MoveCursorRight>},
        {vcCursorBackward, move<&Buffer::MoveCursorLeft>},
        {vcSetMode, [](Emulator &e, int, int) { e.setMode(true); }},
        {vcResetMode, [](Emulator &e, int, int) { e.setMode(false); }},
        {vcRendition, [](Emulator &e, int, int) { e.rendition(); }},
        {vcSaveCursor, [](Emulator &e, int, int) { e.saveCursor(); }},
        {vcRestoreCursor, [](Emulator &e, int, int) { e.restoreCursor(); }},
        {vcReset, [](Emulator &e, int, int) { e.reset(); }},
        {vcStatusReport, statusReport},
        {vcIdentify, identify},
        {vcRequestParameters, requestParameters},
        {vcEnquiry, [](Emulator &e, int, int) { e.reply(e.Answerback); }},
        {vcBell,
         [](Emulator &e, int, int) {
             if (e.m_host)
                 e.m_host->Beep();
         }},
        {vcHorizontalTab, horizontalTab},
        {vcVerticalTab,
         [](Emulator &e, int, int n) {
             if (n >= 1)
                 e.m_buffer.VerticalTab();
         }},
        {vcSetTabStop, plain<&Buffer::SetHorzTabStop>},
        {vcTabClear, tabClear},
        {vcDeleteChars, counted<&Buffer::DeleteChars>},
        {vcDeleteLines, counted<&Buffer::DeleteLines>},
        {vcEraseChars, counted<&Buffer::EraseChars>},
        {vcInsertChars, counted<&Buffer::InsertChars>},
        {vcInsertLines, counted<&Buffer::InsertLines>},
        {vcEraseInDisplay, erase<&Buffer::EraseToEOS, &Buffer::EraseToBOS, &Buffer::EraseScreen>},
        {vcEraseInLine, erase<&Buffer::EraseToEOL, &Buffer::EraseToBOL, &Buffer::EraseLine>},
        {vcScrollRegion, scrollRegion},
        {vcBackspace, plain<&Buffer::Backspace>},
        {vcLineFeed, plain<&Buffer::LineFeed>},
        {vcCarriageReturn, plain<&Buffer::CarriageReturn>},
        {vcNextLine, nextLine},
        {vcIndex, [](Emulator &e, int, int) { e.m_buffer.CursorDown(true); }},
        {vcReverseIndex, [](Emulator &e, int, int) { e.m_buffer.CursorUp(true); }},
        {vcShiftOut, shift<true>},
        {vcShiftIn, shift<false>},
        {vcDesignate, designate},
        {vcScreenAlignment, screenAlignment},
        {vcDoubleHeightLine,
         [](Emulator &e, int, int n) {
             lineAttribute(e, n == 0 ? vtlDoubleHeightTop : vtlDoubleHeightBottom);
         }},
        {vcDoubleWidthLine, [](Emulator &e, int, int) { lineAttribute(e, vtlDoubleWidth); }},
        {vcSingleWidthLine, [](Emulator &e, int, int) { lineAttribute(e, vtlSingle); }},
    };

    // The rows by command code, so a command costs one look-up.
    static constexpr int kCount = vcDesignate + 1;
    // The table is built at compile time. Codes with no row stay null and are skipped by
    // ExecuteCommand, and if a code appears twice the later row wins.
    static constexpr std::array<Handler, kCount> byCode = [] {
        std::array<Handler, kCount> table{};
        for (const Row &row : rows)
            table[std::size_t(row.command)] = row.run;
        return table;
    }();
};

// Commands outside the table's range, or with no row, are ignored. Each handler gets the argument
// count and the first argument.
void TVtVT100Emulator::ExecuteCommand() {
    const int command = m_parser.Command();
    if (command < 0 || command >= Commands::kCount)
        return;
    if (const Commands::Handler run = Commands::byCode[std::size_t(command)])
        run(*this, m_parser.ArgumentCount(), m_parser.GetArgument(0));
}

// One argument selects a standard mode: 4 for insert and 20 for new line. Two arguments whose
// first is -2 select the modes in the switch below by the second argument. Any other shape is
// ignored.
void TVtVT100Emulator::setMode(bool on) {
    const int argc = m_parser.ArgumentCount();
    if (argc == 1) {
        const int mode = m_parser.GetArgument(0);
        if (mode == 4)
            m_buffer.SetUseInsertMode(on);
        else if (mode == 20)
            m_buffer.SetUseNewLineMode(on);
        return;
    }
    if (argc != 2 || m_parser.GetArgument(0) != -2)
        return;
    switch (m_parser.GetArgument(1)) {
    case 1:
        m_cursorKeysApp = on;
        break;
    case 2:
        // Turning this mode off enters VT52 mode. The parser is switched too, so it reads VT52
        // sequences from then on.
        m_ansi = on;
        m_parser.SetVT52(!on);
        break;
    // The host is told the new width, 132 or 80.
    case 3:
        m_col132 = on;
        if (m_host)
            m_host->ColumnModeChanged(on ? 132 : 80);
        break;
    case 4:
        m_smoothScroll = on;
        break;
    case 5:
        // A full repaint is requested only when the setting actually changes.
        if (m_reverseScreen != on) {
            m_reverseScreen = on;
            requestFullRepaint();
        }
        break;
    case 6:
        // The sense is inverted: turning this mode on turns absolute addressing off.
        m_buffer.SetUseAbsAddress(!on);
        break;
    case 7:
        m_buffer.SetUseAutoWrap(on);
        break;
    case 8:
        m_autoRepeat = on;
        break;
    case 9:
        m_interlace = on;
        break;
    case 999:
        m_keypadApp = on;
        break;
    default:
        break;
    }
}

// Arguments apply left to right, and the attributes are read again for each one. So "ESC[1;4m"
// sets both bold and underline, and a 0 in the middle clears what came before it. Unknown values
// are ignored.
void TVtVT100Emulator::rendition() {
    TVtTerminalBuffer &b = m_buffer;
    for (int i = 0; i < m_parser.ArgumentCount(); ++i) {
        const int p = m_parser.GetArgument(i);
        const uint8_t attrs = b.GetCharAttrs();
        switch (p) {
        case 0:
            b.SetCharAttrs(0);
            b.SetForeColor(b.GetDefForeColor());
            b.SetBackColor(b.GetDefBackColor());
            break;
        case 1:
            b.SetCharAttrs(attrs | vtaBold);
            break;
        case 4:
            b.SetCharAttrs(attrs | vtaUnderline);
            break;
        case 5:
            b.SetCharAttrs(attrs | vtaBlink);
            break;
        case 7:
            b.SetCharAttrs(attrs | vtaReverse);
            break;
        case 8:
            b.SetCharAttrs(attrs | vtaInvisible);
            break;
        case 22:
            b.SetCharAttrs(attrs & ~vtaBold);
            break;
        case 24:
            b.SetCharAttrs(attrs & ~vtaUnderline);
            break;
        case 25:
            b.SetCharAttrs(attrs & ~vtaBlink);
            break;
        case 27:
            b.SetCharAttrs(attrs & ~vtaReverse);
            break;
        case 28:
            b.SetCharAttrs(attrs & ~vtaInvisible);
            break;
        default:
            if (p >= 30 && p <= 37)
                SgrForeColor(p);
            else if (p >= 40 && p <= 47)
                SgrBackColor(p);
            break;
        }
    }
}

// The index is parameter - 30, so 31 selects kSgrColors[1]. Values outside 30..37 are ignored;
// SgrBackColor works the same way for 40..47.
void TVtVT100Emulator::SgrForeColor(int parameter) {
    if (parameter >= 30 && parameter <= 37)
        m_buffer.SetForeColor(kSgrColors[parameter - 30]);
}

void TVtVT100Emulator::SgrBackColor(int parameter) {
    if (parameter >= 40 && parameter <= 47)
        m_buffer.SetBackColor(kSgrColors[parameter - 40]);
}

// Snapshots the attributes, colours, character set and cursor position, and marks the snapshot
// valid for restoreCursor.
void TVtVT100Emulator::saveCursor() {
    const TVtTerminalBuffer &b = m_buffer;
    m_saved = {true,
               b.GetCharAttrs(),
               b.GetBackColor(),
               b.GetCharSet(),
               b.GetCursorCol(),
               b.GetForeColor(),
               b.GetCursorRow()};
}

// The rendition is restored before the position.
void TVtVT100Emulator::restoreCursor() {
    TVtTerminalBuffer &b = m_buffer;
    if (!m_saved.valid) {
        // Nothing saved yet: home with the default rendition, never black on black in the history.
        b.SetCharAttrs(0);
        b.SetBackColor(b.GetDefBackColor());
        b.SetCharSet(vcsUSASCII);
        b.SetForeColor(b.GetDefForeColor());
        b.SetCursorPosition(1, 1);
        return;
    }
    b.SetCharAttrs(m_saved.attrs);
    b.SetBackColor(m_saved.back);
    b.SetCharSet(m_saved.charSet);
    b.SetForeColor(m_saved.fore);
    b.SetCursorPosition(m_saved.row, m_saved.col);
}

// Returns the modes, character sets and saved cursor to their defaults, so a later restore homes
// the cursor. The host hears of a width change only if 132-column mode was on, and a repaint is
// requested only if the screen was reversed.
void TVtVT100Emulator::reset() {
    m_buffer.Reset();
    m_ansi = true;
    m_parser.SetVT52(false);
    m_cursorKeysApp = false;
    m_keypadApp = false;
    m_autoRepeat = true;
    if (m_col132) {
        m_col132 = false;
        if (m_host)
            m_host->ColumnModeChanged(80);
    }
    m_smoothScroll = false;
    m_interlace = false;
    if (m_reverseScreen) {
        m_reverseScreen = false;
        requestFullRepaint();
    }
    m_g1Active = false;
    m_g0 = vcsUSASCII;
    m_g1 = vcsUSASCII;
    m_saved = SavedCursor();
}

// ---- keys ----------------------------------------------------------------------------------

void TVtVT100Emulator::KeyPress(char &c) {
    // The character is echoed. In new-line mode a carriage return is followed by a line feed.
    SendChar(uint8_t(c), true);
    if (c == '\r' && m_buffer.UseNewLineMode())
        SendChar('\n', true);
}

namespace {
constexpr int kVkNumLock = 0x90;
} // namespace

// The key code becomes a name such as "\x09", the modifiers are prefixed, the result maps to a
// code whose final 'c' or 'k' is replaced by a mode digit, and that code maps to the text to send.
// key is zeroed only when text was sent or a repeat was suppressed. A missing entry at any step
// leaves key untouched.
void TVtVT100Emulator::KeyDown(int &key, int shift) {
    // Repeats are dropped while auto-repeat is off; otherwise the repeat flag is stripped before
    // the look-up.
    if (key & kVtKeyRepeat) {
        if (!m_autoRepeat) {
            key = 0;
            return;
        }
        key &= ~kVtKeyRepeat;
    }
    QByteArray name = m_keys.Get("\\x" + QByteArray::number(key, 16).toUpper().rightJustified(2, '0'));
    if (name.isEmpty())
        return;
    // Prepending alt, then ctrl, then shift yields the fixed order "shift+ctrl+alt+".
    if (shift & vssAlt)
        name.prepend("alt+");
    if (shift & vssCtrl)
        name.prepend("ctrl+");
    if (shift & vssShift)
        name.prepend("shift+");
    QByteArray dec = m_keys.Get(name);
    if (dec.isEmpty())
        return;
    // A final 'c' becomes 0 in VT52 mode, 2 with application cursor keys and 1 otherwise. A final
    // 'k' becomes 3 or 4 in VT52 mode and 5 or 6 in ANSI mode, the higher digit when the keypad is
    // in application mode.
    if (dec.endsWith('c'))
        dec.back() = !m_ansi ? '0' : m_cursorKeysApp ? '2' : '1';
    else if (dec.endsWith('k'))
        dec.back() = m_ansi ? (m_keypadApp ? '6' : '5') : (m_keypadApp ? '4' : '3');
    const QByteArray text = m_keys.Get(dec);
    if (text.isEmpty())
        return;
    sendKeyText(text);
    // NumLock is restored through the host after its text has been sent.
    if (key == kVkNumLock && m_host)
        m_host->RestoreNumLock();
    key = 0;
}

// Expands escapes in key text. "\e" sends ESC without echo and turns echo off for the rest of the
// text. "\xHH" sends one byte, followed by a line feed when it is CR and new-line mode is on. Any
// other backslash pair is sent literally, and a trailing lone backslash goes out as is.
void TVtVT100Emulator::sendKeyText(const QByteArray &text) {
    bool echo = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\\' || i + 1 >= text.size()) {
            SendChar(uint8_t(c), echo);
            continue;
        }
        const char next = text[++i];
        if (next == 'e') {
            SendChar(ESC, false);
            echo = false;
        } else if (next == 'x') {
            const int hi = i + 1 < text.size() ? hexDigit(text[i + 1]) : -1;
            const int lo = i + 2 < text.size() ? hexDigit(text[i + 2]) : -1;
            // A malformed "\x" sends '?' and does not skip the digits. In text ending "\x4", the
            // '?' is followed by '4' sent as plain text.
            if (hi < 0 || lo < 0) {
                SendChar('?', echo);
                continue;
            }
            i += 2;
            const uint8_t byte = uint8_t(hi * 16 + lo);
            SendChar(byte, echo);
            if (byte == '\r' && m_buffer.UseNewLineMode())
                SendChar('\n', echo);
        } else {
            SendChar('\\', echo);
            SendChar(uint8_t(next), echo);
        }
    }
}
