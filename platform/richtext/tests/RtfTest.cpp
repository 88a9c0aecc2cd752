// RTF reader and writer: round trips, an independent reader (pandoc) as oracle, files written by
// other programs, and the checks that keep non-RTF files out.
#include "platform/richtext/TWpRtf.h"
#include "platform/richtext/tests/ForeignFiles.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextList>
#include <QTextTable>
#include <gtest/gtest.h>

using namespace orva::richtext;

// GoogleTest picks up this overload when it prints a QString, so a failing EXPECT_EQ on text shows
// the text itself, in quotes.
void PrintTo(const QString &s, std::ostream *os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Lets text from pandoc and from the control be compared whatever their spacing: no-break spaces
// become plain spaces, then simplified() folds every run of whitespace, line ends included, into
// one space, so "a\r\n  b" compares as "a b".
QString collapse(QString s) {
    s.replace(QChar(0xA0), u' ');
    return s.simplified();
}

// Test files are found under ORVA_SOURCE_DIR. When the variable is unset or the file cannot be
// opened, the result is empty, and an empty input already fails readRtf(...).ok, as the empty case
// in FindsTheFormatFromTheContent shows.
QByteArray fixture(const char *name) {
    QFile f(qEnvironmentVariable("ORVA_SOURCE_DIR") + "/platform/richtext/tests/data/" + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Pipes RTF into pandoc's standard input and returns its plain-text output. The "<no pandoc>"
// marker comes back only when the process does not start, and the oracle test asserts against
// exactly that marker.
QString pandocPlain(const QByteArray &rtf) {
    QProcess p;
    p.start("pandoc", {"-f", "rtf", "-t", "plain", "--wrap=none"});
    if (!p.waitForStarted(10000))
        return "<no pandoc>";
    p.write(rtf);
    p.closeWriteChannel();
    // The result is not checked: after 30 seconds, whatever pandoc has written so far is returned,
    // and the comparisons then fail on the shortened text.
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Sets one family only; the tests read back fontFamilies() and compare its first entry.
QTextCharFormat fmt(const QString &family, double pt) {
    QTextCharFormat f;
    f.setFontFamilies({family});
    f.setFontPointSize(pt);
    return f;
}

// Takes a fresh id from the document, fills its field-table entry, then inserts the text carrying
// FieldIdProperty. Resetting the cursor's format afterwards means text later inserted without a
// format, as " " in InsertModeKeepsHeaderAndRenumbersClashingFields, is not pulled into the field.
int addField(TWpDocument &doc, QTextCursor &c, const QString &text, bool changeable, int data) {
    const int id = doc.newFieldId();
    doc.fieldTable()[id].changeable = changeable;
    doc.fieldTable()[id].data = data;
    QTextCharFormat f = fmt("Arial", 10);
    f.setProperty(FieldIdProperty, id);
    c.insertText(text, f);
    c.setCharFormat(fmt("Arial", 10));
    return id;
}

// A document with every feature the control writes.
void buildFullDocument(TWpDocument &doc) {
    // These six values must come back unchanged; RtfRoundTrip compares against the same
    // TWpPageSetup literal.
    doc.page = TWpPageSetup{11910, 16845, 0, 0, 0, 0};
    QTextCursor h(doc.header());
    h.insertText("Department of Pathology", fmt("Times New Roman", 14));
    QTextCursor f(doc.footer());
    f.insertText("Page footer", fmt("Arial", 8));

    QTextCursor c(doc.main());
    QTextCharFormat plain = fmt("Arial", 10);
    c.insertText("Plain ", plain);
    QTextCharFormat b = plain;
    b.setFontWeight(QFont::Bold);
    c.insertText("bold ", b);
    QTextCharFormat i = plain;
    i.setFontItalic(true);
    i.setFontUnderline(true);
    c.insertText("italic-under ", i);
    QTextCharFormat s = fmt("Courier New", 12);
    s.setFontStrikeOut(true);
    s.setForeground(QColor(255, 0, 0));
    c.insertText("struck red ", s);
    QTextCharFormat sup = plain;
    sup.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    c.insertText("2", sup);
    QTextCharFormat sub = plain;
    sub.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    c.insertText("x", sub);
    // Contains what the writer has to escape: non-ASCII letters, the RTF syntax characters { } and
    // \, and U+2028, which inside a paragraph becomes a line break rather than a new block.
    c.insertText(QString(" caf\u00e9 \u20ac {braces} back\\slash") + QChar(0x2028) + "after break", plain);

    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    // Margins and indent are given in twips and converted. The round trip expects exactly 1000 and
    // -300 back, so twipsToUnits and unitsToTwips must round-trip whole twips. A negative text
    // indent makes the first line hang left of the rest.
    centred.setLeftMargin(twipsToUnits(1000));
    centred.setRightMargin(twipsToUnits(500));
    centred.setTextIndent(twipsToUnits(-300));
    centred.setTabPositions({QTextOption::Tab(twipsToUnits(1440), QTextOption::LeftTab)});
    c.insertBlock(centred, plain);
    c.insertText("Name:\t", plain);
    addField(doc, c, "Smith", false, 0);
    c.insertText(" and ", plain);
    // A changeable field whose text is one space, with data 20; the round trip checks the flag and
    // the data separately from the text.
    addField(doc, c, " ", true, 20);

    c.insertBlock(QTextBlockFormat(), plain);
    QTextListFormat lf;
    // Upper Roman numbering with a "(" prefix and a ")" suffix, so the second item's label is
    // "(II)", which the round trip checks.
    lf.setStyle(QTextListFormat::ListUpperRoman);
    lf.setNumberPrefix("(");
    lf.setNumberSuffix(")");
    c.createList(lf);
    c.insertText("first item", plain);
    c.insertBlock();
    c.insertText("second item", plain);
    // An empty block format carries no list, so "before table" ends the list instead of becoming a
    // third item.
    c.insertBlock(QTextBlockFormat(), plain);
    c.insertText("before table", plain);
    c.insertBlock(QTextBlockFormat(), plain);

    QTextTableFormat tf;
    tf.setBorder(0);
    tf.setBorderCollapse(true);
    tf.setCellSpacing(0);
    // Fixed column widths with no table border; all visible lines come from the per-cell borders
    // set below.
    tf.setColumnWidthConstraints(
        {QTextLength(QTextLength::FixedLength, 200), QTextLength(QTextLength::FixedLength, 300)});
    QTextTable *t = c.insertTable(2, 2, tf);
    const char *cells[] = {"Stain", "Result", "H&E", "Positive"};
    for (int k = 0; k < 4; ++k) {
        // k / 2 and k % 2 walk (0,0), (0,1), (1,0), (1,1) row by row, matching the order of
        // cells[].
        QTextTableCell cell = t->cellAt(k / 2, k % 2);
        QTextTableCellFormat cf = cell.format().toTableCellFormat();
        // The header row gets a top border of 2, the others 1. The round trip expects
        // unitsToTwips(2) to be 30.
        cf.setTopBorder(k < 2 ? 2 : 1);
        cf.setBottomBorder(1);
        cell.setFormat(cf);
        QTextCursor cc = cell.firstCursorPosition();
        cc.insertText(cells[k], plain);
    }
    // The table's last position plus one is the block after the table frame, so "after table"
    // lands outside the table.
    c.setPosition(t->lastPosition() + 1);
    c.insertText("after table", plain);

    // The backslashes and the space in the network path must survive the writer's escaping;
    // ScansPicturesWithoutLoading reads this path back.
    doc.addPicture({0, "\\\\server\\share\\pic one.png", 2000, 3000, 64, 80, 1, 3, 20, 20, 20, 20});
    doc.addPicture({0, "/local/pic.jpg", 0, 0, 100, 100, 0, 0, 0, 0, 0, 0});
}

} // namespace

// Checks that after one read the writer's output is a fixed point: write, read, write again, then
// compare the two byte strings. The text, header, footer, page, pictures, fields and formats are
// compared too.
TEST(RtfRoundTrip, EveryFeatureGivesIdenticalBytesOnSecondWrite) {
    TWpDocument doc;
    buildFullDocument(doc);
    const QByteArray first = writeRtf(doc);

    TWpDocument back;
    ASSERT_TRUE(readRtf(first, back).ok);
    const QByteArray second = writeRtf(back);
    // Comparing as Latin-1 strings lets PrintTo above show the RTF text when the bytes differ.
    EXPECT_EQ(QString::fromLatin1(first), QString::fromLatin1(second));

    EXPECT_EQ(TWpDocument::plainText(back.main()), TWpDocument::plainText(doc.main()));
    EXPECT_EQ(TWpDocument::plainText(back.header()), "Department of Pathology");
    EXPECT_EQ(TWpDocument::plainText(back.footer()), "Page footer");
    EXPECT_EQ(back.page, (TWpPageSetup{11910, 16845, 0, 0, 0, 0}));
    ASSERT_EQ(back.pictures.size(), 2);
    EXPECT_EQ(back.pictures, doc.pictures);

    // Fields keep id order, text, changeable flag and data.
    const QList<int> ids = back.fieldOrder(back.main());
    ASSERT_EQ(ids, doc.fieldOrder(doc.main()));
    ASSERT_EQ(ids.size(), 2);
    int s, e;
    ASSERT_TRUE(back.fieldRange(back.main(), ids[0], s, e));
    EXPECT_EQ(TWpDocument::plainText(back.main(), s, e), "Smith");
    EXPECT_FALSE(back.fieldTable()[ids[0]].changeable);
    EXPECT_TRUE(back.fieldTable()[ids[1]].changeable);
    EXPECT_EQ(back.fieldTable()[ids[1]].data, 20);

    // Character, paragraph, list and table formats.
    const QTextBlock centred = back.main()->findBlock(TWpDocument::plainText(back.main()).indexOf("Name:"));
    EXPECT_EQ(centred.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(unitsToTwips(centred.blockFormat().leftMargin()), 1000);
    EXPECT_EQ(unitsToTwips(centred.blockFormat().textIndent()), -300);
    const QTextBlock item =
        back.main()->findBlock(TWpDocument::plainText(back.main()).indexOf("second item"));
    ASSERT_NE(item.textList(), nullptr);
    // The second item's label is built from the prefix, the Roman numeral II and the suffix.
    EXPECT_EQ(item.textList()->itemText(item), "(II)");
    QTextCursor tc(back.main());
    tc.setPosition(TWpDocument::plainText(back.main()).indexOf("Positive"));
    QTextTable *t = tc.currentTable();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->rows(), 2);
    EXPECT_EQ(t->columns(), 2);
    // The header row's top border was set to 2 units, which is 30 twips.
    EXPECT_EQ(unitsToTwips(t->cellAt(0, 0).format().toTableCellFormat().topBorder()), 30);
}

// Empty paragraphs at the end must not be dropped or added. The read result is not checked; only
// the block counts are compared.
TEST(RtfRoundTrip, TrailingEmptyParagraphsSurvive) {
    // Each "\n" starts a new block, so these texts give 1, 2, 3, 2 and 1 blocks; the empty text
    // still has its one block.
    for (const QString &text : {QString("a"), QString("a\n"), QString("a\n\n"), QString("\n"), QString()}) {
        TWpDocument doc;
        QTextCursor(doc.main()).insertText(text);
        TWpDocument back;
        readRtf(writeRtf(doc), back);
        EXPECT_EQ(back.main()->blockCount(), doc.main()->blockCount()) << text.toStdString();
    }
}

// pandoc, an independent reader, sees the same main text as the control.
TEST(RtfOracle, PandocReadsTheSameText) {
    TWpDocument doc;
    buildFullDocument(doc);
    // pandoc marks strike-out, super- and subscript in its plain output; plain them here.
    QTextCursor all(doc.main());
    all.select(QTextCursor::Document);
    QTextCharFormat flat;
    flat.setFontStrikeOut(false);
    flat.setVerticalAlignment(QTextCharFormat::AlignNormal);
    // mergeCharFormat changes only the properties set in flat, so fonts, weight and colours stay
    // while strike-out and super- and subscript go.
    all.mergeCharFormat(flat);
    const QString ours = TWpDocument::plainText(doc.main());
    const QString theirs = pandocPlain(writeRtf(doc));
    ASSERT_NE(theirs, "<no pandoc>");
    // Paragraphs, formats, line breaks and fields: everything before the list matches exactly.
    const QString head = ours.left(ours.indexOf("first item"));
    EXPECT_TRUE(collapse(theirs).startsWith(collapse(head))) << theirs.toStdString();
    // Lists and tables: each item and cell, in document order.
    qsizetype at = 0;
    for (const char *piece :
         {"first item", "second item", "before table", "Stain", "Result", "H&E", "Positive", "after table"}) {
        const qsizetype found = theirs.indexOf(piece, at);
        EXPECT_GE(found, 0) << piece;
        at = qMax(at, found);
    }
    // The header lives in its own part, so it must not appear in pandoc's main text.
    EXPECT_FALSE(theirs.contains("Department of Pathology")) << "the header is not main text";
}

TEST(RtfForeign, PandocFileLoadsWithTextFormatsAndTable) {
    const QByteArray rtf = fixture("pandoc.rtf");
    ASSERT_FALSE(rtf.isEmpty());
    TWpDocument doc;
    ASSERT_TRUE(readRtf(rtf, doc).ok);
    const QString text = TWpDocument::plainText(doc.main());
    EXPECT_TRUE(collapse(text).startsWith("Report Hello world and bold text with code."))
        << text.toStdString();
    // charFormat() gives the format of the character before the cursor, so each check sets the
    // position one past the start of the word to test its first letter.
    QTextCursor c(doc.main());
    c.setPosition(text.indexOf("world") + 1);
    EXPECT_TRUE(c.charFormat().fontItalic());
    c.setPosition(text.indexOf("bold") + 1);
    EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold);
    c.setPosition(text.indexOf("code") + 1);
    EXPECT_EQ(c.charFormat().fontFamilies().toStringList().value(0), "Courier");
    // No +1 is needed here: any position inside the table makes currentTable() return it.
    c.setPosition(text.indexOf("140"));
    QTextTable *t = c.currentTable();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->rows(), 3);
    EXPECT_EQ(t->columns(), 2);
    // Cell (2, 1) is the third row's second column; plainText between its first and last positions
    // is the cell's text alone.
    EXPECT_EQ(
        TWpDocument::plainText(doc.main(), t->cellAt(2, 1).firstPosition(), t->cellAt(2, 1).lastPosition()),
        "6.2");
    EXPECT_TRUE(text.endsWith("Final line.")) << text.toStdString();
}

TEST(RtfForeign, WordProcessorStyleFileLoads) {
    TWpDocument doc;
    const TWpRtfLoadResult r = readRtf(fixture("wordstyle.rtf"), doc);
    ASSERT_TRUE(r.ok);
    // The page setup comes back in the load result; this test reads it from there.
    EXPECT_EQ(r.page, (TWpPageSetup{11906, 16838, 1440, 1440, 1440, 1440}));
    EXPECT_EQ(TWpDocument::plainText(doc.header()), "Laboratory header");
    const QString text = TWpDocument::plainText(doc.main());
    // plainText ends each paragraph with "\r", so the expected string lists the first three
    // paragraphs.
    EXPECT_TRUE(
        text.startsWith("Histology Report\rSpecimen: skin ellipse, red note, caf\u00e9 \u20ac100 under gone "
                        "H2O x2\rCentred line\r"))
        << text.toStdString();
    QTextCursor c(doc.main());
    // Position 1 tests the first letter of "Histology Report", the bold 16-point title.
    c.setPosition(1);
    EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(c.charFormat().fontFamilies().toStringList().value(0), "Arial");
    EXPECT_EQ(c.charFormat().fontPointSize(), 16);
    c.setPosition(text.indexOf("red note") + 1);
    EXPECT_EQ(c.charFormat().foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(c.charFormat().fontFamilies().toStringList().value(0), "Times New Roman");
    c.setPosition(text.indexOf("2O") + 1);
    EXPECT_EQ(c.charFormat().verticalAlignment(), QTextCharFormat::AlignSubScript);
    c.setPosition(text.indexOf("Positive") + 1);
    EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold);
    QTextTable *t = c.currentTable();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->rows(), 2);
    EXPECT_EQ(t->columns(), 2);
    EXPECT_EQ(unitsToTwips(t->cellAt(0, 1).format().toTableCellFormat().topBorder()), 30);
    EXPECT_TRUE(text.endsWith("\rEnd of report.")) << text.toStdString();
}

TEST(RtfForeign, ListsKeepTheirNumberingKind) {
    TWpDocument doc;
    ASSERT_TRUE(readRtf(fixture("wordlists.rtf"), doc).ok);
    const QString text = TWpDocument::plainText(doc.main());
    // The item names are plain text; only the cases below say which list each item belongs to.
    EXPECT_EQ(text, "Findings:\rFirst finding\rSub point\rSecond finding\rA bullet\rNo table entry\rDone.");
    const struct {
        const char *item;
        QTextListFormat::Style style;
        int indent;
        const char *number;
    } cases[] = {
        {"First finding", QTextListFormat::ListDecimal, 1, "1."},
        {"Sub point", QTextListFormat::ListLowerAlpha, 2, "a."},
        {"Second finding", QTextListFormat::ListDecimal, 1, "2."},
        {"A bullet", QTextListFormat::ListDisc, 1, ""},
        {"No table entry", QTextListFormat::ListDecimal, 1, "1."},
    };
    // Each item's list must keep its style and its indent level: the sub point sits at level 2
    // under the first finding. "No table entry" starts again at "1.", and the bullet has no number
    // to compare, so an empty expected number skips that check.
    for (const auto &tc : cases) {
        const QTextBlock b = doc.main()->findBlock(text.indexOf(tc.item));
        ASSERT_NE(b.textList(), nullptr) << tc.item;
        EXPECT_EQ(b.textList()->format().style(), tc.style) << tc.item;
        EXPECT_EQ(b.textList()->format().indent(), tc.indent) << tc.item;
        if (*tc.number) {
            EXPECT_EQ(b.textList()->itemText(b), tc.number) << tc.item;
        }
    }
    // The closing paragraph must be outside every list.
    EXPECT_EQ(doc.main()->findBlock(text.indexOf("Done")).textList(), nullptr);
}

// Table shapes: the table is built from all its rows at once, so each way a row can differ from
// the others is checked on the cells it leaves.
TEST(RtfReader, TableShapes) {
    // two defines a two-cell row with a left border 30 twips wide on its first cell only; three
    // defines three cells with no borders. Every case starts with two, so the border checks after
    // the loop hold in each.
    const QByteArray two = R"(\trowd\clbrdrl\brdrw30\cellx1000\cellx2000 )";
    const QByteArray three = R"(\trowd\cellx1000\cellx2000\cellx3000 )";
    const struct {
        const char *name;
        QByteArray rtf;
        int rows, columns;
        QStringList cells; // row by row, "|" after each cell
        QString after;     // the text after the table
    } cases[] = {
        {"rows",
         "{\\rtf1 " + two + R"(\intbl a\cell b\cell\row\intbl c\cell d\cell\row\pard end})",
         2,
         2,
         {"a|b|", "c|d|"},
         "end"},
        {"wider row widens the table",
         "{\\rtf1 " + two + R"(\intbl a\cell b\cell\row)" + three +
             R"(\intbl c\cell d\cell e\cell\row\pard end})",
         2,
         3,
         {"a|b||", "c|d|e|"},
         "end"},
        {"extra cells merge into the last",
         "{\\rtf1 " + two + R"(\intbl a\cell b\cell c\cell\row\pard end})",
         1,
         2,
         {"a|bc|"},
         "end"},
        {"paragraphs in a cell",
         "{\\rtf1 " + two + R"(\intbl x\par y\cell z\cell\row\pard end})",
         1,
         2,
         {"x\ry|z|"},
         "end"},
        {"file ends inside the table", "{\\rtf1 " + two + R"(\intbl a\cell b)", 1, 2, {"a|b|"}, ""},
        {"row without its \row",
         "{\\rtf1 " + two + R"(\intbl a\cell b\cell\pard end})",
         1,
         2,
         {"a|b|"},
         "end"},
    };
    // Each case is read into a fresh document and its first table is compared row by row.
    for (const auto &tc : cases) {
        TWpDocument doc;
        ASSERT_TRUE(readRtf(tc.rtf, doc).ok) << tc.name;
        QTextTable *t = nullptr;
        // t ? t : cast keeps the first table among the root frame's children and ignores later
        // ones.
        for (QTextFrame *f : doc.main()->rootFrame()->childFrames())
            t = t ? t : qobject_cast<QTextTable *>(f);
        ASSERT_NE(t, nullptr) << tc.name;
        EXPECT_EQ(t->rows(), tc.rows) << tc.name;
        EXPECT_EQ(t->columns(), tc.columns) << tc.name;
        QStringList cells;
        for (int r = 0; r < t->rows(); ++r) {
            QString row;
            for (int c = 0; c < t->columns(); ++c) {
                const QTextTableCell cell = t->cellAt(r, c);
                // Every cell adds its text and a "|", so an empty cell shows as a lone "|": a
                // two-cell row in a three-column table gives "a|b||".
                row += TWpDocument::plainText(doc.main(), cell.firstPosition(), cell.lastPosition()) + '|';
            }
            cells.append(row);
        }
        EXPECT_EQ(cells, tc.cells) << tc.name;
        const QString text = TWpDocument::plainText(doc.main());
        // The text after the table starts one past its last position; when the file ends inside
        // the table there is none, so it is "".
        EXPECT_EQ(text.mid(t->lastPosition() + 1), tc.after) << tc.name;
        // The first row's definitions give the column borders; each row keeps its own.
        EXPECT_EQ(unitsToTwips(t->cellAt(0, 0).format().toTableCellFormat().leftBorder()), 30) << tc.name;
        EXPECT_EQ(unitsToTwips(t->cellAt(0, 1).format().toTableCellFormat().leftBorder()), 0) << tc.name;
    }
}

// Reading with a cursor inserts at that cursor. Here the table goes between "A" and "B", and the
// paragraph after it ("x") joins the block that holds "B".
TEST(RtfReader, TableInsertedAtTheCursor) {
    TWpDocument doc;
    QTextCursor c(doc.main());
    c.insertText("AB");
    c.setPosition(1);
    // Passing the cursor selects insert mode; without it, readRtf replaces the document's content.
    readRtf(R"({\rtf1\trowd\cellx1000\cellx2000\intbl 1\cell 2\cell\row\pard x})", doc, &c);
    const QString text = TWpDocument::plainText(doc.main());
    EXPECT_TRUE(text.startsWith("A")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("xB")) << text.toStdString();
    QTextCursor in(doc.main());
    in.setPosition(text.indexOf('2'));
    ASSERT_NE(in.currentTable(), nullptr);
    // The character "2" must sit in the table's second column.
    EXPECT_EQ(in.currentTable()->cellAt(in).column(), 1);
}

// Found by fuzzing: a list paragraph formatted again when a table starts left the list empty,
// and the document deleted it under the reader.
TEST(RtfReader, ListEmptiedByATableIsNotUsedAfterwards) {
    TWpDocument doc;
    // Reading must go on past the emptied list: the text before it and the last line must both be
    // there.
    ASSERT_TRUE(readRtf(fixture("list-reformat.rtf"), doc).ok);
    const QString text = TWpDocument::plainText(doc.main());
    EXPECT_TRUE(text.contains("First finding")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("Final line.")) << text.toStdString();
}

// Each RTF string must read as ok and give exactly the expected main text.
TEST(RtfReader, DecodesEscapesAndCodePagesAndSkipsUnknown) {
    const struct {
        const char *rtf;
        const char16_t *text;
    } cases[] = {
        {R"({\rtf1 caf\'e9 \'80 \'93q\'94})", u"caf\u00e9 \u20ac \u201cq\u201d"},
        {R"({\rtf1\uc1 a\u8364?b\u-3913?c})", u"a\u20acb\uF0B7c"},
        {R"({\rtf1\uc2 a\u8364\'3f\'3fb})", u"a\u20acb"},
        {R"({\rtf1 a{\*\unknowndest secret}b{\unknownword c}d})", u"abcd"},
        {R"({\rtf1 a\{b\}c\\d\tab e\~f})", u"a{b}c\\d\te\u00a0f"},
        {R"({\rtf1 a{\field{\*\fldinst PAGE}{\fldrslt 7}}b})", u"a7b"},
        {R"({\rtf1 a\line b\par c})", u"a\vb\rc"},
        {R"({\rtf1 a\bin3 {}}b})", u"ab"},
        {R"({\rtf1 {{{{{{deep}}}}}} text)", u"deep text"},
        // A font of the Western set keeps its page whatever the document's (as LibreOffice reads it).
        {R"({\rtf1\ansi\ansicpg1251{\fonttbl{\f0\fcharset0 Arial;}{\f1 Arial;}}\f0\'cf\f1\'cf})",
         u"\u00cf\u041f"},
        {R"({\rtf1\mac \'80\'8e})", u"\u00c4\u00e9"},
        {R"({\rtf1\ansi\ansicpg1251 \u1055\'3f\'cf})", u"\u041f\u041f"},
        // The Unicode form wins; its stand-in bytes in a double-byte page are skipped whole.
        {R"({\rtf1\ansi{\fonttbl{\f0\fcharset128 MS;}}\f0\uc2\u26908\'8c\'9fx})", u"\u691cx"},
        // A page this system does not know reads as the default one.
        {R"({\rtf1\ansi\ansicpg99999 \'80})", u"\u20ac"},
        // A lead byte without its second byte is dropped.
        {R"({\rtf1\ansi{\fonttbl{\f0\fcharset128 MS;}}\f0 a\'8c\par b})", u"a\rb"},
    };
    for (const auto &tc : cases) {
        TWpDocument doc;
        ASSERT_TRUE(readRtf(tc.rtf, doc).ok) << tc.rtf;
        EXPECT_EQ(TWpDocument::plainText(doc.main()), QString::fromUtf16(tc.text)) << tc.rtf;
    }
}

// File detection and readRtf must agree: only content detected as RTF reads as ok. A byte-order
// mark and leading whitespace are allowed before "{\rtf", while a cut-off "{\rt" is not RTF.
TEST(RtfReader, FindsTheFormatFromTheContent) {
    const struct {
        QByteArray head;
        TWpFileKind kind;
    } cases[] = {
        {"{\\rtf1\\ansi x}", TWpFileKind::Rtf},
        {"\xEF\xBB\xBF\r\n  {\\rtf1 x}", TWpFileKind::Rtf},
        {QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8), TWpFileKind::BinaryWordProcessor},
        {"PK\x03\x04zip", TWpFileKind::Other},
        {"plain text", TWpFileKind::Other},
        {"", TWpFileKind::Other},
        {"{\\rt", TWpFileKind::Other},
    };
    for (const auto &tc : cases) {
        EXPECT_EQ(detectFileKind(tc.head), tc.kind) << tc.head.toStdString();
        TWpDocument doc;
        EXPECT_EQ(readRtf(tc.head, doc).ok, tc.kind == TWpFileKind::Rtf);
    }
}

// Insert mode leaves the target's header alone and gives an incoming field a new id when its id is
// already taken, keeping the field's changeable flag and data.
TEST(RtfReader, InsertModeKeepsHeaderAndRenumbersClashingFields) {
    TWpDocument source;
    QTextCursor sc(source.main());
    addField(source, sc, "one", false, 5);
    QTextCursor(source.header()).insertText("other header");
    const QByteArray rtf = writeRtf(source);

    TWpDocument doc;
    QTextCursor(doc.header()).insertText("kept header");
    QTextCursor c(doc.main());
    const int existing = addField(doc, c, "mine", true, 0);
    // A fresh document's first field id is 1, and the source document's field was made the same
    // way, so the two ids are sure to clash.
    ASSERT_EQ(existing, 1);
    c.insertText(" ");
    readRtf(rtf, doc, &c);
    EXPECT_EQ(TWpDocument::plainText(doc.header()), "kept header");
    EXPECT_EQ(TWpDocument::plainText(doc.main()), "mine one");
    const QList<int> ids = doc.fieldOrder(doc.main());
    ASSERT_EQ(ids.size(), 2);
    EXPECT_EQ(ids[0], 1);
    EXPECT_NE(ids[1], 1);
    EXPECT_FALSE(doc.fieldTable()[ids[1]].changeable);
    EXPECT_EQ(doc.fieldTable()[ids[1]].data, 5);

    // Replace mode keeps ids, but two fields of one file never share an id.
    TWpDocument replaced;
    QByteArray twice = rtf;
    // Puts a second field group, marked with id 1 like the first, just before the final "}".
    // Within one file the reader must still give it an id of its own.
    twice.insert(twice.lastIndexOf('}'), "{{\\*\\wpfield\\wpfid1\\wpfchg1}{two}}");
    readRtf(twice, replaced);
    const QList<int> rids = replaced.fieldOrder(replaced.main());
    ASSERT_EQ(rids.size(), 2);
    EXPECT_EQ(rids[0], 1);
    EXPECT_NE(rids[1], 1);
}

// scanRtfPictures lists the picture entries straight from the bytes, without building a document;
// for non-RTF input the list is empty.
TEST(RtfReader, ScansPicturesWithoutLoading) {
    TWpDocument doc;
    buildFullDocument(doc);
    const QList<TWpPicture> pics = scanRtfPictures(writeRtf(doc));
    ASSERT_EQ(pics.size(), 2);
    EXPECT_EQ(pics[0].path, "\\\\server\\share\\pic one.png");
    EXPECT_EQ(pics[0].scaleX, 64);
    EXPECT_EQ(pics[0].textFlow, 3);
    EXPECT_TRUE(scanRtfPictures("not rtf").isEmpty());
}

namespace {

// Returns the first \picwgoal value, the picture's intended width in twips, or -1 when there is
// none. The bytes are taken as Latin-1 so that any byte value can be matched.
int goalWidth(const QByteArray &rtf) {
    const QRegularExpressionMatch m =
        QRegularExpression(R"(\\picwgoal(\d+))").match(QString::fromLatin1(rtf));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace

// Pictures in the text of files pandoc makes: read with their pixels and size, shown from the
// document, written back byte for byte, and read again by pandoc from what the writer made.
TEST(RtfForeign, PandocPicturesAreKeptAndWrittenBack) {
    QTemporaryDir dir;
    // The same logo is made as PNG and as JPEG. Since JPEG loses detail, every pixel comparison
    // below is made against the decoded file, not against the drawing.
    ASSERT_TRUE(makeLogo(dir.filePath("logo.png")));
    ASSERT_TRUE(makeLogo(dir.filePath("logo.jpg"), {"-quality", "90"}));
    for (const QString name : {"logo.png", "logo.jpg"}) {
        const QByteArray markdown = "Letterhead\n\n![](" + name.toUtf8() + "){width=2cm}\n\nAfter\n";
        QByteArray rtf;
        // With --resource-path, pandoc finds the logo and embeds it. The {width=2cm} attribute
        // makes pandoc write a \picwgoal, which the reader must take as the picture's width.
        ASSERT_TRUE(runTool("pandoc", {"-f", "markdown", "-t", "rtf", "-s", "--resource-path", dir.path()},
                            &rtf, markdown));
        const int goal = goalWidth(rtf);
        ASSERT_GT(goal, 0) << rtf.left(400).toStdString();
        QFile original(dir.filePath(name));
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        const QByteArray bytes = original.readAll();

        TWpDocument doc;
        const TWpRtfLoadResult r = readRtf(rtf, doc);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.picturesNotKept, 0);
        // A kept picture takes one U+FFFC character in the text, in a paragraph of its own.
        EXPECT_EQ(TWpDocument::plainText(doc.main()), QString("Letterhead\r") + QChar(0xFFFC) + "\rAfter");
        QList<QTextImageFormat> pictures = picturesIn(doc.main());
        ASSERT_EQ(pictures.size(), 1);
        EXPECT_EQ(unitsToTwips(pictures[0].width()), goal);
        EXPECT_EQ(shownPicture(doc.main(), pictures[0]), fileImage(dir.filePath(name))) << name.toStdString();
        ASSERT_NE(doc.embeddedPicture(pictures[0].name()), nullptr);
        // The embedded data must be the file's exact bytes, with nothing decoded and saved again,
        // so that writing it back can give the same bytes.
        EXPECT_EQ(doc.embeddedPicture(pictures[0].name())->data, bytes);

        const QByteArray written = writeRtf(doc);
        EXPECT_EQ(goalWidth(written), goal);
        TWpDocument back;
        ASSERT_TRUE(readRtf(written, back).ok);
        pictures = picturesIn(back.main());
        ASSERT_EQ(pictures.size(), 1);
        EXPECT_EQ(back.embeddedPicture(pictures[0].name())->data, bytes);
        EXPECT_EQ(shownPicture(back.main(), pictures[0]), fileImage(dir.filePath(name)));

        // pandoc finds the same picture in what was written.
        const QString media = dir.filePath("media-" + name);
        ASSERT_TRUE(
            runTool("pandoc", {"-f", "rtf", "-t", "markdown", "--extract-media", media}, nullptr, written));
        QStringList extracted;
        for (QDirIterator it(media, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            extracted.append(it.next());
        ASSERT_EQ(extracted.size(), 1);
        EXPECT_EQ(fileImage(extracted[0]), fileImage(dir.filePath(name)));
    }
}

// Pictures and objects the document cannot hold are counted, never shown as garbage; the
// alternatives other programs write beside a picture they also write as PNG are not counted.
TEST(RtfReader, PicturesItCannotKeepAreCounted) {
    // A 3 x 2 green PNG, used in hex form for \pngblip and as raw bytes for \bin, where the byte
    // count comes from png.size().
    QImage dot(3, 2, QImage::Format_RGB32);
    dot.fill(Qt::green);
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && dot.save(&buffer, "PNG"));
    const QByteArray hex = png.toHex();
    // The character each kept picture leaves in the text.
    const QString pic = QString(QChar(0xFFFC));
    const struct {
        const char *name;
        QByteArray rtf;
        QString text;
        int notKept;
    } cases[] = {
        {"metafile", R"({\rtf1 a{\pict\wmetafile8\picw10\pich10 0102}b})", "ab", 1},
        {"enhanced metafile", R"({\rtf1 a{\pict\emfblip 0102}b})", "ab", 1},
        {"device-independent bitmap", R"({\rtf1 a{\pict\dibitmap0 0102}b})", "ab", 1},
        {"no kind named", "{\\rtf1 a{\\pict " + hex + "}b}", "ab", 1},
        {"broken PNG", R"({\rtf1 a{\pict\pngblip 89504e47}b})", "ab", 1},
        {"embedded object", R"({\rtf1 a{\object\objemb{\*\objdata 0102}{\result{\pict\wmetafile8 01}}}b})",
         "ab", 1},
        {"PNG in hex", "{\\rtf1 a{\\pict\\pngblip\\picw3\\pich2 " + hex + "}b}", "a" + pic + "b", 0},
        {"PNG as binary",
         "{\\rtf1 a{\\pict\\pngblip\\bin" + QByteArray::number(png.size()) + " " + png + "}b}",
         "a" + pic + "b", 0},
        {"PNG with its metafile alternative",
         "{\\rtf1 a{\\*\\shppict{\\pict{\\*\\picprop{\\sp{\\sn x}{\\sv 1}}}\\pngblip " + hex +
             "}}{\\nonshppict{\\pict\\wmetafile8 0102}}b}",
         "a" + pic + "b", 0},
        {"PNG in a table cell", "{\\rtf1\\trowd\\cellx1000\\intbl x{\\pict\\pngblip " + hex + "}\\cell\\row}",
         "x" + pic, 0},
    };
    for (const auto &tc : cases) {
        TWpDocument doc;
        const TWpRtfLoadResult r = readRtf(tc.rtf, doc);
        ASSERT_TRUE(r.ok) << tc.name;
        EXPECT_EQ(r.picturesNotKept, tc.notKept) << tc.name;
        // Paragraph and cell ends are removed, so the table case compares "x" and the picture
        // alone.
        EXPECT_EQ(TWpDocument::plainText(doc.main()).remove(u'\r'), tc.text) << tc.name;
        // Every picture that was kept must show the green pixels of the dot.
        for (const QTextImageFormat &f : picturesIn(doc.main()))
            EXPECT_EQ(shownPicture(doc.main(), f), dot.convertToFormat(QImage::Format_ARGB32)) << tc.name;
    }
}

// Files in code pages, as older word processors write them: pandoc writes the text with Unicode
// escapes, which become the characters' bytes in the code page (iconv encodes them, as escapes and
// as plain bytes by turns); the text reads as pandoc reads the source.
TEST(RtfOracle, CodePagesReadAsPandocReadsTheText) {
    const struct {
        const char *name;
        QString text;
        const char *encoding;
        QByteArray header; // after "\rtf1\ansi"
        QByteArray font;   // the text's font's own words
    } cases[] = {
        {"cp1251 document", QString::fromUtf8("Привет, лаборатория! Ёё №5"), "CP1251", "\\ansicpg1251", ""},
        {"cp1250 font", QString::fromUtf8("Łódź: żółć, Ostrava Příbram"), "CP1250", "\\ansicpg1252",
         "\\fcharset238 "},
        {"cp1251 font page", QString::fromUtf8("Цитология"), "CP1251", "\\ansicpg1252", "\\cpg1251 "},
        {"cp932 font", QString::fromUtf8("検査結果 ﾃｽﾄ"), "CP932", "\\ansicpg1252", "\\fcharset128 "},
    };
    for (const auto &tc : cases) {
        QByteArray rtf, plain;
        ASSERT_TRUE(runTool("pandoc", {"-f", "markdown", "-t", "rtf", "-s"}, &rtf, tc.text.toUtf8()));
        ASSERT_TRUE(
            runTool("pandoc", {"-f", "markdown", "-t", "plain", "--wrap=none"}, &plain, tc.text.toUtf8()));
        const QString pandoc = QString::fromUtf8(plain).trimmed();
        // pandoc's own plain reading of the source must equal the text, so it can serve as the
        // expected result.
        ASSERT_EQ(pandoc, tc.text) << tc.name;
        // One line a character in, one line of its bytes out.
        QStringList characters;
        const QRegularExpression escape(R"(\\u(-?\d+)\?)");
        for (const QRegularExpressionMatch &m : escape.globalMatch(QString::fromLatin1(rtf)))
            characters.append(QChar(char16_t(m.captured(1).toInt())));
        QByteArray encoded;
        ASSERT_TRUE(
            runTool("iconv", {"-f", "UTF-8", "-t", tc.encoding}, &encoded, characters.join('\n').toUtf8()))
            << tc.name;
        const QList<QByteArray> bytes = encoded.split('\n');
        // If an encoded character's bytes contained a newline, the split would give a different
        // count; this assertion catches it.
        ASSERT_EQ(bytes.size(), characters.size()) << tc.name;
        QByteArray paged;
        qsizetype from = 0, index = 0;
        bool asEscape = false;
        for (const QRegularExpressionMatch &m : escape.globalMatch(QString::fromLatin1(rtf))) {
            paged += rtf.mid(from, m.capturedStart() - from);
            for (const char c : bytes.at(index++))
                paged += (asEscape = !asEscape) ? "\\'" + QByteArray(1, c).toHex() : QByteArray(1, c);
            from = m.capturedEnd();
        }
        paged += rtf.mid(from);
        // These replacements add the document's page after \ansi and the font's own words after
        // "{\f0 ". When pandoc's output lacks either string, nothing is replaced.
        paged.replace("{\\rtf1\\ansi", "{\\rtf1\\ansi" + tc.header);
        paged.replace("{\\f0 ", "{\\f0 " + tc.font);
        ASSERT_FALSE(paged.contains("\\u")) << paged.toStdString();
        TWpDocument doc;
        ASSERT_TRUE(readRtf(paged, doc).ok) << tc.name;
        EXPECT_EQ(TWpDocument::plainText(doc.main()), pandoc) << tc.name;
    }
}

TEST(RtfReader, FontNamesAreInTheirFontsCodePage) {
    TWpDocument doc;
    // The font name's bytes must be decoded in the font's own charset.
    readRtf("{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset204 \\'c0\\'f0\\'e8\\'e0\\'eb;}}\\f0 x}", doc);
    QTextCursor c(doc.main());
    c.setPosition(1);
    EXPECT_EQ(c.charFormat().fontFamilies().toStringList().value(0), QString::fromUtf8("Ариал"));
}

// A file cut short loads what it holds and says it is not whole; whole files, ours and other
// programs', are.
TEST(RtfReader, TruncatedFileIsIncomplete) {
    TWpDocument built;
    buildFullDocument(built);
    // Each whole file, two from other programs and one from the writer, must read as complete
    // before it is cut.
    for (const QByteArray &whole : {fixture("pandoc.rtf"), fixture("wordstyle.rtf"), writeRtf(built)}) {
        ASSERT_FALSE(whole.isEmpty());
        TWpDocument doc;
        const TWpRtfLoadResult full = readRtf(whole, doc);
        ASSERT_TRUE(full.ok);
        EXPECT_TRUE(full.complete);
        const QString text = TWpDocument::plainText(doc.main());
        // end is the position of the last "}", so left(end) drops the closing brace and anything
        // after it.
        const qsizetype end = whole.lastIndexOf('}');
        // Cut before the last brace, at half the length, and at just 12 bytes: each must still
        // read as ok but not complete.
        for (const qsizetype cut : {end, end / 2, qsizetype(12)}) {
            TWpDocument part;
            const TWpRtfLoadResult r = readRtf(whole.left(cut), part);
            EXPECT_TRUE(r.ok) << cut;
            EXPECT_FALSE(r.complete) << cut;
        }
        TWpDocument last;
        readRtf(whole.left(end), last);
        // Losing only the closing brace must lose no text.
        EXPECT_EQ(TWpDocument::plainText(last.main()), text) << "all but the closing brace";
    }
    // Groups left open and a \bin that asks for more bytes than remain both leave the file
    // incomplete; built is reused only as a target.
    EXPECT_FALSE(readRtf(R"({\rtf1 {{{{{{deep}}}}}} text)", built).complete);
    EXPECT_FALSE(readRtf(R"({\rtf1 a\bin99 xx})", built).complete);
}
