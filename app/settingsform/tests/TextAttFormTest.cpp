// The settings form's pages, writing and failures, against a stand-in main window.
#include "app/settingsform/TTextAttForm.h"
#include "common/SetupFile.h"
#include "common/testing/RecordingMessages.h"
#include "platform/settings/TRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {
// A child widget of the form by its object name.
template <typename T> T *widget(QObject *form, const char *name) {
    // Searches the whole child tree by object name; the assertion stops a debug build at a
    // misspelt name, but where Q_ASSERT is compiled out the caller gets null.
    T *found = form->findChild<T *>(QLatin1String(name));
    Q_ASSERT(found);
    return found;
}
} // namespace

namespace {

// Host double that keeps the setup file name and counts rereads, so tests can tell whether the
// form asked the host to reload after writing.
class FakeHost : public TextAttHost {
public:
    QString file;
    // Incremented by ReadSetupFile; after a successful Apply the tests expect 1, and after a
    // failed write they expect 0.
    int reads = 0;
    QString SetupFileName() const override { return file; }
    void ChangeSetupFile(const QString &f) override { file = f; }
    bool ReadSetupFile() override {
        ++reads;
        return true;
    }
    // The three colour texts are two copies of the default table text and one of the bold
    // defaults.
    SetupDocument::Colours ColourTexts() const override {
        return {TVtVT100EmulatorEx::ColorTableText(TVtVT100EmulatorEx::DefaultColors()),
                TVtVT100EmulatorEx::ColorTableText(TVtVT100EmulatorEx::DefaultColors()),
                TVtVT100EmulatorEx::ColorTableText(TVtVT100EmulatorEx::BoldDefaults())};
    }
    // The host's terminal font; the font-page test changes it and puts it back afterwards, so
    // later tests start from DejaVu Sans Mono at size 12.
    QFont font{QStringLiteral("DejaVu Sans Mono"), 12};
    QFont TerminalFont() const override { return font; }
    void ApplyTerminalFont(const QFont &) override {}
    QString HostCaption() const override { return QStringLiteral("lab1"); }
    void SetCaption(const QString &) override {}
};

// Every line ends in CRLF. The nothing-changed test compares the written file byte for byte with
// this text. It is also far longer than the 64-byte file-size limit used in the disk-full case, so
// a full rewrite cannot fit under that limit.
const QByteArray kSetup = "host name = lab1:2023\r\n"
                          "login conversation = see \"login:\" answer \"orva\"\r\n"
                          "keysetquery = \"whoareu\"\r\nkeysetreply = \"orvavt\"\r\n"
                          "scroll lines = 500\r\nenable PC beep = yes\r\n"
                          "KEYMAP_EX-Ctrl+F5 = {hot}\r\nKEYMAP_EX-F6 = abc\r\n"
                          "source directory = /srv/images/\r\nalternate source = /srv/alt/\r\n"
                          "printer available = no\r\nhalt on server fail = no\r\n"
                          "captureset = 2,1,18:\"REQUEST:\"\r\n"
                          "pathmap = a => b\r\nscandirectory = /var/scan/\r\n";

// Gives an empty array when the file cannot be opened, so a missing file fails the comparison
// instead of stopping the run.
QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TextAttFormTest : public QObject {
    Q_OBJECT
private:
    // One temporary folder serves every test of this object; init rewrites the setup file inside
    // it before each test.
    QTemporaryDir m_dir;
    FakeHost m_host;
    RecordingMessages m_messages;
    QString setupPath() const { return m_dir.filePath(QStringLiteral("orva.inf")); }

private slots:
    // QtTest runs this before every test function, so each test starts from kSetup on disk, the
    // host pointed at it, a zero read count and fresh messages.
    void init() {
        QFile f(setupPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(kSetup);
        f.close();
        m_host.file = setupPath();
        m_host.reads = 0;
        // Drops queued replies, colours, fonts and chosen files that an earlier test left unused.
        m_messages = RecordingMessages();
    }

    void saveAsGivesTheSameSettings() {
        TTextAttForm form(m_host, m_messages);
        form.ReadSetup();
        const QString copy = m_dir.filePath(QStringLiteral("copy.inf"));
        // The queued file name answers the Save As dialog.
        m_messages.chosenFiles = {copy};
        form.SaveAsClick();
        // Both texts are parsed with the same program folder, so only the written content can make
        // the fields differ.
        const TOrvaSettings before = SetupFile::Parse(kSetup, QStringLiteral("/p/"));
        const TOrvaSettings after = SetupFile::Parse(readAll(copy), QStringLiteral("/p/"));
        QCOMPARE(after.HostName, before.HostName);
        QCOMPARE(after.HostPort, before.HostPort);
        QCOMPARE(after.LoginConversation, before.LoginConversation);
        QCOMPARE(after.KeyMapLines, before.KeyMapLines);
        QCOMPARE(after.ImageSources, before.ImageSources);
        QCOMPARE(after.CaptureSets, before.CaptureSets);
        QCOMPARE(after.PrinterAvailable, before.PrinterAvailable);
        QCOMPARE(after.HaltOnServerFail, before.HaltOnServerFail);
        QCOMPARE(after.PathMap, before.PathMap);
        QCOMPARE(after.ScanDirectory, before.ScanDirectory);
        // The pathmap and scandirectory lines must still close the copy, in their original order.
        QVERIFY(readAll(copy).endsWith("pathmap = a => b\r\nscandirectory = /var/scan/\r\n"));
    }

    void fontPageSaysWhichFaceStandsInForAMissingFont() {
        const struct {
            const char *family;
            const char *label;
        } cases[] = {
            {"DejaVu Sans Mono", "DejaVu Sans Mono, 12"},
            {"OrvaVT Courier New", "OrvaVT Courier New, 12 (not installed: shown in DejaVu Sans Mono)"}};
        // The first case shows only the family and size. The second shows the fallback face that
        // the label names for a family that is not installed.
        for (const auto &c : cases) {
            m_host.font = QFont(QString::fromLatin1(c.family), 12);
            TTextAttForm form(m_host, m_messages);
            form.ReadSetup();
            QCOMPARE(form.findChild<QLabel *>(QStringLiteral("FontLabel"))->text(),
                     QString::fromLatin1(c.label));
        }
        // Restores the shared host font for the tests that follow.
        m_host.font = QFont(QStringLiteral("DejaVu Sans Mono"), 12);
    }

    // The colour and font questions are the user's to answer: cancelling changes nothing, an answer
    // changes the settings.
    void colourAndFontAreAskedOfTheUser() {
        TTextAttForm form(m_host, m_messages);
        form.ReadSetup();
        widget<QPushButton>(&form, "ForeShape")->click();
        widget<QPushButton>(&form, "btnChangeFont")->click();
        // With nothing queued, both dialogs act as cancelled. Each dialog is recorded once, and
        // the font dialog is offered the current family.
        QCOMPARE(m_messages.standard.size(), 2);
        QVERIFY(m_messages.standard.at(0).startsWith(QStringLiteral("colour|")));
        QCOMPARE(m_messages.standard.at(1), QStringLiteral("font|DejaVu Sans Mono"));
        QVERIFY(!form.Changed());

        m_messages.colours = {QColor(0x12, 0x34, 0x56)};
        widget<QPushButton>(&form, "ForeShape")->click();
        QVERIFY(form.Changed());
        // The chosen colour 0x12, 0x34, 0x56 reaches the sample as #123456 in its style sheet.
        QVERIFY(widget<QLabel>(&form, "SampleText")->styleSheet().contains(QStringLiteral("#123456")));

        form.ReadSetup();
        m_messages.fonts = {QFont(QStringLiteral("DejaVu Sans Mono"), 17)};
        widget<QPushButton>(&form, "btnChangeFont")->click();
        QVERIFY(form.Changed());
        // Size 17 is shown in the same "family, size" form that the font-page cases use.
        QCOMPARE(widget<QLabel>(&form, "FontLabel")->text(), QStringLiteral("DejaVu Sans Mono, 17"));
    }

    void okWithNothingChangedWritesNothing() {
        TTextAttForm form(m_host, m_messages);
        form.ReadSetup();
        QVERIFY(!form.Changed());
        // A click marks the form changed. ReadSetup then reloads the page, and OK must leave the
        // file exactly as kSetup.
        widget<QCheckBox>(&form, "ImagePrinterCheck")->click();
        QVERIFY(form.Changed());
        form.ReadSetup();
        form.okbuttonClick();
        QCOMPARE(readAll(setupPath()), kSetup);
    }

    // "edit" picks a case in the switch below, and "line" must appear in the written file. A
    // leading '+' marks a line that is switched off, and the form writes its own spelling and
    // spacing of each key.
    void eachPageWritesItsLine_data() {
        QTest::addColumn<int>("edit");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("host") << 0 << QByteArray("Host Name =lab2:23\r\n");
        QTest::newRow("logon off") << 1
                                   << QByteArray("+login conversation = see \"login:\" answer \"orva\"\r\n");
        QTest::newRow("scroll lines off") << 2 << QByteArray("+Scroll Lines =500\r\n");
        QTest::newRow("graphics font") << 3 << QByteArray("Graphics Font Resource = 1\r\n");
        QTest::newRow("key disabled") << 4 << QByteArray("+KEYMAP_EX-F6 = abc\r\n");
        QTest::newRow("image printing") << 5 << QByteArray("printeravailable = yes\r\n");
        QTest::newRow("capture set") << 6 << QByteArray("Capture Set = 3,4,5:\"LAB\"\r\n");
        QTest::newRow("alternate off") << 7 << QByteArray("+alternate source = /srv/alt/\r\n");
        QTest::newRow("results folder") << 8 << QByteArray("RTFResult directory = /w/\r\n");
        QTest::newRow("show warnings") << 9 << QByteArray("Show Warnings = no\r\n");
    }

    void eachPageWritesItsLine() {
        QFETCH(int, edit);
        QFETCH(QByteArray, line);
        TTextAttForm form(m_host, m_messages);
        form.ReadSetup();
        switch (edit) {
        case 0:
            widget<QComboBox>(&form, "HostNameCombo")->setEditText(QStringLiteral("lab2:23"));
            break;
        case 1:
            widget<QCheckBox>(&form, "LogonConvCheck")->click();
            break;
        case 2:
            // A field is marked first, and FieldDisableClick then switches off whichever field is
            // marked.
            form.markField(widget<QLineEdit>(&form, "ScrollLinesEdit"));
            form.FieldDisableClick();
            break;
        case 3:
            widget<QRadioButton>(&form, "rbCustomFont")->click();
            break;
        case 4:
            // Row 1 is F6, the second KEYMAP_EX line in kSetup; row 0 is Ctrl+F5.
            widget<QListWidget>(&form, "KeyListBox")->setCurrentRow(1);
            widget<QCheckBox>(&form, "KeyDisabledCheck")->click();
            QCOMPARE(widget<QListWidget>(&form, "KeyListBox")->item(1)->text(),
                     QStringLiteral("F6 (Disabled)"));
            break;
        case 5:
            widget<QCheckBox>(&form, "ImagePrinterCheck")->click();
            break;
        case 6:
            // Row, column, count and text become "3,4,5:\"LAB\"", the same shape as kSetup's
            // captureset line.
            widget<QLineEdit>(&form, "CaptureSetRowEdit")->setText(QStringLiteral("3"));
            widget<QLineEdit>(&form, "CaptureSetColumnEdit")->setText(QStringLiteral("4"));
            widget<QLineEdit>(&form, "CaptureSetCountEdit")->setText(QStringLiteral("5"));
            widget<QLineEdit>(&form, "ConfirmTextEdit")->setText(QStringLiteral("LAB"));
            form.AddCaptureSetClick();
            break;
        case 7:
            // Switched off while the field still names it: the write does not switch it on again.
            widget<QComboBox>(&form, "AlternateSourcecombo")->setEditText(QStringLiteral("/srv/alt/"));
            form.AlternateSourcecomboClick();
            form.UpdateinlistDisabled1Click();
            break;
        case 8:
            widget<QLineEdit>(&form, "ResultsFolderEdit")->setText(QStringLiteral("/w/"));
            break;
        case 9:
            widget<QCheckBox>(&form, "ShowWarningsCheck")->click();
            break;
        }
        QVERIFY(form.Changed());
        form.ApplybuttonClick();
        QCOMPARE(m_host.reads, 1);
        // Apply is disabled again once the write has succeeded.
        QVERIFY(!widget<QPushButton>(&form, "Applybutton")->isEnabled());
        const QByteArray written = readAll(setupPath());
        // On failure, the whole written file is printed.
        QVERIFY2(written.contains(line), written.constData());
    }

    void failedWriteKeepsTheOldFile_data() {
        QTest::addColumn<bool>("diskFull");
        QTest::newRow("read-only folder") << false;
        QTest::newRow("disk full") << true;
    }

    void failedWriteKeepsTheOldFile() {
        QFETCH(bool, diskFull);
        // Folder permissions do not stop the superuser, so that case is skipped; the file-size
        // case still runs.
        if (!diskFull && geteuid() == 0) {
            QSKIP("a read-only folder does not stop the superuser");
        }
        TTextAttForm form(m_host, m_messages);
        form.ReadSetup();
        widget<QCheckBox>(&form, "ShowWarningsCheck")->click();
        rlimit saved{};
        if (diskFull) {
            // A file-size limit makes the write fail the way a full disk does.
            std::signal(SIGXFSZ, SIG_IGN);
            getrlimit(RLIMIT_FSIZE, &saved);
            rlimit tiny = saved;
            // The soft limit drops to 64 bytes, below the length of kSetup.
            tiny.rlim_cur = 64;
            setrlimit(RLIMIT_FSIZE, &tiny);
        } else {
            // The folder becomes read and search only, so nothing can be created in it, but the
            // old file stays readable.
            QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::ExeOwner);
        }
        form.ApplybuttonClick();
        if (diskFull) {
            // Restored before the checks, so the next tests and the temporary folder's removal are
            // not held back.
            setrlimit(RLIMIT_FSIZE, &saved);
        } else {
            QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // The old file is untouched, and exactly one message is shown, with its title and text
        // joined by '|'.
        QCOMPARE(readAll(setupPath()), kSetup);
        QCOMPARE(m_messages.shown,
                 QStringList{QStringLiteral(
                     "Setup File Save Failed.|Failed to write new Setup file.\r\nChanges will be lost!")});
        // No reread follows a failed write, and the form stays changed so that the user can try
        // again.
        QCOMPARE(m_host.reads, 0);
        QVERIFY(form.Changed());
    }

    // Typing a new host and leaving the field adds it to the names kept from earlier sessions,
    // which the list has not shown yet: none of them is lost from the settings file.
    void leavingTheHostFieldKeepsTheStoredHistory() {
        // User-scope INI settings are sent to the temporary folder before any TRegistry is made.
        // The file checked below is TRegistry's own FileName, opened as INI.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                           m_dir.filePath(QStringLiteral("config")));
        const QString key = kOrvaSettingsKey + QStringLiteral("\\TextAttForm\\HostNameCombo");
        {
            // The block ends here, so the seeded entries are flushed and the writer is gone before
            // the form reads them.
            TRegistry seed(key);
            seed.WriteString(QStringLiteral("0"), QStringLiteral("lab3:23"));
            seed.WriteString(QStringLiteral("1"), QStringLiteral("lab4"));
            QVERIFY(seed.Flush());
        }
        TTextAttForm form(m_host, m_messages);
        // The form is shown and made active so that typing and Tab reach real focus.
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        auto *host = widget<QComboBox>(&form, "HostNameCombo");
        host->lineEdit()->setFocus();
        // The typed name replaces whatever the field held, and Tab then moves focus out of the
        // field.
        host->lineEdit()->selectAll();
        QTest::keyClicks(host->lineEdit(), QStringLiteral("lab5:2024"));
        QTest::keyClick(host->lineEdit(), Qt::Key_Tab);
        QVERIFY(!host->lineEdit()->hasFocus());

        QSettings file(TRegistry(key).FileName(), QSettings::IniFormat);
        file.beginGroup(QStringLiteral("settings/TextAttForm/HostNameCombo"));
        // The two seeded entries keep keys 0 and 1, and the new name is added under 2.
        QCOMPARE(file.childKeys(), (QStringList{"0", "1", "2"}));
        QCOMPARE(file.value(QStringLiteral("0")).toString(), QStringLiteral("lab3:23"));
        QCOMPARE(file.value(QStringLiteral("1")).toString(), QStringLiteral("lab4"));
        QCOMPARE(file.value(QStringLiteral("2")).toString(), QStringLiteral("lab5:2024"));

        // The list, dropped down, offers them all.
        host->showPopup();
        QCOMPARE(host->count(), 3);
        host->hidePopup();
    }

    // The file is replaced with one line in the old KEYMAP form, marked off with '+'.
    void oldKeyMapsUpgradeOnYes() {
        QFile f(setupPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("+KEYMAP-C+F5 = {hot}\r\n");
        f.close();
        // A single queued Yes answers the upgrade question.
        m_messages.replies = {UserMessages::Answer::Yes};
        TTextAttForm form(m_host, m_messages);
        form.ReadSetup();
        QCOMPARE(m_messages.asked.size(), 1);
        QVERIFY(form.Changed());
        // The upgrade keeps the '+' mark and the action, turns C+F5 into Ctrl+F5, and drops the
        // spaces around '='. The form counts as changed so the upgrade is written on the next
        // save.
        QCOMPARE(form.Document().KeyMapLines, QList<QByteArray>{"+KEYMAP_EX-Ctrl+F5={hot}"});
    }
};

// Creates the application and runs every private slot in turn. The moc include supplies the
// meta-object code for a Q_OBJECT class defined in this .cpp file.
QTEST_MAIN(TextAttFormTest)
#include "TextAttFormTest.moc"
