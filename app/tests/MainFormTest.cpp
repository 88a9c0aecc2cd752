// The main window's start-up, connect timer, link states, registry and closing, with a fake link
// (ticks injected) and, for the connection itself, the sample host.
#include "app/ConnectionController.h"
#include "app/TOrvaMainForm.h"
#include "app/pipeline/ReceivePipeline.h"
#include "app/settingsform/TTextAttForm.h"
#include "app/tests/FormChildren.h"
#include "app/tests/TestMainForm.h"
#include "common/testing/FakeHostLink.h"
#include "common/testing/RecordingMessages.h"
#include "dictation/audiotask/HostAudioList.h"
#include "editor/wpform/TWPForm.h"
#include "hostforms/forms/TWinpickFrm.h"
#include "platform/settings/TRegistry.h"
#include "terminal/widget/TVtTerminalEx.h"
#include "testsupport/SampleHost.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdio>

// Set in the child process that runs a scenario which ends its own program.
static constexpr const char *kChildVariable = "ORVA_MAINFORM_TEST_CHILD";

// Each test builds its own form through make() over a fake link that it drives by hand: it injects
// connect-timer ticks, link states and host bytes. The tests that need a real connection start the
// sample host instead. Because init() empties the settings store before every test, a value that
// one test writes at close cannot reach the next test.
class MainFormTest : public QObject {
    Q_OBJECT

private:
    // Shared by every test. It holds the QSettings store (under config), the work folder and each
    // setup file written for a form.
    QTemporaryDir m_dir;
    using Made = TestMainForm;
    // The link starts Closed, so nothing connects until a test ticks the connect timer, calls a
    // menu handler or sets the state itself.
    Made make(const QByteArray &setup) {
        return makeTestMainForm(m_dir.path(), setup, new FakeHostLink(LinkState::Closed));
    }
    // Looked up by object name on each call, so the helper always reaches the form it is given.
    static ConnectionController *connection(const Made &m) {
        return child<ConnectionController>(m.form.get(), "ConnectionController");
    }
    // Timer1 drives the connect countdown. The tests treat "inactive" as "the countdown has
    // ended", whether it ended by connecting, giving up or a refusal.
    static bool timerOn(const Made &m) { return child<QTimer>(m.form.get(), "Timer1")->isActive(); }
    static QLabel *label(const Made &m, const char *name) { return child<QLabel>(m.form.get(), name); }
    static TVtTerminalEx *terminal(const TOrvaMainForm &form) {
        return child<TVtTerminalEx>(&form, "VtTerminal1");
    }
    // With no link the form shrinks to this height, so a collapsed form is checked by comparing
    // its height with this value.
    static int menuBarHeight(const Made &m) {
        return child<QFrame>(m.form.get(), "MenuPanel")->minimumHeight();
    }
    static QAction *action(const Made &m, const char *name) { return child<QAction>(m.form.get(), name); }
    // Empties the IniFormat user store for these organisation and application names. The store
    // lives under the config path set in initTestCase. sync() writes the empty store at once, so
    // the next form reads no leftovers.
    void clearRegistry() {
        QSettings s(QSettings::IniFormat, QSettings::UserScope, "Tessel", "OrvaVT4");
        s.clear();
        s.sync();
    }

private slots:
    // The settings path must be set before any form reads settings. The work folder is where
    // closingCleansOldWorkFiles plants files and where unmappedWindowsPathIsReportedOnce expects
    // work files to be kept.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.filePath("config"));
        QDir(m_dir.path()).mkpath("work");
    }
    // Runs before each test, so registry values from an earlier form's close do not reach the next
    // one.
    void init() { clearRegistry(); }

    // Timeline: tick 1 connects to lab1 on the default port 23. Ticks 2 to 31 count the caption
    // down from 30 to 1. Tick 32 aborts the attempt, lights the no-link lamp, stops the timer and
    // collapses the form.
    void countsDownThenGivesUp() {
        Made m = make("host name = lab1");
        QVERIFY(m.form->FormCreate());
        connection(m)->FormShow();
        QVERIFY(timerOn(m));
        connection(m)->Timer1Timer(); // first tick connects
        QCOMPARE(m.link->connects, (QList<QPair<QString, int>>{{"lab1", 23}}));
        // Thirty ticks, each showing the seconds that remain: the first shows 30 and the last
        // shows 1.
        for (int remaining = 30; remaining >= 1; --remaining) {
            connection(m)->Timer1Timer();
            QCOMPARE(label(m, "ImageLabel")->text(),
                     QStringLiteral(" - Attempting: lab1..%1 sec(s)").arg(remaining));
        }
        // Once the countdown reaches 1, nothing has been aborted yet; the abort comes only on the
        // following tick.
        QCOMPARE(m.link->aborts, 0);
        connection(m)->Timer1Timer();
        QCOMPARE(m.link->aborts, 1);
        QVERIFY(!label(m, "NoLinkLight")->isHidden());
        QVERIFY(label(m, "LinkLight")->isHidden());
        QVERIFY(!timerOn(m));
        // Giving up leaves only the menu bar on screen.
        QCOMPARE(m.form->height(), menuBarHeight(m));
    }

    // The setup names no host, so the first tick neither connects nor counts down. It stops the
    // timer and collapses the form straight away.
    void noHostCollapsesWithoutConnecting() {
        Made m = make("scroll lines = 500");
        QVERIFY(m.form->FormCreate());
        connection(m)->FormShow();
        connection(m)->Timer1Timer();
        QVERIFY(m.link->connects.isEmpty());
        QVERIFY(!timerOn(m));
        QCOMPARE(m.form->height(), menuBarHeight(m));
    }

    // The ":2023" suffix is split off as the port. A refusal comes as an error event followed by a
    // Closed state, just as the fake link delivers it here.
    void refusedLinkShowsClosedStateAndError() {
        Made m = make("host name = lab1:2023");
        QVERIFY(m.form->FormCreate());
        connection(m)->FormShow();
        connection(m)->Timer1Timer();
        QCOMPARE(m.link->connects.value(0), (QPair<QString, int>{"lab1", 2023}));
        // The error code and text reach the form before the link reports Closed.
        emit m.link->OnError(10061, QStringLiteral("Connection refused"));
        m.link->setState(LinkState::Closed);
        // The caption falls back to the system title, with the setup file's name in brackets.
        QCOMPARE(label(m, "ImageLabel")->text(), QStringLiteral("Image Retrieval System (test.inf)"));
        QVERIFY(!label(m, "NoLinkLight")->isHidden());
        // The countdown stops with the refusal instead of overwriting the caption.
        QVERIFY(!timerOn(m));
        // The error is written to the terminal through its event queue, so the test waits. Row 1
        // carries the "Error: " heading and row 2 the link's message.
        QTRY_VERIFY(terminal(*m.form)->GetRowText(2).startsWith("Connection refused"));
        QVERIFY(terminal(*m.form)->GetRowText(1).startsWith("Error: "));
    }

    // The caption depends on whether a source directory is set: "Connected to" without one,
    // "Imaging System on" with one. The request box shows only in the second case.
    void connectedCaptions() {
        Made m = make("host name = lab1");
        QVERIFY(m.form->FormCreate());
        connection(m)->FormShow();
        connection(m)->Timer1Timer();
        m.link->setState(LinkState::Connected);
        QCOMPARE(label(m, "ImageLabel")->text(), QStringLiteral("Connected to lab1 (test.inf)"));
        QVERIFY(!label(m, "LinkLight")->isHidden());
        QVERIFY(label(m, "NoLinkLight")->isHidden());
        QVERIFY(!timerOn(m));

        const QByteArray source = "Source directory = " + m_dir.path().toUtf8();
        // This second form skips FormShow; a bare tick still connects it.
        Made withImages = make("host name = lab1\n" + source);
        QVERIFY(withImages.form->FormCreate());
        connection(withImages)->Timer1Timer();
        withImages.link->setState(LinkState::Connected);
        QCOMPARE(label(withImages, "ImageLabel")->text(),
                 QStringLiteral("Imaging System on lab1 (test.inf)"));
        QVERIFY(!child<QLineEdit>(withImages.form.get(), "ReqNum")->isHidden());
        QVERIFY(child<QLineEdit>(m.form.get(), "ReqNum")->isHidden());
    }

    // The port of the first host carries over to later hosts that give none. "h3:" has an empty
    // port and keeps 2323. "h4:abc" has a port that is not a number and falls back to 23. Each
    // prompt takes the next queued answer in order.
    void portSticksAcrossHosts() {
        Made m = make("host name = h:2323");
        QVERIFY(m.form->FormCreate());
        connection(m)->Timer1Timer();
        m.link->setState(LinkState::Closed);
        m.messages->answers = {"h2", "h3:", "h4:abc"};
        // The link is set Closed before each "new system" click, so every click starts from a
        // closed link.
        m.form->LogontoNewsystem1Click();
        m.link->setState(LinkState::Closed);
        m.form->LogontoNewsystem1Click();
        m.link->setState(LinkState::Closed);
        m.form->LogontoNewsystem1Click();
        QCOMPARE(m.link->connects,
                 (QList<QPair<QString, int>>{{"h", 2323}, {"h2", 2323}, {"h3", 2323}, {"h4", 23}}));
        QCOMPARE(m.messages->prompts.value(0), QStringLiteral("Address or Hostname of New System"));
    }

    // The login item's text comes from the answer in the login conversation. While connected, the
    // item turns into Logout and the "new system" item is disabled.
    void loginMenu() {
        Made m = make("host name = lab1\nlogin conversation = see \"login:\" answer \"fred\"");
        QVERIFY(m.form->FormCreate());
        m.form->MainBarPopUpPopup();
        QCOMPARE(action(m, "LoginState")->text(), QStringLiteral("&Login in as fred"));
        QVERIFY(action(m, "LoginAs")->isEnabled());
        m.link->setState(LinkState::Connected);
        m.form->MainBarPopUpPopup();
        QCOMPARE(action(m, "LoginState")->text(), QStringLiteral("&Logout"));
        QVERIFY(!action(m, "LogontoNewsystem1")->isEnabled());
        // Logging out closes the link, which the next check confirms.
        m.form->LoginStateClick(); // logs out
        QCOMPARE(m.link->State(), LinkState::Closed);
        m.messages->answers = {"jim"};
        // The prompt quotes the current name. The one connection counted below is the only one
        // made in this test.
        m.form->LoginAsClick();
        QCOMPARE(m.messages->prompts.value(0), QStringLiteral("Change login name from \"fred\" to ..\n"));
        QCOMPARE(m.link->connects.size(), 1);
        // The new name serves the next connection.
        m.link->setState(LinkState::Closed);
        // The menu is rebuilt on popup, so the new name shows only after a fresh popup.
        m.form->MainBarPopUpPopup();
        QCOMPARE(action(m, "LoginState")->text(), QStringLiteral("&Login in as jim"));
    }

    // A press holds the host's text back; a release that leaves fewer than 4 characters selected lets
    // it through and clears the selection, a longer selection keeps it held.
    void selectionHoldEndsOnShortSelections() {
        // Columns run from 1. Dragging from column 1 to column 3 selects 3 characters and is let
        // through; dragging to column 4 selects 4 and is held.
        const struct {
            int lastColumn; // 0: a click without a drag
            bool held;
        } cases[] = {{0, false}, {3, false}, {4, true}, {10, true}};
        // A new form per case, so a hold left from one case cannot carry into the next.
        for (const auto &c : cases) {
            Made m = make("host name = lab1");
            QVERIFY(m.form->FormCreate());
            m.form->show();
            TVtTerminalEx *t = terminal(*m.form);
            m.link->setState(LinkState::Connected);
            m.link->deliver("ABCDEFGHIJKL\r\n");
            QTRY_VERIFY(t->GetRowText(1).startsWith("ABCDEFGHIJKL"));
            // Pixel centre of cell col on terminal row 1. For example, with 10-pixel cells column
            // 4 maps to x = 35.
            const auto at = [t](int col) {
                return QPoint((col - 1) * t->CellWidth() + t->CellWidth() / 2, t->CellHeight() / 2);
            };
            QTest::mousePress(t->viewport(), Qt::LeftButton, {}, at(1));
            if (c.lastColumn > 0) {
                QTest::mouseMove(t->viewport(), at(c.lastColumn));
            }
            // A plain click has lastColumn 0 and releases on column 1, the same cell it was
            // pressed on.
            QTest::mouseRelease(t->viewport(), Qt::LeftButton, {}, at(std::max(c.lastColumn, 1)));
            // Delivered after the release, so the host's text reaches row 2 only if the hold has
            // ended.
            m.link->deliver("NEXT");
            QCoreApplication::processEvents(); // the terminal takes what was written
            const QByteArray row = QByteArray::number(c.lastColumn);
            // held == true means "NEXT" has not appeared and the selection is still there. held ==
            // false means the opposite of both.
            QVERIFY2(t->GetRowText(2).startsWith("NEXT") != c.held, row.constData());
            QVERIFY2(t->GetSelectedText().isEmpty() != c.held, row.constData());
        }
    }

    // A report that loads hides the main window while the editor is up; closing the editor brings it
    // back. A report that does not load says so and leaves the main window where it is.
    void editorOpensOverTheMainWindow() {
        // Both folders are set, so opening the editor asks nothing, which the empty asked list at
        // the end confirms.
        const QByteArray folders = "templatedirectory = " + m_dir.path().toUtf8() +
                                   "\nrtfabbreviationdirectory = " + m_dir.path().toUtf8() + "\n";
        Made m = make("host name = lab1\n" + folders);
        QVERIFY(m.form->FormCreate());
        m.form->show();
        // The encoded-data field here does not load. The test expects the error box and the main
        // window still showing.
        m.form->ShowReportEditor("KX_REQCODE~R4^KX_PROCCODE~P1^KX_PATCODE~9^KX_B64DATA~bm90IHJ0Zg==");
        QVERIFY(m.messages->shown.contains("Orva|An error occurred opening this document.\r\n\r\n"
                                           "You should Escape from this document and retry"));
        QVERIFY(m.form->isVisible());

        m.messages->shown.clear();
        // A result-text record loads: the editor comes up and the main window hides until the
        // editor closes.
        m.form->ShowReportEditor("KX_REQCODE~R4^KX_PROCCODE~P1^KX_PATCODE~9^KX_RESULTTEXT~Liver biopsy");
        auto *editor = m.form->findChild<TWPForm *>();
        QVERIFY(editor);
        QVERIFY(editor->isVisible());
        QVERIFY(!m.form->isVisible());
        QVERIFY(m.messages->shown.filter("An error occurred").isEmpty());
        editor->close();
        QVERIFY(m.form->isVisible());

        // The report is closed: the tool button opens the templates, not that report again.
        child<QToolButton>(m.form.get(), "WPEditButton")->click();
        QVERIFY(editor->isVisible());
        QVERIFY(editor->TemplateEditing());
        QCOMPARE(editor->ReportRecord().GetReqCode(), QByteArray());
        QVERIFY(m.messages->asked.isEmpty());
    }

    // With no template or abbreviation folders, the button asks first. The first click has no
    // reply queued and leaves no editor.
    void editorButtonAsksWhenFoldersAreMissing() {
        Made m = make("host name = lab1");
        QVERIFY(m.form->FormCreate());
        m.form->show();
        QToolButton *button = child<QToolButton>(m.form.get(), "WPEditButton");
        button->click();
        QCOMPARE(m.messages->asked,
                 QStringList{"Orva|The Pendra Template and/or Abbreviations folder location(s) have\r\n"
                             "not been specified.\r\n\r\nTo resolve this issue, open the options dialog "
                             "and specify the necessary\r\nlocations on the 'Word Processing' page.\r\n\r\n"
                             "Are you sure you wish to open Pendra anyway?"});
        QVERIFY(!m.form->findChild<TWPForm *>());
        // Yes opens it anyway; with no report yet, on template editing.
        m.messages->replies = {UserMessages::Answer::Yes};
        button->click();
        auto *editor = m.form->findChild<TWPForm *>();
        QVERIFY(editor && editor->isVisible());
        QVERIFY(editor->TemplateEditing());
    }

    // The hidden tool button ToolButton11 shows the host-forms window once the host has made it.
    void hostFormsWindowComesBackFromItsButton() {
        Made m = make("host name = lab1");
        QVERIFY(m.form->FormCreate());
        m.link->setState(LinkState::Connected);
        // The window is searched among top-level widgets. The cast on the null return gives the
        // lambda a single return type.
        const auto hostForms = [] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (auto *f = qobject_cast<TWinpickFrm *>(w)) {
                    return f;
                }
            }
            return static_cast<TWinpickFrm *>(nullptr);
        };
        // Before the host has sent anything, ShowHostForms shows nothing and makes no window.
        m.form->ShowHostForms(); // nothing made yet: nothing shown
        QVERIFY(!hostForms());
        // The host's message that makes the window. The field separators and end byte are written
        // in separate literals so that the hex escapes end where intended.
        m.link->deliver("\x9fWS1\x03"
                        "1\x03"
                        "1\x03"
                        "0\x03"
                        "0\x03"
                        "300\x03"
                        "200\x9b");
        // The window is made while the delivered bytes are processed, so the test waits for it.
        QTRY_VERIFY(hostForms());
        hostForms()->hide();
        // Once hidden, the same window comes back; the test does not check that a new one is made.
        m.form->ShowHostForms();
        QVERIFY(hostForms()->isVisible());
    }

    // Applying settings while connected must keep the answered-login state. A second "login:" then
    // sends nothing, while the key-set query is answered with the reply just applied, "r2" plus a
    // carriage return.
    void settingsApplyWhileConnectedKeepsTheLogin() {
        Made m = make("host name = lab1\nlogin conversation = see \"login:\" answer \"orva\"\n"
                      "keysetquery = \"whoareu\"\nkeysetreply = \"r1\"");
        QVERIFY(m.form->FormCreate());
        connection(m)->FormShow();
        connection(m)->Timer1Timer();
        m.link->setState(LinkState::Connected);
        m.link->deliver("login:");
        QVERIFY(m.form->Pipeline()->loginAnswered());
        // The count is taken after the login answer, so any later send, such as a repeat login
        // answer, would show as growth.
        const qsizetype sentBefore = m.link->sent.size();

        action(m, "Advanced1")->trigger();
        TTextAttForm *settings = m.form->TextAttForm();
        QVERIFY(settings);
        child<QLineEdit>(settings, "KeySetReplyEdit")->setText(QStringLiteral("r2"));
        settings->ApplybuttonClick();
        QCOMPARE(m.form->Pipeline()->settings().KeySetReply, QByteArray("r2"));
        QVERIFY(m.form->Pipeline()->loginAnswered());
        m.link->deliver("login:");
        QCOMPARE(m.link->sent.size(), sentBefore);
        m.link->deliver("whoareu");
        QVERIFY(m.link->sent.endsWith("r2\r"));
        settings->close();
    }

    // The scenario ends its own program, so it runs in a child process of this test binary, chosen
    // by the environment variable. The child prints its message boxes with CR and LF escaped,
    // which is why the expected text holds a literal "\\r\\n".
    void settingsApplyWhileDisconnectedEndsTheProgramWithoutItsServer() {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kChildVariable, m_dir.path());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        // The child's own guard stops it after 60 s with code 2, so this 120 s bound is met unless
        // the child hangs before its event loop.
        QVERIFY(child.waitForFinished(120000));
        const QByteArray out = child.readAllStandardOutput();
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QVERIFY2(child.exitCode() == 1, out.constData());
        QVERIFY2(out.contains("Image Server Error|The Image Server is not presently") &&
                     out.contains("\\r\\nOrva will close."),
                 out.constData());
    }

    // The fake link is passed straight in, because makeTestMainForm would write a setup file.
    // FormCreate fails and shows exactly one box in "title|text" form.
    void missingSetupFileStopsStartUp() {
        auto messages = std::make_unique<RecordingMessages>();
        RecordingMessages *shown = messages.get();
        const QString path = m_dir.filePath("absent.inf");
        TOrvaMainForm form({"orva", path}, new FakeHostLink(LinkState::Closed), std::move(messages));
        QVERIFY(!form.FormCreate());
        QCOMPARE(shown->shown,
                 QStringList{"Setup File Error|The Setup file " + path + " is missing.\n\rOrva will close"});
    }

    // An unreachable source directory stops start-up by default. With "halt on server fail = no"
    // the form starts anyway, and its first box lacks the closing notice.
    void missingImageServerHaltsWhenAsked() {
        Made halt = make("Source directory = /nonexistent/images");
        QVERIFY(!halt.form->FormCreate());
        QVERIFY(
            halt.messages->shown.value(0).startsWith("Image Server Error|The Image Server is not presently"));
        QVERIFY(halt.messages->shown.value(0).endsWith("\r\nOrva will close."));
        Made goOn = make("Source directory = /nonexistent/images\nhalt on server fail = no");
        QVERIFY(goOn.form->FormCreate());
        QVERIFY(!goOn.messages->shown.value(0).contains("Orva will close"));
    }

    // Both unmapped Windows paths appear in one box, one "key = value" line each. The capture
    // directory is shown with a trailing backslash. The box ends by naming the local work folder,
    // with a trailing slash.
    void unmappedWindowsPathIsReportedOnce() {
        Made m = make("capture directory = C:\\orva\\cap\ntemplatedirectory = T:\\tpl");
        QVERIFY(m.form->FormCreate());
        const QStringList boxes = m.messages->shown.filter("Setup File|");
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes.first().contains(
                     "\r\ncapturedirectory = C:\\orva\\cap\\\r\ntemplatedirectory = T:\\tpl\r\n"),
                 qPrintable(boxes.first()));
        QVERIFY(boxes.first().endsWith("work files are kept in " + m_dir.filePath("work") + "/"));
    }

    // Defaults come from an empty setup and store. Forty font-ups stop at 30. Closing writes the
    // registry even from state 0. A stored empty FontName is written back as "OrvaVT Courier New"
    // by the next form.
    void registryDefaultsAndWriteAtClose() {
        {
            Made m = make("");
            QVERIFY(m.form->FormCreate());
            QCOMPARE(terminal(*m.form)->terminalFont().pointSize(), 12);
            QCOMPARE(terminal(*m.form)->DefForeColor(), 0xFFFFFFu);
            QCOMPARE(terminal(*m.form)->DefBackColor(), 0xFF0000u);
            QCOMPARE(terminal(*m.form)->terminalFont().family().isEmpty(), false);
            m.form->SmartMouseClick();
            // Forty steps is more than enough to reach the upper bound from 12, so 30 is where the
            // size stops.
            for (int i = 0; i < 40; ++i) {
                m.form->FontupbuttonClick();
            }
            QCOMPARE(terminal(*m.form)->terminalFont().pointSize(), 30);
            m.form->close(); // from state 0: still written
        }
        TRegistry reg("\\Software\\Tessel\\OrvaVT4\\settings");
        QVERIFY(reg.KeyExists());
        QCOMPARE(reg.ReadInteger("FontSize", 0), 30);
        QCOMPARE(reg.ReadString("FontName"), QStringLiteral("Orva VT"));
        QVERIFY(reg.ReadBool("SmartMouseEnabled", false));
        // Flushed so the next form reads the empty name.
        reg.WriteString("FontName", "");
        reg.Flush();

        Made again = make("");
        QVERIFY(again.form->FormCreate());
        QVERIFY(child<QToolButton>(again.form.get(), "SmartMouse")->isChecked());
        QVERIFY(terminal(*again.form)->SmartMouseClicks());
        // Forty steps down from 12 stop at 7.
        for (int i = 0; i < 40; ++i) {
            again.form->FontDownbuttonClick();
        }
        QCOMPARE(terminal(*again.form)->terminalFont().pointSize(), 7);
        again.form->WriteRegistrySettings();
        QCOMPARE(TRegistry("\\Software\\Tessel\\OrvaVT4\\settings").ReadString("FontName"),
                 QStringLiteral("OrvaVT Courier New"));
    }

    // Files whose ages are set back: "recover" files at 8 days are removed whatever the case of
    // the name and with spaces in it. LastReport files at 25 hours are removed while 23 hours is
    // kept. Audio files go only if the host's list holds them unchanged. Other files stay at any
    // age.
    void closingCleansOldWorkFiles() {
        Made m = make("");
        QVERIFY(m.form->FormCreate());
        const QString work = m_dir.filePath("work");
        const QDateTime now = QDateTime::currentDateTime();
        const struct {
            const char *name;
            int hours;
            bool kept;
        } files[] = {{"Recover.a.txc", 8 * 24, false},       {"recover.b c.txc", 8 * 24, false},
                     {"LastReport.x.txc", 25, false},        {"LastReport.y.txc", 23, true},
                     {"AudioData.0102.wav", 10 * 24, false}, {"AudioData.0103.wav", 10 * 24, true},
                     {"AudioData.0104.wav", 10 * 24, true},  {"x.txt", 30 * 24, true}};
        for (const auto &f : files) {
            QFile file(work + "/" + f.name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write(f.name) > 0 && file.flush());
            // The modification time is moved back by the given hours, so that the age checks at
            // close see the file as old.
            QVERIFY(file.setFileTime(now.addSecs(-3600LL * f.hours), QFileDevice::FileModificationTime));
        }
        // The host has the first recording as it stands, and had the third before it was recorded
        // over; the second it never had.
        QVERIFY(HostAudioList::Note(work, work + "/AudioData.0102.wav"));
        HostAudioList::TEntry before = HostAudioList::EntryOf(QFileInfo(work + "/AudioData.0104.wav"));
        before.Size -= 1;
        QVERIFY(HostAudioList::Note(work, before));
        m.form->close();
        for (const auto &f : files) {
            QVERIFY2(QFile::exists(work + "/" + f.name) == f.kept, f.name);
        }
        // Entries are dropped at close, both for removed files and for files that no longer match.
        QVERIFY2(HostAudioList::Load(work).isEmpty(), "the list keeps only what may still be cleaned");
        // Exactly one box names the two recordings that were kept.
        const QStringList told = m.messages->shown.filter("have not been sent to the host");
        QCOMPARE(told.size(), 1);
        QVERIFY(told.first().contains("AudioData.0103.wav") && told.first().contains("AudioData.0104.wav"));
    }

    // One tick starts connecting. Closing during Connecting aborts once and stops the countdown.
    void closingWhileConnectingAborts() {
        Made m = make("host name = lab1");
        QVERIFY(m.form->FormCreate());
        connection(m)->Timer1Timer();
        QCOMPARE(m.link->State(), LinkState::Connecting);
        m.form->close();
        QCOMPARE(m.link->aborts, 1);
        QVERIFY(!timerOn(m));
    }

    void connectsOverIPv6() {
        QTcpServer probe;
        // A listen on ::1 shows whether the machine has an IPv6 loopback; without one the test is
        // skipped rather than failed.
        if (!probe.listen(QHostAddress::LocalHostIPv6)) {
            QSKIP("this machine has no IPv6 loopback (::1)");
        }
        probe.close();
        SampleHost host;
        QVERIFY2(host.start({"--address", "::1"}), qPrintable(host.error()));
        const QByteArray port = QByteArray::number(host.port());
        // Brackets set the IPv6 address apart from the port. The caption shows the address without
        // them.
        const QString path = writeTestSetup(m_dir.path(), "host name = [::1]:" + port, "v6.inf");
        auto messages = std::make_unique<RecordingMessages>();
        RecordingMessages *answers = messages.get();
        TOrvaMainForm form({"orva", path}, nullptr, std::move(messages));
        QVERIFY(form.FormCreate());
        auto *link = child<HostLink>(&form, "Telnet1");
        child<ConnectionController>(&form, "ConnectionController")->Timer1Timer();
        QTRY_COMPARE_WITH_TIMEOUT(link->State(), LinkState::Connected, 10000);
        QCOMPARE(child<QLabel>(&form, "ImageLabel")->text(), QStringLiteral("Connected to ::1 (v6.inf)"));
        // Depending on what the host writes first, the login prompt lands on row 3 or row 4.
        QTRY_VERIFY_WITH_TIMEOUT(terminal(form)->GetRowText(4).startsWith("login:") ||
                                     terminal(form)->GetRowText(3).startsWith("login:"),
                                 10000);

        // Typed into "Log onto new System", the bracketed address connects too.
        form.LoginStateClick();
        QTRY_COMPARE_WITH_TIMEOUT(link->State(), LinkState::Closed, 10000);
        answers->answers = {QString::fromLatin1("[::1]:" + port)};
        form.LogontoNewsystem1Click();
        QTRY_COMPARE_WITH_TIMEOUT(link->State(), LinkState::Connected, 10000);
        QCOMPARE(child<QLabel>(&form, "ImageLabel")->text(), QStringLiteral("Connected to ::1 (v6.inf)"));
        form.CloseSpeedClick();
    }

    void reachesTheSampleHost() {
        SampleHost host;
        QVERIFY2(host.start(), qPrintable(host.error()));

        auto messages = std::make_unique<RecordingMessages>();
        const QString path = writeTestSetup(m_dir.path(), "host name = " + host.address(), "sample.inf");
        TOrvaMainForm form({"orva", path}, nullptr, std::move(messages));
        QVERIFY(form.FormCreate());
        child<ConnectionController>(&form, "ConnectionController")->Timer1Timer();
        QTRY_COMPARE_WITH_TIMEOUT(child<HostLink>(&form, "Telnet1")->State(), LinkState::Connected, 10000);
        QCOMPARE(child<QLabel>(&form, "ImageLabel")->text(),
                 QStringLiteral("Connected to 127.0.0.1 (sample.inf)"));
        QVERIFY(!child<QLabel>(&form, "LinkLight")->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(terminal(form)->GetRowText(4).startsWith("login:") ||
                                     terminal(form)->GetRowText(3).startsWith("login:"),
                                 10000);
        // The host logs the options the terminal negotiated. Both the terminal type (vt400) and
        // the 80×24 window size must appear, and they may arrive after the login prompt, so the
        // check is retried.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                bool ttype = false;
                bool naws = false;
                for (const QJsonObject &e : host.events()) {
                    ttype = ttype || (e["event"] == "ttype" && e["value"] == "vt400");
                    naws = naws || (e["event"] == "naws" && e["width"] == 80 && e["height"] == 24);
                }
                return ttype && naws;
            }(),
            10000);
        form.CloseSpeedClick();
    }
};

// Started without a first image source; the settings form then names one that is not there, ticks
// "halt on server fail" and applies while no host is connected. The program's event loop must end with
// 1 (the exit code a stuck child gives instead is 2). The boxes shown are printed for the parent.
static int haltOnApplyChild(const QString &folder) {
    // A config folder of its own, so the child cannot touch the parent test's settings store.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder + QStringLiteral("/child-config"));
    TestMainForm m =
        makeTestMainForm(folder, "halt on server fail = no", new FakeHostLink(LinkState::Closed));
    TOrvaMainForm &form = *m.form;
    // Code 4 is kept apart from 1, the expected halt, and 2, the timeout.
    if (!form.FormCreate())
        return 4;
    // Queued so that the apply runs inside exec(), where the program's own exit can end the event
    // loop with its code.
    QTimer::singleShot(0, &form, [&] {
        child<QAction>(&form, "Advanced1")->trigger();
        TTextAttForm *settings = form.TextAttForm();
        child<QLineEdit>(settings, "SourceDirList")->setText(folder + QStringLiteral("/absent-images"));
        child<QCheckBox>(settings, "HaltonNoServercheck")->setChecked(true);
        settings->ApplybuttonClick();
    });
    // If nothing ends the loop within 60 s, the child exits with 2.
    QTimer::singleShot(60000, [] { QCoreApplication::exit(2); });
    const int code = QApplication::exec();
    // Boxes are printed one per line, with CR and LF written as text, so that a box keeps to one
    // line of output.
    for (const QString &box : m.messages->shown)
        std::printf("%s\n", qPrintable(QString(box).replace("\r", "\\r").replace("\n", "\\n")));
    std::fflush(stdout);
    return code;
}

// A hand-written main instead of QTEST_MAIN, so that the child scenario can be chosen before the
// tests run. The 96-DPI attribute is set for every run, child or test.
int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setAttribute(Qt::AA_Use96Dpi, true);
    if (qEnvironmentVariableIsSet(kChildVariable))
        return haltOnApplyChild(qEnvironmentVariable(kChildVariable));
    MainFormTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "MainFormTest.moc"
