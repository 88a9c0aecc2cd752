// Palette routines shared by the image controls and the effects dialog.
#include "platform/fxlib/Palettes.h"

#include "platform/files/SharedFile.h"
#include "platform/files/WriteWait.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

namespace orva::fxlib {

namespace {

// The record starts with a length byte followed by these signature bytes at offsets 1 to 19.
// Offset 20 stays zero, the entry count sits at offsets 21 and 22, and the entries begin at offset
// 23.
constexpr char kSignature[] = "vistrane 30 palette";
constexpr int kSignatureLength = 19;
constexpr int kCountOffset = 21;
constexpr int kEntriesOffset = 23;

} // namespace

// A null or empty palette gives an empty vector. detach gives the copy its own data instead of
// implicitly sharing the caller's, so a later write through either vector never reaches the other.
QVector<QRgb> CopyPalette(const QVector<QRgb> *palette) {
    if (!palette || palette->isEmpty())
        return {};
    QVector<QRgb> copy(*palette);
    copy.detach();
    return copy;
}

// Entry i is the gray (i, i, i), so n 16 gives the grays 0 to 15 rather than a spread over 0 to
// 255. Counts outside 1 to 256 give an empty vector.
QVector<QRgb> CreateGrayPalette(int n) {
    if (n < 1 || n > 256)
        return {};
    QVector<QRgb> gray(n);
    for (int i = 0; i < n; ++i)
        gray[i] = qRgb(i, i, i);
    return gray;
}

// An empty result for n below 1, above the record's entry count or beyond the palette's size is
// what lets SavePaletteFile refuse before any file is touched.
QByteArray paletteFileBytes(const QVector<QRgb> &palette, int n) {
    if (n < 1 || n > kPaletteFileEntries || n > palette.size())
        return {};
    QByteArray bytes(kPaletteFileSize, '\0');
    bytes[0] = static_cast<char>(kSignatureLength);
    std::memcpy(bytes.data() + 1, kSignature, kSignatureLength);
    // The count is stored little-endian: n 256 is written as 0x00 and then 0x01.
    bytes[kCountOffset] = static_cast<char>(n & 0xFF);
    bytes[kCountOffset + 1] = static_cast<char>(n >> 8);
    for (int i = 0; i < n; ++i) {
        // Each entry takes four bytes in red, green, blue order. The fourth byte, and every entry
        // past n, keep the zero the buffer was filled with.
        char *e = bytes.data() + kEntriesOffset + 4 * i;
        e[0] = static_cast<char>(qRed(palette[i]));
        e[1] = static_cast<char>(qGreen(palette[i]));
        e[2] = static_cast<char>(qBlue(palette[i]));
    }
    return bytes;
}

QVector<QRgb> parsePaletteFile(const QByteArray &bytes) {
    // Only a buffer of exactly the record's size with a matching length byte and signature is
    // read. Anything else gives an empty vector, which callers take as a wrong format.
    if (bytes.size() != kPaletteFileSize || static_cast<std::uint8_t>(bytes[0]) != kSignatureLength ||
        std::memcmp(bytes.constData() + 1, kSignature, kSignatureLength) != 0)
        return {};
    const auto *b = reinterpret_cast<const std::uint8_t *>(bytes.constData());
    const int n = b[kCountOffset] | (b[kCountOffset + 1] << 8);
    // The record holds 256 entries: a count beyond them, or none, is not a palette.
    if (n < 1 || n > kPaletteFileEntries)
        return {};
    QVector<QRgb> colours(n);
    for (int i = 0; i < n; ++i) {
        const std::uint8_t *e = b + kEntriesOffset + 4 * i;
        // The fourth byte of each entry is ignored, and every colour comes back opaque.
        colours[i] = qRgb(e[0], e[1], e[2]);
    }
    return colours;
}

PaletteFileStatus SavePaletteFile(const QString &file, const QVector<QRgb> &palette, int n) {
    const QByteArray bytes = paletteFileBytes(palette, n);
    if (bytes.isEmpty())
        return PaletteFileStatus::Refused;
    // A palette is shared with colleagues and may sit on a share: written in a worker through the
    // write waiter, and never put in place after the window gave it up.
    auto status = std::make_shared<PaletteFileStatus>(PaletteFileStatus::WriteFailed);
    const WriteWait::Ended ended = WriteWait::Run(file, [file, bytes, status](WriteWait::Ticket &ticket) {
        SharedFile out(file);
        out.setBeforePlacing([&ticket] { return ticket.mayPlace(); });
        if (!out.open())
            *status = PaletteFileStatus::CannotCreate;
        else if (out.write(bytes) == bytes.size() && out.commit())
            *status = PaletteFileStatus::Ok;
    });
    // When the waiter reports that the run did not end, the worker's status is not read and
    // WriteFailed is returned.
    return ended.done ? *status : PaletteFileStatus::WriteFailed;
}

int LoadPaletteFile(const QString &file, QVector<QRgb> &palette, PaletteFileStatus *status) {
    // Every failure sets *status when one is given and returns 0, so a caller can test the count
    // alone.
    auto fail = [&](PaletteFileStatus why) {
        if (status)
            *status = why;
        return 0;
    };
    if (!QFileInfo::exists(file))
        return fail(PaletteFileStatus::Missing);
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return fail(PaletteFileStatus::Unreadable);
    if (in.size() != kPaletteFileSize)
        return fail(PaletteFileStatus::WrongFormat);
    // Reading one byte more than the record lets parsePaletteFile's exact-size check catch a file
    // that grew after the size test.
    const QByteArray bytes = in.read(kPaletteFileSize + 1);
    if (in.error() != QFileDevice::NoError)
        return fail(PaletteFileStatus::Unreadable);
    const QVector<QRgb> colours = parsePaletteFile(bytes);
    if (colours.isEmpty())
        return fail(PaletteFileStatus::WrongFormat);
    // An empty palette takes the file's colours whole. Otherwise only the entries both have are
    // overwritten and the palette keeps its length: a 16-entry palette loading a 256-entry file
    // changes 16 entries, yet 256 is returned.
    if (palette.isEmpty()) {
        palette = colours;
    } else {
        for (qsizetype i = 0; i < colours.size() && i < palette.size(); ++i)
            palette[i] = colours[i];
    }
    if (status)
        *status = PaletteFileStatus::Ok;
    return static_cast<int>(colours.size());
}

void SortPalette(QVector<QRgb> &palette) {
    // Ordered as text on purpose: "1000" comes before "20".
    std::map<QByteArray, QRgb> distinct;
    // Each colour's key is its number as decimal text, with alpha dropped. emplace keeps the first
    // colour under a key, so duplicates collapse. For example, (0,1,0) gives "256" and (9,0,0)
    // gives "9", and "256" sorts first.
    const qsizetype n = std::min<qsizetype>(palette.size(), 256);
    for (qsizetype i = 0; i < n; ++i) {
        const QRgb c = palette[i];
        const long value = qRed(c) + 256L * qGreen(c) + 65536L * qBlue(c);
        distinct.emplace(QByteArray::number(value), qRgb(qRed(c), qGreen(c), qBlue(c)));
    }
    // The distinct colours fill the front of the palette, and any entries after them keep their
    // old values. For [A, B, A, C], three entries are rewritten and the fourth still holds C;
    // entries past 256 are never read or written.
    qsizetype i = 0;
    for (const auto &entry : distinct)
        palette[i++] = entry.second;
}

// Uses squared RGB distance and ignores alpha; the largest possible value, 3 x 255 x 255 = 195075,
// fits in long. On a tie the lowest index wins, and an empty palette gives -1.
int NearestPaletteIndex(const QVector<QRgb> &palette, QRgb colour) {
    int best = -1;
    long bestDistance = 0;
    for (qsizetype i = 0; i < palette.size(); ++i) {
        const long dr = qRed(colour) - qRed(palette[i]);
        const long dg = qGreen(colour) - qGreen(palette[i]);
        const long db = qBlue(colour) - qBlue(palette[i]);
        const long d = dr * dr + dg * dg + db * db;
        if (best < 0 || d < bestDistance) {
            best = static_cast<int>(i);
            bestDistance = d;
        }
    }
    return best;
}

// The palette is taken by value, so sorting it here leaves the caller's untouched. Only
// uncompressed 4- and 8-bit pictures are remapped.
RemapStatus RemapDibToPalette(QVector<QRgb> palette, DibBlock &dib, const Progress &progress) {
    const int bits = dib.bitCount();
    if (dib.isNull() || dib.compression() != 0 || (bits != 4 && bits != 8) || palette.isEmpty())
        return RemapStatus::NotPaletted;
    SortPalette(palette);
    // Only the entries that fit the colour table can be chosen. Each old index maps once, from the
    // colour it has in the picture's own table.
    const QVector<QRgb> usable = palette.mid(0, std::max(1, dib.numColors()));
    std::uint8_t map[256];
    for (int i = 0; i < 256; ++i)
        map[i] = static_cast<std::uint8_t>(NearestPaletteIndex(usable, dib.color(i)));
    // The work is done on a copy, so a stop or a failure leaves dib as it was.
    DibBlock out = dib.copy();
    if (!out)
        return RemapStatus::NotPaletted;
    const int w = out.width(), h = out.height();
    int shown = -1;
    for (int y = 0; y < h; ++y) {
        std::uint8_t *row = out.scanLine(y);
        if (bits == 8) {
            for (int x = 0; x < w; ++x)
                row[x] = map[row[x]];
        } else {
            // Two pixels are packed per byte, high nibble first. (w + 1) / 2 also covers an odd
            // width's last half byte: width 5 takes 3 bytes.
            for (int b = 0; b < (w + 1) / 2; ++b)
                row[b] = static_cast<std::uint8_t>((map[row[b] >> 4] << 4) | (map[row[b] & 0xF] & 0xF));
        }
        // The 64-bit product cannot overflow for tall pictures. Progress is reported only when the
        // whole percent changes, and a false from step ends the remap with dib untouched.
        const int percent = static_cast<int>(static_cast<std::int64_t>(y + 1) * 100 / h);
        if (percent != shown) {
            shown = percent;
            if (!progress.step(percent))
                return RemapStatus::Stopped;
        }
    }
    // The table written is the whole sorted palette, not only the entries that were candidates.
    out.setColorTable(palette);
    dib = std::move(out);
    return RemapStatus::Ok;
}

} // namespace orva::fxlib
