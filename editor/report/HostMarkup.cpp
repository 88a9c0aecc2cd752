// Host markup conversion. The read side scans the host's bytes for the mark bytes before any text
// is decoded; the write side walks the document's blocks, fragments, lists and tables directly.
#include "editor/report/HostMarkup.h"

#include "common/HostText.h"
#include "editor/report/HostRequests.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

using orva::richtext::FieldIdProperty;
using orva::richtext::TWpDocument;

namespace {

// Every size is held to this range, whether it comes from the font-size argument, a size mark or a
// step. A size mark of 1000 gives 400 and one of 0 gives 1.
constexpr double kMinPoints = 1.0;
constexpr double kMaxPoints = 400.0;
constexpr char kColourMark = char(0xA4);
constexpr char kSizeMark = char(0xA9);
constexpr char kFontMark = char(0xAE);
constexpr char kCaretMark = char(0xAF);
constexpr int kPlaceholderData = 20;
constexpr char kBlankCellMark = char(0xAB);
constexpr char kDownMark = char(0xAC);
constexpr char kNextCellMark = char(0xAD);
// Report markup: '{', '|' and '_' toggle bold, italic and underline, '[' and ']' step the size,
// '~' ends a paragraph and a backtick places a placeholder. The colour, size and font marks
// enclose a value, and the caret mark writes '^'.
const QByteArray kMarks = QByteArray("{|_[]~`") + kColourMark + kSizeMark + kFontMark + kCaretMark;
// Abbreviation markup is the same set without the size steps and the caret mark, plus the three
// table marks.
const QByteArray kAbbreviationMarks =
    QByteArray("{|_~`") + kColourMark + kSizeMark + kFontMark + kBlankCellMark + kDownMark + kNextCellMark;

// Surrounding blanks are ignored. Any sign other than '-', trailing junk or a number beyond qint64
// gives nothing: " 12 " gives 12, while "+12" and "12pt" give nothing.
std::optional<qint64> parseNumber(const QByteArray &text) {
    const QByteArray t = text.trimmed();
    qint64 v = 0;
    const auto r = std::from_chars(t.constData(), t.constData() + t.size(), v);
    if (t.isEmpty() || r.ec != std::errc() || r.ptr != t.constData() + t.size())
        return std::nullopt;
    return v;
}

// Windows colour values are 0x00BBGGRR.
QColor fromWindowsColor(qint64 value) {
    // Only the low 32 bits count. For example, 255 gives pure red and 0xFF0000 gives pure blue.
    const auto v = quint32(value);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

// The running format of an import. Each mark changes a copy, and the copy becomes current only
// after the text before the mark is written.
struct ImportState {
    bool bold = false, italic = false, underline = false;
    QColor colour;
    QString font;
    double size = 10;
};

// Every imported character gets a full format, so nothing is inherited from the text at the
// cursor. Its field id is 0, unlike the new ids that placeholders get.
QTextCharFormat formatOf(const ImportState &s) {
    QTextCharFormat f;
    f.setFontWeight(s.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(s.italic);
    f.setFontUnderline(s.underline);
    f.setForeground(s.colour);
    f.setFontFamilies({s.font});
    f.setFontPointSize(s.size);
    f.setProperty(FieldIdProperty, 0);
    return f;
}

// A piece of text at the cursor: CR LF (from "~") ends a paragraph.
void writePiece(QTextCursor &c, const QByteArray &piece, const QTextCharFormat &f) {
    const QString text = HostText::toUnicode(piece);
    qsizetype from = 0;
    // Each CR LF ends the current block and starts a new one with the same block format; a lone CR
    // or LF stays in the text. Empty runs insert nothing, so "a\r\n\r\nb" gives "a", an empty
    // block and "b".
    for (;;) {
        const qsizetype at = text.indexOf(QLatin1String("\r\n"), from);
        const QString run = text.mid(from, at < 0 ? -1 : at - from);
        if (!run.isEmpty())
            c.insertText(run, f);
        if (at < 0)
            break;
        c.insertBlock(c.blockFormat(), f);
        from = at + 2;
    }
}

// The table marks of abbreviation markup, at the cursor's cell; outside a table, or past its last
// row or cell, nothing happens.
void tableMark(QTextCursor &c, char mark) {
    QTextTable *table = c.currentTable();
    if (!table)
        return;
    // This is the cell under the cursor. For a merged cell it covers the whole span, and its row
    // span and column span steer the moves below.
    const QTextTableCell cell = table->cellAt(c);
    if (!cell.isValid())
        return;
    // The cell's whole content is selected and removed, and the cursor stays in the now empty
    // cell.
    if (mark == kBlankCellMark) {
        c.setPosition(cell.firstCursorPosition().position());
        c.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
        c.removeSelectedText();
        return;
    }
    // Moves start from the cell's last spanned row. With 3 columns, a cell in column 2 with span 1
    // gives 2 + 1 = 3, which is not below 3, so the cursor goes to the next row, column 0.
    int row = cell.row() + cell.rowSpan() - 1;
    int column = cell.column();
    if (mark == kDownMark) {
        ++row;
    } else if (column + cell.columnSpan() < table->columns()) {
        column += cell.columnSpan();
    } else {
        ++row;
        column = 0;
    }
    // Past the last row the cursor stays where it was.
    if (row >= table->rows())
        return;
    c.setPosition(table->cellAt(row, column).firstCursorPosition().position());
}

// A colour, size or font mark's value, up to the same mark closing it, into `next`; the position
// after the closing mark, or `pos` itself when none closes it (the mark is then ignored and the rest
// stays text). An empty or unreadable colour or size goes back to the one the text started with.
qsizetype readValueMark(const QByteArray &markup, qsizetype pos, char mark, ImportState &next,
                        const ImportState &defaults) {
    // The closing mark is searched for from the value's first byte, so two marks in a row give an
    // empty value.
    const qsizetype close = markup.indexOf(mark, pos);
    if (close < 0)
        return pos;
    const QByteArray value = markup.mid(pos, close - pos);
    if (mark == kColourMark) {
        const std::optional<qint64> v = parseNumber(value);
        next.colour = v ? fromWindowsColor(*v) : defaults.colour;
    } else if (mark == kSizeMark) {
        const std::optional<qint64> v = parseNumber(value);
        // "14" sets 14 points and "999" sets 400. "big" or an empty value restores the size the
        // import started with, not the size before the mark.
        next.size = v ? qBound(kMinPoints, double(*v), kMaxPoints) : defaults.size;
    } else {
        next.font = HostText::toUnicode(value);
    }
    return close + 1;
}

// A placeholder field the user fills in: one changeable blank, followed by a plain blank when it ends
// the text.
void insertPlaceholder(TWpDocument &doc, QTextCursor &c, const ImportState &state, bool atEnd) {
    // Each placeholder gets a new field in the document's field table, marked changeable.
    const int id = doc.newFieldId();
    doc.fieldTable()[id].changeable = true;
    doc.fieldTable()[id].data = kPlaceholderData;
    QTextCharFormat f = formatOf(state);
    f.setProperty(FieldIdProperty, id);
    c.insertText(QStringLiteral(" "), f);
    // The trailing plain blank makes the text end in ordinary text with field id 0 rather than in
    // the field's blank.
    if (atEnd)
        c.insertText(QStringLiteral(" "), formatOf(state));
}

} // namespace

int ImportHostMarkup(TWpDocument &doc, QTextCursor &c, const QByteArray &markup, const QByteArray &fontName,
                     const QByteArray &fontSize, MarkupKind kind) {
    // The kind only picks which bytes count as marks; any byte outside the set is plain text.
    const QByteArray &marks = kind == MarkupKind::Abbreviation ? kAbbreviationMarks : kMarks;
    ImportState state;
    state.font = fontName.isEmpty() ? QStringLiteral("Courier New") : HostText::toUnicode(fontName);
    const std::optional<qint64> givenSize = parseNumber(fontSize);
    state.size = givenSize ? qBound(kMinPoints, double(*givenSize), kMaxPoints) : 10.0;
    // The colour starts from the cursor's current character format, so markup without a colour
    // mark keeps the colour of the place where it is inserted.
    state.colour = c.charFormat().foreground().color();
    // Empty or unreadable colour and size marks return to these starting values.
    const ImportState defaults = state;

    // One edit block: the layout and whoever watches the document see one change at the end, not
    // one per piece, which would cost the length of the paragraph each time.
    c.beginEditBlock();
    c.removeSelectedText();
    int firstPlaceholder = -1;
    qsizetype pos = 0;
    const qsizetype n = markup.size();
    // Each pass writes the plain bytes up to the next mark and then acts on that mark. Because pos
    // always moves past the mark, the loop ends.
    while (pos < n) {
        qsizetype at = pos;
        while (at < n && !marks.contains(markup.at(at)))
            ++at;
        QByteArray piece = markup.mid(pos, at - pos);
        // When no mark is left, the rest is written in the current format and the loop ends.
        if (at >= n) {
            writePiece(c, piece, formatOf(state));
            break;
        }
        const char mark = markup.at(at);
        pos = at + 1;
        // Toggles and value marks change only next, so the piece before the mark keeps the old
        // format. For example, "a{b{c" gives plain "a", bold "b" and plain "c".
        ImportState next = state;
        switch (mark) {
        case '{':
            next.bold = !state.bold;
            break;
        case '|':
            next.italic = !state.italic;
            break;
        case '_':
            next.underline = !state.underline;
            break;
        case '[':
        case ']':
            // The size change reaches back to the text before the mark.
            state.size = qBound(kMinPoints, state.size + (mark == '[' ? -1 : 1), kMaxPoints);
            next.size = state.size;
            break;
        case '~':
            piece += "\r\n";
            break;
        case kCaretMark:
            piece += '^';
            break;
        case kBlankCellMark:
        case kDownMark:
        case kNextCellMark:
            // The text before a table mark is written first, in the cell it belongs to. The piece
            // is then empty, so the write below adds nothing.
            writePiece(c, piece, formatOf(state));
            piece.clear();
            tableMark(c, mark);
            break;
        case kColourMark:
        case kSizeMark:
        case kFontMark:
            pos = readValueMark(markup, pos, mark, next, defaults);
            break;
        default:
            break;
        }
        // For '~' the piece carries its CR LF here, and writePiece turns it into a new block in
        // the old format.
        writePiece(c, piece, formatOf(state));
        // A backtick's placeholder follows the text before it. pos >= n tells whether the backtick
        // was the last byte of the markup.
        if (mark == '`') {
            // This records the position of the first placeholder, in front of its blank.
            if (firstPlaceholder < 0)
                firstPlaceholder = c.position();
            insertPlaceholder(doc, c, state, pos >= n);
        }
        state = next;
    }
    c.endEditBlock();
    // The cursor is moved only after the edit block closes. With no placeholder it stays after the
    // inserted text.
    if (firstPlaceholder >= 0)
        c.setPosition(firstPlaceholder);
    return firstPlaceholder;
}

// ---- write direction ----------------------------------------------------------------------------

QByteArray MapReturnChar(char32_t code) {
    // Tab, LF, CR and ASCII 0x20 to 0x7F pass through as one byte. The six Latin-1 signs below get
    // ASCII spellings and everything else becomes '?', so U+00BD gives "1/2" and U+00E9 gives "?".
    if (code == '\t' || code == '\n' || code == '\r' || (code >= 0x20 && code <= 0x7F))
        return QByteArray(1, char(code));
    switch (code) {
    case 0xA3:
        return "#";
    case 0xB1:
        return "+/-";
    case 0xB5:
        return "u";
    case 0xBC:
        return "1/4";
    case 0xBD:
        return "1/2";
    case 0xBE:
        return "3/4";
    default:
        return "?";
    }
}

namespace {

QByteArray mapText(const QString &text) {
    QByteArray out;
    out.reserve(text.size());
    // The loop works on code points, so a character outside the BMP becomes one '?', not two. The
    // line separator U+2028 and the paragraph separator U+2029 both become CR LF.
    for (const char32_t ch : text.toUcs4()) {
        if (ch == 0x2028 || ch == QChar::ParagraphSeparator)
            out += "\r\n";
        else if (ch != QChar::ObjectReplacementCharacter) // a picture has no text to give back
            out += MapReturnChar(ch);
    }
    return out;
}

// A rule: one punctuation character repeated ("-----", "====="). Words of letters or digits are
// text and are split, never shortened.
bool isRuleWord(const QByteArray &w) {
    // The first byte is read as a Latin-1 character for the letter-or-digit check. "-----" and
    // "==" are rules; "-=-" and "ab" are not.
    if (w.isEmpty() || QChar::isLetterOrNumber(uchar(w.at(0))))
        return false;
    return w.count(w.at(0)) == w.size();
}

} // namespace

QByteArray WrapText(const QByteArray &input, int width) {
    QByteArray text = input;
    // All LF bytes are dropped, and paragraphs are then split at each CR.
    text.replace('\n', QByteArray());
    // A width of 0 or 1 puts every byte except CR on a line of its own.
    if (width <= 1) {
        QByteArrayList chars;
        for (char ch : text)
            if (ch != '\r')
                chars.append(QByteArray(1, ch));
        return chars.join("\r\n");
    }
    QByteArrayList lines;
    for (const QByteArray &paragraph : text.split('\r')) {
        QByteArray line;
        // Blanks inside a paragraph are kept (they space table grids and list prefixes); those at
        // its end are not, as each word already brings one.
        QByteArrayList words = paragraph.split(' ');
        while (!words.isEmpty() && words.last().isEmpty())
            words.removeLast();
        for (const QByteArray &word : std::as_const(words)) {
            // A word shorter than the width joins the line, which carries one blank after each
            // word. The line is flushed first when line + word + 1 would pass the width. At width
            // 10, "abc " (4) and "defgh" (5) give 4 + 5 + 1 = 10, so they share the line "abc
            // defgh ".
            if (word.size() < width) {
                if (!line.isEmpty() && line.size() + word.size() + 1 > width) {
                    lines.append(line);
                    line.clear();
                }
                line += word + ' ';
                continue;
            }
            // A word as wide as a line or wider. One of exactly the width fits an empty line and
            // is not cut; a rule of one repeated character is shortened to the width.
            if (word.size() == width || isRuleWord(word)) {
                if (!line.isEmpty())
                    lines.append(line);
                lines.append(word.left(width));
                line.clear();
                continue;
            }
            // A longer word is hyphenated, and room keeps one column for the '-'. At width 10,
            // line "ab " and the word "abcdefghijklmnop": room 6 gives "ab abcdef-", then
            // "ghijklmno-", and "p " starts the next line.
            qsizetype room = width - line.size() - 1;
            // If the line cannot hold even one letter and the '-', it is flushed and the word
            // starts on an empty line.
            if (room < 1) {
                lines.append(line);
                line.clear();
                room = width - 1;
            }
            lines.append(line + word.left(room) + '-');
            line.clear();
            QByteArray rest = word.mid(room);
            while (rest.size() > width - 1) {
                lines.append(rest.left(width - 1) + '-');
                rest = rest.mid(width - 1);
            }
            line = rest + ' ';
        }
        // The last line of each paragraph is kept even when empty, so an empty paragraph becomes
        // an empty line.
        lines.append(line);
    }
    QByteArray out = lines.join("\r\n");
    // Lines keep their trailing blanks; only the line ends at the very end of the text are
    // dropped.
    while (out.endsWith('\r') || out.endsWith('\n'))
        out.chop(1);
    return out;
}

// Negative counts become 0, and every cell starts with a copy of the table's border string.
TConvTable::TConvTable(int rows, int columns, const QByteArray &borders)
    : Rows(qMax(0, rows)), Columns(qMax(0, columns)), Borders(borders), Cells(size_t(Rows * Columns)) {
    for (TConvCell &c : Cells)
        c.Borders = borders;
}

namespace {

constexpr int kGridWidth = 79;
constexpr int kThickBorder = 20; // twips
constexpr int kDefaultTextWidth = 794 * 15;

// Border character sets: 0-8 crossings, 9-11 horizontal lines, 12-14 vertical lines.
char borderChar(int twips, char normal, char thick) {
    // A width of 0 or less gives a blank, up to 20 twips the normal character and above 20 the
    // thick one. So 15 twips gives the normal character and 30 the thick one.
    if (twips <= 0)
        return ' ';
    return twips > kThickBorder ? thick : normal;
}

// By default a column gets an equal share of the text width. The table may instead give it a fixed
// width, converted with TwipsPerUnit, or a percentage of the text width. Text width 9000 with 3
// columns gives 3000 each, and 25% gives 2250.
int columnTwips(const QTextTable *t, int column, int textWidth) {
    const QList<QTextLength> widths = t->format().columnWidthConstraints();
    double w = double(textWidth) / t->columns();
    if (column < widths.size()) {
        const QTextLength &l = widths.at(column);
        if (l.type() == QTextLength::FixedLength)
            w = l.rawValue() * orva::richtext::TwipsPerUnit;
        else if (l.type() == QTextLength::PercentageLength)
            w = l.rawValue() / 100.0 * textWidth;
    }
    return int(std::lround(w));
}

struct CellBorders {
    int top = 0, left = 0, bottom = 0, right = 0;
};

CellBorders bordersOf(const QTextTableCell &cell) {
    const QTextTableCellFormat f = cell.format().toTableCellFormat();
    auto tw = [](double units) { return orva::richtext::unitsToTwips(units); };
    return {tw(f.topBorder()), tw(f.leftBorder()), tw(f.bottomBorder()), tw(f.rightBorder())};
}

// Each column gets a character width and each cell's text is wrapped into it. Between rows, rules
// of '-' or '=' with crossings of '+' or '#' are drawn from the cells' borders.
QByteArray convertTable(const QTextTable *t, const TWpDocument &doc) {
    int textWidth = doc.page.width - doc.page.marginL - doc.page.marginR;
    if (textWidth <= 0)
        textWidth = kDefaultTextWidth; // a letterhead whose margins fill the page
    TConvTable table(t->rows(), t->columns());
    QList<int> widths;
    int sum = 0;
    for (int col = 0; col < table.Columns; ++col) {
        // Twips become characters at 80 per text width, with at least 3. For example, 3000 of 9000
        // twips gives 26.67, which rounds to 27.
        const int chars =
            qMax(3, int(std::lround(double(columnTwips(t, col, textWidth)) / textWidth * 80.0)));
        widths.append(chars);
        sum += chars;
    }
    // Each column takes one border character on its left and the grid takes one more on the right,
    // so 3 columns leave 79 - 4 = 75 for text.
    const int room = kGridWidth - table.Columns - 1;
    // Widths that are too wide shrink in proportion, each to at least 3. For example, 40, 40 and
    // 40 (sum 120) become 25 each.
    if (sum > room && sum > 0)
        for (int &w : widths)
            w = qMax(3, int(double(w) * room / sum));

    QList<QList<CellBorders>> borders(table.Rows, QList<CellBorders>(table.Columns));
    for (int row = 0; row < table.Rows; ++row) {
        for (int col = 0; col < table.Columns; ++col) {
            const QTextTableCell qc = t->cellAt(row, col);
            TConvCell &cell = table.cell(row, col);
            cell.Width = widths.at(col);
            borders[row][col] = bordersOf(qc);
            // The cell's plain text is mapped to host bytes and wrapped to the cell width. The
            // wrapped lines are then split at LF, stripped of CR and trailing blanks, and cut to
            // the width.
            const QString text = TWpDocument::plainText(t->document(), qc.firstPosition(), qc.lastPosition());
            QByteArray wrapped = WrapText(mapText(text), cell.Width);
            for (QByteArray line : wrapped.split('\n')) {
                line.replace('\r', QByteArray());
                while (line.endsWith(' '))
                    line.chop(1);
                cell.Lines.append(line.left(cell.Width));
            }
            const CellBorders &b = borders[row][col];
            // The cell's top and bottom borders choose the horizontal characters, and its left and
            // right borders choose the vertical ones.
            cell.Borders = table.Borders;
            for (int i : {9, 10, 11})
                cell.Borders[i] = borderChar(i == 9 ? b.top : b.bottom, '-', '=');
            cell.Borders[12] = borderChar(b.left, '+', '#');
            cell.Borders[14] = borderChar(b.right, '+', '#');
        }
    }

    QByteArray out;
    auto ruleLine = [&](int row) { // the line above `row` (row == Rows: below the last)
        QByteArray line;
        for (int col = 0; col < table.Columns; ++col) {
            // A horizontal run uses the heavier of the bottom border of the cell above and the top
            // border of the cell below. The crossing also weighs the left borders of both, so one
            // thick border makes it '#'.
            const int above = row > 0 ? borders[row - 1][col].bottom : 0;
            const int below = row < table.Rows ? borders[row][col].top : 0;
            const int h = qMax(above, below);
            const int v =
                qMax(row < table.Rows ? borders[row][col].left : 0, row > 0 ? borders[row - 1][col].left : 0);
            line += borderChar(qMax(h, v), '+', '#');
            line += QByteArray(widths.at(col), borderChar(h, '-', '='));
        }
        // The right end of the rule joins the last column's right borders with its horizontal
        // borders.
        const int last = table.Columns - 1;
        const int edge =
            qMax(row < table.Rows ? borders[row][last].right : 0, row > 0 ? borders[row - 1][last].right : 0);
        const int h =
            qMax(row > 0 ? borders[row - 1][last].bottom : 0, row < table.Rows ? borders[row][last].top : 0);
        line += borderChar(qMax(edge, h), '+', '#');
        return line;
    };
    for (int row = 0; row < table.Rows; ++row) {
        out += ruleLine(row) + "\r\n";
        // A row is as tall as its tallest cell, with at least one line; shorter cells are padded
        // with blank lines.
        qsizetype height = 1;
        for (int col = 0; col < table.Columns; ++col)
            height = qMax(height, table.cell(row, col).Lines.size());
        for (qsizetype l = 0; l < height; ++l) {
            QByteArray line;
            for (int col = 0; col < table.Columns; ++col) {
                const TConvCell &cell = table.cell(row, col);
                // Each cell line starts with the cell's left border character and is padded to the
                // column width. The last cell's right border closes the line.
                line += cell.Borders.at(12);
                line += cell.Lines.value(l).leftJustified(cell.Width, ' ');
            }
            line += table.cell(row, table.Columns - 1).Borders.at(14);
            out += line + "\r\n";
        }
    }
    // The closing rule under the last row is drawn only for a table that has rows and columns.
    if (table.Rows > 0 && table.Columns > 0)
        out += ruleLine(table.Rows) + "\r\n";
    return out;
}

// Letters count in bijective base 26: 1 gives a, 26 gives z, 27 gives aa and 28 gives ab. 0 or
// less gives nothing.
QByteArray letters(int n, bool upper) {
    QByteArray s;
    for (; n > 0; n = (n - 1) / 26)
        s.prepend(char((upper ? 'A' : 'a') + (n - 1) % 26));
    return s;
}

// Roman numerals are built greedily, so 1994 gives m, cm, xc, iv, that is mcmxciv. Appending stops
// once the text reaches 64 characters, and 0 or less gives nothing.
QByteArray roman(int n, bool upper) {
    static const struct {
        int value;
        const char *text;
    } table[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
                 {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
    QByteArray s;
    for (const auto &e : table)
        for (; n >= e.value && s.size() < 64; n -= e.value)
            s += e.text;
    return upper ? s.toUpper() : s;
}

// This builds the host prefix of a list item; a block outside a list gets none.
QByteArray listPrefix(const QTextBlock &block) {
    QTextList *list = block.textList();
    if (!list)
        return {};
    const QTextListFormat f = list->format();
    // Each indent level adds three blanks, less one, so level 1 gives 2 blanks and level 2 gives
    // 5.
    const int level = qMax(1, f.indent());
    const QByteArray indent(3 * level - 1, ' ');
    // Qt's list styles are negative, from disc -1 to upper Roman -8, so negating gives 1 to 8.
    // Disc, circle, square and any non-negative style get the arrow prefix; decimal and unknown
    // styles fall to the plain number.
    const int style = -int(f.style());
    if (style < 4)
        return indent + " ->  ";
    // Item numbers count from 0, so the first item shows 1.
    const int number = list->itemNumber(block) + 1;
    QByteArray text;
    switch (style) {
    case 5:
        text = letters(number, false);
        break;
    case 6:
        text = letters(number, true);
        break;
    case 7:
        text = roman(number, false);
        break;
    case 8:
        text = roman(number, true);
        break;
    default:
        text = QByteArray::number(number);
        break;
    }
    const QByteArray suffix = f.hasProperty(QTextFormat::ListNumberSuffix) ? mapText(f.numberSuffix()) : ".";
    // Prefix, number and suffix are padded to 5 columns, not cut, before the indent. Item 3 of a
    // level 1 decimal list gives "3.   " and then two blanks.
    return (mapText(f.numberPrefix()) + text + suffix).leftJustified(5, ' ') + indent;
}

struct Styles {
    bool underline = false, red = false, italic = false;
};

// Only underline, italic and red are carried into the export; bold and other formats are not
// written.
Styles stylesOf(const QTextCharFormat &f) {
    Styles s;
    s.underline = f.fontUnderline();
    s.italic = f.fontItalic();
    if (f.hasProperty(QTextFormat::ForegroundBrush)) {
        const QColor c = f.foreground().color();
        // Text is red when the red channel passes green and blue together: (200, 50, 50) is red,
        // (128, 0, 128) is not. Text without its own foreground is never red.
        s.red = c.red() > c.green() + c.blue();
    }
    return s;
}

// The exporter walks the document in order and writes host markup. It tracks which styles are open
// in the output, so a mark is written only where a style starts or stops.
class Exporter {
public:
    Exporter(const TWpDocument &doc, const MarkupProgress &progress)
        : m_doc(doc), m_progress(progress), m_total(std::max(0, doc.main()->characterCount() - 1)) {}

    QByteArray run() {
        walk(m_doc.main()->rootFrame());
        closeAll();
        return m_out;
    }

private:
    // A table ends all open styles and is drawn on lines of its own, and other frames are walked
    // in place. Blocks are joined by CR LF after the styles that do not continue are closed.
    void walk(QTextFrame *frame) {
        bool firstBlock = true;
        for (QTextFrame::iterator it = frame->begin(); !it.atEnd(); ++it) {
            if (QTextFrame *child = it.currentFrame()) {
                if (auto *table = qobject_cast<QTextTable *>(child)) {
                    closeAll();
                    if (!m_out.isEmpty() && !m_out.endsWith("\r\n"))
                        m_out += "\r\n";
                    m_out += convertTable(table, m_doc);
                    reached(table->lastPosition() + 1);
                    // The table's grid already ends with CR LF, so the next block adds none in
                    // front of it.
                    firstBlock = true;
                } else {
                    walk(child);
                }
                continue;
            }
            const QTextBlock block = it.currentBlock();
            if (!firstBlock) {
                closeFor(block);
                m_out += "\r\n";
            }
            firstBlock = false;
            m_out += listPrefix(block);
            for (QTextBlock::iterator f = block.begin(); !f.atEnd(); ++f) {
                const QTextFragment frag = f.fragment();
                // Empty fragments neither change styles nor move progress.
                if (!frag.isValid() || frag.text().isEmpty())
                    continue;
                apply(stylesOf(frag.charFormat()));
                m_out += mapText(frag.text());
                reached(frag.position() + frag.length());
            }
            reached(block.position() + block.length());
        }
    }

    // The caller's progress moves once for every 20 characters passed.
    void reached(int position) {
        if (!m_progress)
            return;
        // One call may report several steps. With total 45, reached(45) reports 20 and 40 and
        // leaves the next report at 60; 45 itself is never reported.
        for (position = std::min(position, m_total); m_nextReport <= position; m_nextReport += kProgressStep)
            m_progress(m_nextReport, m_total);
    }

    // A closing mark goes before a line end that was just written, so that it stays on its line.
    void close(char mark) {
        if (m_out.endsWith("\r\n")) {
            m_out.insert(m_out.size() - 2, mark);
            return;
        }
        m_out += mark;
    }

    // Marks toggle on import, so a style closes with the same mark that opened it; red uses '{',
    // the mark that import reads as bold. Closes come before opens, so a change from italic to
    // underline writes '|' and then '_'.
    void apply(const Styles &s) {
        if (m_open.italic && !s.italic)
            close('|');
        if (m_open.underline && !s.underline)
            close('_');
        if (m_open.red && !s.red)
            close('{');
        if (!m_open.underline && s.underline)
            m_out += '_';
        if (!m_open.red && s.red)
            m_out += '{';
        if (!m_open.italic && s.italic)
            m_out += '|';
        m_open = s;
    }

    void closeAll() { apply(Styles{}); }

    // Styles that do not go on into the next paragraph are closed before its line end.
    void closeFor(const QTextBlock &next) {
        Styles s;
        for (QTextBlock::iterator f = next.begin(); !f.atEnd(); ++f) {
            if (f.fragment().isValid() && !f.fragment().text().isEmpty()) {
                s = stylesOf(f.fragment().charFormat());
                break;
            }
        }
        // Only styles that are open now and also present at the start of the next block stay open.
        // The rest close before the line end, and new ones open at the next fragment. An empty
        // next block closes them all.
        s.underline = s.underline && m_open.underline;
        s.red = s.red && m_open.red;
        s.italic = s.italic && m_open.italic;
        apply(s);
    }

    static constexpr int kProgressStep = 20;
    const TWpDocument &m_doc;
    const MarkupProgress &m_progress;
    const int m_total;
    // The first report comes after 20 characters, not at 0.
    int m_nextReport = kProgressStep;
    QByteArray m_out;
    Styles m_open;
};

} // namespace

QByteArray ExportHostMarkup(const TWpDocument &doc, const QByteArrayList &typedEntries,
                            const MarkupProgress &progress) {
    QByteArray text = Exporter(doc, progress).run();
    // Blanks, CR and LF at both ends of the exported text are dropped before it is wrapped.
    auto isSpace = [](char ch) { return ch == ' ' || ch == '\r' || ch == '\n'; };
    qsizetype from = 0, to = text.size();
    while (from < to && isSpace(text.at(from)))
        ++from;
    while (to > from && isSpace(text.at(to - 1)))
        --to;
    QByteArray out = WrapText(text.mid(from, to - from) + ' ', 80);
    if (typedEntries.isEmpty())
        return out;
    // The names are the host's: a control byte in one would end the upload's text early.
    QByteArrayList names;
    for (const QByteArray &name : typedEntries)
        names.append(WithoutControls(name));
    // The header line comes before the wrapped text and is not itself wrapped.
    return "KX_AUDIOTYPED;" + names.join(';') + "\r\n" + out;
}
