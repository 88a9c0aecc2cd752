// Packed DIB layout, checked size arithmetic and the validating import of foreign DIBs.
#include "platform/imageio/DibBlock.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace orva::imageio {

// Little-endian helpers: the lowest byte comes first, as in every DIB header field. Callers must
// supply 2 or 4 readable or writable bytes at p.
std::uint16_t readLe16(const std::uint8_t *p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t readLe32(const std::uint8_t *p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
void writeLe16(std::uint8_t *p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void writeLe32(std::uint8_t *p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Each row holds width*bitCount bits rounded up to a whole 32-bit word. Width 3 at 24 bits gives
// (72 + 31) / 32 = 3 words, or 12 bytes, and width 10 at 1 bit gives 4 bytes. The width limit of
// 2^30 keeps the 64-bit product far from overflow.
std::optional<std::uint64_t> dibRowBytes(std::int64_t width, int bitCount) {
    if (width <= 0 || bitCount <= 0 || bitCount > 32 || width > (1ll << 30))
        return std::nullopt;
    const std::uint64_t row = ((static_cast<std::uint64_t>(width) * bitCount + 31) / 32) * 4;
    if (row > kMaxDibBytes)
        return std::nullopt;
    return row;
}

// Row bytes and height are both bounded, so their product fits in 64 bits before it is compared
// with the cap. The thread's PixelCap chain is consulted last, so a cap notes a refusal only for
// sizes that already passed the byte limit.
std::optional<std::uint64_t> dibImageBytes(std::int64_t width, std::int64_t height, int bitCount) {
    const auto row = dibRowBytes(width, bitCount);
    if (!row || height <= 0 || height > (1ll << 30))
        return std::nullopt;
    const std::uint64_t total = *row * static_cast<std::uint64_t>(height);
    if (total > kMaxDibBytes || !PixelCap::allows(width, height))
        return std::nullopt;
    return total;
}

namespace {
// Innermost live cap of this thread; each cap links to the one it shadowed, forming a stack.
thread_local PixelCap *t_pixelCap = nullptr;
} // namespace

// Pushes this cap on the thread's stack, and the destructor pops it back to m_outer. Caps must
// therefore end in reverse order of creation, as scoped objects on one thread do.
PixelCap::PixelCap(std::int64_t maxPixels) : m_max(maxPixels), m_outer(t_pixelCap) {
    t_pixelCap = this;
}

PixelCap::~PixelCap() {
    t_pixelCap = m_outer;
}

// Every cap on the chain is checked, not just the innermost, so each one exceeded records its own
// refusal. With an outer cap of 100 million pixels and an inner one of 1 million, a
// 2-million-pixel picture is refused and only the inner cap reports it. With no cap on the thread,
// every size is allowed.
bool PixelCap::allows(std::int64_t width, std::int64_t height) {
    bool allowed = true;
    for (PixelCap *cap = t_pixelCap; cap; cap = cap->m_outer) {
        if (width * height > cap->m_max) {
            cap->m_refused = true;
            allowed = false;
        }
    }
    return allowed;
}

// Full palette size for the palette depths; deeper pictures get no table.
int colorsForBitCount(int bitCount) {
    switch (bitCount) {
    case 1:
        return 2;
    case 4:
        return 16;
    case 8:
        return 256;
    default:
        return 0;
    }
}

namespace {

bool knownDepth(int bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Counts the colour table entries. When the used-colour count at offset 32 is nonzero it is the
// answer; otherwise it is 2^bits for palette depths and none for 16, 24 or 32 bits. -1 marks a
// count above 256 or an unusable depth; checkPackedDib refuses it and numColors treats it as 0.
int tableColors(const std::uint8_t *h) {
    const std::uint32_t used = readLe32(h + 32);
    const int bits = readLe16(h + 14);
    if (used != 0)
        return used > 256 ? -1 : static_cast<int>(used);
    return bits == 16 || bits == 24 || bits == 32 ? 0 : (bits < 31 ? (1 << bits) : -1);
}

// why is optional for every caller, so the reason is only stored when a place for it was given.
void setWhy(QString *why, const QString &text) {
    if (why)
        *why = text;
}

// Expands BI_RLE8 / BI_RLE4 data into the uncompressed rows of out (bottom-up as stored).
bool decodeRle(const std::uint8_t *src, std::size_t n, DibBlock &out, bool four) {
    // out must already be created with the final width, height and depth; its zero fill stands for
    // any pixel the data never reaches.
    const int w = out.width();
    const int h = out.height();
    const std::size_t stride = out.rowBytes();
    std::uint8_t *bits = out.bits();
    int x = 0;
    int y = 0; // buffer row, bottom-up as stored
    // Writes one palette index at the cursor and advances x. Positions past the width or height
    // are dropped, so overlong runs and deltas cannot write outside the buffer. In 4-bit mode the
    // even pixel of a pair is the high nibble and the odd one the low nibble, and the other nibble
    // is kept.
    auto put = [&](int index) {
        if (x >= w || y >= h)
            return;
        std::uint8_t *row = bits + stride * static_cast<std::size_t>(y);
        if (four) {
            const int shift = (x & 1) ? 0 : 4;
            row[x / 2] = static_cast<std::uint8_t>((row[x / 2] & ~(0xF << shift)) | ((index & 0xF) << shift));
        } else {
            row[x] = static_cast<std::uint8_t>(index);
        }
        ++x;
    };
    std::size_t i = 0;
    // Data is read in two-byte pairs. A nonzero first byte repeats the second byte that many
    // times, alternating its high and low nibble in 4-bit mode. A zero first byte is an escape
    // chosen by the second: 0 ends the line, 1 ends the bitmap, 2 moves by the next two bytes, and
    // 3 or more starts that many literal pixels.
    while (i + 1 < n) {
        const int count = src[i];
        const int value = src[i + 1];
        i += 2;
        if (count > 0) {
            for (int k = 0; k < count; ++k)
                put(four ? ((k & 1) ? value & 0xF : value >> 4) : value);
            continue;
        }
        // End of line returns to the left edge of the next buffer row, which is the next row up in
        // the picture.
        if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            return true;
        } else if (value == 2) {
            // A delta needs both of its offset bytes; without them the data counts as corrupt
            // rather than simply ending.
            if (i + 1 >= n)
                return false;
            x += src[i];
            y += src[i + 1];
            i += 2;
        } else {
            const int literal = value;
            // Literal pixels take one byte each at 8 bits, or half a byte each at 4 bits rounded
            // up, and the run is then padded to an even byte count. For example, 5 literal 4-bit
            // pixels use 3 bytes plus 1 pad, so i advances by 4.
            const std::size_t bytes = four ? (static_cast<std::size_t>(literal) + 1) / 2 : literal;
            if (i + bytes > n)
                return false;
            for (int k = 0; k < literal; ++k)
                put(four ? ((k & 1) ? src[i + k / 2] & 0xF : src[i + k / 2] >> 4) : src[i + k]);
            i += bytes + (bytes & 1);
        }
        // Once y has moved beyond h, nothing further could be written, so decoding ends as a
        // success.
        if (y > h)
            return true;
    }
    // Running out of data without an end-of-bitmap escape is accepted; unwritten pixels keep the
    // zero fill from create.
    return true;
}

// Position of the lowest set bit and, below, the number of set bits; a zero mask gives 0 for both.
int maskShift(std::uint32_t mask) {
    return mask ? std::countr_zero(mask) : 0;
}
int maskWidth(std::uint32_t mask) {
    return mask ? std::popcount(mask) : 0;
}
// Extracts one bit-field channel and brings it to 8 bits. Fields of 8 bits or more keep their top
// 8 bits, and narrower ones are scaled with rounding so full scale maps to 255. A 5-bit mask of
// 0x7C00 turns 31 into 255 and 16 into (16*255 + 15) / 31 = 132.
std::uint8_t scaleChannel(std::uint32_t pixel, std::uint32_t mask) {
    if (!mask)
        return 0;
    const std::uint32_t v = (pixel & mask) >> maskShift(mask);
    const int width = maskWidth(mask);
    if (width >= 8)
        return static_cast<std::uint8_t>(v >> (width - 8));
    const std::uint32_t max = (1u << width) - 1;
    return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
}

} // namespace

// Depth and size are checked before anything is allocated. Colours 0 at a palette depth also means
// the full table, so create(100, 50, 8, 0) makes 40 + 1024 + 5000 = 6064 bytes. The block is
// zero-filled, so compression at offset 16 is 0 and the table and pixels start black.
DibBlock DibBlock::create(std::int32_t width, std::int32_t height, int bitCount, int colors) {
    if (!knownDepth(bitCount))
        return {};
    const auto image = dibImageBytes(width, height, bitCount);
    if (!image)
        return {};
    if (colors < 0 || (colors == 0 && bitCount <= 8))
        colors = colorsForBitCount(bitCount);
    if (colors > 256)
        return {};
    std::vector<std::uint8_t> bytes;
    // A failed allocation is reported as a null block, like every other refusal.
    try {
        bytes.assign(kInfoHeaderSize + 4 * static_cast<std::size_t>(colors) + *image, 0);
    } catch (const std::bad_alloc &) {
        return {};
    }
    std::uint8_t *h = bytes.data();
    writeLe32(h, kInfoHeaderSize);
    writeLe32(h + 4, static_cast<std::uint32_t>(width));
    writeLe32(h + 8, static_cast<std::uint32_t>(height));
    // One plane and the depth are written; offsets 20 to 36 then hold the image size, both
    // resolutions and the used and important colour counts.
    writeLe16(h + 12, 1);
    writeLe16(h + 14, static_cast<std::uint16_t>(bitCount));
    writeLe32(h + 20, static_cast<std::uint32_t>(*image));
    writeLe32(h + 24, kDefaultPixelsPerMetre);
    writeLe32(h + 28, kDefaultPixelsPerMetre);
    writeLe32(h + 32, static_cast<std::uint32_t>(colors));
    writeLe32(h + 36, static_cast<std::uint32_t>(colors));
    return DibBlock(std::move(bytes));
}

// Checks header fields only; the callers below measure the table and pixel bytes themselves. Sizes
// go through dibImageBytes, so an active PixelCap can make an otherwise acceptable header fail
// here.
QString checkPackedDib(const std::uint8_t *data, std::size_t size) {
    if (!data || size < static_cast<std::size_t>(kInfoHeaderSize))
        return QStringLiteral("bitmap header is truncated");
    if (readLe32(data) != kInfoHeaderSize)
        return QStringLiteral("unsupported bitmap header size");
    const std::int32_t width = static_cast<std::int32_t>(readLe32(data + 4));
    const std::int32_t height = static_cast<std::int32_t>(readLe32(data + 8));
    const int bits = readLe16(data + 14);
    if (readLe16(data + 12) != 1)
        return QStringLiteral("bitmap planes must be 1");
    if (!knownDepth(bits))
        return QStringLiteral("unsupported bit depth");
    if (tableColors(data) < 0)
        return QStringLiteral("colour table too large");
    // INT32_MIN is refused because its negation does not fit in int32, and fromPacked negates a
    // negative (top-down) height as an int32.
    if (height == INT32_MIN ||
        !dibImageBytes(width, height < 0 ? -static_cast<std::int64_t>(height) : height, bits))
        return QStringLiteral("bitmap size out of range");
    // Compression codes follow the BMP header: 0 none, 1 run-length at 8 bits, 2 run-length at 4
    // bits, 3 bit-field masks at 16 or 32 bits. Each code is accepted only with its matching
    // depth.
    const std::uint32_t comp = readLe32(data + 16);
    if (comp > 3 || (comp == 1 && bits != 8) || (comp == 2 && bits != 4) ||
        (comp == 3 && bits != 16 && bits != 32))
        return QStringLiteral("unsupported bitmap compression");
    if ((comp == 1 || comp == 2) && height < 0)
        return QStringLiteral("run-length bitmaps cannot be top-down");
    return {};
}

// Works in order: header check, optional masks, colour table, pixel start, size plausibility, then
// allocation and conversion. Every failure sets why and returns null.
DibBlock DibBlock::fromPacked(const std::uint8_t *data, std::size_t size, QString *why,
                              std::optional<std::size_t> bitsOffset) {
    const QString bad = checkPackedDib(data, size);
    if (!bad.isEmpty()) {
        setWhy(why, bad);
        return {};
    }
    const std::int32_t width = static_cast<std::int32_t>(readLe32(data + 4));
    const std::int32_t rawHeight = static_cast<std::int32_t>(readLe32(data + 8));
    const bool topDown = rawHeight < 0;
    const std::int32_t height = topDown ? -rawHeight : rawHeight;
    const int bits = readLe16(data + 14);
    const std::uint32_t comp = readLe32(data + 16);
    const int colors = tableColors(data);
    std::size_t pos = kInfoHeaderSize;
    std::uint32_t masks[3] = {0, 0, 0};
    // With bit-field compression, the three masks (red, green, blue) sit between the header and
    // the colour table.
    if (comp == 3) {
        if (size < pos + 12) {
            setWhy(why, QStringLiteral("bit-field masks are truncated"));
            return {};
        }
        for (int i = 0; i < 3; ++i)
            masks[i] = readLe32(data + pos + 4 * i);
        pos += 12;
    }
    const std::size_t tableBytes = 4 * static_cast<std::size_t>(colors);
    if (size < pos + tableBytes) {
        setWhy(why, QStringLiteral("colour table is truncated"));
        return {};
    }
    const std::uint8_t *table = data + pos;
    // Without bitsOffset, the pixels are taken to follow the table directly.
    const std::size_t start = bitsOffset ? *bitsOffset : pos + tableBytes;
    if (start > size) {
        setWhy(why, QStringLiteral("pixel data offset out of range"));
        return {};
    }
    const std::uint8_t *src = data + start;
    const std::size_t avail = size - start;

    // Run-length data may skip, but a few bytes claiming a giant picture are not a real bitmap.
    if ((comp == 1 || comp == 2) &&
        static_cast<std::uint64_t>(width) * height > static_cast<std::uint64_t>(avail) * 4096) {
        setWhy(why, QStringLiteral("run-length data too short for the bitmap size"));
        return {};
    }
    // Uncompressed pixels must all be there; found out only after making the picture, a few bytes
    // claiming a giant one would cost its memory first.
    const std::uint64_t srcRow = *dibRowBytes(width, bits);
    if (comp != 1 && comp != 2 && srcRow * static_cast<std::uint64_t>(height) > avail) {
        setWhy(why, QStringLiteral("pixel data is truncated"));
        return {};
    }
    // Bit-field pictures become plain 24-bit; every other depth is kept, and only palette depths
    // keep a table.
    const int outBits = comp == 3 ? 24 : bits;
    DibBlock out = create(width, height, outBits, outBits <= 8 ? colors : 0);
    if (!out) {
        setWhy(why, QStringLiteral("not enough memory for the bitmap"));
        return {};
    }
    if (outBits <= 8)
        std::memcpy(out.data() + kInfoHeaderSize, table, tableBytes);
    // Resolution is copied and each table entry's fourth byte is zeroed, so the output table
    // follows the B, G, R, 0 layout whatever the source stored there.
    out.setResolution(static_cast<std::int32_t>(readLe32(data + 24)),
                      static_cast<std::int32_t>(readLe32(data + 28)));
    for (int i = 0; i < out.numColors(); ++i)
        out.data()[kInfoHeaderSize + 4 * i + 3] = 0;

    // decodeRle writes straight into out's bottom-up rows, so run-length pictures need no flip;
    // top-down ones were already refused by checkPackedDib.
    if (comp == 1 || comp == 2) {
        if (!decodeRle(src, avail, out, comp == 2)) {
            setWhy(why, QStringLiteral("run-length data is corrupt"));
            return {};
        }
        return out;
    }
    // Output row y is bottom-up, and a top-down source stores that row at height-1-y. For height
    // 3, source rows 2, 1, 0 fill output rows 0, 1, 2. Copied rows have equal length, since width
    // and depth are the same on both sides.
    for (int y = 0; y < height; ++y) {
        const std::uint8_t *in = src + srcRow * static_cast<std::uint64_t>(topDown ? height - 1 - y : y);
        std::uint8_t *dst = out.bits() + out.rowBytes() * static_cast<std::size_t>(y);
        if (comp != 3) {
            std::memcpy(dst, in, srcRow);
            continue;
        }
        // Each pixel is written as B, G, R, with masks[2] giving blue and masks[0] red.
        for (int x = 0; x < width; ++x) {
            const std::uint32_t px = bits == 16 ? readLe16(in + 2 * x) : readLe32(in + 4 * x);
            dst[3 * x] = scaleChannel(px, masks[2]);
            dst[3 * x + 1] = scaleChannel(px, masks[1]);
            dst[3 * x + 2] = scaleChannel(px, masks[0]);
        }
    }
    return out;
}

// Takes the bytes as they are only when they need no conversion, meaning uncompressed and
// bottom-up; anything else is refused with a reason.
DibBlock DibBlock::adopt(std::vector<std::uint8_t> bytes, QString *why) {
    const QString bad = checkPackedDib(bytes.data(), bytes.size());
    if (!bad.isEmpty() || readLe32(bytes.data() + 16) != 0 ||
        static_cast<std::int32_t>(readLe32(bytes.data() + 8)) < 0) {
        setWhy(why, bad.isEmpty() ? QStringLiteral("bitmap must be uncompressed and bottom-up") : bad);
        return {};
    }
    DibBlock block(std::move(bytes));
    // The table size comes from the header's colour count, so the block must hold the header, that
    // many entries and every padded row. Extra trailing bytes are allowed.
    if (block.size() < static_cast<std::size_t>(block.headerSize()) + block.imageBytes()) {
        setWhy(why, QStringLiteral("pixel data is truncated"));
        return {};
    }
    return block;
}

// The accessors read the header in place and return 0 for a null block.
std::int32_t DibBlock::width() const {
    return isNull() ? 0 : static_cast<std::int32_t>(readLe32(data() + 4));
}
std::int32_t DibBlock::height() const {
    return isNull() ? 0 : static_cast<std::int32_t>(readLe32(data() + 8));
}
int DibBlock::bitCount() const {
    return isNull() ? 0 : readLe16(data() + 14);
}
std::uint32_t DibBlock::compression() const {
    return isNull() ? 0 : readLe32(data() + 16);
}
// A header count that tableColors rejects reads as an empty table.
int DibBlock::numColors() const {
    return isNull() ? 0 : std::max(0, tableColors(data()));
}
std::size_t DibBlock::rowBytes() const {
    // Gives 0 when the width and depth yield no valid row size.
    return isNull() ? 0 : static_cast<std::size_t>(dibRowBytes(width(), bitCount()).value_or(0));
}
std::int32_t DibBlock::xPelsPerMeter() const {
    return isNull() ? 0 : static_cast<std::int32_t>(readLe32(data() + 24));
}
std::int32_t DibBlock::yPelsPerMeter() const {
    return isNull() ? 0 : static_cast<std::int32_t>(readLe32(data() + 28));
}
void DibBlock::setResolution(std::int32_t xPpm, std::int32_t yPpm) {
    if (isNull())
        return;
    writeLe32(data() + 24, static_cast<std::uint32_t>(xPpm));
    writeLe32(data() + 28, static_cast<std::uint32_t>(yPpm));
}

// Entries are stored as B, G, R, reserved; indexes outside the table give black.
QRgb DibBlock::color(int index) const {
    if (index < 0 || index >= numColors())
        return qRgb(0, 0, 0);
    const std::uint8_t *e = data() + kInfoHeaderSize + 4 * index;
    return qRgb(e[2], e[1], e[0]);
}

// Out-of-range indexes are ignored, and the reserved byte is always reset to 0.
void DibBlock::setColor(int index, QRgb rgb) {
    if (index < 0 || index >= numColors())
        return;
    std::uint8_t *e = data() + kInfoHeaderSize + 4 * index;
    e[0] = static_cast<std::uint8_t>(qBlue(rgb));
    e[1] = static_cast<std::uint8_t>(qGreen(rgb));
    e[2] = static_cast<std::uint8_t>(qRed(rgb));
    e[3] = 0;
}

QVector<QRgb> DibBlock::colorTable() const {
    QVector<QRgb> table;
    for (int i = 0; i < numColors(); ++i)
        table.append(color(i));
    return table;
}

// Only as many entries as both tables have are set; the block's table size never changes.
void DibBlock::setColorTable(const QVector<QRgb> &colors) {
    for (int i = 0; i < numColors() && i < colors.size(); ++i)
        setColor(i, colors[i]);
}

// Only palette depths with a nonempty table can be gray; a single entry whose channels differ
// makes the answer false.
bool DibBlock::isGrayPalette() const {
    const int n = numColors();
    if (n == 0 || bitCount() > 8)
        return false;
    for (int i = 0; i < n; ++i) {
        const QRgb c = color(i);
        if (qRed(c) != qGreen(c) || qGreen(c) != qBlue(c))
            return false;
    }
    return true;
}

// A failed allocation of the copied bytes yields a null block instead of an exception.
DibBlock DibBlock::copy() const {
    if (isNull())
        return {};
    try {
        return DibBlock(m_bytes);
    } catch (const std::bad_alloc &) {
        return {};
    }
}

} // namespace orva::imageio
