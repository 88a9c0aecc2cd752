// The control's dialogs and the operations behind them (find and replace, bullets, tabs,
// table borders). The dialogs only collect input; the operations do the work.
#include "platform/modal/ModalDialog.h"
#include "platform/modal/StandardDialogs.h"
#include "platform/richtext/TWpBars.h"
#include "platform/richtext/TWpTextControl.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTextBlock>
#include <QTextList>

namespace orva::richtext {

bool TWpTextControl::FindNext(const QString &text) {
    if (text.isEmpty())
        return false;
    const QTextCursor c = cursor();
    // The search starts at the selection's end, so a repeated call moves past the match it
    // selected last time. When nothing follows, it searches once more from 0. If the text occurs
    // only once, that occurrence is simply selected again.
    int at = FindText(text, c.selectionEnd(), FindForwardNoCase);
    if (at < 0)
        at = FindText(text, 0, FindForwardNoCase);
    if (at < 0)
        return false;
    setSelStart(at);
    setSelLength(int(text.size()));
    return true;
}

// The whole loop runs in one edit block, so a single Undo reverts every replacement.
int TWpTextControl::ReplaceAll(const QString &text, const QString &replacement) {
    if (text.isEmpty())
        return 0;
    int count = 0;
    QTextCursor c(activeDocument());
    c.beginEditBlock();
    for (int at = FindText(text, 0, FindForwardNoCase); at >= 0; at = FindText(text, at, FindForwardNoCase)) {
        const int end = at + int(text.size());
        // A match that touches a protected field is left alone, and the search resumes after it.
        if (touchesProtected(at, end)) {
            at = end;
            continue;
        }
        c.setPosition(at);
        c.setPosition(end, QTextCursor::KeepAnchor);
        // With the match selected, the cursor sits at its end. charFormat therefore gives the
        // format of the match's last character, and the replacement takes that look.
        QTextCharFormat f = c.charFormat();
        c.insertText(replacement, f);
        // The search resumes after the inserted text, so a replacement that contains the searched
        // text is not matched again. For example, replacing "a" with "aa" at 0 resumes at 2.
        at += int(replacement.size());
        ++count;
    }
    c.endEditBlock();
    return count;
}

bool TWpTextControl::ReplaceNext(const QString &text, const QString &replacement) {
    if (text.isEmpty())
        return false;
    QTextCursor c = cursor();
    const int start = c.selectionStart(), end = c.selectionEnd();
    bool replaced = false;
    // FindText ignores case, so the selection is compared the same way. If the selection is not a
    // match, nothing is replaced and the call only selects the next occurrence. So the first
    // Replace click selects a match and the next one replaces it.
    if (c.selectedText().compare(text, Qt::CaseInsensitive) == 0 && !touchesProtected(start, end)) {
        const QTextCharFormat f = c.charFormat();
        c.insertText(replacement, f);
        // The selection collapses after the inserted text, so the FindNext below searches from
        // there.
        setSelStart(start + int(replacement.size()));
        setSelLength(0);
        replaced = true;
    }
    FindNext(text);
    return replaced;
}

void TWpTextControl::SetListStyle(int style) {
    QTextCursor c = cursor();
    c.beginEditBlock();
    // Any style outside 1..8, including 0 and the -1 BulletDialog passes for an unknown choice,
    // removes lists. Each block from the selection's start is taken out of its list and
    // unindented. The walk stops at the block that holds the selection's end.
    if (style <= 0 || style > 8) {
        for (QTextBlock b = activeDocument()->findBlock(c.selectionStart()); b.isValid(); b = b.next()) {
            if (QTextList *list = b.textList())
                list->remove(b);
            QTextBlockFormat f = b.blockFormat();
            f.setIndent(0);
            QTextCursor(b).setBlockFormat(f);
            if (b.contains(c.selectionEnd()) || b.position() > c.selectionEnd())
                break;
        }
    } else {
        QTextListFormat f;
        if (QTextList *list = c.currentList())
            f = list->format();
        // QTextListFormat styles are negative numbers (ListDisc is -1 … ListUpperRoman is -8), so
        // style 4 becomes -4, ListDecimal.
        f.setStyle(QTextListFormat::Style(-style));
        if (f.indent() < 1)
            f.setIndent(1);
        // An existing list at the caret is restyled as a whole, all of its items. Without one, a
        // new list is made from the selected paragraphs.
        if (QTextList *list = c.currentList())
            list->setFormat(f);
        else
            c.createList(f);
    }
    c.endEditBlock();
}

bool TWpTextControl::SetTableBorder(int twips) {
    QTextTable *t = cursor().currentTable();
    if (!t)
        return false;
    // The width is clamped to 0..255 twips, the range the table dialog offers. Every cell then
    // gets a solid black border of that width.
    const double w = twipsToUnits(qBound(0, twips, 255));
    for (int r = 0; r < t->rows(); ++r)
        for (int col = 0; col < t->columns(); ++col) {
            QTextTableCell cell = t->cellAt(r, col);
            QTextTableCellFormat f = cell.format().toTableCellFormat();
            f.setBorder(w);
            f.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            f.setBorderBrush(Qt::black);
            cell.setFormat(f);
        }
    return true;
}

void TWpTextControl::setButtonBarHandle(QWidget *bar) {
    // The handle is kept whatever the widget is, but only the matching bar type is attached to
    // this control.
    m_buttonBar = bar;
    if (auto *b = qobject_cast<TWpButtonBar *>(bar))
        b->attach(this);
}
void TWpTextControl::setRulerHandle(QWidget *ruler) {
    m_ruler = ruler;
    if (auto *r = qobject_cast<TWpRuler *>(ruler))
        r->attach(this);
}
void TWpTextControl::setStatusBarHandle(QWidget *bar) {
    m_statusBar = bar;
    if (auto *s = qobject_cast<TWpStatusBar *>(bar))
        s->attach(this);
}

// ---- dialogs

void TWpTextControl::FontDialog() {
    QFont current(FontName(), FontSize());
    current.setBold(FontBold());
    current.setItalic(FontItalic());
    current.setUnderline(FontUnderline());
    current.setStrikeOut(FontStrikethru());
    const std::optional<QFont> chosen = AskFont(this, current);
    if (!chosen)
        return;
    const QFont &f = *chosen;
    setFontName(f.family());
    // The control holds whole points, so 10.5 points becomes 11, and the size is never below 1.
    setFontSize(qMax(1, qRound(f.pointSizeF())));
    setFontBold(f.bold());
    setFontItalic(f.italic());
    setFontUnderline(f.underline());
    setFontStrikethru(f.strikeOut());
}

void TWpTextControl::ColorDialog() {
    const quint32 c = ForeColor();
    // ForeColor is 0x00BBGGRR, so red is the low byte: 0x000000FF becomes QColor(255, 0, 0). An
    // invalid colour means the dialog was cancelled.
    const QColor chosen = AskColour(this, QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)));
    if (chosen.isValid())
        setForeColor(quint32(chosen.red()) | quint32(chosen.green()) << 8 | quint32(chosen.blue()) << 16);
}

// Tab stops are edited as centimetres separated by blanks.
void TWpTextControl::TabDialog() {
    // The stops shown come from the caret's paragraph only. The result is merged into every
    // selected paragraph.
    const QList<QTextOption::Tab> tabs = cursor().blockFormat().tabPositions();
    QStringList cm;
    const QLocale c = QLocale::c();
    for (const QTextOption::Tab &t : tabs)
        cm << c.toString(unitsToTwips(t.position) / 567.0, 'f', 2);
    const std::optional<QString> answer = AskText(this, tr("Tabs"), tr("Tab stops (cm):"), cm.join(u' '));
    if (!answer)
        return;
    QList<QTextOption::Tab> result;
    for (const QString &part : answer->split(u' ', Qt::SkipEmptyParts)) {
        bool good = false;
        // A comma is read as a decimal point, so "2,5" gives 2.5 cm. Entries that do not parse, or
        // that fall outside 0 to 60 cm, are dropped. An empty answer clears every tab stop.
        const double v = c.toDouble(QString(part).replace(u',', u'.'), &good);
        if (good && v > 0 && v < 60)
            result.append(QTextOption::Tab(twipsToUnits(qRound(v * 567)), QTextOption::LeftTab));
    }
    QTextCursor cur = cursor();
    QTextBlockFormat f;
    f.setTabPositions(result);
    cur.mergeBlockFormat(f);
}

void TWpTextControl::BulletDialog() {
    const QStringList kinds = {tr("None"),     tr("Bullet"),      tr("Circle"),
                               tr("Square"),   tr("1. 2. 3."),    tr("a. b. c."),
                               tr("A. B. C."), tr("i. ii. iii."), tr("I. II. III.")};
    const std::optional<QString> chosen = AskItem(this, tr("Bullets and Numbering"), tr("Style:"), kinds, 0);
    // The index in `kinds` is the SetListStyle number: "None" is 0 and removes lists, "1. 2. 3."
    // is 4.
    if (chosen)
        SetListStyle(int(kinds.indexOf(*chosen)));
}

void TWpTextControl::FindDialog(TWpFindMode mode) {
    QDialog dialog(this);
    dialog.setWindowTitle(mode == TWpFindMode::Replace ? tr("Replace") : tr("Find"));
    auto *form = new QFormLayout(&dialog);
    // The search text starts as the current selection. The replacement field is always made but is
    // shown only in Replace mode.
    auto *what = new QLineEdit(SelText(), &dialog);
    form->addRow(tr("Find what:"), what);
    auto *with = new QLineEdit(&dialog);
    if (mode == TWpFindMode::Replace)
        form->addRow(tr("Replace with:"), with);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    QPushButton *next = buttons->addButton(tr("Find Next"), QDialogButtonBox::ActionRole);
    // The buttons act while the dialog stays open, so Find Next and Replace can be clicked
    // repeatedly. Only Close, through rejected, ends RunModalDialog.
    connect(next, &QPushButton::clicked, &dialog, [&] { FindNext(what->text()); });
    if (mode == TWpFindMode::Replace) {
        QPushButton *one = buttons->addButton(tr("Replace"), QDialogButtonBox::ActionRole);
        one->setObjectName(QStringLiteral("ReplaceButton"));
        connect(one, &QPushButton::clicked, &dialog, [&] { ReplaceNext(what->text(), with->text()); });
        QPushButton *all = buttons->addButton(tr("Replace All"), QDialogButtonBox::ActionRole);
        connect(all, &QPushButton::clicked, &dialog, [&] { ReplaceAll(what->text(), with->text()); });
    }
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    RunModalDialog(dialog);
}

void TWpTextControl::TablePropertiesDialog() {
    QTextTable *t = cursor().currentTable();
    if (!t)
        return;
    // The current width shown is the top border of the caret's cell, but the answer is applied to
    // every cell of the table.
    const int current = TableCellBorder(TableAtInputPos(), TableRowAtInputPos(), TableColAtInputPos(), 0);
    const std::optional<int> width =
        AskNumber(this, tr("Table Properties"), tr("Border width (twips):"), current, 0, 255, 5);
    if (width)
        SetTableBorder(*width);
}

} // namespace orva::richtext
