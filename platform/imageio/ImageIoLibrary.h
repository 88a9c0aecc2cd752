// The operations of our image-I/O library, one per entry point the imaging front end calls.
// Every operation answers a 16-bit result: > 0 success (>= 0 for the information calls), or a
// negative failure code whose text errorText() gives. Files are never truncated or half written:
// every change goes to a temporary file that is renamed over the old one.
#pragma once

#include "platform/imageio/DibBlock.h"
#include "platform/imageio/ImageIoTypes.h"
#include "platform/imageio/TiffCodec.h"
#include "platform/imageio/TiffFile.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

namespace orva::imageio::lib {

struct FileInfo {
    QString type;            // "BMP", "PNG", "GIF", "PCX", "JPEG", "PCD", "TGA", "EPS", "TIFF", "DXF"
    QString compressionName; // TIFF compression name, else "NONE" or the format's own scheme
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    int xDpi = 0;
    int yDpi = 0;
    qint64 size = 0;
};

struct DxfInfo {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
};

// Readers. bits: 0 = the file's own depth, else 1, 4, 8 or 24; dither: error diffusion on reduction.
std::int16_t rdbmpfiledib(const QString &file, int bits, int dither, DibBlock &out,
                          const Progress &progress = {});
std::int16_t rdpngfiledib(const QString &file, int bits, int dither, DibBlock &out,
                          const Progress &progress = {});
std::int16_t rdpcxfiledib(const QString &file, int bits, int dither, DibBlock &out,
                          const Progress &progress = {});
std::int16_t rdgiffiledib(const QString &file, int bits, int dither, DibBlock &out,
                          const Progress &progress = {});
std::int16_t rdjpgfiledib(const QString &file, int bits, int scale, int dither, DibBlock &out,
                          const Progress &progress = {});
std::int16_t readtgafiledib(const QString &file, int bits, int dither, DibBlock &out,
                            const Progress &progress = {});
std::int16_t readepsfiledib(const QString &file, int bits, int dither, DibBlock &out,
                            const Progress &progress = {});
std::int16_t readpcdfiledib(const QString &file, int bits, int dither, int pcdMode, DibBlock &out,
                            const Progress &progress = {});
std::int16_t readtiffiledib(const QString &file, int bits, int dither, int page, DibBlock &out,
                            const Progress &progress = {});
std::int16_t readtiffiledibstream(const Bytes &block, int bits, int dither, int page, DibBlock &out,
                                  const Progress &progress = {});
// DXF drawings are rendered straight into a bitmap (white background, black lines).
std::int16_t readdxftoddb(const QString &file, int bits, int dither, QImage &out,
                          const Progress &progress = {});

// Information.
std::int16_t fileinfo(const QString &file, FileInfo &info);
std::int16_t getinfo(const QString &file, int page, TiffPageInfo &info);
std::int16_t getinfostream(const Bytes &block, int page, TiffPageInfo &info);
std::int16_t getdxfinfo(const QString &file, DxfInfo &info);

// TIFF pages. "further" is passed through by the callers and not used by this library.
std::int16_t writetiffiledib(const QString &file, const TiffForm &form, int append, const DibBlock &dib,
                             std::int16_t further, const Progress &progress = {});
std::int16_t writetiffiledibpage(const QString &file, const TiffForm &form, int page, const DibBlock &dib,
                                 std::int16_t further, const Progress &progress = {});
std::int16_t writetiffiledibpagereplace(const QString &file, const TiffForm &form, int page,
                                        const DibBlock &dib, std::int16_t further,
                                        const Progress &progress = {});
std::int16_t deletepage(const QString &file, int page);
std::int16_t packtiff(const QString &file, const Progress &progress = {});
std::int16_t writetiffiledibstream(Bytes &block, const TiffForm &form, int append, const DibBlock &dib,
                                   std::int16_t further, const Progress &progress = {});
std::int16_t writetiffiledibpagereplacestream(Bytes &block, const TiffForm &form, int page,
                                              const DibBlock &dib, std::int16_t further,
                                              const Progress &progress = {});
std::int16_t writetiffiledibpagestream(Bytes &block, const TiffForm &form, int page, const DibBlock &dib,
                                       std::int16_t further, const Progress &progress = {});
std::int16_t deletepagestream(Bytes &block, int page);
std::int16_t packtiffstream(Bytes &block, const Progress &progress = {});

// Tags. The tag callback answers false to stop the listing.
using TagCallback = std::function<bool(const TiffTagValue &)>;
std::int16_t readtag(const QString &file, int page, std::uint16_t tag, TiffTagValue &value);
std::int16_t returntags(const QString &file, int page, const TagCallback &callback);
std::int16_t writetag(const QString &file, int page, std::uint16_t tag, std::int32_t value);
std::int16_t writetagstring(const QString &file, int page, std::uint16_t tag, const QByteArray &text);
std::int16_t readtagstream(const Bytes &block, int page, std::uint16_t tag, TiffTagValue &value);
std::int16_t returntagsstream(const Bytes &block, int page, const TagCallback &callback);
std::int16_t writetagstream(Bytes &block, int page, std::uint16_t tag, std::int32_t value);
std::int16_t writetagstringstream(Bytes &block, int page, std::uint16_t tag, const QByteArray &text);
// Several tags of one page in one write: all of them or none.
std::int16_t writetags(const QString &file, int page, const std::vector<TiffTagWrite> &writes);
std::int16_t writetagsstream(Bytes &block, int page, const std::vector<TiffTagWrite> &writes);

// File helpers shared with the front end.
std::int16_t readWholeFile(const QString &file, Bytes &out);

// The bytes of a file already read in a worker (it may sit on a share that stops answering): while
// the object lives, readWholeFile on this thread takes them instead of going to the file again.
// Writes still go to the file.
class ReadAhead {
public:
    ReadAhead(const QString &file, std::shared_ptr<const Bytes> data);
    ~ReadAhead();
    ReadAhead(const ReadAhead &) = delete;
    ReadAhead &operator=(const ReadAhead &) = delete;

    // The bytes read ahead for `file` on this thread, or null.
    static const Bytes *find(const QString &file);

private:
    QString m_file;
    std::shared_ptr<const Bytes> m_data;
    ReadAhead *m_outer;
};
// One page of a TIFF file read ahead in a worker, as a TIFF of that page alone, with the page count
// and size of the whole file. While the object lives, the page calls on this thread for that file
// and page (readtiffiledib, getinfo, readtag, returntags) take it instead of going to the file.
// Nothing else does: a write, another page or a whole-file read still goes to the file.
struct PageRead {
    int page = 0;
    int pageCount = 0;
    qint64 fileSize = 0;
    std::shared_ptr<const Bytes> alone;
};
class PageAhead {
public:
    PageAhead(const QString &file, PageRead read);
    ~PageAhead();
    PageAhead(const PageAhead &) = delete;
    PageAhead &operator=(const PageAhead &) = delete;

    // The page of `file` read ahead on this thread (any page, or that page), or null.
    static const PageRead *find(const QString &file);
    static const PageRead *find(const QString &file, int page);

private:
    QString m_file;
    PageRead m_read;
    PageAhead *m_outer;
};

// A TIFF file kept open while it is shown: its directories are found once, then each page is read
// alone, so that a page costs the same at page 500 as at page 5 and memory holds one page, not the
// file. A file changed on disk since (another size or time, or another file renamed in its place)
// is opened and indexed again. Reads may block on a share: call read() in a worker. It locks
// itself, so a worker the window gave up on only holds up the next read of the same file.
class TiffPageFile {
public:
    explicit TiffPageFile(const QString &file);
    ~TiffPageFile();
    TiffPageFile(const TiffPageFile &) = delete;
    TiffPageFile &operator=(const TiffPageFile &) = delete;

    const QString &file() const { return m_file; }
    // The page alone; an error when the file cannot be read that way (not a TIFF the page reader
    // can copy a page of, a page out of range, a read that failed): the caller reads the whole file.
    std::int16_t read(int page, PageRead &out);

private:
    struct Open;
    const QString m_file;
    std::mutex m_lock;
    std::unique_ptr<Open> m_open;
};

// Writes through the shared-file writer: renamed into place only when every byte reached the disk,
// the old file kept otherwise; an existing file keeps its mode, a new one gets the folder's. stillCurrent,
// when given, is asked just before the rename (false: ErrChanged, the file is left as it is). The write
// runs through the write waiter with stillCurrent (which must own what it uses); one the waiter gave up
// on is ErrNoAnswer and never lands later. Progress is 90 before the write and 100 after it.
std::int16_t writeFileAtomic(const QString &file, const Bytes &data, const Progress &progress = {},
                             const std::function<bool()> &stillCurrent = {});
// Reads the file (a missing one as empty when mayBeMissing), lets `change` change the bytes and
// writes them back in place, the read and the write both through the write waiter. Answers what
// `change` answers when that is not kOk (nothing written), ErrChanged when the file changed on
// disk between the read and the write (nothing written), ErrNoAnswer when the share did not.
std::int16_t rewriteFile(const QString &file, bool mayBeMissing,
                         const std::function<std::int16_t(Bytes &)> &change);
// The format by its content (TGA and DXF, which have no signature, by extension); empty if unknown.
QString detectType(const Bytes &head, const QString &file);

} // namespace orva::imageio::lib
