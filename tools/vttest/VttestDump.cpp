// The two dumpers. The emulator runs behind a fake terminal like the main window's (24 rows, 80
// columns, 500 rows in all, upper ASCII displayed, no local echo) that applies column changes by
// resizing the buffer; libvterm runs at 24x80 with 8-bit input.
#include "tools/vttest/VttestDump.h"

#include "terminal/core/TVtGlyphCodePage.h"
#include "terminal/core/TVtVT100Emulator.h"

#include <vterm.h>

namespace {
// The fake terminal the emulator talks to. It turns column mode changes into a new buffer width
// and collects the emulator's answers into the caller's array, dropping them when that array is
// null.
class DumpHost : public TVtTerminalHost {
public:
    DumpHost(TVtTerminalEmulator &emulator, QByteArray *replies) : m_emulator(emulator), m_replies(replies) {}
    // Resizing the buffer keeps text written out to column 132 on its own row, where
    // dumpOrvaScreen reports the columns past 80 as EXTRA.
    void ColumnModeChanged(int columns) override { m_emulator.Buffer().tbSetColCount(columns); }
    void WriteToHost(const QByteArray &bytes) override {
        if (m_replies)
            *m_replies += bytes;
    }

private:
    TVtTerminalEmulator &m_emulator;
    QByteArray *m_replies;
};

// libvterm's output callback: `user` is the replies array that DumpVterm registered, so each
// answer is appended to it in order.
void collectVtermOutput(const char *bytes, std::size_t length, void *user) {
    *static_cast<QByteArray *>(user) += QByteArray(bytes, qsizetype(length));
}

// The mask is built from four bits, so it runs 0..15 and becomes one hex digit, with "." in place
// of "0". For example, bold with reverse is 1|8 = 9, giving '9', and underline, blink and reverse
// give 14, which is 'e'.
QChar attrMark(int mask) {
    return mask == 0 ? QChar('.') : QChar("0123456789abcdef"[mask]);
}

// Buffer rows are counted from 1 here, while libvterm's are counted from 0.
QStringList dumpOrvaScreen(const TVtVT100Emulator &emulator) {
    const TVtTerminalBuffer &b = emulator.Buffer();
    QStringList lines;
    for (int row = 1; row <= kDumpRows; ++row) {
        const TVtCell *cells = b.GetRow(row);
        QString glyphs, attrs, extra;
        for (int col = 0; col < b.ColCount(); ++col) {
            QByteArray font;
            uint8_t glyph = 0;
            // Each cell goes through the emulator's character set mapping to a font and a byte,
            // then to Unicode, so that line drawing compares with libvterm's Unicode cells.
            emulator.CharSetMapping().Map(CharSetName(cells[col].CharSet), cells[col].Char, font, glyph);
            const QString text = GlyphsToUnicode(font, QByteArray(1, char(glyph)));
            if (col >= kDumpCols) {
                extra += text;
                continue;
            }
            glyphs += text;
            // The painter draws reverse-screen mode as reverse video, which is what the reference stores.
            const uint8_t a = cells[col].Attrs ^ (emulator.ReverseScreen() ? vtaReverse : 0);
            attrs += attrMark(((a & vtaBold) ? 1 : 0) | ((a & vtaUnderline) ? 2 : 0) |
                              ((a & vtaBlink) ? 4 : 0) | ((a & vtaReverse) ? 8 : 0));
        }
        // A buffer narrower than 80 columns is padded with blanks and "." marks, which keeps every
        // row the same width.
        while (glyphs.size() < kDumpCols) {
            glyphs += ' ';
            attrs += '.';
        }
        static const char lineMarks[] = "STBW";
        // The low two bits of the line attribute index "STBW": 0 gives S, 1 gives T, 2 gives B and
        // 3 gives W.
        QString line = glyphs + ' ' + attrs + ' ' + QChar(lineMarks[b.GetLineAttr(row) & 3]);
        // Only non-blank overflow is appended, so the blank columns of a widened buffer leave the
        // row equal.
        if (!extra.trimmed().isEmpty())
            line += " EXTRA:" + extra;
        lines << line;
    }
    lines << QStringLiteral("cursor %1,%2").arg(b.CursorScreenRow()).arg(b.GetCursorCol());
    return lines;
}

QStringList dumpVtermScreen(VTerm *vt) {
    VTermScreen *screen = vterm_obtain_screen(vt);
    VTermState *state = vterm_obtain_state(vt);
    QStringList lines;
    for (int row = 0; row < kDumpRows; ++row) {
        QString glyphs, attrs;
        for (int col = 0; col < kDumpCols; ++col) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen, VTermPos{row, col}, &cell);
            const uint32_t c = cell.chars[0];
            // An empty cell holds 0 and is shown as a space; only the cell's first code point is
            // compared.
            glyphs += c == 0 ? QString(' ') : QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1);
            attrs += attrMark((cell.attrs.bold ? 1 : 0) | (cell.attrs.underline ? 2 : 0) |
                              (cell.attrs.blink ? 4 : 0) | (cell.attrs.reverse ? 8 : 0));
        }
        const VTermLineInfo *info = vterm_state_get_lineinfo(state, row);
        QChar mark('S');
        if (info->doubleheight == 1)
            mark = 'T';
        else if (info->doubleheight == 2)
            mark = 'B';
        else if (info->doublewidth)
            mark = 'W';
        lines << glyphs + ' ' + attrs + ' ' + mark;
    }
    VTermPos pos;
    vterm_state_get_cursorpos(state, &pos);
    // libvterm counts the cursor from 0, so adding 1 matches the emulator's line.
    lines << QStringLiteral("cursor %1,%2").arg(pos.row + 1).arg(pos.col + 1);
    return lines;
}
} // namespace

// One emulator takes every screen in turn, so state such as modes and the cursor carries from page
// to page.
QList<QStringList> DumpOrva(const QList<QByteArray> &screens, QByteArray *replies) {
    TVtVT100Emulator emulator;
    DumpHost host(emulator, replies);
    emulator.SetTerminal(&host);
    emulator.DisplayUpperASCII = true;
    emulator.Buffer().tbSetSVRowCount(500);
    QList<QStringList> dumps;
    for (const QByteArray &screen : screens) {
        emulator.ProcessBlock(screen);
        dumps << dumpOrvaScreen(emulator);
    }
    return dumps;
}

QList<QStringList> DumpVterm(const QList<QByteArray> &screens, QByteArray *replies) {
    VTerm *vt = vterm_new(kDumpRows, kDumpCols);
    // Input is read as single bytes, not UTF-8, in line with the emulator's upper ASCII display.
    vterm_set_utf8(vt, 0);
    if (replies)
        vterm_output_set_callback(vt, collectVtermOutput, replies);
    VTermScreen *screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    QList<QStringList> dumps;
    for (const QByteArray &bytes : screens) {
        vterm_input_write(vt, bytes.constData(), std::size_t(bytes.size()));
        // Pending damage is flushed so that the cells read next hold everything written so far.
        vterm_screen_flush_damage(screen);
        dumps << dumpVtermScreen(vt);
    }
    vterm_free(vt);
    return dumps;
}
