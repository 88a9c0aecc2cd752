// Creation by object type: every type with all its fields, with fields missing and with malformed
// fields; the error texts; the mended faults (overlapping fields, names, parents, dangling
// references, host-named files).
#include "common/FileWait.h"
#include "common/testing/DeadShare.h"
#include "common/testing/DeadShareWatch.h"
#include "hostforms/forms/AlignLayout.h"
#include "hostforms/forms/HostFiles.h"
#include "hostforms/forms/TBevel.h"
#include "hostforms/forms/TFormWorkspace.h"
#include "hostforms/forms/TLabeledEdit.h"
#include "hostforms/forms/TPickImage.h"
#include "hostforms/forms/TPickLabel.h"
#include "hostforms/forms/TPickPanel.h"
#include "hostforms/forms/TScrollWorkspace.h"
#include "hostforms/forms/TSplitterBar.h"
#include "hostforms/forms/WebBrowser.h"
#include "hostforms/forms/tests/HostFormsTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

namespace {

// Tests control creation requests run through the Forms harness. Each case builds a request with
// create(), request() or on() and runs it with run(). It then checks three things: the text run()
// returns (empty on success), the messages the harness link recorded, and the widget that find()
// reaches by its "workspace.name" path. Cases cover every control type with all its fields and
// with only sixteen, malformed integer fields, creator rules, workspace parents, destruction,
// labeled edit placement, plain-text host text, host-named files (also on a share that stops
// answering), font sources, aligned layout, checked casts, and rich edit text and alignment. S is
// the one-byte separator written after each field of a recorded message.
const QByteArray S("\x03", 1);

// One control type to create: a label for the trace, the type number, the request fields keyed by
// field number, and a check that runs on the widget that was created.
struct TypeCase {
    const char *what;
    int type;
    std::map<int, QByteArray> fields;
    std::function<void(QWidget *)> check;
};

TEST(Create, EachTypeWithAllItsFields) {
    // The check below expects this field 12 value to give a 14-point font that is bold, italic and
    // fixed pitch.
    const QByteArray font = "]]]14]]]]]]]fixed]]bold,italic]]]]courier";
    const QList<TypeCase> cases = {
        {"labeled edit",
         2,
         {{4, "100"},
          {5, "50"},
          {6, "120"},
          {7, "22"},
          {8, "1"},
          {9, "255"},
          {11, "above"},
          {12, font},
          {13, "single"},
          {17, "Caption"},
          {18, "text"},
          {19, "0"},
          {20, "y"},
          {21, "below"},
          {24, "hint"}},
         [](QWidget *w) {
             auto *e = as<TLabeledEdit>(w);
             ASSERT_NE(e, nullptr);
             EXPECT_EQ(e->text(), "text");
             // Field 19 of 0 leaves the underlying line edit at the Qt default of 32767, while the
             // control's own MaxLength keeps the 0 it was given.
             EXPECT_EQ(e->maxLength(), 32767) << "0 is no limit";
             EXPECT_EQ(e->MaxLength(), 0);
             EXPECT_EQ(e->EditLabel()->text(), "Caption");
             EXPECT_EQ(e->LabelPosition(), TLabeledEdit::Below);
             EXPECT_TRUE(e->EditLabel()->wordWrap());
             EXPECT_EQ(e->geometry(), QRect(100, 50, 120, 22));
             // Colour numbers hold red in the lowest byte: 255 gives (255, 0, 0) here, 16711680
             // gives blue for the label, and 65280 gives green for the splitter.
             EXPECT_EQ(e->palette().color(QPalette::Base), QColor(255, 0, 0));
             EXPECT_EQ(e->font().pointSize(), 14);
             EXPECT_TRUE(e->font().bold());
             EXPECT_TRUE(e->font().italic());
             EXPECT_TRUE(e->font().fixedPitch());
             EXPECT_EQ(e->toolTip(), "hint");
             // The label is a sibling of the edit under the same parent, and it sits wholly below
             // the edit's bottom edge.
             EXPECT_EQ(e->EditLabel()->parentWidget(), e->parentWidget());
             EXPECT_GT(e->EditLabel()->y(), e->geometry().bottom());
         }},
        {"label",
         3,
         {{4, "5"},
          {5, "6"},
          {6, "70"},
          {7, "20"},
          {9, "16711680"},
          {11, "right"},
          {13, "bottom"},
          {17, "Label \xE9"},
          {24, "tip"},
          {25, "3]4]over"}},
         [](QWidget *w) {
             auto *l = as<TPickLabel>(w);
             ASSERT_NE(l, nullptr);
             // The single byte E9 in field 17 comes back as é, so the label text is read from the
             // request as Latin-1.
             EXPECT_EQ(l->text(), QString::fromUtf8("Label \xC3\xA9"));
             EXPECT_EQ(l->alignment(), Qt::AlignRight | Qt::AlignBottom);
             EXPECT_EQ(l->palette().color(QPalette::Window), QColor(0, 0, 255));
             EXPECT_TRUE(l->autoFillBackground());
             // Field 25 holds x, y and text separated by ']': "3]4]over" puts the overlay text
             // "over" at point (3, 4).
             EXPECT_TRUE(l->Overlay.has);
             EXPECT_EQ(l->Overlay.pos, QPoint(3, 4));
             EXPECT_EQ(l->Overlay.text, "over");
             EXPECT_EQ(l->toolTip(), "tip");
         }},
        {"memo",
         4,
         {{6, "200"},
          {7, "100"},
          {18, "both"},
          {19, "yes"},
          {20, "no"},
          {21, "one"},
          {22, "two"},
          {23, "three"},
          {24, "four"},
          {25, "five"}},
         [](QWidget *w) {
             auto *m = as<QPlainTextEdit>(w);
             ASSERT_NE(m, nullptr);
             EXPECT_EQ(m->toPlainText(), "one\ntwo\nthree\nfour\nfive")
                 << "lines in fields 24 and 25 are lines";
             EXPECT_TRUE(m->isReadOnly());
             EXPECT_EQ(m->lineWrapMode(), QPlainTextEdit::NoWrap);
             EXPECT_EQ(m->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
             // For a memo, field 24 carries a line of text and not a hint, so the tooltip stays
             // empty.
             EXPECT_TRUE(m->toolTip().isEmpty());
         }},
        {"rich edit",
         5,
         {{18, "vert"}, {19, "n"}, {20, "y"}, {21, "rich"}, {22, "text"}},
         [](QWidget *w) {
             auto *r = as<QTextEdit>(w);
             ASSERT_NE(r, nullptr);
             EXPECT_EQ(r->toPlainText(), "rich\ntext");
             EXPECT_EQ(r->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
             EXPECT_EQ(r->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
             EXPECT_FALSE(r->isReadOnly());
         }},
        {"list box",
         6,
         {{17, "2"}, {18, "a"}, {19, "b"}, {20, "c"}, {21, "d"}, {22, "e"}, {23, "f"}, {24, "g"}, {25, "h"}},
         [](QWidget *w) {
             auto *l = as<QListWidget>(w);
             ASSERT_NE(l, nullptr);
             // Field 17 holds the selected row (here 2), and fields 18 to 25 each give one item,
             // eight in all.
             ASSERT_EQ(l->count(), 8) << "eight items do not fail the request";
             EXPECT_EQ(l->item(7)->text(), "h");
             EXPECT_EQ(l->currentRow(), 2);
             EXPECT_TRUE(l->toolTip().isEmpty()) << "the seventh item is not a hint";
         }},
        {"combo box",
         7,
         {{11, "left"}, {13, "dropdownlist"}, {17, "1"}, {18, "x"}, {19, "y"}},
         [](QWidget *w) {
             auto *c = as<QComboBox>(w);
             ASSERT_NE(c, nullptr);
             // Fields 18 and 19 give the two items, field 17 of 1 selects the second one, and the
             // style "dropdownlist" leaves the box not editable.
             EXPECT_EQ(c->count(), 2);
             EXPECT_EQ(c->currentIndex(), 1);
             EXPECT_FALSE(c->isEditable());
         }},
        {"image",
         8,
         {{6, "40"}, {7, "30"}, {9, "y"}, {11, "left"}, {24, "pic"}, {25, "1]2]txt"}},
         [](QWidget *w) {
             auto *i = as<TPickImage>(w);
             ASSERT_NE(i, nullptr);
             EXPECT_TRUE(i->stretch());
             // Field 25 uses the same x]y]text form as the label overlay, drawn onto a picture of
             // the control's 40 by 30 size.
             EXPECT_FALSE(i->picture().isNull()) << "text drawn on a canvas of the control's size";
             EXPECT_EQ(i->picture().size(), QSize(40, 30));
             EXPECT_FALSE(i->autoFillBackground()) << "colour unchanged";
         }},
        {"button",
         10,
         {{4, "1"}, {5, "2"}, {6, "80"}, {7, "25"}, {17, "&OK"}, {24, "press"}},
         [](QWidget *w) {
             auto *b = as<QPushButton>(w);
             ASSERT_NE(b, nullptr);
             EXPECT_EQ(b->text(), "&OK");
             EXPECT_EQ(b->toolTip(), "press");
             EXPECT_EQ(b->geometry(), QRect(1, 2, 80, 25));
         }},
        {"splitter",
         11,
         {{6, "5"}, {10, "top"}, {9, "65280"}},
         [](QWidget *w) {
             ASSERT_NE(as<TSplitterBar>(w), nullptr);
             // Field 10 "top" registers the splitter with the align layout engine as top-aligned.
             EXPECT_EQ(AlignLayout::Engine::alignOf(w), HostProtocol::Align::Top);
             EXPECT_EQ(w->palette().color(QPalette::Window), QColor(0, 255, 0));
         }},
        {"panel",
         12,
         {{10, "none"}, {11, "centre"}, {13, "single"}, {17, "Panel"}, {24, "h"}},
         [](QWidget *w) {
             auto *p = as<TPickPanel>(w);
             ASSERT_NE(p, nullptr);
             EXPECT_EQ(p->caption(), "Panel");
             // Field 13 "single" gives the panel a box frame.
             EXPECT_EQ(p->frameShape(), QFrame::Box);
             // The orvaTag property holds the type number the widget was created as.
             EXPECT_EQ(w->property("orvaTag").toInt(), 12);
         }},
        {"radio button",
         13,
         {{17, "Radio"}, {18, "R"}, {19, "y"}},
         [](QWidget *w) {
             auto *r = as<QRadioButton>(w);
             ASSERT_NE(r, nullptr);
             EXPECT_TRUE(r->isChecked());
             // Type 13 with field 18 set gives a radio button, and field 19 "y" checks it.
             EXPECT_EQ(w->property("orvaTag").toInt(), 13);
         }},
        {"check box",
         13,
         {{17, "Check"}, {19, "n"}},
         [](QWidget *w) {
             auto *c = as<QCheckBox>(w);
             ASSERT_NE(c, nullptr);
             EXPECT_FALSE(c->isChecked());
             EXPECT_EQ(c->text(), "Check");
             // The same type 13 without field 18 gives a check box, and its tag then reads 14, not
             // the 13 of the request.
             EXPECT_EQ(w->property("orvaTag").toInt(), 14);
         }},
        {"web browser",
         15,
         {{17, "http://127.0.0.1:1/none"}},
         [](QWidget *w) {
             auto *b = as<TWebBrowserView>(w);
             ASSERT_NE(b, nullptr);
             // With the browser forced to its stub, the stub only records the URL from field 17 in
             // LastUrl.
             EXPECT_EQ(b->LastUrl(), "http://127.0.0.1:1/none");
         }},
        {"grid panel placeholder",
         16,
         {{6, "90"}},
         [](QWidget *w) {
             EXPECT_EQ(w->property("orvaTag").toInt(), 16);
             // The grid panel placeholder is identified only by its tag, and it takes the width
             // from field 6.
             EXPECT_EQ(w->width(), 90);
         }},
        {"bevel",
         21,
         {{11, "topline"}},
         [](QWidget *w) {
             ASSERT_NE(as<TBevel>(w), nullptr);
             // Bevel style "topline" maps to shape 2.
             EXPECT_EQ(as<TBevel>(w)->shape(), 2);
         }},
        {"result placeholder",
         22,
         {{10, "client"}},
         [](QWidget *w) {
             EXPECT_EQ(w->property("orvaTag").toInt(), 22);
             EXPECT_EQ(AlignLayout::Engine::alignOf(w), HostProtocol::Align::Client);
             // A client-aligned control fills its parent's whole rectangle when it is the only
             // aligned control there.
             EXPECT_EQ(w->geometry(), w->parentWidget()->rect());
         }},
        {"print panel",
         23,
         {{17, "Footer"}},
         [](QWidget *w) {
             auto *p = as<TPickPanel>(w);
             ASSERT_NE(p, nullptr);
             EXPECT_EQ(p->caption(), "Footer");
             // A print panel can render itself to a non-null image right after creation.
             EXPECT_FALSE(p->renderImage().isNull());
         }},
    };
    // The browser case runs against a stub; the stub is switched off again after the loop.
    WebBrowser::forceStub(true);
    for (const TypeCase &c : cases) {
        SCOPED_TRACE(c.what);
        Forms f;
        // The field count starts at sixteen and rises to the highest field number in the case. For
        // example, the labeled edit's field 24 makes a 24-field request.
        int count = 16;
        for (const auto &[i, v] : c.fields) {
            count = std::max(count, i);
        }
        EXPECT_EQ(f.run(create("obj", c.type, c.fields, count)), QByteArray());
        // A successful creation sends nothing to the host; on failure the first send is printed.
        EXPECT_TRUE(f.link.sends.isEmpty()) << f.link.sends.value(0).constData();
        QWidget *w = f.find("ws.obj");
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->objectName(), "obj");
        c.check(w);
        // Sixteen fields only: created with its defaults.
        EXPECT_EQ(f.run(create("bare", c.type, {})), QByteArray());
        EXPECT_NE(f.find("ws.bare"), nullptr);
    }
    WebBrowser::forceStub(false);
}

// Each bad integer in fields 4 to 8 must fail with E013, naming the field and quoting the value in
// lower case. The list includes a twenty-digit width that does not fit an int.
TEST(Create, MalformedFieldsGiveTheErrorNamingTheField) {
    struct Case {
        int field;
        QByteArray value;
        QByteArray name;
    };
    const QList<Case> cases = {{4, "abc", "Left"},      {5, "1.5", "Top"},
                               {6, "x", "Width"},       {7, "9z", "Height"},
                               {8, "--1", "Tab Order"}, {6, "99999999999999999999", "Width"}};
    // The types exercised here include the workspace types 1 and 17. The rejected types 9, 14 and
    // 19 are left out.
    for (int type : {2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 15, 16, 21, 22, 23, 1, 17}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::to_string(type) + " " + c.value.toStdString());
            Forms f;
            const QByteArray reason = "E013 - Error in Object Definition at " + c.name + ". '" +
                                      c.value.toLower() + "' is not a valid integer value";
            EXPECT_EQ(f.run(create("obj", type, {{c.field, c.value}})), reason);
            ASSERT_EQ(f.link.messages().size(), 1);
            // The host also gets the reason as an "Object Creator" message with code 99 and an
            // empty third field.
            EXPECT_EQ(f.link.messages()[0], "Object Creator" + S + "99" + S + S + reason + S);
            EXPECT_EQ(f.find("ws.obj"), nullptr) << "nothing was created";
            // The failed request leaves only the harness's own workspace in the list.
            EXPECT_EQ(f.frm->WorkspaceList().count(), 1);
        }
    }
}

TEST(Create, CreatorRules) {
    struct Case {
        const char *what;
        bool workspace;
        QByteArray request;
        QByteArray result;
    };
    // Types 9, 14, 19 and negative types fail with nothing after "Error Raised:". Names are
    // compared without case, so ED1 blocks ed1 and the workspace ws blocks a control or a second
    // workspace named ws or WS. A button cannot be a parent.
    const QList<Case> cases = {
        {"no workspace", false, create("e", 2, {}), "E011 - No Workspace defined."},
        {"fifteen fields", true, create("e", 2, {}, 15),
         "E012 - Error in Object Definition.  Too few parameters in request."},
        {"type 9", true, create("x", 9, {}),
         "E020 - Object Creation Error. x was not created. Error Raised:"},
        {"type 14", true, create("x", 14, {}),
         "E020 - Object Creation Error. x was not created. Error Raised:"},
        {"type 19", true, create("x", 19, {}),
         "E020 - Object Creation Error. x was not created. Error Raised:"},
        {"negative type", true, create("x", -3, {}),
         "E020 - Object Creation Error. x was not created. Error Raised:"},
        {"dotted name", true, create("a.b", 2, {}),
         "E020 - Object Creation Error. a.b was not created. Error Raised:'a.b' is not a valid component "
         "name"},
        {"blank in name", true, create("two words", 2, {}),
         "E020 - Object Creation Error. two words was not created. Error Raised:'two words' is not a valid "
         "component name"},
        {"empty name", true, create("", 2, {}),
         "E020 - Object Creation Error.  was not created. Error Raised:'' is not a valid component name"},
        {"duplicate", true, create("ED1", 2, {}) + "\n" + create("ed1", 2, {}),
         "E020 - Object Creation Error. ed1 was not created. Error Raised:A component named ed1 already "
         "exists."},
        {"same as workspace", true, create("ws", 3, {}),
         "E020 - Object Creation Error. ws was not created. Error Raised:A component named ws already "
         "exists."},
        {"workspace twice", true, request({{1, "WS"}, {2, "1"}, {3, "1"}}, 16),
         "E020 - Object Creation Error. ws was not created. Error Raised:A component named ws already "
         "exists."},
        {"parent is a button", true, create("b", 10, {}) + "\n" + create("c", 3, {{14, "ws.b"}}),
         "E013 - Error in Object Definition.  Parent Object Error: Object b cannot contain controls."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Passing false builds the harness without a workspace, which gives the E011 case.
        Forms f(c.workspace);
        QByteArray result;
        // Multi-line requests run one line after another, and only the last line's result is kept
        // and checked.
        for (const QByteArray &r : c.request.split('\n')) {
            result = f.run(r);
        }
        EXPECT_EQ(result, c.result);
        ASSERT_FALSE(f.link.messages().isEmpty());
        // Every rule failure is reported to the host in the same "Object Creator" form as
        // malformed fields.
        EXPECT_EQ(f.link.messages().last(), "Object Creator" + S + "99" + S + S + c.result + S);
    }
}

TEST(Create, WorkspaceChoiceAndParents) {
    Forms f;
    // Exactly one workspace: field 14 naming none still places the control there.
    EXPECT_EQ(f.run(create("e1", 2, {{14, ""}})), QByteArray());
    EXPECT_NE(f.find("ws.e1"), nullptr);
    // A second workspace: now field 14 must name one.
    f.run(request({{1, "WS2"}, {2, "1"}, {3, "1"}}, 16));
    EXPECT_EQ(f.run(create("e2", 2, {{14, "nowhere"}})),
              "E013 - Error in Object Definition.  Workspace not specified or does not exist.");
    // Controls inside a panel; a scroll-box workspace inside a form.
    EXPECT_EQ(f.run(create("p", 12, {{6, "300"}, {7, "200"}}, 16)), QByteArray());
    // Field 14 naming the panel ws.p makes the panel the button's parent widget.
    EXPECT_EQ(f.run(create("inner", 10, {{14, "ws.p"}})), QByteArray());
    EXPECT_EQ(f.find("ws.inner")->parentWidget(), f.find("ws.p"));
    // Field 3 of 17 creates a form workspace. Left and top of -1 put it at the top-left of the
    // primary screen's available area, and it stays hidden.
    EXPECT_EQ(
        f.run(request({{1, "FORM"}, {2, "1"}, {3, "17"}, {4, "-1"}, {5, "-1"}, {6, "300"}, {7, "200"}}, 16)),
        QByteArray());
    TWinPick *form = f.frm->WorkspaceList().FindWorkspace("form");
    ASSERT_NE(form, nullptr);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(form->Container->pos(), area.topLeft()) << "-1 takes the work area";
    EXPECT_FALSE(form->Container->isVisible());
    // A scroll workspace whose field 14 names the form is placed inside the form's container.
    EXPECT_EQ(f.run(request({{1, "SB"}, {2, "1"}, {3, "1"}, {14, "form"}}, 16)), QByteArray());
    TWinPick *sb = f.frm->WorkspaceList().FindWorkspace("sb");
    ASSERT_NE(sb, nullptr);
    EXPECT_EQ(sb->Container->parentWidget(), form->Container.data());
    // Scroll boxes without a parent workspace sit on the container.
    EXPECT_EQ(f.frm->WorkspaceList().FindWorkspace("ws")->Container->parentWidget(), f.frm->ClientArea());
    // Each new workspace is announced once.
    const QList<QByteArray> m = f.link.messages();
    EXPECT_TRUE(m.contains("form" + S + "91" + S + S + "17" + S));
    EXPECT_TRUE(m.contains("sb" + S + "91" + S + S + "1" + S));
}

TEST(Create, DestroyedParentsLeaveNoDanglingReferences) {
    Forms f;
    f.run(create("p", 12, {}));
    f.run(create("kid", 2, {{14, "ws.p"}}));
    f.run(request({{1, "FORM"}, {2, "1"}, {3, "17"}}, 16));
    f.run(request({{1, "SB"}, {2, "1"}, {3, "1"}, {14, "form"}}, 16));
    ASSERT_NE(f.find("ws.kid"), nullptr);
    // Deleting the panel widget also deletes its child, and neither name can be found afterwards.
    delete f.find("ws.p");
    EXPECT_EQ(f.find("ws.kid"), nullptr);
    EXPECT_EQ(f.find("ws.p"), nullptr);
    EXPECT_EQ(f.run(create("kid", 2, {})), QByteArray()) << "the name is free again";
    TWorkspaceList &l = f.frm->WorkspaceList();
    // Deleting the form's container removes both the form and the scroll box inside it from the
    // list, leaving only ws.
    delete l.FindWorkspace("form")->Container.data();
    EXPECT_EQ(l.FindWorkspace("sb"), nullptr);
    EXPECT_EQ(l.FindWorkspace("form"), nullptr);
    EXPECT_EQ(l.count(), 1);
    // A lookup with no workspace returns null.
    EXPECT_EQ(l.FindPickObject(nullptr, "x.y"), nullptr);
    // Destroying an object unregisters it at once and frees it later.
    EXPECT_TRUE(l.DestroyPickObject(l.FindWorkspace("ws"), "ws.kid"));
    EXPECT_EQ(f.find("ws.kid"), nullptr);
    // The host hears of the destruction with code 90, event wsev and the type number 2 of the
    // labeled edit.
    EXPECT_EQ(f.link.messages().last(), "kid" + S + "90" + S + "wsev" + S + "2" + S);
}

TEST(Create, LabeledEditRules) {
    struct Case {
        const char *what;
        std::map<int, QByteArray> fields;
        int count;
        int maxLength;
        QPoint pos;
    };
    // With field 18 present but empty the limit is 40, and text in field 18 sets it to its length
    // ("abcd" gives 4). With only sixteen fields the Qt default 32767 stays, and field 19 sets the
    // limit directly. A pos with y -1 marks the case where the label goes above.
    const QList<Case> cases = {
        {"empty field 18", {{18, ""}}, 18, 40, {0, 0}},
        {"text sets length", {{18, "abcd"}}, 18, 4, {0, 0}},
        {"no field 18", {}, 16, 32767, {0, 0}},
        {"MaxLength", {{19, "12"}}, 19, 12, {0, 0}},
        {"placement above", {{4, "10"}, {5, "10"}, {11, "above"}, {17, "L"}, {22, "y"}}, 22, 40, {10, -1}},
        {"placement off", {{4, "10"}, {5, "10"}, {17, "L"}, {22, "n"}}, 22, 40, {10, 10}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Forms f;
        ASSERT_EQ(f.run(create("e", 2, c.fields, c.count)), QByteArray());
        auto *e = as<TLabeledEdit>(f.find("ws.e"));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->maxLength(), c.maxLength);
        if (c.pos.y() >= 0) {
            EXPECT_EQ(e->pos(), c.pos);
        } else {
            // For a label of height h above an edit requested at y 10, the edit moves down to 14 +
            // h.
            EXPECT_EQ(e->y(), 10 + e->EditLabel()->height() + 4);
            // The gap between the label's bottom and the edit is LabelSpacing, which the previous
            // check pins to 4.
            EXPECT_EQ(e->EditLabel()->geometry().bottom() + 1 + e->LabelSpacing, e->y());
        }
    }
}

// Host text that looks like markup is shown as it is: rendered, an <img> would load a local file.
TEST(Create, HostTextIsNeverRichText) {
    const QByteArray markup = "<img src=\"/etc/hostname\"><b>bold</b>";
    struct Case {
        const char *what;
        int type;
        int count;
    };
    for (const Case &c : {Case{"label", 3, 25}, Case{"labeled edit", 2, 24}}) {
        SCOPED_TRACE(c.what);
        Forms f;
        ASSERT_EQ(f.run(create("c", c.type, {{17, markup}, {24, markup}}, c.count)), QByteArray());
        QWidget *w = f.find("ws.c");
        ASSERT_NE(w, nullptr);
        // For a label the QLabel is the control itself; for a labeled edit it is the edit's
        // caption label. Both take the markup from field 17.
        const QLabel *label = c.type == 3 ? as<QLabel>(w) : as<TLabeledEdit>(w)->EditLabel();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QString::fromLatin1(markup));
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        // The tooltip from field 24 is rendered as HTML here. Getting the original text back shows
        // that the tooltip was escaped rather than interpreted.
        QTextDocument tip;
        tip.setHtml(w->toolTip());
        EXPECT_EQ(tip.toPlainText(), QString::fromLatin1(markup)) << w->toolTip().toStdString();
    }
}

TEST(Create, HostNamedFiles) {
    // The fixtures are a text file, an RTF file, a 2048-byte file, a FIFO and an 8 by 6 PNG, all
    // in one temporary directory that ORVA_PICS points to.
    QTemporaryDir dir;
    const QString text = dir.filePath("memo.txt");
    QFile t(text);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write("from file\n");
    t.close();
    const QString rtf = dir.filePath("report.rtf");
    QFile r(rtf);
    ASSERT_TRUE(r.open(QIODevice::WriteOnly));
    r.write("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 plain {\\b bold}\\par}");
    r.close();
    const QString big = dir.filePath("big.txt");
    QFile b(big);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    b.resize(2048);
    b.close();
    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    QImage red(8, 6, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(dir.filePath("pic.png")));
    // A maximum size of 1024 makes the 2048-byte file too large. The policy is reset to its
    // defaults after the cases.
    HostFiles::Policy p;
    p.MaxSize = 1024;
    HostFiles::setPolicy(p);
    qputenv("ORVA_PICS", dir.path().toLocal8Bit());

    struct Case {
        const char *what;
        int type;
        QByteArray value;
        QByteArray error; // object error text, empty for none
        std::function<void(QWidget *)> check;
    };
    const QList<Case> cases = {
        {"memo loads",
         4,
         text.toLocal8Bit(),
         {},
         [](QWidget *w) { EXPECT_EQ(as<QPlainTextEdit>(w)->toPlainText(), "from file\n"); }},
        {"rich edit shows an RTF file formatted",
         5,
         rtf.toLocal8Bit(),
         {},
         [](QWidget *w) {
             QTextCursor c(as<QTextEdit>(w)->document());
             EXPECT_EQ(as<QTextEdit>(w)->toPlainText().trimmed(), "plain bold");
             // A cursor's character format is that of the character before its position: position
             // 8 follows the o of "bold", and position 3 follows the a of "plain".
             c.setPosition(8);
             EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold);
             c.setPosition(3);
             EXPECT_NE(c.charFormat().fontWeight(), QFont::Bold);
         }},
        {"rich edit shows another file as text",
         5,
         text.toLocal8Bit(),
         {},
         [](QWidget *w) { EXPECT_EQ(as<QTextEdit>(w)->toPlainText(), "from file\n"); }},
        {"memo missing", 4, (dir.path() + "/none.txt").toLocal8Bit(),
         "File " + (dir.path() + "/none.txt").toLocal8Bit() + " does not exist.", nullptr},
        {"memo fifo", 4, fifo.toLocal8Bit(), "File " + fifo.toLocal8Bit() + " is not a regular file.",
         nullptr},
        {"memo too big", 5, big.toLocal8Bit(), "File " + big.toLocal8Bit() + " is too large.", nullptr},
        {"memo device", 4, "/dev/zero", "File /dev/zero is not a regular file.", nullptr},
        {"memo plain value",
         4,
         "just text",
         {},
         [](QWidget *w) { EXPECT_TRUE(as<QPlainTextEdit>(w)->toPlainText().isEmpty()); }},
        {"image from a variable",
         8,
         "%ORVA_PICS%/pic.png",
         {},
         [](QWidget *w) { EXPECT_EQ(as<TPickImage>(w)->picture().size(), QSize(8, 6)); }},
        {"image variable unset",
         8,
         "%ORVA_UNSET_VAR%/pic.png",
         {},
         [](QWidget *w) { EXPECT_TRUE(as<TPickImage>(w)->picture().isNull()); }},
        {"image not a picture",
         8,
         text.toLocal8Bit(),
         {},
         [](QWidget *w) { EXPECT_TRUE(as<TPickImage>(w)->picture().isNull()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Forms f;
        // Creation itself succeeds even when the file fails. The file error goes to the host as a
        // separate message with code 99 and event wsev.
        EXPECT_EQ(f.run(create("o", c.type, {{17, c.value}}, 17)), QByteArray());
        if (c.error.isEmpty()) {
            EXPECT_TRUE(f.link.sends.isEmpty());
        } else {
            EXPECT_EQ(f.link.messages(), QList<QByteArray>{"o" + S + "99" + S + "wsev" + S + c.error + S});
        }
        // Cases without a check only test the reported error.
        if (c.check) {
            c.check(f.find("ws.o"));
        }
    }
    HostFiles::setPolicy({});
}

// Memo files and pictures the host names on a share that stops answering: the window keeps turning
// through the one deadline, the user is told once, the host hears that the file did not answer, what
// the user typed stays, and a later file on the same share fails at once until the share answers.
TEST(Create, HostNamedFilesOnADeadShare) {
    // The test is skipped with the share's reason when the share cannot be set up.
    DeadShare share;
    if (!share.up()) {
        GTEST_SKIP() << share.reason().toStdString();
    }
    {
        // Files are written behind the share directly, and the controls then load them through the
        // share's own paths.
        QFile memo(share.behind("memo.txt"));
        ASSERT_TRUE(memo.open(QIODevice::WriteOnly));
        memo.write("from the share\n");
    }
    QImage red(8, 6, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(share.behind("pic.png")));
    const QByteArray memoPath = share.path("memo.txt").toLocal8Bit();
    const QByteArray picPath = share.path("pic.png").toLocal8Bit();
    HostFiles::Policy p;
    // WaitMs sets the single deadline of 800 ms that a load on the stalled share must run out.
    p.WaitMs = 800;
    HostFiles::setPolicy(p);

    Forms f;
    // A field 17 that names no file leaves the memo empty; the user's text is set next so its
    // survival can be checked.
    f.run(create("memo", 4, {{17, "typed"}}, 17));
    f.run(create("img", 8, {}));
    auto *memo = as<QPlainTextEdit>(f.find("ws.memo"));
    ASSERT_NE(memo, nullptr);
    memo->setPlainText("the user's words");
    f.link.sends.clear();
    {
        // The watch counts event loop ticks and collects the messages shown to the user while the
        // share is held.
        DeadShareWatch watch;
        ASSERT_TRUE(share.hold("all"));
        // Escape gives the wait up: the host hears so, and the user is not told of a share yet.
        QTimer::singleShot(300, memo, [memo] { QTest::keyClick(memo, Qt::Key_Escape); });
        f.run(on("ws.memo", "6", {{17, memoPath}}, 17));
        EXPECT_EQ(f.link.messages(),
                  QList<QByteArray>{"memo" + S + "99" + S + "wsev" + S + "The wait for file " + memoPath +
                                    " was given up." + S});
        EXPECT_TRUE(watch.messages.shown.isEmpty());
        f.link.sends.clear();
        QElapsedTimer clock;
        clock.start();
        // The second load waits out the whole deadline, so it must take at least 700 ms but far
        // less than 5000 ms.
        f.run(on("ws.memo", "6", {{17, memoPath}}, 17));
        const qint64 first = clock.elapsed();
        EXPECT_GE(first, 700);
        EXPECT_LT(first, 5000);
        EXPECT_TRUE(watch.keptTurning()) << watch.ticks;
        clock.restart();
        // The picture is on the same share, now marked as not answering, so it must fail within
        // 300 ms instead of waiting again.
        f.run(on("ws.img", "6", {{17, picPath}}, 17));
        EXPECT_LT(clock.elapsed(), 300);
        ASSERT_EQ(watch.messages.shown.size(), 1);
        EXPECT_TRUE(watch.messages.shown[0].contains("memo.txt"));
        EXPECT_EQ(f.link.messages(), QList<QByteArray>{"memo" + S + "99" + S + "wsev" + S + "File " +
                                                       memoPath + " did not answer." + S});
        EXPECT_EQ(memo->toPlainText(), "the user's words");
        EXPECT_TRUE(as<TPickImage>(f.find("ws.img"))->picture().isNull());
        EXPECT_FALSE(share.overdue());
        ASSERT_TRUE(share.release());
        QElapsedTimer back;
        back.start();
        // After release, the loop waits up to 5 s for FileWait to stop counting the share as
        // abandoned, so the next loads are not failed at once.
        while (FileWait::detail::StillAbandoned(FileWait::ShareOf(share.path("memo.txt"))) &&
               back.elapsed() < 5000) {
            QTest::qWait(10);
        }
    }
    // The share answers again: both load as ever.
    f.link.sends.clear();
    f.run(on("ws.memo", "6", {{17, memoPath}}, 17));
    f.run(on("ws.img", "6", {{17, picPath}}, 17));
    EXPECT_TRUE(f.link.sends.isEmpty());
    EXPECT_EQ(memo->toPlainText(), "from the share\n");
    EXPECT_EQ(as<TPickImage>(f.find("ws.img"))->picture().size(), QSize(8, 6));
    HostFiles::setPolicy({});
}

TEST(Create, FontSourceCopiesAnotherControlsFont) {
    Forms f;
    // A field 12 naming another control, ws.l1, copies that control's whole font instead of
    // parsing a font.
    f.run(create("l1", 3, {{12, "]]]20]]]]]]]]]]]]]serif"}}));
    f.run(create("l2", 3, {{12, "ws.l1"}}));
    EXPECT_EQ(f.find("ws.l2")->font().pointSize(), 20);
    EXPECT_EQ(f.find("ws.l2")->font(), f.find("ws.l1")->font());
}

TEST(Create, AlignedControlsShareTheClientArea) {
    Forms f;
    // Aligned controls are laid out in creation order: the 30-high top panel, then the 100-wide
    // left panel, then the 4-wide bar, then the client panel.
    f.run(create("top", 12, {{7, "30"}, {10, "top"}}));
    f.run(create("left", 12, {{6, "100"}, {10, "left"}}));
    f.run(create("split", 11, {{6, "4"}, {10, "left"}}));
    f.run(create("body", 12, {{10, "client"}}));
    QWidget *body = f.find("ws.body");
    const QSize client = body->parentWidget()->size();
    EXPECT_EQ(f.find("ws.top")->geometry(), QRect(0, 0, client.width(), 30));
    EXPECT_EQ(f.find("ws.left")->geometry(), QRect(0, 30, 100, client.height() - 30));
    // The client panel starts at x 104, which is the left panel's 100 plus the bar's 4.
    EXPECT_EQ(body->geometry(), QRect(104, 30, client.width() - 104, client.height() - 30));
    // Dragging the bar widens the panel aligned before it, and the client area gives way.
    auto *bar = as<TSplitterBar>(f.find("ws.split"));
    ASSERT_NE(bar, nullptr);
    // The bar's target is the panel aligned left before it.
    EXPECT_EQ(bar->target(), f.find("ws.left"));
    // Dragging by 20 widens the left panel from 100 to 120 and shifts the client panel from 104 to
    // 124.
    bar->dragBy(20);
    EXPECT_EQ(f.find("ws.left")->width(), 120);
    EXPECT_EQ(body->x(), 124);
}

TEST(Create, AFamilySetterRefusesAWidgetOfAnotherClass) {
    // Every family is reached through a checked cast: a Tag that does not match the widget is an
    // error text, never a cast to the wrong class.
    Forms f;
    f.run(create("btn", 10, {{17, "Go"}}));
    TWorkspaceList &l = f.frm->WorkspaceList();
    TWinPick *ws = l.FindWorkspace("ws");
    TPickControl def;
    // The definition is parsed from raw string fields, and an empty return means it parsed.
    ASSERT_TRUE(
        PickControl::ParsePickControl(
            {{}, "btn", "6", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "text", "line"}, def)
            .isEmpty());
    for (HostProtocol::PickType wrong :
         {HostProtocol::PickType::LabeledEdit, HostProtocol::PickType::Memo,
          HostProtocol::PickType::GridPanel, HostProtocol::PickType::ResultEntry,
          HostProtocol::PickType::FormWorkspace}) {
        SCOPED_TRACE(HostProtocol::typeNumber(wrong));
        // Each type that does not match the button returns an error naming btn and the type
        // number, rather than touching the widget.
        EXPECT_EQ(l.ApplyDefinition(ws, f.find("ws.btn"), wrong, def, nullptr),
                  "Object btn is not a control of type " +
                      QByteArray::number(HostProtocol::typeNumber(wrong)));
    }
}

TEST(Create, RichEditLinesAreOneRichTextStream) {
    Forms f;
    // Fields 21 and 22 are joined before parsing, so the braces opened in one field close in the
    // next and give "Bold plain" and "second".
    f.run(create("rich", 5, {{21, "{\\rtf1\\ansi {\\b Bold}"}, {22, " plain\\par second}"}}, 22));
    auto *r = as<QTextEdit>(f.find("ws.rich"));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->toPlainText(), "Bold plain\nsecond");
    QTextCursor c(r->document());
    // One step right puts the cursor after the B, where the format is bold.
    c.movePosition(QTextCursor::Right);
    EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold);
    // Text that is no rich-text stream is shown as it is; blank lines change nothing.
    f.run(on("ws.rich", "6", {{21, "just text"}}, 21));
    EXPECT_EQ(r->toPlainText(), "just text");
    f.run(on("ws.rich", "6", {{21, " "}, {22, "\xFD"}}, 22));
    EXPECT_EQ(r->toPlainText(), "just text");
}

// A rich edit's alignment (field 11) holds for every paragraph, whether it comes with the text, before
// it or after it; rich text loaded later takes it too.
TEST(Create, RichEditAlignmentHoldsForTheWholeText) {
    // Returns each paragraph's horizontal alignment, in document order.
    auto paragraphs = [](QTextEdit *r) {
        QList<int> out;
        // As the layout reads it: the paragraph's own, else the document's.
        for (QTextBlock b = r->document()->begin(); b.isValid(); b = b.next()) {
            const Qt::Alignment a = b.blockFormat().hasProperty(QTextFormat::BlockAlignment)
                                        ? b.blockFormat().alignment()
                                        : r->document()->defaultTextOption().alignment();
            out.append(int(a & Qt::AlignHorizontal_Mask));
        }
        return out;
    };
    const int right = int(Qt::AlignRight), centre = int(Qt::AlignHCenter), left = int(Qt::AlignLeft);
    // The three-paragraph counts below show this value splitting into three paragraphs.
    const QByteArray three = "one\xFDtwo\xFDthree";
    Forms f;
    f.run(create("together", 5, {{11, "right"}, {21, three}}, 21));
    f.run(create("before", 5, {{11, "centre"}}));
    f.run(create("after", 5, {{21, three}}, 21));
    auto *together = as<QTextEdit>(f.find("ws.together"));
    auto *before = as<QTextEdit>(f.find("ws.before"));
    auto *after = as<QTextEdit>(f.find("ws.after"));
    ASSERT_TRUE(together && before && after);
    EXPECT_EQ(paragraphs(together), QList<int>(3, right));

    EXPECT_EQ(f.run(on("ws.before", "6", {{21, three}}, 21)), "");
    EXPECT_EQ(paragraphs(before), QList<int>(3, centre)) << "text after the alignment";
    // The \qr in the RTF does not override the alignment from field 11, so every block stays
    // centred.
    EXPECT_EQ(f.run(on("ws.before", "6", {{21, "{\\rtf1\\ansi first\\par\\qr second\\par third}"}}, 21)), "");
    EXPECT_TRUE(before->toPlainText().startsWith("first\nsecond\nthird"))
        << before->toPlainText().toStdString();
    EXPECT_EQ(paragraphs(before), QList<int>(before->document()->blockCount(), centre))
        << "rich text loaded later, its own alignment included";

    EXPECT_EQ(f.run(on("ws.after", "6", {{11, "right"}}, 11)), "");
    EXPECT_EQ(paragraphs(after), QList<int>(3, right)) << "alignment after the text";
    // A new alignment and new text in one request give two left-aligned paragraphs.
    EXPECT_EQ(f.run(on("ws.after", "6",
                       {{11, "left"},
                        {21, "a\xFD"
                             "b"}},
                       21)),
              "");
    EXPECT_EQ(paragraphs(after), QList<int>(2, left));
    EXPECT_EQ(f.run(on("ws.after", "4")), "");
    QTest::keyClicks(after, "typed");
    // Typed text takes the alignment already set.
    EXPECT_EQ(paragraphs(after), QList<int>(1, left));
    EXPECT_EQ(f.run(on("ws.after", "6", {{11, "centre"}}, 11)), "");
    QTest::keyClick(after, Qt::Key_Return);
    QTest::keyClicks(after, "next");
    // After a switch to centre, a paragraph added by Return is centred too.
    EXPECT_EQ(paragraphs(after), QList<int>(2, centre)) << "a paragraph typed later follows";
}

TEST(Create, FormBorderStylesGiveToolWindowsAndFixedSizes) {
    struct Case {
        const char *word;
        bool tool;
        bool fixed;
    };
    // "toolwindow" and "sizetoolwin" give tool windows; "single", "dialog" and "toolwindow" give a
    // fixed size.
    const Case cases[] = {
        {"single", false, true},    {"sizeable", false, false},   {"dialog", false, true},
        {"toolwindow", true, true}, {"sizetoolwin", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word);
        Forms f;
        ASSERT_EQ(
            f.run(request(
                {{1, "FORM"}, {2, "1"}, {3, "17"}, {6, "300"}, {7, "200"}, {11, "left"}, {13, c.word}}, 16)),
            QByteArray());
        TWinPick *form = f.frm->WorkspaceList().FindWorkspace("form");
        ASSERT_NE(form, nullptr);
        QWidget *window = form->Container.data();
        // Masking keeps only the window type, so other flags do not affect the comparison with
        // Qt::Tool.
        EXPECT_EQ((window->windowFlags() & Qt::WindowType_Mask) == Qt::Tool, c.tool);
        // Equal minimum and maximum sizes are what a fixed size means here.
        EXPECT_EQ(window->minimumSize() == window->maximumSize(), c.fixed);
    }
}

} // namespace
