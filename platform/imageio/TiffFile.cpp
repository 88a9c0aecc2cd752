// Page and tag edits of whole TIFF files held in memory (classic TIFF and BigTIFF, either byte
// order; a file is written back in the format it came in).
#include "platform/imageio/TiffFile.h"

#include "platform/imageio/TiffCodec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

namespace orva::imageio {

namespace {

constexpr std::size_t kMaxPages = 65535;

// The byte order of a file and whether it is a BigTIFF (8-byte offsets and counts, 20-byte
// directory entries, 8-byte directory entry counts).
struct Order {
    bool big = false;
    bool wide = false;
    std::uint16_t u16(const std::uint8_t *p) const {
        return big ? static_cast<std::uint16_t>((p[0] << 8) | p[1]) : readLe16(p);
    }
    std::uint32_t u32(const std::uint8_t *p) const {
        return big ? (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
                         (static_cast<std::uint32_t>(p[2]) << 8) | p[3]
                   : readLe32(p);
    }
    std::uint64_t u64(const std::uint8_t *p) const {
        const std::uint64_t first = u32(p), second = u32(p + 4);
        return big ? (first << 32) | second : (second << 32) | first;
    }
    void put16(std::uint8_t *p, std::uint16_t v) const {
        if (big) {
            p[0] = static_cast<std::uint8_t>(v >> 8);
            p[1] = static_cast<std::uint8_t>(v);
        } else {
            writeLe16(p, v);
        }
    }
    void put32(std::uint8_t *p, std::uint32_t v) const {
        if (big) {
            for (int i = 0; i < 4; ++i)
                p[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
        } else {
            writeLe32(p, v);
        }
    }
    void put64(std::uint8_t *p, std::uint64_t v) const {
        put32(p + (big ? 0 : 4), static_cast<std::uint32_t>(v >> 32));
        put32(p + (big ? 4 : 0), static_cast<std::uint32_t>(v));
    }
    std::size_t offsetBytes() const { return wide ? 8 : 4; }
    std::size_t countBytes() const { return wide ? 8 : 2; }
    std::size_t entryBytes() const { return wide ? 20 : 12; }
    std::size_t headerBytes() const { return wide ? 16 : 8; }
    std::uint64_t offset(const std::uint8_t *p) const { return wide ? u64(p) : u32(p); }
    void putOffset(std::uint8_t *p, std::uint64_t v) const {
        if (wide)
            put64(p, v);
        else
            put32(p, static_cast<std::uint32_t>(v));
    }
    std::uint64_t directoryCount(const std::uint8_t *p) const { return wide ? u64(p) : u16(p); }
};

int typeSize(std::uint16_t type) {
    switch (type) {
    case 1:
    case 2:
    case 6:
    case 7:
        return 1;
    case 3:
    case 8:
        return 2;
    case 4:
    case 9:
    case 11:
    case 13:
        return 4;
    case 5:
    case 10:
    case 12:
    case 16:
    case 17:
    case 18:
        return 8;
    default:
        return 0;
    }
}

struct Entry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    Bytes value;                 // raw bytes in the file's order
    const Bytes *from = nullptr; // the file its offsets point into
};

// A directory to copy: a page of some file, with tags written over it and, for a page that takes
// another's place, the tags it inherits from the page it replaces.
struct Page {
    const Bytes *file = nullptr;
    std::uint64_t ifd = 0;
    std::map<std::uint16_t, Entry> overrides;
    const Bytes *inheritFile = nullptr;
    std::uint64_t inheritIfd = 0;
};

bool parseHeader(const Bytes &f, Order &order, std::uint64_t &first) {
    if (f.size() < 8)
        return false;
    if (f[0] == 'I' && f[1] == 'I')
        order.big = false;
    else if (f[0] == 'M' && f[1] == 'M')
        order.big = true;
    else
        return false;
    const std::uint16_t version = order.u16(f.data() + 2);
    order.wide = version == 43;
    if (version == 42) {
        first = order.u32(f.data() + 4);
        return true;
    }
    // A BigTIFF header: offsets of 8 bytes, nothing else.
    if (!order.wide || f.size() < 16 || order.u16(f.data() + 4) != 8 || order.u16(f.data() + 6) != 0)
        return false;
    first = order.u64(f.data() + 8);
    return true;
}

bool isTiff(const Bytes &f) {
    Order order;
    std::uint64_t first = 0;
    return parseHeader(f, order, first);
}

// Where a directory's entries end (its next-directory pointer), or 0 when it does not fit the file.
std::uint64_t directoryEnd(const Bytes &f, const Order &order, std::uint64_t ifd) {
    if (ifd < order.headerBytes() || ifd > f.size() || f.size() - ifd < order.countBytes())
        return 0;
    const std::uint64_t n = order.directoryCount(f.data() + ifd);
    if (n > f.size() / order.entryBytes())
        return 0;
    const std::uint64_t end = ifd + order.countBytes() + order.entryBytes() * n;
    return end + order.offsetBytes() <= f.size() ? end : 0;
}

// The chain of directory offsets; empty on any structural fault (loops, out of range).
std::vector<std::uint64_t> ifdChain(const Bytes &f, Order &order) {
    std::uint64_t off = 0;
    std::vector<std::uint64_t> chain;
    if (!parseHeader(f, order, off))
        return chain;
    std::set<std::uint64_t> seen;
    while (off != 0) {
        const std::uint64_t end = directoryEnd(f, order, off);
        if (end == 0 || !seen.insert(off).second || chain.size() >= kMaxPages)
            return {};
        chain.push_back(off);
        off = order.offset(f.data() + end);
    }
    return chain;
}

// A directory's entries; false when it or a value lies outside the file.
bool readEntries(const Bytes &f, const Order &order, std::uint64_t ifd, std::vector<Entry> &entries) {
    if (directoryEnd(f, order, ifd) == 0)
        return false;
    const std::uint64_t n = order.directoryCount(f.data() + ifd);
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::uint8_t *e = f.data() + ifd + order.countBytes() + order.entryBytes() * i;
        const std::uint8_t *value = e + 4 + order.offsetBytes();
        Entry entry;
        entry.tag = order.u16(e);
        entry.type = order.u16(e + 2);
        const std::uint64_t count = order.wide ? order.u64(e + 4) : order.u32(e + 4);
        entry.from = &f;
        const int size = typeSize(entry.type);
        if (size == 0)
            continue; // unknown field types cannot be relocated safely
        if (count > f.size() / static_cast<std::uint64_t>(size))
            return false;
        entry.count = static_cast<std::uint32_t>(count);
        const std::uint64_t bytes = count * static_cast<std::uint64_t>(size);
        if (bytes <= order.offsetBytes()) {
            entry.value.assign(value, value + bytes);
        } else {
            const std::uint64_t at = order.offset(value);
            if (at > f.size() || bytes > f.size() - at)
                return false;
            entry.value.assign(f.data() + at, f.data() + at + bytes);
        }
        entries.push_back(std::move(entry));
    }
    return true;
}

// The i-th value of an entry by its type's size; 0 for one the entry does not hold (a file may
// give any tag any type).
std::uint64_t entryNumber(const Entry &e, const Order &order, std::uint32_t i) {
    const std::size_t size = static_cast<std::size_t>(typeSize(e.type));
    if (size == 0 || e.value.size() / size <= i)
        return 0;
    const std::uint8_t *p = e.value.data() + size * i;
    switch (size) {
    case 1:
        return *p;
    case 2:
        return order.u16(p);
    case 8:
        return order.u64(p);
    default:
        return order.u32(p);
    }
}

// Integer types that may hold offsets: SHORT, LONG, IFD and BigTIFF's LONG8 and IFD8.
bool offsetType(std::uint16_t type) {
    return type == 3 || type == 4 || type == 13 || type == 16 || type == 18;
}

// Free-space lists describe where the old file had holes; a copy has none.
bool freeSpaceTag(std::uint16_t tag) {
    return tag == 288 || tag == 289;
}

// Offsets of further directories: sub-images, Exif, GPS and interoperability data. Those
// directories travel with their page.
bool directoryTag(std::uint16_t tag) {
    return tag == 330 || tag == 34665 || tag == 34853 || tag == 40965;
}

// Old-style JPEG: its interchange stream and its tables sit at offsets of their own.
bool oldJpegTag(std::uint16_t tag) {
    return tag >= 512 && tag <= 521;
}

// Values that are offsets into the file: no write may set them, they are rewritten on every copy.
bool pointerTag(std::uint16_t tag) {
    return freeSpaceTag(tag) || directoryTag(tag) || oldJpegTag(tag);
}

// Tags that describe the pixel layout or how the strips decode: changing one makes the page
// unreadable or wrong, so they are never written, and a new page never takes them from the old.
bool structuralTag(std::uint16_t tag) {
    static const std::uint16_t kTags[] = {256, 257, 258, 259, 262, 266, 273, 277, 278, 279, 284, 292, 293,
                                          317, 320, 322, 323, 324, 325, 338, 339, 347, 530, 531, 532};
    return std::find(std::begin(kTags), std::end(kTags), tag) != std::end(kTags) || pointerTag(tag);
}

// How the old pixels' colours are to be understood: meaningless for a page of another kind.
bool colourMeaningTag(std::uint16_t tag) {
    return tag == 301 || tag == 318 || tag == 319 || tag == 529 || tag == 34675;
}

void align(Bytes &out) {
    if (out.size() & 1)
        out.push_back(0);
}

constexpr int kMaxDirectoryDepth = 4;

// The copy being made: the output and the directories on the way down (a loop is a fault).
struct Copy {
    const Order &order;
    Bytes &out;
    std::set<std::pair<const Bytes *, std::uint64_t>> open;
};

std::int16_t copyBlock(const Bytes &file, std::uint64_t at, std::uint64_t length, Copy &c,
                       std::uint32_t &movedTo) {
    // Both come from the file: their sum may wrap round.
    if (at > file.size() || length > file.size() - at)
        return ErrCorrupt;
    align(c.out);
    if (c.out.size() + length > 0xFFFFFFF0ull)
        return ErrTooLarge;
    movedTo = static_cast<std::uint32_t>(c.out.size());
    c.out.insert(c.out.end(), file.data() + at, file.data() + at + length);
    return kOk;
}

// An entry of offsets rewritten to the places the blocks were copied to; lengthOf gives each
// block's length from its offset and index.
template <typename Length> std::int16_t moveBlocks(Entry &e, Copy &c, Length &&lengthOf) {
    if (!offsetType(e.type))
        return ErrCorrupt;
    Entry moved = e;
    moved.type = e.type == 13 || e.type == 18 ? 13 : 4;
    moved.value.assign(4ull * e.count, 0);
    for (std::uint32_t i = 0; i < e.count; ++i) {
        const std::uint64_t at = entryNumber(e, c.order, i);
        std::uint64_t length = 0;
        std::int16_t code = lengthOf(at, i, length);
        if (code != kOk)
            return code;
        std::uint32_t to = 0;
        code = copyBlock(*e.from, at, length, c, to);
        if (code != kOk)
            return code;
        c.order.put32(moved.value.data() + 4 * i, to);
    }
    e = std::move(moved);
    return kOk;
}

std::int16_t copyDirectory(const Bytes &file, std::uint64_t ifd, const Page *page, Copy &c, int depth,
                           std::size_t &ifdAt, std::size_t &nextPointer);

// The strips or tiles of a directory, copied and their offsets rewritten.
std::int16_t moveImageData(std::map<std::uint16_t, Entry> &byTag, Copy &c) {
    for (const auto &[offsetsTag, countsTag] :
         {std::pair<std::uint16_t, std::uint16_t>{273, 279}, {324, 325}}) {
        auto offsets = byTag.find(offsetsTag);
        if (offsets == byTag.end())
            continue;
        auto counts = byTag.find(countsTag);
        if (counts == byTag.end() || counts->second.count != offsets->second.count ||
            counts->second.from != offsets->second.from || !offsetType(counts->second.type))
            return ErrCorrupt;
        const Entry &lengths = counts->second;
        const std::int16_t code =
            moveBlocks(offsets->second, c, [&](std::uint64_t, std::uint32_t i, std::uint64_t &length) {
                length = entryNumber(lengths, c.order, i);
                return kOk;
            });
        if (code != kOk)
            return code;
        offsets->second.type = 4;
    }
    return kOk;
}

// Old-style JPEG data: the interchange stream (by its length tag), the quantisation tables (64
// bytes each) and the Huffman tables (16 counts, then as many values as they add up to).
std::int16_t moveOldJpeg(std::map<std::uint16_t, Entry> &byTag, Copy &c) {
    if (auto stream = byTag.find(513); stream != byTag.end()) {
        const auto length = byTag.find(514);
        // Without its length the stream's end is not known, so it cannot be carried over.
        if (length == byTag.end() || length->second.count != 1 || stream->second.count != 1 ||
            !offsetType(length->second.type))
            return ErrUnmovable;
        const std::uint64_t bytes = entryNumber(length->second, c.order, 0);
        const std::int16_t code =
            moveBlocks(stream->second, c, [&](std::uint64_t, std::uint32_t, std::uint64_t &n) {
                n = bytes;
                return kOk;
            });
        if (code != kOk)
            return code;
    }
    if (auto q = byTag.find(519); q != byTag.end()) {
        const std::int16_t code =
            moveBlocks(q->second, c, [](std::uint64_t, std::uint32_t, std::uint64_t &n) {
                n = 64;
                return kOk;
            });
        if (code != kOk)
            return code;
    }
    for (std::uint16_t tag : {std::uint16_t{520}, std::uint16_t{521}}) {
        auto h = byTag.find(tag);
        if (h == byTag.end())
            continue;
        const Bytes &file = *h->second.from;
        const std::int16_t code =
            moveBlocks(h->second, c, [&](std::uint64_t at, std::uint32_t, std::uint64_t &n) {
                if (at > file.size() || file.size() - at < 16)
                    return ErrCorrupt;
                n = 16;
                for (int i = 0; i < 16; ++i)
                    n += file[at + i];
                return kOk;
            });
        if (code != kOk)
            return code;
    }
    return kOk;
}

// The directories an entry points at, copied whole (each its own data and sub-directories).
std::int16_t moveDirectories(Entry &e, Copy &c, int depth) {
    if (!offsetType(e.type) || e.type == 3)
        return ErrCorrupt;
    Entry moved = e;
    moved.type = e.type == 13 || e.type == 18 ? 13 : 4;
    moved.value.assign(4ull * e.count, 0);
    for (std::uint32_t i = 0; i < e.count; ++i) {
        std::size_t at = 0;
        std::size_t next = 0;
        const std::int16_t code =
            copyDirectory(*e.from, entryNumber(e, c.order, i), nullptr, c, depth + 1, at, next);
        if (code != kOk)
            return code;
        c.order.put32(moved.value.data() + 4 * i, static_cast<std::uint32_t>(at));
    }
    e = std::move(moved);
    return kOk;
}

// The tags a page inherits from the page it replaces: what describes the page rather than its
// pixels (dates, names, page number, resolution when the new one has none, Exif, GPS, sub-images).
std::int16_t inheritTags(const Page &page, std::map<std::uint16_t, Entry> &byTag, const Order &order) {
    std::vector<Entry> old;
    if (!readEntries(*page.inheritFile, order, page.inheritIfd, old))
        return ErrCorrupt;
    const auto photometricOf = [&](auto begin, auto end) {
        for (auto it = begin; it != end; ++it)
            if (it->tag == 262 && !it->value.empty())
                return entryNumber(*it, order, 0);
        return ~std::uint64_t{0};
    };
    std::vector<Entry> fresh;
    for (const auto &[tag, e] : byTag)
        fresh.push_back(e);
    const bool sameKind = photometricOf(old.begin(), old.end()) == photometricOf(fresh.begin(), fresh.end());
    for (Entry &e : old) {
        if (byTag.count(e.tag) || (structuralTag(e.tag) && !directoryTag(e.tag)) ||
            (colourMeaningTag(e.tag) && !sameKind))
            continue;
        byTag[e.tag] = std::move(e);
    }
    return kOk;
}

// Copies one directory into out with everything it points at; answers where it starts and where
// its next pointer sits (left 0).
std::int16_t copyDirectory(const Bytes &file, std::uint64_t ifd, const Page *page, Copy &c, int depth,
                           std::size_t &ifdAt, std::size_t &nextPointer) {
    if (depth > kMaxDirectoryDepth || !c.open.insert({&file, ifd}).second)
        return ErrCorrupt;
    std::vector<Entry> entries;
    if (!readEntries(file, c.order, ifd, entries))
        return ErrCorrupt;
    std::map<std::uint16_t, Entry> byTag;
    for (auto &e : entries)
        if (!freeSpaceTag(e.tag))
            byTag[e.tag] = std::move(e);
    if (page && page->inheritFile) {
        const std::int16_t code = inheritTags(*page, byTag, c.order);
        if (code != kOk)
            return code;
    }
    if (page)
        for (const auto &[tag, e] : page->overrides)
            byTag[tag] = e;
    std::int16_t code = moveImageData(byTag, c);
    if (code == kOk)
        code = moveOldJpeg(byTag, c);
    for (auto &[tag, e] : byTag) {
        if (code != kOk)
            break;
        if (directoryTag(tag))
            code = moveDirectories(e, c, depth);
    }
    if (code != kOk)
        return code;
    const Order &o = c.order;
    std::vector<std::uint64_t> valueAt;
    for (const auto &[tag, e] : byTag) {
        if (e.value.size() <= o.offsetBytes()) {
            valueAt.push_back(0);
            continue;
        }
        align(c.out);
        valueAt.push_back(c.out.size());
        c.out.insert(c.out.end(), e.value.begin(), e.value.end());
    }
    align(c.out);
    const std::size_t entriesEnd = o.countBytes() + o.entryBytes() * byTag.size();
    if (c.out.size() + entriesEnd + o.offsetBytes() > 0xFFFFFFF0ull)
        return ErrTooLarge;
    const std::size_t at = c.out.size();
    c.out.resize(at + entriesEnd + o.offsetBytes(), 0);
    if (o.wide)
        o.put64(c.out.data() + at, byTag.size());
    else
        o.put16(c.out.data() + at, static_cast<std::uint16_t>(byTag.size()));
    std::size_t i = 0;
    for (const auto &[tag, e] : byTag) {
        std::uint8_t *p = c.out.data() + at + o.countBytes() + o.entryBytes() * i;
        o.put16(p, tag);
        o.put16(p + 2, e.type);
        if (o.wide)
            o.put64(p + 4, e.count);
        else
            o.put32(p + 4, e.count);
        std::uint8_t *value = p + 4 + o.offsetBytes();
        if (e.value.size() <= o.offsetBytes()) {
            if (!e.value.empty())
                std::memcpy(value, e.value.data(), e.value.size());
        } else {
            o.putOffset(value, valueAt[i]);
        }
        ++i;
    }
    c.open.erase({&file, ifd});
    ifdAt = at;
    nextPointer = at + entriesEnd;
    return kOk;
}

// Why a file gives no pages: too short, no TIFF at all, or a TIFF whose directories are broken.
std::int16_t notParsed(const Bytes &file) {
    if (file.size() < 8)
        return ErrTooSmall;
    return isTiff(file) ? ErrCorrupt : ErrNotTiff;
}

std::int16_t rebuild(const std::vector<Page> &pages, const Order &order, Bytes &file,
                     const Progress &progress) {
    if (pages.empty())
        return ErrPage;
    Bytes out(order.headerBytes(), 0);
    out[0] = out[1] = order.big ? 'M' : 'I';
    order.put16(out.data() + 2, order.wide ? 43 : 42);
    if (order.wide)
        order.put16(out.data() + 4, 8);
    std::size_t link = order.wide ? 8 : 4;
    Copy copy{order, out, {}};
    for (std::size_t i = 0; i < pages.size(); ++i) {
        std::size_t ifd = 0;
        std::size_t next = 0;
        const std::int16_t code = copyDirectory(*pages[i].file, pages[i].ifd, &pages[i], copy, 0, ifd, next);
        if (code != kOk)
            return code;
        order.putOffset(out.data() + link, ifd);
        link = next;
        if (!progress.step(static_cast<int>(90 + 10 * (i + 1) / pages.size())))
            return ErrStopped;
    }
    file = std::move(out);
    return kOk;
}

std::int16_t pagesOf(const Bytes &file, Order &order, std::vector<Page> &pages) {
    const auto chain = ifdChain(file, order);
    if (chain.empty())
        return notParsed(file);
    for (std::uint64_t off : chain)
        pages.push_back(Page{&file, off, {}});
    return kOk;
}

// The form a page taking another's place is written in when it keeps the old one's: the old page's
// own, with new-style JPEG for old-style, the registered Deflate code for the old one, and LZW
// (lossless) for a compression that cannot be written at that depth.
std::int16_t keptForm(const Bytes &file, int page, TiffForm &form) {
    TiffPageInfo info;
    const std::int16_t code = tiffInfo(file.data(), file.size(), page, info);
    if (code != kOk)
        return code;
    form = info.form;
    if (form.compression == 6)
        form.compression = TiffJpeg;
    else if (form.compression == 32946)
        form.compression = TiffDeflate;
    if (!tiffCompressionValid(form.compression, form.bits) ||
        (form.sampleBits == 16 && form.compression == TiffJpeg))
        form.compression = TiffLzw;
    return kOk;
}

std::int16_t withNewPage(Bytes &file, int page, const DibBlock &dib, const TiffForm &given, bool replace,
                         const Progress &progress) {
    Order order;
    std::vector<Page> pages;
    if (!file.empty()) {
        const std::int16_t code = pagesOf(file, order, pages);
        if (code != kOk)
            return code;
    }
    const int count = static_cast<int>(pages.size());
    if (page < 0 || page > count || (replace && page == count))
        return ErrPage;
    const bool keep = replace && given.compression == kKeepPageForm;
    TiffForm form = given;
    if (keep) {
        if (const std::int16_t code = keptForm(file, page, form); code != kOk)
            return code;
    }
    Bytes encoded;
    const TiffFileKind kind{order.big, order.wide};
    std::int16_t code = encodeTiffPage(dib, form, kind, encoded, progress);
    // A picture the kept compression cannot hold (a coloured table under JPEG) is kept lossless.
    if (keep && code == ErrCompression && form.compression != TiffLzw) {
        form.compression = TiffLzw;
        code = encodeTiffPage(dib, form, kind, encoded, progress);
    }
    if (code != kOk)
        return code;
    Order encodedOrder;
    const auto chain = ifdChain(encoded, encodedOrder);
    if (chain.size() != 1)
        return ErrInternal;
    Page fresh{&encoded, chain[0], {}, nullptr, 0};
    if (replace) {
        fresh.inheritFile = pages[page].file;
        fresh.inheritIfd = pages[page].ifd;
        pages[page] = fresh;
    } else {
        pages.insert(pages.begin() + page, fresh);
    }
    return rebuild(pages, order, file, progress);
}

} // namespace

int tiffPageCount(const Bytes &file) {
    Order order;
    return static_cast<int>(ifdChain(file, order).size());
}

std::int16_t tiffInsertPage(Bytes &file, int page, const DibBlock &dib, const TiffForm &form,
                            const Progress &progress) {
    return withNewPage(file, page, dib, form, false, progress);
}

std::int16_t tiffAppendPage(Bytes &file, const DibBlock &dib, const TiffForm &form,
                            const Progress &progress) {
    return withNewPage(file, file.empty() ? 0 : tiffPageCount(file), dib, form, false, progress);
}

std::int16_t tiffReplacePage(Bytes &file, int page, const DibBlock &dib, const TiffForm &form,
                             const Progress &progress) {
    return withNewPage(file, page, dib, form, true, progress);
}

std::int16_t tiffDeletePage(Bytes &file, int page) {
    Order order;
    std::vector<Page> pages;
    const std::int16_t code = pagesOf(file, order, pages);
    if (code != kOk)
        return code;
    if (page < 0 || page >= static_cast<int>(pages.size()))
        return ErrPage;
    // A TIFF needs at least one page; removing the last one would leave an unreadable file.
    if (pages.size() == 1)
        return ErrOnlyPage;
    pages.erase(pages.begin() + page);
    return rebuild(pages, order, file, {});
}

std::int16_t tiffPack(Bytes &file, const Progress &progress) {
    Order order;
    std::vector<Page> pages;
    const std::int16_t code = pagesOf(file, order, pages);
    if (code != kOk)
        return code;
    return rebuild(pages, order, file, progress);
}

namespace {

TiffTagValue describe(const Entry &e, const Order &order) {
    TiffTagValue v;
    v.tag = e.tag;
    v.type = e.type;
    v.count = e.count;
    v.length = static_cast<std::int16_t>(std::min<std::size_t>(e.value.size(), 32767));
    if (e.type == 2) {
        v.kind = TiffTagKind::Text;
        QByteArray text(reinterpret_cast<const char *>(e.value.data()),
                        static_cast<qsizetype>(e.value.size()));
        const qsizetype nul = text.indexOf('\0');
        v.text = nul >= 0 ? text.left(nul) : text;
        return v;
    }
    if (e.count != 1) {
        v.kind = TiffTagKind::Array;
        if (!e.value.empty() && (e.type == 3 || e.type == 4))
            v.number = static_cast<std::int32_t>(entryNumber(e, order, 0));
        return v;
    }
    switch (e.type) {
    case 1:
    case 7:
        v.number = e.value[0];
        break;
    case 6:
        v.number = static_cast<std::int8_t>(e.value[0]);
        break;
    case 3:
        v.number = order.u16(e.value.data());
        break;
    case 8:
        v.number = static_cast<std::int16_t>(order.u16(e.value.data()));
        break;
    case 4:
    case 9:
    case 13:
        v.number = static_cast<std::int32_t>(order.u32(e.value.data()));
        break;
    case 16:
    case 18:
        v.number = static_cast<std::int32_t>(std::min<std::uint64_t>(order.u64(e.value.data()), INT32_MAX));
        break;
    case 17:
        v.number = static_cast<std::int32_t>(std::clamp<std::int64_t>(
            static_cast<std::int64_t>(order.u64(e.value.data())), INT32_MIN, INT32_MAX));
        break;
    case 5:
    case 10: {
        const double num =
            e.type == 5 ? order.u32(e.value.data()) : static_cast<std::int32_t>(order.u32(e.value.data()));
        const double den = e.type == 5 ? order.u32(e.value.data() + 4)
                                       : static_cast<std::int32_t>(order.u32(e.value.data() + 4));
        v.number =
            den != 0
                ? static_cast<std::int32_t>(std::clamp(std::round(num / den), -2147483648.0, 2147483647.0))
                : 0;
        break;
    }
    default:
        v.kind = TiffTagKind::Array;
    }
    return v;
}

std::int16_t pageEntries(const Bytes &file, int page, Order &order, std::vector<Entry> &entries) {
    const auto chain = ifdChain(file, order);
    if (chain.empty())
        return notParsed(file);
    if (page < 0 || page >= static_cast<int>(chain.size()))
        return ErrPage;
    return readEntries(file, order, chain[page], entries) ? kOk : ErrCorrupt;
}

// The field type of a number for a tag the page lacks: RATIONAL for the resolutions, else the
// smallest unsigned type that holds it (SLONG for a negative one).
std::uint16_t typeForNewTag(std::uint16_t tag, std::int32_t value) {
    if (tag == 282 || tag == 283)
        return 5;
    if (value < 0)
        return 9;
    return value <= 0xFFFF ? 3 : 4;
}

// The value in the tag's own type; empty when it does not fit that type's range.
Bytes encodeNumber(std::uint16_t type, std::int32_t value, const Order &order) {
    Bytes b;
    switch (type) {
    case 1:
    case 7:
        if (value >= 0 && value <= 0xFF)
            b.push_back(static_cast<std::uint8_t>(value));
        break;
    case 6:
        if (value >= -128 && value <= 127)
            b.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(value)));
        break;
    case 3:
        if (value >= 0 && value <= 0xFFFF) {
            b.resize(2);
            order.put16(b.data(), static_cast<std::uint16_t>(value));
        }
        break;
    case 8:
        if (value >= -32768 && value <= 32767) {
            b.resize(2);
            order.put16(b.data(), static_cast<std::uint16_t>(static_cast<std::int16_t>(value)));
        }
        break;
    case 4:
    case 13:
        if (value >= 0) {
            b.resize(4);
            order.put32(b.data(), static_cast<std::uint32_t>(value));
        }
        break;
    case 9:
        b.resize(4);
        order.put32(b.data(), static_cast<std::uint32_t>(value));
        break;
    case 5:
        if (value >= 0) {
            b.resize(8);
            order.put32(b.data(), static_cast<std::uint32_t>(value));
            order.put32(b.data() + 4, 1);
        }
        break;
    case 10:
        b.resize(8);
        order.put32(b.data(), static_cast<std::uint32_t>(value));
        order.put32(b.data() + 4, 1);
        break;
    default:
        break;
    }
    return b;
}

// The entry a write makes, checked against what the page holds: numbers keep the tag's type and
// must fit it, text goes only to ASCII tags, arrays are never replaced by one value.
std::int16_t entryForWrite(const std::vector<Entry> &entries, const Order &order, const TiffTagWrite &w,
                           Entry &entry) {
    if (structuralTag(w.tag))
        return ErrTag;
    const Entry *old = nullptr;
    for (const auto &e : entries)
        if (e.tag == w.tag)
            old = &e;
    entry = Entry{};
    entry.tag = w.tag;
    if (w.isText) {
        if ((old && old->type != 2) || w.text.contains('\0'))
            return ErrTag;
        entry.type = 2;
        entry.count = static_cast<std::uint32_t>(w.text.size() + 1);
        entry.value.assign(w.text.begin(), w.text.end());
        entry.value.push_back(0);
        return kOk;
    }
    if (old && (old->type == 2 || old->count != 1))
        return ErrTag;
    entry.type = old ? old->type : typeForNewTag(w.tag, w.number);
    entry.count = 1;
    entry.value = encodeNumber(entry.type, w.number, order);
    return entry.value.empty() ? ErrTag : kOk;
}

} // namespace

std::int16_t tiffReadTag(const Bytes &file, int page, std::uint16_t tag, TiffTagValue &value) {
    Order order;
    std::vector<Entry> entries;
    const std::int16_t code = pageEntries(file, page, order, entries);
    if (code != kOk)
        return code;
    for (const auto &e : entries)
        if (e.tag == tag) {
            value = describe(e, order);
            return kOk;
        }
    return ErrTag;
}

std::int16_t tiffListTags(const Bytes &file, int page, std::vector<TiffTagValue> &tags) {
    Order order;
    std::vector<Entry> entries;
    const std::int16_t code = pageEntries(file, page, order, entries);
    if (code != kOk)
        return code;
    for (const auto &e : entries)
        tags.push_back(describe(e, order));
    return kOk;
}

std::int16_t tiffWriteTags(Bytes &file, int page, const std::vector<TiffTagWrite> &writes) {
    Order order;
    std::vector<Page> pages;
    std::int16_t code = pagesOf(file, order, pages);
    if (code != kOk)
        return code;
    if (page < 0 || page >= static_cast<int>(pages.size()))
        return ErrPage;
    std::vector<Entry> entries;
    if (!readEntries(file, order, pages[page].ifd, entries))
        return ErrCorrupt;
    for (const TiffTagWrite &w : writes) {
        Entry entry;
        code = entryForWrite(entries, order, w, entry);
        if (code != kOk)
            return code;
        pages[page].overrides[w.tag] = std::move(entry);
    }
    return rebuild(pages, order, file, {});
}

std::int16_t tiffWriteTag(Bytes &file, int page, std::uint16_t tag, std::int32_t value) {
    return tiffWriteTags(file, page, {TiffTagWrite{tag, false, value, {}}});
}

std::int16_t tiffWriteTagString(Bytes &file, int page, std::uint16_t tag, const QByteArray &text) {
    return tiffWriteTags(file, page, {TiffTagWrite{tag, true, 0, text}});
}

bool tiffTagWritable(std::uint16_t tag) {
    return !structuralTag(tag);
}

// ---- one page without the rest of its file ----------------------------------------------------------

namespace {

// A page copied alone is held in memory: one larger than a picture may be is not copied.
constexpr std::uint64_t kMaxPageAloneBytes = kMaxDibBytes;

Order orderOf(const TiffDirectories &directories) {
    Order order;
    order.big = directories.bigEndian;
    order.wide = directories.bigTiff;
    return order;
}

// The pixel data of a page: its strips or tiles (offsets and byte counts), as read from the file.
struct PixelBlocks {
    std::uint16_t offsetsTag = 0;
    std::vector<std::uint64_t> at;
    std::vector<std::uint64_t> length;
};

std::int16_t pixelBlocks(const std::vector<Entry> &entries, const Order &order, std::uint64_t size,
                         PixelBlocks &blocks) {
    const Entry *offsets = nullptr;
    const Entry *counts = nullptr;
    for (const Entry &e : entries) {
        if (oldJpegTag(e.tag))
            return ErrUnsupported;
        if (e.tag == 273 || e.tag == 324)
            offsets = &e;
        else if (e.tag == 279 || e.tag == 325)
            counts = &e;
    }
    if (!offsets || !counts || offsets->count != counts->count || !offsetType(offsets->type) ||
        !offsetType(counts->type) || (offsets->tag == 273) != (counts->tag == 279))
        return ErrUnsupported;
    blocks.offsetsTag = offsets->tag;
    std::uint64_t total = 0;
    for (std::uint32_t i = 0; i < offsets->count; ++i) {
        const std::uint64_t at = entryNumber(*offsets, order, i);
        const std::uint64_t length = entryNumber(*counts, order, i);
        if (at > size || length > size - at || length > kMaxPageAloneBytes - total)
            return ErrUnsupported;
        total += length;
        blocks.at.push_back(at);
        blocks.length.push_back(length);
    }
    return kOk;
}

// The offsets entry rewritten to where the blocks now lie, in its own field type while that holds
// them (else LONG, or LONG8 in a BigTIFF).
void placeOffsets(Entry &e, const Order &order, const std::vector<std::uint64_t> &placed) {
    const std::uint64_t last = placed.empty() ? 0 : *std::max_element(placed.begin(), placed.end());
    if ((e.type == 3 && last > 0xFFFF) || ((e.type == 4 || e.type == 13) && last > 0xFFFFFFFFull))
        e.type = order.wide ? 16 : 4;
    const std::size_t size = static_cast<std::size_t>(typeSize(e.type));
    e.value.assign(size * placed.size(), 0);
    for (std::size_t i = 0; i < placed.size(); ++i) {
        std::uint8_t *p = e.value.data() + size * i;
        if (size == 2)
            order.put16(p, static_cast<std::uint16_t>(placed[i]));
        else if (size == 4)
            order.put32(p, static_cast<std::uint32_t>(placed[i]));
        else
            order.put64(p, placed[i]);
    }
}

} // namespace

std::int16_t tiffDirectories(const TiffReadAt &read, std::uint64_t size, TiffDirectories &directories) {
    directories = TiffDirectories();
    if (size < 8)
        return ErrTooSmall;
    Bytes head(static_cast<std::size_t>(std::min<std::uint64_t>(size, 16)));
    Order order;
    std::uint64_t next = 0;
    if (!read(0, head.size(), head.data()) || !parseHeader(head, order, next))
        return ErrUnsupported;
    directories.bigEndian = order.big;
    directories.bigTiff = order.wide;
    std::set<std::uint64_t> seen;
    std::uint8_t word[8];
    while (next != 0) {
        if (next < order.headerBytes() || next > size || size - next < order.countBytes() ||
            !seen.insert(next).second || directories.offsets.size() >= kMaxPages ||
            !read(next, order.countBytes(), word))
            return ErrCorrupt;
        const std::uint64_t n = order.directoryCount(word);
        if (n > size / order.entryBytes())
            return ErrCorrupt;
        const std::uint64_t end = next + order.countBytes() + order.entryBytes() * n;
        if (end > size || size - end < order.offsetBytes() || !read(end, order.offsetBytes(), word))
            return ErrCorrupt;
        directories.offsets.push_back(next);
        next = order.offset(word);
    }
    return directories.offsets.empty() ? ErrCorrupt : kOk;
}

std::int16_t tiffPageAlone(const TiffReadAt &read, std::uint64_t size, const TiffDirectories &directories,
                           int page, Bytes &out) {
    if (page < 0 || page >= static_cast<int>(directories.offsets.size()))
        return ErrPage;
    const Order order = orderOf(directories);
    const std::uint64_t ifd = directories.offsets[static_cast<std::size_t>(page)];
    std::uint8_t word[8];
    if (ifd > size || size - ifd < order.countBytes() || !read(ifd, order.countBytes(), word))
        return ErrCorrupt;
    const std::uint64_t n = order.directoryCount(word);
    if (n > size / order.entryBytes() || n > 0xFFFF)
        return ErrCorrupt;
    Bytes table(static_cast<std::size_t>(n * order.entryBytes()));
    if (ifd + order.countBytes() + table.size() > size ||
        (!table.empty() && !read(ifd + order.countBytes(), table.size(), table.data())))
        return ErrCorrupt;
    std::vector<Entry> entries;
    std::uint64_t valueBytes = 0;
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::uint8_t *e = table.data() + order.entryBytes() * i;
        const std::uint8_t *value = e + 4 + order.offsetBytes();
        Entry entry;
        entry.tag = order.u16(e);
        entry.type = order.u16(e + 2);
        const std::uint64_t count = order.wide ? order.u64(e + 4) : order.u32(e + 4);
        const int typeBytes = typeSize(entry.type);
        if (typeBytes == 0)
            continue; // as the tag readers skip them
        if (count > size / static_cast<std::uint64_t>(typeBytes))
            return ErrCorrupt;
        entry.count = static_cast<std::uint32_t>(count);
        const std::uint64_t bytes = count * static_cast<std::uint64_t>(typeBytes);
        if (bytes <= order.offsetBytes()) {
            entry.value.assign(value, value + bytes);
        } else {
            const std::uint64_t at = order.offset(value);
            valueBytes += bytes;
            if (at > size || bytes > size - at || valueBytes > kMaxPageAloneBytes)
                return ErrCorrupt;
            entry.value.resize(static_cast<std::size_t>(bytes));
            if (!read(at, entry.value.size(), entry.value.data()))
                return ErrCorrupt;
        }
        entries.push_back(std::move(entry));
    }
    PixelBlocks blocks;
    if (const std::int16_t code = pixelBlocks(entries, order, size, blocks); code != kOk)
        return code;

    // The header, the directory, the values that do not fit their entries, then the pixel data.
    const std::uint64_t directoryBytes =
        order.countBytes() + order.entryBytes() * entries.size() + order.offsetBytes();
    // The offsets entry's own values come last, before the blocks: its size depends on the type
    // the new offsets need, which depends on where the blocks land (types only widen).
    const auto outOfLine = [&](const Entry &e) {
        return e.value.size() > order.offsetBytes() ? (e.value.size() + 1) & ~std::uint64_t{1} : 0;
    };
    Entry *offsets = nullptr;
    for (Entry &e : entries)
        if (e.tag == blocks.offsetsTag)
            offsets = &e;
    if (!offsets)
        return ErrCorrupt;
    // Every other entry's values, a second entry of the offsets' tag among them, as they are
    // written below.
    std::uint64_t at = order.headerBytes() + directoryBytes;
    for (const Entry &e : entries)
        if (&e != offsets)
            at += outOfLine(e);
    std::vector<std::uint64_t> placed;
    std::uint64_t offsetsBytes = outOfLine(*offsets);
    for (int round = 0; round < 4; ++round) {
        placed.clear();
        std::uint64_t blockAt = at + offsetsBytes;
        for (const std::uint64_t length : blocks.length) {
            placed.push_back(blockAt);
            blockAt += length;
        }
        placeOffsets(*offsets, order, placed);
        if (outOfLine(*offsets) == offsetsBytes)
            break;
        offsetsBytes = outOfLine(*offsets);
    }
    const std::uint64_t offsetsAt = at;
    at += offsetsBytes;
    const std::uint64_t total = placed.empty() ? at : placed.back() + blocks.length.back();
    if (total > kMaxPageAloneBytes || (!order.wide && total > 0xFFFFFFFFull))
        return ErrTooLarge;

    try {
        out.assign(static_cast<std::size_t>(total), 0);
    } catch (const std::bad_alloc &) {
        return ErrNoMemory;
    }
    std::uint8_t *p = out.data();
    p[0] = p[1] = order.big ? 'M' : 'I';
    order.put16(p + 2, order.wide ? 43 : 42);
    if (order.wide) {
        order.put16(p + 4, 8);
        order.put16(p + 6, 0);
    }
    order.putOffset(p + 4 + (order.wide ? 4 : 0), order.headerBytes());
    std::uint8_t *d = p + order.headerBytes();
    if (order.wide)
        order.put64(d, entries.size());
    else
        order.put16(d, static_cast<std::uint16_t>(entries.size()));
    std::uint64_t valueAt = order.headerBytes() + directoryBytes;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry &e = entries[i];
        std::uint8_t *slot = d + order.countBytes() + order.entryBytes() * i;
        order.put16(slot, e.tag);
        order.put16(slot + 2, e.type);
        if (order.wide)
            order.put64(slot + 4, e.count);
        else
            order.put32(slot + 4, e.count);
        std::uint8_t *value = slot + 4 + order.offsetBytes();
        if (e.value.size() <= order.offsetBytes()) {
            if (!e.value.empty())
                std::memcpy(value, e.value.data(), e.value.size());
            continue;
        }
        const std::uint64_t to = &e == offsets ? offsetsAt : valueAt;
        order.putOffset(value, to);
        std::memcpy(p + to, e.value.data(), e.value.size());
        if (&e != offsets)
            valueAt += outOfLine(e);
    }
    // Blocks that follow each other in the file are read at once.
    for (std::size_t i = 0; i < placed.size();) {
        std::size_t j = i + 1;
        std::uint64_t length = blocks.length[i];
        while (j < placed.size() && blocks.at[j] == blocks.at[i] + length) {
            length += blocks.length[j];
            ++j;
        }
        if (length > 0 && !read(blocks.at[i], static_cast<std::size_t>(length), p + placed[i]))
            return ErrCorrupt;
        i = j;
    }
    return kOk;
}

} // namespace orva::imageio
