// The pixel routines of our image-effects engine that the image controls use.
#include "platform/fxlib/FxEngine.h"

#include "platform/imageio/DibConvert.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace orva::fxlib {

using namespace orva::imageio;

namespace {

// Number of set bits in each byte value, for example 4 for 0xA5. The 1-bit gray averaging uses it
// to count index-1 pixels a whole byte at a time.
constexpr std::array<std::uint32_t, 256> kBitCount = [] {
    std::array<std::uint32_t, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[i] = static_cast<std::uint32_t>(std::popcount(static_cast<unsigned>(i)));
    return t;
}();

// The weights 77 + 150 + 29 add up to 256, so the shift by 8 divides by their sum. White gives 255
// · 256 = 65280, and 65280 >> 8 = 255.
int grayOf(QRgb c) {
    return (qRed(c) * 77 + qGreen(c) * 150 + qBlue(c) * 29) >> 8;
}

// Gray values of one top-down row, through a table for palette pictures.
class GrayRows {
public:
    // Only the first 256 palette entries are mapped. Every other table slot stays 0, so an index
    // past numColors reads as gray 0.
    explicit GrayRows(const DibBlock &dib) : m_dib(dib) {
        for (int i = 0; i < dib.numColors() && i < 256; ++i)
            m_lut[i] = static_cast<std::uint8_t>(grayOf(dib.color(i)));
    }
    // Fills out with width() gray bytes, so out must hold at least that many. Packed 1- and 4-bit
    // rows are read most significant bits first: at 1 bit, x = 9 is bit 6 of byte 1.
    void row(int y, std::uint8_t *out) const {
        const int w = m_dib.width();
        const std::uint8_t *in = m_dib.scanLine(y);
        switch (m_dib.bitCount()) {
        case 1:
            for (int x = 0; x < w; ++x)
                out[x] = m_lut[(in[x >> 3] >> (7 - (x & 7))) & 1];
            break;
        case 4:
            for (int x = 0; x < w; ++x)
                out[x] = m_lut[(x & 1) ? in[x >> 1] & 0xF : in[x >> 1] >> 4];
            break;
        case 8:
            for (int x = 0; x < w; ++x)
                out[x] = m_lut[in[x]];
            break;
        // These rows store blue, green, red in that byte order, which is why the byte at offset 2
        // gets the red weight.
        case 24:
            for (int x = 0; x < w; ++x)
                out[x] = static_cast<std::uint8_t>(
                    (in[3 * x + 2] * 77 + in[3 * x + 1] * 150 + in[3 * x] * 29) >> 8);
            break;
        case 32:
            for (int x = 0; x < w; ++x)
                out[x] = static_cast<std::uint8_t>(
                    (in[4 * x + 2] * 77 + in[4 * x + 1] * 150 + in[4 * x] * 29) >> 8);
            break;
        // Any other depth falls back to the per-pixel dibPixel lookup.
        default:
            for (int x = 0; x < w; ++x)
                out[x] = static_cast<std::uint8_t>(grayOf(dibPixel(m_dib, x, y)));
        }
    }

private:
    // This is only a reference, so the DibBlock must outlive this object.
    const DibBlock &m_dib;
    std::array<std::uint8_t, 256> m_lut{};
};

// Source span [first, last) of destination index i when n source pixels map onto m.
inline int spanStart(int i, int n, int m) {
    // The product is taken in 64 bits so that i · n cannot overflow on large pictures. Mapping 10
    // source pixels onto 4, the spans for i = 0..3 start at 0, 2, 5 and 7.
    return static_cast<int>(static_cast<std::int64_t>(i) * n / m);
}
inline int spanEnd(int i, int n, int m) {
    // Every span is at least one pixel wide, so enlarging still has something to average. Mapping
    // 2 onto 5 gives [0,1), [0,1), [0,1), [1,2), [1,2). When shrinking, each span ends where the
    // next one starts.
    return std::max(spanStart(i, n, m) + 1, static_cast<int>((static_cast<std::int64_t>(i) + 1) * n / m));
}

// Returns the palette index of pixel x in a packed row, reading the most significant bits first.
// Any depth other than 1 or 4 is read as one whole byte.
inline int indexAt(const std::uint8_t *row, int x, int bits) {
    switch (bits) {
    case 1:
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4:
        return (x & 1) ? row[x >> 1] & 0xF : row[x >> 1] >> 4;
    default:
        return row[x];
    }
}

// Changes only the bits of pixel x and keeps the neighbours that share its byte. At 4 bits, v is
// masked to its low nibble; at 1 bit, any non-zero v sets the bit.
inline void setIndexAt(std::uint8_t *row, int x, int bits, int v) {
    switch (bits) {
    case 1: {
        const std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> (x & 7));
        row[x >> 3] =
            v ? static_cast<std::uint8_t>(row[x >> 3] | bit) : static_cast<std::uint8_t>(row[x >> 3] & ~bit);
        break;
    }
    case 4:
        row[x >> 1] = (x & 1) ? static_cast<std::uint8_t>((row[x >> 1] & 0xF0) | (v & 0xF))
                              : static_cast<std::uint8_t>((row[x >> 1] & 0x0F) | ((v & 0xF) << 4));
        break;
    default:
        row[x] = static_cast<std::uint8_t>(v);
    }
}

// Row pointers, top row first.
std::vector<const std::uint8_t *> rowsOf(const DibBlock &dib) {
    // The turn and rotate loops index into these cached pointers directly instead of calling
    // scanLine for every pixel.
    std::vector<const std::uint8_t *> rows(static_cast<std::size_t>(dib.height()));
    for (int y = 0; y < dib.height(); ++y)
        rows[static_cast<std::size_t>(y)] = dib.scanLine(y);
    return rows;
}

// Reports on every band-th row only, about 50 times per pass, and returns true for all other rows.
// With h = 1000 the band is 20, so row 40 reports 4 percent. A false result means the caller
// returns an empty result.
bool tick(const Progress &progress, int y, int h) {
    const int band = std::max(1, h / 50);
    return y % band != 0 || progress.step(static_cast<int>(static_cast<std::int64_t>(y) * 100 / h));
}

// The output's resolution follows the scale, so that the picture keeps its size on paper.
void scaleResolution(DibBlock &out, const DibBlock &dib, int width, int height) {
    // Pixels per metre grow or shrink with the pixel count. 3780 per metre at width 1000, scaled
    // to 500, becomes 1890.
    out.setResolution(
        static_cast<std::int32_t>(static_cast<std::int64_t>(dib.xPelsPerMeter()) * width / dib.width()),
        static_cast<std::int32_t>(static_cast<std::int64_t>(dib.yPelsPerMeter()) * height / dib.height()));
}

} // namespace

// Scales only 24- and 32-bit pictures; any other depth, a null picture or a non-positive size
// gives an empty block. Shrinking in both directions averages box spans. Every other case, growing
// in just one direction included, samples bilinearly between pixel centres.
DibBlock ScaleDib(const DibBlock &dib, int width, int height, const Progress &progress) {
    const int bits = dib.bitCount();
    if (dib.isNull() || width <= 0 || height <= 0 || (bits != 24 && bits != 32))
        return {};
    const int sw = dib.width();
    const int sh = dib.height();
    const int px = bits / 8;
    DibBlock out = DibBlock::create(width, height, bits);
    if (!out || !progress.step(0))
        return {};
    scaleResolution(out, dib, width, height);
    // Both sizes must shrink or stay the same; a result that is narrower but taller takes the
    // bilinear branch.
    const bool down = width <= sw && height <= sh;
    // Holds one running sum per channel of each output pixel in the current row, and is cleared
    // for each output row.
    std::vector<std::uint32_t> acc(static_cast<std::size_t>(width) * px);
    for (int y = 0; y < height; ++y) {
        std::uint8_t *dst = out.scanLine(y);
        if (down) {
            std::fill(acc.begin(), acc.end(), 0);
            const int y0 = spanStart(y, sh, height), y1 = spanEnd(y, sh, height);
            for (int sy = y0; sy < y1; ++sy) {
                const std::uint8_t *src = dib.scanLine(sy);
                for (int x = 0; x < width; ++x) {
                    const int x0 = spanStart(x, sw, width), x1 = spanEnd(x, sw, width);
                    for (int sx = x0; sx < x1; ++sx)
                        for (int k = 0; k < px; ++k)
                            acc[static_cast<std::size_t>(x) * px + k] += src[sx * px + k];
                }
            }
            for (int x = 0; x < width; ++x) {
                // n is the area of the span. Adding n / 2 rounds to the nearest value: a sum of
                // 1021 with n = 4 gives (1021 + 2) / 4 = 255.
                const std::uint32_t n =
                    static_cast<std::uint32_t>((spanEnd(x, sw, width) - spanStart(x, sw, width)) * (y1 - y0));
                for (int k = 0; k < px; ++k)
                    dst[x * px + k] =
                        static_cast<std::uint8_t>((acc[static_cast<std::size_t>(x) * px + k] + n / 2) / n);
            }
        } else {
            // Maps the output pixel's centre into source coordinates, clamped at the edges.
            // Growing 4 rows to 8, output row 0 gives -0.25, clamped to 0, and output row 3 gives
            // 1.25.
            const double fy = std::clamp((y + 0.5) * sh / height - 0.5, 0.0, sh - 1.0);
            // On the last source row, y1 repeats y0, so the weight wy only blends that row with
            // itself.
            const int y0 = static_cast<int>(fy), y1 = std::min(y0 + 1, sh - 1);
            const double wy = fy - y0;
            const std::uint8_t *r0 = dib.scanLine(y0);
            const std::uint8_t *r1 = dib.scanLine(y1);
            for (int x = 0; x < width; ++x) {
                const double fx = std::clamp((x + 0.5) * sw / width - 0.5, 0.0, sw - 1.0);
                const int x0 = static_cast<int>(fx), x1 = std::min(x0 + 1, sw - 1);
                const double wx = fx - x0;
                for (int k = 0; k < px; ++k) {
                    const double top = r0[x0 * px + k] * (1 - wx) + r0[x1 * px + k] * wx;
                    const double bottom = r1[x0 * px + k] * (1 - wx) + r1[x1 * px + k] * wx;
                    // lround before narrowing, so 127.5 becomes 128 instead of being cut to 127.
                    dst[x * px + k] = static_cast<std::uint8_t>(std::lround(top * (1 - wy) + bottom * wy));
                }
            }
        }
        if (!tick(progress, y, height))
            return {};
    }
    if (!progress.step(100))
        return {};
    return out;
}

namespace {

// A scaled copy at the source's depth, nearest pixel; used to make pixels square.
// Nearest-pixel scaling at the picture's own depth, each pixel taken from the source pixel under
// its centre. Centres make it even-handed: a picture stretched and brought back to its size (either
// way round, turned or not) is the picture it was, pixel for pixel.
DibBlock scaledCopy(const DibBlock &dib, int width, int height, const Progress &progress) {
    const int sw = dib.width();
    const int sh = dib.height();
    // from picks the source pixel under the centre of output pixel at, as (2·at + 1)·source /
    // (2·size). Stretching 3 to 6 picks 0,0,1,1,2,2; shrinking those 6 back to 3 picks pixels 1, 3
    // and 5, which are source pixels 0, 1 and 2 again.
    const auto from = [](int at, int source, int size) {
        const std::int64_t centre =
            (2 * static_cast<std::int64_t>(at) + 1) * source / (2 * static_cast<std::int64_t>(size));
        return std::min(source - 1, static_cast<int>(centre));
    };
    // The output has the same depth and palette size as the source, so palette indices carry over
    // unchanged.
    DibBlock out = DibBlock::create(width, height, dib.bitCount(), dib.numColors());
    if (!out || !progress.step(0))
        return {};
    out.setColorTable(dib.colorTable());
    scaleResolution(out, dib, width, height);
    // bytes is 0 at 1 and 4 bits and 1 at 8 bits, so every palette depth goes through dibIndex and
    // setDibIndex. At 16 bits and above, whole pixels are copied.
    const int bytes = dib.bitCount() / 8;
    for (int y = 0; y < height; ++y) {
        const int sy = from(y, sh, height);
        const std::uint8_t *src = dib.scanLine(sy);
        std::uint8_t *dst = out.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const int sx = from(x, sw, width);
            if (bytes >= 2)
                std::memcpy(dst + x * bytes, src + sx * bytes, static_cast<std::size_t>(bytes));
            else
                setDibIndex(out, x, y, dibIndex(dib, sx, sy));
        }
        if (!tick(progress, y, height))
            return {};
    }
    return progress.step(100) ? std::move(out) : DibBlock();
}

// Each output pixel the mean gray of the source pixels it covers; false when progress asks to stop.
bool averageGray(const DibBlock &dib, int width, int height, std::vector<std::uint8_t> &gray,
                 const Progress &progress) {
    const int sw = dib.width();
    const int sh = dib.height();
    GrayRows rows(dib);
    std::vector<std::uint8_t> line(static_cast<std::size_t>(sw));
    std::vector<std::uint32_t> acc(static_cast<std::size_t>(width));
    std::vector<int> x0(static_cast<std::size_t>(width)), x1(static_cast<std::size_t>(width));
    // The column spans depend only on x, so they are worked out once instead of for every row.
    for (int x = 0; x < width; ++x) {
        x0[x] = spanStart(x, sw, width);
        x1[x] = spanEnd(x, sw, width);
    }
    const bool mono = dib.bitCount() == 1;
    const std::size_t rowBytes = dib.rowBytes();
    // prefix[b] holds the number of set bits in bytes 0 to b-1 of the row being counted. It is
    // rebuilt for each source row.
    std::vector<std::uint32_t> prefix(rowBytes + 1, 0);
    // Gray values of palette entries 0 and 1. A 1-bit span's mean is (ones · lut1 + zeros · lut0)
    // divided by its pixel count.
    const std::uint32_t lut0 = static_cast<std::uint32_t>(grayOf(dib.color(0)));
    const std::uint32_t lut1 = static_cast<std::uint32_t>(grayOf(dib.color(1)));
    for (int y = 0; y < height; ++y) {
        std::fill(acc.begin(), acc.end(), 0);
        const int y0 = spanStart(y, sh, height), y1 = spanEnd(y, sh, height);
        if (mono) {
            // 1-bit rows: count the set pixels of each span from per-byte prefix counts.
            for (int sy = y0; sy < y1; ++sy) {
                const std::uint8_t *bitsRow = dib.scanLine(sy);
                for (std::size_t b = 0; b < rowBytes; ++b)
                    prefix[b + 1] = prefix[b] + kBitCount[bitsRow[b]];
                // Counts the set pixels in [0, p): whole bytes come from prefix, and the top r
                // bits of the partial byte are counted on top. p = 11 counts all of byte 0 plus
                // the top 3 bits of byte 1.
                auto onesBefore = [&](int p) {
                    const int b = p >> 3, r = p & 7;
                    return prefix[b] + (r ? kBitCount[bitsRow[b] >> (8 - r)] : 0u);
                };
                for (int x = 0; x < width; ++x)
                    acc[x] += onesBefore(x1[x]) - onesBefore(x0[x]);
            }
            for (int x = 0; x < width; ++x) {
                const std::uint32_t n = static_cast<std::uint32_t>((x1[x] - x0[x]) * (y1 - y0));
                // n - acc[x] is the number of index-0 pixels in the box, so the sum weights each
                // class by its palette gray.
                const std::uint32_t sum = acc[x] * lut1 + (n - acc[x]) * lut0;
                gray[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>((sum + n / 2) / n);
            }
        } else {
            // Other depths turn each source row into gray first and then add up every column span.
            for (int sy = y0; sy < y1; ++sy) {
                rows.row(sy, line.data());
                for (int x = 0; x < width; ++x) {
                    std::uint32_t sum = 0;
                    for (int sx = x0[x]; sx < x1[x]; ++sx)
                        sum += line[sx];
                    acc[x] += sum;
                }
            }
            for (int x = 0; x < width; ++x) {
                const std::uint32_t n = static_cast<std::uint32_t>((x1[x] - x0[x]) * (y1 - y0));
                gray[static_cast<std::size_t>(y) * width + x] =
                    static_cast<std::uint8_t>((acc[x] + n / 2) / n);
            }
        }
        // When progress asks to stop, the caller drops the partly filled gray buffer.
        if (!tick(progress, y, height))
            return false;
    }
    return true;
}

// A 3 x 3 blur weighted towards the centre, over the pixels inside the picture.
void smoothGray(std::vector<std::uint8_t> &gray, int width, int height) {
    // Reads from a copy, so pixels that are already smoothed do not feed into their neighbours.
    const std::vector<std::uint8_t> src = gray;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int sum = 0, n = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int yy = y + dy, xx = x + dx;
                    if (yy < 0 || yy >= height || xx < 0 || xx >= width)
                        continue;
                    // The weights are 1-2-1 in each direction, 16 in all for an inner pixel. At a
                    // corner only 4 + 2 + 2 + 1 = 9 count, and dividing by n keeps edges from
                    // darkening.
                    const int weight = (dx == 0 ? 2 : 1) * (dy == 0 ? 2 : 1);
                    sum += src[static_cast<std::size_t>(yy) * width + xx] * weight;
                    n += weight;
                }
            gray[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>((sum + n / 2) / n);
        }
}

// The gray values into the output's rows: one byte each, or two 4-bit levels to a byte.
void storeGray(DibBlock &out, const std::vector<std::uint8_t> &gray, int width, int height, int bits) {
    for (int y = 0; y < height; ++y) {
        const std::uint8_t *g = gray.data() + static_cast<std::size_t>(y) * width;
        // At 256 levels each gray byte is its own palette index, so the whole row is copied at
        // once.
        if (bits == 8) {
            std::memcpy(out.scanLine(y), g, static_cast<std::size_t>(width));
            continue;
        }
        std::uint8_t *row = out.scanLine(y);
        for (int x = 0; x < width; ++x) {
            // Maps 0–255 onto 0–15, rounding to the nearest level: 128 gives (1920 + 127) / 255 =
            // 8.
            const int level = (g[x] * 15 + 127) / 255;
            // An even x writes the whole byte, its level in the high nibble and the low nibble
            // cleared. The odd x after it then ORs its level into the low nibble, so the rows need
            // not start zeroed.
            row[x >> 1] = (x & 1) ? static_cast<std::uint8_t>(row[x >> 1] | level)
                                  : static_cast<std::uint8_t>(level << 4);
        }
    }
}

} // namespace

// With levels 0, the source depth is kept and scaled by nearest pixel. With 16 or 256, a
// box-averaged gray palette picture is made. Any other level count, and any compressed input,
// gives an empty block.
DibBlock ScaleToGray(const DibBlock &dib, int levels, bool smooth, int width, int height,
                     const Progress &progress) {
    if (dib.isNull() || width <= 0 || height <= 0 || dib.compression() != 0)
        return {};
    if (levels == 0)
        return scaledCopy(dib, width, height, progress);
    if (levels != 16 && levels != 256)
        return {};
    const int bits = levels == 16 ? 4 : 8;
    DibBlock out = DibBlock::create(width, height, bits);
    if (!out || !progress.step(0))
        return {};
    // Evenly spaced gray palette: at 16 levels, entry i is i · 17, so entry 15 is 255.
    for (int i = 0; i < levels; ++i) {
        const int v = i * 255 / (levels - 1);
        out.setColor(i, qRgb(v, v, v));
    }
    scaleResolution(out, dib, width, height);
    std::vector<std::uint8_t> gray(static_cast<std::size_t>(width) * height);
    if (!averageGray(dib, width, height, gray, progress))
        return {};
    if (smooth)
        smoothGray(gray, width, height);
    storeGray(out, gray, width, height, bits);
    return progress.step(100) ? std::move(out) : DibBlock();
}

namespace {

// Exact quarter turns of the whole picture at any depth.
DibBlock quarterTurn(const DibBlock &dib, int quarters, const Progress &progress) {
    // quarters is 0 to 3, and an odd count swaps width and height.
    const int w = dib.width(), h = dib.height(), bits = dib.bitCount();
    const bool swap = quarters % 2 == 1;
    DibBlock out = DibBlock::create(swap ? h : w, swap ? w : h, bits, bits <= 8 ? dib.numColors() : 0);
    if (!out)
        return {};
    if (bits <= 8)
        out.setColorTable(dib.colorTable());
    // Resolution follows the axes, so a turned page keeps its size on paper.
    out.setResolution(swap ? dib.yPelsPerMeter() : dib.xPelsPerMeter(),
                      swap ? dib.xPelsPerMeter() : dib.yPelsPerMeter());
    const int ow = out.width(), oh = out.height();
    const int bytes = bits / 8;
    const auto src = rowsOf(dib);
    // In blocks: a turned page is read down its columns, and a block's rows stay in the cache.
    constexpr int kBlock = 64;
    for (int by = 0; by < oh; by += kBlock) {
        for (int bx = 0; bx < ow; bx += kBlock) {
            for (int y = by; y < std::min(oh, by + kBlock); ++y) {
                std::uint8_t *dst = out.scanLine(y);
                for (int x = bx; x < std::min(ow, bx + kBlock); ++x) {
                    // Counter-clockwise: output (x, y) comes from source (w-1-y, x) for one quarter.
                    int sx = x, sy = y;
                    // For one quarter on a source with w = 4, output (0, 0) takes source (3, 0).
                    // The source's top-right pixel moves to the top-left, which is a
                    // counter-clockwise turn.
                    switch (quarters) {
                    case 1:
                        sx = w - 1 - y;
                        sy = x;
                        break;
                    case 2:
                        sx = w - 1 - x;
                        sy = h - 1 - y;
                        break;
                    case 3:
                        sx = y;
                        sy = h - 1 - x;
                        break;
                    default:
                        break;
                    }
                    const std::uint8_t *from = src[static_cast<std::size_t>(sy)];
                    // Copies of a size known here, so that no call is made for each pixel of a page.
                    if (bits <= 8)
                        setIndexAt(dst, x, bits, indexAt(from, sx, bits));
                    else if (bytes == 3)
                        std::memcpy(dst + x * 3, from + sx * 3, 3);
                    else if (bytes == 4)
                        std::memcpy(dst + x * 4, from + sx * 4, 4);
                    else
                        std::memcpy(dst + x * 2, from + sx * 2, 2);
                }
            }
        }
        if (!tick(progress, by, oh))
            return {};
    }
    return out;
}

// Finds the palette entry nearest in squared RGB distance. On a tie the lower index wins, and an
// empty palette gives 0.
int nearestIndex(const DibBlock &dib, QRgb c) {
    int best = 0;
    long bestDist = -1;
    for (int i = 0; i < dib.numColors(); ++i) {
        const QRgb p = dib.color(i);
        const long dr = qRed(c) - qRed(p), dg = qGreen(c) - qGreen(p), db = qBlue(c) - qBlue(p);
        const long d = dr * dr + dg * dg + db * db;
        if (bestDist < 0 || d < bestDist) {
            best = i;
            bestDist = d;
        }
    }
    return best;
}

} // namespace

// Turns only the pixels of area (clipped to the picture) about the area's centre, on a copy that
// keeps everything outside the area. A whole-picture multiple of 90° takes the exact quarterTurn
// path instead, which can swap width and height.
DibBlock VisRotate(const DibBlock &dib, double angle, const QRect &area, QRgb fill,
                   const Progress &progress) {
    if (dib.isNull() || dib.compression() != 0 || !std::isfinite(angle))
        return {};
    const QRect whole(0, 0, dib.width(), dib.height());
    const QRect a = area.intersected(whole);
    if (a.isEmpty())
        return {};
    if (!progress.step(0))
        return {};
    // Brings the angle into [0, 360): -90 becomes 270, which is three quarters.
    double turns = std::fmod(angle, 360.0);
    if (turns < 0)
        turns += 360.0;
    const double quarters = turns / 90.0;
    // A difference of less than 1e-9 of a quarter still counts as an exact quarter turn.
    if (a == whole && std::fabs(quarters - std::round(quarters)) < 1e-9) {
        // An angle just under 360 rounds to 4 quarters, and % 4 brings that back to 0.
        DibBlock out = quarterTurn(dib, static_cast<int>(std::lround(quarters)) % 4, progress);
        return out && progress.step(100) ? std::move(out) : DibBlock();
    }
    DibBlock out = dib.copy();
    if (!out)
        return {};
    const int bits = dib.bitCount();
    const double rad = angle * std::numbers::pi / 180.0;
    const double c = std::cos(rad), s = std::sin(rad);
    // The centre is in pixel-edge coordinates, which is why each pixel centre below adds 0.5.
    const double cx = a.left() + a.width() / 2.0, cy = a.top() + a.height() / 2.0;
    // Palette pictures use the palette entry nearest to fill.
    const int fillIndex = bits <= 8 ? nearestIndex(dib, fill) : 0;
    const int bytes = bits / 8;
    const auto src = rowsOf(dib);
    for (int y = a.top(); y <= a.bottom(); ++y) {
        std::uint8_t *dst = out.scanLine(y);
        for (int x = a.left(); x <= a.right(); ++x) {
            // Inverse mapping; screen y grows downwards, so counter-clockwise flips the sine's sign.
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            const double sxf = c * dx - s * dy + cx - 0.5;
            const double syf = s * dx + c * dy + cy - 0.5;
            // The source point must fall within the area grown by half a pixel. Points that map
            // from outside the area get the fill colour and are never sampled from the rest of the
            // picture.
            const bool inside = sxf > a.left() - 0.5 && sxf < a.right() + 0.5 && syf > a.top() - 0.5 &&
                                syf < a.bottom() + 0.5;
            if (bits <= 8) {
                // Palette indices cannot be blended, so the nearest source pixel is taken.
                const int sx = static_cast<int>(std::lround(sxf)), sy = static_cast<int>(std::lround(syf));
                setIndexAt(dst, x, bits,
                           inside && a.contains(sx, sy) ? indexAt(src[static_cast<std::size_t>(sy)], sx, bits)
                                                        : fillIndex);
                continue;
            }
            if (!inside) {
                if (bits == 16) {
                    // 16-bit pixels are 5-5-5 little-endian with red in bits 10–14, so white
                    // becomes 0x7FFF.
                    writeLe16(dst + 2 * x,
                              static_cast<std::uint16_t>(((qRed(fill) >> 3) << 10) |
                                                         ((qGreen(fill) >> 3) << 5) | (qBlue(fill) >> 3)));
                } else {
                    // Bytes go in blue, green, red order. At 32 bits the fourth byte keeps what
                    // the copy had.
                    dst[x * bytes] = static_cast<std::uint8_t>(qBlue(fill));
                    dst[x * bytes + 1] = static_cast<std::uint8_t>(qGreen(fill));
                    dst[x * bytes + 2] = static_cast<std::uint8_t>(qRed(fill));
                }
                continue;
            }
            // The channels of a 16-bit pixel are packed, so it is copied from the nearest source
            // pixel instead of blended.
            if (bits == 16) {
                const int sx = std::clamp(static_cast<int>(std::lround(sxf)), a.left(), a.right());
                const int sy = std::clamp(static_cast<int>(std::lround(syf)), a.top(), a.bottom());
                std::memcpy(dst + 2 * x, src[static_cast<std::size_t>(sy)] + 2 * sx, 2);
                continue;
            }
            // Clamping to the area keeps x1, y1 and the weights inside it, so edge pixels blend
            // only with other area pixels.
            const double fx = std::clamp(sxf, double(a.left()), double(a.right()));
            const double fy = std::clamp(syf, double(a.top()), double(a.bottom()));
            const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
            const int x1 = std::min(x0 + 1, a.right()), y1 = std::min(y0 + 1, a.bottom());
            const double wx = fx - x0, wy = fy - y0;
            const std::uint8_t *r0 = src[static_cast<std::size_t>(y0)],
                               *r1 = src[static_cast<std::size_t>(y1)];
            for (int k = 0; k < bytes; ++k) {
                const double top = r0[x0 * bytes + k] * (1 - wx) + r0[x1 * bytes + k] * wx;
                const double bottom = r1[x0 * bytes + k] * (1 - wx) + r1[x1 * bytes + k] * wx;
                dst[x * bytes + k] = static_cast<std::uint8_t>(std::lround(top * (1 - wy) + bottom * wy));
            }
        }
        // Progress is counted from the area's top row, not the picture's.
        if (!tick(progress, y - a.top(), a.height()))
            return {};
    }
    return progress.step(100) ? std::move(out) : DibBlock();
}

// Palette pictures are inverted by flipping their palette entries while the pixel indices stay.
// XOR with 0x00FFFFFF keeps each entry's top alpha byte.
bool VisInvert(DibBlock &dib) {
    if (dib.isNull() || dib.compression() != 0)
        return false;
    const int bits = dib.bitCount();
    if (bits <= 8) {
        for (int i = 0; i < dib.numColors(); ++i)
            dib.setColor(i, dib.color(i) ^ 0x00FFFFFF);
        return true;
    }
    const int w = dib.width();
    for (int y = 0; y < dib.height(); ++y) {
        std::uint8_t *row = dib.scanLine(y);
        if (bits == 16) {
            for (int x = 0; x < w; ++x)
                writeLe16(row + 2 * x, static_cast<std::uint16_t>(readLe16(row + 2 * x) ^ 0x7FFF));
        } else if (bits == 24) {
            for (int i = 0; i < 3 * w; ++i)
                row[i] = static_cast<std::uint8_t>(~row[i]);
        } else {
            // 32-bit pixels have their three colour bytes flipped; the fourth byte is kept.
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < 3; ++k)
                    row[4 * x + k] = static_cast<std::uint8_t>(~row[4 * x + k]);
        }
    }
    return true;
}

// Picks the gray level that best splits the histogram into a dark and a light class, by maximising
// the between-class variance wB·wF·(mB − mF)². Pixels below the returned value count as ink.
int autoThreshold(const DibBlock &dib) {
    std::array<std::uint64_t, 256> hist{};
    GrayRows rows(dib);
    std::vector<std::uint8_t> line(static_cast<std::size_t>(dib.width()));
    // Reads about 512 rows at most: 2000 rows give step 3, so 667 rows are read.
    const int step = std::max(1, dib.height() / 512);
    for (int y = 0; y < dib.height(); y += step) {
        rows.row(y, line.data());
        for (std::uint8_t g : line)
            ++hist[g];
    }
    std::uint64_t total = 0;
    double sum = 0;
    for (int i = 0; i < 256; ++i) {
        total += hist[i];
        sum += static_cast<double>(i) * hist[i];
    }
    double sumB = 0, best = -1;
    std::uint64_t wB = 0;
    int threshold = 128;
    for (int t = 0; t < 256; ++t) {
        wB += hist[t];
        if (wB == 0)
            continue;
        const std::uint64_t wF = total - wB;
        // Stops once every pixel is in the dark class. A picture of a single gray value never
        // splits and keeps 128.
        if (wF == 0)
            break;
        sumB += static_cast<double>(t) * hist[t];
        const double mB = sumB / wB, mF = (sum - sumB) / wF;
        const double between = static_cast<double>(wB) * wF * (mB - mF) * (mB - mF);
        if (between > best) {
            best = between;
            // t + 1 is used because the caller tests line[x] < threshold, so the dark class's top
            // value t itself counts as ink.
            threshold = t + 1;
        }
    }
    return threshold;
}

// Estimates the skew in degrees. Sampled ink pixels are projected onto rows for each trial angle,
// and the angle whose profile has the largest sum of squares wins. *ok is set only on success;
// every failure or cancel returns 0.
double tdeskew(const DibBlock &dib, const DeskewOptions &options, bool *ok, const Progress &progress) {
    if (ok)
        *ok = false;
    if (dib.isNull() || dib.compression() != 0 || !progress.step(0))
        return 0;
    const int sub = std::clamp(options.subsampling, 1, 64);
    const int threshold = options.grayValue > 0 ? options.grayValue : autoThreshold(dib);
    // Ink pixels, sampled so that the search stays fast on whole pages.
    std::vector<std::pair<float, float>> ink;
    GrayRows rows(dib);
    std::vector<std::uint8_t> line(static_cast<std::size_t>(dib.width()));
    for (int y = 0; y < dib.height(); y += sub) {
        rows.row(y, line.data());
        for (int x = 0; x < dib.width(); x += sub)
            if (line[x] < threshold)
                ink.emplace_back(static_cast<float>(x), static_cast<float>(y));
    }
    // Fewer than 16 ink samples are too few to judge, so 0 is returned with *ok still false.
    if (ink.size() < 16)
        return 0;
    const std::size_t cap = 400000;
    if (ink.size() > cap) {
        // Thins the points evenly to about cap: 1,000,000 points give stride 3 and keep 333,334.
        const std::size_t stride = (ink.size() + cap - 1) / cap;
        std::vector<std::pair<float, float>> kept;
        for (std::size_t i = 0; i < ink.size(); i += stride)
            kept.push_back(ink[i]);
        ink.swap(kept);
    }
    // Bin height in source pixels. Samples keep their source coordinates, so lineResolution 8 with
    // sub 2 gives bins 4 pixels tall.
    const double bin = std::max(1.0, options.lineResolution) / 4.0 * sub;
    const double diagonal = std::hypot(dib.width(), dib.height());
    // Adding the diagonal makes every projected value non-negative. 2 · diagonal bins, plus 4
    // spare, cover any angle.
    const int bins = static_cast<int>(2 * diagonal / bin) + 4;
    std::vector<std::uint32_t> profile(static_cast<std::size_t>(bins));
    auto score = [&](double degrees) {
        const double rad = degrees * std::numbers::pi / 180.0;
        const double c = std::cos(rad), s = std::sin(rad);
        std::fill(profile.begin(), profile.end(), 0);
        // A line skewed counter-clockwise by the angle is level after turning it back: y' = y c + x s.
        for (const auto &[x, y] : ink) {
            const int b = static_cast<int>((y * c + x * s + diagonal) / bin);
            if (b >= 0 && b < bins)
                ++profile[static_cast<std::size_t>(b)];
        }
        // The sum of squares rewards concentration: 10 points in one bin score 100, but split 5
        // and 5 they score 50. Level text lines fill few bins.
        double sum = 0;
        for (std::uint32_t v : profile)
            sum += static_cast<double>(v) * v;
        return sum;
    };
    const double half = std::clamp(options.range / 2.0, 0.5, 45.0);
    const double finest = std::clamp(options.angleResolution, 0.01, 1.0);
    double step = std::min(0.5, half / 4);
    double best = 0, bestScore = -1;
    int done = 0;
    // Range 10 gives half 5 and step 0.5, so 21 angles are tried from -5 to 5.
    const int coarse = static_cast<int>(2 * half / step) + 1;
    for (int i = 0; i < coarse; ++i) {
        const double a = -half + i * step;
        const double sc = score(a);
        if (sc > bestScore) {
            bestScore = sc;
            best = a;
        }
        // The coarse pass reports up to 80 percent, every 16 angles.
        if (++done % 16 == 0 && !progress.step(done * 80 / coarse))
            return 0;
    }
    // Each round halves the step and tries both sides of the best angle, until the step is no
    // longer above finest. From 0.5 with finest 0.1, it tries ±0.25, ±0.125 and ±0.0625.
    while (step > finest) {
        step /= 2;
        const double centre = best;
        for (double a : {centre - step, centre + step}) {
            const double sc = score(a);
            if (sc > bestScore) {
                bestScore = sc;
                best = a;
            }
        }
    }
    if (!progress.step(100))
        return 0;
    if (ok)
        *ok = true;
    // The result is snapped to a multiple of finest: 1.1875 at 0.1 becomes 1.2.
    return std::round(best / finest) * finest;
}

// Trims rows and columns that match the darkest corner's gray within the tolerance; a tolerance of
// 0 or less means 48. Returns empty when everything is border, on a compressed or null picture, or
// on cancel.
DibBlock CropAutoDib(const DibBlock &dib, int tolerance, const Progress &progress) {
    if (dib.isNull() || dib.compression() != 0 || !progress.step(0))
        return {};
    const int w = dib.width(), h = dib.height();
    const int tol = std::clamp(tolerance > 0 ? tolerance : 48, 0, 255);
    GrayRows rows(dib);
    std::vector<std::uint8_t> gray(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        rows.row(y, gray.data() + static_cast<std::size_t>(y) * w);
    auto at = [&](int x, int y) { return gray[static_cast<std::size_t>(y) * w + x]; };
    // The border colour: the darkest corner, as scanner lids and platens show dark or uniform.
    const int corners[4] = {at(0, 0), at(w - 1, 0), at(0, h - 1), at(w - 1, h - 1)};
    const int border = *std::min_element(corners, corners + 4);
    auto isBorder = [&](int v) { return std::abs(v - border) <= tol; };
    // A line belongs to the border while at most 2% of it differs from the border colour.
    auto rowIsBorder = [&](int y, int x0, int x1) {
        int off = 0;
        for (int x = x0; x < x1; ++x)
            off += !isBorder(at(x, y));
        // off · 50 ≤ length means at most 2 percent: a 1000-pixel row allows 20 off-border pixels
        // but not 21.
        return off * 50 <= (x1 - x0);
    };
    auto colIsBorder = [&](int x, int y0, int y1) {
        int off = 0;
        for (int y = y0; y < y1; ++y)
            off += !isBorder(at(x, y));
        return off * 50 <= (y1 - y0);
    };
    int top = 0, bottom = h, left = 0, right = w;
    while (top < bottom && rowIsBorder(top, 0, w))
        ++top;
    while (bottom > top && rowIsBorder(bottom - 1, 0, w))
        --bottom;
    // Columns are tested only over the rows that are kept, so the trimmed top and bottom margins
    // do not count against them.
    while (left < right && colIsBorder(left, top, bottom))
        ++left;
    while (right > left && colIsBorder(right - 1, top, bottom))
        --right;
    if (top >= bottom || left >= right || !progress.step(50))
        return {};
    const int bits = dib.bitCount();
    DibBlock out = DibBlock::create(right - left, bottom - top, bits, bits <= 8 ? dib.numColors() : 0);
    if (!out)
        return {};
    if (bits <= 8)
        out.setColorTable(dib.colorTable());
    // A crop keeps the pixel size, so the resolution is copied unchanged.
    out.setResolution(dib.xPelsPerMeter(), dib.yPelsPerMeter());
    for (int y = top; y < bottom; ++y) {
        // From 8 bits up, each row is one byte-aligned copy. 1- and 4-bit rows are repacked pixel
        // by pixel, because left can fall inside a byte.
        if (bits >= 8) {
            const int bytes = bits / 8;
            std::memcpy(out.scanLine(y - top), dib.scanLine(y) + left * bytes,
                        static_cast<std::size_t>(right - left) * bytes);
            continue;
        }
        const std::uint8_t *in = dib.scanLine(y);
        std::uint8_t *dst = out.scanLine(y - top);
        for (int x = left; x < right; ++x)
            setIndexAt(dst, x - left, bits, indexAt(in, x, bits));
    }
    return progress.step(100) ? std::move(out) : DibBlock();
}

} // namespace orva::fxlib
