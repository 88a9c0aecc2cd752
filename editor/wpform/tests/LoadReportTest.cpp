// Report messages loaded into the editor: letterhead and its fallbacks, host markup, a stored
// document with pictures, a template, picture boxes, the patient strip and the abbreviation list.
#include "common/testing/DeadShare.h"
#include "common/testing/DeadShareWatch.h"
#include "common/testing/FailingDisk.h"
#include "common/testing/FakeHostLink.h"
#include "common/testing/HungFile.h"
#include "common/testing/RecordingMessages.h"
#include "editor/report/HostMarkup.h"
#include "editor/wpform/TWPForm.h"
#include "editor/wpform/tests/EditorTestFiles.h"
#include "platform/richtext/TWpBars.h"
#include "platform/richtext/TWpRtf.h"
#include "platform/richtext/TWpTextControl.h"
#include "platform/richtext/tests/ForeignFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QUrl>
#include <csignal>

using namespace orva::richtext;

namespace {

// Joins the source tree named by ORVA_SOURCE_DIR with the stored-output folder. If the variable is
// unset, the path starts at "/editor/...", so the open in compareGolden fails and the message
// names that path.
QByteArray goldenPath(const char *name) {
    return (qEnvironmentVariable("ORVA_SOURCE_DIR") + "/editor/wpform/tests/golden/" + name).toUtf8();
}

// Compares output byte for byte with its stored copy. With ORVA_REGENERATE_GOLDEN set, the copy is
// overwritten with the actual bytes first, so the comparison below passes and the run only
// refreshes the file.
void compareGolden(const char *name, const QByteArray &actual) {
    const QString path = QString::fromUtf8(goldenPath(name));
    if (qEnvironmentVariableIsSet("ORVA_REGENERATE_GOLDEN")) {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(actual);
    }
    // The file is read back even after a rewrite, so a regenerated copy goes through the same open
    // and compare as an ordinary run.
    QFile f(path);
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(path));
    QCOMPARE(actual, f.readAll());
}

} // namespace

// The editor's folders for a test of Word letterheads: no default letterhead takes the place of one
// that does not load.
struct WordFolders {
    // Starts as testFolders gives them, so settings, abbreviations, pictures and the program
    // folder are shared with the other tests; only templates and results are kept apart under the
    // given name.
    EditorFolders folders;
    QString bin; // the test's own files and programs
    // Each name gets its own template folder, which holds no tmpl_default.doc, and its own bin
    // folder. The work folder is not created here; the editor is left to make it.
    WordFolders(const QTemporaryDir &dir, const QString &name) {
        folders = testFolders(dir);
        folders.TemplateDirectory = dir.filePath(name + "/templates");
        folders.ResultDirectory = dir.filePath(name + "/work");
        bin = dir.filePath(name + "/bin");
        QDir().mkpath(folders.TemplateDirectory);
        QDir().mkpath(bin);
    }
    // The logo lives in bin, outside the template folder, so only the copy that pandoc embeds in
    // the letterhead reaches the editor.
    QString logo() const { return bin + "/logo.png"; }
    // A letterhead with its page, its header text and a logo (pandoc writes the picture), saved
    // by LibreOffice as a Word document in the template folder; its path, or empty.
    QString makeWordLetterhead(const QString &name) const {
        // If any step fails (logo, LibreOffice run, or the output check), the result is an empty
        // path, and the calling test's QVERIFY(!document.isEmpty()) stops it.
        if (!makeLogo(logo()))
            return {};
        // These page values (11906 by 16838, left 1134, right 1000, top 1440, bottom 900) are the
        // ones wordLetterheadIsConvertedAndKept expects back after the editor converts and loads
        // the Word copy.
        const QByteArray source =
            "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\paperw11906\\paperh16838"
            "\\margl1134\\margr1000\\margt1440\\margb900\\headery567\n{\\header\\pard\\f0\\fs20 "
            "Pathology Department " +
            pandocPicture(logo()) + "\\par}\n\\pard\\f0 Letter body\\par}\n";
        const QString rtf = bin + "/" + name + ".rtf";
        writeFile(rtf, source);
        // Passed as a file URL to -env:UserInstallation, this folder gives LibreOffice its own
        // profile under bin. The conversion then neither reads nor changes the user's profile.
        const QString profile = QUrl::fromLocalFile(bin + "/office").toString();
        if (!runTool("soffice", {"--headless", "--norestore", "-env:UserInstallation=" + profile,
                                 "--convert-to", "doc", "--outdir", folders.TemplateDirectory, rtf}))
            return {};
        // LibreOffice names its output after the input, so NAME.rtf becomes NAME.doc in the
        // template folder. Only the first eight bytes go to detectFileKind. A missing file reads
        // as empty, is not a binary word-processor file, and yields an empty path.
        const QString document = folders.TemplateDirectory + "/" + name + ".doc";
        return detectFileKind(readFile(document).left(8)) == TWpFileKind::BinaryWordProcessor ? document
                                                                                              : QString();
    }
};

// One temporary folder serves the whole run. initTestCase fills it, and the tests that rename
// files, add links or change PATH put them back afterwards, because the test functions run one
// after another on the same tree.
class LoadReportTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Set once in initTestCase. Tests that need other folders copy it and change the copy, which
    // leaves the shared value untouched.
    EditorFolders m_folders;
    // A 200 by 100 picture in the image share. The expected ScaleX of 50 in several tests comes
    // from this width and a requested width of 100.
    QString m_picture;

    // Each test builds its own form. Message boxes go to the RecordingMessages list rather than
    // the screen, and there is no host send queue unless one is passed.
    std::unique_ptr<TWPForm> makeForm(RecordingMessages &messages, HostSendQueue *queue = nullptr) {
        return std::make_unique<TWPForm>(m_folders, queue, messages);
    }

private slots:
    // Everything written here stays for all later tests: tags, two letterheads, a template, the
    // abbreviation files and one picture.
    void initTestCase() {
        m_folders = testFolders(m_dir);
        // Each line reads code|name|label. Their order is why the record's first value has code
        // T01, and why PatSur is the name that GetValue finds.
        writeFile(m_dir.filePath("program/tags.txt"), "T01|PatSur|Surname\r\nT02|ReqCode|Request\r\n");
        // The file holds RTF despite its .doc name. The letterhead named LH1 in a message is
        // looked up under this name, and its left margin 1134 and top margin 700 are checked after
        // loading.
        writeFile(m_dir.filePath("templates/LH1.doc"), rtfOf([](TWpDocument &d) {
                      d.page.marginL = 1134;
                      d.page.marginR = 1000;
                      d.page.marginT = 700;
                      QTextCursor(d.header()).insertText("Pathology Department");
                  }));
        // The fallback letterhead. Its text and left margin of 500 show, in later tests, that it
        // stood in for a letterhead that was missing or not named.
        writeFile(m_dir.filePath("templates/tmpl_default.doc"), rtfOf([](TWpDocument &d) {
                      d.page.marginL = 500;
                      QTextCursor(d.header()).insertText("Default letterhead");
                  }));
        // The template for procedure P1. The character written after "Macroscopy: " is expected to
        // be gone after loading, with the caret left at 12, where it stood.
        writeFile(m_dir.filePath("templates/P1.tpl"), rtfOf([](TWpDocument &d) {
                      QTextCursor c(d.main());
                      c.insertText(QString::fromUtf8("Macroscopy: \xc2\xa5"));
                      c.insertBlock();
                      c.insertText("Microscopy:");
                  }));
        // The index maps procedure codes to abbreviation files, P1 to p1.abr and ZZ to zz.abr. A
        // procedure not listed (P9 in emptyAbbreviationIndex) is a separate case.
        writeFile(m_dir.filePath("abbrev/abrevlist.txt"), "P1=p1.abr\r\nZZ=zz.abr\r\n");
        // The "/old" line is expected not to survive the load. The "/lft" entry from the message's
        // KX_EXTRADATA is expected in its place.
        writeFile(m_dir.filePath("abbrev/p1.abr"), "nad=No abnormality detected\r\n/old=stale host line\r\n");
        writeFile(m_dir.filePath("abbrev/zz.abr"), "zz=sleep\r\n");
        m_picture = m_dir.filePath("pictures/box.png");
        QDir().mkpath(m_dir.filePath("pictures"));
        // 200 pixels wide, so a box 100 wide is a scale of 50.
        QImage img(200, 100, QImage::Format_RGB32);
        img.fill(Qt::red);
        QVERIFY(img.save(m_picture));
    }

    // A full host message: named letterhead, patient and doctor fields, extra data, and marked-up
    // result text. One form then loads a second, sparser message so the record reset can be seen.
    void markupBodyWithLetterheadAndStrip() {
        RecordingMessages shown;
        auto form = makeForm(shown);
        form->SetReceivedReportText(
            "KX_TEMPLATE~LH1^KX_REQCODE~12/34^KX_PROCCODE~P1^KX_PATCODE~9^KX_PATSUR~Smith"
            "^KX_PATGIVEN~Anne^KX_PATTITLE~Mrs^KX_PATADD1~1 High St^KX_PATPC~AB1 2CD"
            "^KX_SERVICEDATE~01/02/2026^KX_DOCTITLE~Dr^KX_DOCGIVEN~john^KX_DOCSUR~Jones"
            "^KX_EXTRADATA~x|lft|liver function"
            "^KX_RESULTTEXT~{Report{~Liver \xa4"
            "255\xa4normal\xa4"
            "0\xa4 size.~|Note|");
        // A successful load returns true and shows no message box, as the next line checks.
        QVERIFY(form->LoadReport());
        QCOMPARE(shown.shown, QStringList());
        TWpTextControl *box = form->ResultBox();
        // Paragraph breaks come back as \r. Positions trace as: 0 to 5 "Report", 6 the break, 7 to
        // 12 "Liver ", 13 to 18 "normal".
        QCOMPARE(TWpDocument::plainText(box->document().main()),
                 QStringLiteral("Report\rLiver normal size.\rNote"));
        QTextCursor at(box->document().main());
        at.setPosition(1);
        QCOMPARE(at.charFormat().fontWeight(), int(QFont::Bold));
        // Position 14 lies inside "normal", the word set off by the markup. Position 1 lies inside
        // "Report".
        at.setPosition(14);
        QCOMPARE(at.charFormat().foreground().color(), QColor(255, 0, 0));
        QCOMPARE(at.charFormat().fontFamilies().toStringList().value(0), QStringLiteral("Courier New"));
        QCOMPARE(box->document().header()->toPlainText(), QStringLiteral("Pathology Department"));
        QCOMPARE(box->PageMarginL(), 1134);
        QCOMPARE(box->PageMarginT(), 700);
        // Title, surname with a comma, given name, first address line, three spaces, then the
        // postcode.
        QCOMPARE(form->findChild<QLabel *>(QStringLiteral("PATIENTStatic"))->text(),
                 QStringLiteral("Mrs Smith, Anne 1 High St   AB1 2CD"));
        QCOMPARE(form->findChild<QLabel *>(QStringLiteral("RequestStatic"))->text(),
                 QStringLiteral("12/34  "));
        // The lower-case given name "john" comes out as the single capital initial "J".
        QCOMPARE(form->findChild<QLabel *>(QStringLiteral("DrNameStatic"))->text(),
                 QStringLiteral("Dr J Jones  "));
        QCOMPARE(form->ReportRecord().GetValue("PatSur"), QByteArray("Smith"));
        QCOMPARE(form->ReportRecord().Values[0]->Code, QByteArray("T01"));
        // The request code "12/34" has its slash percent-encoded as %2F, followed by "_", the
        // procedure code and ".doc", inside the work folder.
        QCOMPARE(form->WorkDocumentName(), QDir(m_dir.filePath("work")).filePath("12%2F34_P1.doc"));
        // An unchanged report abandons at once. The form stays visible and reports no change.
        QVERIFY(form->AbandonReport());
        QVERIFY(!form->ReportChanged());
        QVERIFY(form->isVisible());
        // The host's "/old" line from p1.abr is gone. The message's "x|lft|liver function" becomes
        // "/lft=liver function".
        QCOMPARE(form->AbbreviationList(),
                 (QByteArrayList{"nad=No abnormality detected", "/lft=liver function"}));
        QCOMPARE(form->findChild<QListWidget *>("abrevlistbox")->count(), 2);
        QFile last(m_dir.filePath("work/lastpendrastring.txt"));
        QVERIFY(last.exists());
        // The last host message is stored with no read permission for group or others.
        QCOMPARE(last.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());
        // The markup exported from the loaded document must match the stored copy byte for byte.
        compareGolden("markup_export.txt", ExportHostMarkup(box->document()));

        // The next message starts from a clean record: earlier values are emptied, names stay.
        form->SetReceivedReportText("KX_REQCODE~R2^KX_PROCCODE~ZZ^KX_PATCODE~9^KX_RESULTTEXT~.");
        // The second message names no letterhead and uses procedure ZZ, so the abbreviations come
        // from zz.abr.
        QVERIFY(form->LoadReport());
        QCOMPARE(form->ReportRecord().GetValue("PatSur"), QByteArray());
        QVERIFY(form->ReportRecord().IndexOfName("PATGIVEN") >= 0);
        QCOMPARE(TWpDocument::plainText(box->document().main()), QString());
        QCOMPARE(form->AbbreviationList(), QByteArrayList{"zz=sleep"});
        // No letterhead named: the default one, silently.
        QCOMPARE(box->document().header()->toPlainText(), QStringLiteral("Default letterhead"));
        QVERIFY(shown.shown.filter("Letterhead Error").isEmpty());
    }

    // A stored report sent as base64, with a picture inside, along with two picture boxes from the
    // message. One of those boxes points at a file that does not exist.
    void storedDocumentWithPictures() {
        RecordingMessages shown;
        auto form = makeForm(shown);
        const QByteArray stored = rtfOf([&](TWpDocument &d) {
            QTextCursor(d.main()).insertText("No abnormality detected.");
            d.addPicture({0, m_picture, 1000, 2000, 50, 50, 1, 2, 0, 0, 0, 0});
        });
        form->SetReceivedReportText("KX_TEMPLATE~NOSUCH^KX_REQCODE~R3^KX_PROCCODE~P:1^KX_PATCODE~9"
                                    "^KX_IMAGEBOX~" +
                                    m_picture.toUtf8() + ",10,20,,,100^KX_IMAGEBOX~" +
                                    m_dir.filePath("pictures/no-such.png").toUtf8() + ",1,1" +
                                    "^KX_B64DATA~" + stored.toBase64() + "^KX_PATSUR~Brown");
        QVERIFY(form->LoadReport());
        TWpTextControl *box = form->ResultBox();
        // A short stored report is a report all the same.
        QCOMPARE(TWpDocument::plainText(box->document().main()), QStringLiteral("No abnormality detected."));
        QCOMPARE(box->document().header()->toPlainText(), QStringLiteral("Default letterhead"));
        QCOMPARE(box->PageMarginL(), 500);
        // The loaded stored report is not left under the work name. That name shows "P:1" encoded
        // as "P%3A1".
        QVERIFY(!QFile::exists(form->WorkDocumentName()));
        QVERIFY(form->WorkDocumentName().endsWith("R3_P%3A1.doc"));
        QCOMPARE(form->ReportRecord().GetValue("PatSur"), QByteArray("Brown"));
        // Two pictures: the one from the message comes first and the stored one second. The
        // missing file adds none and only raises a warning.
        QCOMPARE(form->PictureList().size(), 2);
        QCOMPARE(box->document().pictures.size(), 2);
        const TImageRecord &fromMessage = form->PictureList().at(0);
        QCOMPARE(fromMessage.PosX, 200);
        QCOMPARE(fromMessage.ScaleX, 50);                     // fitted: 100 of 200 pixels
        QCOMPARE(box->document().pictures.at(0).scaleY, 100); // empty scale: natural size
        // The stored picture is not counted as coming from the message, and it keeps the object
        // mode it had in the stored document.
        QCOMPARE(form->PictureList().at(1).FromMessage, false);
        QCOMPARE(form->PictureList().at(1).ObjectMode, 1);
        QCOMPARE(shown.shown
                     .filter("Insert Image|Warning!!\r\nThe image " + m_dir.filePath("pictures/no-such.png") +
                             " is missing.")
                     .size(),
                 1);
        QVERIFY(shown.shown.filter("Letterhead Error").isEmpty());
    }

    // A picture on a share that does not answer (a FIFO stands in for it) is given up after a bounded
    // wait while the window keeps turning, and the user told once; the other pictures are placed.
    void pictureOnAHungShareDoesNotBlock() {
        RecordingMessages shown;
        auto form = makeForm(shown);
        // A 500 ms limit for reading a picture, far below the 5000 ms the FIFO is watched for.
        form->SetPictureWaitMs(500);
        const QString hung = m_dir.filePath("pictures/hung.png");
        // HungFile stands a FIFO where the picture should be, so a read of it has nothing to
        // return.
        HungFile fifo(hung);
        QVERIFY(fifo.made());
        form->SetReceivedReportText(
            "KX_TEMPLATE~NOSUCH^KX_REQCODE~R5^KX_PROCCODE~P1^KX_PATCODE~9^KX_IMAGEBOX~" + hung.toUtf8() +
            ",10,20,,,100^KX_IMAGEBOX~" + m_picture.toUtf8() + ",1,1,,,100^KX_RESULTTEXT~{Report{~text");
        // The watch counts event-loop ticks and collects boxes shown while it lives. That is why
        // the "File Not Answering" notice is looked for in watch.messages and not in shown.
        DeadShareWatch watch;
        fifo.watch(5000);
        const bool loaded = form->LoadReport();
        fifo.finished();
        QVERIFY2(!fifo.blocked(), "the load waited on the hung file");
        QVERIFY(loaded);
        QVERIFY2(watch.keptTurning(), QByteArray::number(watch.ticks));
        QCOMPARE(watch.messages.shown.filter("File Not Answering|").size(), 1);
        QVERIFY(shown.shown.filter("Insert Image").isEmpty());
        // Only the good picture is placed, at scale 50, because it is 200 pixels wide and 100 was
        // asked for.
        QCOMPARE(form->PictureList().size(), 1);
        QCOMPARE(form->PictureList().at(0).ScaleX, 50);
    }

    // Three pictures on a share that stops answering: the window keeps turning, the first costs the
    // one deadline and the user one notice, the others on that share fail at once; the report opens
    // with its text.
    void picturesOnADeadShareCostOneWait() {
        // Setting up the share may fail on some machines, and then the test is skipped with the
        // reason.
        DeadShare share;
        if (!share.up())
            QSKIP(qPrintable(share.reason()));
        QImage img(40, 20, QImage::Format_RGB32);
        img.fill(Qt::blue);
        QByteArray fields;
        for (const char *name : {"a.png", "b.png", "c.png"}) {
            // Pictures are written through share.behind and named in the message by share.path,
            // the path the editor reads them from.
            QVERIFY(img.save(share.behind(name)));
            fields += "^KX_IMAGEBOX~" + share.path(name).toUtf8() + ",1,1,,,100";
        }
        EditorFolders folders = m_folders;
        // The share itself is made the image root, so the three paths pass the folder check and
        // reach the read that stalls.
        folders.ImageSources = {share.path(QString())};
        RecordingMessages shown;
        TWPForm form(folders, nullptr, shown);
        form.SetPictureWaitMs(800);
        form.SetReceivedReportText("KX_TEMPLATE~NOSUCH^KX_REQCODE~R9^KX_PROCCODE~P1^KX_PATCODE~9" + fields +
                                   "^KX_RESULTTEXT~Dead share report");
        DeadShareWatch watch;
        // The share stops answering only now, after the form and the watch exist.
        QVERIFY(share.hold(QStringLiteral("all")));
        QElapsedTimer clock;
        clock.start();
        const bool loaded = form.LoadReport();
        const qint64 took = clock.elapsed();
        qInfo("3 pictures on a dead share: %lld ms, %d ticks of 50 ms", took, watch.ticks);
        QVERIFY(loaded);
        // With an 800 ms deadline, one wait takes at least about 800 ms; 700 allows for timer
        // slack. Three separate waits would take 2400 ms or more, so staying below 2400 shows the
        // second and third pictures failed at once.
        QVERIFY2(took >= 700 && took < 2400, QByteArray::number(took));
        QVERIFY2(watch.keptTurning(), QByteArray::number(watch.ticks));
        QCOMPARE(watch.messages.shown.filter("File Not Answering|").size(), 1);
        QVERIFY(shown.shown.filter("Insert Image").isEmpty());
        // No picture from the dead share is placed, yet the text still loads.
        QCOMPARE(form.PictureList().size(), 0);
        QCOMPARE(TWpDocument::plainText(form.ResultBox()->document().main()),
                 QStringLiteral("Dead share report"));
        QVERIFY(share.release());
    }

    // Pictures are read from the work folder, the template folder and the image shares only: a
    // sibling folder whose name starts with a root's, a link inside a root that leads out, and any
    // other path are refused, said to the user and never read.
    void picturesOutsideTheFoldersAreRefused() {
        // A folder outside every root, holding the picture that must never be read.
        QTemporaryDir outside;
        QImage img(30, 30, QImage::Format_RGB32);
        img.fill(Qt::green);
        QVERIFY(img.save(outside.filePath("secret.png")));
        // Each sibling's name begins with a root's name: "pictures-old" and "pictures2" with
        // "pictures", and so on. A check by plain string prefix would let them through.
        for (const char *sibling : {"pictures-old", "pictures2", "work-old", "templates2"}) {
            QDir().mkpath(m_dir.filePath(sibling));
            QVERIFY(img.save(m_dir.filePath(sibling + QStringLiteral("/x.png"))));
        }
        // A link inside the image share that leads to the outside folder. It is removed at the end
        // of the test because m_dir is shared.
        QVERIFY(QFile::link(outside.path(), m_dir.filePath("pictures/out")));
        QVERIFY(img.save(m_dir.filePath("templates/logo.png")));
        const QStringList refused{
            m_dir.filePath("pictures-old/x.png"),      m_dir.filePath("pictures2/x.png"),
            m_dir.filePath("work-old/x.png"),          m_dir.filePath("templates2/x.png"),
            m_dir.filePath("pictures/out/secret.png"), outside.filePath("secret.png")};
        QByteArray fields;
        for (const QString &path : refused)
            fields += "^KX_IMAGEBOX~" + path.toUtf8() + ",1,1,,,100";
        // The one accepted path lies inside the template folder, so exactly one picture is
        // expected.
        fields += "^KX_IMAGEBOX~" + m_dir.filePath("templates/logo.png").toUtf8() + ",1,1,,,100";
        RecordingMessages shown;
        auto form = makeForm(shown);
        form->SetReceivedReportText("KX_TEMPLATE~NOSUCH^KX_REQCODE~R8^KX_PROCCODE~P1^KX_PATCODE~9" + fields +
                                    "^KX_RESULTTEXT~text");
        QVERIFY(form->LoadReport());
        QCOMPARE(form->PictureList().size(), 1);
        QCOMPARE(form->PictureList().at(0).FileName, m_dir.filePath("templates/logo.png").toUtf8());
        QCOMPARE(form->ResultBox()->document().pictures.size(), 1);
        // Each refused path gets exactly one warning that names it.
        for (const QString &path : refused)
            QCOMPARE(shown.shown
                         .filter("Insert Image|Warning!!\r\nThe image " + path +
                                 " lies outside the folders pictures are read from.")
                         .size(),
                     1);
        QFile::remove(m_dir.filePath("pictures/out"));
    }

    void corruptStoredDocumentStopsTheLoad() {
        RecordingMessages shown;
        auto form = makeForm(shown);
        // The data is valid base64 but does not decode to a document, and the load is expected to
        // stop with "Data file is empty or corrupted."
        form->SetReceivedReportText("KX_REQCODE~R4^KX_PROCCODE~P1^KX_PATCODE~9^KX_B64DATA~bm90IHJ0Zg==");
        QVERIFY(!form->LoadReport());
        QVERIFY(shown.shown.last().contains("Data file is empty or corrupted."));
        // "@@@" is not base64 at all, which brings up a different box titled "Download Report
        // Data".
        form->SetReceivedReportText("KX_REQCODE~R4^KX_PROCCODE~P1^KX_PATCODE~9^KX_B64DATA~@@@");
        QVERIFY(!form->LoadReport());
        QVERIFY(shown.shown.last().startsWith("Download Report Data|"));
    }

    // A stored report that cannot be written in full (a full result folder) stops the load with
    // its box; nothing cut off is loaded or left to be loaded later.
    void storedDocumentThatCannotBeWrittenStopsTheLoad() {
        const QByteArray stored = rtfOf([](TWpDocument &d) {
            QTextCursor c(d.main());
            for (int i = 0; i < 150; ++i)
                c.insertText(
                    QStringLiteral("Line %1 of the stored report, which must come back whole.\n").arg(i));
        });
        // The stored report must be larger than the 8180-byte file size limit and the room left on
        // the small disk, but small enough for one buffered write.
        QVERIFY(stored.size() > 10000 && stored.size() < 16000); // one that a 16 KiB write buffer holds
        const QByteArray message =
            "KX_REQCODE~R10^KX_PROCCODE~P1^KX_PATCODE~9^KX_B64DATA~" + stored.toBase64() + "^KX_PATSUR~Grey";
        // One case caps file size for this process; the other writes to a nearly full 32k tmpfs.
        // Each must stop the load with the same box.
        const struct {
            const char *name;
            bool smallDisk;
        } cases[] = {{"file size limit", false}, {"full tmpfs", true}};
        for (const auto &c : cases) {
            // A fresh result folder per case, so the leftover-file check at the end sees only what
            // this case wrote.
            QTemporaryDir dir;
            EditorFolders folders = m_folders;
            folders.ResultDirectory = dir.filePath("results");
            QVERIFY(QDir().mkpath(folders.ResultDirectory));
            std::unique_ptr<SmallDisk> disk;
            if (c.smallDisk) {
                // Mounting needs rights that may be missing. The case is then skipped with a note,
                // and the other case still runs.
                disk = std::make_unique<SmallDisk>(folders.ResultDirectory, "32k");
                if (!disk->mounted()) {
                    qInfo("%s skipped: %s", c.name, qPrintable(disk->reason()));
                    continue;
                }
                // Other files leave less room than the report needs, but not none.
                writeFile(folders.ResultDirectory + "/filler", QByteArray(24000, 'f'));
            }
            RecordingMessages shown;
            TWPForm form(folders, nullptr, shown);
            form.SetReceivedReportText(message);
            // Starts true, so the check below fails unless LoadReport itself returns false.
            bool loaded = true;
            {
                // The limit lives only inside this block and is destroyed at its closing brace,
                // before the checks below touch any files.
                std::unique_ptr<FileSizeLimit> limit;
                if (!c.smallDisk)
                    limit = std::make_unique<FileSizeLimit>(8180);
                loaded = form.LoadReport();
            }
            QVERIFY2(!loaded, c.name);
            QVERIFY2(!shown.shown.isEmpty(), c.name);
            QVERIFY2(shown.shown.last().startsWith(
                         "Download Report Data|The File downloaded from the server could "
                         "not be created locally\r\n"),
                     qPrintable(shown.shown.last()));
            // The work document must not exist in a cut-off form, and its text must not reach the
            // box.
            QVERIFY2(!QFile::exists(form.WorkDocumentName()), c.name);
            QVERIFY2(!TWpDocument::plainText(form.ResultBox()->document().main()).contains("stored report"),
                     c.name);
            // Hidden files are listed too, so a half-written temporary file would be caught. Only
            // the host message copy and the filler may remain.
            for (const QString &name : QDir(folders.ResultDirectory).entryList(QDir::Files | QDir::Hidden))
                QVERIFY2(name == "lastpendrastring.txt" || name == "filler", qPrintable(name));
        }
    }

    // Loads template P1 under letterhead LH1, counts merge-field calls, then tries an escaping
    // override and Word-format files.
    void templateBodyAndCaretMark() {
        RecordingMessages shown;
        auto form = makeForm(shown);
        int merged = 0;
        // The callback only counts its calls and reports success. After one load it is expected to
        // have run three times.
        form->SetMergeFields([&](int) {
            ++merged;
            return true;
        });
        form->SetReceivedReportText("KX_TEMPLATE~LH1^KX_REQCODE~R5^KX_PROCCODE~P1^KX_PATCODE~9");
        QVERIFY(form->LoadReport());
        TWpTextControl *box = form->ResultBox();
        QCOMPARE(TWpDocument::plainText(box->document().main()), QStringLiteral("Macroscopy: \rMicroscopy:"));
        // 12 is the length of "Macroscopy: ", where the template's marker stood before it was
        // removed.
        QCOMPARE(box->SelStart(), 12);
        QCOMPARE(merged, 3);
        // "../P1" would lead out of the template folder. It is refused without a message, and the
        // body stays empty.
        form->SetReceivedReportText("KX_REQCODE~R5^KX_PROCCODE~P1^KX_PATCODE~9^KX_TPLOVERRIDE~../P1");
        // Escaped: no template is read outside the folder. A template was tried, so the load stands.
        QVERIFY(form->LoadReport());
        QCOMPARE(TWpDocument::plainText(box->document().main()), QString());
        QCOMPARE(shown.shown, QStringList());

        // Without LibreOffice, a template and a letterhead saved as Word documents are refused, and
        // the user is told why.
        const QByteArray path = qgetenv("PATH");
        // The program folder holds only tags.txt, so soffice cannot be found, and Word-format
        // files cannot be converted.
        qputenv("PATH", m_dir.filePath("program").toUtf8());
        // Eight leading bytes plus 504 zeros make 512 bytes. The same content goes to WORD.tpl and
        // WORD.doc, and both are expected to be refused as Word documents.
        const QByteArray word = QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(504, '\0');
        writeFile(m_dir.filePath("templates/WORD.tpl"), word);
        writeFile(m_dir.filePath("templates/WORD.doc"), word);
        const QString notRtf =
            QStringLiteral("is not an RTF document. Open it in a word processor and save it "
                           "as RTF (Rich Text Format).");
        // Procedure WORD picks WORD.tpl. No letterhead is named and the default still exists, so
        // the template error is the only message.
        form->SetReceivedReportText("KX_REQCODE~R5^KX_PROCCODE~WORD^KX_PATCODE~9");
        QVERIFY(form->LoadReport());
        QCOMPARE(shown.shown.size(), 1);
        QVERIFY2(
            shown.shown.at(0).startsWith("Template Error|The file \"" + m_dir.filePath("templates/WORD.tpl")),
            qPrintable(shown.shown.at(0)));
        QVERIFY(shown.shown.at(0).endsWith(notRtf));
        QCOMPARE(TWpDocument::plainText(box->document().main()), QString());
        QCOMPARE(box->document().header()->toPlainText(), QStringLiteral("Default letterhead"));
        QDir templates(m_dir.filePath("templates"));
        // Without the default, the refused WORD letterhead raises its own error instead of being
        // replaced silently.
        QVERIFY(templates.rename("tmpl_default.doc", "default.bak"));
        shown.shown.clear();
        form->SetReceivedReportText("KX_TEMPLATE~WORD^KX_REQCODE~R5^KX_PROCCODE~P1^KX_PATCODE~9");
        const bool loaded = form->LoadReport();
        // PATH and the file name are restored before any check. A failing QVERIFY returns from the
        // function and would otherwise leave them changed for the tests that follow.
        qputenv("PATH", path);
        QVERIFY(templates.rename("default.bak", "tmpl_default.doc"));
        QVERIFY(loaded);
        QCOMPARE(shown.shown.size(), 1);
        QVERIFY2(shown.shown.at(0).startsWith("Letterhead Error|") && shown.shown.at(0).endsWith(notRtf),
                 qPrintable(shown.shown.at(0)));
    }

    // A letterhead kept as a Word document (LibreOffice writes it here, from a letterhead with a
    // logo in its header) is converted once, the copy kept beside the work files under the
    // document's name, size and time, and loaded with its text, page and logo. While the document is
    // unchanged the copy serves, even without LibreOffice; a changed one is not read from an old copy.
    void wordLetterheadIsConvertedAndKept() {
        const WordFolders word(m_dir, "wordlh");
        const QString document = word.makeWordLetterhead("WORDLH");
        QVERIFY(!document.isEmpty());
        RecordingMessages shown;
        TWPForm form(word.folders, nullptr, shown);
        const QByteArray message =
            "KX_TEMPLATE~WORDLH^KX_REQCODE~R8^KX_PROCCODE~P1^KX_PATCODE~9^KX_RESULTTEXT~Body";
        // Run twice with the same form. A failing QVERIFY inside the lambda returns only from the
        // lambda, and the failure is still recorded.
        auto loadsAsMade = [&] {
            form.SetReceivedReportText(message);
            QVERIFY(form.LoadReport());
            QCOMPARE(shown.shown.join('\n'), QString());
            TWpTextControl *box = form.ResultBox();
            QVERIFY2(box->document().header()->toPlainText().contains("Pathology Department"),
                     qPrintable(box->document().header()->toPlainText()));
            QCOMPARE(TWpDocument::plainText(box->document().main()), QStringLiteral("Body"));
            // Same values as the RTF source, in the order width, height, left, top, right, bottom
            // that the comparison below uses.
            const TWpPageSetup page{11906, 16838, 1134, 1440, 1000, 900};
            QCOMPARE((TWpPageSetup{box->PageWidth(), box->PageHeight(), box->PageMarginL(),
                                   box->PageMarginT(), box->PageMarginR(), box->PageMarginB()}),
                     page);
            const QList<QTextImageFormat> logos = picturesIn(box->document().header());
            QCOMPARE(logos.size(), 1);
            // The logo in the header must show the same pixels as the file pandoc embedded.
            QCOMPARE(shownPicture(box->document().header(), logos[0]), fileImage(word.logo()));
        };
        loadsAsMade();
        // The kept copy lies in "converted" under the work folder. One load must leave exactly one
        // copy, named from the document.
        const QDir converted(word.folders.ResultDirectory + "/converted");
        const QStringList copies = converted.entryList({"*.rtf"}, QDir::Files);
        QCOMPARE(copies.size(), 1);
        QVERIFY2(copies[0].startsWith("WORDLH-"), qPrintable(copies[0]));
        // 0x0077 covers every group and other permission bit, so both the copy and its folder must
        // be private to the owner.
        QCOMPARE(QFile(converted.filePath(copies[0])).permissions() & 0x0077, QFileDevice::Permissions());
        QCOMPARE(QFileInfo(converted.path()).permissions() & 0x0077, QFileDevice::Permissions());

        const QByteArray path = qgetenv("PATH");
        // bin holds the logo, the RTF source and the LibreOffice profile, but no soffice.
        qputenv("PATH", word.bin.toUtf8()); // no LibreOffice
        loadsAsMade();
        QFile changed(document);
        QVERIFY(changed.open(QIODevice::ReadWrite));
        // Moving the modification time a day ahead makes the kept copy stale. With LibreOffice
        // hidden, the document is then refused, and no stale text is served.
        QVERIFY(
            changed.setFileTime(QDateTime::currentDateTime().addDays(1), QFileDevice::FileModificationTime));
        changed.close();
        form.SetReceivedReportText(message);
        QVERIFY(form.LoadReport());
        qputenv("PATH", path);
        QCOMPARE(shown.shown.size(), 1);
        QVERIFY2(shown.shown[0].startsWith("Letterhead Error|") &&
                     shown.shown[0].contains("is not an RTF document"),
                 qPrintable(shown.shown[0]));
    }

    // A Word document LibreOffice cannot read is refused with what LibreOffice said; one whose
    // conversion does not finish is given up at its deadline, LibreOffice stopped, while the
    // window kept turning.
    void wordConversionThatFailsOrHangs() {
        const WordFolders word(m_dir, "wordbad");
        // The same 512 bytes as in templateBodyAndCaretMark, which LibreOffice is expected not to
        // convert.
        writeFile(word.folders.TemplateDirectory + "/JUNK.doc",
                  QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(504, '\0'));
        RecordingMessages shown;
        TWPForm form(word.folders, nullptr, shown);
        form.SetReceivedReportText(
            "KX_TEMPLATE~JUNK^KX_REQCODE~R8^KX_PROCCODE~P1^KX_PATCODE~9^KX_RESULTTEXT~Body");
        QVERIFY(form.LoadReport());
        // Holds only when there is at most one message. The startsWith below then needs exactly
        // one.
        QCOMPARE(shown.shown.join('\n'), shown.shown.value(0));
        QVERIFY2(
            shown.shown[0].startsWith("Letterhead Error|Warning!!\r\nI couldn't load a Letterhead for this "
                                      "procedure.\r\nThe Word document \"" +
                                      word.folders.TemplateDirectory + "/JUNK.doc\" could not be converted"),
            qPrintable(shown.shown[0]));
        // The failed letterhead does not stop the report body from loading.
        QCOMPARE(TWpDocument::plainText(form.ResultBox()->document().main()), QStringLiteral("Body"));

        // A LibreOffice that never finishes.
        const QString fake = word.bin + "/soffice";
        const QString pidFile = word.bin + "/pid";
        // The script writes its process id and then uses exec, so that id stays the id of the
        // sleep the editor must stop.
        writeFile(fake, "#!/bin/sh\necho $$ > '" + pidFile.toUtf8() + "'\nexec sleep 600\n");
        QVERIFY(QFile::setPermissions(fake, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner));
        const QByteArray path = qgetenv("PATH");
        // Put in front of the existing PATH so this soffice is found before any real one.
        qputenv("PATH", word.bin.toUtf8() + ":" + path);
        shown.shown.clear();
        // A 2000 ms limit is what the message reports as "within 2 seconds".
        form.SetConversionWaitMs(2000);
        DeadShareWatch watch;
        const bool loaded = form.LoadReport();
        qputenv("PATH", path);
        QVERIFY(loaded);
        QVERIFY(watch.keptTurning());
        QVERIFY(watch.sawBusy);
        QCOMPARE(shown.shown.size(), 1);
        QVERIFY2(shown.shown[0].contains("LibreOffice did not finish within 2 seconds."),
                 qPrintable(shown.shown[0]));
        bool ok = false;
        const pid_t pid = pid_t(readFile(pidFile).trimmed().toInt(&ok));
        QVERIFY(ok && pid > 0);
        // kill with signal 0 sends nothing and fails once the process no longer exists. It is
        // polled for up to 10 s.
        QTRY_VERIFY_WITH_TIMEOUT(::kill(pid, 0) != 0, 10000);
    }

    // Letterheads and templates on a share that stops answering: the window keeps turning through
    // the one deadline, the user is told once (the letterhead's warning; the template on the same
    // share fails at once), the report's text still loads, and once the share answers both load.
    void letterheadAndTemplateOnADeadShare() {
        DeadShare share;
        if (!share.up())
            QSKIP(qPrintable(share.reason()));
        // Copies of LH1 and P1 from the local template folder, placed behind the share.
        QDir().mkpath(share.behind("templates"));
        writeFile(share.behind("templates/LH1.doc"), readFile(m_dir.filePath("templates/LH1.doc")));
        writeFile(share.behind("templates/P1.tpl"), readFile(m_dir.filePath("templates/P1.tpl")));
        EditorFolders folders = testFolders(m_dir);
        // The trailing slash stays in the folder name, so paths built from it carry a doubled
        // separator.
        folders.TemplateDirectory = share.path("templates") + "/";
        RecordingMessages shown;
        TWPForm form(folders, nullptr, shown);
        // An 800 ms deadline for reading letterheads and templates.
        form.SetDocumentWaitMs(800);
        {
            DeadShareWatch watch;
            QVERIFY(share.hold("all"));
            form.SetReceivedReportText("KX_TEMPLATE~LH1^KX_REQCODE~R5^KX_PROCCODE~P1^KX_PATCODE~9");
            QElapsedTimer clock;
            clock.start();
            QVERIFY(form.LoadReport());
            const qint64 took = clock.elapsed();
            // One deadline of 800 ms, with slack below. The bound of 5000 leaves room for a slow
            // machine but not for waits that pile up.
            QVERIFY2(took >= 700 && took < 5000, QByteArray::number(took));
            QVERIFY2(watch.keptTurning(), QByteArray::number(watch.ticks));
            QVERIFY(watch.sawBusy);
            QCOMPARE(shown.shown.size(), 1);
            QVERIFY2(shown.shown[0].startsWith("Letterhead Error|") &&
                         shown.shown[0].contains("did not answer"),
                     qPrintable(shown.shown[0]));
            // The letterhead's warning is the only notice, and no separate "File Not Answering"
            // box appears.
            QVERIFY(watch.messages.shown.isEmpty());
            // The report's own text does not wait for the share.
            shown.shown.clear();
            form.SetReceivedReportText(
                "KX_TEMPLATE~LH1^KX_REQCODE~R5^KX_PROCCODE~P1^KX_PATCODE~9^KX_RESULTTEXT~Kept body");
            clock.restart();
            QVERIFY(form.LoadReport());
            // The share is now known not to answer, so this load is expected to skip it without
            // waiting: under 500 ms, with no message.
            QVERIFY2(clock.elapsed() < 500, QByteArray::number(clock.elapsed()));
            QCOMPARE(shown.shown, QStringList());
            QCOMPARE(TWpDocument::plainText(form.ResultBox()->document().main()),
                     QStringLiteral("Kept body"));
            // After release, the load waits until the share is no longer marked abandoned, so the
            // next load reads from it again.
            QVERIFY(!share.overdue());
            QVERIFY(share.release());
            QTRY_VERIFY(!FileWait::detail::StillAbandoned(FileWait::ShareOf(share.path("templates"))));
        }
        // Outside the watch, with the share answering, the letterhead and template load as they
        // did from the local folder.
        form.SetReceivedReportText("KX_TEMPLATE~LH1^KX_REQCODE~R5^KX_PROCCODE~P1^KX_PATCODE~9");
        QVERIFY(form.LoadReport());
        QCOMPARE(shown.shown, QStringList());
        QCOMPARE(form.ResultBox()->document().header()->toPlainText(),
                 QStringLiteral("Pathology Department"));
        QCOMPARE(TWpDocument::plainText(form.ResultBox()->document().main()),
                 QStringLiteral("Macroscopy: \rMicroscopy:"));
    }

    void recoverLastLoadsTheRecoveryCopy() {
        RecordingMessages shown;
        auto form = makeForm(shown);
        // The recovery copy is named from the request and procedure codes joined by a space, in
        // the work folder.
        const QString recovery = m_dir.filePath("work/recover.R9 P1.txc");
        writeFile(recovery,
                  rtfOf([](TWpDocument &d) { QTextCursor(d.main()).insertText("Recovered text."); }));
        form->SetReceivedReportText(
            "KX_TEMPLATE~LH1^KX_REQCODE~R9^KX_PROCCODE~P1^KX_PATCODE~9^KX_RESULTTEXT~Host");
        QVERIFY(form->LoadReport());
        QCOMPARE(TWpDocument::plainText(form->ResultBox()->document().main()), QStringLiteral("Host"));
        // The recovery copy takes the place of the message's body, once.
        QVERIFY(form->RecoverLast(recovery));
        QCOMPARE(TWpDocument::plainText(form->ResultBox()->document().main()),
                 QStringLiteral("Recovered text."));
        QCOMPARE(form->ResultBox()->document().header()->toPlainText(),
                 QStringLiteral("Pathology Department"));
        // Recovery is used once. The next load takes the message's body again.
        QVERIFY(!form->RecoverPending());
        QVERIFY(form->LoadReport());
        QCOMPARE(TWpDocument::plainText(form->ResultBox()->document().main()), QStringLiteral("Host"));
        // A recovery copy that cannot be read leaves an empty body, and the load says it failed.
        QVERIFY(!form->RecoverLast(m_dir.filePath("work/missing.txc")));
        // The failed recovery leaves an empty body and shows no box. Only the return value reports
        // the failure.
        QCOMPARE(TWpDocument::plainText(form->ResultBox()->document().main()), QString());
        QCOMPARE(shown.shown, QStringList());
    }

    void templateEditing() {
        RecordingMessages shown;
        auto form = makeForm(shown);
        // With no procedure code, the form switches to template editing, and no work document name
        // is set.
        form->SetReceivedReportText("KX_REQCODE~R6^KX_RESULTTEXT~x");
        QVERIFY(form->LoadReport());
        QVERIFY(form->TemplateEditing());
        QCOMPARE(form->findChild<QLabel *>(QStringLiteral("PATIENTStatic"))->text(),
                 QStringLiteral("TEMPLATE EDITING - No Template Loaded."));
        QCOMPARE(form->ResultBox()->HeaderFooter(), 0);
        QVERIFY(form->findChild<QAction *>(QStringLiteral("Save1"))->isEnabled());
        QVERIFY(form->WorkDocumentName().isEmpty());
    }

    void emptyAbbreviationIndex() {
        EditorFolders folders = m_folders;
        folders.AbbreviationDirectory = m_dir.filePath("emptyabbrev");
        QDir().mkpath(folders.AbbreviationDirectory);
        // An empty index file yields an empty abbreviation list, and the load still succeeds.
        writeFile(folders.AbbreviationDirectory + "/abrevlist.txt", "");
        RecordingMessages shown;
        TWPForm form(folders, nullptr, shown);
        form.SetReceivedReportText("KX_REQCODE~R7^KX_PROCCODE~P9^KX_PATCODE~9^KX_RESULTTEXT~a");
        QVERIFY(form.LoadReport());
        QVERIFY(form.AbbreviationList().isEmpty());
    }

    void zoom() {
        // The results are kept between 10 and 500: a narrow panel gives 10 and a huge one gives
        // 500.
        QCOMPARE(FitWidthZoom(1000, 17), 122);
        QCOMPARE(FitWidthZoom(20, 17), 10);
        QCOMPARE(FitWidthZoom(100000, 17), 500);
        // The control's width at 90 and at 100 percent. These widths are used in the placement
        // table below.
        QCOMPARE(ControlWidthForZoom(90), 735);
        QCOMPARE(ControlWidthForZoom(100), 814);
        // Worked examples: (1000-814)/2 = 93, minus 10 gives 83. (1000-735)/2 = 132 after integer
        // division. For 834, (834-814)/2-10 = 0. For 700, the centred left would be negative, so 0
        // is used.
        struct {
            int panel, control, setting, left;
        } const places[] = {
            {1000, 814, 100, 83},                     // centred, then 10 to the left
            {1000, 735, TWPForm::ZoomCentred90, 132}, // centred only
            {1000, 814, TWPForm::ZoomPageWidth, 93},  // centred only
            {700, 814, 100, 0},                       // wider than the panel: from its left edge
            {834, 814, 100, 0},
        };
        for (const auto &p : places)
            QCOMPARE(ControlLeftForZoom(p.panel, p.control, p.setting), p.left);
    }

    void creationGivesTheControlItsBarsAndPlace() {
        RecordingMessages shown;
        auto form = makeForm(shown);
        // The control's handles must point at the form's own bar, ruler and status widgets, found
        // by object name.
        QCOMPARE(form->ResultBox()->ButtonBarHandle(),
                 static_cast<QWidget *>(
                     form->findChild<orva::richtext::TWpButtonBar *>(QStringLiteral("WpButtonBar"))));
        QCOMPARE(
            form->ResultBox()->RulerHandle(),
            static_cast<QWidget *>(form->findChild<orva::richtext::TWpRuler *>(QStringLiteral("WpRuler"))));
        QCOMPARE(form->ResultBox()->StatusBarHandle(),
                 static_cast<QWidget *>(
                     form->findChild<orva::richtext::TWpStatusBar *>(QStringLiteral("WpStatus"))));
        QCOMPARE(form->findChild<orva::richtext::TWpStatusBar *>(QStringLiteral("WpStatus"))->PageMode(), 1);
        QVERIFY(form->findChild<orva::richtext::TWpButtonBar *>(QStringLiteral("WpButtonBar"))->isEnabled());
        // Every tab from 1 to 14 is expected to show position 0.
        for (int tab = 1; tab <= 14; ++tab) {
            form->ResultBox()->setTabCurrent(tab);
            QCOMPARE(form->ResultBox()->TabPos(), 0);
        }

        // The panel's width settles only after the window is shown and laid out, so the check
        // waits up to 5 s for it.
        form->show();
        form->setWindowState(Qt::WindowNoState);
        form->resize(1600, 900);
        QTRY_VERIFY_WITH_TIMEOUT(form->findChild<QWidget *>(QStringLiteral("ResultPanel"))->width() > 1200,
                                 5000);
        const int panel = form->findChild<QWidget *>(QStringLiteral("ResultPanel"))->width();
        form->SetZoom(100);
        // At 100 percent the control is 814 wide, centred less 10, and as tall as the panel.
        QCOMPARE(form->ResultBox()->geometry(),
                 QRect((panel - 814) / 2 - 10, 0, 814,
                       form->findChild<QWidget *>(QStringLiteral("ResultPanel"))->height()));
        form->SetZoom(TWPForm::ZoomCentred90);
        QCOMPARE(form->ResultBox()->geometry().left(), (panel - 735) / 2);
        QCOMPARE(form->ResultBox()->width(), 735);
        form->SetZoom(120);
        form->resize(1500, 900); // the control stays in its place as the panel changes
        QTRY_VERIFY_WITH_TIMEOUT(form->findChild<QWidget *>(QStringLiteral("ResultPanel"))->width() < panel,
                                 5000);
        // At 120 percent the control is 973 wide. After the resize it is centred less 10 in the
        // narrower panel.
        QCOMPARE(form->ResultBox()->geometry().left(),
                 (form->findChild<QWidget *>(QStringLiteral("ResultPanel"))->width() - 973) / 2 - 10);
    }
};

// Creates the application object that the widget tests need. The moc include below supplies the
// meta-object for the Q_OBJECT class declared in this file.
QTEST_MAIN(LoadReportTest)
#include "LoadReportTest.moc"
