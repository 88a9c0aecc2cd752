// Destroy, move, clear, control, update and query of existing workspaces and controls.
#include "hostforms/forms/RequestExecutors.h"

#include "common/HostText.h"
#include "common/WaitCursor.h"
#include "common/WinColor.h"
#include "common/objectrequest/TObjectRequest.h"
#include "hostforms/forms/AlignLayout.h"
#include "hostforms/forms/PickProperties.h"
#include "hostforms/forms/TLabeledEdit.h"
#include "hostforms/forms/TPickEvents.h"
#include "hostforms/forms/TPickImage.h"
#include "hostforms/forms/TPickPanel.h"
#include "hostforms/forms/TPickSetters.h"
#include "hostforms/forms/TWorkspaceList.h"
#include "hostforms/forms/TgdGridPanel.h"
#include "hostforms/forms/TkalvexResult.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableWidget>
#include <QTextEdit>
#include <exception>

using namespace HostProtocol;

namespace ScreenCursors {

// Turns a host cursor number into a Qt cursor shape. Zero and negative numbers always give a
// shape: the ones listed map one to one, and any other negative falls back to the arrow. A
// positive number gives nothing, so the caller leaves the screen cursor as it was. For example, -5
// reaches the default and becomes the arrow, while 3 returns nullopt.
std::optional<int> shapeOf(int number) {
    switch (number) {
    case 0:
    case -1:
        return Qt::ArrowCursor;
    case -2:
        return Qt::ArrowCursor;
    case -3:
        return Qt::CrossCursor;
    case -4:
        return Qt::IBeamCursor;
    case -6:
        return Qt::SizeBDiagCursor;
    case -7:
        return Qt::SizeVerCursor;
    case -8:
        return Qt::SizeFDiagCursor;
    case -9:
        return Qt::SizeHorCursor;
    case -10:
        return Qt::UpArrowCursor;
    case -11:
        return Qt::WaitCursor;
    case -12:
        return Qt::DragMoveCursor;
    case -13:
    case -18:
        return Qt::ForbiddenCursor;
    case -14:
        return Qt::SplitHCursor;
    case -15:
        return Qt::SplitVCursor;
    case -19:
        return Qt::BusyCursor;
    case -20:
        return Qt::WhatsThisCursor;
    case -21:
        return Qt::PointingHandCursor;
    case -22:
        return Qt::SizeAllCursor;
    default:
        // Only negatives that are not listed reach this point with a shape; zero is handled above.
        return number < 0 ? std::optional<int>(Qt::ArrowCursor) : std::nullopt;
    }
}

} // namespace ScreenCursors

namespace {

// The last cursor number that setScreenCursor accepted. ScreenCursor() hands it out and a screen
// query reports it. It starts at 0, the number that holds no cursor.
int g_screenCursor = 0;

// The cursor the host set for the whole screen, held until it sets another. Never destroyed: at the
// program's end there is no application left to put a cursor back on.
std::optional<WaitCursor> &hostCursor() {
    static auto *held = new std::optional<WaitCursor>;
    return *held;
}

// Accepts only numbers that shapeOf maps. For any other number it returns early, before the stored
// number or the held cursor changes.
void setScreenCursor(int number) {
    const std::optional<int> shape = ScreenCursors::shapeOf(number);
    if (!shape) {
        return;
    }
    // Drops the previous holder before anything else, so at most one host cursor is held at a
    // time. A later emplace never sits on top of an earlier one.
    hostCursor().reset();
    g_screenCursor = number;
    // Zero is stored but holds no cursor. For example, -11 leaves a WaitCursor built with
    // Qt::WaitCursor, while 0 leaves the optional empty.
    if (number != 0) {
        hostCursor().emplace(QCursor(Qt::CursorShape(*shape)));
    }
}

// Two component names for errors pushed at once. This spelling goes with look-up failures where
// the workspace exists but the object does not; the next spelling goes with errors from the
// control action itself.
const QByteArray kControler = "Object Controler";
const QByteArray kController = "Object Controller";

// The outcome of lookUp. An empty error means every field the caller asked for is filled. When
// error is set, the pointers show how far the search got: a null ws means no workspace was found.
struct Target {
    TWinPick *ws = nullptr;
    QWidget *object = nullptr;
    PickType tag = PickType::None;
    QByteArray error;
};

// The common look-up: a workspace (E011, E013), then the object ("not found").
Target lookUp(const TObjectRequest &r, TWorkspaceList &list, bool object = true) {
    // Both searches use the same request name. The workspace is found from it first, then the
    // object inside that workspace. With object false the search stops once the workspace is
    // found, and tag stays None.
    Target t;
    if (list.count() == 0) {
        t.error = E011();
        return t;
    }
    t.ws = list.FindWorkspace(r.ObjectName);
    if (!t.ws) {
        t.error = E013NoWorkspace();
        return t;
    }
    if (!object) {
        return t;
    }
    t.object = list.FindPickObject(t.ws, r.ObjectName);
    if (!t.object) {
        t.error = notFound(r.ObjectName);
        return t;
    }
    t.tag = t.ws->TagOf(t.object);
    return t;
}

// Sends the error to the host at once as a request error under the given component. The callers
// still return the same text as well. Does nothing when no HostSender is set.
void sendNow(TWorkspaceList &list, const QByteArray &component, const QByteArray &text) {
    if (list.HostSender) {
        list.HostSender(requestError(component, text));
    }
}

// The request's fields with position i = field i, read as a definition.
QByteArray parseDefinition(const TObjectRequest &r, TPickControl &def) {
    // Index 0 is a blank placeholder, so field i of the request sits at index i. The loop runs to
    // fieldCount inclusive; a request with 3 fields gives a list of 4 entries.
    QList<QByteArray> fields;
    for (int i = 0; i <= r.fieldCount(); ++i) {
        fields.append(i == 0 ? QByteArray() : r.field(i));
    }
    return PickControl::ParsePickControl(fields, def);
}

// Ignores case and surrounding blanks, so " Screen " also names the screen.
bool isScreen(const TObjectRequest &r) {
    return r.ObjectName.trimmed().toLower() == "screen";
}

bool isForm(PickType tag) {
    return tag == PickType::FormWorkspace;
}

QByteArray text(const QString &s) {
    return HostText::fromUnicode(s);
}

} // namespace

// The number last accepted for the whole screen; 0 when none is held.
int TRequestExecutors::ScreenCursor() {
    return g_screenCursor;
}

// Zero is always accepted by shapeOf, so this always drops the held cursor.
void TRequestExecutors::RestoreScreenCursor() {
    setScreenCursor(0);
}

// ---- destroy -------------------------------------------------------------------------------------

QByteArray TRequestExecutors::ExecuteDestroy(const TObjectRequest &request, TWorkspaceList &list) {
    // Needs only the workspace. The object named may be a child of the workspace or its container,
    // and the two are told apart below.
    const Target t = lookUp(request, list, false);
    if (!t.error.isEmpty()) {
        return t.error;
    }
    const QByteArray name = request.ObjectName.trimmed().toLower();
    // Both names are compared in lower case. A name other than the container's removes only that
    // child; if DestroyPickObject fails, the answer is "not deleted".
    if (name != t.ws->ContainerName().toLower()) {
        return list.DestroyPickObject(t.ws, name) ? QByteArray() : notDeleted(request.ObjectName);
    }
    // The container's name removes the whole workspace. A std::exception thrown by Remove is
    // turned into an E021 answer instead of leaving the function.
    try {
        list.Remove(t.ws);
    } catch (const std::exception &e) {
        return E021(e.what());
    }
    return {};
}

// ---- move ----------------------------------------------------------------------------------------

QByteArray TRequestExecutors::ExecuteMove(const TObjectRequest &request, TWorkspaceList &list) {
    // Every look-up error is returned. Only a found workspace without the named object is also
    // pushed at once under the first component name.
    const Target t = lookUp(request, list);
    if (!t.error.isEmpty()) {
        if (!t.ws || t.object) {
            return t.error;
        }
        sendNow(list, kControler, t.error);
        return t.error;
    }
    TPickControl def;
    // A parse error returns before the geometry is touched, so a bad request changes nothing.
    if (QByteArray err = parseDefinition(request, def); !err.isEmpty()) {
        return err;
    }
    // Geometry and Align are set whether given or not: an empty field is 0 (Align none).
    const QRect g(def.Left, def.Top, std::max(0, def.Width), std::max(0, def.Height));
    // A form is placed with move and resize rather than setGeometry. For a top-level window Qt
    // treats move as the frame position, and Align and anchors are not applied to it.
    if (isForm(t.tag)) {
        t.object->move(g.topLeft());
        t.object->resize(g.size());
        return {};
    }
    // Controls take the whole rectangle, then the requested Align. The parent is laid out again
    // after the change.
    t.object->setGeometry(g);
    AlignLayout::Engine::setAlign(t.object, def.Align);
    AlignLayout::Engine::remember(t.object);
    TWorkspaceList::relayout(t.object->parentWidget());
    return {};
}

// ---- clear ---------------------------------------------------------------------------------------

QByteArray TRequestExecutors::ExecuteClear(const TObjectRequest &request, TWorkspaceList &list) {
    const Target t = lookUp(request, list);
    if (!t.error.isEmpty()) {
        return t.error;
    }
    // The Quiet object lives until the function returns, so it covers every clear in the switch
    // below.
    const TPickEvents::Quiet quiet;
    QWidget *w = t.object;
    switch (t.tag) {
    case PickType::LabeledEdit:
        if (auto *e = qobject_cast<TLabeledEdit *>(w)) {
            e->clear();
            // The length limit is reset to 0 together with the text.
            e->SetMaxLength(0);
        }
        break;
    case PickType::Label:
        if (auto *l = qobject_cast<QLabel *>(w)) {
            l->clear();
        }
        break;
    case PickType::Memo:
        if (auto *m = qobject_cast<QPlainTextEdit *>(w)) {
            m->clear();
        }
        break;
    case PickType::RichEdit:
        if (auto *r = qobject_cast<QTextEdit *>(w)) {
            r->clear();
        }
        break;
    case PickType::ListBox:
        if (auto *l = qobject_cast<QListWidget *>(w)) {
            l->clear();
        }
        break;
    case PickType::ComboBox:
        if (auto *c = qobject_cast<QComboBox *>(w)) {
            c->clear();
            // clear() only removes the items; the edit text of an editable combo is emptied
            // separately.
            c->clearEditText();
        }
        break;
    case PickType::Image:
        if (auto *i = qobject_cast<TPickImage *>(w)) {
            // An empty QImage stands for no picture.
            i->setPicture(QImage());
        }
        break;
    case PickType::Panel:
    case PickType::PrintPanel:
        if (auto *p = qobject_cast<TPickPanel *>(w)) {
            p->setCaption(QString());
        }
        break;
    case PickType::RadioButton:
    case PickType::CheckBox:
        if (auto *b = qobject_cast<QAbstractButton *>(w)) {
            // A radio button in a group cannot be unchecked while the group is exclusive.
            const bool exclusive = b->autoExclusive();
            // After unchecking, the button's earlier exclusive setting is put back, so its group
            // behaves as before.
            b->setAutoExclusive(false);
            b->setChecked(false);
            b->setAutoExclusive(exclusive);
        }
        break;
    case PickType::GridPanel:
        if (auto *g = qobject_cast<TgdGridPanel *>(w)) {
            g->Clear();
        }
        break;
    // Other types succeed with nothing cleared.
    default:
        break;
    }
    return {};
}

// ---- control -------------------------------------------------------------------------------------

namespace {

// The new name comes from the ObjectType field; a missing or blank field gives E125NoName. A name
// is taken when another workspace already has it, or, for a control, when another object in the
// same workspace or the container has it. Renaming "b1" to "B1" is allowed, because FindObject
// returns the object itself.
QByteArray renameObject(TWorkspaceList &list, const Target &t, const TObjectRequest &request) {
    if (request.fieldCount() < Field::ObjectType || request.field(Field::ObjectType).trimmed().isEmpty()) {
        return E125NoName();
    }
    // The name keeps the case the host gave it (events report it so); look-ups ignore case.
    const QByteArray given = renamedName(request.field(Field::ObjectType));
    if (QByteArray why = PickNames::invalidReason(given); !why.isEmpty()) {
        return E125(why);
    }
    const QByteArray name = given.toLower();
    const bool container = t.object == t.ws->Container;
    const QByteArray containerName = t.ws->ContainerName().toLower();
    const bool taken = container
                           ? list.FindWorkspace(name) != nullptr && name != containerName
                           : (t.ws->FindObject(name) != nullptr && t.ws->FindObject(name) != t.object) ||
                                 name == containerName;
    if (taken) {
        return E125("A component named " + name + " already exists.");
    }
    // The case-preserving name goes on the widget. Only a child is registered again under its
    // lower-case name; a container is not passed to Rename.
    t.object->setObjectName(QString::fromLatin1(given));
    if (!container) {
        t.ws->Rename(t.object, name);
    }
    return {};
}

// Carries out the request's SubAction on the found widget. An unknown SubAction gives
// E012ControlAction with that number.
QByteArray controlAction(TWorkspaceList &list, const Target &t, const TObjectRequest &request) {
    QWidget *w = t.object;
    switch (request.SubAction) {
    case int(ControlAction::Show):
        w->setVisible(true);
        if (isForm(t.tag)) {
            // A form is also shown and raised so its window comes to the front.
            w->show();
            w->raise();
        }
        return {};
    case int(ControlAction::Hide):
        w->setVisible(false);
        return {};
    case int(ControlAction::Enable):
        w->setEnabled(true);
        return {};
    case int(ControlAction::Disable):
        w->setEnabled(false);
        return {};
    case int(ControlAction::SetFocus):
        // Qt ignores focus on a hidden or disabled widget without a word; the host is told.
        if (!w->isVisible() || !w->isEnabled()) {
            return E124("Cannot focus a disabled or invisible window");
        }
        if (isForm(t.tag)) {
            // A form's window is activated before focus is set, so the focus lands in the active
            // window.
            w->activateWindow();
        }
        w->setFocus(Qt::OtherFocusReason);
        return {};
    case int(ControlAction::Rename):
        return renameObject(list, t, request);
    default:
        return E012ControlAction(request.SubAction);
    }
}

} // namespace

// A look-up failure is pushed at once under the first component name, but only when the workspace
// was found. Errors from the action itself are pushed under the second name. In both cases the
// same text is also returned.
QByteArray TRequestExecutors::ExecuteControl(const TObjectRequest &request, TWorkspaceList &list) {
    const Target t = lookUp(request, list);
    if (!t.error.isEmpty()) {
        if (t.ws && !t.object) {
            sendNow(list, kControler, t.error);
        }
        return t.error;
    }
    const QByteArray err = controlAction(list, t, request);
    if (!err.isEmpty()) {
        sendNow(list, kController, err);
    }
    return err;
}

// ---- update --------------------------------------------------------------------------------------

QByteArray TRequestExecutors::ExecuteUpdate(const TObjectRequest &request, TWorkspaceList &list) {
    // "screen" needs no workspace. Of its definition only TabOrder is used, and only when it is
    // given and is 0 or less; it is then taken as a cursor number. TabOrder -11 holds the wait
    // cursor, 0 restores the normal one, and 5 is ignored.
    TPickControl def;
    if (isScreen(request)) {
        if (QByteArray err = parseDefinition(request, def); !err.isEmpty()) {
            return err;
        }
        if (def.given(Field::TabOrder) && def.TabOrder <= 0) {
            setScreenCursor(def.TabOrder);
        }
        return {};
    }
    const Target t = lookUp(request, list);
    if (!t.error.isEmpty()) {
        return t.error;
    }
    // These types are answered as not implemented before any field is parsed.
    switch (t.tag) {
    case PickType::None:
    case PickType::Unknown:
    case PickType::WebBrowser:
    case PickType::Bevel:
        return updateNotImplemented();
    default:
        break;
    }
    // The object's own type is set before parsing and again after it, so the rest of the update
    // uses the widget's real type whatever parsing left in the definition.
    def.ObjectType = t.tag;
    if (QByteArray err = parseDefinition(request, def); !err.isEmpty()) {
        return err;
    }
    def.ObjectType = t.tag;
    def.Update = true;
    def.SubAction = request.SubAction;
    // The current widget name is carried in the definition, so applying it keeps the object's
    // name.
    def.Name = t.object->objectName().toLatin1();
    QWidget *parentControl = nullptr;
    // A parent is looked up only when the field is given. A found widget that cannot hold controls
    // is dropped to nullptr.
    if (def.given(Field::Parent)) {
        parentControl = list.FindPickObject(list.FindWorkspace(def.Parent), def.Parent);
        if (parentControl && !TWorkspaceList::canHoldControls(parentControl)) {
            parentControl = nullptr;
        }
    }
    // Hooks are installed again and the parent laid out again even when ApplyDefinition reports an
    // error; that error is what is returned.
    const QByteArray err = list.ApplyDefinition(t.ws, t.object, t.tag, def, parentControl);
    list.InstallHooks(t.object, t.tag);
    TWorkspaceList::relayout(t.object->parentWidget());
    return err;
}

// ---- query ---------------------------------------------------------------------------------------

namespace {

// The list is padded up to at least Field::Position, so the fixed field indexes used by the query
// exist. Index 0 is again a blank placeholder.
QList<QByteArray> queryFields(const TObjectRequest &request) {
    QList<QByteArray> f;
    for (int i = 0; i <= std::max(request.fieldCount(), Field::Position); ++i) {
        f.append(i == 0 ? QByteArray() : request.field(i));
    }
    return f;
}

// An index outside the list is never wanted.
bool wanted(const QList<QByteArray> &f, int i) {
    // Fields 4 to 15 are answered when they hold anything, the others when they hold "*".
    if (i < 0 || i >= f.size()) {
        return false;
    }
    return i <= Field::Anchors ? !f[i].trimmed().isEmpty() : f[i].trimmed() == "*";
}

// Starts at Field::Left. A field with no answer echoes the request's own text, so the reply keeps
// the request's field positions.
QList<EncodedValue> replyFields(const QList<QByteArray> &f, const QMap<int, EncodedValue> &answers) {
    QList<EncodedValue> out;
    for (int i = Field::Left; i < f.size(); ++i) {
        out.append(answers.contains(i) ? answers.value(i) : userText(f[i]));
    }
    return out;
}

// Numbers are sent as trusted values, while text taken from widgets goes through userText.
EncodedValue number(qint64 v) {
    return trustedValue(QByteArray::number(v));
}

// Indexed by the integer value of the Align enumerator.
QByteArray alignWord(Align a) {
    static const char *const words[] = {"none", "top", "bottom", "left", "right", "client", "custom"};
    return words[int(a)];
}

// Zero anchors are reported as left and top. The words keep the order left, top, right, bottom;
// Left|Right gives "left,right," and Left|Bottom gives "left,bottom".
QByteArray anchorWords(unsigned anchors) {
    if (anchors == 0) {
        anchors = AnchorLeft | AnchorTop;
    }
    QByteArray out;
    out += anchors & AnchorLeft ? "left," : "";
    out += anchors & AnchorTop ? "top," : "";
    out += anchors & AnchorRight ? "right," : "";
    out += anchors & AnchorBottom ? "bottom" : "";
    return out;
}

// A colour number stored on the widget wins. Otherwise text-entry types report their Base palette
// colour and all other types their Window colour, converted to a BGR number.
QByteArray colourNumber(QWidget *w, PickType tag) {
    const QVariant given = w->property(kColourNumberProperty);
    if (given.isValid()) {
        return QByteArray::number(given.toLongLong());
    }
    const bool base = tag == PickType::LabeledEdit || tag == PickType::Memo || tag == PickType::RichEdit ||
                      tag == PickType::ListBox || tag == PickType::ComboBox;
    return QByteArray::number(qColorToBgr(w->palette().color(base ? QPalette::Base : QPalette::Window)));
}

// Only a policy of always-on counts, so scroll bars shown as needed read "none".
QByteArray scrollBarWord(const QAbstractScrollArea *a) {
    const bool h = a->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
    const bool v = a->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
    return h && v ? "both" : h ? "horizontal" : v ? "vertical" : "none";
}

QByteArray yesNo(bool on) {
    return on ? "yes" : "no";
}

// The first matching type decides, in this order. A list box answers with its current row number
// rather than text, and a plain window with its title.
QByteArray caption(QWidget *w) {
    if (auto *b = qobject_cast<QAbstractButton *>(w)) {
        return text(b->text());
    }
    if (auto *l = qobject_cast<QLabel *>(w)) {
        return text(l->text());
    }
    if (auto *p = qobject_cast<TPickPanel *>(w)) {
        return text(p->caption());
    }
    if (auto *c = qobject_cast<QComboBox *>(w)) {
        return text(c->currentText());
    }
    if (auto *l = qobject_cast<QListWidget *>(w)) {
        return QByteArray::number(l->currentRow());
    }
    if (w->isWindow()) {
        return text(w->windowTitle());
    }
    return {};
}

// Lines from field `first` on replace what the request held there.
void putLines(QList<QByteArray> &f, QMap<int, EncodedValue> &answers, int first,
              const QList<QByteArray> &lines) {
    // The field list grows to hold every line, so replyFields walks over all of them. For example,
    // first 20 with 3 lines and 18 fields grows the list to 23.
    while (f.size() < first + lines.size()) {
        f.append(QByteArray());
    }
    for (qsizetype i = 0; i < lines.size(); ++i) {
        answers.insert(first + int(i), userText(lines[i]));
    }
}

// Empty text gives no lines at all rather than one empty line. "a\nb\n" splits into "a", "b" and
// "".
QList<QByteArray> memoLines(QWidget *w) {
    QString all;
    if (auto *m = qobject_cast<QPlainTextEdit *>(w)) {
        all = m->toPlainText();
    } else if (auto *r = qobject_cast<QTextEdit *>(w)) {
        all = r->toPlainText();
    }
    QList<QByteArray> out;
    if (all.isEmpty()) {
        return out;
    }
    for (const QString &l : all.split('\n')) {
        out.append(text(l));
    }
    return out;
}

// Adds the answers that only some types have to those already collected, each only when its field
// is wanted.
void perType(QWidget *w, PickType tag, QList<QByteArray> &f, QMap<int, EncodedValue> &answers) {
    switch (tag) {
    case PickType::LabeledEdit:
        if (auto *e = qobject_cast<TLabeledEdit *>(w)) {
            static const char *const positions[] = {"above", "below", "left", "right"};
            if (wanted(f, Field::Value)) {
                answers.insert(Field::Value, userText(text(e->EditLabel()->text())));
            }
            if (wanted(f, Field::Edit::Text)) {
                answers.insert(Field::Edit::Text, userText(text(e->text())));
            }
            if (wanted(f, Field::Edit::MaxLength)) {
                answers.insert(Field::Edit::MaxLength, number(e->MaxLength()));
            }
            if (wanted(f, Field::Edit::LabelPositionWords)) {
                // The position number is clamped to 0..3 so it always indexes the word table.
                answers.insert(Field::Edit::LabelPositionWords,
                               trustedValue(positions[std::clamp(e->LabelPosition(), 0, 3)]));
            }
        }
        break;
    case PickType::Memo:
    case PickType::RichEdit:
        if (auto *a = qobject_cast<QAbstractScrollArea *>(w)) {
            if (wanted(f, Field::Memo::ScrollBars)) {
                answers.insert(Field::Memo::ScrollBars, trustedValue(scrollBarWord(a)));
            }
            const auto *plain = qobject_cast<QPlainTextEdit *>(w);
            const auto *rich = qobject_cast<QTextEdit *>(w);
            if (wanted(f, Field::Memo::ReadOnly)) {
                answers.insert(Field::Memo::ReadOnly,
                               trustedValue(yesNo(plain ? plain->isReadOnly() : rich && rich->isReadOnly())));
            }
            if (wanted(f, Field::Memo::WordWrap)) {
                const bool wrap = plain ? plain->lineWrapMode() != QPlainTextEdit::NoWrap
                                        : rich && rich->lineWrapMode() != QTextEdit::NoWrap;
                answers.insert(Field::Memo::WordWrap, trustedValue(yesNo(wrap)));
            }
            if (wanted(f, Field::Value)) {
                // The whole text, its line breaks as the host writes them.
                answers.insert(Field::Value, linesValue(memoLines(w)));
            }
            if (wanted(f, Field::Memo::Lines)) {
                // Lines fill fields from Memo::Lines onward, replacing whatever the request held
                // there.
                putLines(f, answers, Field::Memo::Lines, memoLines(w));
            }
        }
        break;
    case PickType::RadioButton:
    case PickType::CheckBox:
        if (auto *b = qobject_cast<QAbstractButton *>(w); b && wanted(f, Field::Check::Checked)) {
            answers.insert(Field::Check::Checked, trustedValue(yesNo(b->isChecked())));
        }
        break;
    case PickType::GridPanel:
        if (auto *g = qobject_cast<TgdGridPanel *>(w)) {
            if (wanted(f, Field::Value)) {
                answers.insert(Field::Value, userText(g->WidthFactors()));
            }
            if (wanted(f, Field::Grid::Fixed)) {
                // Answered as "rows,cols".
                answers.insert(Field::Grid::Fixed, trustedValue(QByteArray::number(g->FixedRows()) + ',' +
                                                                QByteArray::number(g->FixedCols())));
            }
            if (wanted(f, Field::Grid::FirstRow)) {
                // Reports the texts of row 0, one per field from Grid::FirstRow on.
                putLines(f, answers, Field::Grid::FirstRow, g->rowTexts(0));
            }
        }
        break;
    default:
        break;
    }
}

// A widget placed directly on the workspace's client or container reports the container's name. A
// widget with no parent reports an empty name.
QByteArray parentName(QWidget *w, TWinPick *ws) {
    QWidget *p = w->parentWidget();
    if (!p) {
        return {};
    }
    if (p == ws->Client() || p == ws->Container) {
        return ws->ContainerName();
    }
    return p->objectName().toLatin1();
}

} // namespace

// Query answers go straight to the host through HostSender and the function returns empty; only a
// look-up error is returned. With no primary screen the query falls back to 1024×768 at 96 dpi.
QByteArray TRequestExecutors::ExecuteQuery(const TObjectRequest &request, TWorkspaceList &list) {
    QList<QByteArray> f = queryFields(request);
    QMap<int, EncodedValue> answers;
    if (isScreen(request)) {
        QScreen *screen = QGuiApplication::primaryScreen();
        const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
        // The array order follows the fields from Field::Left to Field::Colour: left, top, width,
        // height, cursor number, then dpi.
        const qint64 values[] = {area.left(),    area.top(),
                                 area.width(),   area.height(),
                                 g_screenCursor, screen ? qRound(screen->logicalDotsPerInch()) : 96};
        for (int i = Field::Left; i <= Field::Colour; ++i) {
            if (wanted(f, i)) {
                answers.insert(i, number(values[i - Field::Left]));
            }
        }
        QList<EncodedValue> out = replyFields(f, answers);
        if (wanted(f, Field::Value)) {
            // The installed font names, one per field, take the place of field 17.
            QList<EncodedValue> names;
            for (const QString &family : QFontDatabase::families()) {
                names.append(userText(text(family)));
            }
            // out starts at Field::Left, so the Value field sits at this offset. Its single entry
            // is replaced by as many entries as there are font families.
            const qsizetype at = Field::Value - Field::Left;
            out.remove(at);
            for (qsizetype i = 0; i < names.size(); ++i) {
                out.insert(at + i, names[i]);
            }
        }
        if (list.HostSender) {
            list.HostSender(queryReply("screen", out));
        }
        return {};
    }
    const Target t = lookUp(request, list);
    if (!t.error.isEmpty()) {
        return t.error;
    }
    QWidget *w = t.object;
    const bool form = isForm(t.tag);
    // For a form, pos() gives the frame position that move() sets; other controls report their
    // geometry.
    const QRect g = form ? QRect(w->pos(), w->size()) : w->geometry();
    const qint64 geometry[] = {g.left(), g.top(), g.width(), g.height(),
                               w->property(PickProperties::kTabOrder).toInt()};
    for (int i = Field::Left; i <= Field::TabOrder; ++i) {
        if (wanted(f, i)) {
            answers.insert(i, number(geometry[i - Field::Left]));
        }
    }
    if (!form && wanted(f, Field::Align)) {
        answers.insert(Field::Align, trustedValue(alignWord(AlignLayout::Engine::alignOf(w))));
    }
    if (wanted(f, Field::Parent)) {
        answers.insert(Field::Parent, trustedValue(parentName(w, t.ws)));
    }
    if (!form && wanted(f, Field::Anchors)) {
        answers.insert(Field::Anchors, trustedValue(anchorWords(AlignLayout::Engine::anchorsOf(w))));
    }
    // Image, splitter and bevel report only position, Align, parent and anchors.
    const bool plain = t.tag == PickType::Image || t.tag == PickType::Splitter || t.tag == PickType::Bevel;
    if (!plain) {
        // Colour and font are answered only for "*", whatever their index. f.value gives empty for
        // an index past the end, so that case reads as not asked.
        if (f.value(Field::Colour).trimmed() == "*") {
            answers.insert(Field::Colour, trustedValue(colourNumber(w, t.tag)));
        }
        if (f.value(Field::Font).trimmed() == "*") {
            answers.insert(Field::Font, trustedValue(PickControl::FontToText(w->font())));
        }
        if (wanted(f, Field::Events)) {
            const TPickEvents *hooks = TPickEvents::of(w);
            answers.insert(Field::Events, trustedValue(TPickEvents::hookWords(hooks ? hooks->hooks() : 0)));
        }
        // A result entry is left out of the generic caption answer.
        if (t.tag != PickType::ResultEntry && wanted(f, Field::Value)) {
            answers.insert(Field::Value, userText(caption(w)));
        }
        perType(w, t.tag, f, answers);
    }
    // The reply is named "container.object", with the widget's name as stored.
    const QByteArray replyName = t.ws->ContainerName() + '.' + w->objectName().toLatin1();
    if (list.HostSender) {
        list.HostSender(queryReply(replyName, replyFields(f, answers)));
    }
    return {};
}
