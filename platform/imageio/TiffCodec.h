// TIFF on libtiff over memory: page count and attributes, page decoding at the file's own depth,
// and encoding one DIB as a single-page TIFF in a given form and byte order.
#pragma once

#include "platform/imageio/DibBlock.h"
#include "platform/imageio/ImageIoTypes.h"

#include <QRgb>
#include <QVector>

namespace orva::imageio {

enum TiffCompressionCode : std::uint16_t {
    TiffNone = 1,
    TiffCcittRle = 2,
    TiffFax3 = 3,
    TiffFax4 = 4,
    TiffLzw = 5,
    TiffJpeg = 7,
    TiffDeflate = 8,
    TiffPackBits = 32773,
};

// How values of a page read (PhotometricInterpretation); kPhotometricByTable lets the picture's
// colour table decide.
constexpr std::uint16_t kPhotometricMinIsWhite = 0;
constexpr std::uint16_t kPhotometricMinIsBlack = 1;
constexpr std::uint16_t kPhotometricPalette = 3;
constexpr std::uint16_t kPhotometricByTable = 0xFFFF;

// The form a page is written in. A plain compression code is a form too: the picture goes out at
// its own depth, its colour table choosing how the values read. A page's own form (tiffInfo) also
// names the depth it is held at and how its values read, so that a picture written back in it
// (turned, straightened, cut) is the same kind of page again: a 1-bit page is thresholded back to
// 1 bit, a gray page to its gray levels, a palette page to its own colours.
struct TiffForm {
    std::uint16_t compression = TiffNone;
    int bits = 0; // 1, 4, 8 or 24 as held in a DIB; 0: the picture's own
    std::uint16_t photometric = kPhotometricByTable;
    int sampleBits = 0;              // 16 for a gray page of 16-bit samples (held at 8 bits)
    std::uint32_t group3Options = 0; // 2-D coding and byte-aligned lines of Group 3 pages
    std::uint16_t predictor = 1;     // horizontal differencing (2) of LZW and Deflate pages
    QVector<QRgb> colorTable;        // a palette page's colours
    TiffForm() = default;
    // NOLINTNEXTLINE(google-explicit-constructor): a compression code alone is a form
    TiffForm(std::uint16_t code) : compression(code) {}
};

struct TiffPageInfo {
    int pages = 0;
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    std::uint16_t compression = 0;
    double xDpi = 0;
    double yDpi = 0;
    TiffForm form; // the page's own
};

std::int16_t tiffInfo(const std::uint8_t *data, std::size_t size, int page, TiffPageInfo &info);
std::int16_t decodeTiff(const std::uint8_t *data, std::size_t size, int page, DibBlock &out,
                        const Progress &progress = {});
// The kind of file a page is written as, so that it can be linked into an existing file of that
// byte order ("MM" for big-endian) and format (classic TIFF or BigTIFF).
struct TiffFileKind {
    bool bigEndian = false;
    bool bigTiff = false;
};
std::int16_t encodeTiffPage(const DibBlock &dib, const TiffForm &form, TiffFileKind kind, Bytes &out,
                            const Progress &progress = {});
// The picture at the form's depth and colours (a copy when it is there already); null when no
// such picture can be made.
DibBlock dibInForm(const DibBlock &dib, const TiffForm &form);
// The name shown for a compression code ("UNKNOWN" for codes this program does not name).
QString tiffCompressionName(std::uint16_t code);
// Whether this compression may be written at this depth (the fax codes are for 1 bit only, JPEG
// for 8 and 24 bits).
bool tiffCompressionValid(std::uint16_t compression, int bitCount);
// The depth a picture is written at: 16 and 32 bits go out as 24.
int effectiveTiffBits(const DibBlock &dib);

} // namespace orva::imageio
