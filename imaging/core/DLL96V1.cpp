// The imaging front end: the one road from the image controls to the image-I/O library.
#include "imaging/core/DLL96V1.h"

#include "common/FileWait.h"
#include "imaging/core/ErrorInvalid.h"
#include "platform/imageio/Annotations.h"
#include "platform/imageio/DibConvert.h"
#include "platform/imageio/DibReduce.h"
#include "platform/settings/SettingsFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <climits>
#include <optional>
#include <utility>

namespace orva::imaging {

namespace lib = orva::imageio::lib;
using orva::imageio::Progress;

namespace {

// Process-wide state shared by every function here. The error fields, caption and busy flag are
// written by the call wrappers and the scanning scope. The hooks and lists are written only by the
// Set... functions below.
struct LibraryState {
    // Written only by fail(). A later call that succeeds leaves the previous code and text in
    // place, so read it right after a call returns false.
    std::int16_t lastErrorCode = 0;
    QString lastErrorText;
    // Set by called() before each library call and kept until the next one. VisProgress lowercases
    // it as the progress text, so "Reading " plus "C:/a.tif" shows as "reading c:/a.tif".
    QString caption;
    // Set and cleared only by BusyScope, so at most one scanning call runs at a time.
    bool twainBusy = false;
    // Empty until SetPathMapper gives one. mapped() then returns names unchanged.
    std::function<QString(const QString &)> mapper;
    std::function<void(const char *)> observer;
    // Called by tellLibraryFault. When it is empty, library faults are turned into ErrInternal
    // without telling anyone.
    std::function<void(const QString &)> faultNotice;
    // Upper-case extensions without a dot. It starts with WAV alone, and SetMciExtensions replaces
    // the whole list.
    QStringList mciExtensions{QStringLiteral("WAV")};
    // Given the device list by SelectTwainSource. When empty, the first device is taken.
    TScanSourceChooser chooser;
    // The device name last picked by SelectTwainSource. It is handed to every scanPages call.
    QString scanSource;
    QString scanDirectory;
};

// A function-local static, built on the first call, so all functions in this file share one
// instance whatever their order of first use.
LibraryState &state() {
    static LibraryState s;
    return s;
}

// Stores the code together with the library's text for it, so LastErrorCode and LastErrorText
// always describe the same failure.
void fail(std::int16_t code) {
    state().lastErrorCode = code;
    state().lastErrorText = orva::imageio::errorText(code);
}

// With no mapper set, the name comes back unchanged. The readers, writers and annotation calls all
// run their names through here before touching disk.
QString mapped(const QString &file) {
    return state().mapper ? state().mapper(file) : file;
}

// Result of checkFile. Refused means fail() has already recorded why.
enum class Check { Go, Refused };

// The file check of the readers and page calls: it must open, and hold at least 30 bytes.
// Names are never cut short: a cut name could name another file.
Check checkFile(const QString &file, bool mustExist) {
    // encodeName gives the name in local 8-bit bytes, so the limit counts bytes, not characters.
    // Where PATH_MAX is 4096, a 4096-byte name is refused and a 4095-byte name passes.
    if (QFile::encodeName(file).size() >= PATH_MAX) {
        fail(orva::imageio::ErrNameTooLong);
        return Check::Refused;
    }
    // Writers that may create the file stop here, after the length test only.
    if (!mustExist)
        return Check::Go;
    // Bytes registered for this name stand in for the file on disk, so their size is tested
    // instead of opening the file. For example, 29 registered bytes are refused with ErrTooSmall.
    if (const orva::imageio::Bytes *ahead = orva::imageio::lib::ReadAhead::find(file)) {
        if (ahead->size() >= 30)
            return Check::Go;
        fail(orva::imageio::ErrTooSmall);
        return Check::Refused;
    }
    // A page read ahead alone comes from a TIFF of at least its header and one directory.
    if (const orva::imageio::lib::PageRead *page = orva::imageio::lib::PageAhead::find(file)) {
        // The size recorded with the page read ahead is tested, since no whole-file bytes are held
        // for it.
        if (page->fileSize >= 30)
            return Check::Go;
        fail(orva::imageio::ErrTooSmall);
        return Check::Refused;
    }
    // Only names with nothing read ahead reach the disk. The QFile closes when it leaves scope on
    // every return.
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        fail(orva::imageio::ErrOpen);
        return Check::Refused;
    }
    // A file that opens but holds 29 bytes is refused with ErrTooSmall, not ErrOpen.
    if (f.size() < 30) {
        fail(orva::imageio::ErrTooSmall);
        return Check::Refused;
    }
    return Check::Go;
}

// The library calls VisProgress back with this control as its data pointer. A null control makes
// every progress callback answer "go on".
Progress progressFor(TProgressTarget *control) {
    return Progress{VisProgress, control};
}

// The text handed to the fault notice for any library exception other than running out of memory.
const QString kLibraryFault =
    QStringLiteral("An exception error occured in the vistrane dll. We recommend to exit "
                   "the application and to restart it by clicking its icon!");

// A fault inside the library (not a refusal, which has its own text) is put in front of the user
// at once; a call made by a worker tells it on the window's thread.
void tellLibraryFault() {
    // The notice is copied, so the queued lambda keeps working even if SetLibraryFaultNotice
    // replaces or clears the hook before it runs.
    const auto notice = state().faultNotice;
    if (!notice)
        return;
    // With no application object, or on its thread, the notice runs at once. From a worker it is
    // queued to the application's thread, and the worker goes on without waiting for it.
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        notice(kLibraryFault);
    else
        QMetaObject::invokeMethod(
            app, [notice] { notice(kLibraryFault); }, Qt::QueuedConnection);
}

// One library call: caption, guard, result test, last error.
template <typename Call> std::int16_t called(const char *exportName, const QString &caption, Call &&call) {
    // The observer sees the export name before the caption changes and before the call, so it also
    // sees calls that then throw.
    if (state().observer)
        state().observer(exportName);
    // An empty caption is stored too, so progress from an uncaptioned call shows an empty text
    // rather than the previous call's.
    state().caption = caption;
    try {
        return call();
    } catch (const std::bad_alloc &) {
        // Running out of memory is reported as a code only. The user is not shown the fault
        // notice.
        return orva::imageio::ErrNoMemory;
    } catch (const std::exception &) {
        // Any other standard exception is shown to the user and returned as ErrInternal. called()
        // itself never records the last error; that is left to guarded() or the caller.
        tellLibraryFault();
        return orva::imageio::ErrInternal;
    }
}

template <typename Call>
bool guarded(const char *exportName, const QString &caption, bool atLeastZero, Call &&call) {
    // The result test differs by call. getinfo, the source choice and the scanning calls pass
    // atLeastZero, so 0 counts as success there. Every other call needs a code above 0.
    const std::int16_t code = called(exportName, caption, std::forward<Call>(call));
    if (atLeastZero ? code >= 0 : code > 0)
        return true;
    // Every failing code is recorded, including a 0 from a call that needs a positive result.
    fail(code);
    return false;
}

template <typename Call>
bool fileCall(const char *exportName, const QString &word, const QString &file, bool mustExist, Call &&call) {
    // The mapped name is checked and passed to the library. The caption keeps the caller's name,
    // so progress shows the name the user knows.
    const QString local = mapped(file);
    // A refusal skips the library call altogether. The observer then never sees this export, and
    // the caption keeps its previous value.
    if (checkFile(local, mustExist) == Check::Refused)
        return false;
    return guarded(exportName, word + file, false, [&] { return call(local); });
}

using DibReader = std::int16_t (*)(const QString &, int, int, DibBlock &, const Progress &);

// Reads into a local block and moves it into out only on success, so on failure out keeps whatever
// it held before.
bool readDib(const char *exportName, DibReader reader, const QString &file, int bits, int dither,
             DibBlock &out, TProgressTarget *control) {
    DibBlock result;
    const bool ok = fileCall(exportName, QStringLiteral("Reading "), file, true, [&](const QString &local) {
        return reader(local, bits, dither, result, progressFor(control));
    });
    if (ok)
        out = std::move(result);
    return ok;
}

// Reads a DIB through read, then builds the QImage. The last error comes from whichever step
// failed.
template <typename Read>
bool readBitmap(Read &&read, int bits, int dither, QImage &bitmap, TProgressTarget *control) {
    DibBlock dib;
    if (!read(dib))
        return false;
    // The caption set by the read is still current, so any reduction's progress is shown under the
    // same "reading ..." text.
    const bool ok = DibToBitmap(&dib, bits, dither, control, bitmap);
    // The DIB is freed whether the conversion worked or not, so only bitmap carries the result.
    FreeDib(dib);
    return ok;
}

// Writers pass only the form held in a TTiffCode to the library.
const orva::imageio::TiffForm &codeOf(const TTiffCode &c) {
    return c.form;
}

// Lists every tag of a page to callback, from block when it is non-null and otherwise from the
// file.
bool stringTags(const Bytes *block, const QString &file, int page, QObject *sender,
                const TVisMesTag &callback) {
    // The page is narrowed to 16 bits for the callback's index argument only. The library still
    // gets the full int.
    std::int16_t index = static_cast<std::int16_t>(page);
    // Called by the library once per tag. Returning false, when the callback sets cancel, stops
    // the listing.
    auto each = [&](const orva::imageio::TiffTagValue &t) {
        bool cancel = false;
        bool readOnly = false;
        // Unknown tags come back as "Unknown" with readOnly false, so their writability rests on
        // the kind and on tiffTagWritable.
        const QString name = TiffTagName(t.tag, &readOnly);
        // A tag is shown read-only if the name table marks it so, if it is an array, or if the
        // library will not write it.
        if (callback)
            callback(sender, t.tag, t.length, t.number, t.text, name,
                     readOnly || t.kind == orva::imageio::TiffTagKind::Array ||
                         !orva::imageio::tiffTagWritable(t.tag),
                     index, t.type, t.count, cancel);
        return !cancel;
    };
    if (block)
        return guarded("returntagsstream", QStringLiteral("TAG Read = Stream"), false, [&] {
            // A block of 0 or 1 bytes is answered with ErrTooSmall without calling the library.
            return block->size() <= 1 ? orva::imageio::ErrTooSmall
                                      : lib::returntagsstream(*block, page, each);
        });
    // File reads go through fileCall, so the name is mapped and must open and hold at least 30
    // bytes.
    return fileCall("returntags", QStringLiteral("TAG Read = "), file, true,
                    [&](const QString &local) { return lib::returntags(local, page, each); });
}

void fillTag(const orva::imageio::TiffTagValue &v, TTagRead &out) {
    out.length = v.length;
    out.value = v.number;
    out.text = v.text;
    out.fieldType = v.type;
    out.count = v.count;
    // isText and isArray are both false for any kind other than Text and Array.
    out.isText = v.kind == orva::imageio::TiffTagKind::Text;
    out.isArray = v.kind == orva::imageio::TiffTagKind::Array;
}

void fillInfo(const orva::imageio::TiffPageInfo &i, TTiffInfo &info) {
    info.pages = i.pages;
    info.width = i.width;
    info.height = i.height;
    info.bitsPerPixel = i.bitsPerPixel;
    // The name lookup takes a signed 16-bit code, while compressionCode keeps the library's value
    // unchanged.
    info.compression = TiffCompressionName(static_cast<std::int16_t>(i.compression));
    info.compressionCode = i.compression;
    info.form = i.form;
    info.xDpi = i.xDpi;
    info.yDpi = i.yDpi;
}

} // namespace

std::int16_t LastErrorCode() {
    return state().lastErrorCode;
}
QString LastErrorText() {
    return state().lastErrorText;
}
QString LibraryCaption() {
    return state().caption;
}
// Passing an empty function restores unchanged names for every later call.
void SetPathMapper(std::function<QString(const QString &)> mapper) {
    state().mapper = std::move(mapper);
}

// Lets other code reach the same files as the library calls by applying the mapper here.
QString MappedPath(const QString &file) {
    return mapped(file);
}
void SetLibraryCallObserver(std::function<void(const char *)> observer) {
    state().observer = std::move(observer);
}

void SetLibraryFaultNotice(std::function<void(const QString &)> notice) {
    state().faultNotice = std::move(notice);
}

// The progress callback the library receives through progressFor. It returns 1 to go on and 0 to
// stop.
std::int16_t VisProgress(std::int16_t percent, void *data) {
    auto *control = static_cast<TProgressTarget *>(data);
    // Calls made with no control can never be cancelled.
    if (!control)
        return 1;
    bool cancel = false;
    // The control may set cancel. The percent goes through as the library sent it.
    control->DoProgress(percent, state().caption.toLower(), cancel);
    return cancel ? 0 : 1;
}

// These readers differ only in the library function and the export name handed to the observer.
// The name is also the key the observer sees.
bool ReadBMPFileDib(const QString &file, int bits, int dither, DibBlock &out, TProgressTarget *control) {
    return readDib("rdbmpfiledib", lib::rdbmpfiledib, file, bits, dither, out, control);
}
bool ReadPNGFileDib(const QString &file, int bits, int dither, DibBlock &out, TProgressTarget *control) {
    return readDib("rdpngfiledib", lib::rdpngfiledib, file, bits, dither, out, control);
}
bool ReadPCXFileDib(const QString &file, int bits, int dither, DibBlock &out, TProgressTarget *control) {
    return readDib("rdpcxfiledib", lib::rdpcxfiledib, file, bits, dither, out, control);
}
bool ReadGIFFileDib(const QString &file, int bits, int dither, DibBlock &out, TProgressTarget *control) {
    return readDib("rdgiffiledib", lib::rdgiffiledib, file, bits, dither, out, control);
}
// Written out in full because the JPEG reader takes one argument more than DibReader, placed
// between bits and dither.
bool ReadJPGFileDib(const QString &file, int bits, int dither, DibBlock &out, TProgressTarget *control) {
    DibBlock result;
    const bool ok =
        fileCall("rdjpgfiledib", QStringLiteral("Reading "), file, true, [&](const QString &local) {
            return lib::rdjpgfiledib(local, bits, 1, dither, result, progressFor(control));
        });
    if (ok)
        out = std::move(result);
    return ok;
}
bool ReadTGAFileDib(const QString &file, int bits, int dither, DibBlock &out, TProgressTarget *control) {
    return readDib("readtgafiledib", lib::readtgafiledib, file, bits, dither, out, control);
}
bool ReadEPSFileDib(const QString &file, int bits, int dither, DibBlock &out, TProgressTarget *control) {
    return readDib("readepsfiledib", lib::readepsfiledib, file, bits, dither, out, control);
}
// The PCD mode enum is passed to the library as a plain int.
bool ReadPCDFileDib(const QString &file, int bits, int dither, TPCDMode mode, DibBlock &out,
                    TProgressTarget *control) {
    DibBlock result;
    const bool ok =
        fileCall("readpcdfiledib", QStringLiteral("Reading "), file, true, [&](const QString &local) {
            return lib::readpcdfiledib(local, bits, dither, static_cast<int>(mode), result,
                                       progressFor(control));
        });
    if (ok)
        out = std::move(result);
    return ok;
}
// Same path as readDib, with the page number passed on to the library.
bool ReadTIFFileDib(const QString &file, int bits, int dither, int page, DibBlock &out,
                    TProgressTarget *control) {
    DibBlock result;
    const bool ok =
        fileCall("readtiffiledib", QStringLiteral("Reading "), file, true, [&](const QString &local) {
            return lib::readtiffiledib(local, bits, dither, page, result, progressFor(control));
        });
    if (ok)
        out = std::move(result);
    return ok;
}
// Stream reads skip name mapping and the 30-byte check. Only guarded's result test applies.
bool ReadTIFFileDibStream(const Bytes &block, int bits, int dither, int page, DibBlock &out,
                          TProgressTarget *control) {
    DibBlock result;
    const bool ok = guarded("readtiffiledibstream", QStringLiteral("Reading Tiff Stream"), false, [&] {
        return lib::readtiffiledibstream(block, bits, dither, page, result, progressFor(control));
    });
    if (ok)
        out = std::move(result);
    return ok;
}
// The drawing is read straight into a QImage. bitmap is replaced only when the call succeeds.
bool ReadDXFToDdb(const QString &file, int bits, int dither, QImage &bitmap, TProgressTarget *control) {
    QImage result;
    const bool ok =
        fileCall("readdxftoddb", QStringLiteral("Reading "), file, true, [&](const QString &local) {
            return lib::readdxftoddb(local, bits, dither, result, progressFor(control));
        });
    if (ok)
        bitmap = result;
    return ok;
}

// The depth is applied twice: the reader gets bits first, and DibToBitmap converts only if the DIB
// still has another bit count.
bool ReadBMPFileBitmap(const QString &file, int bits, int dither, QImage &bitmap, TProgressTarget *control) {
    return readBitmap([&](DibBlock &d) { return ReadBMPFileDib(file, bits, dither, d, control); }, bits,
                      dither, bitmap, control);
}
bool ReadPNGFileBitmap(const QString &file, int bits, int dither, QImage &bitmap, TProgressTarget *control) {
    return readBitmap([&](DibBlock &d) { return ReadPNGFileDib(file, bits, dither, d, control); }, bits,
                      dither, bitmap, control);
}
bool ReadPCXFileBitmap(const QString &file, int bits, int dither, QImage &bitmap, TProgressTarget *control) {
    return readBitmap([&](DibBlock &d) { return ReadPCXFileDib(file, bits, dither, d, control); }, bits,
                      dither, bitmap, control);
}
bool ReadGIFFileBitmap(const QString &file, int bits, int dither, QImage &bitmap, TProgressTarget *control) {
    return readBitmap([&](DibBlock &d) { return ReadGIFFileDib(file, bits, dither, d, control); }, bits,
                      dither, bitmap, control);
}
bool ReadJPGFileBitmap(const QString &file, int bits, int dither, QImage &bitmap, TProgressTarget *control) {
    return readBitmap([&](DibBlock &d) { return ReadJPGFileDib(file, bits, dither, d, control); }, bits,
                      dither, bitmap, control);
}
bool ReadTGAFileBitmap(const QString &file, int bits, int dither, QImage &bitmap, TProgressTarget *control) {
    return readBitmap([&](DibBlock &d) { return ReadTGAFileDib(file, bits, dither, d, control); }, bits,
                      dither, bitmap, control);
}
bool ReadEPSFileBitmap(const QString &file, int bits, int dither, QImage &bitmap, TProgressTarget *control) {
    return readBitmap([&](DibBlock &d) { return ReadEPSFileDib(file, bits, dither, d, control); }, bits,
                      dither, bitmap, control);
}
bool ReadPCDFileBitmap(const QString &file, int bits, int dither, TPCDMode mode, QImage &bitmap,
                       TProgressTarget *control) {
    return readBitmap([&](DibBlock &d) { return ReadPCDFileDib(file, bits, dither, mode, d, control); }, bits,
                      dither, bitmap, control);
}
bool ReadTIFFileBitmap(const QString &file, int bits, int dither, int page, QImage &bitmap,
                       TProgressTarget *control) {
    return readBitmap([&](DibBlock &d) { return ReadTIFFileDib(file, bits, dither, page, d, control); }, bits,
                      dither, bitmap, control);
}

// No name check here. Only a positive result counts, and info holds whatever the library left in
// it.
bool DllFileInfo(const QString &file, lib::FileInfo &info) {
    return guarded("fileinfo", QString(), false, [&] { return lib::fileinfo(mapped(file), info); });
}

// getinfo may answer 0 and still succeed. On failure info is left untouched.
bool DllGetInfo(const QString &file, int page, TTiffInfo &info) {
    orva::imageio::TiffPageInfo i;
    if (!guarded("getinfo", QString(), true, [&] { return lib::getinfo(mapped(file), page, i); }))
        return false;
    fillInfo(i, info);
    return true;
}

bool DllGetInfoStream(const Bytes &block, int page, TTiffInfo &info) {
    orva::imageio::TiffPageInfo i;
    if (!guarded("getinfostream", QString(), true, [&] { return lib::getinfostream(block, page, i); }))
        return false;
    fillInfo(i, info);
    return true;
}

// Uses called() rather than guarded(), so its result is ignored and the last error is left as it
// was. A library fault still reaches the fault notice.
void DllGetDXFInfo(const QString &file, lib::DxfInfo &info) {
    // The drawing's size is taken as it comes: a drawing that cannot be read has size 0 and is no error.
    info = {};
    called("getdxfinfo", QString(), [&] { return lib::getdxfinfo(mapped(file), info); });
}

// Writes may create the file, so only the name length is checked. tiffAppend becomes 1 for the
// library and every other option becomes 0.
bool WriteTIFFileDib(const QString &file, TTiffCode compression, TTifSaveOpt option, const DibBlock &dib,
                     std::int16_t further, TProgressTarget *control) {
    return fileCall("writetiffiledib", QStringLiteral("Writing "), file, false, [&](const QString &local) {
        return lib::writetiffiledib(local, codeOf(compression), option == tiffAppend ? 1 : 0, dib, further,
                                    progressFor(control));
    });
}
// Inserting a page may also create the file, so the file does not have to exist.
bool WriteTIFFileDibPage(const QString &file, TTiffCode compression, int page, const DibBlock &dib,
                         std::int16_t further, TProgressTarget *control) {
    return fileCall("writetiffiledibpage", QStringLiteral("Inserting "), file, false,
                    [&](const QString &local) {
                        return lib::writetiffiledibpage(local, codeOf(compression), page, dib, further,
                                                        progressFor(control));
                    });
}
// Replacing a page needs an existing file of at least 30 bytes.
bool WriteTIFFileDibPageReplace(const QString &file, TTiffCode compression, int page, const DibBlock &dib,
                                std::int16_t further, TProgressTarget *control) {
    return fileCall("writetiffiledibpagereplace", QStringLiteral("Updating "), file, true,
                    [&](const QString &local) {
                        return lib::writetiffiledibpagereplace(local, codeOf(compression), page, dib, further,
                                                               progressFor(control));
                    });
}
// No caption is set: the call takes no progress target.
bool DeleteTIFFPage(const QString &file, int page) {
    return fileCall("deletepage", QString(), file, true,
                    [&](const QString &local) { return lib::deletepage(local, page); });
}
bool PackTIFF(const QString &file, TProgressTarget *control) {
    return fileCall("packtiff", QStringLiteral("Packing "), file, true,
                    [&](const QString &local) { return lib::packtiff(local, progressFor(control)); });
}
// The stream writers change block in place. They skip mapping and the size check and rely on the
// library's code alone.
bool WriteTIFFileDibStream(Bytes &block, TTiffCode compression, TTifSaveOpt option, const DibBlock &dib,
                           std::int16_t further, TProgressTarget *control) {
    return guarded("writetiffiledibstream", QStringLiteral("Writing Tiff Stream"), false, [&] {
        return lib::writetiffiledibstream(block, codeOf(compression), option == tiffAppend ? 1 : 0, dib,
                                          further, progressFor(control));
    });
}
bool WriteTIFFileDibPageReplaceStream(Bytes &block, TTiffCode compression, int page, const DibBlock &dib,
                                      std::int16_t further, TProgressTarget *control) {
    return guarded("writetiffiledibpagereplacestream", QStringLiteral("Updating Tiff Stream"), false, [&] {
        return lib::writetiffiledibpagereplacestream(block, codeOf(compression), page, dib, further,
                                                     progressFor(control));
    });
}
bool WriteTIFFileDibPageStream(Bytes &block, TTiffCode compression, int page, const DibBlock &dib,
                               std::int16_t further, TProgressTarget *control) {
    return guarded("writetiffiledibpagestream", QStringLiteral("Inserting Tiff Stream"), false, [&] {
        return lib::writetiffiledibpagestream(block, codeOf(compression), page, dib, further,
                                              progressFor(control));
    });
}
// Deletes a page inside block. Like the other stream calls, only a positive result counts.
bool DeleteTIFFPageStream(Bytes &block, int page) {
    return guarded("deletepagestream", QString(), false, [&] { return lib::deletepagestream(block, page); });
}
bool PackTIFFStream(Bytes &block, TProgressTarget *control) {
    return guarded("packtiffstream", QStringLiteral("Packing Tiff Stream"), false,
                   [&] { return lib::packtiffstream(block, progressFor(control)); });
}

// out is filled only after the library succeeds. A failed read leaves it as it was.
bool ReadTag(const QString &file, int page, std::uint16_t tag, TTagRead &out) {
    orva::imageio::TiffTagValue v;
    if (!fileCall("readtag", QStringLiteral("TAG Read = "), file, true,
                  [&](const QString &local) { return lib::readtag(local, page, tag, v); }))
        return false;
    fillTag(v, out);
    return true;
}
bool ReadTagStream(const Bytes &block, int page, std::uint16_t tag, TTagRead &out) {
    orva::imageio::TiffTagValue v;
    if (!guarded("readtagstream", QStringLiteral("TAG Read = Stream"), false,
                 [&] { return lib::readtagstream(block, page, tag, v); }))
        return false;
    fillTag(v, out);
    return true;
}
// Both listing entries share stringTags. A null block selects the file path.
bool ReturnTags(const QString &file, int page, QObject *sender, const TVisMesTag &callback) {
    return stringTags(nullptr, file, page, sender, callback);
}
bool ReturnTagsStream(const Bytes &block, int page, QObject *sender, const TVisMesTag &callback) {
    return stringTags(&block, QString(), page, sender, callback);
}
// The writes below need an existing file of at least 30 bytes, since a tag is changed inside a
// page already there.
bool WriteTag(const QString &file, int page, std::uint16_t tag, std::int32_t value) {
    return fileCall("writetag", QStringLiteral("TAG Write = "), file, true,
                    [&](const QString &local) { return lib::writetag(local, page, tag, value); });
}
bool WriteTagStream(Bytes &block, int page, std::uint16_t tag, std::int32_t value) {
    return guarded("writetagstream", QStringLiteral("TAG Write = Stream"), false,
                   [&] { return lib::writetagstream(block, page, tag, value); });
}
bool WriteTagString(const QString &file, int page, std::uint16_t tag, const QByteArray &text) {
    return fileCall("writetagstring", QStringLiteral("TAG Write = "), file, true,
                    [&](const QString &local) { return lib::writetagstring(local, page, tag, text); });
}
bool WriteTagStringStream(Bytes &block, int page, std::uint16_t tag, const QByteArray &text) {
    return guarded("writetagstringstream", QStringLiteral("TAG Write = Stream"), false,
                   [&] { return lib::writetagstringstream(block, page, tag, text); });
}
bool WriteTags(const QString &file, int page, const std::vector<orva::imageio::TiffTagWrite> &writes) {
    return fileCall("writetags", QStringLiteral("TAG Write = "), file, true,
                    [&](const QString &local) { return lib::writetags(local, page, writes); });
}
bool WriteTagsStream(Bytes &block, int page, const std::vector<orva::imageio::TiffTagWrite> &writes) {
    return guarded("writetagsstream", QStringLiteral("TAG Write = Stream"), false,
                   [&] { return lib::writetagsstream(block, page, writes); });
}
// The rule the tag editor uses. For example, tag 270 with field type 2 and count 40 passes: it is
// named and not read-only, type 2 counts as single, and 2 lies in 1..10. Tag 256 fails as
// read-only.
bool TiffTagWritable(std::uint16_t tag, std::uint16_t fieldType, std::uint32_t count) {
    bool readOnly = true;
    const QString name = TiffTagName(tag, &readOnly);
    // Relies on TiffTagName answering exactly "Unknown" for tags not in its table.
    const bool known = name != QLatin1String("Unknown");
    // Text (type 2) is one value whatever its count. Other types must hold exactly one value.
    const bool single = fieldType == 2 || count == 1;
    // Types 1 to 10 pass except 7. Types above 10 are refused.
    const bool numberType = fieldType >= 1 && fieldType <= 10 && fieldType != 7;
    return known && !readOnly && single && numberType && orva::imageio::tiffTagWritable(tag);
}

// This and the conversions below hand the const DIB on to the same-named function in orva::imageio
// and return its new block.
DibBlock DllCopyDib(const DibBlock &dib) {
    return orva::imageio::DllCopyDib(dib);
}
DibBlock ConvertDib1To4(const DibBlock &dib) {
    return orva::imageio::ConvertDib1To4(dib);
}
DibBlock ConvertDib1To8(const DibBlock &dib) {
    return orva::imageio::ConvertDib1To8(dib);
}
DibBlock ConvertDib1To24(const DibBlock &dib) {
    return orva::imageio::ConvertDib1To24(dib);
}
DibBlock ConvertDib4To8(const DibBlock &dib) {
    return orva::imageio::ConvertDib4To8(dib);
}
DibBlock ConvertDib4To24(const DibBlock &dib) {
    return orva::imageio::ConvertDib4To24(dib);
}
DibBlock ConvertDib8To24(const DibBlock &dib) {
    return orva::imageio::ConvertDib8To24(dib);
}
DibBlock ConvertDib16To24(const DibBlock &dib) {
    return orva::imageio::ConvertDib16To24(dib);
}
DibBlock ConvertDib32To24(const DibBlock &dib) {
    return orva::imageio::ConvertDib32To24(dib);
}

// Replaces the list, upper-casing each entry. An empty list removes every media format, WAV
// included.
void SetMciExtensions(const QStringList &extensions) {
    state().mciExtensions.clear();
    for (const QString &e : extensions)
        state().mciExtensions.append(e.toUpper());
}

// Case-insensitive, exact match without a dot: "wav" matches and ".wav" does not.
bool IsMciExtension(const QString &ext) {
    return state().mciExtensions.contains(ext.toUpper());
}

// Builds an open-dialog filter of "text|patterns" pairs joined by "|". The media formats join both
// the first pattern list and the pair list only when IsMciExtension accepts them.
QString MediaFilterText() {
    static const char *const kMedia[] = {"WAV", "MID", "RMI", "AVI", "MOV"};
    static const char *const kPairs[] = {"|Wave Sound    (WAV) |*.WAV", "|Midi Sound    (MID) |*.MID",
                                         "|RMI Sound    (RMI) |*.RMI", "|Video for Windows    (AVI) |*.AVI",
                                         "|Apple Quicktime Video    (MOV) |*.MOV"};
    QString text =
        QStringLiteral("All Supported Media Formats|*.BMP;*.CMS;*.GIF;*.JPG;*.PCX;*.PNG;*.SCM;*.TIF;*.PCD;"
                       "*.EMF;*.WMF;*.TGA;");
    // With the default list, this adds only "*.WAV;" after "*.TGA;".
    for (const char *m : kMedia)
        if (IsMciExtension(QLatin1String(m)))
            text += QStringLiteral("*.%1;").arg(QLatin1String(m));
    text += QStringLiteral(
        "|Windows Bitmap    (BMP) |*.BMP|Credit Message    (CMS) |*.CMS|Compuserve Gif    (GIF) |*.GIF"
        "|Jpeg    (JPG) |*.JPG|PaintShop Pro    (PCX) |*.PCX|Portable Graphics    (PNG) |*.PNG"
        "|Scrolling Message    (SCM) |*.SCM|Tagged Image    (TIF) |*.TIF"
        "|Kodak Photo CD    (PCD) |*.PCD|Windows Metafile    (WMF) |*.WMF"
        "|Enhanced Metafile    (EMF) |*.EMF|Targe Image    (TGA) |*.TGA");
    // kMedia and kPairs are kept in the same order, so index i pairs each extension with its own
    // entry. 5 is their length.
    for (int i = 0; i < 5; ++i)
        if (IsMciExtension(QLatin1String(kMedia[i])))
            text += QLatin1String(kPairs[i]);
    return text;
}

// Maps a screen depth onto the three depths used: 1 to 4 gives 4, 8 or 15 gives 8, and 16, 24 or
// 32 gives 24.
int DeviceColorDepth(int deviceBitsPerPixel) {
    if (deviceBitsPerPixel <= 4)
        return 4;
    return deviceBitsPerPixel < 16 ? 8 : 24;
}

// The extension is compared in lower case without a dot, so "JPG" and "jpg" choose the same
// branch.
int SaveBitDepth(const QString &extension, TSaveResolution r, int deviceDepth) {
    const QString ext = extension.toLower();
    // JPEG writes only 24 bits, or 1 for grey and mono.
    if (ext == QLatin1String("jpg"))
        return r == sJpegGray || r == sMonoChrome ? 1 : 24;
    // TGA never goes below 8 bits. With sAutoMatic on a 4-bit screen, max(8, 4) gives 8.
    // sColorTrue gives 24.
    if (ext == QLatin1String("tga"))
        return std::max(8, r == sColorTrue ? 24 : r == sAutoMatic ? deviceDepth : 8);
    if (ext == QLatin1String("dic"))
        return std::max(8, r == sAutoMatic ? deviceDepth : 8);
    // GIF tops out at 8 bits. sAutoMatic on a 24-bit screen gives min(8, 24) = 8, and sColorTrue
    // falls to default and also gives 8.
    if (ext == QLatin1String("gif")) {
        switch (r) {
        case sColorVga:
            return 0;
        case sMonoChrome:
            return 1;
        case sColor16:
            return 4;
        case sAutoMatic:
            return std::min(8, deviceDepth);
        default:
            return 8;
        }
    }
    switch (r) {
    case sColorVga:
        return 0;
    case sMonoChrome:
        return 1;
    case sColor16:
        return 4;
    case sColor256:
        return 8;
    case sColorTrue:
        return 24;
    case sJpegGray:
        return 8;
    case sAutoMatic:
        return deviceDepth;
    }
    // Reached only for a value outside the enum.
    return 0;
}

// 0 for lColorVga reaches DibToBitmap as "keep the depth the reader gave".
int ReadBitDepth(TLoadResolution r, int deviceDepth) {
    switch (r) {
    case lColorVga:
        return 0;
    case lMonoChrome:
        return 1;
    case lColor16:
        return 4;
    case lColor256:
        return 8;
    case lColorTrue:
        return 24;
    case lAutoMatic:
        return deviceDepth;
    }
    return 0;
}

// Any value outside the enum gives 1, the same as sNONE.
std::uint16_t TiffCompressionCode(TTiffCompression c) {
    switch (c) {
    case sNONE:
        return 1;
    case sCCITT:
        return 2;
    case sFAXCCITT3:
        return 3;
    case sFAXCCITT4:
        return 4;
    case sLZW:
        return 5;
    case sPACKBITS:
        return 32773;
    }
    return 1;
}

QString TiffCompressionName(std::int16_t code) {
    // The code arrives as a signed 16-bit value: 32773 is -32763.
    return orva::imageio::tiffCompressionName(static_cast<std::uint16_t>(code));
}

// A linear search of the table. readOnly may be null. Otherwise it is always written, false for
// tags not listed.
QString TiffTagName(std::uint16_t tag, bool *readOnly) {
    struct Name {
        std::uint16_t tag;
        const char *name;
        bool readOnly;
    };
    // The flag marks tags that describe the page's layout and storage, such as sizes, compression,
    // strip and tile offsets and the colour map. The tag editor and TiffTagWritable keep these
    // read-only.
    static const Name kNames[] = {
        {254, "NEWSUBFILETYPE", true},
        {255, "FILETYPE", false},
        {256, "IMAGEWIDTH", true},
        {257, "IMAGELENGTH", true},
        {258, "BITSPERSAMPLE", true},
        {259, "COMPRESSION", true},
        {262, "PHOTOMETRICINTERPRETATION", true},
        {263, "THRESHHOLDING", false},
        {264, "CELLWIDTH", false},
        {265, "CELLLENGTH", false},
        {266, "FILLORDER", true},
        {269, "DOCUMENTNAME", false},
        {270, "IMAGEDESCRIPTION", false},
        {271, "MAKE", false},
        {272, "MODEL", false},
        {273, "STRIPOFFSETS", true},
        {274, "ORIENTATION", false},
        {277, "SAMPLESPERPIXEL", true},
        {278, "ROWSPERSTRIP", true},
        {279, "STRIPBYTECOUNTS", true},
        {280, "MINIMUMVALUE", false},
        {281, "MAXIMUMVALUE", false},
        {282, "XRESOLUTION", false},
        {283, "YRESOLUTION", false},
        {284, "PLANARCONFIG", false},
        {285, "PAGENAME", true},
        {286, "XPOSITION", false},
        {287, "YPOSITION", false},
        {288, "FREEOFFSETS", true},
        {289, "FREEBYTECOUNTS", true},
        {290, "GRAYRESPONSEUNITS", false},
        {291, "GRAYSCALERRESPONSE", false},
        {292, "GROUP3OPTIONS", true},
        {293, "GROUP4OPTIONS", true},
        {296, "RESOLUTIONUNIT", false},
        {297, "PAGENUMBER", false},
        {300, "COLORRESPONSEUNIT", false},
        {301, "COLORRESPONSECURVES", false},
        {305, "SOFTWARE", false},
        {306, "DATETIME", false},
        {315, "ARTIST", false},
        {316, "HOSTCOMPUTER", false},
        {317, "PREDICTOR", false},
        {320, "COLORMAP", true},
        {322, "TILEWIDTH", true},
        {323, "TILELENGTH", true},
        {324, "TILEOFFSETS", true},
        {325, "TILEBYTECOUNTS", true},
        {327, "CLEANFAXDATA", true},
        {33432, "COPYRIGHT", false},
    };
    for (const Name &n : kNames)
        if (n.tag == tag) {
            if (readOnly)
                *readOnly = n.readOnly;
            return QLatin1String(n.name);
        }
    if (readOnly)
        *readOnly = false;
    return QStringLiteral("Unknown");
}

QString FileNameWithoutExt(const QString &path) {
    // Both separators count. With neither, max(-1, -1) is -1 and the whole path is kept.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    // The name is cut to 64 characters before the dot is searched, so a dot past that point is
    // never found.
    QString name = path.mid(cut + 1).left(64);
    // The first dot ends the name: "C:\\a\\photo.v2.tif" gives "photo", and ".hidden" gives an
    // empty string.
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    return dot >= 0 ? name.left(dot) : name;
}

// Replaces the block with an empty one, releasing what it held.
void FreeDib(DibBlock &dib) {
    dib = DibBlock();
}

// A null or empty DIB gives false without recording a last error.
bool DibToBitmap(const DibBlock *dib, int bits, int dither, TProgressTarget *control, QImage &bitmap) {
    if (!dib || dib->isNull())
        return false;
    const DibBlock *source = dib;
    DibBlock converted;
    // 0 or the DIB's own depth keeps it as is. For example, a 1-bit DIB with bits 24 goes to
    // convertDib, and a 24-bit DIB with bits 8 goes to reduceDib with dither and progress.
    if (bits != 0 && bits != dib->bitCount()) {
        // The reduction makes a new DIB and leaves the caller's alone.
        converted = bits > dib->bitCount()
                        ? orva::imageio::convertDib(*dib, bits)
                        : orva::imageio::reduceDib(*dib, bits, dither, progressFor(control));
        // A conversion that yields no block is recorded as ErrArgument.
        if (!converted) {
            fail(orva::imageio::ErrArgument);
            return false;
        }
        source = &converted;
    }
    // Reads from converted when a conversion took place, otherwise from the caller's DIB.
    QImage image = orva::imageio::dibToQImage(*source);
    if (image.isNull()) {
        fail(orva::imageio::ErrNoMemory);
        return false;
    }
    // bitmap is replaced only on success.
    bitmap = image;
    return true;
}

bool DibHandleToBitmap(const std::uint8_t *block, std::size_t size, QImage &bitmap) {
    QString why;
    // The reason text is dropped. Any parse failure is recorded as ErrCorrupt.
    DibBlock dib = DibBlock::fromPacked(block, size, &why);
    if (!dib) {
        fail(orva::imageio::ErrCorrupt);
        return false;
    }
    return DibToBitmap(&dib, 0, 0, nullptr, bitmap);
}

// Failures are reported through error with failWith, not through the last error code.
DibBlock GraphicToDib(const QImage *graphic, QString *error) {
    if (!graphic || graphic->isNull()) {
        failWith(error, ErrorInvalidText::InputImageEmpty());
        return {};
    }
    DibBlock dib = orva::imageio::qimageToDib(*graphic);
    if (!dib)
        failWith(error, ErrorInvalidText::CantAllocateMemory());
    return dib;
}

// A failed conversion to another depth sets no error text here; its empty block is returned as is.
DibBlock GraphicToDibDepth(const QImage &graphic, int bits, int dither, TProgressTarget *control,
                           QString *error) {
    DibBlock dib = GraphicToDib(&graphic, error);
    // An empty DIB, a bits of 0 or a matching depth returns the block from GraphicToDib unchanged.
    if (!dib || bits == 0 || bits == dib.bitCount())
        return dib;
    return bits > dib.bitCount() ? orva::imageio::convertDib(dib, bits)
                                 : orva::imageio::reduceDib(dib, bits, dither, progressFor(control));
}

// Loads from the Qt resource root, so "logo.png" is read as ":/logo.png".
bool LoadResourceBitmap(const QString &name, QImage &bitmap) {
    QImage image(QStringLiteral(":/") + name);
    if (image.isNull())
        return false;
    // Palette entries with a zero alpha byte would draw transparent. Each entry is forced opaque:
    // 0x00336699 becomes 0xFF336699.
    if (image.format() == QImage::Format_Indexed8) {
        QVector<QRgb> table = image.colorTable();
        for (QRgb &c : table)
            c |= 0xFF000000u;
        image.setColorTable(table);
    }
    bitmap = image;
    return true;
}

// Asks SettingsFolder for vis_anno.ini with the application's writable config location as the
// folder. Both AnnoInit overloads pass this path.
QString AnnotationIniPath() {
    return SettingsFolder::File(QStringLiteral("vis_anno.ini"),
                                {QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)});
}

// Only 1-bit images vary: sDark gives BlackOnWhite and sLightest gives WhiteOnBlack. Everything
// else, including sLight, gives ColorOnColor.
TStretchMode SetBlitStretchMode(int bits, TBlitMode mode) {
    if (bits != 1)
        return ColorOnColor;
    switch (mode) {
    case sDark:
        return BlackOnWhite;
    case sLightest:
        return WhiteOnBlack;
    case sLight:
        break;
    }
    return ColorOnColor;
}

// An explicit name wins. Otherwise ".ant" is added to the full picture name, so "scan.tif" gives
// "scan.tif.ant". No picture gives an empty name.
QString AnnotationFileName(const QString &annoFileName, const QString &pictureName) {
    if (!annoFileName.isEmpty())
        return annoFileName;
    if (pictureName.isEmpty())
        return {};
    return pictureName + QStringLiteral(".ant");
}

// The form that replaces the extension, so "scan.tif" gives "scan.ant". It is empty when an
// explicit name is given, when there is no picture, or when it would equal the current name.
QString OlderAnnotationFileName(const QString &annoFileName, const QString &pictureName) {
    if (!annoFileName.isEmpty() || pictureName.isEmpty())
        return {};
    const qsizetype cut =
        std::max(pictureName.lastIndexOf(QLatin1Char('/')), pictureName.lastIndexOf(QLatin1Char('\\')));
    // Searched over the whole path, so a dot in a folder name can precede the last separator.
    const qsizetype dot = pictureName.lastIndexOf(QLatin1Char('.'));
    // The dot must come after the first character of the file name. "/a.b/scan" and "/dir/.tif"
    // keep the whole path, so the result equals the current name and is dropped.
    const QString older = (dot > cut + 1 ? pictureName.left(dot) : pictureName) + QStringLiteral(".ant");
    return older == AnnotationFileName(annoFileName, pictureName) ? QString() : older;
}

QString AnnotationFileToRead(const QString &annoFileName, const QString &pictureName) {
    const QString own = AnnotationFileName(annoFileName, pictureName);
    const QString older = OlderAnnotationFileName(annoFileName, pictureName);
    // The older file is read only when the current one is absent and the older one is present,
    // both tested on the mapped paths.
    if (!older.isEmpty() && !FileWait::Exists(mapped(own)) && FileWait::Exists(mapped(older)))
        return older;
    return own;
}

// When an older name exists, the write first tries to adopt that file under the current name.
QString AnnotationFileToWrite(const QString &annoFileName, const QString &pictureName) {
    const QString own = AnnotationFileName(annoFileName, pictureName);
    const QString older = OlderAnnotationFileName(annoFileName, pictureName);
    if (older.isEmpty())
        return own;
    // A failed adoption is recorded as the last error and writing goes on to the older file, so
    // marks are never split between two files.
    const bool adopted = guarded("AdoptAnnotation", QString(), false, [&] {
        return orva::imageio::anno::AdoptAnnotationFile(mapped(older), mapped(own));
    });
    return adopted ? own : older;
}

// Turns Qt mouse events into the annotation engine's messages. Any event not listed gives 0.
int AnnoMouseMessage(QEvent::Type type, Qt::MouseButton button) {
    namespace a = orva::imageio::anno;
    switch (type) {
    case QEvent::MouseMove:
        return a::kMouseMove;
    case QEvent::MouseButtonPress:
    // A double click counts as a press. Any button other than the right one, middle included,
    // counts as left.
    case QEvent::MouseButtonDblClick:
        return button == Qt::RightButton ? a::kRightDown : a::kLeftDown;
    case QEvent::MouseButtonRelease:
        return button == Qt::RightButton ? a::kRightUp : a::kLeftUp;
    default:
        return 0;
    }
}

// Builds the engine's callbacks. events is dereferenced without a test, so it must be non-null and
// live as long as the callbacks.
orva::imageio::anno::Callbacks
AnnotationCallbacks(const TAnnotationEvents *events, std::function<void(QObject *)> afterDone,
                    std::function<void(QObject *, bool, std::int32_t)> afterClick,
                    std::function<QString(QObject *, const QString &)> askText) {
    orva::imageio::anno::Callbacks cb;
    // data is the control pointer given to AnnoInit. Each callback does nothing when it is null.
    auto control = [](void *data) { return static_cast<QObject *>(data); };
    // Returns 1 when a handler drew the mark and 0 to leave the drawing to the engine.
    cb.customDraw = [=](void *data, QPainter &p, const QString &name, int x, int y, int xx, int yy) {
        if (!data || !events->OnCustomAnnotationDraw)
            return 0;
        events->OnCustomAnnotationDraw(control(data), p, name, x, y, xx, yy);
        return 1;
    };
    // Same rule as customDraw, for drawing into the bitmap itself.
    cb.hardDraw = [=](void *data, QImage *bitmap, const QString &name, int x, int y, int xx, int yy) {
        if (!data || !events->OnCustomAnnotationHardDraw)
            return 0;
        events->OnCustomAnnotationHardDraw(control(data), bitmap, name, x, y, xx, yy);
        return 1;
    };
    // flag is 1 to draw. The handler may veto, and flag then becomes exactly 0 or 1. Without a
    // handler flag is left as it came, and 1 is still returned.
    cb.beforeDraw = [=](void *data, std::int32_t pass, std::int16_t &flag, const QString &name) {
        if (!data)
            return 0;
        if (events->OnBeforeAnnotationDraw) {
            bool canDraw = flag == 1;
            events->OnBeforeAnnotationDraw(control(data), pass, canDraw, name);
            flag = canDraw ? 1 : 0;
        }
        return 1;
    };
    // Returns 1 for any non-null data, with or without a handler.
    cb.afterDraw = [=](void *data, const QString &name) {
        if (!data)
            return 0;
        if (events->OnAfterAnnotationDraw)
            events->OnAfterAnnotationDraw(control(data), name);
        return 1;
    };
    // The control's own event runs before the extra afterDone hook.
    cb.done = [=](void *data) {
        if (!data)
            return 0;
        if (events->OnAnnoDone)
            events->OnAnnoDone(control(data));
        if (afterDone)
            afterDone(control(data));
        return 1;
    };
    // The two hooks take their arguments in different orders: OnAnnoClick gets (object, selecting)
    // and afterClick gets (selecting, object).
    cb.click = [=](void *data, bool selecting, std::int32_t object) {
        if (!data)
            return;
        if (events->OnAnnoClick)
            events->OnAnnoClick(control(data), object, selecting);
        if (afterClick)
            afterClick(control(data), selecting, object);
    };
    // Gives an empty string when there is no control or no askText hook.
    cb.askText = [=](void *data, const QString &current) {
        return data && askText ? askText(control(data), current) : QString();
    };
    return cb;
}

// window keys the engine's state for every Anno... call below. This overload sets no callbacks.
void AnnoInit(const void *window, void *control) {
    orva::imageio::anno::InitAnnotation(window, control, AnnotationIniPath());
}
void AnnoInit(const void *window, void *control, const orva::imageio::anno::Callbacks &callbacks) {
    orva::imageio::anno::InitAnnotation(window, control, AnnotationIniPath(), callbacks);
}
void AnnoDestroy(const void *window) {
    orva::imageio::anno::DestroyAnnotation(window);
}
void AnnoDraw(const void *window, int originX, int originY, int offsetX, int offsetY, int scrollBarWidth,
              double zoom) {
    orva::imageio::anno::DrawAnnotation(window, originX, originY, offsetX, offsetY, scrollBarWidth, zoom);
}
void AnnoDraw(const void *window, QPainter &painter, int originX, int originY, int offsetX, int offsetY,
              int scrollBarWidth, double zoom) {
    orva::imageio::anno::DrawAnnotation(window, painter, originX, originY, offsetX, offsetY, scrollBarWidth,
                                        zoom);
}
void AnnoDrawWhole(const void *window, QPainter &painter, int originX, int originY, double zoom) {
    orva::imageio::anno::DrawAnnotationWholeDC(window, painter, originX, originY, zoom);
}
// The point is packed into one value, and the message's other argument is always 0.
void AnnoMouseMon(const void *window, int message, const QPoint &point) {
    orva::imageio::anno::MouseMon(window, message, 0, orva::imageio::anno::PackPoint(point.x(), point.y()));
}
void AnnoMenuMsg(const void *window, int command) {
    orva::imageio::anno::MenuMsg(window, command);
}
// The menu items come from the engine for this window. Their commands go back through AnnoMenuMsg.
QList<orva::imageio::anno::MenuItem> AnnoMenuItems(const void *window) {
    return orva::imageio::anno::AnnotationMenu(window);
}
void AnnoRubberBandOff(const void *window) {
    orva::imageio::anno::RubberBandOFF(window);
}
void AnnoClear(const void *window) {
    orva::imageio::anno::ClearAnnotation(window);
}
// The load, save and page calls go through guarded with mapped names, so only a positive result
// counts and failures set the last error.
bool AnnoLoad(const void *window, int page, const QString &file) {
    return guarded("LoadAnnotation", QString(), false,
                   [&] { return orva::imageio::anno::LoadAnnotation(window, page, mapped(file)); });
}
bool AnnoSave(const void *window, int page, const QString &file) {
    return guarded("SaveAnnotation", QString(), false,
                   [&] { return orva::imageio::anno::SaveAnnotation(window, page, mapped(file)); });
}
// Not guarded: an exception from the engine here is not caught in this file.
QByteArray AnnoStreamSave(const void *window, int page) {
    return orva::imageio::anno::StreamSaveAnnotation(window, page);
}
bool AnnoStreamLoad(const void *window, int page, const QByteArray &text) {
    return guarded("StreamLoadAnnotation", QString(), false,
                   [&] { return orva::imageio::anno::StreamLoadAnnotation(window, page, text); });
}
bool AnnoRemovePage(const void *window, int page, const QString &file) {
    return guarded("RemoveAnnotation", QString(), false,
                   [&] { return orva::imageio::anno::RemoveAnnotation(window, page, mapped(file)); });
}
bool AnnoInsertPage(const void *window, int page, const QString &file) {
    return guarded("InsertAnnotation", QString(), false,
                   [&] { return orva::imageio::anno::InsertAnnotation(window, page, mapped(file)); });
}
bool AnnoLeave(const void *window, bool autoSave, int page, const QString &file) {
    // Saves only when autoSave is on and a file is named. Nothing to save counts as success.
    const bool ok = !autoSave || file.isEmpty() || AnnoSave(window, page, file);
    // Clears after the save, whatever it returned, so leaving a page never keeps its marks.
    AnnoClear(window);
    return ok;
}
bool AnnoEnter(const void *window, bool autoLoad, int page, const QString &file, int waitMs) {
    // Nothing to load counts as success.
    if (!autoLoad || file.isEmpty())
        return true;
    const QString local = mapped(file);
    // Bytes already read ahead for this name are loaded at once, without a worker.
    if (lib::ReadAhead::find(local))
        return AnnoLoad(window, page, file);
    // The marks file sits on the share beside the picture: it is read in a worker. One that does
    // not answer leaves the page's marks unknown, not empty: none are shown, and leaving the page
    // writes nothing unless the user adds marks, which then join what the file holds by then.
    struct Read {
        // Filled by the worker and copied back through the optional. data is shared so the bytes
        // can be handed to ReadAhead without another copy.
        bool exists = false;
        std::int16_t code = orva::imageio::kOk;
        std::shared_ptr<Bytes> data;
    };
    // Gives no value when the worker does not answer within waitMs.
    const std::optional<Read> read = FileWait::Watched(
        local,
        [local] {
            Read r;
            r.exists = QFileInfo::exists(local);
            if (r.exists) {
                r.data = std::make_shared<Bytes>();
                r.code = lib::readWholeFile(local, *r.data);
            }
            return r;
        },
        waitMs);
    // No answer and no file are both success with nothing loaded.
    if (!read || !read->exists)
        return true;
    // A read error is recorded and the load is skipped.
    if (read->code != orva::imageio::kOk) {
        fail(read->code);
        return false;
    }
    // Registers the bytes under the mapped name for as long as ahead lives, which covers the
    // AnnoLoad call that maps file to that same name.
    const lib::ReadAhead ahead(local, read->data);
    return AnnoLoad(window, page, file);
}
// A window with no engine counts as unchanged.
bool AnnoChanged(const void *window) {
    const orva::imageio::anno::AnnotationEngine *e = orva::imageio::anno::Engine(window);
    return e && e->changed();
}
bool AnnoIsAnnotation(const void *window) {
    return orva::imageio::anno::IsAnnotation(window);
}
int AnnotationCount(const void *window) {
    return orva::imageio::anno::AnnotationCount(window);
}

namespace {

// A message text file is a few lines; anything much larger is not one.
constexpr qint64 kMaxMessageFileBytes = 1 << 20;

enum class MessageRead { Read, Missing, CannotOpen, TooLarge };

// Reads one message file from disk, at most kMaxMessageFileBytes of it.
MessageRead readMessageBytes(const QString &local, QByteArray &text) {
    QFile f(local);
    // Tested before opening, so a missing file and one that will not open give different answers.
    if (!f.exists())
        return MessageRead::Missing;
    if (!f.open(QIODevice::ReadOnly))
        return MessageRead::CannotOpen;
    // The limit is 1 << 20 bytes: a file of 1048576 bytes is read and one of 1048577 is TooLarge.
    if (f.size() > kMaxMessageFileBytes)
        return MessageRead::TooLarge;
    // Reads at most the limit, so a file that grows after the size test is still cut there.
    text = f.read(kMaxMessageFileBytes);
    return MessageRead::Read;
}

// The text may sit on a share: it is read in a worker (unless the picture's load has read it
// already), and one that does not answer is taken as missing. False for a missing file, and with
// the reason in `error` for one that cannot be read.
bool readMessageFile(const QString &file, QByteArray &text, QString *error) {
    const QString local = mapped(file);
    MessageRead how = MessageRead::Missing;
    // Bytes read ahead are used in place under the same size limit. No worker is started for them.
    if (const orva::imageio::Bytes *ahead = orva::imageio::lib::ReadAhead::find(local)) {
        how = qint64(ahead->size()) > kMaxMessageFileBytes ? MessageRead::TooLarge : MessageRead::Read;
        if (how == MessageRead::Read)
            text = QByteArray(reinterpret_cast<const char *>(ahead->data()), qsizetype(ahead->size()));
    } else {
        struct Answer {
            MessageRead how = MessageRead::Missing;
            QByteArray text;
        };
        // The worker captures the name by value and answers with the outcome and the bytes.
        const std::optional<Answer> answer = FileWait::Watched(local, [local] {
            Answer a;
            a.how = readMessageBytes(local, a.text);
            return a;
        });
        // No answer returns false with error untouched, the same as a missing file.
        if (!answer)
            return false;
        how = answer->how;
        text = answer->text;
    }
    // text is filled only for Read. The other outcomes leave it empty.
    switch (how) {
    case MessageRead::Missing:
        return false;
    case MessageRead::CannotOpen:
        return failWith(error, orva::imageio::errorText(orva::imageio::ErrOpen));
    case MessageRead::TooLarge:
        return failWith(error, orva::imageio::errorText(orva::imageio::ErrTooLarge));
    case MessageRead::Read:
        break;
    }
    return true;
}

} // namespace

// The parser runs only after a successful read, so a missing file never reaches it.
template <typename Parse> bool readMessage(const QString &file, QString *error, Parse &&parse) {
    QByteArray text;
    return readMessageFile(file, text, error) && parse(text);
}

// font, speed, message and backColor are written only by the parser.
bool ReadScrollingMessageFile(const QString &file, TMessageFont &font, int &speed, QString &message,
                              std::uint32_t &backColor, QString *error) {
    return readMessage(file, error, [&](const QByteArray &text) {
        return ParseScrollingMessage(text, font, speed, message, backColor, error);
    });
}

bool ReadCreditMessageFile(const QString &file, TMessageFont &font, int &speed, QStringList &lines,
                           std::uint32_t &backColor, QString *error) {
    // Cleared first, so a missing or unreadable file leaves an empty list.
    lines.clear();
    return readMessage(file, error, [&](const QByteArray &text) {
        return ParseCreditMessage(text, font, speed, lines, backColor, error);
    });
}

// The chooser, source and directory are only stored and read here. scanDirectory has no other use
// in this file.
void SetScanSourceChooser(TScanSourceChooser chooser) {
    state().chooser = std::move(chooser);
}
void SetScanDirectory(const QString &directory) {
    state().scanDirectory = directory;
}
QString ScanDirectory() {
    return state().scanDirectory;
}
QString ScanSource() {
    return state().scanSource;
}
// True while a scanning call is running.
bool TwainBusy() {
    return state().twainBusy;
}

namespace {

// Set for the whole of a scanning call, also when it fails; a call while set is refused.
class BusyScope {
public:
    // Enters only when the flag is clear, and only the scope that set the flag clears it. A
    // refused scope records ErrBusy and leaves the running call's flag alone.
    BusyScope() : m_entered(!state().twainBusy) {
        if (m_entered)
            state().twainBusy = true;
        else
            fail(orva::imageio::ErrBusy);
    }
    ~BusyScope() {
        if (m_entered)
            state().twainBusy = false;
    }
    // Not copyable, so the flag cannot be cleared twice by copies.
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;
    bool entered() const { return m_entered; }

private:
    bool m_entered;
};

// Any non-zero dither turns dithering on. A failed change of depth becomes ErrArgument.
std::int16_t applyBits(DibBlock &dib, int bits, int dither) {
    return orva::imageio::applyWantedBits(dib, bits, dither != 0) ? orva::imageio::kOk
                                                                  : orva::imageio::ErrArgument;
}

// Turns a bit count into ScanSettings::pixelType. Only 1, 4, 8 and 24 have values, and any other
// count gives 0.
int pixelTypeFor(int bits) {
    switch (bits) {
    case 1:
        return 1;
    case 4:
        return 3;
    case 8:
        return 2;
    case 24:
        return 4;
    default:
        return 0;
    }
}

} // namespace

bool SelectTwainSource(QObject *) {
    BusyScope busy;
    if (!busy.entered())
        return false;
    // Success is 0, tested with atLeastZero.
    return guarded("selectsource", QString(), true, [&] {
        const QStringList devices = orva::imageio::scanDevices();
        // With no devices, nothing is offered to the chooser.
        if (devices.isEmpty())
            return orva::imageio::ErrNoScanner;
        // The chooser gets the full list. Without one, the first device is taken.
        const QString chosen = state().chooser ? state().chooser(devices) : devices.first();
        // An empty choice is taken as the user stopping. The previous source is kept.
        if (chosen.isEmpty())
            return orva::imageio::ErrStopped;
        state().scanSource = chosen;
        return std::int16_t{0};
    });
}

bool AcquireDibImage(int bits, int dither, DibBlock &out, TProgressTarget *control) {
    BusyScope busy;
    if (!busy.entered())
        return false;
    DibBlock page;
    // Both the scan's code and the depth change count through guarded. On any failure out is left
    // untouched.
    const bool ok = guarded("aquiredibimage", QStringLiteral("Aquiring Image "), true, [&] {
        orva::imageio::ScanSettings settings;
        // Other settings keep their defaults, including how many pages are scanned.
        settings.pixelType = pixelTypeFor(bits);
        const std::int16_t code = orva::imageio::scanPages(
            state().scanSource, settings,
            [&](DibBlock &&p) {
                page = std::move(p);
                return true;
            },
            progressFor(control));
        // The bits are applied only to a page from a scan that succeeded.
        return code == orva::imageio::kOk ? applyBits(page, bits, dither) : code;
    });
    if (ok)
        out = std::move(page);
    return ok;
}

// Scans through the chosen source. With perPage, each page is handed on. Without it, the single
// page goes into *bitmap.
bool TwainMultiPage(const orva::imageio::ScanSettings &settings, int bits, const TScanPageCallback &perPage,
                    QImage *bitmap, TProgressTarget *control) {
    BusyScope busy;
    if (!busy.entered())
        return false;
    // Holds the page when there is no per-page callback, until it is copied into bitmap.
    DibBlock single;
    return guarded("twain_nu_dib", QStringLiteral("Aquiring Image "), true, [&] {
        std::int16_t pageCode = orva::imageio::kOk;
        // Without a page callback only one page is taken, into the caller's bitmap.
        orva::imageio::ScanSettings wanted = settings;
        if (!perPage)
            wanted.pages = 1;
        // Uses the possibly reduced settings copy, so the caller's settings are never changed.
        const std::int16_t code = orva::imageio::scanPages(
            state().scanSource, wanted,
            [&](DibBlock &&p) {
                // Every page is brought to bits with dithering on. A failure stops the scan and
                // its code is kept.
                pageCode = applyBits(p, bits, 1);
                if (pageCode != orva::imageio::kOk)
                    return false;
                if (perPage)
                    return perPage(std::move(p));
                single = std::move(p);
                return true;
            },
            progressFor(control));
        // A page's failure takes priority over whatever code the scan itself returned.
        if (pageCode != orva::imageio::kOk)
            return pageCode;
        // An error code from the scan is passed on. With a callback and a scan that succeeded, 0
        // is returned, since the pages were already handed on.
        if (code != orva::imageio::kOk || perPage)
            return code == orva::imageio::kOk ? std::int16_t{0} : code;
        QImage image;
        // An empty page, a null bitmap pointer or a failed conversion all give ErrArgument.
        if (single.isNull() || !bitmap || !DibToBitmap(&single, 0, 0, control, image))
            return orva::imageio::ErrArgument;
        *bitmap = image;
        // Freed only once *bitmap holds the image. On the failure paths the block is released when
        // single leaves scope.
        FreeDib(single);
        return std::int16_t{0};
    });
}

} // namespace orva::imaging
