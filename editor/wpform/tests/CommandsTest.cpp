// The editor's commands driven through the form's actions and keys: formatting, indents, symbols,
// dates, tables, pictures, printing page by page, templates, abbreviation lists, recovery, the
// field keys and the window's questions.
#include "common/HostText.h"
#include "common/LocalPath.h"
#include "common/testing/FakeHostLink.h"
#include "common/testing/RecordingMessages.h"
#include "editor/report/HostMarkup.h"
#include "editor/wpform/EditorCommands.h"
#include "editor/wpform/TWPForm.h"
#include "editor/wpform/tests/EditorTestFiles.h"
#include "imaging/media/TMMOpenDialog.h"
#include "platform/richtext/TWpRtf.h"
#include "platform/richtext/TWpTextControl.h"
#include "platform/richtext/tests/ForeignFiles.h"
#include "platform/shell/TfrmHelpAbout.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextTable>
#include <QTimer>

using namespace orva::richtext;

namespace {
const QByteArray kReport =
    "KX_TEMPLATE~LH1^KX_REQCODE~R/9^KX_PROCCODE~P1^KX_PATCODE~9^KX_RESULTTEXT~Liver normal.";
}

// Every test shares one temporary folder tree, set up once in initTestCase. Each test opens its
// own form, so no test sees another's edits. Tests that change shared files (abrevlist.txt, the
// path map) put them back before they return.
class CommandsTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Built from m_dir by testFolders; every TWPForm in these tests is constructed with it.
    EditorFolders m_folders;

    // One open report with its own message recorder and host link. The queue is bound to link and
    // the form holds &queue, so an Editor is only made on the heap by open() and handed out
    // through unique_ptr, which keeps those addresses fixed.
    struct Editor {
        RecordingMessages shown;
        FakeHostLink link;
        // Declared after link because it is built from it; members are constructed in declaration
        // order.
        HostSendQueue queue{link};
        // Declared last so it is destroyed first, while the queue and link it points at still
        // exist.
        std::unique_ptr<TWPForm> form;
        // Looks up a form action by object name and triggers it. A missing name fails the test
        // through QVERIFY2, which returns only from this helper, so the caller should not rely on
        // the action having run.
        void run(const char *action) {
            QAction *a = form->findChild<QAction *>(QLatin1String(action));
            QVERIFY2(a, action);
            a->trigger();
        }
        TWpTextControl *box() const { return form->ResultBox(); }
        // Plain text of the main body only; header and footer text are not included.
        QString text() const { return TWpDocument::plainText(form->ResultBox()->document().main()); }
        void select(int start, int length) {
            box()->setSelStart(start);
            box()->setSelLength(length);
        }
    };

    // The message must be set before LoadReport, which reads it. With the default kReport, the
    // result text is "Liver normal.".
    std::unique_ptr<Editor> open(const QByteArray &message = kReport) {
        auto e = std::make_unique<Editor>();
        e->form = std::make_unique<TWPForm>(m_folders, &e->queue, e->shown);
        e->form->SetReceivedReportText(message);
        e->form->LoadReport();
        return e;
    }

private slots:
    // Files that the form finds through m_folders: a tag list, the LH1 letterhead, abbreviation
    // lists and a picture.
    void initTestCase() {
        m_folders = testFolders(m_dir);
        writeFile(m_dir.filePath("program/tags.txt"), "T01|PatSur|Surname\r\n");
        // The header and footer text are what the printing test later looks for on every page.
        writeFile(m_dir.filePath("templates/LH1.doc"), rtfOf([](TWpDocument &d) {
                      QTextCursor(d.header()).insertText("Pathology Department");
                      QTextCursor(d.footer()).insertText("Report footer");
                  }));
        writeFile(m_dir.filePath("abbrev/abrevlist.txt"), "P1=p1.abr\r\n");
        writeFile(m_dir.filePath("abbrev/p1.abr"), "NAD=No abnormality detected\r\n");
        // The /host line lets templatesAndLists check that LoadAbbreviationFile drops lines of
        // that kind.
        writeFile(m_dir.filePath("abbrev/other.abr"), "OT=other text\r\n/host=never\r\n");
        // 1000 pixels wide, so inserting it exercises PictureInsertScale(1000). Pure blue, so the
        // printed page holding it can be found by colour.
        QImage wide(1000, 200, QImage::Format_RGB32);
        wide.fill(Qt::blue);
        QDir().mkpath(m_dir.filePath("pictures"));
        QVERIFY(wide.save(m_dir.filePath("pictures/wide.png")));
    }

    void decisions() {
        // Applying SuperScriptStep twice gives back {10, 0}, so it is a toggle. Starting from a
        // subscript {10, -70} gives {10, 70}, flipping the baseline without shrinking the size
        // again.
        QCOMPARE(SuperScriptStep(SuperScriptStep({10, 0})), (ScriptState{10, 0}));
        QCOMPARE(SuperScriptStep({10, -70}), (ScriptState{10, 70}));
        QCOMPARE(SubScriptStep(SubScriptStep({12, 0})), (ScriptState{12, 0}));
        // A size of 1 stays 1, where the formatting test shows a superscript normally shrinks the
        // size by 2.
        QCOMPARE(SuperScriptStep({1, 0}).size, 1);
        // Growing from 9999 leaves 9999, while 9998 grows by 1000 to 10998. Shrinking 500 gives
        // -500 and shrinking 0 stays 0.
        QCOMPARE(IndentStep(9999, true), 9999);
        QCOMPARE(IndentStep(9998, true), 10998);
        QCOMPARE(IndentStep(500, false), -500);
        QCOMPARE(IndentStep(0, false), 0);
        // 1000 maps to 64 and 635 maps to 100, so a 635-wide picture keeps full scale and the
        // wider one is shrunk. Zero maps to 0.
        QCOMPARE(PictureInsertScale(1000), 64);
        QCOMPARE(PictureInsertScale(635), 100);
        QCOMPARE(PictureInsertScale(0), 0);
        const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7));
        const QLocale c(QLocale::English, QLocale::UnitedKingdom);
        // Item 1 is the locale's short date. Item 6 is the long date, a space, then the long time,
        // checked against the same locale so the test does not depend on the machine's settings.
        QCOMPARE(DateItemText(1, when, c), c.toString(when.date(), QLocale::ShortFormat));
        QCOMPARE(DateItemText(6, when, c), c.toString(when.date(), QLocale::LongFormat) + ' ' +
                                               c.toString(when.time(), QLocale::LongFormat));
        TTableList list;
        // Duplicate ids and ids of 0 or below are ignored, leaving one entry out of four calls.
        list.created(3);
        list.created(3);
        list.created(0);
        list.created(-1);
        QCOMPARE(list.entries.size(), 1);
        // Deleting id 3 keeps the entry in the list but sets its id to 0.
        list.deleted(3);
        QCOMPARE(list.entries.first().id, 0);
    }

    void formatting() {
        auto e = open();
        TWpTextControl *b = e->box();
        const struct {
            const char *action;
            std::function<int()> value;
        } toggles[] = {
            {"BoldButton", [b] { return b->FontBold(); }},
            {"ItalicButton", [b] { return b->FontItalic(); }},
            {"UnderlineButton", [b] { return b->FontUnderline(); }},
            {"StrikeoutButton", [b] { return b->FontStrikethru(); }},
        };
        // Each toggle is run twice on the same five-character selection. The first run must turn
        // the attribute on and the second must turn it off again.
        for (const auto &t : toggles) {
            e->select(0, 5);
            e->run(t.action);
            QVERIFY2(t.value() != 0, t.action);
            e->run(t.action);
            QVERIFY2(t.value() == 0, t.action);
        }
        e->select(0, 5);
        // Superscript raises the baseline to 70 and shrinks the size by 2. A second press restores
        // both values, as the decisions test shows for SuperScriptStep.
        const int size = b->FontSize();
        e->run("SuperScriptButton");
        QCOMPARE(b->BaseLine(), 70);
        QCOMPARE(b->FontSize(), size - 2);
        e->run("SuperScriptButton");
        QCOMPARE(b->BaseLine(), 0);
        QCOMPARE(b->FontSize(), size);
        // Subscript is the same step with a baseline of -70; BaselineButton clears it.
        e->run("SubScriptButton");
        QCOMPARE(b->BaseLine(), -70);
        e->run("BaselineButton");
        QCOMPARE(b->BaseLine(), 0);
        const struct {
            const char *action;
            int alignment;
        } aligns[] = {{"CentreJustify", 2}, {"RightJustify", 1}, {"LeftJustify", 0}};
        // The form's alignment codes: centre is 2, right is 1, left is 0.
        for (const auto &a : aligns) {
            e->run(a.action);
            QCOMPARE(b->Alignment(), a.alignment);
        }
        // At 9999 the hanging indent does not grow, matching IndentStep(9999, true).
        b->setIndentL(9999);
        e->run("AddHangingIndent");
        QCOMPARE(b->IndentL(), 9999);
        // A first-line indent of 500 backs off to -500, matching IndentStep(500, false).
        b->setIndentFL(500);
        e->run("BackIndent");
        QCOMPARE(b->IndentFL(), -500);
        // The right indent starts at 0, goes up by 1000, then comes back to 0.
        e->run("AddRightIndent");
        QCOMPARE(b->IndentR(), 1000);
        e->run("backRightIndent");
        QCOMPARE(b->IndentR(), 0);
        // Show All is checked only as a flip of the current state, whatever that state was.
        const bool marks = b->ControlChars();
        e->run("aShowAll");
        QCOMPARE(b->ControlChars(), !marks);
        e->run("Zoom200");
        QCOMPARE(b->ZoomFactor(), 200);
        e->run("Zoom75");
        QCOMPARE(b->ZoomFactor(), 75);
        // Ctrl+B through the document's keys.
        e->select(0, 5);
        // Ctrl+B is sent to the inner editor widget, so the document's own key handling runs, not
        // the form action.
        QTest::keyClick(b->editor(), Qt::Key_B, Qt::ControlModifier);
        QCOMPARE(b->FontBold(), 1);
        const bool insert = b->InsertionMode();
        QTest::keyClick(b->editor(), Qt::Key_Insert);
        QCOMPARE(b->InsertionMode(), !insert);
    }

    void insertions() {
        auto e = open();
        TWpTextControl *b = e->box();
        e->select(b->Text().size(), 0);
        e->run("Half1");
        // Half1 adds one symbol character after the existing text.
        QCOMPARE(e->text(), QString(QStringLiteral("Liver normal.") + QChar(0xBD)));
        e->select(b->Text().size(), 0);
        // Typing goes on in the font from before the symbol.
        b->setSelText(QStringLiteral("x"));
        e->select(b->Text().size() - 2, 1);
        QCOMPARE(b->FontName(), QStringLiteral("Times New Roman"));
        e->select(b->Text().size() - 1, 1);
        QVERIFY(b->FontName() != QStringLiteral("Times New Roman"));
        // The host markup writes the symbol as "1/2", so the exported text holds "1/2x".
        QVERIFY(ExportHostMarkup(b->document()).contains("1/2x"));

        // Date items write their caption.
        QMenu *dates = e->form->findChild<QMenu *>("DateandTime1");
        // Date items are only built when the menu is about to show, so the signal is raised by
        // hand before looking up DateItem2.
        emit dates->aboutToShow();
        QAction *item = e->form->findChild<QAction *>("DateItem2");
        // Menu captions double & to escape it, so the caption is unescaped before comparing it
        // with the inserted text.
        const QString caption = item->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
        e->select(b->Text().size(), 0);
        item->trigger();
        QVERIFY(e->text().endsWith(caption));

        // One cursor start marker, wherever it was put last.
        e->select(2, 0);
        e->run("CursorStartMarker1");
        e->select(5, 0);
        e->run("CursorStartMarker1");
        // The marker placed at 2 is removed when the second one is placed at 5. That shifts later
        // text left by one, so the remaining marker sits at index 4.
        QCOMPARE(e->text().count(QChar(0xA5)), 1);
        QCOMPARE(e->text().indexOf(QChar(0xA5)), 4);

        e->select(0, 0);
        // Each marker is inserted at the caret, and the caret moves past it, so the three come out
        // in the order they were run.
        e->run("TableDownMarker1");
        e->run("TableNextMarker1");
        e->run("TableBlankMarker1");
        QVERIFY(e->text().startsWith(QString(QChar(0xAC)) + QChar(0xAD) + QChar(0xAB)));

        // Clear asks first.
        e->run("Clear1");
        QVERIFY(!e->text().isEmpty());
        e->shown.replies = {UserMessages::Answer::Yes};
        e->run("Clear1");
        QCOMPARE(e->shown.asked.last(),
                 QStringLiteral("Warning!|This option clears the result text and can't be "
                                "undone!\r\nAre your sure?"));
        QCOMPARE(e->text(), QString());
    }

    void tables() {
        auto e = open();
        TWpTextControl *b = e->box();
        // Cancel gives up; out-of-range counts are asked again.
        e->run("Table1");
        QCOMPARE(b->TableIds().size(), 0);
        // The first Table1 run, with no answers, asked for rows once and was cancelled. This run
        // asks rows for 100000 (refused), rows again for 2, columns for x (refused), then columns
        // for 3. That makes five prompts in all, with one table of 2 by 3.
        e->shown.answers = {"100000", "2", "x", "3"};
        e->run("Table1");
        QCOMPARE(e->shown.prompts, (QStringList{"Number of Rows:", "Number of Rows:", "Number of Rows:",
                                                "Number of Columns:", "Number of Columns:"}));
        QCOMPARE(b->TableIds().size(), 1);
        const int t = b->TableIds().first();
        QCOMPARE(b->TableRows(t), 2);
        QCOMPARE(b->TableColumns(t), 3);
        // The form's table list recorded the new table once.
        QCOMPARE(e->form->TableList().entries.size(), 1);
        // The caret goes one position inside the table, so row and column commands act on it.
        b->setSelStart(b->TableStart(t) + 1);
        e->run("Row1");
        QCOMPARE(b->TableRows(t), 3);
        e->run("DelColumn");
        QCOMPARE(b->TableColumns(t), 2);
        // The right button gives the table menu in a table and the editor menu elsewhere.
        b->setSelStart(b->TableStart(t) + 1);
        // Asks for the menu at the caret's on-screen point inside the table, which must be the
        // table menu.
        const QRect inTable = b->editor()->cursorRect();
        QCOMPARE(e->form->ContextMenuFor(inTable.center())->title(), QStringLiteral("T&able"));
    }

    void pictures() {
        auto e = open();
        TWpTextControl *b = e->box();
        // With no picture selected, ToolButton13 has nothing to act on.
        e->run("ToolButton13"); // no picture: nothing happens
        // The picture path is not under a mapped network folder, so a warning box is shown but the
        // picture is still inserted. It is scaled to 64 and placed 2000 across and 3000 below the
        // scroll position.
        QVERIFY(e->form->InsertPictureFile(m_dir.filePath("pictures/wide.png")));
        QCOMPARE(e->shown.boxes.last().caption,
                 QStringLiteral("Insert Image - Image not a network resource"));
        QCOMPARE(e->form->PictureList().last().ScaleX, 64);
        QCOMPARE(e->form->PictureList().last().PosX, 2000);
        QCOMPARE(e->form->PictureList().last().PosY, b->ScrollPosY() + 3000);
        e->run("ToolButton13");
        // With the picture present, ToolButton13 moves its scale from 64 to 74.
        QCOMPARE(b->ObjectScaleX(), 74);
        // Under a mapped network folder there is no warning; an unreadable picture is refused.
        LocalPath::SetPathMap({{QStringLiteral("\\\\srv\\pics"), m_dir.filePath("pictures")}});
        // With the picture folder mapped to a network path, inserting shows no new box, so the
        // count must not change.
        const int boxes = e->shown.boxes.size();
        QVERIFY(e->form->InsertPictureFile(m_dir.filePath("pictures/wide.png")));
        QCOMPARE(e->shown.boxes.size(), boxes);
        writeFile(m_dir.filePath("pictures/broken.png"), "not a picture");
        QVERIFY(!e->form->InsertPictureFile(m_dir.filePath("pictures/broken.png")));
        QCOMPARE(e->shown.boxes.last().caption, QStringLiteral("Insert Image"));
        // Clears the map so later tests again see the folder as unmapped.
        LocalPath::SetPathMap({});

        // The menu's Picture command chooses through the dialog installed, here the open dialog
        // with its preview that the main window installs.
        e->form->SetChoosePicture([](QWidget *owner) {
            QString file;
            int page = 0;
            // An empty string is returned when the dialog is cancelled.
            return orva::imaging::RunMMOpenDialog(owner, file, page) ? file : QString();
        });
        const qsizetype before = e->form->PictureList().size();
        bool throughOpenDialog = false;
        // Runs once the modal dialog's own event loop has started. Any other modal window is
        // closed so the test cannot hang waiting on it.
        QTimer::singleShot(0, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            auto *dialog = qobject_cast<orva::imaging::TMMOpenDialog *>(modal);
            throughOpenDialog = dialog != nullptr;
            if (dialog) {
                dialog->selectFile(m_dir.filePath("pictures/wide.png"));
                QMetaObject::invokeMethod(dialog, "accept");
            } else if (modal) {
                modal->close();
            }
        });
        e->form->findChild<QAction *>("Picture1")->trigger();
        QVERIFY(throughOpenDialog);
        QCOMPARE(e->form->PictureList().size(), before + 1);
        // The stored file name is the path in host text encoding.
        QCOMPARE(e->form->PictureList().last().FileName,
                 HostText::fromUnicode(m_dir.filePath("pictures/wide.png")));
    }

    void printsEachPageAsItsOwnJob() {
        auto e = open();
        TWpTextControl *b = e->box();
        QString body;
        // 150 lines plus the picture make the report run to at least three pages.
        for (int i = 1; i <= 150; ++i)
            body += QStringLiteral("Line %1 of the report\r").arg(i);
        e->select(b->Text().size(), 0);
        b->setSelText(body);
        QVERIFY(e->form->InsertPictureFile(m_dir.filePath("pictures/wide.png")));
        const int pages = b->CurrentPages();
        QVERIFY(pages >= 3);
        QCOMPARE(b->document().footer()->toPlainText(), QStringLiteral("Report footer"));
        QStringList files;
        // The form asks for one paint device per page, passing the page number, so each page
        // becomes its own PDF.
        e->form->SetNewPrintJob([&](int page) -> std::unique_ptr<QPagedPaintDevice> {
            files.append(m_dir.filePath(QStringLiteral("print/page%1.pdf").arg(page)));
            QDir().mkpath(m_dir.filePath("print"));
            auto pdf = std::make_unique<QPdfWriter>(files.last());
            pdf->setPageSize(QPageSize(QPageSize::A4));
            pdf->setPageMargins(QMarginsF(0, 0, 0, 0));
            return pdf;
        });
        e->run("Print1");
        // One job per page: the number of files equals the page count taken before printing.
        QCOMPARE(files.size(), pages);
        const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
        // The text checks need poppler's pdftotext; without it the test is skipped rather than
        // failed.
        if (pdftotext.isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        for (int i = 0; i < files.size(); ++i) {
            QProcess p;
            p.start(pdftotext, {files.at(i), "-"});
            QVERIFY(p.waitForFinished(30000));
            const QString text = QString::fromUtf8(p.readAllStandardOutput());
            QVERIFY2(text.simplified().contains("Pathology Department"), qPrintable(files.at(i)));
            QVERIFY2(text.simplified().contains("Report footer"), qPrintable(files.at(i)));
            // pdftotext ends each page with a form feed, so one form feed means one page in the
            // file.
            QCOMPARE(text.count('\f'), 1); // one page a job
        }
        // The picture shows on the page it was placed on, and only there.
        const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
        // Pages are counted from 1. A picture with PosY below one page height is on page 1.
        const int picturePage = e->form->PictureList().last().PosY / b->PageHeight() + 1;
        for (int i = 0; i < files.size(); ++i) {
            const QString png = files.at(i) + QStringLiteral(".png");
            // pdftoppm renders the page at 20 dpi to a single PNG named after the PDF, with .png
            // added.
            QCOMPARE(
                QProcess::execute(pdftoppm, {"-r", "20", "-png", "-singlefile", files.at(i), files.at(i)}),
                0);
            const QImage img(png);
            QVERIFY(!img.isNull());
            bool blue = false;
            // Looks for any strongly blue, barely red pixel. Only the page holding the picture may
            // have one.
            for (int y = 0; y < img.height() && !blue; ++y)
                for (int x = 0; x < img.width() && !blue; ++x)
                    blue = qBlue(img.pixel(x, y)) > 240 && qRed(img.pixel(x, y)) < 20;
            QCOMPARE(blue, i + 1 == picturePage);
        }
    }

    void fieldKeys() {
        // Each backtick-marked word in the result text becomes a field, giving three fields.
        auto e =
            open("KX_TEMPLATE~LH1^KX_REQCODE~R/9^KX_PROCCODE~P1^KX_PATCODE~9^KX_RESULTTEXT~A `B `C `end");
        TWpTextControl *b = e->box();
        // NextField(0) gives the first field, and a result of 0 ends the walk.
        QVector<int> fields;
        for (int id = b->NextField(0); id != 0; id = b->NextField(id))
            fields.append(id);
        QCOMPARE(fields.size(), 3);
        auto fieldAtCaret = [b] { return b->FieldAtInputPos(); };
        b->setFieldCurrent(fields[0]);
        b->setSelStart(b->FieldStart());
        // Tab moves to the next field and selects one character of it.
        QTest::keyClick(b->editor(), Qt::Key_Tab);
        QCOMPARE(fieldAtCaret(), fields[1]);
        QCOMPARE(b->SelLength(), 1);
        // Return also moves forward, here from the second field to the third.
        QTest::keyClick(b->editor(), Qt::Key_Return);
        QCOMPARE(fieldAtCaret(), fields[2]);
        // Tab in the last field: the caret goes just after it.
        QTest::keyClick(b->editor(), Qt::Key_Tab);
        // The third field is made current only so that FieldEnd reports its end; the caret was
        // already moved there by the Tab.
        b->setFieldCurrent(fields[2]);
        QCOMPARE(b->SelStart(), b->FieldEnd());
        QCOMPARE(b->SelLength(), 0);
        // Shift+Tab goes back, never before the first field.
        b->setSelStart(b->FieldStart());
        // Shift+Tab steps back one field at a time.
        QTest::keyClick(b->editor(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(fieldAtCaret(), fields[1]);
        QTest::keyClick(b->editor(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(fieldAtCaret(), fields[0]);
        // A third Shift+Tab stops at the first field instead of wrapping.
        QTest::keyClick(b->editor(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(fieldAtCaret(), fields[0]);
        // Shift+Enter outside a field goes to the first.
        b->setSelStart(b->Text().size());
        // The caret is at the very end, outside every field.
        QTest::keyClick(b->editor(), Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(fieldAtCaret(), fields[0]);
        QCOMPARE(b->SelLength(), 0);
        // Delete Field removes the field with its text.
        const int before = b->Text().size();
        // The current field's text is one character, so the text shrinks by exactly one.
        e->run("DeleteField1");
        QCOMPARE(b->Text().size(), before - 1);
    }

    void templatesAndLists() {
        RecordingMessages shown;
        // No send queue: this form only edits templates and never sends to a host.
        TWPForm form(m_folders, nullptr, shown);
        form.SetReceivedReportText("KX_REQCODE~editing");
        form.LoadReport();
        // A request code of "editing" puts the form into template editing.
        QVERIFY(form.TemplateEditing());
        writeFile(m_dir.filePath("templates/T1.tpl"),
                  rtfOf([](TWpDocument &d) { QTextCursor(d.main()).insertText("Template body"); }));
        // The next file dialog answers with this path; the title label then names the template.
        shown.chosenFiles = {m_dir.filePath("templates/T1.tpl")};
        form.findChild<QAction *>("Open1")->trigger();
        QCOMPARE(TWpDocument::plainText(form.ResultBox()->document().main()),
                 QStringLiteral("Template body"));
        QCOMPARE(form.findChild<QLabel *>(QStringLiteral("PATIENTStatic"))->text(),
                 QStringLiteral("TEMPLATE : ") + m_dir.filePath("templates/T1.tpl"));
        // A document that is not a template is asked about.
        shown.chosenFiles = {m_dir.filePath("templates/LH1.doc")};
        // LH1.doc is not a .tpl. With no Yes queued, the question is refused and the open template
        // stays T1.tpl.
        form.findChild<QAction *>("Open1")->trigger();
        QCOMPARE(
            shown.asked.last(),
            QStringLiteral("Open|Are you sure you want to open a document which is not a PENDRA template?"));
        QCOMPARE(form.TemplateFileName(), m_dir.filePath("templates/T1.tpl"));

        // Save As links the template to an abbreviation list.
        shown.chosenFiles = {m_dir.filePath("templates/T2.tpl")};
        // The answer names the abbreviation list. The new template's name without extension is
        // added to abrevlist.txt, pointing at other.abr.
        shown.answers = {"other"};
        form.findChild<QAction *>("SaveAs1")->trigger();
        QVERIFY(QFile::exists(m_dir.filePath("templates/T2.tpl")));
        QCOMPARE(readFile(m_dir.filePath("abbrev/abrevlist.txt")),
                 QByteArray("P1=p1.abr\r\nT2=other.abr\r\n"));
        // Restores the list so later tests see only the P1 line.
        writeFile(m_dir.filePath("abbrev/abrevlist.txt"), "P1=p1.abr\r\n");

        // Loading a list leaves its host lines out.
        QVERIFY(form.LoadAbbreviationFile(m_dir.filePath("abbrev/other.abr")));
        // Only OT is kept; the /host line is left out.
        QCOMPARE(form.AbbreviationList(), QByteArrayList{"OT=other text"});

        // About opens the program's about box with the editor's four lines.
        QStringList aboutLines;
        // The about box is modal, so it is read and accepted from a zero-delay timer that runs
        // inside its event loop.
        QTimer::singleShot(0, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *box = qobject_cast<TfrmHelpAbout *>(modal)) {
                aboutLines = box->DynamicLines();
                box->accept();
            } else if (modal) {
                modal->close();
            }
        });
        form.findChild<QAction *>("About1")->trigger();
        QCOMPARE(aboutLines.size(), 4);
        QVERIFY(aboutLines.value(0).startsWith(QStringLiteral("Primary Host: ")));
        QVERIFY(aboutLines.value(1).startsWith(QStringLiteral("Configuration File: ")));
        QVERIFY(aboutLines.value(2).startsWith(QStringLiteral("Templates Directory: ")));
        QVERIFY(aboutLines.value(3).startsWith(QStringLiteral("Abbreviations Directory: ")));

        // Closing the report emits ReportFinished once and sets the title label back to the
        // no-template text.
        QSignalSpy finished(&form, &TWPForm::ReportFinished);
        form.findChild<QAction *>("Close1")->trigger();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(form.findChild<QLabel *>(QStringLiteral("PATIENTStatic"))->text(), TWPForm::NoTemplateText);
    }

    void exitAndRecovery() {
        auto e = open();
        QAction *recover = e->form->findChild<QAction *>("RecoverLast1");
        // The recovery file is written after the form opened, so it is not there when the form
        // loads.
        writeFile(e->form->RecoveryFilePath(),
                  rtfOf([](TWpDocument &d) { QTextCursor(d.main()).insertText("Recovered text"); }));
        // The File menu is reached through the menus the action belongs to; its aboutToShow is
        // where the action's enabled state is set.
        QMenu *file = qobject_cast<QMenu *>(recover->associatedObjects().value(0));
        QVERIFY(file);
        emit file->aboutToShow();
        QVERIFY(recover->isEnabled());
        recover->trigger();
        QCOMPARE(e->text(), QStringLiteral("Recovered text"));
        QFile::remove(e->form->RecoveryFilePath());
        // Without the recovery file, showing the menu disables the action again.
        emit file->aboutToShow();
        QVERIFY(!recover->isEnabled());

        // Exit with changes asks; No returns the report (an upload starts).
        e->select(e->box()->Text().size(), 0);
        e->box()->setSelText(QStringLiteral(" more"));
        // Marks the report as changed so Exit asks before leaving.
        e->form->SetReportChanged(true);
        e->shown.replies = {UserMessages::Answer::No};
        e->run("Exit1");
        QCOMPARE(e->shown.asked.last(), QStringLiteral("Not Saved!|Do you want to abandon changes?"));
        // No keeps the changes and returns the report, so a result transfer is running on the
        // queue.
        QVERIFY(e->queue.ResultTransferActive());

        // Yes abandons: one ESC to the host.
        auto a = open();
        // A fresh report, so the earlier upload does not affect what is sent here.
        a->form->SetReportChanged(true);
        a->shown.replies = {UserMessages::Answer::Yes};
        a->run("Exit1");
        QCOMPARE(a->link.sent, QByteArray("\x1b"));
    }

    // A letterhead with a logo, made by pandoc: opened for editing from the File menu with its logo,
    // saved from the menu and opened again with the same pixels. A report on a letterhead with the
    // logo in its header shows it and prints it.
    void letterheadLogoIsKept() {
        // The logo is made in its own folder, which pandoc searches through --resource-path.
        QTemporaryDir made;
        const QString logo = made.filePath("logo.png");
        QVERIFY(makeLogo(logo));
        QByteArray rtf;
        // pandoc writes a standalone RTF document with the logo embedded.
        QVERIFY(runTool("pandoc", {"-f", "markdown", "-t", "rtf", "-s", "--resource-path", made.path()}, &rtf,
                        "Pathology Department\n\n![](logo.png)\n\nLetter text\n"));
        const QString file = m_dir.filePath("templates/LOGO.doc");
        writeFile(file, rtf);
        RecordingMessages shown;
        TWPForm form(m_folders, nullptr, shown);
        form.SetReceivedReportText("KX_REQCODE~editing");
        form.LoadReport();
        TWpTextControl *box = form.ResultBox();
        // Each open answers Yes to the not-a-template question. It then checks the one picture in
        // the body against the logo file pixel for pixel.
        auto openLetterhead = [&] {
            shown.chosenFiles = {file};
            shown.replies = {UserMessages::Answer::Yes}; // it is no template: open it all the same
            form.findChild<QAction *>("Open1")->trigger();
            QCOMPARE(form.TemplateFileName(), file);
            const QList<QTextImageFormat> logos = picturesIn(box->document().main());
            QCOMPARE(logos.size(), 1);
            QCOMPARE(shownPicture(box->document().main(), logos[0]), fileImage(logo));
        };
        openLetterhead();
        // Typing goes through the editor widget, as a user's edit would.
        box->setSelStart(box->Text().size());
        QTest::keyClicks(box->editor(), " edited");
        form.findChild<QAction *>("Save1")->trigger();
        // Saving asked nothing more; the one question is from the open.
        QCOMPARE(shown.asked.size(), 1); // whether to open a document that is no template
        // The saved RTF holds the picture as PNG data.
        QVERIFY(readFile(file).contains("\\pngblip"));
        // Clearing the box first makes the reopen show what came from the file, not what was left
        // in the editor.
        box->ClearDocument();
        openLetterhead();
        QVERIFY(TWpDocument::plainText(box->document().main()).endsWith("Letter text edited"));
        QCOMPARE(shown.shown, QStringList());

        // A letterhead whose header carries the logo, as pandoc wrote it, with a one-line body.
        writeFile(m_dir.filePath("templates/LOGOLH.doc"),
                  "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\header\\pard\\f0 Crest " + pandocPicture(logo) +
                      "\\par}\\pard\\f0 x\\par}");
        // Opening the report on that letterhead must raise no message.
        auto e =
            open("KX_TEMPLATE~LOGOLH^KX_REQCODE~R/9^KX_PROCCODE~P1^KX_PATCODE~9^KX_RESULTTEXT~Liver normal.");
        QCOMPARE(e->shown.shown, QStringList());
        e->form->show();
        QVERIFY(QTest::qWaitForWindowExposed(e->form.get()));
        // Grabs the shown box and counts pixels that are exactly pure red or pure blue; the check
        // expects more than 50 of each.
        const QImage screen = e->box()->grab().toImage();
        int red = 0, blue = 0;
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x) {
                red += screen.pixel(x, y) == qRgb(255, 0, 0);
                blue += screen.pixel(x, y) == qRgb(0, 0, 255);
            }
        QVERIFY2(red > 50 && blue > 50, qPrintable(QString("red %1, blue %2").arg(red).arg(blue)));
        const QString pdf = m_dir.filePath("print/logo.pdf");
        // Every page goes to the same PDF; this short report prints one page.
        e->form->SetNewPrintJob([&](int) -> std::unique_ptr<QPagedPaintDevice> {
            QDir().mkpath(m_dir.filePath("print"));
            return std::make_unique<QPdfWriter>(pdf);
        });
        e->run("Print1");
        QByteArray images;
        QVERIFY(runTool("pdfimages", {"-list", pdf}, &images));
        // pdfimages -list prints width then height after the type column, so this asks for a 40 by
        // 20 image in the printed file.
        QVERIFY2(QString::fromLatin1(images).contains(QRegularExpression(R"(\bimage\s+40\s+20\b)")),
                 images.constData());
    }

    // Saving a template over what its load could not keep asks first: pictures of kinds the editor
    // does not hold, and a file that ended before its document did. No leaves the file as it was.
    void templateSaveAsksBeforeLosing() {
        RecordingMessages shown;
        TWPForm form(m_folders, nullptr, shown);
        // Template editing mode, so Open and Save act on template files.
        form.SetReceivedReportText("KX_REQCODE~editing");
        form.LoadReport();
        QByteArray whole;
        // A complete pandoc RTF, cut in half later to make a file that ends early.
        QVERIFY(runTool("pandoc", {"-f", "markdown", "-t", "rtf", "-s"}, &whole,
                        "Macroscopy: received in formalin.\n\nMicroscopy: sections show a naevus.\n"));
        // The first case keeps a WMF picture the editor cannot hold. The second cuts the document
        // 20 bytes past its middle. Each has the warning shown on open, empty when none, and the
        // question Save asks.
        const struct {
            const char *name;
            QByteArray content;
            QString warning; // shown when it opens
            QString question;
        } cases[] = {
            {"CREST.tpl",
             R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}\f0 Crest {\pict\wmetafile8\picw9\pich9 0100090000} here\par})",
             {},
             "Save Template|This document held 1 picture(s) or object(s) that the editor cannot keep (it "
             "keeps "
             "PNG and JPEG pictures). Saving it writes it without them.\r\nSave it anyway?"},
            {"CUT.tpl", whole.left(whole.size() / 2 + 20),
             "Load File|The file \"%1\" is incomplete: it ends before its document does, so what came after "
             "that point is missing.",
             "Save Template|\"%1\" was incomplete when it was opened. Saving over it keeps only the part "
             "that "
             "was read.\r\nSave over it anyway?"},
        };
        // The same form is reused for both cases, so the message lists are cleared at the end of
        // each pass.
        for (const auto &tc : cases) {
            const QString file = m_dir.filePath(QStringLiteral("templates/") + tc.name);
            auto naming = [&](QString text) { return text.replace("%1", file); };
            writeFile(file, tc.content);
            shown.chosenFiles = {file};
            form.findChild<QAction *>("Open1")->trigger();
            // The cut file warns on open; the picture case opens silently.
            QCOMPARE(shown.shown, tc.warning.isEmpty() ? QStringList() : QStringList{naming(tc.warning)});
            shown.shown.clear();
            QAction *save = form.findChild<QAction *>("Save1");
            // No reply is queued, so the question counts as No. The form reports that the template
            // did not save and leaves the file's bytes as they were.
            save->trigger(); // No
            QCOMPARE(shown.asked, QStringList{naming(tc.question)});
            QCOMPARE(shown.shown, QStringList{"Save Template|The template did not save"});
            QCOMPARE(readFile(file), tc.content);
            // With Yes, the save goes through. No further box is shown, so there is still one.
            shown.replies = {UserMessages::Answer::Yes};
            save->trigger();
            QCOMPARE(shown.asked.size(), 2);
            QCOMPARE(shown.shown.size(), 1);
            TWpDocument saved;
            // Reading the saved file back finds it complete, with no pictures dropped.
            const TWpRtfLoadResult r = readRtf(readFile(file), saved);
            QVERIFY(r.complete);
            QCOMPARE(r.picturesNotKept, 0);
            // The loss was accepted once, so saving again asks nothing.
            save->trigger(); // nothing more is lost: no question
            QCOMPARE(shown.asked.size(), 2);
            shown.asked.clear();
            shown.shown.clear();
        }
    }

    void spellCheckFromTheMenu() {
        auto e = open(
            "KX_TEMPLATE~LH1^KX_REQCODE~R/9^KX_PROCCODE~P1^KX_PATCODE~9^KX_RESULTTEXT~The livr is normal.");
        int shownCount = 0;
        // The hook stands in for showing the spelling window and counts each time it is asked to
        // show.
        e->form->SetShowSpellForm([&](TSpellForm *) { ++shownCount; });
        e->run("aSpellCheck");
        QCOMPARE(shownCount, 1);
        // The default report has no spelling error, so the spelling window is not shown and the
        // count stays 1. A completion message appears instead.
        auto clean = open();
        clean->form->SetShowSpellForm([&](TSpellForm *) { ++shownCount; });
        clean->run("aSpellCheck");
        QCOMPARE(shownCount, 1);
        QCOMPARE(clean->shown.shown.last(),
                 QStringLiteral("Spelling Check|Spelling Check complete.\r\nNo errors detected."));
    }
};

// Creates the application that the forms and widgets need, then runs each private slot as a test.
QTEST_MAIN(CommandsTest)
#include "CommandsTest.moc"
