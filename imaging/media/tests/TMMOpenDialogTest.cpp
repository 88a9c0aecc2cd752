// The open dialog's preview offscreen: which preview each kind of file gets, files the image core
// refuses, TIFF paging and the kept page, the "P" toggle, and the toolbar's Open and Save buttons.
#include "imaging/media/TMMOpenDialog.h"
#include "common/FileWait.h"
#include "common/testing/DeadShareWatch.h"
#include "common/testing/HungFile.h"
#include "common/testing/RecordingMessages.h"
#include "imaging/core/DLL96V1.h"
#include "imaging/doctoolbar/TVisDocImageToolbar.h"
#include "imaging/docview/VisDocumentImage.h"
#include "imaging/docview/tests/TiffFixtures.h"
#include "imaging/media/TMultiMediaView.h"
#include "testsupport/MetafileMaker.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVideoWidget>

using namespace orva::imaging;
using orva::imaging::test::formPage;
using orva::imaging::test::writeTiff;

namespace {

// Returns false at the first step that fails: the open, a write shorter than the bytes given, or
// the flush. The && chain stops there, so a false never comes from a later step.
bool writeBytes(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

// Appends the low byte first, then the next one, so 16 goes in as 0x10 then 0x00. Only the low 16
// bits of v are kept.
void le16(QByteArray &b, int v) {
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}

// An uncompressed 24-bit TGA, 8 x 4, all red.
QByteArray tga() {
    QByteArray b(18, '\0');
    b[2] = 2;
    b[12] = 8;
    b[14] = 4;
    b[16] = 24;
    for (int i = 0; i < 32; ++i)
        b.append("\x00\x00\xff", 3);
    return b;
}

// An 8 x 4 PCX of three 8-bit planes, run-length coded, all red.
QByteArray pcx() {
    QByteArray b(128, '\0');
    b[0] = 10;
    b[1] = 5;
    b[2] = 1;
    b[3] = 8;
    b[8] = 7;  // xmax
    b[10] = 3; // ymax
    b[65] = 3;
    b[66] = 8; // bytes per line
    b[68] = 1;
    // Writes each of the 4 rows as three two-byte runs, one run for each plane.
    for (int row = 0; row < 4; ++row) {
        b.append("\xc8\xff", 2);
        b.append("\xc8\x00", 2);
        b.append("\xc8\x00", 2);
    }
    return b;
}

QByteArray wav() {
    // 1600 bytes of silence are 800 16-bit mono samples, which is a tenth of a second at 8000 Hz.
    QByteArray data(1600, '\0');
    QByteArray b("RIFF");
    const auto le32 = [&b](quint32 v) {
        for (int i = 0; i < 4; ++i)
            b.append(char((v >> (8 * i)) & 0xFF));
    };
    // The RIFF size counts everything after this field: 4 for "WAVE", 24 for the fmt chunk with
    // its header, 8 for the data header, then the data. That gives 36 + 1600.
    le32(36 + data.size());
    b.append("WAVEfmt ");
    le32(16);
    le16(b, 1);
    le16(b, 1);
    le32(8000);
    // The byte rate is 8000 samples a second times 2 bytes for one 16-bit channel.
    le32(16000);
    le16(b, 2);
    le16(b, 16);
    b.append("data");
    le32(data.size());
    return b + data;
}

// Looks for any visible message box among the top-level widgets, so a test can assert that a
// preview raised no box while the user browsed.
bool anErrorBoxShown() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox *>(w) && w->isVisible())
            return true;
    return false;
}

} // namespace

class TMMOpenDialogTest : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs this before every test function, so each test starts with WAV and AVI passed to
    // SetMciExtensions, whatever an earlier test set.
    void init() { SetMciExtensions({QStringLiteral("WAV"), QStringLiteral("AVI")}); }

    void pageButtons_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("count");
        // Each expected value is four digits, one per button in the order First, Prior, Next,
        // Last. "1100" means only First and Prior may be pressed, as on the last of two pages.
        QTest::addColumn<QString>("enabled"); // First Prior Next Last
        QTest::newRow("one page") << 0 << 1 << "0000";
        QTest::newRow("no pages") << 0 << 0 << "0000";
        QTest::newRow("first of two") << 0 << 2 << "0011";
        QTest::newRow("last of two") << 1 << 2 << "1100";
        QTest::newRow("middle") << 2 << 5 << "1111";
    }
    void pageButtons() {
        QFETCH(int, page);
        QFETCH(int, count);
        QFETCH(QString, enabled);
        const TPageButtons b = PageButtonsFor(page, count);
        // Builds the same four-digit form from the returned flags, so a failing row prints which
        // button differs.
        const QString got = QString::number(int(b.First)) + QString::number(int(b.Prior)) +
                            QString::number(int(b.Next)) + QString::number(int(b.Last));
        QCOMPARE(got, enabled);
    }

    void nameFilters() {
        // The trailing semicolon after *.GIF adds no empty pattern, and the run of spaces in the
        // second name collapses to one. "All|*.BMP;*.GIF;" thus becomes "All (*.BMP *.GIF)".
        QCOMPARE(
            NameFiltersFor(QStringLiteral("All|*.BMP;*.GIF;|Wave Sound    (WAV) |*.WAV")),
            QStringList({QStringLiteral("All (*.BMP *.GIF)"), QStringLiteral("Wave Sound (WAV) (*.WAV)")}));
        const QStringList media = NameFiltersFor(MediaFilterText());
        QVERIFY(media.constFirst().contains(QStringLiteral("*.WAV")));
    }

    // A selection on a share that stops answering: the preview gives up at its deadline with nothing
    // shown, the dialog's timers keep time meanwhile, the user is told once; the next file previews.
    void previewOfAFileOnADeadShare() {
        QTemporaryDir dir;
        QImage red(8, 4, QImage::Format_RGB888);
        red.fill(Qt::red);
        QVERIFY(red.save(dir.filePath("p.png")));
        // Made first: the stand-in's end waits for the threads that were not there before it.
        TMMOpenDialog d;
        // A 500 ms deadline against a file watched for 8000 ms. If the preview waited for the
        // file, the elapsed time would pass the 3000 ms bound checked below.
        d.SetShareWaitMs(500);
        HungFile hung(dir.filePath("dead.png"));
        QVERIFY(hung.made());
        hung.watch(8000);
        DeadShareWatch watch;
        QElapsedTimer clock;
        clock.start();
        d.DoSelectionChange(dir.filePath("dead.png"));
        // The preview must return well before the hung file does, with the elapsed milliseconds
        // printed on failure.
        QVERIFY2(clock.elapsed() < 3000, QByteArray::number(clock.elapsed()));
        // The watch must have kept ticking during the wait, which shows the dialog's timers still
        // ran while the preview waited.
        QVERIFY2(watch.keptTurning(), QByteArray::number(watch.ticks));
        hung.finished();
        QVERIFY(!hung.blocked());
        QVERIFY(d.PreviewedFile().isEmpty());
        // Exactly one message names the dead file, so the failed preview tells the user once and
        // not on every retry.
        QCOMPARE(watch.messages.shown.size(), 1);
        QVERIFY(watch.messages.shown[0].contains("dead.png"));
        // A normal file right after the dead one must preview, so the timed-out read leaves
        // nothing behind that blocks the next selection.
        d.DoSelectionChange(dir.filePath("p.png"));
        QVERIFY(!d.MediaPreview()->Picture().isNull());
    }

    void previewForEachKind() {
        QTemporaryDir dir;
        QImage red(8, 4, QImage::Format_RGB888);
        red.fill(Qt::red);
        for (const char *name : {"p.bmp", "p.png", "p.jpg", "p.ico"})
            QVERIFY(red.save(dir.filePath(QLatin1String(name))));
        // Qt writes no GIF: a 1 x 1 one by hand.
        QVERIFY(writeBytes(dir.filePath("p.gif"),
                           QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00"
                                      "!\xf9\x04\x00\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00"
                                      "\x00\x02\x02\x44\x01\x00;",
                                      43)));
        QVERIFY(writeBytes(dir.filePath("p.tga"), tga()));
        QVERIFY(writeBytes(dir.filePath("p.pcx"), pcx()));
        QVERIFY(writeBytes(dir.filePath("s.wav"), wav()));
        // Only a RIFF/AVI header with no frames, yet the table expects the clip to open and the
        // video widget to show.
        QVERIFY(writeBytes(dir.filePath("v.avi"), QByteArray("RIFF\0\0\0\0AVI LIST", 16)));
        QVERIFY(writeBytes(dir.filePath("run.scm"),
                           "/fc|16777215/fh|-12/fn|DejaVu Sans/fs|/ft|0000/bc|65280/sp|2/sm|Moving/eo|"));
        QVERIFY(writeBytes(dir.filePath("roll.cms"),
                           "Credits\r\n255\r\n-12\r\nDejaVu Sans\r\n\r\n1000\r\n0\r\n0\r\nThanks\r\n"));
        QVERIFY(writeBytes(dir.filePath("junk.xyz"), QByteArray(200, 'j')));
        // Junk under a picture's extension: the extension alone must not get a picture or an error
        // box.
        QVERIFY(writeBytes(dir.filePath("junk.bmp"), QByteArray(200, 'j')));
        QVERIFY(writeTiff(dir.filePath("p.tif"), {{formPage(64, 32, {0, 0, 8, 8})}}));

        TMMOpenDialog d;
        TMultiMediaView *media = d.MediaPreview();
        const struct {
            const char *file;
            int stackPage; // 0 TIFF viewer, 1 media control
            bool picture;
            bool clip;
            bool video;
        } cases[] = {
            {"p.bmp", 1, true, false, false},     {"p.png", 1, true, false, false},
            {"p.gif", 1, true, false, false},     {"p.jpg", 1, true, false, false},
            {"p.pcx", 1, true, false, false},     {"p.tga", 1, true, false, false},
            {"p.ico", 1, true, false, false},     {"p.tif", 0, false, false, false},
            {"s.wav", 1, false, true, false},     {"v.avi", 1, false, true, true},
            {"junk.xyz", 1, false, false, false}, {"junk.bmp", 1, false, false, false},
        };
        for (const auto &c : cases) {
            const QString file = dir.filePath(QLatin1String(c.file));
            d.DoSelectionChange(file);
            // Only the TIFF row expects page 0 of the stack. Every other kind, junk included,
            // leaves the media control in front.
            QCOMPARE(d.PreviewStack()->currentIndex(), c.stackPage);
            QCOMPARE(!media->Picture().isNull(), c.picture);
            QCOMPARE(media->MediaOpen(), c.clip);
            QCOMPARE(!media->VideoWidget()->isHidden(), c.video);
            if (c.stackPage == 0)
                QVERIFY(d.TiffPreview()->HasImage());
            // Checked after every case, so a box raised by any one kind of file fails with that
            // file's name.
            QVERIFY2(!anErrorBoxShown(), c.file);
        }
        d.DoSelectionChange(dir.filePath("run.scm"));
        // The two text files differ only in content and extension. Each must put the media view in
        // its own text mode.
        QCOMPARE(media->TextMode(), TMultiImage::TTextMode::Scrolling);
        d.DoSelectionChange(dir.filePath("roll.cms"));
        QCOMPARE(media->TextMode(), TMultiImage::TTextMode::Credit);

        // A clip that plays stops at the next selection, and a folder or a missing file previews nothing.
        d.DoSelectionChange(dir.filePath("s.wav"));
        media->Play();
        // Selecting the folder itself must stop and close the playing clip and leave no previewed
        // file.
        d.DoSelectionChange(dir.path());
        QVERIFY(!media->Playing());
        QVERIFY(!media->MediaOpen());
        QVERIFY(d.PreviewedFile().isEmpty());
        d.DoSelectionChange(dir.filePath("p.png"));
        // A missing file after a good picture must clear that picture, not keep showing the last
        // one.
        d.DoSelectionChange(dir.filePath("gone.png"));
        QVERIFY(media->Picture().isNull());
    }

    // Metafiles another program wrote are previewed as the libraries' own tools draw them: centred
    // at their own size in the media preview.
    void previewOfMetafiles() {
        using orva::testing::MetafileFlavour;
        QTemporaryDir dir;
        TMMOpenDialog d;
        // Shown at a real size, so the media view has a client area to centre the metafile in and
        // grab from.
        d.resize(900, 600);
        d.show();
        // Found by object name, so the test also pins the name the dialog gives its media view.
        auto *media = d.findChild<TMultiMediaView *>(QStringLiteral("MediaPreview"));
        QVERIFY(media);
        const struct {
            MetafileFlavour flavour;
            const char *file;
        } cases[] = {{MetafileFlavour::Wmf, "form.wmf"},
                     {MetafileFlavour::Emf, "form.EMF"},
                     {MetafileFlavour::EmfPlus, "plus.emf"}};
        for (const auto &c : cases) {
            const QString file = dir.filePath(QLatin1String(c.file));
            QVERIFY(!orva::testing::WriteMetafile(c.flavour, file).isEmpty());
            d.DoSelectionChange(file);
            QCOMPARE(d.PreviewStack()->currentIndex(), 1);
            QCOMPARE(d.PreviewedFile(), file);
            QVERIFY2(!media->Picture().isNull(), c.file);
            QVERIFY2(!anErrorBoxShown(), c.file);
            const QSize own(media->Info().Width, media->Info().Height);
            // The metafile's own size must exceed 200 x 100, so centring it is distinguishable
            // from stretching it over the whole view.
            QVERIFY(own.width() > 200 && own.height() > 100);
            const QSize client = media->size();
            QImage expected(client, QImage::Format_ARGB32_Premultiplied);
            expected.fill(media->Color());
            // The expected image is the background colour with the reference drawing at the
            // centre. With a 600-wide client and a 300-wide metafile, the left edge is (600 - 300)
            // / 2 = 150.
            QPainter(&expected).drawImage(
                (client.width() - own.width()) / 2, (client.height() - own.height()) / 2,
                orva::testing::ReferenceDrawing(c.flavour, file, own, media->Color()));
            // Up to 1% of the client's pixels may differ, to absorb small drawing differences. For
            // 600 x 400 that allows 2400 pixels.
            QVERIFY2(orva::testing::PixelsApart(media->grab().toImage(), expected) <=
                         client.width() * client.height() / 100,
                     c.file);
        }
        // A file that only looks like one previews nothing, and no box interrupts the browsing.
        QVERIFY(writeBytes(dir.filePath("junk.wmf"), QByteArray(300, 'w')));
        d.DoSelectionChange(dir.filePath("junk.wmf"));
        QVERIFY(media->Picture().isNull());
        QVERIFY(!anErrorBoxShown());
    }

    void tiffPagesAndTheToggle() {
        QTemporaryDir dir;
        std::vector<orva::imaging::test::TiffPage> five, three;
        for (int i = 0; i < 5; ++i)
            five.push_back({formPage(64, 32, {i * 8, 0, 8, 8})});
        for (int i = 0; i < 3; ++i)
            three.push_back({formPage(64, 32, {0, i * 8, 8, 8})});
        const QString fiveFile = dir.filePath("five.tif");
        const QString threeFile = dir.filePath("three.tif");
        QVERIFY(writeTiff(fiveFile, five));
        QVERIFY(writeTiff(threeFile, three));

        TMMOpenDialog d;
        d.DoSelectionChange(fiveFile);
        // The label counts from 1 while TiffSelectedPage counts from 0. Page 0 of 5 shows "P 1 of
        // 5".
        QCOMPARE(d.PageLabel()->text(), QStringLiteral("P 1 of 5"));
        QVERIFY(!d.PageButton(0)->isEnabled());
        QVERIFY(d.PageButton(2)->isEnabled());
        // Index 3 is Last: it moves to page index 4, and then Last itself is disabled.
        d.PageButton(3)->click();
        QCOMPARE(d.TiffSelectedPage(), 4);
        QCOMPARE(d.PageLabel()->text(), QStringLiteral("P 5 of 5"));
        QVERIFY(!d.PageButton(3)->isEnabled());
        d.PageButton(1)->click();
        QCOMPARE(d.PageLabel()->text(), QStringLiteral("P 4 of 5"));
        // Back on the last page, index 4, before switching to a shorter file.
        d.PageButton(3)->click();

        // The kept page is clamped to the next file.
        d.DoSelectionChange(threeFile);
        // Page 4 does not exist in a three-page file, so both the viewer and the kept page become
        // 2, the last page there.
        QCOMPARE(d.TiffPreview()->TiffPage(), 2);
        QCOMPARE(d.TiffSelectedPage(), 2);
        QCOMPARE(d.PageLabel()->text(), QStringLiteral("P 3 of 3"));

        // With "P" up nothing is previewed; down again previews the current selection at once.
        d.SetPreview(false);
        QVERIFY(!d.TiffPreview()->HasImage());
        d.DoSelectionChange(fiveFile);
        QVERIFY(!d.TiffPreview()->HasImage());
        QVERIFY(d.PageLabel()->text().isEmpty());
        d.selectFile(fiveFile);
        d.SetPreview(true);
        // QTRY lets the event loop run for up to 5 seconds, so a preview started after the button
        // goes down may finish asynchronously.
        QTRY_VERIFY_WITH_TIMEOUT(d.TiffPreview()->HasImage(), 5000);

        // A failed preview never drops the user's chosen file.
        d.selectFile(fiveFile);
        d.DoSelectionChange(dir.filePath("gone.tif"));
        // The selection the user made must survive a preview of a missing file.
        QCOMPARE(d.selectedFiles().value(0), fiveFile);
    }

    // What a caller may set: the hints, whether "P" starts down, and the question asked before a
    // preview, which can turn a file away.
    void callersSetHintsThePreviewAndTheFileQuestion() {
        QTemporaryDir dir;
        const QString first = dir.filePath("first.tif");
        const QString second = dir.filePath("second.tif");
        QVERIFY(writeTiff(first, {{formPage(64, 32, {0, 0, 8, 8})}}));
        QVERIFY(writeTiff(second, {{formPage(64, 32, {8, 8, 8, 8})}, {formPage(64, 32, {0, 0, 8, 8})}}));

        TMMOpenDialog d;
        // DoPreview is true by default.
        QVERIFY(d.DoPreview());
        d.SetPreviewBtnHint(QStringLiteral("Vorschau ein/aus"));
        d.SetTiffFirstHint(QStringLiteral("Erste Seite"));
        d.SetTiffPrior(QStringLiteral("Vorige Seite"));
        d.SetTiffNextHint(QStringLiteral("N\u00e4chste Seite"));
        d.SetTiffLast(QStringLiteral("Letzte Seite"));
        // Everything is set before show(), since the hints and the button's state are put on the
        // buttons when the dialog shows.
        d.SetDoPreview(false);
        d.setDirectory(dir.path());
        d.show();
        QCOMPARE(d.PreviewButton()->toolTip(), QStringLiteral("Vorschau ein/aus"));
        const QString hints[] = {QStringLiteral("Erste Seite"), QStringLiteral("Vorige Seite"),
                                 QStringLiteral("N\u00e4chste Seite"), QStringLiteral("Letzte Seite")};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(d.PageButton(i)->toolTip(), hints[i]);
        QVERIFY(!d.PreviewButton()->isChecked());
        d.DoSelectionChange(first);
        QVERIFY(!d.TiffPreview()->HasImage());

        QStringList asked;
        // Questions from any sender other than this dialog are let through. Only this dialog's
        // questions are recorded, and only the second file is refused.
        d.OnMMFileName = [&](QObject *sender, const QString &name) {
            if (sender != &d)
                return true;
            asked << QFileInfo(name).fileName();
            return name != second;
        };
        d.PreviewButton()->click();
        d.DoSelectionChange(first);
        QCOMPARE(d.PreviewedFile(), first);
        QVERIFY(d.TiffPreview()->HasImage());
        d.DoSelectionChange(second);
        // A refused file must clear the first file's page rather than leave it on screen under the
        // new selection.
        QVERIFY2(!d.TiffPreview()->HasImage(), "the first file's page does not stand for the second");
        QVERIFY(d.PageLabel()->text().isEmpty());
        QVERIFY(asked.endsWith(QStringLiteral("second.tif")));
        QVERIFY(asked.contains(QStringLiteral("first.tif")));

        // DoPreview decides at each showing.
        d.hide();
        d.SetDoPreview(true);
        // The button is raised while the dialog is hidden. Showing again must press it back down,
        // since DoPreview is now true.
        d.PreviewButton()->setChecked(false);
        d.show();
        QVERIFY(d.PreviewButton()->isChecked());
    }

    // The dialog's hints, the player's Pause, and a TIFF preview's progress: a selection made while a
    // large page is read stops that read, and the newer file is shown.
    void previewHintsPauseProgressAndStop() {
        QTemporaryDir dir;
        const QString large = dir.filePath("large.tif");
        const QString small = dir.filePath("small.tif");
        QVERIFY(writeTiff(large, {{formPage(2400, 3200, {0, 0, 80, 80})}}));
        QVERIFY(writeTiff(small, {{formPage(64, 32, {0, 0, 8, 8})}, {formPage(64, 32, {8, 0, 8, 8})}}));
        QVERIFY(writeBytes(dir.filePath("s.wav"), wav()));

        TMMOpenDialog d;
        d.setDirectory(dir.path());
        d.show();
        // With no setters called, the buttons carry the default hint texts.
        QCOMPARE(d.PreviewButton()->toolTip(), QStringLiteral("Enable/Disable preview of selected file"));
        const char *hints[] = {"First Tif Page", "Prior Tif Page", "Next Tif Page", "Last Tif Page"};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(d.PageButton(i)->toolTip(), QLatin1String(hints[i]));

        d.DoSelectionChange(dir.filePath("s.wav"));
        auto *pause = d.findChild<QToolButton *>(QStringLiteral("PauseButton"));
        QVERIFY(pause);
        d.MediaPreview()->Play();
        pause->click();
        QVERIFY(!d.MediaPreview()->Playing());
        // Pause must keep the clip open, unlike a new selection, which closes it.
        QVERIFY(d.MediaPreview()->MediaOpen()); // paused, not closed

        QList<int> steps;
        // Records every value the bar takes, to prove a TIFF preview reports progress too, not
        // only clips.
        connect(d.Progress(), &QProgressBar::valueChanged, &d, [&](int v) { steps << v; });
        d.DoSelectionChange(small);
        QVERIFY(!steps.isEmpty()); // a TIFF preview shows its progress too
        bool arrived = false;
        // This zero-delay timer can fire only while events are delivered. The test requires it to
        // fire before DoSelectionChange(large) returns. Its selection of the small file, made
        // during the large read, must end as the previewed file with both of its pages.
        QTimer::singleShot(0, &d, [&] {
            arrived = true;
            d.DoSelectionChange(small);
        });
        d.DoSelectionChange(large);
        QVERIFY(arrived);
        QCOMPARE(d.PreviewedFile(), small);
        QCOMPARE(d.TiffPreview()->TiffPageCount(), 2);
    }

    void toolbarOpenAndSave() {
        QTemporaryDir dir;
        const QString three = dir.filePath("three.tif");
        QVERIFY(writeTiff(three, {{formPage(64, 32, {0, 0, 8, 8})},
                                  {formPage(64, 32, {8, 0, 8, 8})},
                                  {formPage(64, 32, {16, 0, 8, 8})}}));
        QImage red(8, 4, QImage::Format_RGB888);
        red.fill(Qt::red);
        const QString png = dir.filePath("p.png");
        QVERIFY(red.save(png));

        VisDocumentImage viewer;
        TVisDocImageToolbar bar;
        bar.SetDocumentImage(&viewer);
        // The buttons' runners are those of this program; the dialog itself is answered here.
        QString answer;
        int answerPage = 0;
        // The toolbar's open runner is replaced by one that builds a real dialog but answers it at
        // once. The page it returns is the dialog's kept page after the preview has clamped it.
        bar.MMOpenDialog = [&](QWidget *owner, QString &file, int &page) {
            TMMOpenDialog d(owner);
            d.SetTiffSelectedPage(answerPage);
            d.DoSelectionChange(answer);
            file = answer;
            page = d.TiffSelectedPage();
            return true;
        };
        bar.MMSaveDialog = [&](QWidget *, QString &file) {
            file = dir.filePath("saved.tif");
            return true;
        };
        TVisTbBtns shown;
        shown.set(ibdocOpen);
        shown.set(ibdocSave);
        bar.SetVisibleButtons(shown);

        answer = three;
        // Page 7 of a three-page file comes back as 2, the last page, and the viewer opens that
        // page.
        answerPage = 7;
        bar.Button(ibdocOpen)->click();
        QCOMPARE(viewer.FileName(), three);
        QCOMPARE(viewer.TiffPage(), 2);
        // The form pages load as 1-bit images.
        QCOMPARE(viewer.ImageBitCount(), 1);

        answer = png;
        bar.Button(ibdocOpen)->click();
        QCOMPARE(viewer.FileName(), png);
        QVERIFY(viewer.HasImage());

        // The red picture is saved red, and saving again replaces the file instead of adding a page.
        bar.Button(ibdocSave)->click();
        // Saving twice to the same name: the page count of 1 below shows the second save replaced
        // the file instead of adding a page.
        bar.Button(ibdocSave)->click();
        TTiffInfo info;
        QVERIFY(DllGetInfo(dir.filePath("saved.tif"), 0, info));
        QCOMPARE(info.bitsPerPixel, 24);
        QCOMPARE(info.pages, 1);
    }
};

// QTEST_MAIN supplies main() with an application object. The .moc include is needed because the
// Q_OBJECT test class is declared in this .cpp.
QTEST_MAIN(TMMOpenDialogTest)
#include "TMMOpenDialogTest.moc"
