// The operations of our image-I/O library over the codecs, with whole-file reads and atomic writes.
#include "platform/imageio/ImageIoLibrary.h"

#include "platform/files/SharedFile.h"
#include "platform/files/WriteWait.h"
#include "platform/imageio/Codecs.h"
#include "platform/imageio/DibReduce.h"
#include "platform/imageio/EpsDxf.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orva::imageio::lib {

namespace {

// Upper limit of one gibibyte on a file's size; readWholeFile and TiffPageFile::read refuse
// anything larger with ErrTooLarge, before allocating for it.
constexpr qint64 kMaxFileBytes = 1ll << 30;

// The bits per pixel a palette or gray PNG stores (its header's bit depth); 0 for other PNGs. Such
// files of 2 bits decode to 8-bit bitmaps, but callers choose how deep to read from the file's own
// depth (a 2-bit file is read as 1 bit).
int pngStoredBits(const Bytes &data) {
    // Signature (8), IHDR length and type (8), width and height (8), then bit depth and colour type.
    if (data.size() < 26)
        return 0;
    // Byte 24 is the IHDR bit depth and byte 25 the colour type, both read as unsigned bytes
    // widened to int.
    const int depth = data[24];
    const int colourType = data[25];
    // Colour type 0 is gray and 3 is palette; truecolour and alpha types give 0, so fileinfo keeps
    // the decoded bit count for them.
    return colourType == 0 || colourType == 3 ? depth : 0;
}

using Decoder = std::int16_t (*)(const std::uint8_t *, std::size_t, DibBlock &);

// Shared tail of every DIB read. A decoder error passes straight through. The wanted depth is
// checked only after decoding, so a call with bits 2 decodes the whole picture and then fails with
// ErrArgument.
std::int16_t finish(std::int16_t code, DibBlock &decoded, int bits, int dither, DibBlock &out,
                    const Progress &progress) {
    if (code != kOk)
        return code;
    if (bits != 0 && bits != 1 && bits != 4 && bits != 8 && bits != 24)
        return ErrArgument;
    // applyWantedBits returns false when no conversion exists for this depth pair, and that case
    // is reported here as ErrNoMemory.
    if (!applyWantedBits(decoded, bits, dither != 0))
        return ErrNoMemory;
    // A stop asked at the final step still discards the decoded picture.
    if (!progress.step(100))
        return ErrStopped;
    // out is assigned only on success; on every error path the caller's DibBlock keeps what it
    // held.
    out = std::move(decoded);
    return kOk;
}

// Whole-file read (or read-ahead bytes), a stop check at 0%, decoding, then finish. The stop check
// comes after the read, so a stop during a slow read is seen only once the read is done.
std::int16_t readWith(Decoder decoder, const QString &file, int bits, int dither, DibBlock &out,
                      const Progress &progress) {
    Bytes data;
    std::int16_t code = readWholeFile(file, data);
    if (code != kOk)
        return code;
    if (!progress.step(0))
        return ErrStopped;
    DibBlock decoded;
    code = decoder(data.data(), data.size(), decoded);
    return finish(code, decoded, bits, dither, out, progress);
}

// What a file was when it was read, to see whether another workstation wrote it meanwhile.
struct Stamp {
    // False both for a missing file and for a default Stamp, so two reads of a file that stayed
    // missing compare equal.
    bool exists = false;
    qint64 size = 0;
    QDateTime modified;
    static Stamp of(const QString &file) {
        const QFileInfo info(file);
        // A file that appears between the read and the write gives a stamp with exists true, which
        // differs from the empty one taken before.
        return info.exists() ? Stamp{true, info.size(), info.lastModified()} : Stamp{};
    }
    bool operator==(const Stamp &o) const {
        // All three fields must match; a file renamed over this one with the same size and time
        // would pass.
        return exists == o.exists && size == o.size && modified == o.modified;
    }
};

// Reads the file (a missing one as empty when allowed), changes it and writes it back in place;
// refused when the file changed on disk between the read and the write.
// The file may sit on a share: the read runs through the write waiter as the write does, so that
// the window never waits on the share itself.
std::int16_t rewrite(const QString &file, bool mayBeMissing,
                     const std::function<std::int16_t(Bytes &)> &change, const Progress &progress = {}) {
    // Held through a shared_ptr so the worker's lambda keeps it alive even when WriteWait::Run
    // returns before the worker has finished.
    struct Current {
        Stamp stamp;
        Bytes data;
        std::int16_t code = kOk;
    };
    auto current = std::make_shared<Current>();
    // Looked up on the calling thread, because the ReadAhead chain is thread_local and the worker
    // thread would see its own empty chain. The bytes are copied into the lambda, so the worker
    // never points into a ReadAhead that may already be destroyed.
    const Bytes *ahead = ReadAhead::find(file);
    const WriteWait::Ended read =
        WriteWait::Run(file, [file, mayBeMissing, current, aheadData = ahead ? *ahead : Bytes(),
                              fetched = ahead != nullptr](WriteWait::Ticket &) {
            // The stamp is taken before the bytes are read. A change that lands during the read
            // then also fails the comparison made just before placing the new file.
            current->stamp = Stamp::of(file);
            // With read-ahead bytes the file is not read again, but the stamp still comes from
            // disk. A missing file with mayBeMissing set leaves data empty and code kOk.
            if (fetched)
                current->data = aheadData;
            else if (current->stamp.exists || !mayBeMissing)
                current->code = readWholeFile(file, current->data);
        });
    // The wait ended without the worker finishing, so no data can be trusted and nothing is
    // written.
    if (!read.done)
        return ErrNoAnswer;
    if (current->code != kOk)
        return current->code;
    // change edits the bytes in place; any error from it returns before a write is started.
    const std::int16_t code = change(current->data);
    if (code != kOk)
        return code;
    // The stamp captured by value is compared again right before the new content is placed; a
    // mismatch makes writeFileAtomic return ErrChanged.
    return writeFileAtomic(file, current->data, progress,
                           [file, before = current->stamp] { return Stamp::of(file) == before; });
}

} // namespace

// Public form of rewrite, with no progress reporting.
std::int16_t rewriteFile(const QString &file, bool mayBeMissing,
                         const std::function<std::int16_t(Bytes &)> &change) {
    return rewrite(file, mayBeMissing, change);
}

namespace {
// Innermost ReadAhead on this thread; each one links to the one it hid, forming a stack.
thread_local ReadAhead *t_readAhead = nullptr;
} // namespace

// Pushes itself as the innermost entry, remembering the previous one in m_outer.
ReadAhead::ReadAhead(const QString &file, std::shared_ptr<const Bytes> data)
    : m_file(file), m_data(std::move(data)), m_outer(t_readAhead) {
    t_readAhead = this;
}

// Pops by restoring the outer entry, which holds only if ReadAhead objects on one thread are
// destroyed in reverse order of construction.
ReadAhead::~ReadAhead() {
    t_readAhead = m_outer;
}

// Walks from innermost outward, so the innermost entry for a file wins. Entries holding null data
// are skipped and do not hide outer ones.
const Bytes *ReadAhead::find(const QString &file) {
    for (const ReadAhead *r = t_readAhead; r; r = r->m_outer) {
        if (r->m_data && r->m_file == file)
            return r->m_data.get();
    }
    return nullptr;
}

namespace {
// Same stack discipline as t_readAhead, but for single TIFF pages.
thread_local PageAhead *t_pageAhead = nullptr;
} // namespace

PageAhead::PageAhead(const QString &file, PageRead read)
    : m_file(file), m_read(std::move(read)), m_outer(t_pageAhead) {
    t_pageAhead = this;
}

PageAhead::~PageAhead() {
    t_pageAhead = m_outer;
}

// Matches any page of the file, returning the innermost entry whose page bytes are set.
const PageRead *PageAhead::find(const QString &file) {
    for (const PageAhead *r = t_pageAhead; r; r = r->m_outer) {
        if (r->m_read.alone && r->m_file == file)
            return &r->m_read;
    }
    return nullptr;
}

// Like the one-argument find, but the stored page number must also match.
const PageRead *PageAhead::find(const QString &file, int page) {
    for (const PageAhead *r = t_pageAhead; r; r = r->m_outer) {
        if (r->m_read.alone && r->m_file == file && r->m_read.page == page)
            return &r->m_read;
    }
    return nullptr;
}

// The open file, and what it was when its directories were found.
struct TiffPageFile::Open {
    // Closed by the destructor, so every early return in read() after the open releases the
    // descriptor.
    int fd = -1;
    struct stat seen {};
    TiffDirectories directories;
    ~Open() {
        if (fd >= 0)
            ::close(fd);
    }
};

namespace {

// Another file now (renamed in its place) or this one written since.
bool sameFile(const struct stat &a, const struct stat &b) {
    // A file renamed into place differs in device or inode; a rewrite of the same file differs in
    // size or nanosecond modification time.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

TiffReadAt readerOf(int fd) {
    // pread takes an explicit offset and leaves the descriptor's shared position alone. The fd is
    // captured by value and stays valid only while its Open lives.
    return [fd](std::uint64_t at, std::size_t length, std::uint8_t *to) {
        while (length > 0) {
            const ssize_t got = ::pread(fd, to, length, static_cast<off_t>(at));
            // An interrupted call is retried. A return of 0 (end of file before length bytes) or
            // any other error yields false.
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            to += got;
            at += static_cast<std::uint64_t>(got);
            length -= static_cast<std::size_t>(got);
        }
        return true;
    };
}

} // namespace

TiffPageFile::TiffPageFile(const QString &file) : m_file(file) {}

TiffPageFile::~TiffPageFile() = default;

// Under m_lock, the path is checked first. The file is opened and its TIFF directories are parsed
// only on the first call or after the file changed, then reused. For example, reading pages 0 and
// then 3 of an unchanged file parses the directories once.
std::int16_t TiffPageFile::read(int page, PageRead &out) {
    const std::lock_guard<std::mutex> hold(m_lock);
    const QByteArray name = QFile::encodeName(m_file);
    struct stat now {};
    // stat by path rather than fstat on the held descriptor, so a file replaced under the same
    // name is noticed.
    if (::stat(name.constData(), &now) != 0 || !S_ISREG(now.st_mode))
        return ErrOpen;
    if (!m_open || !sameFile(m_open->seen, now)) {
        // Closes the old descriptor before opening the new one, so an early return below leaves
        // m_open null and the next call retries.
        m_open.reset();
        auto open = std::make_unique<Open>();
        open->fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        // What was actually opened is recorded with fstat, since the file could change between the
        // stat above and this open.
        if (open->fd < 0 || ::fstat(open->fd, &open->seen) != 0 || !S_ISREG(open->seen.st_mode))
            return ErrOpen;
        if (open->seen.st_size > kMaxFileBytes)
            return ErrTooLarge;
        const std::int16_t code = tiffDirectories(
            readerOf(open->fd), static_cast<std::uint64_t>(open->seen.st_size), open->directories);
        if (code != kOk)
            return code;
        // Kept only once the directories parsed without error.
        m_open = std::move(open);
    }
    // Shared so that copies of the PageRead, and a PageAhead built from it, use the same page
    // bytes.
    auto alone = std::make_shared<Bytes>();
    const std::int16_t code =
        tiffPageAlone(readerOf(m_open->fd), static_cast<std::uint64_t>(m_open->seen.st_size),
                      m_open->directories, page, *alone);
    if (code != kOk)
        return code;
    out.page = page;
    // Page count is the number of directories found when the file was opened.
    out.pageCount = static_cast<int>(m_open->directories.offsets.size());
    out.fileSize = static_cast<qint64>(m_open->seen.st_size);
    out.alone = std::move(alone);
    return kOk;
}

std::int16_t readWholeFile(const QString &file, Bytes &out) {
    // Bytes registered by a ReadAhead on this thread take the place of the disk read entirely;
    // they are copied into out.
    if (const Bytes *ahead = ReadAhead::find(file)) {
        out = *ahead;
        return kOk;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return ErrOpen;
    const qint64 size = f.size();
    // Checked before resizing, so an oversized file never triggers a gibibyte allocation.
    if (size > kMaxFileBytes)
        return ErrTooLarge;
    try {
        // A failed allocation becomes ErrNoMemory instead of an exception escaping to the caller.
        out.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc &) {
        return ErrNoMemory;
    }
    // An empty file skips the read and returns an empty out with kOk; a short read counts as
    // ErrOpen.
    if (size > 0 && f.read(reinterpret_cast<char *>(out.data()), size) != size)
        return ErrOpen;
    return kOk;
}

std::int16_t writeFileAtomic(const QString &file, const Bytes &data, const Progress &progress,
                             const std::function<bool()> &stillCurrent) {
    // The 90% step is the last point at which a stop is honoured; once the worker runs, the write
    // is not cancelled through progress.
    if (!progress.step(90))
        return ErrStopped;
    // The worker owns what it writes: the window may stop waiting for it.
    auto bytes = std::make_shared<const QByteArray>(reinterpret_cast<const char *>(data.data()),
                                                    static_cast<qsizetype>(data.size()));
    // Starts as ErrWrite and is set by the worker; if the wait ends early the caller gets
    // ErrNoAnswer instead.
    auto code = std::make_shared<std::int16_t>(ErrWrite);
    const WriteWait::Ended ended =
        WriteWait::Run(file, [file, bytes, stillCurrent, code](WriteWait::Ticket &ticket) {
            bool changed = false;
            SharedFile f(file);
            // Runs just before SharedFile places the new content. Returning false vetoes
            // placement, so commit fails. changed records whether the veto came from stillCurrent,
            // to tell ErrChanged from ErrWrite; ticket.mayPlace can veto too.
            f.setBeforePlacing([&] {
                changed = stillCurrent && !stillCurrent();
                return !changed && ticket.mayPlace();
            });
            // Short-circuit order: open, a write of every byte, then commit; the first failure
            // skips the rest.
            const bool ok = f.open() && f.write(*bytes) == bytes->size() && f.commit();
            *code = ok ? kOk : changed ? ErrChanged : ErrWrite;
        });
    if (!ended.done)
        return ErrNoAnswer;
    // Reported only after success; its stop answer is ignored because the file is already placed.
    if (*code == kOk)
        progress.step(100);
    return *code;
}

// Signatures are tried first and file extensions last, so a TGA or DXF name never overrides a
// recognised header. Unknown data gives an empty string.
QString detectType(const Bytes &head, const QString &file) {
    const std::size_t n = head.size();
    const std::uint8_t *p = head.data();
    const QString ext = QFileInfo(file).suffix().toLower();
    if (n >= 2 && p[0] == 'B' && p[1] == 'M')
        return QStringLiteral("BMP");
    if (n >= 8 && std::memcmp(p, "\x89PNG\r\n\x1a\n", 8) == 0)
        return QStringLiteral("PNG");
    if (n >= 3 && std::memcmp(p, "GIF", 3) == 0)
        return QStringLiteral("GIF");
    if (n >= 2 && p[0] == 0xFF && p[1] == 0xD8)
        return QStringLiteral("JPEG");
    // Classic TIFF ("*", version 42) and BigTIFF ("+", version 43) alike.
    if (n >= 4 && (std::memcmp(p, "II*\0", 4) == 0 || std::memcmp(p, "MM\0*", 4) == 0 ||
                   std::memcmp(p, "II+\0", 4) == 0 || std::memcmp(p, "MM\0+", 4) == 0))
        return QStringLiteral("TIFF");
    // Either a text PostScript start or a four-byte binary signature.
    if (n >= 4 && (std::memcmp(p, "%!PS", 4) == 0 || std::memcmp(p, "\xC5\xD0\xD3\xC6", 4) == 0))
        return QStringLiteral("EPS");
    // This signature sits 0x800 bytes in, so only data at least 0x807 bytes long can match.
    if (n >= 0x800 + 7 && std::memcmp(p + 0x800, "PCD_IPI", 7) == 0)
        return QStringLiteral("PCD");
    // A loose test on the first three bytes of the 128-byte header, placed after every stricter
    // signature so it cannot take their files.
    if (n >= 128 && p[0] == 10 && p[1] <= 5 && p[2] <= 1)
        return QStringLiteral("PCX");
    if (ext == QLatin1String("tga"))
        return QStringLiteral("TGA");
    if (ext == QLatin1String("dxf"))
        return QStringLiteral("DXF");
    return {};
}

std::int16_t rdbmpfiledib(const QString &file, int bits, int dither, DibBlock &out,
                          const Progress &progress) {
    return readWith(decodeBmp, file, bits, dither, out, progress);
}
std::int16_t rdpngfiledib(const QString &file, int bits, int dither, DibBlock &out,
                          const Progress &progress) {
    return readWith(decodePng, file, bits, dither, out, progress);
}
std::int16_t rdpcxfiledib(const QString &file, int bits, int dither, DibBlock &out,
                          const Progress &progress) {
    return readWith(decodePcx, file, bits, dither, out, progress);
}
std::int16_t rdgiffiledib(const QString &file, int bits, int dither, DibBlock &out,
                          const Progress &progress) {
    return readWith(decodeGif, file, bits, dither, out, progress);
}
// The third int is ignored; JPEG reads take the same path as the others.
std::int16_t rdjpgfiledib(const QString &file, int bits, int, int dither, DibBlock &out,
                          const Progress &progress) {
    return readWith(decodeJpeg, file, bits, dither, out, progress);
}
std::int16_t readtgafiledib(const QString &file, int bits, int dither, DibBlock &out,
                            const Progress &progress) {
    return readWith(decodeTga, file, bits, dither, out, progress);
}

// Rendered straight from the file, so ReadAhead bytes are not used and no size limit applies here.
std::int16_t readepsfiledib(const QString &file, int bits, int dither, DibBlock &out,
                            const Progress &progress) {
    if (!progress.step(0))
        return ErrStopped;
    DibBlock decoded;
    const std::int16_t code = renderEps(file, decoded);
    return finish(code, decoded, bits, dither, out, progress);
}

// Unlike readWith, no stop check runs before decoding; pcdMode is passed through to decodePcd.
std::int16_t readpcdfiledib(const QString &file, int bits, int dither, int pcdMode, DibBlock &out,
                            const Progress &progress) {
    Bytes data;
    std::int16_t code = readWholeFile(file, data);
    if (code != kOk)
        return code;
    DibBlock decoded;
    code = decodePcd(data.data(), data.size(), pcdMode, decoded);
    return finish(code, decoded, bits, dither, out, progress);
}

std::int16_t readtiffiledib(const QString &file, int bits, int dither, int page, DibBlock &out,
                            const Progress &progress) {
    // A PageAhead for this page holds that page alone, so it is decoded as page 0 of its bytes.
    if (const PageRead *read = PageAhead::find(file, page))
        return readtiffiledibstream(*read->alone, bits, dither, 0, out, progress);
    Bytes data;
    const std::int16_t code = readWholeFile(file, data);
    if (code != kOk)
        return code;
    return readtiffiledibstream(data, bits, dither, page, out, progress);
}

std::int16_t readtiffiledibstream(const Bytes &block, int bits, int dither, int page, DibBlock &out,
                                  const Progress &progress) {
    DibBlock decoded;
    // The TIFF decoder gets progress itself, unlike the other decoders.
    const std::int16_t code = decodeTiff(block.data(), block.size(), page, decoded, progress);
    return finish(code, decoded, bits, dither, out, progress);
}

// The unnamed int is ignored. Depth 1 gives a mono image, 4 and 8 both give 8-bit indexed, and any
// other depth keeps the rendered format.
std::int16_t readdxftoddb(const QString &file, int bits, int, QImage &out, const Progress &progress) {
    if (!progress.step(0))
        return ErrStopped;
    QImage image;
    const std::int16_t code = renderDxf(file, image);
    if (code != kOk)
        return code;
    if (bits == 1)
        image = image.convertToFormat(QImage::Format_Mono);
    else if (bits == 4 || bits == 8)
        image = image.convertToFormat(QImage::Format_Indexed8);
    progress.step(100);
    out = image;
    return kOk;
}

// Reads the whole file and, for non-TIFF types, decodes the whole picture just to learn its size
// and depth; TIFF reads page 0's tags only.
std::int16_t fileinfo(const QString &file, FileInfo &info) {
    Bytes data;
    std::int16_t code = readWholeFile(file, data);
    if (code != kOk)
        return code;
    info = FileInfo();
    info.size = static_cast<qint64>(data.size());
    info.type = detectType(data, file);
    info.compressionName = QStringLiteral("NONE");
    if (info.type == QLatin1String("TIFF")) {
        TiffPageInfo page;
        code = tiffInfo(data.data(), data.size(), 0, page);
        if (code != kOk)
            return code;
        info.width = page.width;
        info.height = page.height;
        info.bitsPerPixel = page.bitsPerPixel;
        // Rounds to the nearest DPI by adding 0.5 before truncating.
        info.xDpi = static_cast<int>(page.xDpi + 0.5);
        info.yDpi = static_cast<int>(page.yDpi + 0.5);
        info.compressionName = tiffCompressionName(page.compression);
        return kOk;
    }
    DibBlock dib;
    if (info.type == QLatin1String("BMP"))
        code = decodeBmp(data.data(), data.size(), dib);
    else if (info.type == QLatin1String("PNG"))
        code = decodePng(data.data(), data.size(), dib);
    else if (info.type == QLatin1String("GIF"))
        code = decodeGif(data.data(), data.size(), dib);
    else if (info.type == QLatin1String("JPEG"))
        code = decodeJpeg(data.data(), data.size(), dib);
    else if (info.type == QLatin1String("PCX"))
        code = decodePcx(data.data(), data.size(), dib);
    else if (info.type == QLatin1String("TGA"))
        code = decodeTga(data.data(), data.size(), dib);
    else if (info.type == QLatin1String("PCD"))
        code = decodePcd(data.data(), data.size(), 0, dib);
    else
        return info.type.isEmpty() ? ErrUnsupported : kOk;
    if (code != kOk)
        return code;
    info.width = dib.width();
    info.height = dib.height();
    info.bitsPerPixel = dib.bitCount();
    if (info.type == QLatin1String("PNG")) {
        // A 2-bit gray or palette PNG decodes to 8 bits, so stored 2 and decoded 8 reports 2; a
        // stored depth above the decoded one is ignored.
        const int stored = pngStoredBits(data);
        if (stored > 0 && stored < info.bitsPerPixel)
            info.bitsPerPixel = stored;
    }
    // Pixels per metre times 0.0254 gives DPI: 11811 becomes 299.9994, and adding 0.5 truncates to
    // 300.
    info.xDpi = static_cast<int>(dib.xPelsPerMeter() * 0.0254 + 0.5);
    info.yDpi = static_cast<int>(dib.yPelsPerMeter() * 0.0254 + 0.5);
    if (info.type == QLatin1String("JPEG"))
        info.compressionName = QStringLiteral("JPEG");
    return kOk;
}

std::int16_t getinfo(const QString &file, int page, TiffPageInfo &info) {
    // The page bytes hold one page, so the file's page count is taken from the PageRead rather
    // than from them.
    if (const PageRead *read = PageAhead::find(file, page)) {
        const std::int16_t code = getinfostream(*read->alone, 0, info);
        if (code == 0)
            info.pages = read->pageCount;
        return code;
    }
    Bytes data;
    const std::int16_t code = readWholeFile(file, data);
    if (code != kOk)
        return code;
    return getinfostream(data, page, info);
}

std::int16_t getinfostream(const Bytes &block, int page, TiffPageInfo &info) {
    // Cleared first, so fields the parser does not set come back at their defaults; success is
    // returned as 0.
    info = TiffPageInfo();
    const std::int16_t code = tiffInfo(block.data(), block.size(), page, info);
    return code == kOk ? 0 : code;
}

std::int16_t getdxfinfo(const QString &file, DxfInfo &info) {
    return dxfExtents(file, info.minX, info.minY, info.maxX, info.maxY);
}

std::int16_t writetiffiledib(const QString &file, const TiffForm &form, int append, const DibBlock &dib,
                             std::int16_t further, const Progress &progress) {
    // The new page is built in memory with append 0, then the file is written whole, without the
    // change check rewrite makes.
    if (!append) {
        // A new file (or one written over whole): nothing of the old one is read.
        Bytes data;
        const std::int16_t code = writetiffiledibstream(data, form, 0, dib, further, progress);
        return code == kOk ? writeFileAtomic(file, data, progress) : code;
    }
    // Appending allows a missing file, which then starts from empty bytes.
    return rewrite(
        file, true, [&](Bytes &data) { return writetiffiledibstream(data, form, 1, dib, further, progress); },
        progress);
}

std::int16_t writetiffiledibpage(const QString &file, const TiffForm &form, int page, const DibBlock &dib,
                                 std::int16_t, const Progress &progress) {
    return rewrite(
        file, true, [&](Bytes &data) { return tiffInsertPage(data, page, dib, form, progress); }, progress);
}

// Replacing needs an existing file; a missing one fails at the read.
std::int16_t writetiffiledibpagereplace(const QString &file, const TiffForm &form, int page,
                                        const DibBlock &dib, std::int16_t further, const Progress &progress) {
    return rewrite(
        file, false,
        [&](Bytes &data) {
            return writetiffiledibpagereplacestream(data, form, page, dib, further, progress);
        },
        progress);
}

// No progress is passed, so this rewrite cannot be stopped.
std::int16_t deletepage(const QString &file, int page) {
    return rewrite(file, false, [&](Bytes &data) { return tiffDeletePage(data, page); });
}

std::int16_t packtiff(const QString &file, const Progress &progress) {
    return rewrite(
        file, false, [&](Bytes &data) { return tiffPack(data, progress); }, progress);
}

// Works on a copy and assigns it back only on success, so block is left unchanged by a failed
// append. The unnamed further argument is ignored.
std::int16_t writetiffiledibstream(Bytes &block, const TiffForm &form, int append, const DibBlock &dib,
                                   std::int16_t, const Progress &progress) {
    Bytes result = append ? block : Bytes();
    const std::int16_t code = tiffAppendPage(result, dib, form, progress);
    if (code == kOk)
        block = std::move(result);
    return code;
}

std::int16_t writetiffiledibpagereplacestream(Bytes &block, const TiffForm &form, int page,
                                              const DibBlock &dib, std::int16_t, const Progress &progress) {
    return tiffReplacePage(block, page, dib, form, progress);
}

std::int16_t writetiffiledibpagestream(Bytes &block, const TiffForm &form, int page, const DibBlock &dib,
                                       std::int16_t, const Progress &progress) {
    return tiffInsertPage(block, page, dib, form, progress);
}

std::int16_t deletepagestream(Bytes &block, int page) {
    return tiffDeletePage(block, page);
}
std::int16_t packtiffstream(Bytes &block, const Progress &progress) {
    return tiffPack(block, progress);
}

std::int16_t readtag(const QString &file, int page, std::uint16_t tag, TiffTagValue &value) {
    if (const PageRead *read = PageAhead::find(file, page))
        return readtagstream(*read->alone, 0, tag, value);
    Bytes data;
    const std::int16_t code = readWholeFile(file, data);
    return code == kOk ? readtagstream(data, page, tag, value) : code;
}

std::int16_t returntags(const QString &file, int page, const TagCallback &callback) {
    if (const PageRead *read = PageAhead::find(file, page))
        return returntagsstream(*read->alone, 0, callback);
    Bytes data;
    const std::int16_t code = readWholeFile(file, data);
    return code == kOk ? returntagsstream(data, page, callback) : code;
}

std::int16_t writetag(const QString &file, int page, std::uint16_t tag, std::int32_t value) {
    return rewrite(file, false, [&](Bytes &data) { return writetagstream(data, page, tag, value); });
}

std::int16_t writetagstring(const QString &file, int page, std::uint16_t tag, const QByteArray &text) {
    return rewrite(file, false, [&](Bytes &data) { return writetagstringstream(data, page, tag, text); });
}

std::int16_t readtagstream(const Bytes &block, int page, std::uint16_t tag, TiffTagValue &value) {
    // A block of zero or one byte is refused before any TIFF parsing.
    if (block.size() <= 1)
        return ErrTooSmall;
    return tiffReadTag(block, page, tag, value);
}

// All tags are collected before the callback sees any. A false return stops the walk early and
// still gives kOk; a null callback only checks that the tags parse.
std::int16_t returntagsstream(const Bytes &block, int page, const TagCallback &callback) {
    if (block.size() <= 1)
        return ErrTooSmall;
    std::vector<TiffTagValue> tags;
    const std::int16_t code = tiffListTags(block, page, tags);
    if (code != kOk)
        return code;
    for (const auto &t : tags)
        if (callback && !callback(t))
            break;
    return kOk;
}

std::int16_t writetagstream(Bytes &block, int page, std::uint16_t tag, std::int32_t value) {
    if (block.size() <= 1)
        return ErrTooSmall;
    return tiffWriteTag(block, page, tag, value);
}

std::int16_t writetagstringstream(Bytes &block, int page, std::uint16_t tag, const QByteArray &text) {
    if (block.size() <= 1)
        return ErrTooSmall;
    return tiffWriteTagString(block, page, tag, text);
}

// Several tag writes on one page, in a single read and one guarded write.
std::int16_t writetags(const QString &file, int page, const std::vector<TiffTagWrite> &writes) {
    return rewrite(file, false, [&](Bytes &data) { return writetagsstream(data, page, writes); });
}

std::int16_t writetagsstream(Bytes &block, int page, const std::vector<TiffTagWrite> &writes) {
    if (block.size() <= 1)
        return ErrTooSmall;
    return tiffWriteTags(block, page, writes);
}

} // namespace orva::imageio::lib
