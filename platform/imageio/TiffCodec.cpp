// TIFF on libtiff over memory: page count and attributes, page decoding at the file's own depth,
// and encoding one DIB as a single-page TIFF with a given compression and byte order.
#include "platform/imageio/TiffCodec.h"

#include "platform/imageio/Codecs.h"
#include "platform/imageio/DibConvert.h"
#include "platform/imageio/DibReduce.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace orva::imageio {

namespace {

// One in-memory stream behind libtiff's client callbacks. When out is set, reads, seeks and size
// all use the growing output buffer, and data and size are ignored. Otherwise they use the
// caller's data. pos is the single cursor that all the callbacks share.
struct MemFile {
    const std::uint8_t *data = nullptr;
    std::size_t size = 0;
    Bytes *out = nullptr;
    std::uint64_t pos = 0;
};

// Copies at most n bytes starting at pos and advances pos by the count copied. A position at or
// past the end reads 0 bytes instead of failing. For example, pos 10 in a 12-byte buffer with n 8
// copies 2 bytes.
tmsize_t memRead(thandle_t h, void *buf, tmsize_t n) {
    auto *f = static_cast<MemFile *>(h);
    const std::size_t len = f->out ? f->out->size() : f->size;
    const std::uint8_t *base = f->out ? f->out->data() : f->data;
    if (n < 0 || f->pos >= len)
        return 0;
    const std::size_t take = std::min<std::uint64_t>(static_cast<std::uint64_t>(n), len - f->pos);
    std::memcpy(buf, base + f->pos, take);
    f->pos += take;
    return static_cast<tmsize_t>(take);
}

// Writes only when there is an output buffer. It refuses with -1 a negative count or one that
// would take the end past the fixed size limit.
tmsize_t memWrite(thandle_t h, void *buf, tmsize_t n) {
    auto *f = static_cast<MemFile *>(h);
    if (!f->out || n < 0 || f->pos + static_cast<std::uint64_t>(n) > 0xFFFFFFF0ull)
        return -1;
    const std::uint64_t end = f->pos + static_cast<std::uint64_t>(n);
    // The buffer grows to the end of this write, which also covers a position that was seeked past
    // the current end.
    if (end > f->out->size())
        f->out->resize(end);
    std::memcpy(f->out->data() + f->pos, buf, static_cast<std::size_t>(n));
    f->pos = end;
    return n;
}

// An unknown whence counts from the start. The result is not clamped, so pos may pass the end;
// memRead then yields 0 bytes, and memWrite extends the buffer to reach it.
toff_t memSeek(thandle_t h, toff_t off, int whence) {
    auto *f = static_cast<MemFile *>(h);
    const std::uint64_t len = f->out ? f->out->size() : f->size;
    std::uint64_t base = whence == SEEK_CUR ? f->pos : whence == SEEK_END ? len : 0;
    f->pos = base + off;
    return f->pos;
}

// Nothing to release: the caller owns both the input bytes and the output buffer.
int memClose(thandle_t) {
    return 0;
}
toff_t memSize(thandle_t h) {
    auto *f = static_cast<MemFile *>(h);
    return f->out ? f->out->size() : f->size;
}
// Returning 0 tells libtiff that the file cannot be mapped, so it reads through memRead.
int memMap(thandle_t, void **, toff_t *) {
    return 0;
}
void memUnmap(thandle_t, void *, toff_t) {}
// Drops libtiff's error and warning messages. A nonzero return keeps them from the global
// handlers, so failures reach callers only as return codes.
int quietHandler(TIFF *, void *, const char *, const char *, va_list) {
    return 1;
}

// Closing on scope exit frees the TIFF on every early return. When writing, the close also flushes
// pending data into the output buffer.
struct TiffCloser {
    void operator()(TIFF *t) const { TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// Caps any single allocation libtiff makes at kMaxDibBytes, so a header that claims a huge strip
// fails instead of allocating. Returns null when libtiff cannot open the stream.
TiffPtr openMem(MemFile &file, const char *mode) {
    TIFFOpenOptions *opts = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, static_cast<tmsize_t>(kMaxDibBytes));
    TIFFOpenOptionsSetErrorHandlerExtR(opts, quietHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, quietHandler, nullptr);
    TIFF *t = TIFFClientOpenExt("memory", mode, &file, memRead, memWrite, memSeek, memClose, memSize, memMap,
                                memUnmap, opts);
    TIFFOpenOptionsFree(opts);
    return TiffPtr(t);
}

std::int16_t openPage(MemFile &file, int page, TiffPtr &tif, int *pages) {
    // Fewer than 8 bytes cannot hold a TIFF header.
    if (!file.data || file.size < 8)
        return ErrTooSmall;
    // Checking the byte-order mark first means non-TIFF data gets ErrUnsupported, not ErrCorrupt.
    // The "m" in the mode turns off memory mapping.
    if (std::memcmp(file.data, "II", 2) != 0 && std::memcmp(file.data, "MM", 2) != 0)
        return ErrUnsupported;
    tif = openMem(file, "rm");
    if (!tif)
        return ErrCorrupt;
    // Pages count from 0, and the directory count is reported even when the requested page is out
    // of range. For example, a 3-page file with page 3 returns ErrPage and sets *pages to 3.
    const int count = TIFFNumberOfDirectories(tif.get());
    if (pages)
        *pages = count;
    if (page < 0 || page >= count || !TIFFSetDirectory(tif.get(), static_cast<tdir_t>(page)))
        return ErrPage;
    return kOk;
}

// Returns 0 in these cases: the tag is missing, the value is not positive (which also rejects
// NaN), the value is above 1e6, or the unit is neither inch nor centimetre. Centimetre values are
// converted, so 100 per cm gives 254 dpi.
double dpiOf(TIFF *tif, ttag_t tag) {
    float v = 0;
    std::uint16_t unit = RESUNIT_INCH;
    if (!TIFFGetField(tif, tag, &v) || !(v > 0) || v > 1e6)
        return 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (unit == RESUNIT_CENTIMETER)
        return v * 2.54;
    return unit == RESUNIT_INCH ? v : 0;
}

} // namespace

// JPEG is accepted only for 8 or 24 bits, and the three fax schemes only for 1 bit. For example,
// Fax4 with 8 bits gives false. Any code not listed is refused.
bool tiffCompressionValid(std::uint16_t compression, int bitCount) {
    switch (compression) {
    case TiffNone:
    case TiffLzw:
    case TiffDeflate:
    case TiffPackBits:
        return true;
    case TiffJpeg:
        return bitCount == 8 || bitCount == 24;
    case TiffCcittRle:
    case TiffFax3:
    case TiffFax4:
        return bitCount == 1;
    default:
        return false;
    }
}

// 16 and 32-bit DIBs are written as 24-bit RGB, and every other depth keeps its own.
int effectiveTiffBits(const DibBlock &dib) {
    return dib.bitCount() == 16 || dib.bitCount() == 32 ? 24 : dib.bitCount();
}

namespace {

// A palette page's colours (1 << bits of them). Some writers store 8-bit values in the 16-bit map.
bool paletteOf(TIFF *t, int bits, QVector<QRgb> &table) {
    std::uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    if (!TIFFGetField(t, TIFFTAG_COLORMAP, &r, &g, &b))
        return false;
    // If every entry of all three maps is below 256, the map is read as 8-bit values as they
    // stand. Otherwise each entry's high byte is kept. So 65535 gives 255, while a map whose
    // largest entry is 200 keeps 200.
    const int n = 1 << bits;
    bool eight = true;
    for (int i = 0; i < n; ++i)
        eight = eight && r[i] < 256 && g[i] < 256 && b[i] < 256;
    table.resize(n);
    for (int i = 0; i < n; ++i)
        table[i] = eight ? qRgb(r[i], g[i], b[i]) : qRgb(r[i] >> 8, g[i] >> 8, b[i] >> 8);
    return true;
}

// The page's fields that decide how it decodes and how it is written back.
struct Layout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t bps = 1;
    std::uint16_t spp = 1;
    std::uint16_t photo = PHOTOMETRIC_MINISWHITE;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t compression = COMPRESSION_NONE;
    bool tiled = false;

    // Width and height stay 0 when their tags are missing, and decodeTiff rejects a page of 0
    // width or height. The other fields take libtiff's defaults.
    explicit Layout(TIFF *t) {
        TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height);
        TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bps);
        TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
        TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
        TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
        // With no photometric tag, three or more samples are read as RGB and fewer as
        // white-is-zero gray.
        if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photo))
            photo = spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE;
        tiled = TIFFIsTiled(t) != 0;
    }
    bool gray() const { return photo == PHOTOMETRIC_MINISWHITE || photo == PHOTOMETRIC_MINISBLACK; }
    // One sample of up to 8 bits: an index into gray levels or the page's colours.
    bool indexed() const { return spp == 1 && bps <= 8 && (gray() || photo == PHOTOMETRIC_PALETTE); }
    // Indexes a DIB holds as they are stored.
    bool asStored() const { return indexed() && (bps == 1 || bps == 4 || bps == 8); }
    // A single 16-bit gray sample; it is held at 8 bits, taken from its high byte.
    bool gray16() const { return spp == 1 && bps == 16 && gray(); }
    // Three or more 8-bit RGB samples. Samples after the third are either an alpha (see alphaOf)
    // or ignored.
    bool rgb() const { return spp >= 3 && bps == 8 && photo == PHOTOMETRIC_RGB; }
};

// Rounds a sample depth up to a DIB depth: 1 stays 1, 2 to 4 give 4, and 5 to 8 give 8.
int heldBits(int sampleBits) {
    return sampleBits <= 1 ? 1 : sampleBits <= 4 ? 4 : 8;
}

// Records what encodeTiffPage needs to write the page back the same way: depth, photometric,
// colours, Group 3 options and predictor. 16-bit gray keeps sampleBits 16 so that writing widens
// it again. Every non-indexed page, CMYK and 16-bit RGB included, becomes 24 bits.
TiffForm pageForm(TIFF *t) {
    const Layout l(t);
    TiffForm f(l.compression);
    if (l.indexed() || l.gray16()) {
        f.bits = l.gray16() ? 8 : heldBits(l.bps);
        f.sampleBits = l.gray16() ? 16 : 0;
        f.photometric = l.photo;
        if (l.photo == PHOTOMETRIC_PALETTE && paletteOf(t, l.bps, f.colorTable))
            f.colorTable.resize(1 << f.bits);
        else if (l.photo == PHOTOMETRIC_PALETTE)
            f.photometric = kPhotometricMinIsBlack; // no colours: read as gray levels
    } else {
        f.bits = 24;
    }
    // Group 3 options are kept only for Group 3 pages. The predictor is kept only for LZW and
    // deflate pages, because they are the only ones that use it.
    if (l.compression == COMPRESSION_CCITTFAX3)
        TIFFGetField(t, TIFFTAG_GROUP3OPTIONS, &f.group3Options);
    if (l.compression == COMPRESSION_LZW || l.compression == COMPRESSION_ADOBE_DEFLATE ||
        l.compression == COMPRESSION_DEFLATE)
        TIFFGetFieldDefaulted(t, TIFFTAG_PREDICTOR, &f.predictor);
    return f;
}

} // namespace

// Reads the page's tags without decoding any pixels. info.pages is set by openPage even when the
// call then fails with ErrPage.
std::int16_t tiffInfo(const std::uint8_t *data, std::size_t size, int page, TiffPageInfo &info) {
    MemFile file{data, size, nullptr, 0};
    TiffPtr tif;
    const std::int16_t code = openPage(file, page, tif, &info.pages);
    if (code != kOk)
        return code;
    const Layout l(tif.get());
    // Values above INT32_MAX are clamped. bitsPerPixel is samples times bits per sample, so 4
    // samples of 8 bits give 32.
    info.width = static_cast<int>(std::min<std::uint32_t>(l.width, INT32_MAX));
    info.height = static_cast<int>(std::min<std::uint32_t>(l.height, INT32_MAX));
    info.bitsPerPixel = static_cast<int>(std::min<std::int64_t>(std::int64_t{l.bps} * l.spp, INT32_MAX));
    info.compression = l.compression;
    info.xDpi = dpiOf(tif.get(), TIFFTAG_XRESOLUTION);
    info.yDpi = dpiOf(tif.get(), TIFFTAG_YRESOLUTION);
    info.form = pageForm(tif.get());
    return kOk;
}

namespace {

// The colour table of a page read as it is stored: gray levels (white first for white-is-zero) or
// the page's own colour map.
std::int16_t readTiffColourTable(TIFF *t, int sampleBits, int bits, std::uint16_t photo, DibBlock &d) {
    // The default table is a black-to-white ramp of the page's sample range; white-is-zero
    // reverses it so that index 0 is white. A palette page replaces it with its own map, and a
    // palette it cannot read is an error here.
    QVector<QRgb> table = grayTable(1 << sampleBits);
    if (photo == PHOTOMETRIC_MINISWHITE)
        std::reverse(table.begin(), table.end());
    if (photo == PHOTOMETRIC_PALETTE && !paletteOf(t, sampleBits, table))
        return ErrCorrupt;
    // The table is padded to the DIB's depth when the sample range is smaller.
    table.resize(1 << bits);
    d.setColorTable(table);
    return kOk;
}

// The rows of a page as libtiff decodes them, from strips or from tiles alike (a band of tiles
// is decoded at a time), each row packed as the page stores its samples.
class PageRows {
public:
    // Keeps a reference to the Layout, so the Layout must outlive this object; readTiffRows keeps
    // both on its stack. start must succeed before row is called.
    PageRows(TIFF *t, const Layout &l) : m_t(t), m_layout(l) {}

    // Strip pages need one scanline buffer. Tile pages need a tile buffer plus a band of scanlines
    // as tall as a tile.
    std::int16_t start() {
        const tmsize_t line = TIFFScanlineSize(m_t);
        if (line <= 0)
            return ErrCorrupt;
        m_lineBytes = static_cast<std::size_t>(line);
        if (!m_layout.tiled)
            return reserve(m_line, m_lineBytes);
        std::uint32_t tw = 0, tl = 0;
        TIFFGetField(m_t, TIFFTAG_TILEWIDTH, &tw);
        TIFFGetField(m_t, TIFFTAG_TILELENGTH, &tl);
        const std::uint64_t pixelBits = std::uint64_t{m_layout.bps} * m_layout.spp;
        const tmsize_t tileBytes = TIFFTileSize(m_t);
        const tmsize_t tileRow = TIFFTileRowSize(m_t);
        // Tiles start on whole bytes of a row only when a tile's width does.
        if (tw == 0 || tl == 0 || tileBytes <= 0 || tileRow <= 0 || (tw * pixelBits) % 8 != 0)
            return ErrUnsupported;
        m_tileWidth = tw;
        m_tileLength = tl;
        m_tileRowBytes = static_cast<std::size_t>(tileRow);
        // A page shorter than a tile reserves only its own rows.
        m_bandRows = std::min(tl, m_layout.height);
        // Both buffers are checked against kMaxDibBytes before anything is allocated.
        if (static_cast<std::uint64_t>(tileBytes) > kMaxDibBytes ||
            std::uint64_t{m_bandRows} * m_lineBytes > kMaxDibBytes)
            return ErrTooLarge;
        const std::int16_t tile = reserve(m_tile, static_cast<std::size_t>(tileBytes));
        return tile == kOk ? reserve(m_line, m_lineBytes * m_bandRows) : tile;
    }

    std::size_t lineBytes() const { return m_lineBytes; }

    // Row y, asked for in order from the top; null when it cannot be decoded.
    const std::uint8_t *row(std::uint32_t y) {
        // libtiff reads strip rows in order, which is why rows must be asked for from the top.
        if (!m_layout.tiled)
            return TIFFReadScanline(m_t, m_line.data(), y, 0) < 0 ? nullptr : m_line.data();
        // top is y rounded down to a tile boundary. For example, with tiles 64 rows long, y 130
        // gives top 128 and row 2 of the band. A band is decoded only when y first enters it.
        const std::uint32_t top = y - y % m_tileLength;
        if (!m_bandRead || top != m_bandTop) {
            if (!readBand(top))
                return nullptr;
        }
        return m_line.data() + static_cast<std::size_t>(y - top) * m_lineBytes;
    }

private:
    // Turns an allocation failure into ErrNoMemory. The buffer comes back zero-filled.
    static std::int16_t reserve(std::vector<std::uint8_t> &buffer, std::size_t bytes) {
        try {
            buffer.assign(bytes, 0);
        } catch (const std::bad_alloc &) {
            return ErrNoMemory;
        }
        return kOk;
    }

    bool readBand(std::uint32_t top) {
        const std::uint64_t pixelBits = std::uint64_t{m_layout.bps} * m_layout.spp;
        // The last band may be shorter. For example, a 100-row page with 64-row tiles gets a
        // second band of 36 rows.
        const std::uint32_t rows = std::min(m_bandRows, m_layout.height - top);
        // Each tile across the band is decoded and its rows are copied into place at the tile's
        // byte offset. The right-most tile is clipped to the line. For example, with 8-bit gray,
        // width 100 and 64-pixel tiles, the second tile lands at byte 64 and gives 36 of its 64
        // bytes.
        for (std::uint32_t x = 0; x < m_layout.width; x += m_tileWidth) {
            if (TIFFReadTile(m_t, m_tile.data(), x, top, 0, 0) < 0)
                return false;
            const std::size_t at = static_cast<std::size_t>(x * pixelBits / 8);
            const std::size_t n = std::min(m_tileRowBytes, m_lineBytes - at);
            for (std::uint32_t r = 0; r < rows; ++r)
                std::memcpy(m_line.data() + r * m_lineBytes + at, m_tile.data() + r * m_tileRowBytes, n);
        }
        // m_bandRead tells apart "the band at top 0" from "no band read yet".
        m_bandTop = top;
        m_bandRead = true;
        return true;
    }

    TIFF *m_t;
    const Layout &m_layout;
    std::size_t m_lineBytes = 0;
    std::vector<std::uint8_t> m_line; // a row, or a band of rows for tiles
    std::vector<std::uint8_t> m_tile;
    std::uint32_t m_tileWidth = 0;
    std::uint32_t m_tileLength = 0;
    std::size_t m_tileRowBytes = 0;
    std::uint32_t m_bandRows = 0;
    std::uint32_t m_bandTop = 0;
    bool m_bandRead = false;
};

// Which extra sample, if any, is an alpha to lay the colours on white with: associated
// (premultiplied) or unassociated.
std::uint16_t alphaOf(TIFF *t, const Layout &l) {
    // An alpha needs at least four samples. Only the first extra sample's type counts, and
    // toDibRow takes that sample as the fourth byte of each pixel. UNSPECIFIED means the colours
    // are used as they are.
    std::uint16_t count = 0;
    std::uint16_t *types = nullptr;
    if (l.spp < 4 || !TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &count, &types) || count == 0 || !types)
        return EXTRASAMPLE_UNSPECIFIED;
    return types[0];
}

// One decoded row into a DIB row: indexes as they are, 16-bit gray by its high byte, RGB turned to
// BGR (on white where an alpha says how much of each pixel shows).
void toDibRow(const Layout &l, std::uint16_t alpha, const std::uint8_t *line, std::size_t lineBytes,
              std::uint8_t *row) {
    // Packed 1, 4 and 8-bit indexes already match a DIB row byte for byte.
    if (l.asStored()) {
        std::memcpy(row, line, lineBytes);
        return;
    }
    // libtiff delivers 16-bit samples in host byte order. The high byte is kept, so 0xABCD becomes
    // 0xAB.
    if (l.gray16()) {
        for (std::uint32_t x = 0; x < l.width; ++x) {
            std::uint16_t v = 0;
            std::memcpy(&v, line + 2 * static_cast<std::size_t>(x), 2);
            row[x] = static_cast<std::uint8_t>(v >> 8);
        }
        return;
    }
    // Associated colours are already scaled by alpha, so white's share 255 minus a is added and
    // capped. For example, c 100 with a 128 gives 227. Unassociated colours are blended with
    // rounding: c 100 with a 128 gives (12800 + 32385 + 127) / 255 = 177. Channel k is written to
    // 2 - k, which turns RGB into BGR.
    for (std::uint32_t x = 0; x < l.width; ++x) {
        const std::uint8_t *px = line + static_cast<std::size_t>(l.spp) * x;
        const int a = alpha == EXTRASAMPLE_UNSPECIFIED ? 255 : px[3];
        for (int k = 0; k < 3; ++k) {
            const int c = px[k];
            const int shown = alpha == EXTRASAMPLE_ASSOCALPHA   ? std::min(255, c + 255 - a)
                              : alpha == EXTRASAMPLE_UNASSALPHA ? (c * a + 255 * (255 - a) + 127) / 255
                                                                : c;
            row[3 * x + 2 - k] = static_cast<std::uint8_t>(shown);
        }
    }
}

std::int16_t readTiffRows(TIFF *t, const Layout &l, DibBlock &d, const Progress &progress) {
    PageRows rows(t, l);
    if (const std::int16_t started = rows.start(); started != kOk)
        return started;
    // The bytes each decoded row fills in the DIB row. If libtiff's row would be wider than the
    // DIB row, the page is refused as corrupt instead of being copied.
    const std::size_t needed = l.asStored() ? rows.lineBytes()
                               : l.gray16() ? static_cast<std::size_t>(l.width)
                                            : static_cast<std::size_t>(l.width) * 3;
    if (needed > d.rowBytes())
        return ErrCorrupt;
    const std::uint16_t alpha = alphaOf(t, l);
    const std::uint32_t h = l.height;
    // Progress is reported about 20 times, from 0 to 99 percent. For example, 1000 rows give steps
    // at rows 0, 50, 100 and so on, reporting 0, 5, 10 percent. Pages under 20 rows report at
    // every row.
    const int band = std::max<int>(1, static_cast<int>(h / 20));
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint8_t *line = rows.row(y);
        if (!line)
            return ErrCorrupt;
        toDibRow(l, alpha, line, rows.lineBytes(), d.scanLine(static_cast<int>(y)));
        if (y % band == 0 && !progress.step(static_cast<int>(y * 100ull / h)))
            return ErrStopped;
    }
    return kOk;
}

// Any other page, through libtiff's RGBA reader.
std::int16_t readTiffRgba(TIFF *t, std::uint32_t w, std::uint32_t h, DibBlock &d) {
    // The whole page is decoded into a 32-bit raster, which decodeTiff has already size-checked
    // with checkedPixels. Alpha is dropped, and no progress is reported during the read.
    char message[1024] = {0};
    if (!TIFFRGBAImageOK(t, message))
        return ErrUnsupported;
    std::vector<std::uint32_t> raster;
    try {
        raster.resize(static_cast<std::size_t>(w) * h);
    } catch (const std::bad_alloc &) {
        return ErrNoMemory;
    }
    // Top-left orientation gives rows from the top. A stop flag of 0 lets libtiff go on past
    // errors it can skip.
    if (!TIFFReadRGBAImageOriented(t, w, h, raster.data(), ORIENTATION_TOPLEFT, 0))
        return ErrCorrupt;
    for (std::uint32_t y = 0; y < h; ++y) {
        std::uint8_t *row = d.scanLine(static_cast<int>(y));
        const std::uint32_t *px = raster.data() + static_cast<std::size_t>(y) * w;
        for (std::uint32_t x = 0; x < w; ++x) {
            row[3 * x] = static_cast<std::uint8_t>(TIFFGetB(px[x]));
            row[3 * x + 1] = static_cast<std::uint8_t>(TIFFGetG(px[x]));
            row[3 * x + 2] = static_cast<std::uint8_t>(TIFFGetR(px[x]));
        }
    }
    return kOk;
}

} // namespace

std::int16_t decodeTiff(const std::uint8_t *data, std::size_t size, int page, DibBlock &out,
                        const Progress &progress) {
    MemFile file{data, size, nullptr, 0};
    TiffPtr tif;
    std::int16_t code = openPage(file, page, tif, nullptr);
    if (code != kOk)
        return code;
    TIFF *t = tif.get();
    const Layout l(t);
    const std::uint32_t w = l.width, h = l.height;
    // The width and height must fit the DIB's signed 32-bit sizes.
    if (w == 0 || h == 0 || w > INT32_MAX || h > INT32_MAX)
        return ErrCorrupt;
    // Pages of 1, 4 and 8-bit samples are held at their own depth, 16-bit gray at 8 bits, RGB at 24
    // bits (an alpha laid on white); libtiff's RGBA reader takes every other kind.
    const bool contiguous = l.planar == PLANARCONFIG_CONTIG || l.spp == 1;
    // Old-style JPEG always goes through the RGBA reader. For example, 16-bit RGB takes that
    // reader and is held at 24 bits, while 4-bit gray is read directly and held at 4 bits.
    const bool direct =
        contiguous && l.compression != COMPRESSION_OJPEG && (l.asStored() || l.gray16() || l.rgb());
    const int bits = !direct ? 24 : l.asStored() ? l.bps : l.gray16() ? 8 : 24;
    // The RGBA path also needs a 32-bit raster of the full page, so that size is checked first.
    if (!direct && !checkedPixels(w, h, 32))
        return ErrTooLarge;
    if (const std::int16_t sized = checkPictureSize(w, h, bits, size); sized != kOk)
        return sized;
    DibBlock d = DibBlock::create(static_cast<std::int32_t>(w), static_cast<std::int32_t>(h), bits);
    if (!d)
        return ErrNoMemory;
    const double xdpi = dpiOf(t, TIFFTAG_XRESOLUTION);
    const double ydpi = dpiOf(t, TIFFTAG_YRESOLUTION);
    // Dots per inch become dots per metre, rounded. For example, 300 dpi gives 11811, and a
    // missing resolution gives 0.
    d.setResolution(static_cast<std::int32_t>(xdpi / 0.0254 + 0.5),
                    static_cast<std::int32_t>(ydpi / 0.0254 + 0.5));
    // Reporting 0 before any decoding lets a stop take effect early.
    if (!progress.step(0))
        return ErrStopped;
    if (direct && bits <= 8) {
        // 16-bit gray is held as 8-bit levels, so its table has 256 entries.
        const int sampleBits = l.gray16() ? 8 : l.bps;
        if (const std::int16_t read = readTiffColourTable(t, sampleBits, bits, l.photo, d); read != kOk)
            return read;
    }
    if (const std::int16_t read = direct ? readTiffRows(t, l, d, progress) : readTiffRgba(t, w, h, d);
        read != kOk)
        return read;
    // The page is complete by this point, so a stop asked for here is not acted on.
    progress.step(100);
    // out is replaced only on success; on any failure it is left as it was.
    out = std::move(d);
    return kOk;
}

QString tiffCompressionName(std::uint16_t code) {
    // Codes outside these eight names give "UNKNOWN".
    switch (code) {
    case TiffNone:
        return QStringLiteral("NONE");
    case TiffCcittRle:
        return QStringLiteral("CCITT3");
    case TiffFax3:
        return QStringLiteral("FAXCCITT3");
    case TiffFax4:
        return QStringLiteral("FAXCCITT4");
    case TiffLzw:
        return QStringLiteral("LZW");
    case TiffJpeg:
        return QStringLiteral("JPEG");
    case TiffDeflate:
        return QStringLiteral("ADOBE_DEFLATE");
    case TiffPackBits:
        return QStringLiteral("PACKBITS");
    default:
        return QStringLiteral("UNKNOWN");
    }
}

namespace {

bool isFax(std::uint16_t compression) {
    return compression == TiffCcittRle || compression == TiffFax3 || compression == TiffFax4;
}

// How an indexed page's values read: white-is-zero or black-is-zero gray, or a colour map. Fax pages
// of a black-is-zero table are written inverted as white-is-zero (`invert`), as fax readers expect,
// unless the page kept is black-is-zero itself.
std::int16_t setIndexedPhotometric(TIFF *t, const QVector<QRgb> &table, int bits, const TiffForm &form,
                                   bool &invert, bool &grayRamp) {
    // The table is compared with a white-first ramp and a black-first ramp, ignoring alpha. A
    // match writes gray, and anything else writes a colour map. A table shorter than n never
    // matches, even if its zero padding looks like the ramp. For example, a 1-bit table holding
    // only white would pad to white then black. grayRamp reports whether gray was chosen.
    const std::uint16_t compression = form.compression;
    const int n = 1 << bits;
    QVector<QRgb> padded = table;
    padded.resize(n);
    QVector<QRgb> gray = grayTable(n);
    QVector<QRgb> reversed = gray;
    std::reverse(reversed.begin(), reversed.end());
    auto same = [&](const QVector<QRgb> &a) {
        for (int i = 0; i < n; ++i)
            if ((padded[i] & 0xFFFFFF) != (a[i] & 0xFFFFFF))
                return false;
        return table.size() >= n;
    };
    const bool fax = isFax(compression);
    grayRamp = true;
    if (same(reversed)) {
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    } else if (same(gray)) {
        // invert is set only for fax pages whose form is not black-is-zero. The values are then
        // flipped on writing, so 0 means white.
        invert = fax && form.photometric != kPhotometricMinIsBlack;
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, invert ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
    } else {
        grayRamp = false;
        // A JPEG page holds gray levels, not indexes into a table.
        if (fax || compression == TiffJpeg)
            return ErrCompression;
        // 8-bit colour channels are widened to the colour map's 16 bits, so 255 becomes 65535.
        std::vector<std::uint16_t> r(n), g(n), b(n);
        for (int i = 0; i < n; ++i) {
            r[i] = static_cast<std::uint16_t>(qRed(padded[i]) * 257);
            g[i] = static_cast<std::uint16_t>(qGreen(padded[i]) * 257);
            b[i] = static_cast<std::uint16_t>(qBlue(padded[i]) * 257);
        }
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        TIFFSetField(t, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    }
    return kOk;
}

// Dots per inch as written: a whole number of them when the dots per metre came from one (204 dpi
// is held as 8031 dots per metre and goes back as 204, not 203.99), else to a hundredth.
float dpiToWrite(std::int32_t ppm) {
    // Example: 8031 dots per metre gives 203.987 dpi. That rounds to 204, and 204 gives back 8031,
    // so 204 is written. 3000 dots per metre gives 76.2 dpi. 76 would map back to 2992, not 3000,
    // so 76.2 is written. Values under half a dpi never count as whole.
    const double dpi = ppm * 0.0254;
    const double whole = std::round(dpi);
    if (whole >= 1 && static_cast<std::int32_t>(whole / 0.0254 + 0.5) == ppm)
        return static_cast<float>(whole);
    return static_cast<float>(std::round(dpi * 100) / 100);
}

void setTiffResolution(TIFF *t, const DibBlock &dib) {
    // The resolution tags are written only when both axes are known; otherwise all three tags are
    // left out.
    if (dib.xPelsPerMeter() > 0 && dib.yPelsPerMeter() > 0) {
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(t, TIFFTAG_XRESOLUTION, dpiToWrite(dib.xPelsPerMeter()));
        TIFFSetField(t, TIFFTAG_YRESOLUTION, dpiToWrite(dib.yPelsPerMeter()));
    }
}

// The picture's lines, BGR turned to RGB, inverted where asked, 8-bit gray levels widened to
// 16-bit samples where asked.
std::int16_t writeTiffLines(TIFF *t, const DibBlock &dib, bool invert, bool wide, const Progress &progress) {
    const std::uint32_t w = static_cast<std::uint32_t>(dib.width());
    const std::uint32_t h = static_cast<std::uint32_t>(dib.height());
    const int bits = dib.bitCount();
    // lineBytes counts packed bits, so 1-bit rows take one byte per 8 pixels. The buffer holds
    // either the wide row or the packed row with spare bytes.
    const std::size_t lineBytes = (static_cast<std::size_t>(w) * bits + 7) / 8;
    std::vector<std::uint8_t> line(wide ? 2 * lineBytes : lineBytes + 4);
    const int band = std::max<int>(1, static_cast<int>(h / 20));
    // Rows go in order from the top, as libtiff's scanline writer needs for strips.
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint8_t *row = dib.scanLine(static_cast<int>(y));
        if (bits == 24) {
            for (std::uint32_t x = 0; x < w; ++x) {
                line[3 * x] = row[3 * x + 2];
                line[3 * x + 1] = row[3 * x + 1];
                line[3 * x + 2] = row[3 * x];
            }
        } else if (wide) {
            // wide is used only for 8-bit rows, so each byte is one level. It is multiplied by 257
            // and stored in host order, and libtiff writes it in the file's byte order.
            for (std::size_t x = 0; x < lineBytes; ++x) {
                const std::uint16_t v = static_cast<std::uint16_t>(row[x] * 257);
                std::memcpy(line.data() + 2 * x, &v, 2);
            }
        } else {
            std::memcpy(line.data(), row, lineBytes);
            // Bitwise NOT flips each 1-bit pixel, and it turns an 8-bit value v into 255 - v.
            if (invert)
                for (std::size_t i = 0; i < lineBytes; ++i)
                    line[i] = static_cast<std::uint8_t>(~line[i]);
        }
        if (TIFFWriteScanline(t, line.data(), y, 0) < 0)
            return ErrCompression;
        // Progress runs from 0 to 89 percent here.
        if (y % band == 0 && !progress.step(static_cast<int>(y * 90ull / h)))
            return ErrStopped;
    }
    return kOk;
}

// The colours a picture is held with in a form of 1, 4 or 8 bits: the page's own, or its gray
// levels in the order its values read.
QVector<QRgb> formTable(const TiffForm &form, int bits) {
    // A palette form with colours uses its own table, padded with zeros or cut to 1 << bits. Every
    // other form gets a gray ramp, reversed for white-is-zero so that index 0 is white.
    if (form.photometric == kPhotometricPalette && !form.colorTable.isEmpty()) {
        QVector<QRgb> table = form.colorTable;
        table.resize(1 << bits);
        return table;
    }
    QVector<QRgb> table = grayTable(1 << bits);
    if (form.photometric == kPhotometricMinIsWhite)
        std::reverse(table.begin(), table.end());
    return table;
}

int formBits(const DibBlock &dib, const TiffForm &form) {
    // A form with bits 0 keeps the picture's own depth, except that 16 and 32 bits go to 24.
    return form.bits ? form.bits : effectiveTiffBits(dib);
}

// Whether the picture is held as the form holds it already: its depth and, for a form that says
// how its values read, its colours.
bool inForm(const DibBlock &dib, const TiffForm &form) {
    const int bits = formBits(dib, form);
    if (dib.bitCount() != bits)
        return false;
    // At 24 bits, or when the form takes its colours from the picture, the depth alone decides.
    if (bits > 8 || form.photometric == kPhotometricByTable)
        return true;
    const QVector<QRgb> want = formTable(form, bits);
    // The picture's table is cut or zero-padded to the wanted length and compared ignoring alpha.
    QVector<QRgb> have = dib.colorTable();
    have.resize(want.size());
    for (qsizetype i = 0; i < want.size(); ++i)
        if ((have[i] & 0xFFFFFF) != (want[i] & 0xFFFFFF))
            return false;
    return true;
}

} // namespace

DibBlock dibInForm(const DibBlock &dib, const TiffForm &form) {
    if (dib.isNull())
        return {};
    // Even a picture already in form is copied, so the caller always gets a DIB of its own.
    if (inForm(dib, form))
        return dib.copy();
    const int bits = formBits(dib, form);
    // Deepening to 24 bits, or deepening a form that takes its colours from the picture, keeps
    // every colour through convertDib. At the same or a lower depth, such a form gets colours
    // chosen by reduceDib. Any other form is mapped onto its fixed colours. For example, a 24-bit
    // picture with a 1-bit white-is-zero form is mapped onto white and black.
    if (bits > dib.bitCount() && (bits == 24 || form.photometric == kPhotometricByTable))
        return convertDib(dib, bits);
    if (form.photometric == kPhotometricByTable)
        return reduceDib(dib, bits, 0);
    return mapDibToTable(dib, bits, formTable(form, bits));
}

std::int16_t encodeTiffPage(const DibBlock &source, const TiffForm &form, TiffFileKind kind, Bytes &out,
                            const Progress &progress) {
    if (source.isNull())
        return ErrArgument;
    DibBlock converted;
    const DibBlock *dib = &source;
    if (!inForm(source, form)) {
        converted = dibInForm(source, form);
        // Any empty conversion result is reported as ErrNoMemory.
        if (!converted)
            return ErrNoMemory;
        dib = &converted;
    }
    const int bits = dib->bitCount();
    const std::uint16_t compression = form.compression;
    // wantWide means the form came from a 16-bit gray page and the picture is held at 8 bits. JPEG
    // cannot carry those 16-bit samples.
    const bool wantWide = form.sampleBits == 16 && bits == 8;
    if (!tiffCompressionValid(compression, bits) || (wantWide && compression == TiffJpeg))
        return ErrCompression;
    Bytes buffer;
    MemFile file{nullptr, 0, &buffer, 0};
    // "b" and "l" pick big or little endian, and "8" picks BigTIFF.
    const char *mode = kind.bigTiff ? (kind.bigEndian ? "wb8" : "wl8") : (kind.bigEndian ? "wb" : "wl");
    TiffPtr tif = openMem(file, mode);
    if (!tif)
        return ErrInternal;
    TIFF *t = tif.get();
    const std::uint32_t w = static_cast<std::uint32_t>(dib->width());
    const std::uint32_t h = static_cast<std::uint32_t>(dib->height());
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    bool invert = false;
    bool wide = false;
    const bool jpeg = compression == TiffJpeg;
    // JPEG pages are always written at quality 90.
    if (jpeg)
        TIFFSetField(t, TIFFTAG_JPEGQUALITY, 90);
    if (bits == 24) {
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
        // Colour JPEG is stored as YCbCr, as readers expect; libtiff converts the RGB lines.
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, jpeg ? PHOTOMETRIC_YCBCR : PHOTOMETRIC_RGB);
        if (jpeg)
            TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    } else {
        bool grayRamp = false;
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        // Before the colour map, whose length libtiff takes from the bits per sample.
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
        if (const std::int16_t set =
                setIndexedPhotometric(t, dib->colorTable(), bits, form, invert, grayRamp);
            set != kOk)
            return set;
        // Only gray levels widen to 16-bit samples: the same levels, each value times 257.
        wide = wantWide && grayRamp;
        // wide is raised only after the photometric is chosen from the 8-bit table, and grayRamp
        // means no colour map was set.
        if (wide)
            TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
        // Fax pages are written with the most significant bit first.
        if (compression == TiffFax4 || compression == TiffFax3)
            TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    }
    // Only the 2D-encoding and fill-bits flags of the form's Group 3 options are kept.
    if (compression == TiffFax3)
        TIFFSetField(t, TIFFTAG_GROUP3OPTIONS,
                     form.group3Options & (GROUP3OPT_2DENCODING | GROUP3OPT_FILLBITS));
    // The horizontal predictor is written only for LZW or deflate pages of 8 or more bits, and
    // only when the form asks for it.
    if ((compression == TiffLzw || compression == TiffDeflate) && form.predictor == PREDICTOR_HORIZONTAL &&
        bits >= 8)
        TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    setTiffResolution(t, *dib);
    // A fax page is written as a single strip holding the whole page. Other pages use libtiff's
    // default strip height.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, isFax(compression) ? h : TIFFDefaultStripSize(t, 0));
    if (const std::int16_t written = writeTiffLines(t, *dib, invert, wide, progress); written != kOk)
        return written;
    if (!TIFFWriteDirectory(t))
        return ErrWrite;
    // Closing flushes the last data through memWrite, so the buffer is complete only after this.
    // out is left untouched on every earlier failure.
    tif.reset();
    out = std::move(buffer);
    return kOk;
}

} // namespace orva::imageio
