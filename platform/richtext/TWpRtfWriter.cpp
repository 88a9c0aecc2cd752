// RTF writer: one group per run of equal formatting, so the output is stable and diffs well.
#include "platform/richtext/TWpRtf.h"

#include <QBuffer>
#include <QImageReader>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

namespace orva::richtext {
namespace {

QByteArray num(qint64 v) {
    return QByteArray::number(v);
}
int twips(double units) {
    return unitsToTwips(units);
}

// Uses the format's first family name when there is one and it is not empty, and otherwise the
// document's default family, so every run names a font in the table.
QString familyOf(const QTextCharFormat &f, const QTextDocument *doc) {
    const QStringList families = f.fontFamilies().toStringList();
    if (!families.isEmpty() && !families.first().isEmpty())
        return families.first();
    return doc->defaultFont().family();
}

// RTF's \fs counts half points, so 10.5 pt gives 21 and 12 pt gives 24. A size that would round
// below 1, such as 0.2 pt, is written as 1.
int halfPointsOf(const QTextCharFormat &f, const QTextDocument *doc) {
    const double pt =
        f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize() : doc->defaultFont().pointSizeF();
    return qMax(1, qRound(pt * 2));
}

void appendText(QByteArray &out, QStringView text) {
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // Backslash and braces are RTF syntax, so each gets a backslash in front.
        if (u == u'\\' || u == u'{' || u == u'}') {
            out += '\\';
            out += char(u);
        } else if (u == u'\t') {
            out += "\\tab ";
        } else if (u == 0x2028 || u == u'\n' || u == u'\v') {
            // A line break inside the paragraph. Paragraph ends are written by the callers as
            // \par, which is why U+2029 is dropped below.
            out += "\\line ";
        } else if (u == 0xA0) {
            out += "\\~";
        } else if (u == QChar::ObjectReplacementCharacter || u == 0xFDD0 || u == 0xFDD1 || u == 0x2029) {
            continue; // inline objects and structure marks are not text
        } else if (u >= 0x20 && u < 0x80) {
            out += char(u);
        } else if (u >= 0xA0 && u <= 0xFF) {
            static const char hex[] = "0123456789abcdef";
            out += "\\'";
            out += hex[u >> 4];
            out += hex[u & 15];
        } else if (u < 0x20) {
            continue;
        } else {
            out += "\\u" + num(qint16(u)) +
                   " ?"; // a space before the fallback: some readers skip too much without
        }
    }
}

// Holds the font, colour and list tables for one output file. writeRtf makes a fresh Writer for
// each call, so these tables never carry over between files.
class Writer {
public:
    explicit Writer(const TWpDocument &doc) : m_doc(doc) {}

    // The body is built first because the font and colour tables fill up while the parts are
    // written. They are complete only when the header in front of the body is assembled.
    QByteArray run() {
        QByteArray body;
        const TWpPageSetup &p = m_doc.page;
        body += "\\paperw" + num(p.width) + "\\paperh" + num(p.height) + "\\margl" + num(p.marginL) +
                "\\margr" + num(p.marginR) + "\\margt" + num(p.marginT) + "\\margb" + num(p.marginB) + "\n";
        for (const TWpPicture &pic : m_doc.pictures)
            body += pictureGroup(pic);
        // An empty header or footer writes no group at all.
        if (!m_doc.header()->isEmpty())
            body += "{\\header\n" + part(m_doc.header()) + "}\n";
        if (!m_doc.footer()->isEmpty())
            body += "{\\footer\n" + part(m_doc.footer()) + "}\n";
        body += part(m_doc.main());

        // \deff0 makes font 0, the first font used, the default.
        QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
        for (int i = 0; i < m_fonts.size(); ++i) {
            out += "{\\f" + num(i) + "\\fnil ";
            appendText(out, m_fonts.at(i));
            out += ";}";
        }
        // Colour entry 0 is left empty (the leading semicolon) as the reader's automatic colour,
        // which is why colorIndex counts from 1.
        out += "}\n{\\colortbl;";
        for (QRgb c : m_colors)
            out += "\\red" + num(qRed(c)) + "\\green" + num(qGreen(c)) + "\\blue" + num(qBlue(c)) + ';';
        out += "}\n";
        return out + body + "}\n";
    }

private:
    // Fonts and colours are numbered in order of first use while the parts are written.
    int fontIndex(const QString &family) {
        // A family already in the list keeps its number. Numbers start at 0, matching \f0 and
        // \deff0.
        int i = m_fonts.indexOf(family);
        if (i < 0) {
            m_fonts.append(family);
            i = int(m_fonts.size()) - 1;
        }
        return i;
    }
    // The first colour used gets 1 and the next new one gets 2. A repeat of the first colour gets
    // 1 again.
    int colorIndex(QRgb rgb) {
        int i = m_colors.indexOf(rgb);
        if (i < 0) {
            m_colors.append(rgb);
            i = int(m_colors.size()) - 1;
        }
        return i + 1;
    }

    // Floating pictures go into an ignorable destination (\*), so readers that do not know
    // \wppicture skip the whole group. The file path follows the control words after a space.
    static QByteArray pictureGroup(const TWpPicture &p) {
        QByteArray out = "{\\*\\wppicture\\wpobjid" + num(p.id) + "\\wpposx" + num(p.posX) + "\\wpposy" +
                         num(p.posY) + "\\wpscalex" + num(p.scaleX) + "\\wpscaley" + num(p.scaleY) +
                         "\\wpobjmode" + num(p.objectMode) + "\\wptextflow" + num(p.textFlow) + "\\wpdistl" +
                         num(p.distL) + "\\wpdistt" + num(p.distT) + "\\wpdistr" + num(p.distR) +
                         "\\wpdistb" + num(p.distB) + ' ';
        appendText(out, p.path);
        return out + "}\n";
    }

    // A picture in the text, written from the bytes it was read from.
    QByteArray embeddedGroup(const QTextImageFormat &f) const {
        // A picture whose name has no embedded data writes nothing and is left out of the output.
        const TWpEmbeddedPicture *picture = m_doc.embeddedPicture(f.name());
        if (!picture)
            return {};
        // QBuffer reads from a local copy of the bytes, and QImageReader supplies the pixel size
        // for \picw and \pich.
        QByteArray data = picture->data;
        QBuffer buffer(&data);
        const QSize pixels = QImageReader(&buffer, picture->jpeg ? "JPEG" : "PNG").size();
        // The goal size comes from the format's width and height when they are set, and otherwise
        // from the pixel size. It is written in twips.
        const double width = f.width() > 0 ? f.width() : pixels.width();
        const double height = f.height() > 0 ? f.height() : pixels.height();
        QByteArray out = QByteArray("{\\pict") + (picture->jpeg ? "\\jpegblip" : "\\pngblip") + "\\picw" +
                         num(pixels.width()) + "\\pich" + num(pixels.height()) + "\\picwgoal" +
                         num(twips(width)) + "\\pichgoal" + num(twips(height)) + '\n';
        // The bytes are written as hex lines of 128 characters, which is 64 bytes of image per
        // line.
        const QByteArray hex = data.toHex();
        for (qsizetype i = 0; i < hex.size(); i += 128)
            out += hex.mid(i, 128) + '\n';
        return out + '}';
    }

    // Every run writes its font and size in full, so each group stands alone and does not depend
    // on the runs before it.
    QByteArray charProps(const QTextCharFormat &f, const QTextDocument *doc) {
        QByteArray out = "\\f" + num(fontIndex(familyOf(f, doc))) + "\\fs" + num(halfPointsOf(f, doc));
        // Weights from DemiBold up count as bold, the same threshold FontBold() uses in the
        // control.
        if (f.fontWeight() >= QFont::DemiBold)
            out += "\\b";
        if (f.fontItalic())
            out += "\\i";
        if (f.fontUnderline())
            out += "\\ul";
        if (f.fontStrikeOut())
            out += "\\strike";
        if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript)
            out += "\\super";
        else if (f.verticalAlignment() == QTextCharFormat::AlignSubScript)
            out += "\\sub";
        // A colour is written only for an explicit foreground brush that is not NoBrush. Alpha is
        // masked off, so colours that differ only in alpha share one table entry.
        if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
            out += "\\cf" + num(colorIndex(f.foreground().color().rgb() & 0xFFFFFF));
        return out;
    }

    QByteArray paraProps(const QTextBlock &block, bool inTable) {
        const QTextBlockFormat f = block.blockFormat();
        // \pard resets the paragraph properties, so no setting carries over from the paragraph
        // before.
        QByteArray out = "\\pard";
        if (inTable)
            out += "\\intbl";
        // Only the horizontal bits are tested. Anything without centre, right or justify is
        // written as \ql.
        const Qt::Alignment a = f.alignment() & Qt::AlignHorizontal_Mask;
        if (a & Qt::AlignHCenter)
            out += "\\qc";
        else if (a & Qt::AlignRight)
            out += "\\qr";
        else if (a & Qt::AlignJustify)
            out += "\\qj";
        else
            out += "\\ql";
        if (f.leftMargin() != 0)
            out += "\\li" + num(twips(f.leftMargin()));
        if (f.rightMargin() != 0)
            out += "\\ri" + num(twips(f.rightMargin()));
        if (f.textIndent() != 0)
            out += "\\fi" + num(twips(f.textIndent()));
        for (const QTextOption::Tab &t : f.tabPositions())
            out += "\\tx" + num(twips(t.position));
        if (QTextList *list = block.textList()) {
            const QTextListFormat lf = list->format();
            // operator[] inserts 0 for a list not seen yet, and that list then takes the map's
            // size as its id. Lists are therefore numbered 1, 2, 3 in the order first met across
            // the header, footer and main text.
            int &id = m_listIds[list];
            if (id == 0)
                id = int(m_listIds.size());
            // Qt's list styles are negative (ListDisc is -1, ListDecimal is -4), so the negation
            // writes positive numbers.
            out += "{\\*\\wplist\\wplistid" + num(id) + "\\wpliststyle" + num(-int(lf.style())) +
                   "\\wplistlevel" + num(lf.indent());
            if (!lf.numberPrefix().isEmpty()) {
                out += "{\\*\\wplistprefix ";
                appendText(out, lf.numberPrefix());
                out += '}';
            }
            if (!lf.numberSuffix().isEmpty()) {
                out += "{\\*\\wplistsuffix ";
                appendText(out, lf.numberSuffix());
                out += '}';
            }
            // \listtext carries the item's visible label and a tab, for readers that ignore the
            // \wplist group.
            out += "}{\\listtext ";
            appendText(out, list->itemText(block));
            out += "\\tab}";
        }
        // A trailing space ends the last control word, so text that starts with a letter is not
        // read as part of it: \ql followed by Hello would otherwise become \qlHello. After a
        // closing brace no space is needed.
        return out.endsWith('}') ? out : out + ' ';
    }

    QByteArray runs(const QTextBlock &block, const QTextDocument *doc) {
        QByteArray out;
        // The id of the field group now open, or 0 when none is open. Consecutive fragments with
        // the same id share one group.
        int openField = 0;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const QTextCharFormat f = frag.charFormat();
            const int field = f.intProperty(FieldIdProperty);
            // On a change of id, the open field group is closed first. A new one is then opened,
            // its \wpfield destination holding id, changeable flag and data; an id missing from
            // the table writes a default-constructed TWpFieldInfo.
            if (field != openField) {
                if (openField)
                    out += '}';
                if (field) {
                    const TWpFieldInfo info = m_doc.fieldTable().value(field);
                    out += "{{\\*\\wpfield\\wpfid" + num(field) + "\\wpfchg" + num(info.changeable ? 1 : 0) +
                           "\\wpfdata" + num(info.data) + '}';
                }
                openField = field;
            }
            if (f.isImageFormat()) {
                // Equal pictures side by side make one fragment: one group for each.
                const QByteArray picture = embeddedGroup(f.toImageFormat());
                for (qsizetype i = 0; i < frag.length(); ++i)
                    out += picture;
                continue;
            }
            out += '{' + charProps(f, doc) + ' ';
            appendText(out, frag.text());
            out += '}';
        }
        // The end of the block closes any open field, so a field group never spans a \par.
        if (openField)
            out += '}';
        return out;
    }

    // Paragraphs are joined by \par; a trailing empty paragraph gets one more so it survives
    // the reader dropping the final \par of a cell or document.
    // Before a table (`terminated`) every paragraph ends with \par, as the table ends the last one.
    QByteArray paragraphs(const QList<QTextBlock> &blocks, const QTextDocument *doc, bool inTable,
                          bool terminated = false) {
        QByteArray out;
        for (int i = 0; i < blocks.size(); ++i) {
            out += paraProps(blocks.at(i), inTable) + runs(blocks.at(i), doc);
            if (terminated || i + 1 < blocks.size())
                out += "\\par\n";
        }
        // Example: the blocks "Text" and an empty one give Text\par, then the empty paragraph,
        // then one more \par. An empty paragraph has block length 1, its separator alone.
        if (!terminated && blocks.size() > 1 && blocks.last().length() <= 1)
            out += "\\par\n";
        return out;
    }

    QByteArray table(QTextTable *t, const QTextDocument *doc) {
        QByteArray out;
        const QTextTableFormat tf = t->format();
        const QList<QTextLength> widths = tf.columnWidthConstraints();
        // The text width is kept at 1 or more, so column shares are never zero or negative.
        const double fullWidth = qMax(1.0, doc->textWidth());
        for (int r = 0; r < t->rows(); ++r) {
            // RTF needs the row definition repeated for every row. Cell padding becomes \trgaph.
            out += "\\trowd\\trgaph" + num(twips(tf.cellPadding()));
            int right = 0;
            for (int c = 0; c < t->columns(); ++c) {
                const QTextTableCellFormat cf = t->cellAt(r, c).format().toTableCellFormat();
                const struct {
                    const char *word;
                    double width;
                } sides[] = {{"\\clbrdrt", cf.topBorder()},
                             {"\\clbrdrl", cf.leftBorder()},
                             {"\\clbrdrb", cf.bottomBorder()},
                             {"\\clbrdrr", cf.rightBorder()}};
                for (const auto &s : sides)
                    if (s.width > 0)
                        out += QByteArray(s.word) + "\\brdrs\\brdrw" + num(twips(s.width));
                // Each column's width is an equal share of the text width, a fixed constraint as
                // it stands, or a percentage of the text width.
                double w = fullWidth / t->columns();
                if (c < widths.size() && widths.at(c).type() == QTextLength::FixedLength)
                    w = widths.at(c).rawValue();
                else if (c < widths.size() && widths.at(c).type() == QTextLength::PercentageLength)
                    w = fullWidth * widths.at(c).rawValue() / 100.0;
                // \cellx takes each cell's right edge, so the widths accumulate: cells of 3000 and
                // 2000 twips give \cellx3000 and \cellx5000.
                right += twips(w);
                out += "\\cellx" + num(right);
            }
            out += '\n';
            for (int c = 0; c < t->columns(); ++c) {
                const QTextTableCell cell = t->cellAt(r, c);
                QList<QTextBlock> blocks;
                // A cell's paragraphs run from the block at its first cursor position through
                // every block that starts at or before its last cursor position.
                for (QTextBlock b = cell.firstCursorPosition().block();
                     b.isValid() && b.position() <= cell.lastCursorPosition().position(); b = b.next())
                    blocks.append(b);
                // Not terminated, because \cell closes the cell's last paragraph.
                out += paragraphs(blocks, doc, true) + "\\cell\n";
            }
            out += "\\row\n";
        }
        return out;
    }

    QByteArray part(QTextDocument *doc) {
        QByteArray out;
        QList<QTextBlock> pending;
        // The root frame's iterator returns each direct child frame as one step and does not enter
        // it, so table text never lands in pending. Child frames that are not tables are passed
        // over.
        QTextFrame *root = doc->rootFrame();
        for (auto it = root->begin(); !it.atEnd(); ++it) {
            if (QTextFrame *frame = it.currentFrame()) {
                if (auto *t = qobject_cast<QTextTable *>(frame)) {
                    // The paragraph before a table ends with \par; the table starts at the next one.
                    out += paragraphs(pending, doc, false, true);
                    pending.clear();
                    out += table(t, doc);
                }
                continue;
            }
            pending.append(it.currentBlock());
        }
        // These are the paragraphs after the last table, or all of them when there is no table.
        out += paragraphs(pending, doc, false);
        return out + '\n';
    }

    const TWpDocument &m_doc;
    QStringList m_fonts;
    QList<QRgb> m_colors;
    QHash<QTextList *, int> m_listIds;
};

} // namespace

// A new Writer for each call, so font, colour and list numbering start afresh for every file.
QByteArray writeRtf(const TWpDocument &doc) {
    return Writer(doc).run();
}

} // namespace orva::richtext
