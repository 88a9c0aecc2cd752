// A print server that takes the connection and never answers: the window keeps working while the
// screen print, the image print, the editor's print and the settings form's printer list wait for
// it, the user hears of each once, and closing the window with host print jobs still waiting ends
// within seconds and says what was not printed.
#include "platform/print/tests/SilentPrintServer.h"
#include "app/RequestImagePanel.h"
#include "app/TOrvaMainForm.h"
#include "app/settingsform/TTextAttForm.h"
#include "app/tests/FormChildren.h"
#include "app/tests/TestMainForm.h"
#include "common/testing/FakeHostLink.h"
#include "common/testing/RecordingMessages.h"
#include "editor/wpform/TWPForm.h"
#include "platform/print/CupsSpooler.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QPrintDialog>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Ticks of a 50 ms timer: the longest gap shows whether the window's event loop kept turning.
class Heartbeat {
public:
    Heartbeat() {
        m_timer.setInterval(50);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longestGapMs = std::max(m_longestGapMs, m_sinceLast.restart());
            ++m_ticks;
        });
        m_sinceLast.start();
        m_timer.start();
    }
    qint64 longestGapMs() const { return m_longestGapMs; }
    int ticks() const { return m_ticks; }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceLast;
    qint64 m_longestGapMs = 0;
    int m_ticks = 0;
};

// Cancels the print dialog as soon as it shows, and remembers that it did.
struct PrintDialogWatch {
    bool shown = false;
    QTimer timer;
    PrintDialogWatch() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (auto *d = qobject_cast<QPrintDialog *>(w); d && d->isVisible()) {
                    shown = true;
                    d->reject();
                }
            }
        });
        timer.start(20);
    }
};

// Far below the minutes a hung print server used to cost, far above a busy test machine's hiccup.
constexpr qint64 kResponsiveGapMs = 1000;

} // namespace

class SilentPrintServerTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    std::unique_ptr<SilentPrintServer> m_server;

    TestMainForm make() {
        TestMainForm m = makeTestMainForm(m_dir.path(), "printer name = \"orvatest\"",
                                          new FakeHostLink(LinkState::Connected));
        if (!m.form->FormCreate()) {
            qFatal("form not created");
        }
        m.form->show();
        return m;
    }

    // CUPS_SERVER at a port nothing listens on, so the connection is refused at once.
    static bool pointAtNoPrintServer() {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost)) {
            return false;
        }
        const quint16 closedPort = probe.serverPort();
        probe.close();
        qputenv("CUPS_SERVER", "127.0.0.1:" + QByteArray::number(closedPort));
        return true;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.filePath("config"));
        QDir(m_dir.path()).mkpath("work");
        m_server = std::make_unique<SilentPrintServer>();
        QVERIFY(m_server->listening());
        qputenv("CUPS_SERVER", m_server->server());
        qputenv("HOME", m_dir.path().toUtf8());
    }

    void screenPrintWaitsAwayFromTheWindowAndReportsOnce() {
        TestMainForm m = make();
        PrintDialogWatch dialog;
        Heartbeat heartbeat;
        QElapsedTimer clock;
        clock.start();
        child<QToolButton>(m.form.get(), "PrintTextButton")->click();
        QCOMPARE(QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor,
                 Qt::BusyCursor);
        // A second click while the first waits asks nothing more.
        child<QToolButton>(m.form.get(), "PrintTextButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(m.messages->boxes.size(), 1, CupsSpooler::kRequestTimeoutMs + 10000);
        const qint64 waited = clock.elapsed();
        QVERIFY2(
            heartbeat.longestGapMs() < kResponsiveGapMs,
            qPrintable(QStringLiteral("the window stood still for %1 ms").arg(heartbeat.longestGapMs())));
        QVERIFY2(waited < CupsSpooler::kRequestTimeoutMs + 5000, qPrintable(QString::number(waited)));
        QCOMPARE(m.messages->boxes.first().caption, QStringLiteral("Print Screen"));
        QVERIFY2(m.messages->boxes.first().text.contains(QStringLiteral("did not answer")),
                 qPrintable(m.messages->boxes.first().text));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QTest::qWait(300);
        QCOMPARE(m.messages->boxes.size(), 1);
        QVERIFY(!dialog.shown);
        QVERIFY(m_server->connections() >= 1);
    }

    // The settings form opens at once and its printer list waits away from the window; the image
    // print and the editor's print ask the server the same way. All three wait at once: the window
    // keeps turning throughout, and each says once that it did not print or list.
    void settingsImageAndReportPrintsWaitAwayFromTheWindow() {
        QImage picture(60, 40, QImage::Format_RGB888);
        picture.fill(Qt::darkGreen);
        QDir().mkpath(m_dir.filePath("images/1234"));
        QVERIFY(picture.save(m_dir.filePath("images/1234/12345678~A01.png"), "PNG"));
        const QByteArray folders = m_dir.path().toUtf8();
        TestMainForm m = makeTestMainForm(m_dir.path(),
                                          "printer name = \"orvatest\"\nprinteravailable = yes\n"
                                          "templatedirectory = " +
                                              folders + "\nrtfabbreviationdirectory = " + folders + "\n",
                                          new FakeHostLink(LinkState::Closed));
        QVERIFY(m.form->FormCreate());
        m.form->show();
        // A picture in the image area, as the editor places one there.
        const QString shown = m_dir.filePath("images/1234/12345678~A01.png");
        QCOMPARE(child<RequestImagePanel>(m.form.get(), "ViewPanel")->ShowPictureFile(shown), QSize(60, 40));
        child<RequestImagePanel>(m.form.get(), "ViewPanel")
            ->UpdateImageControls(RequestImagePanel::EnableImagePrint);
        QVERIFY(child<QToolButton>(m.form.get(), "PrintToolButton")->isEnabled());
        PrintDialogWatch dialog;
        Heartbeat heartbeat;
        QElapsedTimer clock;
        clock.start();

        child<QToolButton>(m.form.get(), "PrintToolButton")->click();
        child<QToolButton>(m.form.get(), "PrintToolButton")->click(); // a second click asks nothing more

        child<QToolButton>(m.form.get(), "Advancedbutton")->click();
        auto *settings = m.form->findChild<TTextAttForm *>();
        QVERIFY(settings && settings->isVisible());
        auto *printerList = child<QComboBox>(settings, "HostPrinterCombo");
        QCOMPARE(printerList->currentText(), QStringLiteral("orvatest"));
        QVERIFY(!settings->Changed());

        m.form->ShowReportEditor("KX_REQCODE~R4^KX_PROCCODE~P1^KX_PATCODE~9^KX_RESULTTEXT~Liver biopsy");
        auto *editor = m.form->findChild<TWPForm *>();
        QVERIFY(editor && editor->isVisible());
        child<QAction>(editor, "Print1")->trigger();
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));

        // What the three say (the report's opening may have had its own say about a letterhead).
        const auto told = [&m] {
            QStringList lines;
            for (const RecordingMessages::Box &box : m.messages->boxes) {
                if (box.text.contains(QStringLiteral("did not answer"))) {
                    lines.append(box.caption + QLatin1Char('|') + box.text.section(QLatin1Char('\n'), 0, 0));
                }
            }
            lines.sort();
            return lines;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(told().size() == 3, qPrintable(m.messages->shown.join(" / ")),
                                  CupsSpooler::kRequestTimeoutMs + 10000);
        QVERIFY2(
            heartbeat.longestGapMs() < kResponsiveGapMs,
            qPrintable(QStringLiteral("the window stood still for %1 ms").arg(heartbeat.longestGapMs())));
        QCOMPARE(told(), (QStringList{QStringLiteral("Host Printer|The printer list is not shown."),
                                      QStringLiteral("Print Image|The image was not printed."),
                                      QStringLiteral("Print|The report was not printed.")}));
        QCOMPARE(printerList->currentText(), QStringLiteral("orvatest"));
        QVERIFY(!settings->Changed());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        const qsizetype boxes = m.messages->boxes.size();
        QTest::qWait(300);
        QCOMPARE(m.messages->boxes.size(), boxes);
        QVERIFY(!dialog.shown);
        editor->close();
    }

    void closingWithJobsWaitingEndsPromptlyAndSaysWhatWasNotPrinted() {
        TestMainForm m = make();
        for (int job = 1; job <= 3; ++job) {
            m.link->deliver("\x1b[5ijob " + QByteArray::number(job) + "\r\n\x0c\x1b[4i");
        }
        QTRY_VERIFY(m_server->connections() >= 1); // the first job waits on the server
        QElapsedTimer clock;
        clock.start();
        child<QToolButton>(m.form.get(), "CloseSpeed")->click();
        const qint64 closing = clock.elapsed();
        QVERIFY2(closing < 8000, qPrintable(QStringLiteral("closing took %1 ms").arg(closing)));
        QVERIFY(!m.form->isVisible());
        QCOMPARE(m.messages->boxes.size(), 1);
        QVERIFY2(m.messages->boxes.first().text.startsWith(
                     QStringLiteral("3 print jobs from the host were not printed")),
                 qPrintable(m.messages->boxes.first().text));
        clock.restart();
        m.form.reset();
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        // Nothing more is reported once the window has gone.
        QTest::qWait(200);
    }

    // No print server at all (the connection is refused at once): the dialog is still offered, for
    // printing to a file.
    void screenPrintWithoutAPrintServerStillOffersTheDialog() {
        QVERIFY(pointAtNoPrintServer());
        TestMainForm m = make();
        PrintDialogWatch dialog;
        child<QToolButton>(m.form.get(), "PrintTextButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(dialog.shown, 10000);
        QTRY_COMPARE(QApplication::overrideCursor(), nullptr);
        QVERIFY(m.messages->boxes.isEmpty());
        qputenv("CUPS_SERVER", m_server->server());
    }

    // No print server: the dialog is offered, and an image print to a file that cannot be written
    // says so once.
    void imagePrintThatFailsIsTold() {
        QVERIFY(pointAtNoPrintServer());
        QImage picture(60, 40, QImage::Format_RGB888);
        picture.fill(Qt::darkGreen);
        const QString shown = m_dir.filePath("shown.png");
        QVERIFY(picture.save(shown, "PNG"));
        TestMainForm m =
            makeTestMainForm(m_dir.path(), "printeravailable = yes", new FakeHostLink(LinkState::Closed));
        QVERIFY(m.form->FormCreate());
        m.form->show();
        child<RequestImagePanel>(m.form.get(), "ViewPanel")->ShowPictureFile(shown);
        child<RequestImagePanel>(m.form.get(), "ViewPanel")
            ->UpdateImageControls(RequestImagePanel::EnableImagePrint);
        bool accepted = false;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&accepted] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *d = qobject_cast<QPrintDialog *>(w);
                auto *file =
                    d && d->isVisible() ? d->findChild<QLineEdit *>(QStringLiteral("filename")) : nullptr;
                if (file) {
                    file->setText(QStringLiteral("/nonexistent-folder/image.pdf"));
                    accepted = true;
                    d->accept();
                }
            }
        });
        answer.start(20);
        child<QToolButton>(m.form.get(), "PrintToolButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(accepted, 10000);
        QTRY_COMPARE(m.messages->shown,
                     QStringList{QStringLiteral("Print Image|The image could not be printed.")});
        qputenv("CUPS_SERVER", m_server->server());
    }

    void cleanupTestCase() { m_server.reset(); }
};

QTEST_MAIN(SilentPrintServerTest)
#include "SilentPrintServerTest.moc"
