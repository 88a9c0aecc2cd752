// Multi-page TIFF work of the document viewer: pages, tags and scan file names.
#include "imaging/core/TiffPages.h"

#include "common/LocalPath.h"
#include "imaging/core/ErrorInvalid.h"
#include "platform/imageio/DibReduce.h"

#include <QFileInfo>

#include <algorithm>

namespace orva::imaging {

namespace {

// Checks that a source can be read before any library call. A stream must hold at least one byte.
// A file needs a non-empty name that exists once converted by LocalPath. When the check fails, the
// reason is handed to failWith for `error`, and its answer becomes the result.
bool haveSource(const TTiffSource &source, QString *error) {
    if (source.IsStream())
        return !source.Stream->empty() || failWith(error, ErrorInvalidText::StreamNilOrEmpty());
    if (source.File.isEmpty() || !QFileInfo::exists(LocalPath::toLocalPath(source.File)))
        return failWith(error, ErrorInvalidText::InputFilenameNotValid());
    return true;
}

// Reads the page count from the info of page 0. When that read fails, count is set to 0 and false
// is returned, so a caller that ignores the answer sees no pages rather than an old count.
bool pageCountOf(const TTiffSource &source, int &count) {
    TTiffInfo info;
    const bool ok =
        source.IsStream() ? DllGetInfoStream(*source.Stream, 0, info) : DllGetInfo(source.File, 0, info);
    count = ok ? info.pages : 0;
    return ok;
}

// The picture as it is written: itself at bits 0 (the form given to the library decides its depth),
// else a copy at those bits; null with the reason in `error` when there is none.
const DibBlock *pictureAtBits(const DibBlock &image, int bits, DibBlock &copy, QString *error) {
    // The copy lives in the caller's variable, so the returned pointer stays valid only as long as
    // that variable does.
    if (bits != 0) {
        copy = DibForTiff(image, bits, error);
        return copy.isNull() ? nullptr : &copy;
    }
    if (image.isNull()) {
        failWith(error, ErrorInvalidText::InputImageEmpty());
        return nullptr;
    }
    return &image;
}

// Annotation pages are only shifted when a window is attached and its file name is non-empty and
// exists on disk.
bool annotationFileExists(const TAnnoPages &anno) {
    return anno.Window && !anno.File.isEmpty() && QFileInfo::exists(LocalPath::toLocalPath(anno.File));
}

} // namespace

// Gives nullopt only for a missing or empty source. A source the library cannot read still answers
// 0, because pageCountOf's failure is ignored here.
std::optional<int> TiffPageCount(const TTiffSource &source, QString *error) {
    if (!haveSource(source, error))
        return std::nullopt;
    int count = 0;
    pageCountOf(source, count);
    return count;
}

// Compression codes up to 4 are always written at 1 bit. Every other code takes the depth
// SaveBitDepth picks for "tif".
int TiffWriteBits(TTiffCompression compression, TSaveResolution writeRes, int deviceDepth) {
    if (TiffCompressionCode(compression) <= 4)
        return 1;
    return SaveBitDepth(QStringLiteral("tif"), writeRes, deviceDepth);
}

// Rounds up to a depth TIFF pages are stored at: 0 or 1 gives 1, 2 gives 4, 5 gives 8, and both 16
// and 32 give 24.
int TiffStoredBits(int bitsPerPixel) {
    if (bitsPerPixel <= 1)
        return 1;
    if (bitsPerPixel <= 4)
        return 4;
    return bitsPerPixel <= 8 ? 8 : 24;
}

// The caller's image is never touched; the work is done on a copy. Both a failed copy and a failed
// conversion are reported as a memory failure.
DibBlock DibForTiff(const DibBlock &image, int bits, QString *error) {
    if (image.isNull()) {
        failWith(error, ErrorInvalidText::InputImageEmpty());
        return {};
    }
    DibBlock copy = DllCopyDib(image);
    if (!copy || !orva::imageio::applyWantedBits(copy, bits, true)) {
        failWith(error, ErrorInvalidText::CantAllocateMemory());
        return {};
    }
    return copy;
}

// When the delete fails, showPage and pageCount are left as they were.
bool DeleteTiffPage(const TTiffSource &source, int page, const TAnnoPages &anno, int &showPage,
                    int &pageCount, QString *error) {
    if (!haveSource(source, error))
        return false;
    // The page goes first: when the library refuses, the annotation file still matches the pages.
    const bool ok =
        source.IsStream() ? DeleteTIFFPageStream(*source.Stream, page) : DeleteTIFFPage(source.File, page);
    if (!ok)
        return false;
    // Pages are removed from the annotation file only for files, but the annotation window is
    // cleared for streams too.
    if (!source.IsStream() && annotationFileExists(anno))
        AnnoRemovePage(anno.Window, page, anno.File);
    if (anno.Window)
        AnnoClear(anno.Window);
    // Example: deleting page 4 of 5 leaves 4 pages, so showPage becomes clamp(4, 0, 3) = 3. If the
    // recount fails, pageCount is 0 and showPage is 0.
    pageCountOf(source, pageCount);
    showPage = std::clamp(page, 0, std::max(0, pageCount - 1));
    return true;
}

// Replaces one page in place. The annotation file is not changed here, since the page count stays
// the same.
bool ReplaceTiffPage(const TTiffSource &source, int page, const DibBlock &image, TTiffCode compression,
                     int bits, TProgressTarget *control, QString *error) {
    if (!haveSource(source, error))
        return false;
    DibBlock copy;
    const DibBlock *written = pictureAtBits(image, bits, copy, error);
    if (!written)
        return false;
    return source.IsStream()
               ? WriteTIFFileDibPageReplaceStream(*source.Stream, compression, page, *written, 0, control)
               : WriteTIFFileDibPageReplace(source.File, compression, page, *written, 0, control);
}

// There is no haveSource check here: saving may create the target.
bool SaveTiffPage(const TTiffSource &source, const DibBlock &image, TTifSaveOpt option, int insertAt,
                  TTiffCode compression, int bits, const TAnnoPages &anno, int &pageCount,
                  TProgressTarget *control, QString *error) {
    DibBlock copy;
    const DibBlock *picture = pictureAtBits(image, bits, copy, error);
    if (!picture)
        return false;
    const DibBlock &written = *picture;
    bool ok = false;
    if (option == tiffInsert) {
        int count = 0;
        const bool exists = source.IsStream() ? !source.Stream->empty()
                                              : QFileInfo::exists(LocalPath::toLocalPath(source.File));
        // A missing file or an empty stream counts as 0 pages. An existing target whose count
        // cannot be read stops the save before anything is written, with no text in `error`.
        if (exists && !pageCountOf(source, count))
            return false;
        // Example: inserting at 9 into a 3-page file writes at 3, which appends the page.
        const int at = std::clamp(insertAt, 0, count);
        ok = source.IsStream()
                 ? WriteTIFFileDibPageStream(*source.Stream, compression, at, written, 0, control)
                 : WriteTIFFileDibPage(source.File, compression, at, written, 0, control);
        if (ok && !source.IsStream() && annotationFileExists(anno))
            AnnoInsertPage(anno.Window, at, anno.File);
        if (ok && anno.Window)
            AnnoClear(anno.Window);
    } else {
        ok = source.IsStream()
                 ? WriteTIFFileDibStream(*source.Stream, compression, option, written, 0, control)
                 : WriteTIFFileDib(source.File, compression, option, written, 0, control);
    }
    // pageCount is refreshed only after a successful write.
    if (ok)
        pageCountOf(source, pageCount);
    return ok;
}

bool PackTiffSource(const TTiffSource &source, TProgressTarget *control, QString *error) {
    if (!haveSource(source, error))
        return false;
    return source.IsStream() ? PackTIFFStream(*source.Stream, control) : PackTIFF(source.File, control);
}

// Field types 6, 8, 9 and 10 take the signed lower bounds of 8, 16 and 32 bits. Every other type
// starts at 0.
std::int64_t TTiffTagRecord::Minimum() const {
    switch (FieldType) {
    case 6:
        return -128;
    case 8:
        return -32768;
    case 9:
    case 10:
        return -2147483648LL;
    default:
        return 0;
    }
}

// The upper bound never goes past the 32-bit signed maximum, even for unsigned 32-bit types. This
// keeps every bound within the int32 that NormalizeTagNumber returns.
std::int64_t TTiffTagRecord::Maximum() const {
    switch (FieldType) {
    case 1:
        return 255;
    case 6:
        return 127;
    case 3:
        return 65535;
    case 8:
        return 32767;
    default:
        return 2147483647LL;
    }
}

std::int64_t TagMinimum(const TTiffTagRecord &r) {
    switch (r.Tag) {
    case 280: // MINIMUMVALUE and MAXIMUMVALUE hold sample values, whatever their type
    case 281:
        return 0;
    case 255: // FILETYPE
    case 263: // THRESHHOLDING
    case 274: // ORIENTATION
    case 290: // GRAYRESPONSEUNITS
    case 296: // RESOLUTIONUNIT
    case 300: // COLORRESPONSEUNIT
        return 1;
    default:
        return r.Minimum();
    }
}

std::int64_t TagMaximum(const TTiffTagRecord &r) {
    switch (r.Tag) {
    case 280:
    case 281:
        return 65535;
    case 255:
    case 263:
    case 296:
        return 3;
    case 274:
        return 8;
    case 290:
    case 300:
        return 5;
    default:
        return r.Maximum();
    }
}

// An empty field is read as 0, and a lone "-" as -1, so there is still a number while the user
// types.
TTagNumberText NormalizeTagNumber(const QString &text, const TTiffTagRecord &record) {
    QString shown = text;
    if (shown.isEmpty())
        shown = QStringLiteral("0");
    else if (shown == QLatin1String("-"))
        shown = QStringLiteral("-1");
    bool integer = false;
    // Whole numbers of any length: a long run of digits is out of range, not "no integer".
    QString digits = shown;
    if (digits.startsWith(QLatin1Char('+')) || digits.startsWith(QLatin1Char('-')))
        digits.remove(0, 1);
    integer = !digits.isEmpty() &&
              std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    std::int64_t value = 0;
    // Example: "300" for a non-special tag of type 1 is read as 300. It is then clamped to 255,
    // and the shown text becomes "255".
    if (integer) {
        const bool negative = shown.startsWith(QLatin1Char('-'));
        for (QChar c : digits) {
            value = value * 10 + (c.unicode() - u'0');
            // Reading stops once the value passes 2^40, which is far above every bound. A long run
            // of digits therefore clamps to the maximum, and the int64 never overflows.
            if (value > (1LL << 40))
                break;
        }
        if (negative)
            value = -value;
    }
    // Because the value is clamped into bounds that all fit 32 bits, the cast keeps it exactly.
    // The shown text is rewritten only when the value was clamped, so an in-range "+5" stays "+5".
    const std::int64_t bounded = std::clamp(value, TagMinimum(record), TagMaximum(record));
    if (bounded != value)
        shown = QString::number(bounded);
    return {static_cast<std::int32_t>(bounded), shown};
}

// The text may hold at most Length minus one characters, so a Length of 0 or 1 allows only empty
// text. Each character must be in the range 1 to 127.
bool TagTextAcceptable(const QString &text, const TTiffTagRecord &record) {
    if (text.size() > std::max(0, static_cast<int>(record.Length) - 1))
        return false;
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() >= 1 && c.unicode() < 128; });
}

bool ReadTagRecords(const TTiffSource &source, int page, TTiffTagList &tags, QObject *sender,
                    const TVisMesTag &onTag, QString *error) {
    // The list is cleared first, so on any failure the caller is left with no records.
    tags.clear();
    // A stream of 0 or 1 bytes gives false without any text in `error`.
    if (source.IsStream() && source.Stream->size() <= 1)
        return false;
    if (!source.IsStream() && !QFileInfo::exists(LocalPath::toLocalPath(source.File)))
        return failWith(error, ErrorInvalidText::InputFilenameNotValid());
    const TVisMesTag each = [&](QObject *s, std::uint16_t tag, std::int16_t length, std::int32_t value,
                                const QByteArray &text, const QString &name, bool readOnly, std::int16_t p,
                                std::uint16_t type, std::uint32_t count, bool &cancel) {
        TTiffTagRecord r;
        r.Tag = tag;
        r.Length = static_cast<std::uint16_t>(length);
        r.Value = value;
        r.Text = text;
        r.Name = name;
        // ReadOnly is widened by TiffTagWritable, and the caller's onTag is given this widened
        // flag.
        r.ReadOnly = readOnly || !TiffTagWritable(tag, type, count);
        r.Page = static_cast<std::uint16_t>(p);
        r.FieldType = type;
        r.Count = count;
        // The record is stored before onTag runs, so a tag whose callback sets cancel is still in
        // the list.
        tags.append(r);
        if (onTag)
            onTag(s, tag, length, value, text, name, r.ReadOnly, p, type, count, cancel);
    };
    return source.IsStream() ? ReturnTagsStream(*source.Stream, page, sender, each)
                             : ReturnTags(source.File, page, sender, each);
}

bool WriteModifiedTags(const TTiffSource &source, int page, TTiffTagList &tags, bool &resolutionChanged,
                       QString *error) {
    resolutionChanged = false;
    std::vector<orva::imageio::TiffTagWrite> writes;
    for (const TTiffTagRecord &r : tags) {
        if (!r.Modified || r.ReadOnly)
            continue;
        writes.push_back({r.Tag, r.IsText(), r.Value, r.Text});
        // Tags 282 and 283 are the TIFF resolutions. The caller uses this flag to learn that the
        // page's resolution moved.
        resolutionChanged = resolutionChanged || r.Tag == 282 || r.Tag == 283;
    }
    // When nothing is modified, the answer is true without checking the source.
    if (writes.empty())
        return true;
    const bool ok =
        haveSource(source, error) && (source.IsStream() ? WriteTagsStream(*source.Stream, page, writes)
                                                        : WriteTags(source.File, page, writes));
    // On failure the Modified flags are kept, so a retry writes the same records again.
    if (!ok) {
        resolutionChanged = false;
        return false;
    }
    for (TTiffTagRecord &r : tags)
        r.Modified = false;
    return true;
}

// Example: "D:/scans/page.tif", number 12, sSinglePage gives "page", which becomes "page0012" and
// then "PAGE0012.TIF" in D:/scans/. Other options cut the stem to four characters without a
// number, so "report.tif" becomes "REPO.TIF".
QString ScanFileNameFor(const QString &name, int number, TScanSaveOpt option, const QString &scanDirectory) {
    const QString given = name.isEmpty() ? QStringLiteral("SCAN.TIF") : name;
    // Both separators are searched. When neither is found, cut is -1, so the directory is empty
    // and the whole name is the file.
    const qsizetype cut = std::max(given.lastIndexOf(QLatin1Char('\\')), given.lastIndexOf(QLatin1Char('/')));
    const QString directory = given.left(cut + 1);
    QString file = given.mid(cut + 1);
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot >= 0 ? file.mid(dot) : QStringLiteral(".TIF");
    QString part = dot >= 0 ? file.left(dot) : file;
    // Padding with zeros fills a short stem to four characters before the cut, so "ab" becomes
    // "ab00".
    if (option == sSinglePage)
        part += QStringLiteral("0000000");
    part = part.left(4);
    // Dots inside the stem are removed after the cut, so the stem can end up shorter than four
    // characters.
    part.remove(QLatin1Char('.'));
    if (option == sSinglePage)
        part += QStringLiteral("%1").arg(std::clamp(number, 0, 9999), 4, 10, QLatin1Char('0'));
    // A name ending in a bare dot gets ".TIF".
    file = (part + (extension == QLatin1String(".") ? QStringLiteral(".TIF") : extension)).toUpper();
    // A name with no directory, or with exactly "C:\", is placed in scanDirectory, with a '/'
    // added between them. An empty scanDirectory leaves the bare file name.
    if (directory.isEmpty() || directory.compare(QLatin1String("C:\\"), Qt::CaseInsensitive) == 0) {
        QString dir = LocalPath::toLocalPath(scanDirectory);
        if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
            dir += QLatin1Char('/');
        return dir + file;
    }
    return LocalPath::toLocalPath(directory + file);
}

} // namespace orva::imaging
