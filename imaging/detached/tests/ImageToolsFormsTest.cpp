// Forms made by other programs (ImageMagick and tiffcp, run here), worked on with the detached
// window's image tools as the user clicks them and saved over the file on show: each page stays
// the kind of page it was (depth, compression and its options, how its values read, resolution),
// and the file keeps its other pages, their order, their pixels and their marks; a BigTIFF stays
// one. A picture with transparency is shown on white. Files are read back with libtiff, not with
// the program's own reader.
#include "common/LocalPath.h"
#include "imaging/core/DLL96V1.h"
#include "imaging/detached/TDetachedImageForm.h"
#include "imaging/detached/tests/DetachedFixtures.h"
#include "imaging/docview/VisDocumentImage.h"
#include "platform/imageio/Annotations.h"
#include "platform/imageio/tests/TestSupport.h"
#include "testsupport/UserDriver.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace orva::imaging;
using namespace orva::imaging::test;
using orva::imageio::test::run;

namespace {

// A page's form and size as libtiff reads them.
struct StoredPage {
    std::uint16_t compression = 0;
    std::uint16_t photometric = 0;
    std::uint16_t bitsPerSample = 0;
    std::uint16_t samples = 0;
    std::uint32_t group3Options = 0;
    float xDpi = 0;
    float yDpi = 0;
    std::uint64_t dataBytes = 0; // its strips or tiles
    bool bigTiff = false;
};

StoredPage storedPage(const QString &file, int page) {
    StoredPage p;
    TIFF *t = TIFFOpen(QFile::encodeName(file).constData(), "r");
    if (!t) {
        return p;
    }
    p.bigTiff = TIFFIsBigTIFF(t) != 0;
    if (TIFFSetDirectory(t, static_cast<tdir_t>(page))) {
        TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &p.compression);
        TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &p.photometric);
        TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &p.bitsPerSample);
        TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &p.samples);
        TIFFGetField(t, TIFFTAG_GROUP3OPTIONS, &p.group3Options);
        TIFFGetField(t, TIFFTAG_XRESOLUTION, &p.xDpi);
        TIFFGetField(t, TIFFTAG_YRESOLUTION, &p.yDpi);
        const std::uint32_t n = TIFFIsTiled(t) ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
        std::uint64_t *counts = nullptr;
        if (TIFFGetField(t, TIFFIsTiled(t) ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts) &&
            counts) {
            for (std::uint32_t i = 0; i < n; ++i) {
                p.dataBytes += counts[i];
            }
        }
    }
    TIFFClose(t);
    return p;
}

// The most dark pixels any one row holds away from the page's edges (and its scanner border): a
// straightened form's lines lie within single rows.
int darkestRow(const TiffRaster &r) {
    constexpr std::uint32_t kMargin = 40;
    int most = 0;
    for (std::uint32_t y = kMargin; y + kMargin < r.height; ++y) {
        int dark = 0;
        for (std::uint32_t x = kMargin; x + kMargin < r.width; ++x) {
            dark += qGray(r.at(x, y)) < 128 ? 1 : 0;
        }
        most = std::max(most, dark);
    }
    return most;
}

bool sameRaster(const TiffRaster &a, const TiffRaster &b) {
    return a.width == b.width && a.height == b.height && !a.pixels.empty() && a.pixels == b.pixels;
}

// The share of pixels of `after` that differ from `before` seen through `from` (the pixel of
// `before` each one came from); 1 when the sizes do not fit.
template <typename From>
double differing(const TiffRaster &before, const TiffRaster &after, std::uint32_t width, std::uint32_t height,
                 From &&from) {
    if (after.width != width || after.height != height || after.pixels.empty()) {
        return 1;
    }
    std::size_t off = 0;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const auto [bx, by] = from(x, y);
            off += after.at(x, y) != before.at(bx, by) ? 1 : 0;
        }
    }
    return static_cast<double>(off) / (static_cast<double>(width) * height);
}

// Turned a quarter clockwise, as the toolbar's Rotate 90 turns a page.
double turnedClockwise(const TiffRaster &before, const TiffRaster &after) {
    return differing(before, after, before.height, before.width,
                     [&](std::uint32_t x, std::uint32_t y) { return std::pair(y, before.height - 1 - x); });
}

double turnedOver(const TiffRaster &before, const TiffRaster &after) {
    return differing(before, after, before.width, before.height, [&](std::uint32_t x, std::uint32_t y) {
        return std::pair(before.width - 1 - x, before.height - 1 - y);
    });
}

using orva::imageio::anno::Mark;
using orva::imageio::anno::MarkKind;

Mark note(const QString &text) {
    Mark m;
    m.kind = MarkKind::Note;
    m.points = {QPoint(20, 20)};
    m.text = text;
    return m;
}

// The notes of each page of a marks file.
QMap<int, QStringList> notesIn(const QString &file) {
    std::map<int, std::vector<Mark>> pages;
    QMap<int, QStringList> notes;
    if (orva::imageio::anno::readAnnotationFile(file, pages) != orva::imageio::kOk) {
        return notes;
    }
    for (const auto &[page, marks] : pages) {
        for (const Mark &m : marks) {
            notes[page] << m.text;
        }
    }
    return notes;
}

} // namespace

class ImageToolsFormsTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_share;
    FakeHost m_host;
    // Each kind of form as its program made it: the worked-on page first, a G4 page after it.
    QMap<QString, QString> m_forms;
    int m_request = 0;

    QString made(const QString &name) const { return m_dir.filePath(QStringLiteral("made/") + name); }

    // A copy of a form as a request's file on the share; its request number.
    QString onShare(const QString &form, QString *file) {
        const QString request = QStringLiteral("7700%1").arg(++m_request, 4, 10, QLatin1Char('0'));
        *file = m_share + QStringLiteral("7700/") + request + QStringLiteral("~A01.tif");
        QDir().mkpath(QFileInfo(*file).path());
        QFile::remove(*file);
        QFile::copy(form, *file);
        return request;
    }

    void saveAs(UserDriver &user, const QString &file) {
        UserDriver::answerNextBox(QStringLiteral("Save"), [file](QWidget *box) {
            auto *dialog = qobject_cast<QFileDialog *>(box);
            QVERIFY(dialog);
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(file);
            if (QFile::exists(file)) {
                UserDriver::answerNextBox(QStringLiteral("Yes"));
            }
        });
        user.click("SAVE");
    }

private slots:
    void initTestCase() {
        if (!orva::imageio::test::haveImageMagick() ||
            QStandardPaths::findExecutable(QStringLiteral("tiffcp")).isEmpty()) {
            QSKIP("ImageMagick or tiffcp not installed");
        }
        SetPathMapper(LocalPath::toLocalPath);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.filePath("config"));
        m_share = m_dir.filePath("share") + "/";
        m_host.settings.ImageSources = {m_share};
        m_host.settings.SubDirectoryMask = "****....";
        m_host.tools = true;
        QDir().mkpath(made(QString()));
        bool ok = false;
        // A scanned form: text lines slightly askew, inside a dark scanner border.
        QStringList draw = {"-size", "360x440", "xc:white", "-fill", "black"};
        for (int i = 0; i < 12; ++i) {
            draw << "-draw"
                 << QStringLiteral("rectangle 30,%1 %2,%3")
                        .arg(40 + 30 * i)
                        .arg(200 + 10 * i)
                        .arg(46 + 30 * i);
        }
        draw << "-background"
             << "white"
             << "-rotate"
             << "2.5"
             << "+repage"
             << "-bordercolor"
             << "black"
             << "-border"
             << "10"
             << "-threshold"
             << "50%"
             << "-type"
             << "bilevel" << made("scan.png");
        run("convert", draw, &ok);
        QVERIFY(ok);
        run("convert",
            {"-size", "300x200", "xc:white", "-fill", "black", "-draw", "circle 150,100 150,160", "-type",
             "bilevel", "-compress", "group4", made("other.tif")},
            &ok);
        QVERIFY(ok);
        run("convert", {made("scan.png"), "-type", "bilevel", "-compress", "group4", made("g4.tif")}, &ok);
        QVERIFY(ok);
        run("tiffcp", {"-c", "g3:2d", made("g4.tif"), made("g32d.tif")}, &ok);
        QVERIFY(ok);
        run("tiffcp", {"-t", "-w", "64", "-l", "64", "-c", "g4", made("g4.tif"), made("tiled.tif")}, &ok);
        QVERIFY(ok);
        run("convert",
            {made("scan.png"), "-colorspace", "Gray", "-blur", "0x0.7", "-depth", "16", "-compress", "lzw",
             made("gray16.tif")},
            &ok);
        QVERIFY(ok);
        run("convert",
            {made("scan.png"), "-type", "bilevel", "-units", "PixelsPerInch", "-density", "204x196",
             "-compress", "fax", made("fax.tif")},
            &ok);
        QVERIFY(ok);
        for (const char *name : {"g4", "g32d", "tiled", "gray16", "fax"}) {
            const QString kind = QString::fromLatin1(name);
            const QString form = made(kind + QStringLiteral("-form.tif"));
            run("tiffcp", {made(kind + ".tif"), made("other.tif"), form}, &ok);
            QVERIFY2(ok, qPrintable(kind));
            m_forms[kind] = form;
        }
        m_forms[QStringLiteral("bigtiff")] = made("big-form.tif");
        run("tiffcp", {"-8", m_forms.value(QStringLiteral("g4")), made("big-form.tif")}, &ok);
        QVERIFY(ok);
    }

    void eachToolThenSaveKeepsTheForm_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("tool");
        for (const char *kind : {"g4", "g32d", "tiled", "gray16", "fax", "bigtiff"}) {
            for (const char *tool : {"ROTATE90", "ROTATE180", "DESKEW", "REMOVEBORDER"}) {
                QTest::addRow("%s %s", kind, tool) << QString::fromLatin1(kind) << QString::fromLatin1(tool);
            }
        }
    }

    void eachToolThenSaveKeepsTheForm() {
        QFETCH(QString, kind);
        QFETCH(QString, tool);
        QString file;
        const QString request = onShare(m_forms.value(kind), &file);
        const QString marks = file + QStringLiteral(".ant");
        {
            QFile f(marks);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(orva::imageio::anno::annotationFileText({{0, {note("first")}}, {1, {note("second")}}}));
        }
        const StoredPage before = storedPage(file, 0);
        const TiffRaster pageBefore = tiffRaster(file, 0);
        const TiffRaster otherBefore = tiffRaster(file, 1);
        QVERIFY(!pageBefore.pixels.empty() && !otherBefore.pixels.empty());
        {
            TDetachedImageForm f(m_host);
            f.resize(1400, 500);
            UserDriver user(&f);
            f.LoadRequestImages(request.toLatin1());
            VisDocumentImage *v = f.VisDocumentImage1();
            QCOMPARE(v->TiffPageCount(), 2);
            QCOMPARE(v->AnnotationCount(), 1);
            user.click(qPrintable(tool));
            saveAs(user, file);
            QVERIFY2(UserDriver::lastBoxText().contains("replace", Qt::CaseInsensitive),
                     qPrintable(UserDriver::lastBoxText()));
            QVERIFY2(m_host.messages.shown.isEmpty(), qPrintable(m_host.messages.shown.join('\n')));
            // The window is still on the first of the two pages, its note with it.
            QCOMPARE(v->TiffPageCount(), 2);
            QCOMPARE(v->TiffPage(), 0);
            QCOMPARE(v->AnnotationCount(), 1);
        }

        QCOMPARE(tiffPages(file), 2);
        const StoredPage after = storedPage(file, 0);
        const TiffRaster pageAfter = tiffRaster(file, 0);
        QVERIFY(!pageAfter.pixels.empty());
        QCOMPARE(after.compression, before.compression);
        QCOMPARE(after.photometric, before.photometric);
        QCOMPARE(after.bitsPerSample, before.bitsPerSample);
        QCOMPARE(after.samples, before.samples);
        QCOMPARE(after.bigTiff, before.bigTiff);
        QCOMPARE(after.group3Options & GROUP3OPT_2DENCODING, before.group3Options & GROUP3OPT_2DENCODING);
        // A turned or straightened gray page has new gray levels along its edges: three times then.
        QVERIFY2(
            after.dataBytes <= (kind == QLatin1String("gray16") ? 3 : 2) * before.dataBytes,
            qPrintable(QStringLiteral("%1 bytes, before %2").arg(after.dataBytes).arg(before.dataBytes)));
        // The stored resolution comes back as it was (a quarter turn swaps the two).
        const bool quarter = tool == QLatin1String("ROTATE90");
        QCOMPARE(after.xDpi, quarter ? before.yDpi : before.xDpi);
        QCOMPARE(after.yDpi, quarter ? before.xDpi : before.yDpi);

        // Pixel for pixel, the fax page too (shown with square pixels, its rows stretched).
        if (tool == QLatin1String("ROTATE90")) {
            QCOMPARE(turnedClockwise(pageBefore, pageAfter), 0.0);
        } else if (tool == QLatin1String("ROTATE180")) {
            QCOMPARE(turnedOver(pageBefore, pageAfter), 0.0);
        } else if (tool == QLatin1String("DESKEW")) {
            QVERIFY2(
                darkestRow(pageAfter) > 3 * darkestRow(pageBefore) / 2,
                qPrintable(
                    QStringLiteral("%1 against %2").arg(darkestRow(pageAfter)).arg(darkestRow(pageBefore))));
        } else {
            QVERIFY(pageAfter.width <= pageBefore.width - 16 && pageAfter.height <= pageBefore.height - 16);
            QVERIFY(qGray(pageAfter.at(5, 5)) > 128);
        }

        // The other page, untouched; every page's note where it was.
        QVERIFY(sameRaster(tiffRaster(file, 1), otherBefore));
        QCOMPARE(storedPage(file, 1).compression, std::uint16_t(COMPRESSION_CCITTFAX4));
        const QMap<int, QStringList> notes = notesIn(marks);
        QCOMPARE(notes.value(0), QStringList{"first"});
        QCOMPARE(notes.value(1), QStringList{"second"});
    }

    // An RGB picture with an alpha, as ImageMagick writes it, is shown as it looks on white.
    void aPictureWithTransparencyIsShown() {
        QString file;
        const QString request = onShare(made("other.tif"), &file);
        bool ok = false;
        run("convert", {"-size", "60x40", "xc:rgba(255,0,0,0.5)", "-depth", "8", file}, &ok);
        QVERIFY(ok);
        TDetachedImageForm f(m_host);
        UserDriver user(&f);
        m_host.messages.shown.clear();
        f.LoadRequestImages(request.toLatin1());
        const VisDocumentImage *v = f.VisDocumentImage1();
        QVERIFY(v->HasImage());
        QCOMPARE(v->ImageWidth(), 60);
        const QRgb shown = orva::imageio::dibPixel(*v->Image().Dib(), 30, 20);
        QCOMPARE(qRed(shown), 255);
        QVERIFY2(std::abs(qGreen(shown) - 127) <= 1 && std::abs(qBlue(shown) - 127) <= 1,
                 qPrintable(QString::number(shown, 16)));
        QVERIFY(m_host.messages.shown.isEmpty());
    }

    // Saved to another file, the page turned goes there alone, still the 1-bit G4 page it was; the
    // file on show is left as it was.
    void savingElsewhereWritesTheShownPageInItsForm() {
        QString file;
        const QString request = onShare(m_forms.value(QStringLiteral("g4")), &file);
        QFile shown(file);
        QVERIFY(shown.open(QIODevice::ReadOnly));
        const QByteArray bytes = shown.readAll();
        shown.close();
        const TiffRaster pageBefore = tiffRaster(file, 0);
        const QString elsewhere = m_dir.filePath("elsewhere.tif");
        TDetachedImageForm f(m_host);
        f.resize(1400, 500);
        UserDriver user(&f);
        f.LoadRequestImages(request.toLatin1());
        user.click("ROTATE90");
        saveAs(user, elsewhere);
        QCOMPARE(tiffPages(elsewhere), 1);
        const StoredPage saved = storedPage(elsewhere, 0);
        QCOMPARE(saved.compression, std::uint16_t(COMPRESSION_CCITTFAX4));
        QCOMPARE(saved.bitsPerSample * saved.samples, 1);
        QVERIFY(saved.dataBytes <= 2 * storedPage(file, 0).dataBytes);
        QCOMPARE(turnedClockwise(pageBefore, tiffRaster(elsewhere, 0)), 0.0);
        QVERIFY(shown.open(QIODevice::ReadOnly));
        QCOMPARE(shown.readAll(), bytes);
    }
};

QTEST_MAIN(ImageToolsFormsTest)
#include "ImageToolsFormsTest.moc"
