// TIFF files that other programs make (ImageMagick and tiffcp, run here): read at their own depth
// (tiles, 16-bit gray, an alpha laid on white, BigTIFF), named by their compression, and written
// back in their own form when a page is replaced (Group 3 options, 16-bit gray, palettes,
// black-is-zero fax pages, fax resolutions, BigTIFF), the other pages untouched.
#include "platform/imageio/DibReduce.h"
#include "platform/imageio/ImageIoLibrary.h"
#include "platform/imageio/tests/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <tiffio.h>

using namespace orva::imageio;
using namespace orva::imageio::test;

namespace {

class ForeignTiff : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveImageMagick() || QStandardPaths::findExecutable(QStringLiteral("tiffcp")).isEmpty())
            GTEST_SKIP() << "ImageMagick or tiffcp not installed";
        // A scanned form's worth of structure: lines, a disc, a gradient bar.
        bool ok = false;
        run("convert",
            {"-size", "97x61", "xc:white", "-fill", "black", "-draw", "rectangle 5,5 90,8", "-draw",
             "circle 40,35 40,50", "-fill", "gray50", "-draw", "rectangle 60,20 90,55", made("form.png")},
            &ok);
        ASSERT_TRUE(ok);
        run("convert", {made("form.png"), "-type", "bilevel", "-compress", "group4", made("g4.tif")}, &ok);
        ASSERT_TRUE(ok);
    }

    QString made(const QString &name) const { return m_dir.filePath(name); }

    // Runs a tool that makes `file`; the file's name.
    QString make(const QString &program, const QStringList &args) {
        bool ok = false;
        run(program, args, &ok);
        EXPECT_TRUE(ok) << program.toStdString() << " " << args.join(' ').toStdString();
        return args.last();
    }

    static DibBlock read(const QString &file, int page = 0) {
        DibBlock dib;
        EXPECT_EQ(lib::readtiffiledib(file, 0, 0, page, dib), kOk) << file.toStdString();
        return dib;
    }

    QTemporaryDir m_dir;
};

// A page's stored fields, as libtiff reads them.
struct Stored {
    std::uint16_t compression = 0, photometric = 0, bitsPerSample = 0, samples = 0, predictor = 1;
    std::uint32_t group3 = 0;
    float xDpi = 0, yDpi = 0;
    bool bigTiff = false;
};

Stored stored(const QString &file, int page) {
    Stored s;
    TIFF *t = TIFFOpen(QFile::encodeName(file).constData(), "r");
    if (!t)
        return s;
    if (TIFFSetDirectory(t, static_cast<tdir_t>(page))) {
        TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &s.compression);
        TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &s.photometric);
        TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &s.bitsPerSample);
        TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &s.samples);
        if (s.compression == COMPRESSION_LZW || s.compression == COMPRESSION_ADOBE_DEFLATE)
            TIFFGetFieldDefaulted(t, TIFFTAG_PREDICTOR, &s.predictor);
        TIFFGetField(t, TIFFTAG_GROUP3OPTIONS, &s.group3);
        TIFFGetField(t, TIFFTAG_XRESOLUTION, &s.xDpi);
        TIFFGetField(t, TIFFTAG_YRESOLUTION, &s.yDpi);
        s.bigTiff = TIFFIsBigTIFF(t) != 0;
    }
    TIFFClose(t);
    return s;
}

Bytes bytesOf(const QString &file) {
    Bytes b;
    lib::readWholeFile(file, b);
    return b;
}

} // namespace

// Tiled bilevel, gray and palette pages and 16-bit gray pages are held at their own depth (16-bit
// gray at 8), not at 24 bits, with the pixels ImageMagick sees.
TEST_F(ForeignTiff, PagesAreHeldAtTheirOwnDepth) {
    const QString gray8 =
        make("convert", {made("form.png"), "-colorspace", "Gray", "-depth", "8", made("gray8.tif")});
    const QString palette =
        make("convert", {made("form.png"), "-fill", "red", "-draw", "rectangle 10,40 30,55", "-type",
                         "Palette", "-depth", "8", made("palette.tif")});
    // A palette page is held at its own 4 or 8 bits.
    const int paletteBits = stored(palette, 0).bitsPerSample;
    ASSERT_TRUE(paletteBits == 4 || paletteBits == 8);
    struct Case {
        QString file;
        int bits;
        int tolerance;
    } cases[] = {
        {make("tiffcp", {"-t", "-w", "16", "-l", "16", "-c", "g4", made("g4.tif"), made("tiled-g4.tif")}), 1,
         0},
        {make("tiffcp", {"-t", "-w", "32", "-l", "16", "-c", "lzw", gray8, made("tiled-gray.tif")}), 8, 0},
        {make("tiffcp", {"-t", "-w", "16", "-l", "32", palette, made("tiled-palette.tif")}), paletteBits, 0},
        {make("convert", {made("form.png"), "-colorspace", "Gray", "-depth", "16", "-compress", "lzw",
                          made("gray16.tif")}),
         8, 1},
        {make("tiffcp", {"-t", "-w", "16", "-l", "16", made("gray16.tif"), made("tiled-gray16.tif")}), 8, 1},
    };
    for (const Case &c : cases) {
        const DibBlock dib = read(c.file);
        EXPECT_EQ(dib.bitCount(), c.bits) << c.file.toStdString();
        EXPECT_LE(maxDifference(dib, imageMagickPixels(c.file)), c.tolerance) << c.file.toStdString();
        EXPECT_GE(maxDifference(dib, imageMagickPixels(c.file)), 0) << c.file.toStdString();
    }
    EXPECT_TRUE(read(made("gray16.tif")).isGrayPalette());
}

// An RGB page with an alpha (ImageMagick's unassociated alpha) is shown as it looks on white.
TEST_F(ForeignTiff, AnAlphaIsLaidOnWhite) {
    const QString rgba =
        make("convert", {"-size", "8x4", "xc:rgba(255,0,0,0.5)", "-depth", "8", made("rgba.tif")});
    ASSERT_EQ(stored(rgba, 0).samples, 4);
    const DibBlock dib = read(rgba);
    ASSERT_EQ(dib.bitCount(), 24);
    const QRgb c = dibPixel(dib, 3, 2);
    EXPECT_EQ(qRed(c), 255);
    EXPECT_NEAR(qGreen(c), 127, 1);
    EXPECT_NEAR(qBlue(c), 127, 1);
}

// Compressions 7 and 8 have their names.
TEST_F(ForeignTiff, CompressionsAreNamed) {
    for (const auto &[compress, name] :
         {std::pair<const char *, const char *>{"jpeg", "JPEG"}, {"zip", "ADOBE_DEFLATE"}}) {
        const QString file = make("convert", {made("form.png"), "-compress", compress,
                                              made(QStringLiteral("%1.tif").arg(compress))});
        lib::FileInfo info;
        ASSERT_EQ(lib::fileinfo(file, info), kOk);
        EXPECT_EQ(info.compressionName, QString::fromLatin1(name));
    }
}

// A page read at 24 bits (as the detached window reads it) and written back over itself is the
// same page: its compression and that compression's options, its depth, how its values read,
// its colours and its stored resolution; the other page stays byte for byte what it was.
TEST_F(ForeignTiff, ReplacedPagesKeepTheirForm) {
    const QString g32d = make("tiffcp", {"-c", "g3:2d", made("g4.tif"), made("g32d.tif")});
    const QString fax = make("convert", {made("form.png"), "-type", "bilevel", "-units", "PixelsPerInch",
                                         "-density", "204x196", "-compress", "fax", made("fax.tif")});
    const QString gray16 = make("convert", {made("form.png"), "-colorspace", "Gray", "-depth", "16",
                                            "-compress", "lzw", made("gray16.tif")});
    const QString palette =
        make("convert", {made("form.png"), "-fill", "red", "-draw", "rectangle 10,40 30,55", "-type",
                         "Palette", "-depth", "8", "-compress", "zip", made("palette.tif")});
    const QString other =
        make("convert", {"-size", "30x20", "xc:white", "-compress", "group4", made("other.tif")});
    // A G4 page that stores black as 0, written with libtiff itself.
    const QString blackIsZero = made("black0.tif");
    {
        const DibBlock g4 = read(made("g4.tif"));
        TIFF *t = TIFFOpen(QFile::encodeName(blackIsZero).constData(), "w");
        ASSERT_TRUE(t);
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(g4.width()));
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(g4.height()));
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        std::vector<std::uint8_t> line(static_cast<std::size_t>(g4.width() + 7) / 8);
        for (int y = 0; y < g4.height(); ++y) {
            for (int x = 0; x < g4.width(); ++x) {
                const bool white = qGray(dibPixel(g4, x, y)) > 128;
                line[x / 8] = static_cast<std::uint8_t>(white ? line[x / 8] | (0x80 >> (x % 8))
                                                              : line[x / 8] & ~(0x80 >> (x % 8)));
            }
            TIFFWriteScanline(t, line.data(), static_cast<std::uint32_t>(y), 0);
        }
        TIFFClose(t);
    }
    for (const QString &page : {g32d, fax, gray16, palette, blackIsZero}) {
        SCOPED_TRACE(page.toStdString());
        const QString file = made("two.tif");
        QFile::remove(file);
        make("tiffcp", {page, other, file});
        const Stored before = stored(file, 0);
        const Bytes otherBefore = bytesOf(other);
        DibBlock shown = read(file);
        ASSERT_TRUE(applyWantedBits(shown, 24, false));
        ASSERT_EQ(lib::writetiffiledibpagereplace(file, kKeepPageForm, 0, shown, 0), kOk);
        const Stored after = stored(file, 0);
        EXPECT_EQ(after.compression, before.compression);
        EXPECT_EQ(after.photometric, before.photometric);
        EXPECT_EQ(after.bitsPerSample, before.bitsPerSample);
        EXPECT_EQ(after.samples, before.samples);
        EXPECT_EQ(after.group3 & GROUP3OPT_2DENCODING, before.group3 & GROUP3OPT_2DENCODING);
        EXPECT_EQ(after.predictor, before.predictor);
        EXPECT_EQ(after.xDpi, before.xDpi);
        EXPECT_EQ(after.yDpi, before.yDpi);
        // 16-bit gray is held at 8 bits: its levels come back to within one of ImageMagick's.
        EXPECT_LE(maxDifference(read(file), imageMagickPixels(page)), page == gray16 ? 1 : 0);
        EXPECT_GE(maxDifference(read(file), imageMagickPixels(page)), 0);
        EXPECT_TRUE(samePixels(read(file, 1), read(other)));
        EXPECT_EQ(bytesOf(other), otherBefore);
    }
}

// A BigTIFF is read like any TIFF, and its pages are changed like any TIFF's: it stays a BigTIFF,
// its other pages as they were.
TEST_F(ForeignTiff, BigTiffIsReadAndEdited) {
    const QString classic = made("classic.tif");
    make("convert", {made("form.png"), "-type", "bilevel", "-compress", "group4", made("p1.tif")});
    make("tiffcp", {made("g4.tif"), made("p1.tif"), made("g4.tif"), classic});
    const QString big = make("tiffcp", {"-8", classic, made("big.tif")});
    ASSERT_TRUE(stored(big, 0).bigTiff);
    lib::FileInfo info;
    ASSERT_EQ(lib::fileinfo(big, info), kOk);
    EXPECT_EQ(info.type, QStringLiteral("TIFF"));
    EXPECT_EQ(info.compressionName, QStringLiteral("FAXCCITT4"));
    TiffPageInfo pages;
    ASSERT_EQ(lib::getinfo(big, 0, pages), 0);
    EXPECT_EQ(pages.pages, 3);
    for (int p = 0; p < 3; ++p)
        EXPECT_TRUE(samePixels(read(big, p), read(classic, p))) << p;

    const DibBlock turned = patternDib(61, 17, 1);
    ASSERT_EQ(lib::writetiffiledibpagereplace(big, kKeepPageForm, 1, turned, 0), kOk);
    ASSERT_EQ(lib::writetag(big, 0, 274, 1), kOk);
    ASSERT_EQ(lib::writetiffiledibpage(big, TiffFax4, 3, turned, 0), kOk);
    ASSERT_EQ(lib::deletepage(big, 2), kOk);
    ASSERT_EQ(lib::packtiff(big), kOk);
    EXPECT_TRUE(stored(big, 0).bigTiff);
    ASSERT_EQ(lib::getinfo(big, 0, pages), 0);
    EXPECT_EQ(pages.pages, 3);
    EXPECT_TRUE(samePixels(read(big, 0), read(classic, 0)));
    EXPECT_TRUE(samePixels(read(big, 1), turned));
    EXPECT_TRUE(samePixels(read(big, 2), turned));
    EXPECT_EQ(stored(big, 1).compression, COMPRESSION_CCITTFAX4);
    EXPECT_EQ(maxDifference(read(big, 1), imageMagickPixels(big, 1)), 0);
    std::vector<TiffTagValue> tags;
    EXPECT_EQ(tiffListTags(bytesOf(big), 0, tags), kOk);
    EXPECT_FALSE(tags.empty());
}

// Every page of a file that other programs made, read alone from the file kept open, is the page
// the whole file gives: the same pixels, information and tags (only where the pixel data lies
// differs), whatever the byte order, format, strips or tiles. A file written again while it is
// open is read as it is now.
TEST_F(ForeignTiff, APageReadAloneIsThePageOfTheFile) {
    const QString gray8 =
        make("convert", {made("form.png"), "-colorspace", "Gray", "-depth", "8", made("gray8.tif")});
    const QString rgb = make("convert", {made("form.png"), "-compress", "lzw", made("rgb.tif")});
    const QString strips = make("tiffcp", {"-r", "4", "-c", "lzw:2", gray8, made("strips.tif")});
    const QString tiled =
        make("tiffcp", {"-t", "-w", "16", "-l", "16", "-c", "g4", made("g4.tif"), made("tiled.tif")});
    const QString mixed = make("tiffcp", {made("g4.tif"), strips, tiled, rgb, made("mixed.tif")});
    const QString bigEndian = make("tiffcp", {"-B", mixed, made("big-endian.tif")});
    const QString bigTiff = make("tiffcp", {"-8", mixed, made("bigtiff.tif")});
    const auto tagsOf = [](const QString &file, int page) {
        std::vector<TiffTagValue> tags;
        EXPECT_EQ(lib::returntags(file, page,
                                  [&](const TiffTagValue &t) {
                                      if (t.tag != 273 && t.tag != 324)
                                          tags.push_back(t);
                                      return true;
                                  }),
                  kOk);
        return tags;
    };
    for (const QString &file : {mixed, bigEndian, bigTiff}) {
        SCOPED_TRACE(file.toStdString());
        lib::TiffPageFile open(file);
        for (int page = 0; page < 4; ++page) {
            SCOPED_TRACE(page);
            lib::PageRead alone;
            ASSERT_EQ(open.read(page, alone), kOk);
            EXPECT_EQ(alone.pageCount, 4);
            EXPECT_EQ(alone.fileSize, QFileInfo(file).size());
            EXPECT_LT(alone.alone->size(), static_cast<std::size_t>(alone.fileSize));
            TiffPageInfo whole, ahead;
            ASSERT_EQ(lib::getinfo(file, page, whole), 0);
            const DibBlock wholePage = read(file, page);
            const std::vector<TiffTagValue> wholeTags = tagsOf(file, page);
            const lib::PageAhead scope(file, alone);
            ASSERT_EQ(lib::getinfo(file, page, ahead), 0);
            EXPECT_EQ(ahead.pages, whole.pages);
            EXPECT_EQ(ahead.bitsPerPixel, whole.bitsPerPixel);
            EXPECT_EQ(ahead.compression, whole.compression);
            EXPECT_TRUE(samePixels(read(file, page), wholePage));
            const std::vector<TiffTagValue> aheadTags = tagsOf(file, page);
            ASSERT_EQ(aheadTags.size(), wholeTags.size());
            for (std::size_t i = 0; i < aheadTags.size(); ++i) {
                EXPECT_EQ(aheadTags[i].tag, wholeTags[i].tag);
                EXPECT_EQ(aheadTags[i].type, wholeTags[i].type);
                EXPECT_EQ(aheadTags[i].count, wholeTags[i].count);
                EXPECT_EQ(aheadTags[i].number, wholeTags[i].number) << aheadTags[i].tag;
                EXPECT_EQ(aheadTags[i].text, wholeTags[i].text);
            }
        }
        lib::PageRead none;
        EXPECT_EQ(open.read(4, none), ErrPage);
    }

    // Another program writes the file again while it is open: the pages are the new file's.
    const QString shown = made("shown.tif");
    QFile::copy(mixed, shown);
    lib::TiffPageFile open(shown);
    lib::PageRead before;
    ASSERT_EQ(open.read(3, before), kOk);
    QFile::remove(shown);
    make("tiffcp", {rgb, made("g4.tif"), shown});
    lib::PageRead after;
    ASSERT_EQ(open.read(1, after), kOk);
    EXPECT_EQ(after.pageCount, 2);
    {
        const lib::PageAhead scope(shown, after);
        EXPECT_TRUE(samePixels(read(shown, 1), read(made("g4.tif"))));
    }
    EXPECT_EQ(open.read(3, after), ErrPage);

    // What is no TIFF is not read alone: the caller reads the whole file and says why.
    lib::TiffPageFile png(made("form.png"));
    EXPECT_NE(png.read(0, after), kOk);
    lib::TiffPageFile missing(made("missing.tif"));
    EXPECT_NE(missing.read(0, after), kOk);
}
