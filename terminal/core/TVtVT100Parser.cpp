// VT100/VT52 parser. Control characters act at once even inside a sequence, which then resumes;
// sequence length, argument count and numbers are bounded so that no host input can grow memory
// or wrap a count.
#include "terminal/core/TVtVT100Parser.h"

#include <charconv>
#include <cstring>
#include <optional>

namespace {
constexpr uint8_t ESC = 0x1B;
} // namespace

// Any index outside 0..m_argCount-1, negative ones included, reads as 0, so callers can ask for an
// argument the sequence left out.
int TVtVT100Parser::GetArgument(int index) const {
    return index >= 0 && index < m_argCount ? m_args[index] : 0;
}

// Returns nothing while no command is set. A command fired by a control character returns just
// that byte; any other command returns the kept text, so a control that arrives mid-sequence does
// not report the half-read sequence.
QByteArray TVtVT100Parser::GetSequence() const {
    if (m_command == vcNone)
        return {};
    if (m_controlChar >= 0)
        return QByteArray(1, char(m_controlChar));
    return QByteArray(reinterpret_cast<const char *>(m_text), m_length);
}

// Drops the kept text, the arguments and the command, but leaves m_state, m_savedState and m_vt52
// as they are.
void TVtVT100Parser::Clear() {
    m_length = 0;
    m_argCount = 0;
    m_command = vcNone;
    m_controlChar = -1;
}

// Once kMaxSequence bytes are kept, the byte is refused and the text stays unchanged; the callers
// record the refusal in m_overflow.
bool TVtVT100Parser::append(uint8_t b) {
    if (m_length >= kMaxSequence)
        return false;
    m_text[m_length++] = b;
    return true;
}

// Loads the whole sequence as if its bytes had arrived one at a time, then resolves it through its
// final byte. The fast path and ProcessChar therefore share csi() and produce the same command.
// length must be between 1 and kMaxSequence, because the copy fills m_text directly and the last
// byte is taken as the final.
int TVtVT100Parser::AcceptCsi(const uint8_t *sequence, int length) {
    std::memcpy(m_text, sequence, std::size_t(length));
    m_length = length;
    // An m_overflow left by an abandoned earlier sequence must not cause this one to be ignored.
    m_overflow = false;
    m_argCount = 0;
    m_command = vcNone;
    m_controlChar = -1;
    m_state = Csi;
    return csi(sequence[length - 1]);
}

// Fails at kMaxArguments, and readCsiArgs then rejects the whole sequence; this is what stops a
// long run of semicolons from growing the list.
bool TVtVT100Parser::pushArg(int value) {
    if (m_argCount >= kMaxArguments)
        return false;
    m_args[m_argCount++] = value;
    return true;
}

// Ends the sequence: state Done makes the next ProcessChar start afresh. Every args list passed
// here holds at most two values.
int TVtVT100Parser::command(int code, std::initializer_list<int> args) {
    m_overflow = false;
    m_state = Done;
    m_command = code;
    m_argCount = 0;
    for (int a : args)
        m_args[m_argCount++] = a;
    return vprCommand;
}

// Also ends the sequence, but reports vcNone, so GetArgument and ArgumentCount see nothing left
// over from the abandoned bytes.
int TVtVT100Parser::ignore() {
    m_overflow = false;
    m_state = Done;
    m_command = vcNone;
    m_argCount = 0;
    return vprIgnore;
}

int TVtVT100Parser::ProcessChar(uint8_t b) {
    // The previous byte completed something, so its text and arguments are dropped before this
    // byte is read.
    if (m_state == Done) {
        m_argCount = 0;
        m_length = 0;
        m_command = vcNone;
        m_controlChar = -1;
        m_state = Ground;
    } else if (m_state == Interrupted) {
        m_argCount = 0;
        m_command = vcNone;
        m_controlChar = -1;
        m_state = m_savedState;
    }
    // Checked before the state switch so that controls act at once in every state. DEL (0x7F) is
    // not below 0x20, so it goes to the current state like any other byte.
    if (b < 0x20)
        return control(b);

    switch (m_state) {
    // In ground state each printable byte is its own vcPrint command with a one-byte text. Bytes
    // above '~', DEL included, are reported as vprUpperByte.
    case Ground:
        m_state = Done;
        m_command = vcPrint;
        m_text[0] = b;
        m_length = 1;
        return b > '~' ? vprUpperByte : vprPrintable;
    case Escape:
        append(b);
        return m_vt52 ? vt52Escape(b) : escape(b);
    // Parameter and intermediate bytes are kept until a byte in '@'..'~' ends the sequence.
    // Example: ESC [, then 300 digits, then 'm' keeps 256 bytes and sets m_overflow; the 'm' then
    // calls ignore(), so the text that follows prints normally.
    case Csi:
        // An overlong sequence is swallowed up to its final byte and then ignored.
        if (!append(b))
            m_overflow = true;
        if (b < '@' || b > '~')
            return vprInProgress;
        return m_overflow ? ignore() : csi(b);
    // A line-attribute sequence takes exactly one byte after '#'. '3' and '4' give the same
    // command and differ only in its argument, 0 or 1.
    case EscHash:
        switch (b) {
        case '3':
            return command(vcDoubleHeightLine, {0});
        case '4':
            return command(vcDoubleHeightLine, {1});
        case '5':
            return command(vcSingleWidthLine);
        case '6':
            return command(vcDoubleWidthLine);
        case '8':
            return command(vcScreenAlignment);
        default:
            return ignore();
        }
    case EscG0:
    case EscG1:
        return designate(b);
    // Designators for sets other than G0 and G1 are read up to their final byte (in '0'..'~') and
    // then dropped.
    case OtherDesignator:
        if (b < '0' || b > '~')
            return vprInProgress;
        return ignore();
    // The first byte after ESC Y is the row and the second is the column, each offset by 31: '%'
    // (37) gives 6, so ESC Y % % asks for row 6, column 6. Here b is at least 0x20, so a row read
    // from it is at least 1, and a row of 0 can only mean it has not been read yet.
    case Vt52Address:
        if (m_vt52Row == 0) {
            m_vt52Row = b - 31;
            return vprInProgress;
        }
        return command(vcCursorPosition, {m_vt52Row, b - 31});
    case Done:
    case Interrupted:
        break;
    }
    return ignore();
}

int TVtVT100Parser::control(uint8_t b) {
    // ESC in any state abandons whatever was being read and starts a new sequence, clearing
    // m_overflow and the kept text.
    if (b == ESC) {
        m_overflow = false;
        m_length = 0;
        append(b);
        m_argCount = 0;
        m_command = vcNone;
        m_state = Escape;
        return vprInProgress;
    }
    // Other controls leave the sequence open: the state is parked in m_savedState and the next
    // ProcessChar restores it.
    m_savedState = m_state;
    m_state = Interrupted;
    m_argCount = 0;
    // Records the control byte in m_controlChar, which makes GetSequence report just that byte.
    auto fire = [&](int code, std::initializer_list<int> args = {}) {
        m_command = code;
        for (int a : args)
            m_args[m_argCount++] = a;
        m_controlChar = b;
        return vprCommand;
    };
    switch (b) {
    case 0x05:
        return fire(vcEnquiry);
    case 0x07:
        return fire(vcBell);
    case 0x08:
        return fire(vcBackspace);
    case 0x09:
        return fire(vcHorizontalTab, {1});
    case 0x0A:
        return fire(vcLineFeed);
    case 0x0B:
        return fire(vcVerticalTab, {1});
    case 0x0C:
        return fire(vcEraseInDisplay, {2});
    case 0x0D:
        return fire(vcCarriageReturn);
    case 0x0E:
        return fire(vcShiftOut);
    case 0x0F:
        return fire(vcShiftIn);
    default:
        // An unlisted control reports vprIgnore but still leaves the state Interrupted, so the
        // parked sequence resumes.
        m_command = vcNone;
        return vprIgnore;
    }
}

// Handles the byte after ESC outside VT52 mode. Introducer bytes switch state and return
// vprInProgress; single-byte commands end the sequence.
int TVtVT100Parser::escape(uint8_t b) {
    switch (b) {
    case '#':
        m_state = EscHash;
        return vprInProgress;
    case '(':
        m_state = EscG0;
        return vprInProgress;
    case ')':
        m_state = EscG1;
        return vprInProgress;
    case '*':
    case '+':
    case '-':
    case '.':
    case '/':
        m_state = OtherDesignator;
        return vprInProgress;
    case '[':
        m_state = Csi;
        return vprInProgress;
    // Ends the sequence with no command; unlike ignore(), this reports vprCommand.
    case '1':
    case '2':
        return command(vcNone);
    case '7':
        return command(vcSaveCursor);
    case '8':
        return command(vcRestoreCursor);
    // Uses the same -2 first argument that readCsiArgs gives a '?' marker, so the keypad switch
    // reaches the emulator by the same path as private mode 999.
    case '=':
        return command(vcSetMode, {-2, 999});
    case '>':
        return command(vcResetMode, {-2, 999});
    case 'D':
        return command(vcIndex);
    case 'E':
        return command(vcNextLine);
    case 'H':
        return command(vcSetTabStop);
    case 'M':
        return command(vcReverseIndex);
    case 'Z':
        return command(vcIdentify, {0});
    case 'c':
        return command(vcReset);
    default:
        return ignore();
    }
}

// The VT52 command set, used in place of escape() while m_vt52 is set.
int TVtVT100Parser::vt52Escape(uint8_t b) {
    switch (b) {
    // Leaves VT52 mode and reports it as private mode 2 being set. multiArgCsi enters VT52 mode on
    // private mode 2 being reset, so the two mirror each other.
    case '<':
        m_vt52 = false;
        return command(vcSetMode, {-2, 2});
    case '=':
        return command(vcSetMode, {-2, 999});
    case '>':
        return command(vcResetMode, {-2, 999});
    // Relies on vcCursorUp to vcCursorBackward being consecutive in the order A, B, C, D: 'C'
    // gives vcCursorUp + 2, which is vcCursorForward.
    case 'A':
    case 'B':
    case 'C':
    case 'D':
        return command(vcCursorUp + (b - 'A'), {1});
    case 'F':
        return command(vcShiftOut);
    case 'G':
        return command(vcShiftIn);
    case 'H':
        return command(vcCursorPosition, {1, 1});
    case 'I':
        return command(vcReverseIndex);
    case 'J':
        return command(vcEraseInDisplay, {0});
    case 'K':
        return command(vcEraseInLine, {0});
    case 'Y':
        m_state = Vt52Address;
        m_vt52Row = 0;
        // vcCursorPosition is set now, while the row and column are still to come.
        m_command = vcCursorPosition;
        return vprInProgress;
    case 'Z':
        return command(vcIdentify, {52});
    default:
        return ignore();
    }
}

int TVtVT100Parser::designate(uint8_t b) {
    // The byte is appended before the length test so that the test counts the whole sequence. ESC,
    // '(' or ')', final is 3 bytes; any intermediate byte makes it longer, and it is ignored.
    if (!append(b))
        m_overflow = true;
    if (b < '0' || b > '~')
        return vprInProgress;
    if (m_overflow || m_length != 3)
        return ignore();
    const int g = m_state == EscG0 ? 0 : 1;
    int set;
    // Digit finals are reported as their numeric value; letter sets as their byte value, 'A' as 65
    // and 'B' as 66.
    switch (b) {
    case '0':
        set = 0;
        break;
    case '1':
        set = 1;
        break;
    case '2':
        set = 2;
        break;
    case 'A':
        set = 65;
        break;
    case 'B':
        set = 66;
        break;
    default:
        return ignore();
    }
    return command(vcDesignate, {g, set});
}

// Rejects more than max arguments, pads up to min with def, and turns each empty argument (-1)
// into def; an explicit 0 stays 0. Example: ESC [ ; 5 H reads {-1, 5}, which normalise(2, 2, 1)
// makes {1, 5}. ESC [ H reads {-1}, which becomes {1, 1}.
bool TVtVT100Parser::normalise(int min, int max, int def) {
    if (m_argCount > max)
        return false;
    while (m_argCount < min)
        m_args[m_argCount++] = def;
    for (int i = 0; i < m_argCount; ++i)
        if (m_args[i] == -1)
            m_args[i] = def;
    return true;
}

int TVtVT100Parser::csi(uint8_t final) {
    // One exact six-byte sequence is matched on its whole text and reported as a reset before any
    // argument parsing.
    static const char kConformance[] = "\x1b[61\"p";
    if (m_length == 6 && std::memcmp(m_text, kConformance, 6) == 0)
        return command(vcReset);

    bool privateMarker = false;
    if (!readCsiArgs(privateMarker))
        return ignore();
    // A private marker only belongs to mode settings; elsewhere it would become a row of -2.
    if (privateMarker && final != 'h' && final != 'l')
        return ignore();
    if (const std::optional<int> result = singleArgCsi(final))
        return *result;
    return multiArgCsi(final);
}

// Scanning starts after ESC '[' (index 2). Digits build a number. ';' ends a number and the scan
// goes on; an intermediate or final byte ends the last number and stops the scan. Any other byte
// (':', '<', '=', '>', a later '?', DEL) fails the sequence. Examples: ESC [ 3 DEL ; 3 H fails on
// the DEL. ESC [ - 1 ; 2 H stops at '-' with {-1}, which 'H' then pads to {1, 1}.
bool TVtVT100Parser::readCsiArgs(bool &privateMarker) {
    m_argCount = 0;
    int i = 2;
    privateMarker = false;
    if (m_length > 2 && m_text[2] == '?') {
        pushArg(-2);
        privateMarker = true;
        i = 3;
    }
    int start = i;
    for (; i < m_length; ++i) {
        const uint8_t c = m_text[i];
        if (c >= '0' && c <= '9')
            continue;
        if (c == ';' || (c >= ' ' && c <= '/') || (c >= '@' && c <= '~')) {
            // -1 marks an empty argument, such as one on either side of ";;", for normalise to
            // replace.
            int value = -1;
            if (i > start) {
                const char *first = reinterpret_cast<const char *>(m_text + start);
                const char *last = reinterpret_cast<const char *>(m_text + i);
                // from_chars fails with result_out_of_range for a number too large for int, such
                // as 99999999999, and the sequence is then ignored instead of wrapping.
                const auto [end, ec] = std::from_chars(first, last, value);
                if (ec != std::errc() || end != last)
                    return false;
            }
            if (!pushArg(value))
                return false;
            if (c != ';')
                break;
            start = i + 1;
            continue;
        }
        return false;
    }
    return true;
}

// The commands here take at most one number, so a second argument makes the sequence ignored.
// Counts and moves default to 1; the erase, identify and tab-clear selectors default to 0.
std::optional<int> TVtVT100Parser::singleArgCsi(uint8_t final) {
    int code;
    switch (final) {
    case '@':
        code = vcInsertChars;
        break;
    case 'A':
    case 'B':
    case 'C':
    case 'D':
        code = vcCursorUp + (final - 'A');
        break;
    case 'H':
    case 'f':
        return normalise(2, 2, 1) ? command(vcCursorPosition, {m_args[0], m_args[1]}) : ignore();
    case 'J':
        return normalise(1, 1, 0) ? command(vcEraseInDisplay, {m_args[0]}) : ignore();
    case 'K':
        return normalise(1, 1, 0) ? command(vcEraseInLine, {m_args[0]}) : ignore();
    case 'L':
        code = vcInsertLines;
        break;
    case 'M':
        code = vcDeleteLines;
        break;
    case 'P':
        code = vcDeleteChars;
        break;
    case 'X':
        code = vcEraseChars;
        break;
    case 'c':
        return normalise(1, 1, 0) ? command(vcIdentify, {m_args[0]}) : ignore();
    case 'g':
        return normalise(1, 1, 0) ? command(vcTabClear, {m_args[0]}) : ignore();
    default:
        return std::nullopt;
    }
    return normalise(1, 1, 1) ? command(code, {m_args[0]}) : ignore();
}

// Mode set and reset, scroll region, save and restore, and the confidence test keep their
// arguments unnormalised, so empty entries still reach the emulator as -1.
int TVtVT100Parser::multiArgCsi(uint8_t final) {
    // Multi-argument commands keep their argument list in place.
    auto keep = [&](int c) {
        m_state = Done;
        m_command = c;
        return vprCommand;
    };
    auto many = [&](int c, int min, int max, int def) {
        return normalise(min, max, def) ? keep(c) : ignore();
    };
    switch (final) {
    case 'h':
        return keep(vcSetMode);
    case 'l':
        // Exactly "? 2 l" switches parsing to VT52. The command is still reported, so the emulator
        // sees the mode change too.
        if (m_argCount == 2 && m_args[0] == -2 && m_args[1] == 2)
            m_vt52 = true;
        return keep(vcResetMode);
    case 'm':
        return many(vcRendition, 1, 30000, 0);
    case 'n':
        // 'n' and 'x' take one argument with -1 as the default, so an omitted parameter can still
        // be told apart from an explicit 0.
        return many(vcStatusReport, 1, 1, -1);
    case 'q':
        return many(vcLoadLeds, 1, 30000, 0);
    case 'r':
        return keep(vcScrollRegion);
    case 's':
        return keep(vcSaveCursor);
    case 'u':
        return keep(vcRestoreCursor);
    case 'x':
        return many(vcRequestParameters, 1, 1, -1);
    case 'y':
        return keep(vcConfidenceTest);
    default:
        return ignore();
    }
}
