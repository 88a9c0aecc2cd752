// The common setter and the family setters of host controls.
#include "hostforms/forms/TPickSetters.h"

#include "common/HostText.h"
#include "hostforms/forms/AlignLayout.h"
#include "hostforms/forms/HostFiles.h"
#include "hostforms/forms/PickProperties.h"
#include "hostforms/forms/TBevel.h"
#include "hostforms/forms/TFormWorkspace.h"
#include "hostforms/forms/TLabeledEdit.h"
#include "hostforms/forms/TPickImage.h"
#include "hostforms/forms/TPickLabel.h"
#include "hostforms/forms/TPickPanel.h"
#include "hostforms/forms/TScrollWorkspace.h"
#include "hostforms/forms/TWorkspaceList.h"
#include "hostforms/forms/TgdGridPanel.h"
#include "hostforms/forms/TkalvexResult.h"
#include "platform/richtext/TWpRtf.h"

#include <QBuffer>
#include <QComboBox>
#include <QGuiApplication>
#include <QImageReader>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>

using namespace HostProtocol;

namespace {

// The largest width or height a picture is decoded at; larger pictures are read scaled to fit this
// square.
constexpr int kMaxImageSide = 4096;

QString text(const QByteArray &bytes) {
    return HostText::toUnicode(bytes);
}

// Multi-line host values: 0xFD stands for a line break.
QString lines(const QByteArray &bytes) {
    // Works on a copy so the caller's bytes stay as they are; the marks are replaced before
    // decoding.
    QByteArray b = bytes;
    b.replace(kValueMark, '\n');
    return text(b);
}

// 1 is right, 2 is centre, and any other value, including out-of-range ones, is left.
Qt::Alignment horizontal(int alignment) {
    return alignment == 1 ? Qt::AlignRight : alignment == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
}

// 1 is centre, 2 is bottom, and any other value is top.
Qt::Alignment vertical(int layout) {
    return layout == 1 ? Qt::AlignVCenter : layout == 2 ? Qt::AlignBottom : Qt::AlignTop;
}

// These tags never join the focus chain, so applyCommon does not store a tab order for them.
bool hasTabOrder(PickType tag) {
    switch (tag) {
    case PickType::Label:
    case PickType::Image:
    case PickType::Splitter:
    case PickType::Bevel:
        return false;
    default:
        return true;
    }
}

// Controls whose colour is the colour of their text area rather than of their background.
bool colourIsBase(PickType tag) {
    switch (tag) {
    case PickType::LabeledEdit:
    case PickType::Memo:
    case PickType::RichEdit:
    case PickType::ListBox:
    case PickType::ComboBox:
        return true;
    default:
        return false;
    }
}

// Siblings with a tab order form the focus chain in that order (then by creation).
void applyTabOrder(QWidget *parent) {
    if (!parent) {
        return;
    }
    QList<QWidget *> ordered;
    // Only direct children that carry the tab-order property take part; the others keep Qt's
    // default focus order.
    for (QObject *o : parent->children()) {
        auto *w = qobject_cast<QWidget *>(o);
        if (w && w->property(PickProperties::kTabOrder).isValid()) {
            ordered.append(w);
        }
    }
    // The stable sort keeps ties in children() order. For example, orders 2, 1, 2 give the 1
    // first, then the two 2s in list order.
    std::stable_sort(ordered.begin(), ordered.end(), [](QWidget *a, QWidget *b) {
        return a->property(PickProperties::kTabOrder).toInt() <
               b->property(PickProperties::kTabOrder).toInt();
    });
    // Chains neighbours pairwise; with fewer than two widgets the loop does nothing.
    for (qsizetype i = 1; i < ordered.size(); ++i) {
        QWidget::setTabOrder(ordered[i - 1], ordered[i]);
    }
}

QRect workArea() {
    QScreen *s = QGuiApplication::primaryScreen();
    // Available geometry excludes areas the system reserves. A 1024 x 768 area stands in when no
    // screen is reported.
    return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

// Items or lines from field `first` on.
QList<QByteArray> fieldsFrom(const TPickControl &def, int first) {
    // Empty when `first` is at or past the field count.
    QList<QByteArray> out;
    for (int i = first; i < def.Fields.size(); ++i) {
        out.append(def.Fields[i]);
    }
    return out;
}

} // namespace

namespace {

// The alignment the host gave a rich edit (field 11), kept on the control: it holds for the whole
// text, including text loaded after it.
constexpr char kRichAlignment[] = "orvaRichAlignment";

void alignWholeText(QTextEdit *edit) {
    const QVariant kept = edit->property(kRichAlignment);
    // A rich edit with no kept alignment keeps whatever alignment its document carries.
    if (!kept.isValid()) {
        return;
    }
    const Qt::Alignment a(kept.toInt());
    // The default option covers text typed later. The merged block format covers existing blocks,
    // whose own block alignment would otherwise override the default.
    QTextOption option = edit->document()->defaultTextOption();
    option.setAlignment(a);
    edit->document()->setDefaultTextOption(option);
    QTextBlockFormat format;
    format.setAlignment(a);
    QTextCursor all(edit->document());
    all.select(QTextCursor::Document);
    all.mergeBlockFormat(format);
}

} // namespace

void loadRichText(QTextEdit *edit, const QByteArray &data) {
    // The guard runs on every return path, including after setDocument swaps in a new document, so
    // the kept alignment reaches whichever document ends up shown.
    const auto aligned = qScopeGuard([edit] { alignWholeText(edit); });
    if (orva::richtext::detectFileKind(data.left(16)) == orva::richtext::TWpFileKind::Rtf) {
        orva::richtext::TWpDocument doc;
        if (orva::richtext::readRtf(data, doc).ok) {
            // The clone is parented to the edit, so it outlives the local `doc` and the edit owns
            // it.
            edit->setDocument(doc.main()->clone(edit));
            return;
        }
    }
    // Reached for non-RTF data and for RTF that fails to parse; both are shown as plain text.
    edit->setPlainText(text(data));
}

// One row of the family table: which Tag, whether the hint (24) and the font (12) apply, and the
// family's own setter.
struct TPickSetters::Family {
    PickType tag;
    bool hint;
    bool font;
    QByteArray (*apply)(TPickSetters &, const Target &);
};

template <class W, QByteArray (TPickSetters::*Setter)(const TPickSetters::Target &, W *)>
QByteArray TPickSetters::checked(TPickSetters &self, const Target &t) {
    // W comes from the family table; a failed cast returns an error naming the control and its
    // type number instead of calling the setter.
    W *w = qobject_cast<W *>(t.w);
    if (!w) {
        // A Tag that does not match its widget is a fault of ours; refuse rather than guess.
        return "Object " + t.name + " is not a control of type " + QByteArray::number(typeNumber(t.tag));
    }
    return (self.*Setter)(t, w);
}

QByteArray TPickSetters::Apply(TWinPick *ws, QWidget *w, PickType tag, const TPickControl &def,
                               QWidget *parentControl) {
    using S = TPickSetters;
    // The table is built once. Panel and PrintPanel share `panel`, RadioButton and CheckBox share
    // `checkBox`, and Splitter and WebBrowser get no setter of their own.
    static const Family families[] = {
        {PickType::ScrollWorkspace, true, true, &checked<TScrollWorkspace, &S::scrollWorkspace>},
        {PickType::LabeledEdit, true, true, &checked<TLabeledEdit, &S::labeledEdit>},
        {PickType::Label, true, true, &checked<TPickLabel, &S::label>},
        {PickType::Memo, false, true, &checked<QPlainTextEdit, &S::memo>},
        {PickType::RichEdit, false, true, &checked<QTextEdit, &S::richEdit>},
        {PickType::ListBox, false, true, &checked<QListWidget, &S::listBox>},
        {PickType::ComboBox, false, true, &checked<QComboBox, &S::comboBox>},
        {PickType::Image, true, false, &checked<TPickImage, &S::image>},
        {PickType::Button, true, true, &checked<QPushButton, &S::button>},
        {PickType::Splitter, false, false, &checked<QWidget, &S::nothing>},
        {PickType::Panel, true, true, &checked<TPickPanel, &S::panel>},
        {PickType::RadioButton, true, true, &checked<QAbstractButton, &S::checkBox>},
        {PickType::CheckBox, true, true, &checked<QAbstractButton, &S::checkBox>},
        {PickType::WebBrowser, false, true, &checked<QWidget, &S::nothing>},
        {PickType::GridPanel, false, true, &checked<TgdGridPanel, &S::gridPanel>},
        {PickType::FormWorkspace, true, true, &checked<TFormWorkspace, &S::formWorkspace>},
        {PickType::Bevel, false, false, &checked<TBevel, &S::bevel>},
        {PickType::ResultEntry, false, true, &checked<TkalvexResult, &S::resultEntry>},
        {PickType::PrintPanel, true, true, &checked<TPickPanel, &S::panel>},
    };
    // Common fields apply to every tag, including tags with no row; an error stops before colour,
    // font or the family setter.
    if (QByteArray err = applyCommon(w, tag, def, parentControl); !err.isEmpty()) {
        return err;
    }
    const Family *family = std::find_if(std::begin(families), std::end(families),
                                        [tag](const Family &f) { return f.tag == tag; });
    // A tag without a row gets only the common fields and reports success.
    if (family == std::end(families)) {
        return {};
    }
    // Colour comes before font. applyFont starts from the palette set here, so background and text
    // colours both survive.
    applyColour(w, tag, def);
    if (family->font) {
        if (QByteArray err = applyFont(w, def); !err.isEmpty()) {
            return err;
        }
    }
    // The Latin-1 object name is used in the error texts the setters return or send.
    const Target target{ws, w, tag, def, w->objectName().toLatin1()};
    if (QByteArray err = family->apply(*this, target); !err.isEmpty()) {
        return err;
    }
    if (family->hint && def.given(Field::TextOut)) {
        // Qt takes a hint that looks like markup as rich text; host text is shown as it is.
        const QString hintText = text(def.TextOut);
        // convertFromPlainText escapes the text, so tags in a hint show literally instead of being
        // rendered.
        w->setToolTip(Qt::mightBeRichText(hintText) ? Qt::convertFromPlainText(hintText) : hintText);
    }
    return {};
}

QByteArray TPickSetters::applyCommon(QWidget *w, PickType tag, const TPickControl &def,
                                     QWidget *parentControl) {
    // Only a form workspace reads -1 as the work area's value. For example, Width -1 on a
    // 1920-wide area gives 1920; for other controls -1 stays and is clamped to 0.
    const bool form = tag == PickType::FormWorkspace;
    const QRect area = form ? workArea() : QRect();
    // A form is a top-level window, so it uses pos(), which includes the frame, with move(), and
    // size() with resize(), rather than the frameless geometry().
    QRect g = form ? QRect(w->pos(), w->size()) : w->geometry();
    auto value = [&](int v, int whole) { return form && v == -1 ? whole : v; };
    if (def.given(Field::Left)) {
        g.moveLeft(value(def.Left, area.left()));
    }
    if (def.given(Field::Top)) {
        g.moveTop(value(def.Top, area.top()));
    }
    if (def.given(Field::Width)) {
        g.setWidth(std::max(0, value(def.Width, area.width())));
    }
    // A height of 0 is ignored and the current height is kept, while a width of 0 is applied.
    if (def.given(Field::Height) && def.Height != 0) {
        g.setHeight(std::max(0, value(def.Height, area.height())));
    }
    if (form) {
        w->move(g.topLeft());
        w->resize(g.size());
    } else {
        w->setGeometry(g);
    }
    // applyTabOrder rebuilds the chain for all siblings each time one control's order is set.
    if (def.given(Field::TabOrder) && hasTabOrder(tag) && !form) {
        w->setProperty(PickProperties::kTabOrder, def.TabOrder);
        applyTabOrder(w->parentWidget());
    }
    if (def.given(Field::Align) && !form) {
        AlignLayout::Engine::setAlign(w, def.Align);
    }
    if (def.given(Field::Parent) && !form && parentControl) {
        QWidget *target = TWorkspaceList::clientFor(parentControl);
        // Refuses to reparent into itself, into its current parent, or into one of its own
        // descendants. Visibility is saved because setParent hides a widget.
        if (target != w && target != w->parentWidget() && !w->isAncestorOf(target)) {
            const bool shown = !w->isHidden();
            w->setParent(target);
            w->setVisible(shown);
        }
    }
    // With anchors given, the engine gets them; otherwise it records the control's current
    // geometry. Forms take neither.
    if (def.given(Field::Anchors) && !form) {
        AlignLayout::Engine::setAnchors(w, def.Anchors);
    } else if (!form) {
        AlignLayout::Engine::remember(w);
    }
    // Stored for every tag, forms included.
    if (def.given(Field::Events)) {
        w->setProperty(PickProperties::kEvents, def.Events);
    }
    return {};
}

void TPickSetters::applyColour(QWidget *w, PickType tag, const TPickControl &def) {
    // An absent field, -1, or a number colourFromNumber cannot read leaves the palette and the
    // stored colour number unchanged.
    if (!def.given(Field::Colour) || def.Colour == -1) {
        return;
    }
    const std::optional<QColor> c = PickControl::colourFromNumber(def.Colour);
    if (!c) {
        return;
    }
    w->setProperty(kColourNumberProperty, def.Colour);
    QPalette p = w->palette();
    // Text-area controls take the colour as Base. Others take it as Window, which plain widgets
    // only paint with autoFillBackground.
    if (colourIsBase(tag)) {
        p.setColor(QPalette::Base, *c);
    } else {
        p.setColor(QPalette::Window, *c);
        w->setAutoFillBackground(true);
    }
    // The scroll workspace's inner content gets the same palette, so the colour also shows inside
    // the scrolled area.
    if (auto *s = qobject_cast<TScrollWorkspace *>(w)) {
        s->content()->setPalette(p);
        s->content()->setAutoFillBackground(true);
    }
    w->setPalette(p);
}

QByteArray TPickSetters::applyFont(QWidget *w, const TPickControl &def) {
    if (!def.given(Field::Font)) {
        return {};
    }
    // With a font source, the font is copied from that named control and the font text is not
    // parsed; a name that finds no control changes nothing and is not an error.
    if (!def.FontSource.isEmpty()) {
        if (QWidget *source = m_list.FindPickObject(m_list.FindWorkspace(def.FontSource), def.FontSource)) {
            w->setFont(source->font());
        }
        return {};
    }
    TPickControl fd;
    // A parse error goes back to Apply, which then skips the family setter.
    if (QByteArray err = PickControl::ParseFontDefinition(def.FontText, fd); !err.isEmpty()) {
        return err;
    }
    // Starts from the current font, so attributes the definition leaves out keep their values.
    QFont f = w->font();
    std::optional<QColor> colour;
    PickControl::applyFontDefinition(fd, f, colour);
    w->setFont(f);
    // The colour is set on all three text roles, so labels, edits and buttons all show it.
    if (colour) {
        QPalette p = w->palette();
        p.setColor(QPalette::WindowText, *colour);
        p.setColor(QPalette::Text, *colour);
        p.setColor(QPalette::ButtonText, *colour);
        w->setPalette(p);
    }
    return {};
}

void TPickSetters::loadTextFile(const Target &t, const QByteArray &value, bool rich) {
    const QByteArray path = PickControl::substituteEnvironment(value);
    // After environment substitution, a value that does not look like a file path is ignored
    // without a message.
    if (!PickControl::looksLikeFilePath(path)) {
        return;
    }
    const HostFiles::Result r = HostFiles::read(path);
    // Missing and refused files are reported to the workspace instead of returned, so the setter
    // itself still succeeds.
    if (r.status == HostFiles::Status::Missing) {
        t.ws->send(objectError(t.name, t.ws->Name, "File " + path + " does not exist."));
        return;
    }
    if (r.status == HostFiles::Status::Refused) {
        t.ws->send(objectError(t.name, t.ws->Name, userText(r.reason).bytes()));
        return;
    }
    // RTF-aware loading only for a rich edit asked to load rich text; a plain text edit gets the
    // decoded text, and any other widget is left unchanged.
    if (auto *edit = qobject_cast<QTextEdit *>(t.w); rich && edit) {
        loadRichText(edit, r.data);
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(t.w)) {
        plain->setPlainText(text(r.data));
    }
}

QByteArray TPickSetters::labeledEdit(const Target &t, TLabeledEdit *e) {
    namespace F = Field::Edit;
    const TPickControl &def = t.def;
    if (def.given(Field::Align)) {
        // The label's text layout (top, centre, bottom) read from fields 11 and 13.
        QLabel *label = e->EditLabel();
        // Keeps the label's horizontal bits and replaces the vertical ones. For example, Layout 1
        // gives left and vertically centred.
        label->setAlignment((label->alignment() & Qt::AlignHorizontal_Mask) | vertical(def.Layout));
    }
    if (def.given(Field::Alignment)) {
        e->setLabelPosition(def.LabelPosition);
    }
    if (def.given(Field::ObjectStyle)) {
        e->setFrame(def.BorderStyle == 1);
    }
    if (def.given(Field::Value)) {
        e->EditLabel()->setText(text(def.Value));
    }
    // A create's empty field 18 still sets an empty text with the default length.
    if (def.present(F::Text)) {
        e->setText(text(def.field(F::Text)));
        // An empty text gets a limit of 40; otherwise the limit is the text's byte count, so
        // "abcde" gives 5.
        e->SetMaxLength(def.field(F::Text).isEmpty() ? 40 : def.field(F::Text).size());
    }
    bool placement = false;
    // A given field resets wrap, the Left position and placement even when its integer is
    // unreadable and the limit stays. The position words below are read later, so they still
    // override Left.
    if (def.given(F::MaxLength)) {
        if (const std::optional<qint64> m = readInteger(def.field(F::MaxLength))) {
            e->SetMaxLength(*m);
        }
        placement = true;
        e->EditLabel()->setWordWrap(false);
        e->setLabelPosition(TLabeledEdit::Left);
    }
    // A 'y' anywhere in the value, in either case, turns wrap on; other values leave wrap as it
    // is.
    if (def.given(F::LabelWordWrap) && def.field(F::LabelWordWrap).toLower().contains('y')) {
        e->EditLabel()->setWordWrap(true);
    }
    // The words are checked in the order right, above, below; "left" or anything else matches none
    // and keeps the current position.
    if (def.given(F::LabelPositionWords)) {
        const QByteArray p = def.field(F::LabelPositionWords).toLower();
        if (p.contains("right")) {
            e->setLabelPosition(TLabeledEdit::Right);
        } else if (p.contains("above")) {
            e->setLabelPosition(TLabeledEdit::Above);
        } else if (p.contains("below")) {
            e->setLabelPosition(TLabeledEdit::Below);
        }
    }
    if (def.given(F::LabelPlacement)) {
        // Any 'n' in the value turns placement off. Otherwise the edit is moved to the point
        // labelPlacement derives, and the layout engine records that new position.
        placement = !def.field(F::LabelPlacement).toLower().contains('n');
        if (placement) {
            // The label is centred and resized first, so labelPlacement sees its current size.
            e->EditLabel()->setAlignment(Qt::AlignCenter);
            e->EditLabel()->adjustSize();
            const QPoint given(def.given(Field::Left) ? def.Left : e->x(),
                               def.given(Field::Top) ? def.Top : e->y());
            e->move(PickControl::labelPlacement(given, e->EditLabel()->size(), e->LabelPosition(),
                                                e->LabelSpacing));
            AlignLayout::Engine::remember(e);
        }
    }
    // Placed again at the end, because text, wrap or position changes alter the label without a
    // move or resize event on the edit.
    e->placeLabel();
    return {};
}

QByteArray TPickSetters::label(const Target &t, TPickLabel *l) {
    const TPickControl &def = t.def;
    // Starting from the current alignment keeps whichever half the fields do not touch.
    Qt::Alignment a = l->alignment();
    if (def.given(Field::Alignment)) {
        a = (a & Qt::AlignVertical_Mask) | horizontal(def.Alignment);
    }
    // For example, Alignment 2 with Layout 1 gives centred horizontally and vertically.
    if (def.given(Field::ObjectStyle) || def.given(Field::Alignment)) {
        a = (a & Qt::AlignHorizontal_Mask) | vertical(def.Layout);
    }
    l->setAlignment(a);
    if (def.given(Field::Value)) {
        l->setText(text(def.Value));
    }
    if (def.HasPosition) {
        l->Overlay = {true,
                      {def.PositionX, def.PositionY},
                      text(def.PositionText),
                      l->font(),
                      l->palette().color(QPalette::WindowText)};
        // Schedules a repaint so the overlay text shows.
        l->update();
    }
    return {};
}

namespace {

void applyScrollBars(QAbstractScrollArea *area, const QByteArray &field18) {
    const QByteArray s = field18.toLower();
    Qt::ScrollBarPolicy h = Qt::ScrollBarAlwaysOff, v = Qt::ScrollBarAlwaysOff;
    // Both bars stay off for an empty value, "non", or any unknown word. "both" is tested before
    // the single directions, so "Vertical" turns on only the vertical bar.
    if (s.isEmpty() || s.contains("non")) {
    } else if (s.contains("both")) {
        h = v = Qt::ScrollBarAlwaysOn;
    } else if (s.contains("hori")) {
        h = Qt::ScrollBarAlwaysOn;
    } else if (s.contains("vert")) {
        v = Qt::ScrollBarAlwaysOn;
    }
    area->setHorizontalScrollBarPolicy(h);
    area->setVerticalScrollBarPolicy(v);
}

QString joinedLines(const TPickControl &def) {
    QStringList ls;
    // Each field may hold several lines once its marks become newlines; the fields are then joined
    // one per line.
    for (const QByteArray &line : fieldsFrom(def, Field::Memo::Lines)) {
        ls.append(lines(line));
    }
    return ls.join('\n');
}

} // namespace

QByteArray TPickSetters::memo(const Target &t, QPlainTextEdit *m) {
    namespace F = Field::Memo;
    const TPickControl &def = t.def;
    if (def.given(Field::Alignment)) {
        // On the document, so that it holds for lines loaded later as well.
        QTextOption option = m->document()->defaultTextOption();
        option.setAlignment(horizontal(def.Alignment));
        m->document()->setDefaultTextOption(option);
    }
    if (def.given(Field::Value)) {
        loadTextFile(t, def.Value, false);
    }
    // Unlike a given field, a present but empty field still reaches applyScrollBars, which turns
    // both bars off.
    if (def.present(F::ScrollBars)) {
        applyScrollBars(m, def.field(F::ScrollBars));
    }
    if (def.given(F::ReadOnly)) {
        // Only values starting with 'y', in either case, make it read-only; any other value clears
        // read-only.
        m->setReadOnly(def.field(F::ReadOnly).toLower().startsWith('y'));
    }
    if (def.given(F::WordWrap)) {
        const bool wrap = def.field(F::WordWrap).toLower().startsWith('y');
        m->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    }
    if (def.presentFrom(F::Lines)) {
        const QString joined = joinedLines(def);
        // SubAction 1 appends, 2 inserts at the start with a trailing newline so the old first
        // line starts its own line, and any other value replaces the text.
        if (def.SubAction == 1) {
            m->appendPlainText(joined);
        } else if (def.SubAction == 2) {
            QTextCursor c(m->document());
            c.movePosition(QTextCursor::Start);
            c.insertText(joined + '\n');
        } else {
            m->setPlainText(joined);
        }
    }
    return {};
}

QByteArray TPickSetters::richEdit(const Target &t, QTextEdit *r) {
    namespace F = Field::Memo;
    const TPickControl &def = t.def;
    if (def.given(Field::Alignment)) {
        // Kept on the control so loadRichText reapplies it after a load replaces the document.
        r->setProperty(kRichAlignment, int(horizontal(def.Alignment)));
        alignWholeText(r);
    }
    if (def.given(Field::Value)) {
        loadTextFile(t, def.Value, true);
    }
    if (def.present(F::ScrollBars)) {
        applyScrollBars(r, def.field(F::ScrollBars));
    }
    if (def.given(F::ReadOnly)) {
        r->setReadOnly(def.field(F::ReadOnly).toLower().startsWith('y'));
    }
    if (def.given(F::WordWrap)) {
        const bool wrap = def.field(F::WordWrap).toLower().startsWith('y');
        r->setLineWrapMode(wrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    }
    if (def.presentFrom(F::Lines)) {
        // The lines from field 21 on are one rich-text stream (0xFD stands for a line break).
        QByteArray flat = fieldsFrom(def, F::Lines).join();
        // Lines holding only value marks and whitespace leave the text as it is.
        flat.replace(kValueMark, QByteArray());
        if (!flat.trimmed().isEmpty()) {
            // Joined with newlines, and the marks become newlines, so the reader gets the fields
            // as one multi-line stream.
            QByteArray stream = fieldsFrom(def, F::Lines).join('\n');
            stream.replace(kValueMark, '\n');
            r->clear();
            loadRichText(r, stream);
        }
    }
    return {};
}

namespace {

QStringList itemTexts(const TPickControl &def) {
    QStringList items;
    for (const QByteArray &item : fieldsFrom(def, Field::List::Items)) {
        items.append(text(item));
    }
    return items;
}

// The item index of field 17, when it names an item (or -1 for none).
std::optional<int> itemIndex(const TPickControl &def, int count) {
    if (!def.given(Field::Value)) {
        return std::nullopt;
    }
    const std::optional<qint64> i = readInteger(def.Value);
    // -1 passes and clears the selection. For example, with 3 items "2" gives 2, "3" gives none
    // and "-1" gives -1; an empty list or an unreadable value gives none.
    if (!i || count <= 0 || *i < -1 || *i >= count) {
        return std::nullopt;
    }
    return int(*i);
}

} // namespace

QByteArray TPickSetters::listBox(const Target &t, QListWidget *list) {
    const TPickControl &def = t.def;
    if (def.presentFrom(Field::List::Items)) {
        const QStringList items = itemTexts(def);
        // SubAction 0 replaces the items, 2 inserts them in order at the top, and any other value
        // appends them.
        if (def.SubAction == 0) {
            list->clear();
        }
        def.SubAction == 2 ? list->insertItems(0, items) : list->addItems(items);
    }
    // The index is applied after the items are loaded, so that a create can select one.
    if (const std::optional<int> i = itemIndex(def, list->count())) {
        list->setCurrentRow(*i);
    }
    return {};
}

QByteArray TPickSetters::comboBox(const Target &t, QComboBox *combo) {
    const TPickControl &def = t.def;
    // The style word is field 13's; the host applies it by giving field 11.
    if (def.given(Field::Alignment)) {
        // Style values of 1 or less make the combo editable; anything higher makes it a pick list.
        combo->setEditable(def.ComboStyle <= 1);
    }
    if (def.presentFrom(Field::List::Items)) {
        const QStringList items = itemTexts(def);
        if (def.SubAction == 0) {
            combo->clear();
        }
        def.SubAction == 2 ? combo->insertItems(0, items) : combo->addItems(items);
    }
    if (const std::optional<int> i = itemIndex(def, combo->count())) {
        combo->setCurrentIndex(*i);
    }
    return {};
}

QByteArray TPickSetters::image(const Target &t, TPickImage *img) {
    const TPickControl &def = t.def;
    // Stretch is the "y" flag of field 9, applied when field 11 is given and again after a load
    // when field 8 is.
    if (def.given(Field::Alignment)) {
        img->setStretch(def.ParentColourFlag);
    }
    if (def.given(Field::Value)) {
        const QByteArray path = PickControl::substituteEnvironment(def.Value);
        const HostFiles::Result r = HostFiles::read(path);
        // Only a successful read is shown; any other status leaves the picture as it is with no
        // message.
        if (r.status == HostFiles::Status::Ok) {
            QBuffer buf;
            buf.setData(r.data);
            QImageReader reader(&buf);
            // The size is read from the header before decoding. An invalid size is not treated as
            // large.
            const QSize s = reader.size();
            const bool large = s.isValid() && (s.width() > kMaxImageSide || s.height() > kMaxImageSide);
            if (large) {
                // A picture this large is shown scaled down, which keeps its memory bounded.
                reader.setScaledSize(s.scaled(kMaxImageSide, kMaxImageSide, Qt::KeepAspectRatio));
            }
            const QImage image = reader.read();
            if (!image.isNull()) {
                img->setPicture(image);
                // Stretch is applied again after a load only when field 8 (TabOrder) is given.
                if (def.given(Field::TabOrder)) {
                    img->setStretch(def.ParentColourFlag);
                }
            } else if (large) {
                t.ws->send(objectError(t.name, t.ws->Name,
                                       "Picture " + path + " is " + QByteArray::number(s.width()) + " x " +
                                           QByteArray::number(s.height()) +
                                           " pixels and could not be shown scaled."));
            }
        }
    }
    if (def.HasPosition) {
        if (!img->drawText({def.PositionX, def.PositionY}, text(def.PositionText), img->font())) {
            // A drawing failure goes back to the host as the setter's error.
            return "Image Update Failed: the picture cannot be drawn on";
        }
    }
    return {};
}

QByteArray TPickSetters::button(const Target &t, QPushButton *b) {
    if (t.def.given(Field::Value)) {
        b->setText(text(t.def.Value));
    }
    return {};
}

QByteArray TPickSetters::panel(const Target &t, TPickPanel *p) {
    const TPickControl &def = t.def;
    const bool captioned = t.tag == PickType::Panel || t.tag == PickType::PrintPanel;
    // The border word is field 13's; the host applies it by giving field 10.
    if (def.given(Field::Align) && captioned) {
        // A box frame only when BorderStyle is 1; any other value removes the frame.
        p->setFrameShape(def.BorderStyle == 1 ? QFrame::Box : QFrame::NoFrame);
    }
    if (def.given(Field::Alignment)) {
        p->setCaptionAlignment(horizontal(def.Alignment));
    }
    if (def.given(Field::Value) && captioned) {
        p->setCaption(text(def.Value));
    }
    return {};
}

QByteArray TPickSetters::checkBox(const Target &t, QAbstractButton *b) {
    const TPickControl &def = t.def;
    if (def.given(Field::Alignment)) {
        // Alignment 0 puts the indicator to the right of the text; any other value puts it on the
        // left.
        b->setLayoutDirection(def.Alignment == 0 ? Qt::RightToLeft : Qt::LeftToRight);
    }
    if (def.given(Field::Value)) {
        b->setText(text(def.Value));
    }
    if (def.present(Field::Check::Checked)) {
        // A 'y' anywhere in the value, in either case, checks it; any other value unchecks it.
        b->setChecked(def.field(Field::Check::Checked).toLower().contains('y'));
    }
    return {};
}

QByteArray TPickSetters::bevel(const Target &t, TBevel *b) {
    // The shape applies with its own field (and, as before, with field 8).
    if (t.def.given(Field::Alignment) || t.def.given(Field::TabOrder)) {
        b->setShape(t.def.BevelShape);
    }
    return {};
}

QByteArray TPickSetters::scrollWorkspace(const Target &t, TScrollWorkspace *s) {
    if (t.def.given(Field::Align) || t.def.given(Field::Alignment)) {
        // A box frame only when BorderStyle is 1; the content extent is recomputed on every
        // update.
        s->setFrameShape(t.def.BorderStyle == 1 ? QFrame::Box : QFrame::NoFrame);
    }
    s->updateExtent();
    return {};
}

QByteArray TPickSetters::formWorkspace(const Target &t, TFormWorkspace *f) {
    const TPickControl &def = t.def;
    // The form border word is field 13's; the host applies it by giving field 11.
    if (def.given(Field::Alignment)) {
        // setWindowFlags hides the window, so its visibility is saved first and restored
        // afterwards.
        const bool shown = f->isVisible();
        Qt::WindowFlags flags = Qt::Window;
        // Styles 4 and 5 make a tool window, and every other style makes a normal window.
        if (def.FormBorderStyle == 4 || def.FormBorderStyle == 5) {
            flags = Qt::Tool;
        }
        f->setWindowFlags(flags);
        // Styles 1, 3 and 4 fix the current size; the others lift both size bounds.
        if (def.FormBorderStyle == 1 || def.FormBorderStyle == 3 || def.FormBorderStyle == 4) {
            f->setFixedSize(f->size());
        } else {
            f->setMinimumSize(0, 0);
            f->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        }
        f->setVisible(shown);
    }
    if (def.given(Field::Value)) {
        f->setWindowTitle(text(def.Value));
    }
    if (def.HasPosition) {
        QFont font = f->font();
        // The overlay uses the named control's font when one is found, and the form's own font
        // otherwise.
        if (!def.FontSource.isEmpty()) {
            if (QWidget *source =
                    m_list.FindPickObject(m_list.FindWorkspace(def.FontSource), def.FontSource)) {
                font = source->font();
            }
        }
        f->Overlay = {true,
                      {def.PositionX, def.PositionY},
                      text(def.PositionText),
                      font,
                      f->palette().color(QPalette::WindowText)};
        f->update();
    }
    return {};
}

QByteArray TPickSetters::gridPanel(const Target &t, TgdGridPanel *g) {
    namespace F = Field::Grid;
    const TPickControl &def = t.def;
    // The border word is field 13's; the host applies it by giving field 8.
    if (def.given(Field::TabOrder)) {
        // A box frame only when BorderStyle is 1.
        g->setFrameShape(def.BorderStyle == 1 ? QFrame::Box : QFrame::NoFrame);
    }
    if (def.given(Field::Value)) {
        g->SetWidthFactors(def.Value);
    }
    if (def.given(F::Fixed)) {
        g->SetFixed(def.field(F::Fixed));
    }
    if (def.given(F::ReadOnly)) {
        g->SetReadOnly(def.field(F::ReadOnly).toLower().contains('y'));
    }
    if (def.given(F::RowSelect)) {
        g->SetRowSelect(def.field(F::RowSelect).toLower().contains('y'));
    }
    if (def.given(F::SortedColumn)) {
        // An unreadable value gives column 0, and larger values are clamped to the int range.
        g->SortedColumn =
            int(std::clamp<qint64>(readInteger(def.field(F::SortedColumn)).value_or(0), INT_MIN, INT_MAX));
    }
    if (def.presentFrom(F::FirstRow)) {
        g->SetRows(fieldsFrom(def, F::FirstRow));
    }
    return {};
}

QByteArray TPickSetters::resultEntry(const Target &t, TkalvexResult *r) {
    namespace F = Field::Result;
    const TPickControl &def = t.def;
    if (def.given(Field::Align) || def.given(Field::Alignment)) {
        r->setFrameShape(def.BorderStyle == 1 ? QFrame::Box : QFrame::NoFrame);
    }
    // Header and footer are print panels of the same workspace.
    auto printPanel = [&t](const QByteArray &name) -> TPickPanel * {
        // The name is trimmed and lower-cased before the lookup; a name that finds no print panel
        // passes null.
        QWidget *w = t.ws->FindObject(name.trimmed().toLower());
        return t.ws->TagOf(w) == PickType::PrintPanel ? qobject_cast<TPickPanel *>(w) : nullptr;
    };
    if (def.given(F::Header)) {
        r->SetHeader(printPanel(def.field(F::Header)));
    }
    if (def.given(F::Footer)) {
        r->SetFooter(printPanel(def.field(F::Footer)));
    }
    if (def.presentFrom(F::FirstData)) {
        // The data fields are joined one per line before the display state is applied.
        r->SetData(fieldsFrom(def, F::FirstData).join('\n'));
        if (def.given(F::DisplayState)) {
            const std::optional<qint64> state = readInteger(def.field(F::DisplayState));
            // An unreadable state becomes -1, others are clamped to -1..5, and an error is
            // returned prefixed for the host.
            const QByteArray err = r->SetDisplayState(state ? int(std::clamp<qint64>(*state, -1, 5)) : -1,
                                                      def.field(F::PrintSettings));
            if (!err.isEmpty()) {
                return "UpdateKXResult " + err;
            }
        }
    }
    return {};
}

// Used for tags that only take the common, colour and font fields.
QByteArray TPickSetters::nothing(const Target &, QWidget *) {
    return {};
}
