// The imaging toolbar on a real viewer, offscreen: enabling follows the viewer, the before and after
// hooks, failures, zoom and scale choices, auto-repeat, clipboard, printing to PDF, the dialogs of
// the hidden buttons, keyboard focus and layout.
#include "imaging/doctoolbar/TVisDocImageToolbar.h"
#include "common/testing/RecordingMessages.h"
#include "effects/dialog/TEffectForm.h"
#include "imaging/core/ErrorInvalid.h"
#include "imaging/detached/DocumentDialogBox.h"
#include "imaging/doctoolbar/TPrintOptionsDialog.h"
#include "imaging/doctoolbar/TScanPagesDialog.h"
#include "imaging/docview/tests/TiffFixtures.h"
#include "platform/imageio/DibConvert.h"
#include "platform/imageio/tests/TestSupport.h"
#include "platform/modal/ModalDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace orva::imaging;
using namespace orva::imaging::test;

namespace {

// A viewer whose page-writing actions are counted (or fail) instead of touching files.
class CountingViewer : public VisDocumentImage {
public:
    // deleted counts successful deletes; scanned holds the last page count asked for, -1 until
    // Scan is called.
    int deleted = 0;
    int scanned = -1;
    bool failDelete = false;
    bool DeleteCurrentPage(QString *error) override {
        if (failDelete) {
            // The message is what the toolbar must hand back unchanged as the press's error.
            return failWith(error, QStringLiteral("Input image is empty"));
        }
        ++deleted;
        return true;
    }
    bool Scan(int pages) override {
        // Records the request and reports success without reaching any device.
        scanned = pages;
        return true;
    }
};

// The sixteen view, print and page-turning buttons; the focus ring and layout tests work on this
// subset with every other button hidden.
TVisTbBtns detachedSubset() {
    TVisTbBtns b;
    for (TVisTbBtn x : {ibdocPrint, ibdocPanZoom, ibdocMagnify, ibdocZoomIn, ibdocZoomOut, ibdocResetZoom,
                        ibdocBestFit, ibdocInvert, ibdocRotate90, ibdocRotate180, ibdocDeskew,
                        ibdocRemoveBorder, ibdocFirst, ibdocPrior, ibdocNext, ibdocLast}) {
        b.set(x);
    }
    return b;
}

} // namespace

class TVisDocImageToolbarTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_book;   // 20 pages, 1 bit
    QString m_colour; // one page, 24 bits

private slots:
    void initTestCase() {
        // The effects dialog keeps its settings here, not in the user's.
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
        std::vector<TiffPage> pages;
        for (int i = 0; i < 20; ++i) {
            // Each of the 20 pages carries a 4 by 4 square at x = i * 4, so every page can be told
            // apart; the second page's square covers x 4..7.
            pages.push_back({formPage(100, 100, {i * 4, 0, 4, 4}), COMPRESSION_CCITTFAX4, 100, 100});
        }
        m_book = m_dir.filePath("book.tif");
        QVERIFY(writeTiff(m_book, pages));
        m_colour = m_dir.filePath("colour.tif");
        // A single 100 by 50 colour page, LZW-compressed.
        QVERIFY(writeTiff(m_colour, {{colourPage(100, 50, 10), COMPRESSION_LZW, 100, 100}}));
    }

    void withoutViewerEverythingIsOff() {
        TVisDocImageToolbar t;
        for (int b = 0; b < kVisTbBtnCount; ++b) {
            QVERIFY(!t.Button(static_cast<TVisTbBtn>(b))->isEnabled());
        }
        QVERIFY(!t.ScaleCombo()->isEnabled());
        // Without a viewer, executeButton returns at once: no hooks, no failure.
        t.ExecuteButton(&t, ibdocZoomIn); // nothing to act on, nothing happens
    }

    void enablingFollowsTheViewer() {
        TVisDocImageToolbar t;
        auto *v = new VisDocumentImage;
        t.SetDocumentImage(v);
        // A linked viewer with no image enables Open but not the buttons that need a picture.
        QVERIFY(t.Button(ibdocOpen)->isEnabled());
        QVERIFY(!t.Button(ibdocZoomIn)->isEnabled());
        v->LoadTiff(m_book, 0, 0);
        QVERIFY(t.Button(ibdocZoomIn)->isEnabled());
        // On the first of 20 pages First is off and Next is on.
        QVERIFY(!t.Button(ibdocFirst)->isEnabled());
        QVERIFY(t.Button(ibdocNext)->isEnabled());
        QVERIFY(!t.Button(ibdocEffects)->isEnabled()); // 1 bit
        QVERIFY(!t.Button(ibdocPrint)->isEnabled());   // no printer to ask about
        t.Button(ibdocNext)->click();
        QCOMPARE(v->TiffPage(), 1);
        QVERIFY(t.Button(ibdocPrior)->isEnabled());
        t.Button(ibdocLast)->click();
        QVERIFY(!t.Button(ibdocNext)->isEnabled());
        QVERIFY(!t.Button(ibdocLast)->isEnabled());
        v->LoadTiff(m_colour, 0, 0);
        // A 24-bit page enables Effects; a single page disables Next.
        QVERIFY(t.Button(ibdocEffects)->isEnabled());
        QVERIFY(!t.Button(ibdocNext)->isEnabled());
        // Another viewer's news is not this toolbar's business.
        VisDocumentImage other;
        other.LoadTiff(m_book, 0, 0);
        // The other viewer's stateChanged reaches the toolbar's lambda but fails the sender check,
        // so nothing refreshes.
        QVERIFY(!t.Button(ibdocNext)->isEnabled());
        // The viewer goes: the toolbar lets go of it.
        delete v;
        // The destroyed signal is queued, so the check must wait for the event loop to deliver it.
        QTRY_VERIFY(!t.Button(ibdocOpen)->isEnabled());
        QVERIFY(t.DocumentImage() == nullptr);
    }

    void beforeAndAfterHooks() {
        TVisDocImageToolbar t;
        VisDocumentImage v;
        t.SetDocumentImage(&v);
        v.LoadTiff(m_book, 0, 0);
        QList<TVisTbBtn> after;
        t.AfterAction = [&](QObject *, TVisTbBtn b) { after << b; };
        t.BeforeAction = [](QObject *, TVisTbBtn, bool &allow) { allow = false; };
        t.Button(ibdocZoomIn)->click();
        // The vetoed press left the scale at 100, ran no AfterAction and left no busy cursor.
        QCOMPARE(v.ScalePercent(), 100.0);
        QVERIFY(after.isEmpty());
        QVERIFY(QApplication::overrideCursor() == nullptr);
        t.BeforeAction = {};
        t.Button(ibdocZoomIn)->click();
        // Without the veto, one zoom-in takes 100 to 105 and AfterAction sees the button.
        QCOMPARE(v.ScalePercent(), 105.0);
        QCOMPARE(after, QList<TVisTbBtn>{ibdocZoomIn});
    }

    void failuresAreAnsweredAfterTheCleanUp() {
        TVisDocImageToolbar t;
        CountingViewer v;
        t.SetDocumentImage(&v);
        v.LoadTiff(m_book, 0, 0);
        v.failDelete = true;
        t.ConfirmDelete = false;
        bool after = false;
        t.AfterAction = [&](QObject *, TVisTbBtn) { after = true; };
        QString error;
        // The delete failure comes back as text with a false result.
        QVERIFY(!t.ExecuteButton(&t, ibdocDelete, &error));
        QCOMPARE(error, QString("Input image is empty"));
        // AfterAction is skipped on failure and the cursor has been restored.
        QVERIFY(!after);
        QVERIFY(QApplication::overrideCursor() == nullptr);
        // Pressed, the failure is reported instead of escaping into the event loop.
        QSignalSpy failed(&t, &TVisDocImageToolbar::actionFailed);
        t.Button(ibdocDelete)->click();
        // The clicked press emits exactly one actionFailed with the same text.
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().at(0).toString(), QString("Input image is empty"));
        // A failure inside printing puts the viewer's print-job setting back.
        QPrinter printer;
        t.SetPrintDialog(&printer);
        v.SetP_Begin_End_Doc(false);
        // Options are accepted, so print() sets the print-job flag to true before the print dialog
        // throws.
        const ScopedModalAnswer answer([](QDialog &d) -> int {
            if (qobject_cast<QPrintDialog *>(&d)) {
                throw ErrorInvalid(QStringLiteral("printer gone"));
            }
            return QDialog::Accepted;
        });
        QVERIFY(!t.ExecuteButton(&t, ibdocPrint, &error));
        QCOMPARE(error, QString("printer gone"));
        // Restore in executeButton put the flag back to false despite the exception.
        QVERIFY(!v.P_Begin_End_Doc());
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    void zoomButtons() {
        TVisDocImageToolbar t;
        VisDocumentImage v;
        // The viewer is 204 by 104, so the 100 by 50 page fits at 200 percent: 200 by 100.
        v.resize(204, 104);
        t.SetDocumentImage(&v);
        v.LoadTiff(m_colour, 0, 0);
        v.SetScalePercent(997);
        t.ExecuteButton(&t, ibdocZoomIn);
        // 997 plus 5 gives 1002, and a second press leaves 1002.
        QCOMPARE(v.ScalePercent(), 1002.0);
        t.ExecuteButton(&t, ibdocZoomIn);
        QCOMPARE(v.ScalePercent(), 1002.0);
        v.SetScalePercent(3);
        t.ExecuteButton(&t, ibdocZoomOut);
        // Zooming out from 3 goes to 1.
        QCOMPARE(v.ScalePercent(), 1.0);
        t.ExecuteButton(&t, ibdocResetZoom);
        QCOMPARE(v.ScalePercent(), 100.0);
        t.ExecuteButton(&t, ibdocBestFit);
        QCOMPARE(v.ScalePercent(), 200.0);
        t.ExecuteButton(&t, ibdocRotate90);
        // Rotating by -90 swaps 100 by 50 into 50 by 100.
        QCOMPARE(QSize(v.ImageWidth(), v.ImageHeight()), QSize(50, 100));
        t.ExecuteButton(&t, ibdocPanZoom);
        QCOMPARE(v.ControlMode(), cmPanning);
        QVERIFY(t.Button(ibdocPanZoom)->isChecked());
        t.ExecuteButton(&t, ibdocMagnify);
        QCOMPARE(v.ControlMode(), cmMagnify);
        // Switching to Magnify unchecks Pan/Zoom, since only the active mode's button is checked.
        QVERIFY(!t.Button(ibdocPanZoom)->isChecked());
        t.ExecuteButton(&t, ibdocMagnify);
        QCOMPARE(v.ControlMode(), cmNone);
    }

    void scaleListRunsOnlyOnTheUsersChoice() {
        TVisDocImageToolbar t;
        VisDocumentImage v;
        t.SetDocumentImage(&v);
        v.LoadTiff(m_book, 0, 0);
        // Emitting activated stands in for the user's choice; index 7 is Anti_256.
        emit t.ScaleCombo()->activated(7);
        QCOMPARE(v.ScaleDoc(), S_Gray_Anti_256);
        QVERIFY(v.GrayCopyShown());
        v.SetScaleDoc(S_Gray_16_8);
        // A change made on the viewer reaches the combo through stateChanged and Refresh:
        // S_Gray_16_8 shows as index 1.
        QCOMPARE(t.ScaleCombo()->currentIndex(), 1);
        t.ScaleCombo()->setCurrentIndex(3);
        // A programmatic selection emits no activated, so the viewer keeps its mode.
        QCOMPARE(v.ScaleDoc(), S_Gray_16_8);
    }

    void pageButtonsRepeatWhileHeld() {
        TVisDocImageToolbar t;
        VisDocumentImage v;
        t.SetDocumentImage(&v);
        t.show();
        v.LoadTiff(m_book, 0, 0);
        TVisTBButton *next = t.Button(ibdocNext);
        QCOMPARE(next->autoRepeatDelay(), 400);
        QCOMPARE(next->autoRepeatInterval(), 100);
        QVERIFY(!t.Button(ibdocFirst)->autoRepeat());
        QElapsedTimer held;
        held.start();
        // Pressing without releasing starts auto-repeat; each repeat turns one page.
        QTest::mousePress(next, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(v.TiffPage() >= 3, 5000);
        // Three pages while held: the first repeat after 400 ms, the next ones 100 ms apart (coarse
        // timers may fire up to 5% early).
        QVERIFY(held.elapsed() >= (400 + 100 + 100) * 95 / 100);
        QTest::mouseRelease(next, Qt::LeftButton);
        // Taken after the release, so any page turned by the release itself is already counted.
        const int stopped = v.TiffPage();
        QTest::qWait(300); // held no more: nothing turns
        QCOMPARE(v.TiffPage(), stopped);
    }

    void clipboardButtons() {
        TVisDocImageToolbar t;
        VisDocumentImage v;
        t.SetDocumentImage(&v);
        v.LoadTiff(m_colour, 0, 0);
        // Clearing emits dataChanged, which refreshes the toolbar and disables Paste.
        QApplication::clipboard()->clear();
        QVERIFY(!t.Button(ibdocPaste)->isEnabled());
        t.Button(ibdocCopy)->click();
        QVERIFY(t.Button(ibdocPaste)->isEnabled());
        t.Button(ibdocCut)->click();
        // Cut removes the image from the viewer as well as copying it.
        QVERIFY(!v.HasImage());
        t.Button(ibdocPaste)->click();
        QVERIFY(v.HasImage());
        // The pasted image is the one copied from the colour page.
        QCOMPARE(v.GetBitmap().pixelColor(5, 5), QColor(Qt::green));
    }

    void printButtonPrints() {
        TVisDocImageToolbar t;
        VisDocumentImage v;
        t.SetDocumentImage(&v);
        // One inch of black at 100 dpi.
        QVERIFY(writeTiff(m_dir.filePath("black.tif"),
                          {{formPage(100, 100, {0, 0, 100, 100}), COMPRESSION_CCITTFAX4, 100, 100}}));
        v.LoadTiff(m_dir.filePath("black.tif"), 0, 0);
        // High resolution and zero margins make the printable area the whole sheet.
        QPrinter printer(QPrinter::HighResolution);
        printer.setPageMargins(QMarginsF(0, 0, 0, 0));
        t.SetPrintDialog(&printer);
        QVERIFY(t.Button(ibdocPrint)->isEnabled());
        const struct {
            const char *name;
            bool options, print, imageSize;
        } runs[] = {{"cancel-options", false, true, true},
                    {"cancel-print", true, false, true},
                    {"image", true, true, true},
                    {"paper", true, true, false}};
        for (const auto &r : runs) {
            const QString pdf = m_dir.filePath(QString(r.name) + ".pdf");
            QStringList asked;
            const ScopedModalAnswer answer([&](QDialog &d) -> int {
                if (auto *o = qobject_cast<TPrintOptionsDialog *>(&d)) {
                    asked << o->windowTitle();
                    (r.imageSize ? o->ImageSizeButton() : o->PaperSizeButton())->setChecked(true);
                    // Cancelling here means the print dialog is never shown.
                    return r.options ? QDialog::Accepted : QDialog::Rejected;
                }
                if (auto *p = qobject_cast<QPrintDialog *>(&d)) {
                    asked << "print";
                    // The print dialog is answered by sending output to a PDF file named after the
                    // run.
                    p->printer()->setOutputFormat(QPrinter::PdfFormat);
                    p->printer()->setOutputFileName(pdf);
                    return r.print ? QDialog::Accepted : QDialog::Rejected;
                }
                return QDialog::Rejected;
            });
            t.Button(ibdocPrint)->click();
            // In every run the options dialog is the first one shown.
            QCOMPARE(asked.value(0), QString("Print Options"));
            // A PDF appears only when both dialogs were accepted.
            QCOMPARE(QFile::exists(pdf), r.options && r.print);
            // Rendering needs the pdftoppm tool; without it only the file's presence is checked.
            if (!QFile::exists(pdf) || QStandardPaths::findExecutable("pdftoppm").isEmpty()) {
                continue;
            }
            const QString png = m_dir.filePath(r.name);
            // Rendered at 10 dpi, so one inch becomes 10 pixels.
            QCOMPARE(QProcess::execute("pdftoppm", {"-r", "10", "-png", "-singlefile", pdf, png}), 0);
            const QImage page(png + ".png");
            QVERIFY(!page.isNull());
            // Its own size covers one inch (10 pixels); the paper size the page's width.
            const int right = page.width() - 3;
            QVERIFY(qGray(page.pixel(5, 5)) < 32);
            // Near the right edge the page is dark only at paper size, where the square picture
            // fills the page's width.
            QCOMPARE(qGray(page.pixel(right, 5)) < 32, !r.imageSize);
        }
    }

    void openSaveAndTheHiddenButtonsDialogs() {
        TVisDocImageToolbar t;
        CountingViewer v;
        t.SetDocumentImage(&v);
        QStringList messages;
        int pages = 0;
        int scanDefault = 0;
        RecordingMessages boxes;
        v.SetMessages(&boxes);
        boxes.onShow = [&](UserMessages::Kind, const QString &, const QString &text) { messages << text; };
        const ScopedModalAnswer answer([&](QDialog &d) -> int {
            if (auto *s = qobject_cast<TScanPagesDialog *>(&d)) {
                scanDefault = s->PagesBox()->value();
                // The spin box rejects -3, so the value stays within 1..999 and the next setValue
                // decides.
                s->PagesBox()->setValue(-3); // refused by the box: it stays within 1..999
                s->PagesBox()->setValue(pages);
                return QDialog::Accepted;
            }
            return QDialog::Rejected;
        });
        t.ExecuteButton(&t, ibdocOpen);
        t.ExecuteButton(&t, ibdocSave);
        // Without open or save dialogs and without BeforeAction, each press only shows its hint
        // through the viewer's messages.
        QCOMPARE(
            messages,
            (QStringList{"Toolbar. Assign either a MMOpenDialog or a BeforeAction event to open a file",
                         "Toolbar. Assign either a MMSaveDialog or a BeforeAction event to save a file"}));
        QString chosen;
        t.MMOpenDialog = [&](QWidget *, QString &file, int &page) {
            file = chosen;
            page = 2;
            return true;
        };
        QFile junk(m_dir.filePath("junk.bin"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        // 64 bytes that no image format recognises.
        junk.write(QByteArray(64, '\x01'));
        junk.close();
        chosen = junk.fileName();
        QString error;
        QVERIFY2(!t.ExecuteButton(&t, ibdocOpen, &error), "an unknown format was opened");
        // The unknown file is refused with the not-supported message.
        QCOMPARE(error, QString("This format is not supported by this application"));
        chosen = m_book;
        t.ExecuteButton(&t, ibdocOpen);
        // The page chosen by MMOpenDialog is shown at the file's own depth of 1 bit.
        QCOMPARE(v.TiffPage(), 2);
        QCOMPARE(v.ImageBitCount(), 1);

        boxes.replies = {UserMessages::Answer::Cancel};
        t.ExecuteButton(&t, ibdocDelete);
        // The question goes to the viewer's messages, titled with the toolbar's window title.
        QCOMPARE(boxes.asked, QStringList{t.windowTitle() + "|Delete Current Tiff Page ?"});
        QCOMPARE(boxes.askedButtons, QList{UserMessages::Buttons::ConfirmOkCancel});
        // Cancel keeps the page.
        QCOMPARE(v.deleted, 0);
        boxes.replies = {UserMessages::Answer::Ok};
        t.ExecuteButton(&t, ibdocDelete);
        QCOMPARE(v.deleted, 1);
        t.ConfirmDelete = false;
        t.ExecuteButton(&t, ibdocDelete);
        QCOMPARE(v.deleted, 2);
        // With ConfirmDelete off the delete ran without asking again: still two questions.
        QCOMPARE(boxes.asked.size(), 2);

        pages = 3;
        t.ExecuteButton(&t, ibdocScanPages);
        QCOMPARE(v.scanned, 3);
        // The scan dialog offers 50 pages by default, and the 3 chosen reach Scan.
        QCOMPARE(scanDefault, 50);
    }

    // The page, tag, annotation, scanner and effects buttons on a real viewer and a copy of a file.
    void writingButtonsReachTheFile() {
        const QString file = m_dir.filePath("work.tif");
        QFile::remove(file);
        // A fresh copy of the book, so the writing buttons change a file of their own.
        QVERIFY(QFile::copy(m_book, file));
        TVisDocImageToolbar t;
        VisDocumentImage v;
        TDocumentDialogBox viewerDialogs;
        v.SetDialogs(&viewerDialogs);
        t.SetDocumentImage(&v);
        v.LoadTiff(file, 0, 0);
        t.ConfirmDelete = false;
        t.ExecuteButton(&t, ibdocDelete);
        // Deleting the first page leaves 19.
        QCOMPARE(v.TiffPageCount(), 19);
        v.Invert();
        // Update writes the inverted page back and Pack rewrites the file; a second viewer then
        // reads the result from disk.
        t.ExecuteButton(&t, ibdocUpdate);
        t.ExecuteButton(&t, ibdocPack);
        VisDocumentImage again;
        again.LoadTiff(file, 0, 0);
        QCOMPARE(again.TiffPageCount(), 19);
        // The page shown after the delete (the second of the book, its square at 4..7) went back
        // inverted.
        const auto rgb = [&](int x, int y) {
            return orva::imageio::dibPixel(*again.Image().Dib(), x, y) & 0xffffff;
        };
        // Inverted, the square is white and the rest of the page black: (5, 1) lies inside it,
        // (50, 50) and (1, 1) outside.
        QCOMPARE(rgb(5, 1), 0xffffffu);
        QCOMPARE(rgb(50, 50), 0u);
        QCOMPARE(rgb(1, 1), 0u);

        t.ExecuteButton(&t, ibdocAnnotEdit);
        // The annotation button toggles its mode on and off like the other mode buttons.
        QCOMPARE(v.ControlMode(), cmAnnotationEdit);
        t.ExecuteButton(&t, ibdocAnnotEdit);
        QCOMPARE(v.ControlMode(), cmNone);

        int dialogs = 0;
        QTimer closer;
        // Every 10 ms any open modal dialog is rejected and counted, which closes the tag editor.
        connect(&closer, &QTimer::timeout, [&] {
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                ++dialogs;
                d->reject();
            }
        });
        closer.start(10);
        t.ExecuteButton(&t, ibdocEditTags); // the tag editor, cancelled
        QCOMPARE(dialogs, 1);
        closer.stop();

        const ScopedModalAnswer accept([](QDialog &) { return int(QDialog::Accepted); });
        RecordingMessages messages;
        v.SetMessages(&messages);
        QPointer<QDialog> effects;
        // Once the event loop runs with the effects form open, the form is found among the
        // viewer's children and rejected.
        QTimer::singleShot(0, &v, [&] {
            effects = v.findChild<orva::effects::TEffectForm *>();
            if (effects)
                effects->reject();
        });
        t.ExecuteButton(&t, ibdocEffects);
        QVERIFY(effects);
        // The QPointer clears only when the form is deleted, so the check waits for that.
        QTRY_VERIFY(effects.isNull());
    }

    // The scan button and the scanner chooser, which reach SANE's test scanner: named for the scan
    // tests' shared lock, as that scanner is one device for the whole machine.
    void scanButtonsRefuseWithoutAFolderAndChooseTheScanner() {
        TVisDocImageToolbar t;
        VisDocumentImage v;
        t.SetDocumentImage(&v);
        // Without a scan folder the scan is refused with the reason.
        SetScanDirectory({});
        const ScopedModalAnswer accept([](QDialog &) { return int(QDialog::Accepted); });
        v.ScanShowUI = false;
        QString refused;
        // With no scan folder the scan is refused before any device is asked.
        QVERIFY2(!t.ExecuteButton(&t, ibdocScanPages, &refused), "a scan without a folder was not refused");
        QVERIFY(refused.contains(QStringLiteral("scandirectory")));

        // The scanner chooser lists SANE's devices; the choice is the source scans use.
        QTemporaryDir conf;
        // Without SANE's test backend the chooser part is skipped.
        if (!orva::imageio::test::useSaneTestBackend(conf)) {
            return;
        }
        QTimer chooser;
        // The chooser appears as a QInputDialog; accepting it takes the preselected device.
        connect(&chooser, &QTimer::timeout, [&] {
            if (auto *d = qobject_cast<QInputDialog *>(QApplication::activeModalWidget())) {
                d->accept();
            }
        });
        chooser.start(10);
        t.ExecuteButton(&t, ibdocSelectScanner);
        // The chosen source is one of SANE's test devices.
        QVERIFY(ScanSource().startsWith(QStringLiteral("test:")));
    }

    void keyboardFocusRing() {
        TVisDocImageToolbar t;
        VisDocumentImage v;
        t.SetDocumentImage(&v);
        t.SetVisibleButtons(detachedSubset());
        v.LoadTiff(m_colour, 0, 0);
        t.show();
        t.setFocus();
        // Keyboard focus starts on ibdocFirst with this subset visible.
        QCOMPARE(t.FocusedButton(), ibdocFirst);
        QTest::keyClick(&t, Qt::Key_Left);
        // The step from First to the left passes the hidden buttons between them in the enum.
        QCOMPARE(t.FocusedButton(), ibdocRemoveBorder); // hidden buttons are passed over
        for (int i = 0; i < 20; ++i) {
            QTest::keyClick(&t, Qt::Key_Left);
        }
        QCOMPARE(t.FocusedButton(), ibdocPrint); // stops at the first
        QTest::keyClick(&t, Qt::Key_Right);
        QTest::keyClick(&t, Qt::Key_Right);
        QTest::keyClick(&t, Qt::Key_Right);
        // Three steps right from Print go through PanZoom and Magnify to ZoomIn.
        QCOMPARE(t.FocusedButton(), ibdocZoomIn);
        QTest::keyClick(&t, Qt::Key_Space);
        // Space presses ZoomIn, taking 100 to 105.
        QCOMPARE(v.ScalePercent(), 105.0);
    }

    void layoutAndHints() {
        TVisDocImageToolbar t;
        t.SetVisibleButtons(detachedSubset());
        // 16 visible buttons of 20 plus the 80-pixel combo.
        QCOMPARE(t.sizeHint(), QSize(80 + 16 * 20, 25));
        t.resize(80 + 16 * 25 + 3, 25);
        t.show();
        QCOMPARE(t.ScaleCombo()->geometry().left(), 0);
        QCOMPARE(t.ScaleCombo()->width(), 80);
        QCOMPARE(t.Button(ibdocPrint)->geometry().left(), 80);
        // 403 pixels over 16 buttons give 25 each, and the first three get one spare pixel each.
        QCOMPARE(t.Button(ibdocPrint)->width(), 26); // the 3 spare pixels go to the first buttons
        QCOMPARE(t.Button(ibdocLast)->geometry().right(), t.width() - 1);
        QVERIFY(t.Button(ibdocOpen)->isHidden());
        // The hidden Open button waits beyond the right edge.
        QVERIFY(t.Button(ibdocOpen)->geometry().left() >= t.width());
        QCOMPARE(t.Button(ibdocInvert)->toolTip(), QString("Invert"));
        QStringList own(kVisTbBtnCount);
        own[ibdocInvert] = "Negative";
        t.SetHints(own);
        QCOMPARE(t.Button(ibdocInvert)->toolTip(), QString("Negative"));
        // Empty entries in the custom list keep the built-in hint.
        QCOMPARE(t.Button(ibdocDeskew)->toolTip(), QString("Deskew"));
        t.SetHints(TVisDocImageToolbar::BuiltInHints());
        // Setting the built-in hints stores no customisation at all.
        QVERIFY(t.Hints().isEmpty());
        QCOMPARE(t.Button(ibdocInvert)->toolTip(), QString("Invert"));
        QCOMPARE(t.ScaleCombo()->count(), 8);
        QCOMPARE(t.ScaleCombo()->itemText(7), QString("Anti_256"));
        QCOMPARE(t.Button(ibdocZoomIn)->objectName(), QString("ZOOMIN"));
        QVERIFY(!t.Button(ibdocZoomIn)->icon().isNull());
    }
};

QTEST_MAIN(TVisDocImageToolbarTest)
#include "TVisDocImageToolbarTest.moc"
