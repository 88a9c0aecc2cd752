// The main window's request images, offscreen with a fake link: the screen watcher, Enter in the
// request box, the image strip and its keys, print to PDF, the source menu items, and the display
// option and the host-sent list opening the detached window.
#include "app/RequestImagePanel.h"
#include "app/TOrvaMainForm.h"
#include "app/tests/FormChildren.h"
#include "common/LocalPath.h"
#include "common/ResourceCursors.h"
#include "common/testing/FakeHostLink.h"
#include "common/testing/RecordingMessages.h"
#include "imaging/core/DLL96V1.h"
#include "imaging/detached/TDetachedImageForm.h"
#include "imaging/docview/VisDocumentImage.h"
#include "imaging/view/TMultiImage.h"
#include "platform/imageio/tests/TestSupport.h"
#include "terminal/widget/TVtTerminalEx.h"
#include "testsupport/UserDriver.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

using orva::imaging::TDetachedImageForm;
using orva::imaging::TMultiImage;

namespace {

// Each picture is a solid colour, 40 pixels high, with its own width, so later checks can tell
// which file is shown from the picture's width alone (30 for ~A01, 20 for ~b01, 40 for ~C01, 70
// for the shorter request, 10 for the no-image picture). QVERIFY here only ends this helper on
// failure; the failure is still recorded against the running test.
void writeImage(const QString &path, int width, QColor colour) {
    QDir().mkpath(QFileInfo(path).path());
    QImage img(width, 40, QImage::Format_RGB888);
    img.fill(colour);
    QVERIFY(img.save(path, "PNG"));
}
} // namespace

// The temporary folder lives for the whole test case and holds both image sources, the setup file,
// the settings and the PDF. Each test builds its own main window through makeForm, which also
// re-points m_messages and m_link at that window's message recorder and link.
class RequestImagesFormTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Primary and alternate image sources, each ending in "/" because CurrentImageSource is
    // compared against these exact strings.
    QString m_s1, m_s2;
    // Taken from the unique_ptr before it is moved into the form, so the test can read what the
    // form showed or asked while that form is alive.
    RecordingMessages *m_messages = nullptr;
    // Starts Closed; tests that need host frames switch it to Connected before delivering any.
    FakeHostLink *m_link = nullptr;

    // Writes the setup file the form reads at start. With subdirectory "****...." the tests expect
    // request 12345678 under folder 1234. The row-2 capture set covers the spot where
    // screenWatcherCopiesTheRequestNumber writes "REQUEST:". Bytes in extra are appended after the
    // last line, so each extra line carries its own \r\n. Returns null if the file cannot be
    // written or FormCreate fails, and every caller checks with QVERIFY(form).
    std::unique_ptr<TOrvaMainForm> makeForm(const QByteArray &extra = {}) {
        // INI user settings are redirected into the temporary folder, so a run neither reads nor
        // changes the real user's settings.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.filePath("config"));
        const QString setup = m_dir.filePath("orva.inf");
        QFile f(setup);
        if (!f.open(QIODevice::WriteOnly)) {
            return nullptr;
        }
        f.write("sourcedirectory = " + m_s1.toUtf8() + "\r\nalternatesource = " + m_s2.toUtf8() +
                "\r\nsubdirectory = ****....\r\nnoimagename = noimage.png\r\nprinteravailable = yes\r\n"
                "haltonserverfail = no\r\ncaptureset = 99,1,18:\"REQUEST:\"\r\n"
                "captureset = 2,1,30:\"REQUEST:\"\r\n" +
                extra);
        f.close();
        // The form takes ownership of the recorder; only the raw pointer stays with the test.
        auto messages = std::make_unique<RecordingMessages>();
        m_messages = messages.get();
        m_link = new FakeHostLink(LinkState::Closed);
        auto form = std::make_unique<TOrvaMainForm>(QStringList{"orva", setup}, m_link, std::move(messages));
        if (!form->FormCreate()) {
            return nullptr;
        }
        return form;
    }
    // Each helper finds a child of the form by object name, so a renamed widget fails here rather
    // than deep inside a test.
    static RequestImagePanel *panel(const std::unique_ptr<TOrvaMainForm> &form) {
        return child<RequestImagePanel>(form.get(), "ViewPanel");
    }
    static QLineEdit *reqNum(const std::unique_ptr<TOrvaMainForm> &form) {
        return child<QLineEdit>(form.get(), "ReqNum");
    }
    static QListWidget *names(const std::unique_ptr<TOrvaMainForm> &form) {
        return child<QListWidget>(form.get(), "ImageNameListBox");
    }
    static TMultiImage *view(const std::unique_ptr<TOrvaMainForm> &form) {
        return child<TMultiImage>(form.get(), "ViewMultiImage");
    }
    static QLabel *counter(const std::unique_ptr<TOrvaMainForm> &form) {
        return child<QLabel>(form.get(), "ViewCounter");
    }

private slots:
    // Runs once, before every other slot. s1 holds the no-image picture and a file for the shorter
    // request 1234567; s2 holds the three files of 12345678. Enter therefore finds 12345678's
    // files only in the alternate source.
    void initTestCase() {
        // As the program does at start: names from settings and lists are Windows paths.
        orva::imaging::SetPathMapper(LocalPath::toLocalPath);
        // The trailing "/" matters: the expected image names are built by appending "1234\\..."
        // straight onto these strings.
        m_s1 = m_dir.filePath("s1") + "/";
        m_s2 = m_dir.filePath("s2") + "/";
        QDir().mkpath(m_s1 + "1234");
        writeImage(m_s1 + "noimage.png", 10, Qt::gray);
        writeImage(m_s1 + "1234/1234567~A01.png", 70, Qt::black); // a shorter request in the same folder
        // The lower-case b sits between A and C in the expected lists, which shows that the names
        // are sorted without regard to case; a plain byte order would put C01 before b01.
        writeImage(m_s2 + "1234/12345678~b01.png", 20, Qt::red);
        writeImage(m_s2 + "1234/12345678~A01.png", 30, Qt::green);
        writeImage(m_s2 + "1234/12345678~C01.png", 40, Qt::blue);
    }

    // The watcher runs on RowseekTimer, so the copy only appears after a tick; the QTRY wait below
    // allows for that. The escape sequence is the standard VT cursor move to row 2, column 1. Only
    // the number after "REQUEST:" is copied, not the word that follows it.
    void screenWatcherCopiesTheRequestNumber() {
        auto form = makeForm();
        QVERIFY(form);
        QVERIFY(child<QTimer>(form.get(), "RowseekTimer")->isActive());
        child<TVtTerminalEx>(form.get(), "VtTerminal1")->WriteString("\x1b[2;1HREQUEST: 87654321 NAME");
        QTRY_COMPARE_WITH_TIMEOUT(reqNum(form)->text(), QString("87654321"), 3000);
        QVERIFY(m_messages->shown.isEmpty()); // the set on row 99 is passed over quietly
    }

    // Enter in the request box opens the panel and empties the box. The first file shown is s2's
    // ~A01 (width 30), and the source switches to s2.
    void enterShowsTheRequestAndTheStripWorks() {
        auto form = makeForm();
        QVERIFY(form);
        form->show();
        reqNum(form)->setText("12345678");
        QTest::keyClick(reqNum(form), Qt::Key_Return);
        QVERIFY(panel(form)->isVisible());
        QCOMPARE(reqNum(form)->text(), QString());
        QCOMPARE(names(form)->count(), 3);
        QCOMPARE(names(form)->item(0)->text(), QString("12345678~A01.png"));
        QCOMPARE(names(form)->item(1)->text(), QString("12345678~b01.png"));
        TMultiImage *view = ::RequestImagesFormTest::view(form);
        QCOMPARE(view->GetImageName(), m_s2 + "1234\\12345678~A01.png");
        QCOMPARE(view->Picture().width(), 30);
        QCOMPARE(panel(form)->CurrentImageSource(), m_s2);
        QVERIFY(view->StretchRatio());
        // The counter reads "index/total" followed by spaces, with no trailing newline.
        QVERIFY(counter(form)->text().startsWith("1/3   "));
        QVERIFY(!counter(form)->text().endsWith('\n'));
        QVERIFY(child<QPushButton>(form.get(), "NextImageButton")->isVisible());
        QVERIFY(child<QToolButton>(form.get(), "PrintToolButton")->isEnabled());

        view->setFocus();
        // "." steps forward and "," steps back, clamped at both ends: from index 0, "." shows ~b01
        // (width 20), and two more presses stop at index 2.
        QTest::keyClick(view, Qt::Key_Period);
        QCOMPARE(view->Picture().width(), 20);
        QVERIFY(counter(form)->text().startsWith("2/3   "));
        QTest::keyClick(view, Qt::Key_Period);
        QTest::keyClick(view, Qt::Key_Period); // the last stays
        QCOMPARE(panel(form)->ImageIndex(), 2);
        QTest::keyClick(view, Qt::Key_Comma);
        QCOMPARE(panel(form)->ImageIndex(), 1);
        QTest::keyClick(view, Qt::Key_Comma);
        QCOMPARE(panel(form)->ImageIndex(), 0);
        QCOMPARE(view->Picture().width(), 30);
        QVERIFY(counter(form)->text().startsWith("1/3   "));
        QTest::keyClick(view, Qt::Key_Comma); // the first stays
        QCOMPARE(panel(form)->ImageIndex(), 0);
        QTest::keyClick(view, Qt::Key_Period);
        QCOMPARE(panel(form)->ImageIndex(), 1);
        // Z toggles fitting to the window. Unfitted, "+" takes the zoom to 1.1 and "-" brings it
        // to about 0.99. That value comes from floating-point arithmetic, so it is compared within
        // 1e-9.
        QTest::keyClick(view, Qt::Key_Z);
        QVERIFY(!view->StretchRatio());
        QTest::keyClick(view, Qt::Key_Plus);
        QCOMPARE(view->Zoom(), 1.1);
        QTest::keyClick(view, Qt::Key_Minus);
        QVERIFY(qAbs(view->Zoom() - 0.99) < 1e-9);
        // Unfitted, Shift+">" turns the picture: ~b01 is 20x40 and becomes 40x20.
        QTest::keyClick(view, Qt::Key_Greater, Qt::ShiftModifier);
        QCOMPARE(view->Picture().size(), QSize(40, 20));
        QTest::keyClick(view, Qt::Key_Z);
        QVERIFY(view->StretchRatio());

        // Print into a PDF: the job is titled with the image name.
        QPrinter printer;
        // Printing to a PDF file needs no printer. The job name is "Orva:" plus the image name,
        // and the file must begin with the "%PDF" header.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_dir.filePath("print.pdf"));
        QVERIFY(panel(form)->PrintImage(printer));
        QCOMPARE(printer.docName(), "Orva:" + view->GetImageName());
        QFile pdf(m_dir.filePath("print.pdf"));
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        QVERIFY(pdf.readAll().startsWith("%PDF"));

        // Escape on the view hides the whole panel.
        QTest::keyClick(view, Qt::Key_Escape);
        QVERIFY(!panel(form)->isVisible());
    }

    // At start the image strip has its zoom bar and may print; the request's files are listed, sorted,
    // in the menu bar, where a double-click or Enter on one shows it; Shift with "," or "." steps
    // through a fitted image's files and turns an unfitted one.
    void imageListAndStripKeys() {
        // The strip's zoom bar and print button are checked before any request is loaded, so they
        // do not depend on an image being shown.
        auto form = makeForm();
        QVERIFY(form);
        form->show();
        QVERIFY(child<QToolBar>(form.get(), "ZoomToolBar")->isVisibleTo(panel(form)));
        QVERIFY(child<QToolButton>(form.get(), "PrintToolButton")->isEnabled());
        // The image area's own cursor, the magnifying glass.
        QCOMPARE(view(form)->cursor().shape(), Qt::BitmapCursor);
        QCOMPARE(view(form)->cursor().pixmap().toImage(),
                 ResourceCursors::Load("MAGGLASS").pixmap().toImage());

        reqNum(form)->setText("12345678");
        QTest::keyClick(reqNum(form), Qt::Key_Return);
        QListWidget *list = names(form);
        QVERIFY(list->isVisible());
        QCOMPARE(list->parentWidget(), child<QWidget>(form.get(), "MenuPanel"));
        // geometry().right() is the last pixel column of the list, so +1 gives the first column
        // past it. The check means a four-pixel gap separates the list from NoLinkLight.
        QCOMPARE(list->geometry().right() + 1 + 4, child<QLabel>(form.get(), "NoLinkLight")->x());
        QStringList shown;
        for (int i = 0; i < list->count(); ++i) {
            shown.append(list->item(i)->text());
        }
        QCOMPARE(shown, (QStringList{"12345678~A01.png", "12345678~b01.png", "12345678~C01.png"}));

        // A click, then the double-click as the window system sends it.
        list->scrollToItem(list->item(2));
        const QPoint at = list->visualItemRect(list->item(2)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QMouseEvent twice(QEvent::MouseButtonDblClick, at, list->viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, {});
        QApplication::sendEvent(list->viewport(), &twice);
        // Double-clicking row 2 shows ~C01, which is 40 wide.
        QCOMPARE(panel(form)->ImageIndex(), 2);
        QCOMPARE(view(form)->Picture().width(), 40);
        list->setFocus();
        // Enter on the current row shows that row: row 1 is ~b01, width 20.
        list->setCurrentRow(1);
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(panel(form)->ImageIndex(), 1);
        QCOMPARE(view(form)->Picture().width(), 20);

        TMultiImage *image = view(form);
        image->setFocus();
        QVERIFY(image->StretchRatio());
        // While fitted, Shift with "<", ">", "." or "," changes files instead of turning the
        // picture. From index 1 the sequence goes to 0, 1, 2, then two steps back to 0, and ~A01
        // is still 30x40, unrotated.
        QTest::keyClick(image, Qt::Key_Less, Qt::ShiftModifier);
        QCOMPARE(panel(form)->ImageIndex(), 0);
        QTest::keyClick(image, Qt::Key_Greater, Qt::ShiftModifier);
        QCOMPARE(panel(form)->ImageIndex(), 1);
        QTest::keyClick(image, Qt::Key_Period, Qt::ShiftModifier);
        QCOMPARE(panel(form)->ImageIndex(), 2);
        QTest::keyClick(image, Qt::Key_Comma, Qt::ShiftModifier);
        QTest::keyClick(image, Qt::Key_Comma, Qt::ShiftModifier);
        QCOMPARE(panel(form)->ImageIndex(), 0);
        QCOMPARE(image->Picture().size(), QSize(30, 40));
        // Not fitted: Shift+"," turns the picture and stays on the file.
        QTest::keyClick(image, Qt::Key_Z);
        QTest::keyClick(image, Qt::Key_Comma, Qt::ShiftModifier);
        QCOMPARE(panel(form)->ImageIndex(), 0);
        QCOMPARE(image->Picture().size(), QSize(40, 30));
    }

    // A request with no files lists only the no-image picture from s1, leaves the counter blank
    // and hides the next button. The form is never shown here, hence isVisibleTo.
    void noFilesAndRefusedNumbers() {
        auto form = makeForm();
        QVERIFY(form);
        reqNum(form)->setText("55555555");
        form->ShowRequestImages();
        QCOMPARE(names(form)->count(), 1);
        QCOMPARE(names(form)->item(0)->text(), QString("noimage.png"));
        QCOMPARE(view(form)->GetImageName(), m_s1 + "noimage.png");
        QCOMPARE(counter(form)->text(), QString());
        QVERIFY(!child<QPushButton>(form.get(), "NextImageButton")->isVisibleTo(form.get()));

        // A prefix of another request lists only its own file; wildcards and paths list nothing and
        // show the no-image picture.
        reqNum(form)->setText("1234567");
        form->ShowRequestImages();
        QCOMPARE(names(form)->count(), 1);
        QCOMPARE(names(form)->item(0)->text(), QString("1234567~A01.png"));
        // The list is cleared before each attempt, so a count of 1 comes from this call alone.
        // LoadRequestImages still returns true for these refused names and falls back to the
        // no-image picture.
        for (const char *bad : {"1234*", "../1234", "1234\\12345678", ".."}) {
            names(form)->clear();
            reqNum(form)->setText(bad);
            QVERIFY(form->LoadRequestImages());
            QCOMPARE(names(form)->count(), 1);
            QCOMPARE(view(form)->GetImageName(), m_s1 + "noimage.png");
        }
    }

    // With the option checked, ShowRequestImages sends the files to the detached window and leaves
    // the main window's list empty.
    void detachedOptionAndHostListOpenTheDetachedWindow() {
        auto form = makeForm();
        QVERIFY(form);
        QVERIFY(form->findChild<TDetachedImageForm *>() == nullptr);
        form->ImageDisplayOptionToolBtnClick();
        QVERIFY(child<QToolButton>(form.get(), "ImageDisplayOptionToolBtn")->isChecked());
        reqNum(form)->setText("12345678");
        form->ShowRequestImages();
        auto *detached = child<TDetachedImageForm>(form.get(), "DetachedImageForm");
        QVERIFY(detached->isVisible());
        QCOMPARE(detached->parent(), form.get()); // owned by the main window
        QCOMPARE(detached->Items().size(), 3);
        QCOMPARE(detached->Items().at(0).File, m_s2 + "1234\\12345678~A01.png");
        QCOMPARE(panel(form)->CurrentImageSource(), m_s2);
        QCOMPARE(names(form)->count(), 0); // the main window's own area is left alone
        // The next request reuses the window; refused pieces of a host list ask for nothing.
        detached->close();
        // The host list has empty pieces at both ends; they add nothing. The 4 items are the
        // no-image entry for ".." plus 12345678's three files. The count of 1 window shows that
        // the closed window is reused, not rebuilt.
        form->ShowInDetachedWindow(",..,12345678,");
        QCOMPARE(form->findChildren<TDetachedImageForm *>().size(), 1);
        QVERIFY(detached->isVisible());
        QCOMPARE(detached->Items().size(), 4); // ".." is refused and shows the no-image picture
        QCOMPARE(detached->Items().at(0).File, m_s1 + "noimage.png");
        QCOMPARE(detached->VisDocumentImage1()->ImageWidth(), 10);
        // "Negative Image on Print" is the main window's option.
        QVERIFY(!form->InvertDetachedPrint());
        detached->NegativeImageonPrint1Click();
        QVERIFY(form->InvertDetachedPrint());
    }

    // The link must be Connected before delivery. The window opens on ~A01 (width 30), its first
    // panel reads "Page 1 of 3", and the main window's view stays empty.
    void hostSentImageListReachesTheDetachedWindow() {
        auto form = makeForm();
        QVERIFY(form);
        // Client command 1 with "ORVAIMAGE": an object request frame of type 10, from the host.
        m_link->setState(LinkState::Connected);
        m_link->deliver("\x9f"
                        "orva\x03"
                        "10\x03"
                        "1\x03ORVAIMAGE\x03"
                        "12345678\x9b");
        QTRY_VERIFY_WITH_TIMEOUT(form->findChild<TDetachedImageForm *>() &&
                                     form->findChild<TDetachedImageForm *>()->isVisible(),
                                 3000);
        auto *detached = form->findChild<TDetachedImageForm *>();
        QCOMPARE(detached->VisDocumentImage1()->ImageWidth(), 30);
        QCOMPARE(detached->Panel(0)->text(), QString("Page 1 of 3"));
        QVERIFY(view(form)->Picture().isNull());
    }

    // The host asks for a request's images while the detached window scans: nothing is touched
    // (the list, the panels and the scanned page stay together) and the user is told once.
    void hostRequestDuringAScanChangesNothing() {
        // The scan needs the SANE test backend configured in conf; the test is skipped without it.
        // conf must outlive the scan, so it stays a local for the whole test.
        QTemporaryDir conf;
        if (!orva::imageio::test::useSaneTestBackend(conf)) {
            QSKIP("SANE test backend not installed");
        }
        const QString scans = m_dir.filePath("hostscans");
        // The extra setup lines turn image tools on and give the scans a folder of their own.
        auto form = makeForm("imagetools = yes\r\nscandirectory = " + scans.toUtf8() + "/\r\n");
        QVERIFY(form);
        m_link->setState(LinkState::Connected);
        const auto askFor = [&](const QByteArray &request) {
            m_link->deliver("\x9f"
                            "orva\x03"
                            "10\x03"
                            "1\x03ORVAIMAGE\x03" +
                            request + "\x9b");
        };
        askFor("12345678");
        QTRY_VERIFY_WITH_TIMEOUT(form->findChild<TDetachedImageForm *>() &&
                                     form->findChild<TDetachedImageForm *>()->isVisible(),
                                 3000);
        auto *detached = form->findChild<TDetachedImageForm *>();
        detached->resize(1400, 500);
        QStringList before;
        // These panel texts are the baseline that the mid-scan snapshot must match.
        for (int i = 0; i < 6; ++i) {
            before << detached->Panel(i)->text();
        }
        QCOMPARE(detached->Items().size(), 3);
        orva::imaging::VisDocumentImage *v = detached->VisDocumentImage1();
        // Scanning without the driver's own dialog, with page display during the scan on, is what
        // lets the test run code while the scan is in progress.
        v->ScanShowUI = false;
        v->ScanShowBetweenScan = true;
        v->ScanDpi = 60;
        v->sScanWidth = 1;
        v->sScanHeight = 0.5;
        v->SetScanFileName(QStringLiteral("HOST.TIF"));
        // Filled from inside the scan. index starts at -2, a value a combo box never reports (it
        // uses -1 for "no item"), so an untouched record stands out.
        struct During {
            qsizetype items = 0;
            int index = -2;
            QStringList panels;
            bool picture = false;
            QString file;
            bool taken = false;
        } during;
        v->OnShowDibBetweenScan = [&](QObject *, orva::imageio::DibBlock &) {
            askFor("1234567");
            // The window takes the host's request as its events come (the scan lets them through).
            during.taken = QTest::qWaitFor(
                [&] { return !m_messages->shown.isEmpty() || detached->Items().size() != 3; }, 10000);
            during.items = detached->Items().size();
            during.index = detached->FileListCombo()->currentIndex();
            for (int i = 0; i < 6; ++i) {
                during.panels << detached->Panel(i)->text();
            }
            during.picture = v->HasImage();
            during.file = v->FileName();
        };
        // Cleared so that the comparison after the scan sees only messages raised during it.
        m_messages->shown.clear();
        UserDriver user(detached);
        // Answers the box that SCANPAGES opens: its line edit, when present, gets 1 before OK, so
        // one page is scanned.
        UserDriver::answerNextBox("OK", [](QWidget *box) {
            if (auto *pages = box->findChild<QLineEdit *>()) {
                pages->setText("1");
            }
        });
        user.click("SCANPAGES");
        // During the scan the window still held 12345678's three items on index 0, its panels were
        // unchanged, and it showed the page being scanned (file name containing HOST).
        QVERIFY(during.taken);
        QCOMPARE(during.items, 3);
        QCOMPARE(during.index, 0);
        QCOMPARE(during.panels, before);
        QVERIFY(during.picture);
        QVERIFY2(during.file.contains("HOST"), qPrintable(during.file));
        QCOMPARE(
            m_messages->shown,
            QStringList{"Orva Image System|A scan is running. Ask for the images of 1234567 again when it "
                        "has finished."});
        // Asked again after the scan, the request is shown.
        askFor("1234567");
        // Once the scan has ended, the same request replaces the list with 1234567's single file,
        // which is 70 wide.
        QTRY_COMPARE(detached->Items().size(), 1);
        QCOMPARE(detached->VisDocumentImage1()->ImageWidth(), 70);
    }

    // Called first with no detached window, to show that the reset does nothing when there is
    // nothing to move.
    void resetImagePosition() {
        auto form = makeForm();
        QVERIFY(form);
        form->ResetImagePosition1Click(); // no window yet: nothing to move
        form->ShowInDetachedWindow("12345678,");
        auto *detached = child<TDetachedImageForm>(form.get(), "DetachedImageForm");
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        detached->move(screen.left() + 300, screen.top() + 200);
        detached->resize(screen.width() + 100, 300);
        // The window is moved to the top-left of the available area and its width set to four
        // pixels less than that area, while its height stays 300. On a 1920-wide area the
        // 2020-wide window becomes 1916 wide.
        form->ResetImagePosition1Click();
        QCOMPARE(detached->pos(), screen.topLeft());
        QCOMPARE(detached->size(), QSize(screen.width() - 4, 300));
    }

    // The queued answers are consumed in order: the new source directory first, then the
    // subdirectory pattern "**". Each prompt is recorded as "title|text".
    void sourceMenuItems() {
        auto form = makeForm();
        QVERIFY(form);
        m_messages->answers = {m_s2, "**"};
        panel(form)->NewSourceClick();
        QCOMPARE(m_messages->inputs.value(0), "Change Source Directory|Current Source is \"" + m_s1 + "\".");
        QCOMPARE(m_messages->inputs.value(1), QString("Change Subdirectory Pattern|Enter new pattern"));
        QCOMPARE(panel(form)->CurrentImageSource(), m_s2);
        QCOMPARE(panel(form)->MaskInUse(), QByteArray("**"));
        m_messages->answers = {m_dir.filePath("nowhere")};
        // A path that does not exist brings the "Invalid Path" message, and the source ends at
        // m_s1, not the m_s2 chosen before. DefaultSourceClick then puts the mask back to the
        // setup's "****....".
        panel(form)->NewSourceClick();
        QCOMPARE(
            m_messages->shown.value(0),
            QString("Invalid Path|That path does not exist \rOR maxiumum users is exceeded. \r\rNo changes "
                    "recorded."));
        QCOMPARE(panel(form)->CurrentImageSource(), m_s1);
        panel(form)->DefaultSourceClick();
        QCOMPARE(panel(form)->MaskInUse(), QByteArray("****...."));
    }
};

// QTEST_MAIN creates the application and runs the private slots in declaration order, initTestCase
// first. The moc include is needed because this Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(RequestImagesFormTest)
#include "RequestImagesFormTest.moc"
