// The main window's terminal tools: the capture button, paste and dropped text, the smart mouse, the
// screen print on a PDF printer, and an export and import of a host item through the sample host's
// command prompt.
#include "app/ConnectionController.h"
#include "app/ScreenPrint.h"
#include "app/TOrvaMainForm.h"
#include "app/TerminalClipboard.h"
#include "app/export/ItemTransfer.h"
#include "app/tests/FormChildren.h"
#include "app/tests/TestMainForm.h"
#include "common/testing/FakeHostLink.h"
#include "common/testing/RecordingMessages.h"
#include "terminal/widget/TVtTerminalEx.h"
#include "testsupport/SampleHost.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <csignal>
#include <sys/resource.h>

// Each slot builds its own main form in the shared temporary folder. initTestCase must run first
// so that QSettings writes there and not into the user's own configuration.
class TerminalToolsTest : public QObject {
    Q_OBJECT

private:
    // The folder holds "config", "work" and every file the slots write (the capture files, the
    // PDFs). QTemporaryDir removes it when the test object is destroyed.
    QTemporaryDir m_dir;
    using Made = TestMainForm;
    // The setup text defaults to a 500-line scrollback. If FormCreate fails, qFatal ends the whole
    // run, because no later step can use the form. exportThenImportThroughTheHost passes null for
    // both links and a "host name" setup line instead.
    Made make(HostLink *link, FakeHostLink *fake, const QByteArray &setup = "scroll lines = 500") {
        Made m = makeTestMainForm(m_dir.path(), setup, fake, link);
        if (!m.form->FormCreate()) {
            qFatal("form not created");
        }
        return m;
    }
    // One FakeHostLink serves as both arguments and starts Connected, so anything the form sends
    // lands in m.link->sent.
    Made make() {
        auto *link = new FakeHostLink(LinkState::Connected);
        return make(link, link);
    }
    static QToolButton *captureButton(const Made &m) {
        return child<QToolButton>(m.form.get(), "FileCapturebutton");
    }
    // An unopenable file yields a visible marker rather than an empty array, so a missing file can
    // never match expected content.
    static QByteArray readAll(const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }

private slots:
    // The user-scope INI path is redirected before any form exists. The "work" folder is created
    // up front.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.filePath("config"));
        QDir(m_dir.path()).mkpath("work");
    }

    // Every line end (LF, CRLF or lone CR) becomes CRLF, and text becomes Windows-1252 bytes: é
    // becomes 0xE9, € becomes 0x80 and the en dash becomes 0x96. Escape and tab pass through
    // unchanged.
    void pasteConvertsAsTheWindowsClipboardHeldIt_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("plain") << QStringLiteral("LIST F") << QByteArray("LIST F");
        QTest::newRow("linux lines") << QStringLiteral("a\nb\n") << QByteArray("a\r\nb\r\n");
        QTest::newRow("windows lines") << QStringLiteral("a\r\nb") << QByteArray("a\r\nb");
        QTest::newRow("lone cr") << QStringLiteral("a\rb") << QByteArray("a\r\nb");
        // "\n\r\n\r" holds three line ends, LF, CRLF and a lone CR, so it yields three CRLFs and
        // never four.
        QTest::newRow("empty lines") << QStringLiteral("\n\r\n\r") << QByteArray("\r\n\r\n\r\n");
        QTest::newRow("windows-1252") << QStringLiteral(u"caf\u00e9 \u20ac5 \u2013")
                                      << QByteArray("caf\xe9 \x80"
                                                    "5 \x96");
        // A character with no Windows-1252 byte becomes a single '?', one per character.
        QTest::newRow("unmapped") << QStringLiteral(u"\u4e2d x") << QByteArray("? x");
        QTest::newRow("controls kept") << QStringLiteral("\x1b[A\t") << QByteArray("\x1b[A\t");
    }
    void pasteConvertsAsTheWindowsClipboardHeldIt() {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(TerminalClipboard::PasteBytes(text), bytes);
    }

    // Only one trailing CRLF is dropped, so "r1\r\nr2\r\n" keeps its inner CRLF. A lone LF is not
    // treated as a line end here, so it stays.
    void copiedTextLosesOnlyItsFinalLineEnd_data() {
        QTest::addColumn<QString>("copied");
        QTest::addColumn<QString>("clipboard");
        QTest::newRow("one row") << QStringLiteral("abc\r\n") << QStringLiteral("abc");
        QTest::newRow("two rows") << QStringLiteral("r1\r\nr2\r\n") << QStringLiteral("r1\r\nr2");
        QTest::newRow("no line end") << QStringLiteral("abc") << QStringLiteral("abc");
        QTest::newRow("lone lf kept") << QStringLiteral("abc\n") << QStringLiteral("abc\n");
    }
    void copiedTextLosesOnlyItsFinalLineEnd() {
        QFETCH(QString, copied);
        QFETCH(QString, clipboard);
        QCOMPARE(TerminalClipboard::CopiedText(copied), clipboard);
    }

    // Paste and drop must give identical bytes: "12\n£4" becomes "12", CRLF, 0xA3, "4".
    void pasteAndDropSendTheSameBytes() {
        Made m = make();
        QGuiApplication::clipboard()->setText(QStringLiteral(u"12\n\u00a34"));
        child<QAction>(m.form.get(), "Paste1")->trigger();
        // The literal is split because "\xa34" would be read as a single hex escape.
        QCOMPARE(m.link->sent, QByteArray("12\r\n\xa3"
                                          "4"));
        m.link->sent.clear();
        auto *terminal = child<TVtTerminalEx>(m.form.get(), "VtTerminal1");
        emit terminal->textDropped(QStringLiteral(u"12\n\u00a34"));
        QCOMPARE(m.link->sent, QByteArray("12\r\n\xa3"
                                          "4"));
    }

    // A fresh form has nothing selected in its terminal.
    void copyIsOnlyOfferedWithASelection() {
        Made m = make();
        auto *copy = child<QAction>(m.form.get(), "Copy1");
        auto *menu = child<QMenu>(m.form.get(), "VTPopup");
        // Invoking aboutToShow runs the menu's enabling step without opening the popup.
        QMetaObject::invokeMethod(menu, "aboutToShow");
        QVERIFY(!copy->isEnabled());
        QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
        // The checks show that copying with no selection neither clears the clipboard nor sends
        // anything to the host.
        copy->trigger(); // nothing selected: the clipboard stays as it was
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
        QVERIFY(m.link->sent.isEmpty());
    }

    // Rows: connected with digits sends the digits then CR; a blank cell sends CR alone; not
    // connected sends nothing and presses no key.
    void smartMouseSendsTheDigitsThenEnter_data() {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QByteArray>("digits");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<int>("enters");
        QTest::newRow("digits") << true << QByteArray("12") << QByteArray("12\r") << 1;
        QTest::newRow("blank cell") << true << QByteArray() << QByteArray("\r") << 1;
        QTest::newRow("not connected") << false << QByteArray("12") << QByteArray() << 0;
    }
    void smartMouseSendsTheDigitsThenEnter() {
        QFETCH(bool, connected);
        QFETCH(QByteArray, digits);
        QFETCH(QByteArray, sent);
        QFETCH(int, enters);
        Made m = make();
        // Sent bytes are cleared after the state change, so only the click's own bytes are
        // compared.
        m.link->setState(connected ? LinkState::Connected : LinkState::Closed);
        m.link->sent.clear();
        QList<QPair<int, int>> keys;
        // Each key the form passes down its key-down path is recorded with its shift state. Enter
        // must arrive as 0x0D with no shift.
        m.form->setKeyDownPath([&keys](int &key, int shift) { keys.append({key, shift}); });
        m.form->VtTerminal1SmartMouseClick(int(Qt::LeftButton), 0, digits);
        QCOMPARE(m.link->sent, sent);
        QCOMPARE(keys.size(), enters);
        if (enters) {
            QCOMPARE(keys.first(), (QPair<int, int>{0x0D, 0}));
        }
    }

    // The button shows the capture; a file that cannot be written stops it, pops the button up and
    // says so once.
    void captureButtonFollowsTheCapture() {
        // The file chooser answers with session.txt, so clicking the button starts a capture into
        // it.
        Made m = make();
        const QString path = m_dir.filePath(QStringLiteral("session.txt"));
        m.messages->chosenFiles = {path};
        captureButton(m)->click();
        QVERIFY(captureButton(m)->isChecked());
        // The capture file is created with no read permission for group or others.
        QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        // The length 8 is given explicitly because the data holds a NUL. The literal is split so
        // that "\x07C" is not read as one escape. NUL and BEL are dropped from the file, while
        // 0xFF and the CRLF are kept.
        m.link->deliver(QByteArray("A\0B\x07"
                                   "C\xff\r\n",
                                   8));
        QTRY_COMPARE_WITH_TIMEOUT(readAll(path), QByteArray("ABC\xff\r\n"), 5000);
        // Asked before stopping; No keeps it running.
        m.messages->replies = {UserMessages::Answer::No};
        captureButton(m)->click();
        QVERIFY(captureButton(m)->isChecked());
        m.messages->replies = {UserMessages::Answer::Yes};
        captureButton(m)->click();
        QVERIFY(!captureButton(m)->isChecked());
        // Both stop clicks asked first: the one answered No and the one answered Yes.
        QCOMPARE(m.messages->asked.size(), 2);

        // A file that may not grow past a few bytes fails the write of the next block.
        const QString small = m_dir.filePath(QStringLiteral("small.txt"));
        m.messages->chosenFiles = {small};
        captureButton(m)->click();
        QVERIFY(captureButton(m)->isChecked());
        const qsizetype before = m.messages->boxes.size();
        // Lowering the RLIMIT_FSIZE soft limit to 4 bytes makes the next capture write fail.
        // SIGXFSZ is ignored because by default exceeding the limit ends the process; ignored, the
        // write fails with an error instead.
        rlimit old{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
        const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old;
        limit.rlim_cur = 4;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
        m.link->deliver("more than four bytes");
        QTRY_VERIFY_WITH_TIMEOUT(!captureButton(m)->isChecked(), 5000);
        // The limit and the signal handler are restored before anything else writes files.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldSignal);
        QTRY_COMPARE_WITH_TIMEOUT(m.messages->boxes.size(), before + 1, 5000);
        QVERIFY(m.messages->boxes.last().text.contains(small));
        // Data after the failure must not produce a second message; qWait(0) lets any pending
        // delivery run first.
        m.link->deliver("more");
        QTest::qWait(0);
        QCOMPARE(m.messages->boxes.size(), before + 1);
    }

    void screenPrintPutsEveryRowOnThePage() {
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (pdftotext.isEmpty()) {
            QSKIP("pdftotext not installed");
        }
        Made m = make();
        // Clear the screen, then place 24 rows by cursor position. Each row is "ROW" plus a
        // two-digit number plus "caf" and byte 0xE9, so row 7 reads "ROW07 caf\xe9".
        QByteArray screen = "\x1b[H\x1b[2J";
        for (int row = 1; row <= 24; ++row) {
            screen += "\x1b[" + QByteArray::number(row) + ";1H" + "ROW" +
                      QByteArray::number(row).rightJustified(2, '0') + " caf\xe9";
        }
        m.link->deliver(screen);
        auto *terminal = child<TVtTerminalEx>(m.form.get(), "VtTerminal1");
        // Row 24 is written last, so once it shows, all 24 rows are on the screen.
        QTRY_COMPARE_WITH_TIMEOUT(terminal->GetRowText(24).left(5), QByteArray("ROW24"), 5000);
        const QString pdf = m_dir.filePath(QStringLiteral("screen.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        QVERIFY(m.form->PrintScreenText(printer));
        QProcess text;
        text.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(30000));
        const QString out = QString::fromUtf8(text.readAllStandardOutput());
        QStringList rows;
        // Blank lines and padding from the layout are dropped, so only row content and row count
        // are compared. Byte 0xE9 must come out on the page as é.
        for (const QString &line : out.split(QLatin1Char('\n'))) {
            if (!line.trimmed().isEmpty()) {
                rows.append(line.trimmed());
            }
        }
        QCOMPARE(rows.size(), 24);
        for (int row = 1; row <= 24; ++row) {
            QCOMPARE(rows[row - 1], QStringLiteral(u"ROW%1 caf\u00e9").arg(row, 2, 10, QLatin1Char('0')));
        }
    }

    // A row wider than 80 columns ends at the right margin.
    void screenPrintClipsWideRows() {
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (pdftotext.isEmpty()) {
            QSKIP("pdftotext not installed");
        }
        const QString pdf = m_dir.filePath(QStringLiteral("wide.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        // 80 A's plus 52 B's makes 132 columns; only the 80 A's may appear on the first printed
        // line.
        const QByteArray wide = QByteArray(80, 'A') + QByteArray(52, 'B');
        QVERIFY(ScreenPrint::PrintRows(printer, QFont(QStringLiteral("Lucida Console")), {wide, "second"}));
        QProcess text;
        text.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(30000));
        const QList<QByteArray> lines = text.readAllStandardOutput().split('\n');
        QVERIFY(lines.size() >= 2);
        QCOMPARE(lines[0].trimmed(), QByteArray(80, 'A'));
        QCOMPARE(lines[1].trimmed(), QByteArray("second"));
    }

    // Export a Windows file into a new item of the sample host, then import it back with line ends:
    // the same lines return, at the path as typed.
    void exportThenImportThroughTheHost() {
        // The item's source and returned files live in this slot's own folder.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        SampleHost host;
        QVERIFY2(host.start({"--once"}), qPrintable(host.error()));

        // With null links and a host name, the form reaches the sample host over its own
        // connection.
        Made m = make(nullptr, nullptr, "host name = " + host.address());
        // Running the controller's timer step at once starts the connection; the login prompt
        // awaited next shows it came up.
        child<ConnectionController>(m.form.get(), "ConnectionController")->Timer1Timer();
        auto *terminal = child<TVtTerminalEx>(m.form.get(), "VtTerminal1");
        const auto screenHas = [terminal](const QByteArray &text) {
            for (int row = 1; row <= terminal->Rows(); ++row) {
                if (terminal->GetRowText(row).contains(text)) {
                    return true;
                }
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(screenHas("login:"), 15000);
        // Logs in and picks a menu choice to reach the sample host's command prompt, which the
        // transfers need.
        emit terminal->typed("orva\r");
        QTRY_VERIFY_WITH_TIMEOUT(screenHas("Choice:"), 10000);
        emit terminal->typed("8\r");
        QTRY_VERIFY_WITH_TIMEOUT(screenHas("Commands:"), 10000);

        const QString source = dir.filePath(QStringLiteral("report.txt"));
        // A blank line and bytes 0xFD and 0xFC check that line ends and high bytes survive the
        // round trip byte for byte.
        const QByteArray lines = "A\r\n\r\nx\xfdy\xfcz\r\n";
        {
            QFile f(source);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.write(lines) == lines.size());
        }
        // ToolButton5 opens the export dialog. ToolButton6, further on, reuses the same dialog for
        // import.
        child<QToolButton>(m.form.get(), "ToolButton5")->click();
        auto *form = m.form->findChild<QDialog *>(QStringLiteral("ExportForm"));
        QVERIFY(form);
        child<QLineEdit>(form, "WinFile")->setText(source);
        child<QLineEdit>(form, "d3File")->setText(QStringLiteral("REPORTS"));
        child<QLineEdit>(form, "d3Item")->setText(QStringLiteral("NEW1"));
        child<QPushButton>(form, "ExportButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(
            m.messages->shown.contains(QStringLiteral("Export Data.|Transfer Complete!")), 15000);

        const QString target = dir.filePath(QStringLiteral("back.txt"));
        child<QToolButton>(m.form.get(), "ToolButton6")->click();
        // Import arrives with line endings already ticked, which is why the CRLFs come back.
        QVERIFY(child<QCheckBox>(form, "linendingscheck")->isChecked());
        child<QLineEdit>(form, "WinFile")->setText(target);
        child<QPushButton>(form, "ExportButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(m.messages->shown.contains(QStringLiteral("Import File|Transfer Complete")),
                                 15000);
        QCOMPARE(readAll(target), lines);
        // The host wrote the path as typed here, through its capture of that one file: the
        // workstation answered its start and its stop as done.
        QTRY_COMPARE_WITH_TIMEOUT(host.events(QStringLiteral("imported")).size(), 1, 5000);
        const QJsonObject imported = host.events(QStringLiteral("imported")).first();
        QCOMPARE(imported.value(QStringLiteral("path")).toString(), target);
        QCOMPARE(imported.value(QStringLiteral("start")).toString(), QStringLiteral("03"));
        QCOMPARE(imported.value(QStringLiteral("stop")).toString(), QStringLiteral("03"));
        // The imported file is created with no group or other read permission, like the capture
        // file.
        QCOMPARE(QFileInfo(target).permissions() & (QFile::ReadGroup | QFile::ReadOther),
                 QFile::Permissions());

        // The host's refusal is shown with its own words.
        child<QLineEdit>(form, "d3Item")->setText(QStringLiteral("NOSUCH"));
        child<QPushButton>(form, "ExportButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(
            m.messages->shown.contains(QStringLiteral("Import File|Item NOSUCH not on file REPORTS")), 15000);

        // The link drops in the middle of an export: the transfer ends and says so.
        child<QToolButton>(m.form.get(), "ToolButton5")->click();
        child<QLineEdit>(form, "WinFile")->setText(source);
        child<QLineEdit>(form, "d3Item")->setText(QStringLiteral("NEW2"));
        child<QPushButton>(form, "ExportButton")->click();
        // The transfer must still be running when the host stops, so the loss lands mid-export.
        auto *transfer = form->findChild<ItemTransfer *>(QStringLiteral("ItemTransfer"));
        QVERIFY(transfer && transfer->Active());
        host.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!transfer->Active(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(
            !m.messages->shown
                 .filter(QStringLiteral("The link to the host was lost; the transfer was stopped."))
                 .isEmpty(),
            5000);
        // Closes the form explicitly so the slot ends with the window shut.
        m.form->CloseSpeedClick();
    }
};

QTEST_MAIN(TerminalToolsTest)
#include "TerminalToolsTest.moc"
