// Events sent to the host: the hooks field 16 installs, in the order and with the bytes the
// protocol defines, through the one encoder; nothing while host data is applied.
#include "hostforms/forms/TFormWorkspace.h"
#include "hostforms/forms/TLabeledEdit.h"
#include "hostforms/forms/TPickEvents.h"
#include "hostforms/forms/TPickPanel.h"
#include "hostforms/forms/tests/HostFormsTestSupport.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

using B = QByteArray;

// A message from its fields.
B m(const QList<B> &fields) {
    // Joins the fields with byte 0x03 between them and none at the ends, so an empty last field
    // leaves a trailing separator: m({"a", "b", ""}) is a, 0x03, b, 0x03.
    return fields.join('\x03');
}

// Sends a press and a release that carry the character as their text, with the given key and
// modifiers. This lets a control character, or one that no key produces, reach the widget. The key
// defaults to Key_unknown when only the text matters.
void typeChar(QWidget *w, QChar c, Qt::KeyboardModifiers mods = Qt::NoModifier, int key = Qt::Key_unknown) {
    QKeyEvent press(QEvent::KeyPress, key, mods, QString(c));
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, QString(c));
    QApplication::sendEvent(w, &release);
}

// The workspace shown and active, so that focus moves as it would for a user.
void activate(Forms &f) {
    f.frm->show();
    f.frm->activateWindow();
    // The assertion fails if the workspace is not activated within QTest's default wait; the focus
    // checks that follow depend on an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.frm.get()));
}

// With no field 16, no hooks are installed. Typing, clicking the edit and clicking the button must
// therefore leave the link's outbox empty, and the edit's hook set reads back as zero.
TEST(Events, NothingAskedNothingSent) {
    Forms f;
    f.run(create("ed", 2, {{18, "x"}}, 18));
    f.run(create("btn", 10, {}));
    auto *ed = as<TLabeledEdit>(f.find("ws.ed"));
    ASSERT_NE(ed, nullptr);
    QTest::keyClicks(ed, "abc");
    QTest::mouseClick(ed, Qt::LeftButton);
    QTest::mouseClick(as<QPushButton>(f.find("ws.btn")), Qt::LeftButton);
    EXPECT_TRUE(f.link.sends.isEmpty());
    EXPECT_EQ(TPickEvents::of(ed)->hooks(), 0u);
}

TEST(Events, KeysOfALabeledEditInOrder) {
    Forms f;
    // Field 16 names the hooks in one order, but the reports below come out in a fixed order of
    // their own. Setting field 18 to empty during creation must not raise the hooked change.
    f.run(create("ed", 2, {{16, "keydown,keyup,keypress,change"}, {18, ""}}, 18));
    EXPECT_TRUE(f.link.sends.isEmpty()) << "no change event while the text is set by the host";
    auto *ed = as<TLabeledEdit>(f.find("ws.ed"));
    QTest::keyClick(ed, Qt::Key_A);
    // One click of A yields four reports, each starting with the control's bare name (no
    // workspace), a code and the word wsev. The key reports carry key code 65 at both ends, with
    // the modifiers and the text between, so the first still shows empty text and the last shows
    // a.
    EXPECT_EQ(f.link.messages(),
              (QList<B>{m({"ed", "52", "wsev", "65", "", "", "65"}), m({"ed", "51", "wsev", "a", ""}),
                        m({"ed", "58", "wsev", "a"}), m({"ed", "53", "wsev", "65", "", "a", "65"})}));
    // Shift is a key of its own, reported down before the letter.
    f.link.sends.clear();
    QTest::keyClick(ed, Qt::Key_B, Qt::ShiftModifier);
    // Index 0 is the Shift key itself, with code 16, and index 1 is the B key, with code 66. Both
    // carry "shift,", and the text is still a because the B has not yet been typed.
    EXPECT_EQ(f.link.messages().value(0), m({"ed", "52", "wsev", "16", "shift,", "a", "16"}));
    EXPECT_EQ(f.link.messages().value(1), m({"ed", "52", "wsev", "66", "shift,", "a", "66"}));
    // Ctrl+C types 0x03; the value marks and frame bytes the user types are encoded.
    f.link.sends.clear();
    // Ctrl+C delivers character 3, the very byte that separates fields, so the report at index 1
    // shows "?" in its place while the value stays ab.
    typeChar(ed, QChar(3), Qt::ControlModifier, Qt::Key_C);
    EXPECT_EQ(f.link.messages().value(1), m({"ed", "51", "wsev", "?", "ab"}));
    f.link.sends.clear();
    // The first character is reported as "y" and the second as "?". The value reports show them
    // the same way: aby, then aby?.
    typeChar(ed, QChar(0xFD));
    typeChar(ed, QChar(0x203A)); // 0x9B in Windows-1252
    EXPECT_EQ(f.link.messages(),
              (QList<B>{m({"ed", "51", "wsev", "y", "ab"}), m({"ed", "58", "wsev", "aby"}),
                        m({"ed", "51", "wsev", "?", "aby"}), m({"ed", "58", "wsev", "aby?"})}));
}

// Only keyup is hooked, and the trailing comma in field 16 is accepted, so each bare key release
// on the memo gives exactly one report. The key code is reported in both of its places, e.g.
// Return as 13 twice.
TEST(Events, KeyCodesAreVirtualKeys) {
    Forms f;
    f.run(create("m", 4, {{16, "keyup,"}}));
    QWidget *m = f.find("ws.m");
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        B code;
    };
    // Return and the keypad Enter share code 13, F1 is 112 and the left bracket 219, so the codes
    // reported are not Qt's key values.
    for (const Case &c : QList<Case>{{Qt::Key_Return, {}, "13"},
                                     {Qt::Key_Enter, Qt::KeypadModifier, "13"},
                                     {Qt::Key_F1, {}, "112"},
                                     {Qt::Key_BracketLeft, {}, "219"}}) {
        f.link.sends.clear();
        QTest::keyRelease(m, Qt::Key(c.key), c.mods);
        ASSERT_EQ(f.link.messages().size(), 1);
        // The literal is broken after \x03 because a hex escape takes every hex digit that
        // follows: "\x0353" would be one character, not 0x03 then 53.
        EXPECT_EQ(f.link.messages()[0], "m\x03"
                                        "53\x03wsev\x03" +
                                            c.code + "\x03\x03\x03" + c.code);
    }
}

TEST(Events, MouseWordsAndPlaces) {
    Forms f;
    // Fields 4 and 5 place the edit at 10,10 in the workspace, yet the reports below give 5,6, so
    // places are in the control's own coordinates.
    f.run(create("ed", 2, {{4, "10"}, {5, "10"}, {16, "mousedown,mouseup,click"}}));
    f.run(create("memo", 4, {{16, "mousedown"}}));
    QWidget *ed = f.find("ws.ed");
    // The press report names the button (left) and a state list that includes the held button. The
    // release then gives the click report, with an empty value, before the up report, whose state
    // lacks left because no button is held after the release.
    QTest::mousePress(ed, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier, QPoint(5, 6));
    QTest::mouseRelease(ed, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier, QPoint(5, 6));
    EXPECT_EQ(f.link.messages(), (QList<B>{m({"ed", "56", "wsev", "left", "shift,ctrl,left,", "5", "6", ""}),
                                           m({"ed", "50", "wsev", ""}),
                                           m({"ed", "57", "wsev", "left", "shift,ctrl,", "5", "6", ""})}));
    // A memo's mouse events come from its viewport; the place is in the memo's own terms.
    f.link.sends.clear();
    auto *memo = as<QPlainTextEdit>(f.find("ws.memo"));
    QTest::mousePress(memo->viewport(), Qt::MiddleButton, {}, QPoint(7, 8));
    QTest::mouseRelease(memo->viewport(), Qt::MiddleButton, {}, QPoint(7, 8));
    // Mapping from the viewport to the memo shifts the point by the memo's frame; the inequality
    // makes sure an unmapped place would be noticed.
    const QPoint at = memo->viewport()->mapTo(memo, QPoint(7, 8));
    EXPECT_NE(at, QPoint(7, 8));
    EXPECT_EQ(f.link.messages(), QList<B>{m({"memo", "56", "wsev", "middle", "middle,", B::number(at.x()),
                                             B::number(at.y()), ""})});
}

// valueText gives a list nothing when no item is selected, and otherwise the selected text
// followed by byte 0xFD. A combo gives its edit text, then 0x03, then its current index, which is
// -1 for text that matches no item.
TEST(Events, ValuesOfListsCombosAndButtons) {
    Forms f;
    f.run(create("list", 6, {{16, "click"}, {18, "a"}, {19, "b"}}, 19));
    f.run(create("combo", 7, {{13, "dropdown"}, {18, "a"}, {19, "b"}}, 19));
    f.run(create("chk", 13, {{16, "click"}, {17, "Check"}, {18, "c"}}, 18));
    f.run(create("btn", 10, {{16, "enter"}}));
    auto *list = as<QListWidget>(f.find("ws.list"));
    EXPECT_EQ(TPickEvents::valueText(list, HostProtocol::PickType::ListBox).bytes(), "");
    list->item(1)->setSelected(true);
    EXPECT_EQ(TPickEvents::valueText(list, HostProtocol::PickType::ListBox).bytes(), "b\xFD");
    auto *combo = as<QComboBox>(f.find("ws.combo"));
    combo->setEditText("zzz");
    EXPECT_EQ(TPickEvents::valueText(combo, HostProtocol::PickType::ComboBox).bytes(), "zzz\x03-1");
    combo->setCurrentIndex(1);
    EXPECT_EQ(TPickEvents::valueText(combo, HostProtocol::PickType::ComboBox).bytes(), "b\x03"
                                                                                       "1");
    f.link.sends.clear();
    // The check box reports its state after the click, 1, while the button, hooked only for enter,
    // still reports its click with an empty value.
    QTest::mouseClick(as<QAbstractButton>(f.find("ws.chk")), Qt::LeftButton, {}, QPoint(6, 8));
    QTest::mouseClick(as<QPushButton>(f.find("ws.btn")), Qt::LeftButton);
    EXPECT_EQ(f.link.messages(), (QList<B>{B("chk\x03"
                                             "50\x03wsev\x03"
                                             "1"),
                                           B("btn\x03"
                                             "50\x03wsev\x03")}));
}

// Three edits stacked 30 pixels apart with tab order 1 to 3; Return in the last one wraps focus to
// the first.
TEST(Events, EnterMovesToTheNextTabStopThenReportsTheKey) {
    Forms f;
    for (int i = 1; i <= 3; ++i) {
        f.run(create(
            "ed" + B::number(i), 2,
            {{4, "100"}, {5, B::number(30 * i)}, {8, B::number(i)}, {16, "keydown,enter,exit"}, {18, "v"}},
            18));
    }
    activate(f);
    QWidget *ed1 = f.find("ws.ed1");
    QWidget *ed3 = f.find("ws.ed3");
    ed3->setFocus();
    // Focus set on an active window may land only after events are processed, so the test waits up
    // to 2 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ed3->hasFocus(); }, 2000));
    f.link.sends.clear();
    QTest::keyClick(ed3, Qt::Key_Return);
    // Focus has moved before the key is reported. First comes ed3's report with its value v, then
    // a two-field report naming ed1 without wsev, and only then ed3's key-down with code 13.
    EXPECT_TRUE(ed1->hasFocus());
    EXPECT_EQ(f.link.messages(), (QList<B>{m({"ed3", "54", "wsev", "v"}), m({"ed1", "55"}),
                                           m({"ed3", "52", "wsev", "13", "", "v", "13"})}));
}

TEST(Events, CloseQueryKeepsTheFormOpen) {
    Forms f;
    // Builds the form from fields 1, 2, 3 and 18; the on request with 5.0 then shows it, as 5.0
    // does for any control.
    f.run(request({{1, "frm"}, {2, "1"}, {3, "17"}, {18, "fev"}}, 18));
    f.run(on("frm", "5.0"));
    f.link.sends.clear();
    QWidget *form = f.frm->WorkspaceList().FindWorkspace("frm")->Container;
    ASSERT_TRUE(form->isVisible());
    // The close asks the host and is refused: the form stays visible, and the only report is frm,
    // 70 and the value of field 18.
    form->close();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(f.link.messages(), QList<B>{B("frm\x03"
                                            "70\x03"
                                            "fev\x03")});
}

TEST(Events, EveryCloseOfTheFormWindowIsAskedOfTheHost) {
    Forms f;
    f.run(request({{1, "frm"}, {2, "1"}, {3, "17"}, {18, "fev"}}, 18));
    f.run(on("frm", "5.0"));
    QWidget *form = f.frm->WorkspaceList().FindWorkspace("frm")->Container;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    const B asked("frm\x03"
                  "70\x03"
                  "fev\x03");
    // Twenty rounds check that the refusal and the ask hold every time, not only the first.
    for (int i = 0; i < 20; ++i) {
        // The close box: the window system's close of the window; then the window closed by the program.
        f.link.sends.clear();
        QCloseEvent box;
        // Marks the event as spontaneous, as a close from the window system would be, so that path
        // is exercised rather than a close made by the program.
        QSpontaneKeyEvent::setSpontaneous(&box);
        QCoreApplication::sendEvent(form->windowHandle(), &box);
        // The close event is left unaccepted and QWindow::close returns false. Each of the two
        // paths sends its own ask, hence two identical reports per round.
        EXPECT_FALSE(box.isAccepted());
        EXPECT_FALSE(form->windowHandle()->close());
        // Lets any queued work from the two closes run before the reports are counted.
        QCoreApplication::processEvents();
        EXPECT_EQ(f.link.messages(), (QList<B>{asked, asked})) << i;
        ASSERT_TRUE(form->isVisible()) << i;
    }
}

TEST(Events, DestroyingAParentWhileItsChildHasAPendingEvent) {
    Forms f;
    f.run(create("pnl", 12, {{6, "200"}, {7, "100"}}));
    // Field 14 makes the panel the button's parent, as the next assertion checks.
    f.run(create("btn", 10, {{14, "ws.pnl"}, {16, "click,mousedown"}}));
    QWidget *btn = f.find("ws.btn");
    ASSERT_EQ(btn->parentWidget(), f.find("ws.pnl"));
    // The press is posted, not sent, so it is still pending when the panel is destroyed.
    QCoreApplication::postEvent(btn, new QMouseEvent(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2),
                                                     Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    f.link.sends.clear();
    // Destroying the panel removes its child with it; the empty result means no error.
    EXPECT_EQ(f.run(on("ws.pnl", "2")), "");
    QCoreApplication::processEvents();
    flushDeletes();
    // Only the panel's end is reported, ending with its type, 12. Neither the queued press nor the
    // child's removal produces a report.
    EXPECT_EQ(f.link.messages(), QList<B>{B("pnl\x03"
                                            "90\x03wsev\x03"
                                            "12\x03")});
    EXPECT_EQ(f.find("ws.btn"), nullptr);
}

} // namespace
