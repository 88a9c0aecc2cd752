// TIFF round trips at every depth and compression, page edits that keep the other pages intact,
// atomic replacement of the file, memory TIFFs, and tags typed by their TIFF field type.
#include "platform/imageio/ImageIoLibrary.h"
#include "platform/imageio/tests/TestSupport.h"
#include "platform/imageio/tests/TiffMetadataFixture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

using namespace orva::imageio;
using namespace orva::imageio::test;

namespace {

// Reads a whole file into a byte vector so a test can compare its exact contents before and after
// an operation that must leave it untouched.
Bytes fileBytes(const QString &path) {
    Bytes b;
    lib::readWholeFile(path, b);
    return b;
}

// A failed read is recorded as a non-fatal failure labelled with the page index, and the block is
// still returned, so the caller's own pixel checks run and report too.
DibBlock readPage(const QString &path, int page) {
    DibBlock d;
    EXPECT_EQ(lib::readtiffiledib(path, 0, 0, page, d), kOk) << page;
    return d;
}

} // namespace

// Each depth is tried with each compression code: combinations that tiffCompressionValid rejects
// must fail with ErrCompression and create no file, and the rest must read back at the same depth,
// with identical pixels, the same compression and one page. At 61 pixels a row is 7.625 bytes at 1
// bit and 30.5 bytes at 4 bits, so rows never end on a byte boundary.
TEST(TiffRoundTrip, EveryDepthWithEveryCompressionValidForIt) {
    QTemporaryDir dir;
    const std::uint16_t all[] = {TiffNone, TiffCcittRle, TiffFax3, TiffFax4, TiffLzw, TiffPackBits};
    for (int bits : {1, 4, 8, 24}) {
        const DibBlock source = patternDib(61, 17, bits);
        for (std::uint16_t comp : all) {
            const QString path = dir.filePath(QStringLiteral("rt-%1-%2.tif").arg(bits).arg(comp));
            // The third argument 0 starts a new one-page file; the page tests below pass 1 to
            // append to an existing one.
            const std::int16_t code = lib::writetiffiledib(path, comp, 0, source, 0);
            if (!tiffCompressionValid(comp, bits)) {
                EXPECT_EQ(code, ErrCompression) << bits << "/" << comp;
                EXPECT_FALSE(QFile::exists(path));
                continue;
            }
            ASSERT_EQ(code, kOk) << bits << "/" << comp;
            DibBlock back = readPage(path, 0);
            EXPECT_EQ(back.bitCount(), bits) << comp;
            EXPECT_TRUE(samePixels(source, back)) << bits << "/" << comp;
            TiffPageInfo info;
            EXPECT_EQ(lib::getinfo(path, 0, info), 0);
            EXPECT_EQ(info.compression, comp);
            EXPECT_EQ(info.pages, 1);
        }
    }
}

// Three pages differing in size, depth and pattern seed are written with three different
// compressions, so an edit that disturbs a neighbour shows up as a pixel mismatch on that page.
TEST(TiffPages, InsertDeleteReplaceAndPackKeepOtherPagesIdentical) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pages.tif"));
    std::vector<DibBlock> pages;
    pages.push_back(patternDib(40, 30, 1, 1));
    pages.push_back(patternDib(33, 21, 8, 2));
    pages.push_back(patternDib(25, 19, 24, 3));
    ASSERT_EQ(lib::writetiffiledib(path, TiffFax4, 0, pages[0], 0), kOk);
    ASSERT_EQ(lib::writetiffiledib(path, TiffLzw, 1, pages[1], 0), kOk);
    ASSERT_EQ(lib::writetiffiledib(path, TiffPackBits, 1, pages[2], 0), kOk);
    TiffPageInfo info;
    ASSERT_EQ(lib::getinfo(path, 0, info), 0);
    EXPECT_EQ(info.pages, 3);

    // Checks the page count and then each page against the expected list; an ASSERT inside the
    // lambda only leaves the lambda, so later steps still run and the step name tells which edit
    // went wrong.
    auto expectPages = [&](const std::vector<const DibBlock *> &want, const char *step) {
        TiffPageInfo i;
        ASSERT_EQ(lib::getinfo(path, 0, i), 0) << step;
        ASSERT_EQ(i.pages, static_cast<int>(want.size())) << step;
        for (std::size_t p = 0; p < want.size(); ++p)
            EXPECT_TRUE(samePixels(readPage(path, static_cast<int>(p)), *want[p])) << step << " page " << p;
    };

    const DibBlock inserted = patternDib(50, 10, 4, 4);
    // Inserting at index 1 moves the old pages 1 and 2 to indices 2 and 3.
    ASSERT_EQ(lib::writetiffiledibpage(path, TiffNone, 1, inserted, 0), kOk);
    expectPages({&pages[0], &inserted, &pages[1], &pages[2]}, "insert");

    const DibBlock replacement = patternDib(12, 12, 24, 5);
    // Index 2 now holds the old second page, so that is the one replaced, while the inserted page
    // and both ends stay as they were.
    ASSERT_EQ(lib::writetiffiledibpagereplace(path, TiffLzw, 2, replacement, 0), kOk);
    expectPages({&pages[0], &inserted, &replacement, &pages[2]}, "replace");

    ASSERT_EQ(lib::deletepage(path, 0), kOk);
    expectPages({&inserted, &replacement, &pages[2]}, "delete");

    // Packing rewrites the file's layout but must not change the page order or any pixels.
    ASSERT_EQ(lib::packtiff(path), kOk);
    expectPages({&inserted, &replacement, &pages[2]}, "pack");

    // Three pages remain, indices 0 to 2: 7 is out of range, and so is 3, showing that a replace
    // never appends one past the end.
    EXPECT_EQ(lib::deletepage(path, 7), ErrPage);
    EXPECT_EQ(lib::writetiffiledibpagereplace(path, TiffNone, 3, replacement, 0), ErrPage);
}

TEST(TiffPages, BigEndianFilesAreEditedInTheirOwnOrder) {
    if (!haveImageMagick())
        GTEST_SKIP() << "ImageMagick not installed";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mm.tif"));
    bool ok = false;
    // Asks ImageMagick for a gradient stored most-significant-byte first, so the file begins with
    // "MM".
    run(QStringLiteral("convert"),
        {QStringLiteral("-size"), QStringLiteral("20x10"), QStringLiteral("gradient:"),
         QStringLiteral("-define"), QStringLiteral("tiff:endian=msb"), path},
        &ok);
    ASSERT_TRUE(ok);
    const DibBlock first = readPage(path, 0);
    const DibBlock added = patternDib(9, 9, 1);
    // Appending a Fax3 page must keep the file's byte order: the first byte stays 'M', the old
    // page decodes as before, and ImageMagick decodes the new page to the very same pixels.
    ASSERT_EQ(lib::writetiffiledib(path, TiffFax3, 1, added, 0), kOk);
    EXPECT_EQ(fileBytes(path)[0], 'M');
    EXPECT_TRUE(samePixels(readPage(path, 0), first));
    EXPECT_TRUE(samePixels(readPage(path, 1), added));
    EXPECT_EQ(maxDifference(readPage(path, 1), imageMagickPixels(path, 1)), 0);
}

TEST(TiffPages, AKilledWriteLeavesTheOldFileIntact) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("victim.tif"));
    ASSERT_EQ(lib::writetiffiledib(path, TiffNone, 0, patternDib(64, 64, 8), 0), kOk);
    const Bytes before = fileBytes(path);
    // A large uncompressed page takes several chunks to write; the child kills itself after the first.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // 2000 × 1500 pixels at 3 bytes each is 9,000,000 bytes of pixel data, so the progress
        // callback is called many times while the write is under way.
        const DibBlock big = patternDib(2000, 1500, 24);
        // A value strictly between 90 and 100 means the write is well along but not complete; the
        // child kills itself there with no chance to tidy up.
        Progress progress{[](std::int16_t percent, void *) -> std::int16_t {
                              if (percent > 90 && percent < 100)
                                  raise(SIGKILL);
                              return 1;
                          },
                          nullptr};
        lib::writetiffiledib(path, TiffNone, 1, big, 0, progress);
        // Reached only if the kill never happened; _exit ends the child without running
        // destructors or exit handlers, so its copy of the QTemporaryDir does not remove the
        // directory the parent still inspects.
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // An ordinary exit would mean the callback never saw a value in that window, and the checks
    // below would prove nothing.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the write finished before it could be killed";
    // The killed append must leave the original file byte for byte as it was.
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_LE(QDir(dir.path()).entryList(QDir::Files).size(), 2)
        << "at most an abandoned temporary beside it";
}

TEST(TiffPages, StoppedWriteChangesNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stop.tif"));
    ASSERT_EQ(lib::writetiffiledib(path, TiffNone, 0, patternDib(16, 16, 8), 0), kOk);
    const Bytes before = fileBytes(path);
    // A progress callback that returns 0 asks the operation to stop at its first report.
    Progress stop{[](std::int16_t, void *) -> std::int16_t { return 0; }, nullptr};
    // The stopped append must report ErrStopped and leave the one-page file exactly as it was.
    EXPECT_EQ(lib::writetiffiledib(path, TiffLzw, 1, patternDib(16, 16, 24), 0, stop), ErrStopped);
    EXPECT_EQ(fileBytes(path), before);
}

// Each file operation has a twin that works on an in-memory Bytes block; the same write, info,
// read, replace, delete and pack sequence must give the same results there.
TEST(TiffStream, MemoryTwinsMatchTheFileOperations) {
    Bytes block;
    const DibBlock a = patternDib(30, 20, 1, 1);
    const DibBlock b = patternDib(30, 20, 8, 2);
    ASSERT_EQ(lib::writetiffiledibstream(block, TiffFax4, 0, a, 0), kOk);
    ASSERT_EQ(lib::writetiffiledibstream(block, TiffLzw, 1, b, 0), kOk);
    TiffPageInfo info;
    // Info for page 1 reports that page's depth, 8 from b, while pages counts the whole block.
    ASSERT_EQ(lib::getinfostream(block, 1, info), 0);
    EXPECT_EQ(info.pages, 2);
    EXPECT_EQ(info.bitsPerPixel, 8);
    DibBlock page;
    ASSERT_EQ(lib::readtiffiledibstream(block, 0, 0, 1, page), kOk);
    EXPECT_TRUE(samePixels(page, b));
    // Page 0 becomes b, uncompressed, and page 1 (also b) is deleted, so after packing the single
    // page left must match b and asking about page 1 is out of range.
    ASSERT_EQ(lib::writetiffiledibpagereplacestream(block, TiffNone, 0, b, 0), kOk);
    ASSERT_EQ(lib::deletepagestream(block, 1), kOk);
    ASSERT_EQ(lib::packtiffstream(block), kOk);
    ASSERT_EQ(lib::readtiffiledibstream(block, 0, 0, 0, page), kOk);
    EXPECT_TRUE(samePixels(page, b));
    EXPECT_EQ(lib::getinfostream(block, 1, info), ErrPage);
    // One byte cannot hold a TIFF header, so reading any tag from it must fail with a negative
    // code.
    Bytes tiny(1, 'I');
    TiffTagValue v;
    EXPECT_LT(lib::readtagstream(tiny, 0, 256, v), 0);
}

TEST(TiffTags, TypedByFieldTypeNotByLength) {
    Bytes block;
    DibBlock d = patternDib(10, 10, 1);
    // 7874 pixels per metre × 0.0254 is about 199.99, which must read back as 200 from the
    // resolution tag.
    d.setResolution(7874, 7874); // 200 dpi
    ASSERT_EQ(lib::writetiffiledibstream(block, TiffFax4, 0, d, 0), kOk);
    struct Case {
        std::uint16_t tag;
        TiffTagKind kind;
        std::int32_t number;
    } cases[] = {
        {256, TiffTagKind::Number, 10}, {282, TiffTagKind::Number, 200}, {259, TiffTagKind::Number, 4}};
    // Each tag must come back as a number: width 10, resolution 200, and compression 4 for the
    // Fax4 page.
    for (const auto &c : cases) {
        TiffTagValue v;
        ASSERT_EQ(lib::readtagstream(block, 0, c.tag, v), kOk) << c.tag;
        EXPECT_EQ(v.kind, c.kind) << c.tag;
        EXPECT_EQ(v.number, c.number) << c.tag;
    }
    ASSERT_EQ(lib::writetagstringstream(block, 0, 305, "Abc"), kOk); // shorter than 5 bytes: still text
    ASSERT_EQ(lib::writetagstringstream(block, 0, 270, "A longer description"), kOk);
    ASSERT_EQ(lib::writetagstream(block, 0, 282, 300), kOk);
    TiffTagValue v;
    ASSERT_EQ(lib::readtagstream(block, 0, 305, v), kOk);
    EXPECT_EQ(v.kind, TiffTagKind::Text);
    EXPECT_EQ(v.text, QByteArray("Abc"));
    ASSERT_EQ(lib::readtagstream(block, 0, 282, v), kOk);
    EXPECT_EQ(v.type, 5) << "resolution stays RATIONAL";
    EXPECT_EQ(v.number, 300);
    EXPECT_EQ(lib::writetagstream(block, 0, 273, 5), ErrTag) << "strip offsets are read-only";
    // Tag 999 is not in the directory, so reading it fails with ErrTag rather than yielding an
    // empty value.
    EXPECT_EQ(lib::readtagstream(block, 0, 999, v), ErrTag);
    DibBlock back;
    // After three tag writes the page must still decode to the original pixels, so the edits must
    // not disturb the strip data.
    ASSERT_EQ(lib::readtiffiledibstream(block, 0, 0, 0, back), kOk);
    EXPECT_TRUE(samePixels(back, d)) << "tag edits keep the pixels";
    int seen = 0;
    // The callback returns false on its third call, so the listing ends there with kOk and exactly
    // three tags seen.
    ASSERT_EQ(lib::returntagsstream(block, 0, [&](const TiffTagValue &) { return ++seen < 3; }), kOk);
    EXPECT_EQ(seen, 3) << "the callback stops the listing";
}

TEST(TiffFuzzRegressions, EmptyEntriesAndHugeSampleCounts) {
    // II*, one directory of seven entries: width 1, length 1, 65535 bits and samples, one strip,
    // and an ASCII tag with no value at all.
    Bytes f = {'I', 'I', 42, 0, 8, 0, 0, 0, 7, 0};
    // Appends one 12-byte little-endian directory entry: tag, field type, count, then the value or
    // offset.
    auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
        const std::size_t at = f.size();
        f.resize(at + 12);
        writeLe16(f.data() + at, tag);
        writeLe16(f.data() + at + 2, type);
        writeLe32(f.data() + at + 4, count);
        writeLe32(f.data() + at + 8, value);
    };
    entry(256, 4, 1, 1);
    entry(257, 4, 1, 1);
    // 65535 bits per sample and 65535 samples per pixel multiply to 4,294,836,225, which exceeds
    // INT_MAX.
    entry(258, 3, 1, 65535);
    entry(273, 4, 1, 100);
    entry(277, 3, 1, 65535);
    entry(279, 4, 1, 1);
    // An ASCII tag with a count of 0 has no value bytes, not even a terminating NUL.
    entry(305, 2, 0, 0);
    // Four zero bytes end the directory with a next-page offset of 0.
    f.resize(f.size() + 4, 0);
    // Header 8, count 2, seven entries 84 and next offset 4 make 98 bytes; growing to 101 puts the
    // one-byte strip at offset 100 inside the buffer.
    f.resize(101, 0);
    TiffPageInfo info;
    // The info call may accept or refuse this page; if it accepts, the depth it reports must be
    // positive.
    const std::int16_t code = tiffInfo(f.data(), f.size(), 0, info);
    if (code == kOk) {
        EXPECT_GT(info.bitsPerPixel, 0);
    }
    DibBlock dib;
    // Decoding must fail with a negative code, yet packing must still succeed and keep the single
    // page.
    EXPECT_LT(decodeTiff(f.data(), f.size(), 0, dib), 0);
    ASSERT_EQ(tiffPack(f), kOk);
    EXPECT_EQ(tiffPageCount(f), 1);
}

// A page whose PhotometricInterpretation is one BYTE, replaced in its own form: the old page's
// tags are looked at by their own type's size.
TEST(TiffFuzzRegressions, ATagOfAnotherTypeThanUsual) {
    // Eight entries: the directory runs from 8 to 8 + 2 + 96 + 4 = 110.
    Bytes f = {'I', 'I', 42, 0, 8, 0, 0, 0, 8, 0};
    auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
        const std::size_t at = f.size();
        f.resize(at + 12);
        writeLe16(f.data() + at, tag);
        writeLe16(f.data() + at + 2, type);
        writeLe32(f.data() + at + 4, 1);
        writeLe32(f.data() + at + 8, value);
    };
    entry(256, 4, 8);
    entry(257, 4, 1);
    entry(258, 3, 8);
    // Type 1 is BYTE, one byte wide where a SHORT takes two; in little-endian order the value 1
    // sits in the entry's first value byte either way.
    entry(262, 1, 1);
    entry(273, 4, 120);
    entry(277, 3, 1);
    entry(278, 4, 1);
    entry(279, 4, 8);
    // The zeros from 106 up to 120 hold the next-page offset and pad up to the strip, which tag
    // 273 places at 120.
    f.resize(120, 0); // no next page
    // Eight bytes of 0x80 fill the single strip: width 8 at 8 bits is one 8-byte row, as tag 279
    // says.
    f.resize(120 + 8, 0x80);
    DibBlock dib;
    ASSERT_EQ(decodeTiff(f.data(), f.size(), 0, dib), kOk);
    // Replacing the page with its own decoded pixels in the old form reads the old entries, the
    // BYTE one included, and must leave a single page.
    EXPECT_EQ(tiffReplacePage(f, 0, dib, kKeepPageForm), kOk);
    EXPECT_EQ(tiffPageCount(f), 1);
}

// Every page and tag edit keeps what the pages point at: Exif, GPS and the reduced copies.
TEST(TiffPointers, EveryEditCarriesExifGpsAndSubImagesOver) {
    QTemporaryDir dir;
    const QString original = dir.filePath(QStringLiteral("form.tif"));
    // Page 0 is the colour JPEG page and page 1 the G4 page, each with its own date taken; the
    // other facts checked below come from writeFormWithMetadata.
    ASSERT_TRUE(
        writeFormWithMetadata(original, {{true, "2026:01:02 03:04:05"}, {false, "2026:02:03 04:05:06"}}));
    const DibBlock added = patternDib(16, 8, 1);
    const DibBlock colour = patternDib(48, 32, 24);
    struct Edit {
        const char *name;
        std::function<std::int16_t(const QString &)> run;
        int formPage; // where the G4 page is afterwards
    } edits[] = {
        {"tag on page 0", [](const QString &f) { return lib::writetagstring(f, 0, 270, "checked"); }, 1},
        {"tag on page 1", [](const QString &f) { return lib::writetag(f, 1, 274, 1); }, 1},
        {"page inserted",
         [&](const QString &f) { return lib::writetiffiledibpage(f, TiffFax4, 1, added, 0); }, 2},
        {"page appended", [&](const QString &f) { return lib::writetiffiledib(f, TiffFax4, 1, added, 0); },
         1},
        {"packed", [](const QString &f) { return lib::packtiff(f); }, 1},
        {"page 0 replaced",
         [&](const QString &f) { return lib::writetiffiledibpagereplace(f, kKeepPageForm, 0, colour, 0); },
         1},
    };
    // Each edit runs on a fresh copy of the same original, so one edit's result never feeds the
    // next.
    for (const Edit &e : edits) {
        const QString file = dir.filePath(QStringLiteral("edit.tif"));
        QFile::remove(file);
        ASSERT_TRUE(QFile::copy(original, file));
        ASSERT_EQ(e.run(file), kOk) << e.name;
        // Page 0 and the G4 page, wherever the edit has put it, must both still be readable with
        // their own metadata.
        const PageFacts first = pageFacts(file, 0);
        const PageFacts last = pageFacts(file, e.formPage);
        ASSERT_TRUE(first.read && last.read) << e.name;
        EXPECT_EQ(first.taken, QByteArray("2026:01:02 03:04:05")) << e.name;
        EXPECT_EQ(first.latitudeRef, QByteArray("N")) << e.name;
        // The reduced copy must match byte for byte, not just in size, so the data the pointer
        // leads to was carried over, not only the pointer.
        EXPECT_EQ(first.reducedCopy, QByteArray("\x0a\x14\x1e\x28\x5a\x14\x1e\x28")) << e.name;
        EXPECT_EQ(first.artist, QByteArray("Reception desk")) << e.name;
        // Even after page 0 is replaced by a colour picture it stays JPEG, because kKeepPageForm
        // keeps the old page's form.
        EXPECT_EQ(first.compression, COMPRESSION_JPEG) << e.name;
        EXPECT_EQ(last.taken, QByteArray("2026:02:03 04:05:06")) << e.name;
        EXPECT_EQ(last.reducedCopy.size(), 8) << e.name;
        EXPECT_EQ(last.compression, COMPRESSION_CCITTFAX4) << e.name;
    }
    // Deleting the colour page leaves the G4 page with all of its own.
    const QString file = dir.filePath(QStringLiteral("deleted.tif"));
    ASSERT_TRUE(QFile::copy(original, file));
    // Once page 0 is gone the former page 1 is read as page 0.
    ASSERT_EQ(lib::deletepage(file, 0), kOk);
    const PageFacts only = pageFacts(file, 0);
    EXPECT_EQ(only.taken, QByteArray("2026:02:03 04:05:06"));
    EXPECT_EQ(only.latitudeRef, QByteArray("N"));
    EXPECT_EQ(only.reducedCopy.size(), 8);
}

// A page replaced in the old page's form: a colour JPEG page stays colour JPEG whatever the
// picture's depth, a G4 page stays a 1-bit G4 page (a colour picture thresholded to it).
TEST(TiffPointers, ReplacingKeepsThePagesForm) {
    QTemporaryDir dir;
    const QString original = dir.filePath(QStringLiteral("form.tif"));
    ASSERT_TRUE(writeFormWithMetadata(original, {{true}, {false}}));
    struct Case {
        int page;
        DibBlock dib;
        std::uint16_t compression;
        int bits;
    } cases[] = {
        {0, patternDib(48, 32, 24), COMPRESSION_JPEG, 24},
        {1, patternDib(64, 40, 1), COMPRESSION_CCITTFAX4, 1},
        {0, patternDib(48, 32, 8), COMPRESSION_JPEG, 24},
        {1, patternDib(64, 40, 24), COMPRESSION_CCITTFAX4, 1},
    };
    // Each case starts from a fresh copy: the 8-bit picture on the JPEG page comes out 24-bit, and
    // the 24-bit picture on the G4 page comes out 1-bit.
    for (const Case &c : cases) {
        const QString file = dir.filePath(QStringLiteral("replaced.tif"));
        QFile::remove(file);
        ASSERT_TRUE(QFile::copy(original, file));
        ASSERT_EQ(lib::writetiffiledibpagereplace(file, kKeepPageForm, c.page, c.dib, 0), kOk);
        const PageFacts f = pageFacts(file, c.page);
        EXPECT_EQ(f.compression, c.compression) << c.page << "/" << c.bits;
        EXPECT_EQ(f.bits, c.bits) << c.page << "/" << c.bits;
        EXPECT_FALSE(f.taken.isEmpty()) << c.page << "/" << c.bits;
        // Pixels are compared only off JPEG and where the depth already matches, here just the
        // 1-bit picture on the G4 page, since JPEG is lossy and thresholding changes pixels.
        if (c.compression != COMPRESSION_JPEG && c.dib.bitCount() == c.bits) {
            EXPECT_TRUE(samePixels(readPage(file, c.page), c.dib)) << c.page << "/" << c.bits;
        }
    }
    // Inserting never means "keep": there is no old page to keep from.
    EXPECT_EQ(lib::writetiffiledibpage(original, kKeepPageForm, 0, patternDib(4, 4, 1), 0), ErrCompression);
}

namespace {

// A one-page TIFF with old-style JPEG pointers: the interchange stream (with or without its
// length), one quantisation table and one DC and one AC Huffman table, each with recognisable bytes.
Bytes oldJpegFile(bool withLength) {
    Bytes f = {'I', 'I', 42, 0, 8, 0, 0, 0};
    struct E {
        std::uint16_t tag, type;
        std::uint32_t count, value;
    };
    // Compression 6 is old-style JPEG; the offsets of the strip (273), the stream (513) and the
    // tables (519, 520, 521) start at 0 and are set below once the directory size is known.
    std::vector<E> entries = {{256, 4, 1, 8}, {257, 4, 1, 8},  {258, 3, 1, 8}, {259, 3, 1, 6},
                              {262, 3, 1, 1}, {273, 4, 1, 0},  {277, 3, 1, 1}, {279, 4, 1, 10},
                              {513, 4, 1, 0}, {514, 4, 1, 40}, {519, 4, 1, 0}, {520, 4, 1, 0},
                              {521, 4, 1, 0}};
    // Index 9 is tag 514, the stream's length, so the file without it has 12 entries.
    if (!withLength)
        entries.erase(entries.begin() + 9);
    // With 13 entries the directory takes 2 + 156 + 4 = 162 bytes and data starts at 170; with 12
    // it takes 150 and data starts at 158.
    const std::size_t ifdBytes = 2 + 12 * entries.size() + 4;
    const std::uint32_t data = static_cast<std::uint32_t>(8 + ifdBytes);
    // Strip 10 bytes, stream 40, quantisation 64, DC 16 + 3, AC 16 + 5.
    const std::uint32_t strip = data, stream = strip + 10, q = stream + 40, dc = q + 64, ac = dc + 19;
    // With the length these offsets come to strip 170, stream 180, quantisation 220, DC 284 and AC
    // 303, in a file of 324 bytes.
    for (E &e : entries) {
        if (e.tag == 273)
            e.value = strip;
        if (e.tag == 513)
            e.value = stream;
        if (e.tag == 519)
            e.value = q;
        if (e.tag == 520)
            e.value = dc;
        if (e.tag == 521)
            e.value = ac;
    }
    f.resize(8 + ifdBytes + 10 + 40 + 64 + 19 + 21, 0);
    writeLe16(f.data() + 8, static_cast<std::uint16_t>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::uint8_t *p = f.data() + 10 + 12 * i;
        writeLe16(p, entries[i].tag);
        writeLe16(p + 2, entries[i].type);
        writeLe32(p + 4, entries[i].count);
        writeLe32(p + 8, entries[i].value);
    }
    // Each data byte gets i*7+3 from its own offset, so the regions' byte patterns differ from one
    // another and a moved copy can be matched to its source.
    for (std::uint32_t i = strip; i < f.size(); ++i)
        f[i] = static_cast<std::uint8_t>(i * 7 + 3);
    // The first 16 bytes of a Huffman table are its code-length counts; all zero but one 3 (DC) or
    // one 5 (AC), they match the 3 or 5 value bytes that follow.
    std::fill(f.begin() + dc, f.begin() + dc + 16, 0);
    f[dc + 2] = 3;
    std::fill(f.begin() + ac, f.begin() + ac + 16, 0);
    f[ac + 4] = 5;
    return f;
}

// The bytes a tag's offset points at, read straight from page 0's directory.
Bytes pointedAt(const Bytes &f, std::uint16_t tag, std::size_t length) {
    // Page 0's directory offset sits at byte 4; after the 2-byte count, each 12-byte entry keeps
    // its offset in its last four bytes.
    const std::uint32_t ifd = readLe32(f.data() + 4);
    const std::uint16_t n = readLe16(f.data() + ifd);
    for (std::uint16_t i = 0; i < n; ++i) {
        const std::uint8_t *e = f.data() + ifd + 2 + 12 * i;
        if (readLe16(e) == tag) {
            const std::uint32_t at = readLe32(e + 8);
            return Bytes(f.begin() + at, f.begin() + at + length);
        }
    }
    // An absent tag gives an empty result, which the caller's size check turns into a failure.
    return {};
}

} // namespace

TEST(TiffPointers, OldJpegStreamsAndTablesMoveWithTheirPage) {
    const Bytes original = oldJpegFile(true);
    Bytes edited = original;
    // Adding a description grows the directory, and the test expects it at a new offset; every
    // region the page points at must keep its contents.
    ASSERT_EQ(tiffWriteTagString(edited, 0, 270, "moved"), kOk);
    EXPECT_NE(readLe32(edited.data() + 4), readLe32(original.data() + 4)) << "the directory moved";
    for (const auto &[tag, length] :
         {std::pair<std::uint16_t, std::size_t>{273, 10}, {513, 40}, {519, 64}, {520, 19}, {521, 21}}) {
        // Each region is taken from the original by the tag's own offset and compared with what
        // the same tag points at in the edited file.
        const Bytes want = pointedAt(original, tag, length);
        ASSERT_EQ(want.size(), length) << tag;
        EXPECT_EQ(pointedAt(edited, tag, length), want) << tag;
    }
    // A stream of unknown length cannot be moved: the edit is refused and the file left as it was.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.tif"));
    const Bytes unknown = oldJpegFile(false);
    // Stores the hand-built bytes as a file so the path-based edit can be tried on them.
    ASSERT_EQ(lib::writeFileAtomic(path, unknown), kOk);
    EXPECT_EQ(lib::writetagstring(path, 0, 270, "x"), ErrUnmovable);
    EXPECT_EQ(fileBytes(path), unknown);
    EXPECT_EQ(lib::writetag(path, 0, 513, 0), ErrTag) << "offsets are never written by hand";
}

TEST(TiffPointers, PageWorkOnAnotherFormatSaysItNeedsATiff) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("form.png"));
    // A real PNG, so each call meets a file that exists but has no TIFF header.
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::white);
    ASSERT_TRUE(picture.save(path, "PNG"));
    const Bytes before = fileBytes(path);
    EXPECT_EQ(lib::deletepage(path, 0), ErrNotTiff);
    EXPECT_EQ(lib::packtiff(path), ErrNotTiff);
    EXPECT_EQ(lib::writetiffiledibpagereplace(path, kKeepPageForm, 0, patternDib(8, 8, 24), 0), ErrNotTiff);
    EXPECT_EQ(lib::writetiffiledib(path, TiffLzw, 1, patternDib(8, 8, 24), 0), ErrNotTiff);
    EXPECT_EQ(lib::writetagstring(path, 0, 270, "x"), ErrNotTiff);
    // None of the refused calls may touch the file, and the error text for ErrNotTiff must name
    // TIFF.
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_TRUE(errorText(ErrNotTiff).contains(QStringLiteral("TIFF")));
}
