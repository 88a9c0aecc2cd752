// Result-entry control: data, display states, the field editor and its keys, printing.
#include "hostforms/forms/TkalvexResult.h"

#include "common/FileWait.h"
#include "common/HostText.h"
#include "hostforms/forms/TPickPanel.h"
#include "hostforms/protocol/HostProtocol.h"
#include "platform/print/CupsSpooler.h"
#include "terminal/core/TVtKeyTranslation.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScrollBar>
#include <QTextBlock>
#include <algorithm>

namespace {

// These codes are compared with the result of VirtualKeyOf, not with Qt key values.
constexpr int VK_TAB = 9, VK_RETURN = 13, VK_ESCAPE = 27, VK_UP = 38, VK_DOWN = 40;
constexpr int VK_F1 = 112, VK_F9 = 120, VK_F10 = 121;
constexpr int VK_CLEAR_FIRST = 219, VK_CLEAR_LAST = 221;

// One function-local source is shared by every instance. While it is empty, Print checks the print
// server and uses the system printers.
TkalvexResult::PrinterSource &printerSource() {
    static TkalvexResult::PrinterSource source;
    return source;
}

// Making a printer asks the print server on the calling thread, and a server that took the
// connection and went silent holds that call for minutes. So the server is asked first in a worker,
// the window turning meanwhile (the host's bytes wait in the socket); only a server that answered,
// or refused at once (nothing there to wait for), gets the window's own calls. Empty then; else what
// the host is told. A server that kept one worker waiting fails later prints at once until that
// worker comes back, so a print costs one deadline, not one each.
QByteArray printServerSilence() {
    static const QString kServer = QStringLiteral("print server");
    // While an earlier worker is still stuck, the print fails at once and no new worker is
    // started.
    if (FileWait::detail::StillAbandoned(kServer)) {
        return "The print server does not answer.";
    }
    struct Answer {
        bool silent = false;
        QString error;
    };
    // The worker gives a default answer when listing printers works. Otherwise it records whether
    // the spooler timed out, together with its last error.
    FileWait::Job job([] {
        CupsSpooler spooler;
        QStringList names;
        if (spooler.PrinterNames(names)) {
            return Answer{};
        }
        return Answer{spooler.TimedOut(), spooler.LastError()};
    });
    const auto shared = job.shared;
    bool cancelled = false;
    // The deadline is the spooler's own request timeout plus one second. This lets a worker that
    // times out on its own report back before it is given up on.
    FileWait::detail::WatchedWait([shared] { return shared->result.has_value(); }, shared->mutex,
                                  shared->waker, CupsSpooler::kRequestTimeoutMs + 1000, cancelled);
    // The worker writes the result under this mutex, so it is read only while the lock is held.
    const std::lock_guard<std::mutex> lock(*shared->mutex);
    if (!shared->result) {
        if (cancelled) {
            return "The print was cancelled.";
        }
        // Marks the server as abandoned, so later prints fail at the check above until this worker
        // returns.
        shared->abandonedShare = kServer;
        FileWait::detail::Abandoned(kServer);
        return "The print server does not answer.";
    }
    // Only a timeout counts as silence. A server that refused the request yields an empty answer,
    // and printing goes on to the window's own calls.
    if (shared->result->silent) {
        return "The print server does not answer: " + shared->result->error.toLocal8Bit();
    }
    return {};
}

// Uses the named printer, or the default printer when the name is empty or unknown. Returns null
// when there is no default either.
std::unique_ptr<QPrinter> systemPrinter(const QByteArray &name) {
    QPrinterInfo info =
        name.isEmpty() ? QPrinterInfo() : QPrinterInfo::printerInfo(QString::fromLocal8Bit(name));
    if (info.isNull()) {
        info = QPrinterInfo::defaultPrinter();
    }
    if (info.isNull()) {
        return nullptr;
    }
    return std::make_unique<QPrinter>(info, QPrinter::HighResolution);
}

} // namespace

// Replaces the source for every instance. Once a source is set, Print skips the print-server
// check.
void TkalvexResult::setPrinterSource(PrinterSource source) {
    printerSource() = std::move(source);
}

// The page is a child of the canvas, and the editor a child of the page. This lets the page's
// field rectangles place the editor directly. The event filter sends each key pressed in the
// editor to editorKey.
TkalvexResult::TkalvexResult(QWidget *parent)
    : QScrollArea(parent), m_page(nullptr), m_editor(nullptr), m_canvas(new QWidget) {
    setFrameShape(QFrame::Box);
    setLineWidth(2);
    setWidgetResizable(false);
    m_canvas->setObjectName(QStringLiteral("canvas"));
    setWidget(m_canvas);
    m_page = new TKalvexResultImage(m_model, m_canvas);
    m_page->move(0, -8);
    m_page->hide();
    m_editor = new QPlainTextEdit(m_page);
    m_editor->setObjectName(QStringLiteral("FieldEditor"));
    m_editor->hide();
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editor->setTabChangesFocus(false);
    m_editor->document()->setDocumentMargin(0); // the text sits where the page draws the value
    QPalette p = m_editor->palette();
    p.setColor(QPalette::Base, QColor(0xFF, 0xFF, 0xCC));
    m_editor->setPalette(p);
    m_editor->installEventFilter(this);
    QFont f(QStringLiteral("Courier New"), 10);
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    setFont(f);
    m_page->setFont(f);
    m_page->onPress = [this](const QPoint &at) {
        if (m_page->State != TKalvexResultModel::State::Edit) {
            return;
        }
        const TKalvexResultImage::Metrics m = m_page->metrics();
        // A hit test of 0 means no field was hit, and the press is ignored.
        if (const int n = m_model.hitTest(at.x(), at.y(), m.lineHeight, m.pageWidth())) {
            openField(n);
        }
    };
}

TkalvexResult::~TkalvexResult() = default;

TPickPanel *TkalvexResult::Header() const {
    return m_header;
}

TPickPanel *TkalvexResult::Footer() const {
    return m_footer;
}

void TkalvexResult::SetHeader(TPickPanel *panel) {
    m_header = panel;
}

void TkalvexResult::SetFooter(TPickPanel *panel) {
    m_footer = panel;
}

// A font change is passed on to the page, and the layout is redone with the new metrics.
void TkalvexResult::changeEvent(QEvent *event) {
    QScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange && m_page) {
        m_page->setFont(font());
        displayLayout();
    }
}

void TkalvexResult::resizeEvent(QResizeEvent *event) {
    QScrollArea::resizeEvent(event);
    placePage();
}

// The canvas is at least the size of the viewport so that a narrow page can be centred. Example: a
// viewport 800 wide and a page 600 wide put the page at x=100. A page 900 wide sits at x=0 on a
// canvas 900 wide, which scrolls.
void TkalvexResult::placePage() {
    const QSize page = m_page->size();
    const QSize view = viewport()->size();
    m_canvas->resize(std::max(page.width(), view.width()), std::max(page.height(), view.height()));
    // Centred across, never left of the box.
    m_page->move(std::max(0, (view.width() - page.width()) / 2), 0);
}

// The model works out which fields changed. The page is laid out again before the change callbacks
// run.
void TkalvexResult::SetData(const QByteArray &blocks) {
    const QList<TKalvexResultModel::Change> changes = m_model.SetData(blocks);
    displayLayout();
    report(changes);
}

// The three loaders return the file error text and leave the model untouched on failure. On
// success they return an empty text.
QByteArray TkalvexResult::LoadLayout(const QByteArray &path) {
    QByteArray error;
    const std::optional<QList<QByteArray>> lines = TKalvexResultModel::fileLines(path, &error);
    if (!lines) {
        return error;
    }
    m_model.SetLayout(*lines);
    displayLayout();
    return {};
}

QByteArray TkalvexResult::LoadRange(const QByteArray &path) {
    QByteArray error;
    const std::optional<QList<QByteArray>> lines = TKalvexResultModel::fileLines(path, &error);
    if (!lines) {
        return error;
    }
    // The range data is one text; a file may hold it on several lines.
    m_model.SetRange(lines->join(QByteArray()));
    displayLayout();
    return {};
}

QByteArray TkalvexResult::LoadResult(const QByteArray &path) {
    QByteArray error;
    const std::optional<QList<QByteArray>> lines = TKalvexResultModel::fileLines(path, &error);
    if (!lines) {
        return error;
    }
    const QList<TKalvexResultModel::Change> changes = m_model.SetResult(*lines);
    displayLayout();
    report(changes);
    return {};
}

// Without a layout, both the page and the editor are hidden. In the Print state the page stays
// hidden. An open editor is moved onto its field again after the relayout.
void TkalvexResult::displayLayout() {
    if (m_model.layout().isEmpty()) {
        m_page->hide();
        m_editor->hide();
        return;
    }
    m_page->displayLayout();
    placePage();
    m_page->setVisible(m_page->State != TKalvexResultModel::State::Print);
    if (m_editor->isVisible() && m_field) {
        m_editor->setGeometry(m_page->fieldRect(m_field, m_lines));
    }
}

// A field number of 0 means that no field is open. commitField and openField both rely on this.
void TkalvexResult::Reset() {
    m_model.Reset();
    m_field = 0;
    m_editor->hide();
    m_page->State = TKalvexResultModel::State::Empty;
    m_page->hide();
}

// Zeroing the field first means the commit inside openField skips any stale field from before.
void TkalvexResult::Edit() {
    m_page->State = TKalvexResultModel::State::Edit;
    m_field = 0;
    displayLayout();
    openField(m_model.firstField());
}

// States 0 to 3 reset, edit, finalise or review. In state 4 the print settings are
// "scale;printer". Example: "50;Office" gives scale 50 and the printer Office. "abc;" gives 36 and
// the default printer. 999 is clamped to 400 and 0 to 1. Unknown states are ignored.
QByteArray TkalvexResult::SetDisplayState(int state, const QByteArray &printSettings) {
    switch (state) {
    case 0:
        Reset();
        return {};
    case 1:
        m_page->EditBackground = QColor(0xE8, 0xE8, 0xE8);
        Edit();
        return {};
    case 2:
    case 3:
        // Whatever was typed into the open field is kept before the editor closes.
        commitField();
        m_editor->hide();
        m_field = 0;
        m_page->State = state == 2 ? TKalvexResultModel::State::Final : TKalvexResultModel::State::Review;
        displayLayout();
        return {};
    case 4: {
        const QList<QByteArray> parts = printSettings.split(';');
        const std::optional<qint64> scale = HostProtocol::readInteger(parts.value(0));
        m_printScale = scale ? int(std::clamp<qint64>(*scale, 1, 400)) : 36;
        m_printerName = parts.value(1).trimmed();
        return Print();
    }
    default:
        return {};
    }
}

// The change callback runs once per change. The page is repainted once, and only when something
// changed.
void TkalvexResult::report(const QList<TKalvexResultModel::Change> &changes) {
    for (const TKalvexResultModel::Change &c : changes) {
        if (m_onChange) {
            m_onChange(c.field, c.text);
        }
    }
    if (!changes.isEmpty()) {
        m_page->update();
    }
}

// Each editor line becomes one entry in host text. An empty editor still gives one empty entry,
// because a document always has at least one block.
QList<QByteArray> TkalvexResult::editorLines() const {
    QList<QByteArray> out;
    for (QTextBlock b = m_editor->document()->begin(); b.isValid(); b = b.next()) {
        out.append(HostText::fromUnicode(b.text()));
    }
    return out;
}

// Nothing is committed when no field is open or the editor is hidden, for example after a field
// with an empty rectangle.
void TkalvexResult::commitField() {
    if (!m_field || !m_editor->isVisible()) {
        return;
    }
    report(m_model.Commit(m_field, editorLines()));
}

// A field number is first resolved to the start of its group. An invalid field, or a page not in
// the Edit state, leaves the current field open. m_field is set even when the rectangle turns out
// empty. The editor is then hidden, so no commit follows.
void TkalvexResult::openField(int n) {
    const int start = m_model.groupStart(n);
    const TKalvexResultModel::Field f = m_model.field(start);
    if (!f.valid || m_page->State != TKalvexResultModel::State::Edit) {
        return;
    }
    commitField();
    m_field = start;
    m_lines = m_model.groupLines(start);
    QStringList lines;
    for (int i = 0; i < m_lines; ++i) {
        lines.append(HostText::toUnicode(m_model.editValue(start + i)));
    }
    // Trailing empty lines are dropped, but one line always stays. Example: a three-line group
    // "A", "", "" opens as "A".
    while (lines.size() > 1 && lines.last().isEmpty()) {
        lines.removeLast();
    }
    QFont bold = m_page->font();
    bold.setBold(true);
    m_editor->setFont(bold);
    m_editor->setPlainText(lines.join('\n'));
    const QRect r = m_page->fieldRect(start, m_lines);
    if (r.isEmpty()) {
        m_editor->hide();
        return;
    }
    m_editor->setGeometry(r);
    m_editor->show();
    m_editor->raise();
    m_editor->moveCursor(QTextCursor::End);
    m_editor->setFocus(Qt::OtherFocusReason);
    ensureWidgetVisible(m_editor);
}

// Characters that are not typable, or that the model does not accept for this field, are dropped.
// A selection is always replaced. On a full line, a single-line field refuses the character. A
// multi-line field asks wrapLine first, and the character then goes at the end of the next line.
void TkalvexResult::typeInto(QKeyEvent *e) {
    const int c = TypedChar(e->key(), e->modifiers(), e->text());
    if (c < 0) {
        return;
    }
    const char ch = char(c);
    if (!m_model.accepts(m_field, ch)) {
        return;
    }
    const TKalvexResultModel::Field f = m_model.field(m_field);
    QTextCursor cursor = m_editor->textCursor();
    const int width = std::max(1, f.width);
    if (!cursor.hasSelection() && cursor.block().text().size() >= width) {
        if (m_lines <= 1) {
            return; // the field is full
        }
        QList<QByteArray> lines = editorLines();
        const int at = cursor.blockNumber();
        if (!TKalvexResultModel::wrapLine(lines, at, m_lines)) {
            return;
        }
        QStringList text;
        for (const QByteArray &l : lines) {
            text.append(HostText::toUnicode(l));
        }
        m_editor->setPlainText(text.join('\n'));
        cursor = QTextCursor(m_editor->document()->findBlockByNumber(at + 1));
        cursor.movePosition(QTextCursor::EndOfBlock);
    }
    cursor.insertText(HostText::toUnicode(QByteArray(1, ch)));
    m_editor->setTextCursor(cursor);
}

// Returning true consumes the key; false lets the editor handle it. Backtab and Shift+Tab are
// checked before plain Tab, because Shift+Tab also maps to VK_TAB. Up and Down away from the first
// or last line fall through to the editor.
bool TkalvexResult::editorKey(QKeyEvent *e) {
    const int key = VirtualKeyOf(e->key(), e->modifiers() & Qt::KeypadModifier);
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    QTextCursor cursor = m_editor->textCursor();
    const bool firstLine = cursor.blockNumber() == 0;
    const bool lastLine = cursor.blockNumber() == m_editor->document()->blockCount() - 1;
    if (e->key() == Qt::Key_Backtab || (key == VK_TAB && shift)) {
        openField(m_model.previousField(m_field));
        return true;
    }
    if (key == VK_TAB) {
        openField(m_model.nextField(m_field));
        return true;
    }
    if (key == VK_RETURN) {
        // A single-line field, or the last line of a free-text field, moves on; another line of a
        // free-text field splits at the caret while the field has a line to spare.
        if (m_lines <= 1 || cursor.blockNumber() >= m_lines - 1) {
            openField(m_model.nextField(m_field));
        } else if (m_editor->document()->blockCount() < m_lines) {
            cursor.insertBlock();
            m_editor->setTextCursor(cursor);
        }
        return true;
    }
    if (key == VK_UP && firstLine) {
        openField(m_model.previousField(m_field));
        return true;
    }
    if (key == VK_DOWN && lastLine) {
        openField(m_model.nextField(m_field));
        return true;
    }
    if (key == VK_ESCAPE) {
        if (m_onAbort) {
            m_onAbort();
        }
        return true;
    }
    // F1 to F9 give jump numbers 1 to 9. The key is consumed even when there is no target.
    if (key >= VK_F1 && key <= VK_F9) {
        const int n = key - VK_F1 + 1;
        if (const std::optional<int> target = m_model.jumpTarget(n)) {
            openField(*target);
        }
        return true;
    }
    if (key == VK_F10) {
        // What the user typed into the open field is part of what is saved.
        commitField();
        if (m_onSave) {
            m_onSave(m_model.results());
        }
        return true;
    }
    // Any key in this range empties the whole field, not just the current line.
    if (key >= VK_CLEAR_FIRST && key <= VK_CLEAR_LAST) {
        cursor.movePosition(QTextCursor::Start);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        m_editor->setTextCursor(cursor);
        return true;
    }
    if (e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete || e->key() == Qt::Key_Left ||
        e->key() == Qt::Key_Right || e->key() == Qt::Key_Home || e->key() == Qt::Key_End || key == VK_UP ||
        key == VK_DOWN) {
        return false; // the editor moves and deletes
    }
    // Control and Alt combinations are consumed, except C and A.
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
        return e->key() != Qt::Key_C && e->key() != Qt::Key_A; // copying and selecting stay
    }
    typeInto(e);
    return true;
}

// Any exception from key handling is caught and the key consumed, so nothing escapes into Qt's
// event dispatch.
bool TkalvexResult::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_editor && event->type() == QEvent::KeyPress) {
        try {
            return editorKey(static_cast<QKeyEvent *>(event));
        } catch (...) {
            return true;
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

// The open field is committed and the editor hidden before drawing. The previous display state is
// restored on every path after printing starts. The header is scaled to the printable width at the
// top and the footer at the bottom. The body is drawn below the header.
QByteArray TkalvexResult::Print() {
    if (!printerSource()) {
        const QByteArray silence = printServerSilence();
        if (!silence.isEmpty()) {
            return silence;
        }
    }
    std::unique_ptr<QPrinter> printer =
        printerSource() ? printerSource()(m_printerName) : systemPrinter(m_printerName);
    if (!printer) {
        return "No printer is available.";
    }
    commitField();
    m_editor->hide();
    const TKalvexResultModel::State before = m_page->State;
    m_page->State = TKalvexResultModel::State::Print;
    QFont font = m_page->font();
    // The print scale becomes the body font's point size, at least 1.
    font.setPointSize(std::max(1, m_printScale));
    QPainter p;
    if (!p.begin(printer.get())) {
        m_page->State = before;
        displayLayout();
        return "The printer could not be started.";
    }
    // Example: a printer 4801 wide gives a width of 4800. A header 480 wide and 60 high is then
    // scaled by 10, and the body starts at y=600.
    const int width = printer->width() - 1;
    const int height = printer->height() - 1;
    int top = 0;
    auto drawPanel = [&](TPickPanel *panel, bool atTop) {
        if (!panel || panel->width() <= 0 || panel->height() <= 0) {
            return 0;
        }
        const double scale = double(width) / panel->width();
        const int h = int(std::lround(panel->height() * scale));
        p.save();
        p.translate(0, atTop ? 0 : height - h);
        p.scale(scale, scale);
        panel->printOn(p);
        p.restore();
        return h;
    };
    top = drawPanel(m_header, true);
    drawPanel(m_footer, false);
    const TKalvexResultImage::Metrics m = TKalvexResultImage::metricsFor(font, printer.get());
    // A body whose metrics give no page width is skipped; the header and footer are still printed.
    if (m.pageWidth() > 0) {
        const double scale = double(width) / m.pageWidth();
        p.save();
        p.translate(0, top);
        p.scale(scale, scale);
        m_page->paintPage(p, font, printer.get());
        p.restore();
    }
    // Whether the painter could finish decides the message, but the state and layout are restored
    // either way.
    const bool ok = p.end();
    m_page->State = before;
    displayLayout();
    return ok ? QByteArray() : QByteArray("The print could not be finished.");
}
