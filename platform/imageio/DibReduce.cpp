// Colour reduction of packed DIBs to 1, 4, 8 or 16 bits: exact tables when the colours fit, gray
// levels for gray pictures, median cut otherwise; nearest colour, ordered or error-diffusion dither.
#include "platform/imageio/DibReduce.h"

#include "platform/imageio/DibConvert.h"

#include <QHash>

#include <algorithm>
#include <array>

namespace orva::imageio {

namespace {

// Luma with weights 0.299, 0.587 and 0.114, rounded to the nearest integer; pure red 255 gives
// (76245 + 500) / 1000 = 76.
int gray(QRgb c) {
    return (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114 + 500) / 1000;
}

// Maps colours to palette indexes in one of three ways. Exact looks a colour up directly when the
// picture has few enough colours. Gray computes a level arithmetically. Lut uses a 32768-entry
// grid keyed by 5 bits per channel.
struct Target {
    QVector<QRgb> table;
    QHash<QRgb, int> exact;
    enum Kind { Exact, Gray, Lut } kind = Lut;
    int grayLevels = 0;
    bool lightFirst = false;       // gray levels from white down
    std::vector<std::uint8_t> lut; // 15-bit colour to nearest table index

    // An Exact target maps colours it has not seen to index 0. A Gray level rounds
    // gray*(levels-1)/255: with 4 levels, gray 128 gives (384 + 127) / 255 = 2, or 1 when
    // lightFirst reverses the order.
    int nearest(QRgb c) const {
        switch (kind) {
        case Exact:
            return exact.value(c & 0xFFFFFF, 0);
        case Gray: {
            const int level = std::clamp((gray(c) * (grayLevels - 1) + 127) / 255, 0, grayLevels - 1);
            return lightFirst ? grayLevels - 1 - level : level;
        }
        case Lut:
            break;
        }
        return lut[((qRed(c) >> 3) << 10) | ((qGreen(c) >> 3) << 5) | (qBlue(c) >> 3)];
    }

    // Each 5-5-5 cell is represented by its centre (value*8 + 4 per channel). It gets the table
    // entry with the smallest squared RGB distance, the first one on ties. Indexes are stored in a
    // byte, so the table must not exceed 256 entries.
    void buildLut() {
        lut.resize(32768);
        for (int i = 0; i < 32768; ++i) {
            const int r = ((i >> 10) << 3) | 4, g = (((i >> 5) & 31) << 3) | 4, b = ((i & 31) << 3) | 4;
            int best = 0;
            long bestDist = -1;
            for (int k = 0; k < table.size(); ++k) {
                const long dr = r - qRed(table[k]), dg = g - qGreen(table[k]), db = b - qBlue(table[k]);
                const long d = dr * dr + dg * dg + db * db;
                if (bestDist < 0 || d < bestDist) {
                    best = k;
                    bestDist = d;
                }
            }
            lut[i] = static_cast<std::uint8_t>(best);
        }
    }
};

// One histogram cell: red in bits 10-14, green in 5-9 and blue in 0-4, so channel(0) is red and
// channel(2) is blue.
struct Bin {
    std::uint16_t colour; // 5-5-5
    std::uint32_t count;
    int channel(int c) const { return (colour >> (10 - 5 * c)) & 31; }
};

// Splits the occupied cells into at most maxColors boxes. Each round picks the box with the widest
// range on any channel (the earlier box and channel win ties), sorts it along that channel and
// cuts where the cumulative count first reaches half. Bins are distinct cells, so any box of two
// or more bins has a nonzero range; the loop stops early only when every box is a single cell.
QVector<QRgb> medianCut(std::vector<Bin> bins, int maxColors) {
    struct Box {
        std::size_t begin, end;
    };
    std::vector<Box> boxes{{0, bins.size()}};
    while (static_cast<int>(boxes.size()) < maxColors) {
        int pick = -1, axis = 0, bestSpan = 0;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            if (boxes[i].end - boxes[i].begin < 2)
                continue;
            for (int c = 0; c < 3; ++c) {
                int lo = 31, hi = 0;
                for (std::size_t k = boxes[i].begin; k < boxes[i].end; ++k) {
                    lo = std::min(lo, bins[k].channel(c));
                    hi = std::max(hi, bins[k].channel(c));
                }
                if (hi - lo > bestSpan) {
                    bestSpan = hi - lo;
                    pick = static_cast<int>(i);
                    axis = c;
                }
            }
        }
        if (pick < 0)
            break;
        Box box = boxes[pick];
        std::sort(bins.begin() + static_cast<long>(box.begin), bins.begin() + static_cast<long>(box.end),
                  [axis](const Bin &a, const Bin &b) { return a.channel(axis) < b.channel(axis); });
        std::uint64_t total = 0;
        for (std::size_t k = box.begin; k < box.end; ++k)
            total += bins[k].count;
        std::uint64_t run = 0;
        // The cut always leaves at least one bin on each side. With counts 1, 1, 10, the running
        // sum stays under half of 12, so the cut lands before the last bin, giving boxes of two
        // bins and one bin.
        std::size_t cut = box.begin + 1;
        for (std::size_t k = box.begin; k < box.end - 1; ++k) {
            run += bins[k].count;
            cut = k + 1;
            if (run * 2 >= total)
                break;
        }
        boxes[pick] = {box.begin, cut};
        boxes.push_back({cut, box.end});
    }
    // Each palette entry is the count-weighted mean of its bins' centres; with no bins, the table
    // gets a single black entry.
    QVector<QRgb> table;
    for (const Box &box : boxes) {
        std::uint64_t n = 0, r = 0, g = 0, b = 0;
        for (std::size_t k = box.begin; k < box.end; ++k) {
            n += bins[k].count;
            r += static_cast<std::uint64_t>(bins[k].channel(0) * 8 + 4) * bins[k].count;
            g += static_cast<std::uint64_t>(bins[k].channel(1) * 8 + 4) * bins[k].count;
            b += static_cast<std::uint64_t>(bins[k].channel(2) * 8 + 4) * bins[k].count;
        }
        if (n)
            table.append(qRgb(static_cast<int>(r / n), static_cast<int>(g / n), static_cast<int>(b / n)));
    }
    if (table.isEmpty())
        table.append(qRgb(0, 0, 0));
    return table;
}

// Levels are evenly spaced from black to white, so 4 levels give 0, 85, 170, 255. levels must be
// at least 2, which the callers here ensure.
Target grayTarget(int levels) {
    Target t;
    t.kind = Target::Gray;
    t.grayLevels = levels;
    for (int i = 0; i < levels; ++i) {
        const int v = i * 255 / (levels - 1);
        t.table.append(qRgb(v, v, v));
    }
    return t;
}

// A single pass builds the 5-5-5 histogram, notes whether all pixels are gray, and numbers
// distinct colours in first-seen order until one more than maxColors appears.
Target chooseTarget(const DibBlock &src, int maxColors) {
    Target t;
    QHash<QRgb, int> seen;
    bool few = true;
    std::vector<std::uint32_t> histogram(32768, 0);
    bool allGray = true;
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x) {
            const QRgb c = dibPixel(src, x, y) & 0xFFFFFF;
            ++histogram[((qRed(c) >> 3) << 10) | ((qGreen(c) >> 3) << 5) | (qBlue(c) >> 3)];
            allGray = allGray && qRed(c) == qGreen(c) && qGreen(c) == qBlue(c);
            if (!few || seen.contains(c))
                continue;
            if (seen.size() == maxColors)
                few = false;
            else
                seen.insert(c, static_cast<int>(seen.size()));
        }
    // The exact table lists each colour at the index it was given; an empty picture still gets one
    // entry.
    if (few) {
        t.kind = Target::Exact;
        t.exact = seen;
        t.table.resize(std::max<qsizetype>(1, seen.size()));
        for (auto it = seen.cbegin(); it != seen.cend(); ++it)
            t.table[it.value()] = it.key();
        return t;
    }
    // Gray pictures, and every two-colour reduction, use evenly spaced gray levels instead of
    // median cut.
    if (allGray || maxColors == 2)
        return grayTarget(maxColors);
    std::vector<Bin> bins;
    for (int i = 0; i < 32768; ++i)
        if (histogram[i])
            bins.push_back({static_cast<std::uint16_t>(i), histogram[i]});
    t.table = medianCut(std::move(bins), maxColors);
    t.buildLut();
    return t;
}

// Ordered-dither thresholds 0 to 15 over a 4x4 tile.
const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

} // namespace

// Builds a palette picture of the requested depth: the target is chosen once, then each pixel is
// looked up after any dither offset is added. A refused request or failed allocation returns null
// with stopped false; only a progress refusal sets stopped.
DibBlock reduceDibColors(const DibBlock &src, int bits, int maxColors, int method, const Progress &progress,
                         bool *stopped) {
    if (stopped)
        *stopped = false;
    // The same depth is a reduction too for a palette picture: 255 of an 8-bit picture's colours.
    if (src.isNull() || bits > src.bitCount() || (bits == src.bitCount() && bits > 8) ||
        (bits != 1 && bits != 4 && bits != 8))
        return {};
    // maxColors is bounded by the depth's palette size, so 300 colours at 8 bits become 256 and 1
    // becomes 2.
    maxColors = std::clamp(maxColors, 2, 1 << bits);
    const int w = src.width();
    const int h = src.height();
    auto stop = [&] {
        if (stopped)
            *stopped = true;
        return DibBlock();
    };
    if (!progress.step(0))
        return stop();
    const Target target = method == kGrayScaleDither ? grayTarget(maxColors) : chooseTarget(src, maxColors);
    DibBlock out = DibBlock::create(w, h, bits, static_cast<int>(target.table.size()));
    if (!out)
        return {};
    out.setResolution(src.xPelsPerMeter(), src.yPelsPerMeter());
    out.setColorTable(target.table);
    // Dither is skipped for an exact target, because every source colour then has its own entry
    // and no error arises.
    const bool diffuse = (method == kBurkesDither || method == kFloydDither) && target.kind != Target::Exact;
    const bool ordered = method == kBayerDither && target.kind != Target::Exact;
    // Error rows: current and the next two (Burkes spreads over two rows, Floyd-Steinberg one).
    const std::size_t stride = static_cast<std::size_t>(w + 4) * 3;
    // Three rotating rows of error sums, each with two spare pixels on both sides, so the kernels
    // can write left of x=0 and past the last pixel; pixel x lives at offset x+2.
    std::vector<int> err(diffuse ? stride * 3 : 0, 0);
    // Progress is reported about every fiftieth of the rows, and on every row for pictures under
    // 100 rows.
    const int band = std::max(1, h / 50);
    const int spread = std::max(1, 256 / maxColors);
    for (int y = 0; y < h; ++y) {
        int *cur = diffuse ? err.data() + stride * static_cast<std::size_t>(y % 3) : nullptr;
        int *next = diffuse ? err.data() + stride * static_cast<std::size_t>((y + 1) % 3) : nullptr;
        // The row two ahead is cleared before it becomes next, so each row starts with only the
        // error pushed into it from the row above.
        if (diffuse)
            std::fill(err.data() + stride * static_cast<std::size_t>((y + 2) % 3),
                      err.data() + stride * static_cast<std::size_t>((y + 2) % 3) + stride, 0);
        for (int x = 0; x < w; ++x) {
            QRgb c = dibPixel(src, x, y);
            int add[3] = {0, 0, 0};
            if (diffuse) {
                const int *e = cur + (x + 2) * 3;
                for (int k = 0; k < 3; ++k)
                    add[k] = e[k] / (method == kFloydDither ? 16 : 32);
            } else if (ordered) {
                // Threshold minus 8 gives -8..7, scaled by the palette spacing. With 16 colours,
                // spread is 16 and the offset stays -8..7; with 2 colours it ranges from -64 to
                // 56.
                const int d = (kBayer[y & 3][x & 3] - 8) * spread / 16;
                add[0] = add[1] = add[2] = d;
            }
            c = qRgb(std::clamp(qRed(c) + add[0], 0, 255), std::clamp(qGreen(c) + add[1], 0, 255),
                     std::clamp(qBlue(c) + add[2], 0, 255));
            const int index = target.nearest(c);
            setDibIndex(out, x, y, index);
            if (!diffuse)
                continue;
            // The error is measured against the dithered colour that was looked up, not the
            // original pixel.
            const QRgb got = target.table[index];
            const int d[3] = {qRed(c) - qRed(got), qGreen(c) - qGreen(got), qBlue(c) - qBlue(got)};
            for (int k = 0; k < 3; ++k) {
                if (method == kFloydDither) {
                    cur[(x + 3) * 3 + k] += d[k] * 7;
                    next[(x + 1) * 3 + k] += d[k] * 3;
                    next[(x + 2) * 3 + k] += d[k] * 5;
                    next[(x + 3) * 3 + k] += d[k];
                } else {
                    cur[(x + 3) * 3 + k] += d[k] * 8;
                    cur[(x + 4) * 3 + k] += d[k] * 4;
                    next[x * 3 + k] += d[k] * 2;
                    next[(x + 1) * 3 + k] += d[k] * 4;
                    next[(x + 2) * 3 + k] += d[k] * 8;
                    next[(x + 3) * 3 + k] += d[k] * 4;
                    next[(x + 4) * 3 + k] += d[k] * 2;
                }
            }
        }
        // When the progress callback refuses to continue, the picture is abandoned and null is
        // returned with stopped set.
        if (y % band == 0 && !progress.step(y * 100 / h))
            return stop();
    }
    if (!progress.step(100))
        return stop();
    return out;
}

// Depth must go down. 1, 4 and 8 bits become a full-palette colour reduction, using
// Floyd-Steinberg when dither is nonzero.
DibBlock reduceDib(const DibBlock &src, int bits, int dither, const Progress &progress, bool *stopped) {
    if (stopped)
        *stopped = false;
    if (src.isNull() || bits >= src.bitCount())
        return {};
    if (bits != 16)
        return reduceDibColors(src, bits, 1 << bits, dither ? kFloydDither : kNearestColour, progress,
                               stopped);
    if (!progress.step(0)) {
        if (stopped)
            *stopped = true;
        return {};
    }
    // The 16-bit path packs each pixel as 5-5-5 by dropping the low three bits of each channel,
    // with no dither.
    DibBlock out = DibBlock::create(src.width(), src.height(), 16);
    if (!out)
        return {};
    out.setResolution(src.xPelsPerMeter(), src.yPelsPerMeter());
    for (int y = 0; y < src.height(); ++y) {
        std::uint8_t *row = out.scanLine(y);
        for (int x = 0; x < src.width(); ++x) {
            const QRgb c = dibPixel(src, x, y);
            writeLe16(row + 2 * x, static_cast<std::uint16_t>(((qRed(c) >> 3) << 10) |
                                                              ((qGreen(c) >> 3) << 5) | (qBlue(c) >> 3)));
        }
    }
    // Only the start of the 16-bit path can be stopped; the answer of the final step is ignored.
    progress.step(100);
    return out;
}

// Maps every pixel to the nearest entry of a given table. A table equal to an evenly spaced gray
// ramp, rising or falling, is matched by gray level; any other table uses the lookup grid.
DibBlock mapDibToTable(const DibBlock &src, int bits, const QVector<QRgb> &table) {
    if (src.isNull() || (bits != 1 && bits != 4 && bits != 8) || table.isEmpty() ||
        table.size() > (1 << bits))
        return {};
    const int n = static_cast<int>(table.size());
    const QVector<QRgb> rising = grayTarget(std::max(2, n)).table;
    const QVector<QRgb> falling(rising.rbegin(), rising.rend());
    const auto sameColours = [&table](const QVector<QRgb> &other) {
        for (qsizetype i = 0; i < table.size(); ++i)
            if ((table[i] & 0xFFFFFF) != (other[i] & 0xFFFFFF))
                return false;
        return true;
    };
    Target target;
    // A ramp that does not match the rising one is the falling one, so lightFirst flips the level
    // order. A one-entry table always takes the grid path.
    if (n >= 2 && (sameColours(rising) || sameColours(falling))) {
        target = grayTarget(n);
        target.lightFirst = !sameColours(rising);
    } else {
        target.table = table;
        target.buildLut();
    }
    const int w = src.width();
    const int h = src.height();
    DibBlock out = DibBlock::create(w, h, bits, static_cast<int>(table.size()));
    if (!out)
        return {};
    out.setResolution(src.xPelsPerMeter(), src.yPelsPerMeter());
    out.setColorTable(table);
    // Each palette colour of the source, and each gray level, is looked up once: a scanned page is
    // millions of pixels.
    std::vector<std::uint8_t> byIndex;
    // Source indexes past its table, possible when the header lists fewer colours than the depth
    // allows, map to 0.
    if (src.bitCount() <= 8)
        for (int i = 0; i < (1 << src.bitCount()); ++i)
            byIndex.push_back(
                static_cast<std::uint8_t>(i < src.numColors() ? target.nearest(src.color(i)) : 0));
    std::array<std::uint8_t, 256> byGray{};
    for (int v = 0; v < 256; ++v)
        byGray[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(target.nearest(qRgb(v, v, v)));
    // step is 3 or 4 for 24 and 32 bits, where bytes are read directly as B, G, R. 16-bit pixels
    // go through dibPixel and palette pixels through byIndex.
    const int step = src.bitCount() / 8;
    std::vector<std::uint8_t> indexes(static_cast<std::size_t>(w));
    for (int y = 0; y < h; ++y) {
        const std::uint8_t *row = src.scanLine(y);
        for (int x = 0; x < w; ++x) {
            std::uint8_t &index = indexes[static_cast<std::size_t>(x)];
            if (step >= 3) {
                const std::uint8_t *px = row + step * x;
                // byGray gives the same index nearest would, since a gray target looks only at the
                // pixel's gray value and gray(v, v, v) is v.
                index = target.kind == Target::Gray
                            ? byGray[static_cast<std::size_t>(gray(qRgb(px[2], px[1], px[0])))]
                            : static_cast<std::uint8_t>(target.nearest(qRgb(px[2], px[1], px[0])));
            } else if (src.bitCount() <= 8) {
                index = byIndex[static_cast<std::size_t>(dibIndex(src, x, y))];
            } else {
                index = static_cast<std::uint8_t>(target.nearest(dibPixel(src, x, y)));
            }
        }
        std::uint8_t *dst = out.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const std::uint8_t index = indexes[static_cast<std::size_t>(x)];
            // In 4-bit rows the even pixel is the high nibble, and its write also clears the low
            // nibble. 1-bit rows only set bits for nonzero indexes, relying on create's zero fill;
            // for example, x = 10 sets mask 0x20 in byte 1.
            if (bits == 8) {
                dst[x] = index;
            } else if (bits == 4) {
                dst[x / 2] = static_cast<std::uint8_t>(x % 2 ? (dst[x / 2] & 0xF0) | index : index << 4);
            } else if (index) {
                dst[x / 8] = static_cast<std::uint8_t>(dst[x / 8] | (0x80 >> (x % 8)));
            }
        }
    }
    return out;
}

// bits 0 means no change is wanted. convertDib is tried first and reduceDib only when it gives
// nothing; on failure dib is left unchanged and false is returned.
bool applyWantedBits(DibBlock &dib, int bits, bool dither) {
    if (bits == 0 || bits == dib.bitCount())
        return true;
    DibBlock out = convertDib(dib, bits);
    if (!out)
        out = reduceDib(dib, bits, dither ? 1 : 0);
    if (!out)
        return false;
    dib = std::move(out);
    return true;
}

} // namespace orva::imageio
