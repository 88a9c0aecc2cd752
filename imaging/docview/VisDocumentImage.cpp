// The document viewer.
#include "imaging/docview/VisDocumentImage.h"
#include "imaging/core/ClipboardPicture.h"

#include "common/FileWait.h"
#include "common/LocalPath.h"
#include "common/Trace.h"
#include "common/UserMessages.h"
#include "common/WaitCursor.h"
#include "imaging/core/ErrorInvalid.h"
#include "imaging/docview/DocGlyphs.h"
#include "imaging/docview/DocRender.h"
#include "imaging/docview/DocViewGeometry.h"
#include "imaging/view/AnnotationMenu.h"
#include "imaging/view/ViewGeometry.h"
#include "platform/imageio/DibConvert.h"
#include "platform/imageio/ImageIoLibrary.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QScrollBar>

#include <cmath>
#include <memory>
#include <optional>

namespace orva::imaging {

using namespace DocViewGeometry;
using ViewGeometry::nearest;

namespace {

namespace lib = orva::imageio::lib;

// A document's file as read in a worker, before the readers on the window thread take its bytes:
// the whole file, or a TIFF page alone.
struct Fetched {
    // True when the name is an existing regular file. fetch also sets it when a read-ahead is
    // already registered or a page was read alone. LoadTiff refuses the load when it is false.
    bool isFile = false;
    // The whole file's bytes, shared with the ReadAhead that fetch registers. It is null when the
    // file is missing, unreadable, or was read as a single page.
    std::shared_ptr<const orva::imageio::Bytes> data;
    // A TIFF page read alone. When it is set, data is null and fetch registers a PageAhead instead
    // of a ReadAhead.
    std::optional<lib::PageRead> page;
};

// What the readers on the window thread take instead of going to the file.
struct Ahead {
    // fetch sets at most one of these two. The page takes precedence, and a Fetched with neither
    // leaves both null.
    std::unique_ptr<lib::ReadAhead> file;
    std::unique_ptr<lib::PageAhead> page;
};

// The read result and the file check are kept apart. A directory or a missing name gives isFile
// false and no bytes. An existing file that fails to read gives isFile true with null data, so
// fetch registers nothing and the readers go to the file themselves.
Fetched readWhole(const QString &local) {
    Fetched f;
    // Allocated as shared so that the ReadAhead and this Fetched can hold the same buffer without
    // copying it.
    auto data = std::make_shared<orva::imageio::Bytes>();
    const bool read = lib::readWholeFile(local, *data) == orva::imageio::kOk;
    f.isFile = QFileInfo(local).isFile();
    if (f.isFile && read)
        f.data = std::move(data);
    return f;
}

// Reads `name` once in a worker while the window goes on; nothing when the share did not answer
// (the user has been told) or the user gave up. With `pages` (the file kept open) it reads only
// that page of a TIFF, the whole file when the page cannot be read alone. Within the scope it
// leaves in `ahead`, every reader of the file (or of that page) takes the bytes read.
std::optional<Fetched> fetch(const QString &name, int waitMs, Ahead &ahead,
                             FileWait::Outcome *outcome = nullptr,
                             const std::shared_ptr<lib::TiffPageFile> &pages = nullptr, int page = 0) {
    // The name is made local once, so the lookups, the worker's read and the registered read-ahead
    // all use the same key.
    const QString local = LocalPath::toLocalPath(name);
    // A read-ahead already registered for this file or page means a caller further up the stack
    // still holds the bytes. Nothing is read or waited for again, and callers take the result as a
    // file that is present.
    if (lib::ReadAhead::find(local) || (pages && lib::PageAhead::find(local, page)))
        return Fetched{true, nullptr, std::nullopt};
    // The lambda captures by value, so the worker holds its own copies of the name, the page
    // number and a reference to the kept-open page file.
    std::optional<Fetched> fetched = FileWait::Watched(
        local,
        [local, pages, page] {
            lib::PageRead read;
            // A single page is preferred. Without a page file, or when its read fails, the whole
            // file is read instead.
            if (pages && pages->read(page, read) == orva::imageio::kOk)
                return Fetched{true, nullptr, std::move(read)};
            return readWhole(local);
        },
        waitMs, outcome);
    // The read-ahead objects live in the caller's Ahead. Their scope therefore ends when that
    // Ahead does, not when fetch returns.
    if (fetched && fetched->page)
        ahead.page = std::make_unique<lib::PageAhead>(local, *fetched->page);
    else if (fetched && fetched->data)
        ahead.file = std::make_unique<lib::ReadAhead>(local, fetched->data);
    return fetched;
}

// The TIFF file `name` kept open in `kept`, opened anew for another file.
std::shared_ptr<lib::TiffPageFile> keptOpen(std::shared_ptr<lib::TiffPageFile> &kept, const QString &name) {
    // Files are compared by local path. A second call for the same file keeps the open object, so
    // paging through one TIFF reuses it. A different file replaces it, and `kept` drops its
    // reference to the old one.
    const QString local = LocalPath::toLocalPath(name);
    if (!kept || kept->file() != local)
        kept = std::make_shared<lib::TiffPageFile>(local);
    return kept;
}

// The screen cursors by slot number: 5 to 9 hold the viewer's own.
QCursor slotCursor(int slot) {
    // Built once, on first use. A slot outside 5 to 9 finds no name in the table.
    static const QHash<int, QString> names = {{5, QStringLiteral("GRABHAND")},
                                              {6, QStringLiteral("RUBBAND")},
                                              {7, QStringLiteral("ANNO")},
                                              {8, QStringLiteral("ZOOMIN")},
                                              {9, QStringLiteral("ZOOMOUT")}};
    return DocCursor(names.value(slot));
}

// Marks the viewer busy for the length of a load; a load asked for meanwhile (from a progress
// handler that lets events through) is refused instead of replacing the picture under the first.
class BusyScope {
public:
    // m_entered records whether the flag was clear on entry. The flag is set either way, but only
    // a scope that found it clear clears it again. A nested scope therefore never ends the outer
    // scope's busy mark.
    explicit BusyScope(bool &flag) : m_flag(flag), m_entered(!flag) { m_flag = true; }
    ~BusyScope() {
        if (m_entered) {
            m_flag = false;
        }
    }
    bool entered() const { return m_entered; }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    bool &m_flag;
    bool m_entered;
};

} // namespace

// Holds painting off while the picture is replaced; the viewer repaints when the last hold ends.
class VisDocumentImage::PaintHold {
public:
    // Holds nest through the counter. While it is above zero, paintEvent only fills white. Every
    // hold's end asks for an update, and only the repaint after the last hold draws the picture.
    explicit PaintHold(VisDocumentImage &v) : m_v(v) { ++m_v.m_paintHolds; }
    ~PaintHold() {
        --m_v.m_paintHolds;
        m_v.viewport()->update();
    }
    PaintHold(const PaintHold &) = delete;
    PaintHold &operator=(const PaintHold &) = delete;

private:
    VisDocumentImage &m_v;
};

VisDocumentImage::VisDocumentImage(QWidget *parent) : QAbstractScrollArea(parent) {
    resize(185, 41);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setFocusPolicy(Qt::ClickFocus);
    // paintEvent fills the exposed rectangle itself before drawing, so Qt need not clear the
    // viewport first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Move events arrive with no button held as well. The magnifier and annotation editing need
    // these.
    viewport()->setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Each arrow click on either bar moves the view 8 pixels.
    for (QScrollBar *bar : {horizontalScrollBar(), verticalScrollBar()}) {
        bar->setSingleStep(8);
        bar->setTracking(true);
    }
    // Scroll bar actions go to the owner's handler, when one is set, with QAbstractSlider's action
    // code. The scrolling itself is left to the bar.
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this, [this](int action) {
        if (OnHScrollBarClick) {
            OnHScrollBarClick(this, action);
        }
    });
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int action) {
        if (OnVScrollBarClick) {
            OnVScrollBarClick(this, action);
        }
    });
    QObject *self = this;
    // The annotation engine gets three callbacks. Finishing emits annoDone. A click takes focus
    // (unless focus is refused) and emits annoClick. A text prompt goes through askAnnoText.
    AnnoInit(this, self,
             AnnotationCallbacks(
                 this, [this](QObject *) { emit annoDone(this); },
                 [this](QObject *, bool selecting, std::int32_t object) {
                     if (focusPolicy() != Qt::NoFocus) {
                         setFocus(Qt::OtherFocusReason);
                     }
                     emit annoClick(selecting, object);
                 },
                 [this](QObject *, const QString &current) { return askAnnoText(current); }));
}

VisDocumentImage::~VisDocumentImage() {
    // A scan still running stops; none of its hooks reaches this viewer any more.
    m_scanJob.reset();
    // Marks are saved on destruction only when all of these hold: autosave is on, a picture is
    // shown, an annotation file is named, and the marks were changed.
    if (m_doc.AutoSaveAnno() && HasImage() && !AnnoFileName().isEmpty() && AnnoChanged(this)) {
        AnnoSave(this, m_doc.TiffPage(), m_doc.AnnoFileToWrite());
    }
    AnnoDestroy(this);
}

// Without a dialog owner, no prompt is shown and an empty QString is returned.
QString VisDocumentImage::askAnnoText(const QString &current) {
    return m_dialogs ? m_dialogs->AskAnnoText(this, current) : QString();
}

// cancel is passed through by reference. Without a handler, it keeps the value the caller gave it.
void VisDocumentImage::DoProgress(std::int16_t percent, const QString &message, bool &cancel) {
    if (OnProgress) {
        OnProgress(this, percent, message, cancel);
    }
}

// Shows the text as a progress message at 0 percent. Any cancel asked for in answer is discarded.
void VisDocumentImage::caption(const QString &text) {
    bool cancel = false;
    DoProgress(0, text, cancel);
}

void VisDocumentImage::notify() {
    emit stateChanged(this);
}

int VisDocumentImage::readBits() const {
    // The bit depth pages are read at, chosen from the document's read resolution and the screen's
    // colour depth.
    return ReadBitDepth(m_doc.ImageReadRes(), DeviceColorDepth(depth()));
}

void VisDocumentImage::reportLibraryFailure() {
    if (OnVislibError) {
        // The error text is passed twice, as a QString and again as Latin-1 bytes.
        OnVislibError(this, LastErrorCode(), LastErrorText(), LastErrorText().toLatin1());
    } else {
        // With no error handler, the failure only reaches the trace, under the document's file
        // name.
        ORVA_TRACE(QStringLiteral("image library"),
                   m_doc.FileName() + QStringLiteral(": ") + LastErrorText());
    }
}

// ---- loading --------------------------------------------------------------------------------------

bool VisDocumentImage::LoadTiff(const QString &file, int page, int bits, QString *error) {
    // Cleared at the start of every load. notRead sets it again when the share does not answer.
    m_notAnswered = false;
    Ahead ahead;
    FileWait::Outcome outcome = FileWait::Outcome::Answered;
    // The page is read ahead in a worker, and `ahead` lives until LoadTiff returns. Once SetFile
    // has named the same file, the fetch inside readPage finds the read-ahead registered and does
    // not wait on the share a second time.
    const std::optional<Fetched> fetched =
        fetch(file, m_doc.ShareWaitMs(), ahead, &outcome, keptOpen(m_pageFile, file), page);
    if (!fetched) {
        // A load already running keeps its document (this one would have been dropped anyway).
        return m_busy || notRead(file, outcome, error);
    }
    if (!fetched->isFile) {
        // The name exists but is not a regular file, for example a directory.
        return failWith(error, ErrorInvalidText::InputFilenameNotValid());
    }
    // The source is set inside loadSource, after the busy check and after the old page's marks are
    // left, so those marks go to the old file.
    return loadSource([&] { m_doc.SetFile(file); }, page, bits, error);
}

bool VisDocumentImage::LoadTiffPage(const QString &file, int page, int bits, double percent,
                                    TScaleToGray mode, QString *error) {
    // The scale is taken before the page is read, so the picture is shown (and its gray copy made)
    // once, at the scale asked for.
    m_scalePercent = ClampScalePercent(percent);
    m_scaleDoc = mode;
    return LoadTiff(file, page, bits, error);
}

bool VisDocumentImage::LoadTiffFromStream(const QByteArray &stream, int page, int bits, QString *error) {
    // A stream is already in memory, so it is not fetched. Only an empty one is refused here.
    if (stream.isEmpty()) {
        return failWith(error, ErrorInvalidText::StreamNilOrEmpty());
    }
    return loadSource([&] { m_doc.SetStream(stream); }, page, bits, error);
}

bool VisDocumentImage::loadSource(const std::function<void()> &setSource, int page, int bits,
                                  QString *error) {
    // A load already running keeps its document; this one is dropped without a word.
    const BusyScope busy(m_busy);
    // Returning true here tells the caller nothing failed, even though nothing was loaded.
    if (!busy.entered()) {
        return true;
    }
    // Marks are left while the document still names the old source and page, so they are saved
    // against those.
    leaveAnnotations();
    setSource();
    // On failure the new page's marks are not entered. The busy mark still ends with the scope.
    if (!readPage(page, bits, error)) {
        return false;
    }
    enterAnnotations();
    return true;
}

bool VisDocumentImage::readPage(int page, int bits, QString *error) {
    Ahead ahead;
    FileWait::Outcome outcome = FileWait::Outcome::Answered;
    // A stream needs no fetch. For a file whose page or bytes the caller's Ahead already holds,
    // fetch returns at once.
    if (!m_doc.FromStream() && !fetch(m_doc.FileName(), m_doc.ShareWaitMs(), ahead, &outcome,
                                      keptOpen(m_pageFile, m_doc.FileName()), page)) {
        // The page shown stays: it is the file's as it was read.
        return failWith(error, notReadText(m_doc.FileName(), outcome));
    }
    {
        // The hold covers the gap between dropping the old picture and setting up the new one, so
        // no paint shows the empty state. It ends at the closing brace, before the tags are read.
        const PaintHold hold(*this);
        dropImage();
        DibBlock dib;
        if (m_doc.ReadPage(page, bits, dib, this)) {
            m_doc.SetTiffPageCount(0);
            m_doc.SetTiffPage(page);
            m_doc.TakePage(std::move(dib));
            imageChanged();
            // A failed info read returns false inside the hold. The hold's end still asks for a
            // repaint.
            if (!ReadTiffInfo(error)) {
                return false;
            }
            // The page's form first: it decides how its pixels are made square.
            m_doc.KeepPageForm();
            squarePixels(false);
            // Rebuilds the gray copy, when the mode needs one, at the scale already set.
            SetScaleDoc(m_scaleDoc);
            if (OnFinishedLoadSave) {
                OnFinishedLoadSave(this);
            }
        } else {
            // A page that cannot be read leaves the view empty, because dropImage ran. The method
            // still reads the tags and returns true, so GoToPage checks HasImage and the page
            // number to tell whether the page was really read.
            reportLibraryFailure();
            imageChanged();
        }
    }
    if (!ReadTags(error)) {
        return false;
    }
    // The widget is sized first, because the scroll ranges depend on the viewport's size.
    applyAutoSize();
    updateScrollRanges();
    viewport()->update();
    return true;
}

bool VisDocumentImage::LoadImageFile(const QString &file, TLoadResolution resolution, bool dither,
                                     QString *error) {
    m_notAnswered = false;
    // Unlike loadSource, a load refused for being busy returns false here.
    const BusyScope busy(m_busy);
    if (!busy.entered()) {
        return false;
    }
    Ahead ahead;
    FileWait::Outcome outcome = FileWait::Outcome::Answered;
    // With no page file given, the whole picture is read ahead in the worker.
    if (!fetch(file, m_doc.ShareWaitMs(), ahead, &outcome)) {
        return notRead(file, outcome, error);
    }
    {
        const PaintHold hold(*this);
        // Marks are left before SetFile, so they are saved under the file shown until now.
        leaveAnnotations();
        dropImage();
        m_doc.SetFile(file);
        // A plain picture has no TIFF pages or tags, so nothing from a TIFF shown before stays
        // with it.
        m_doc.ClearPages();
        m_doc.ClearTags();
        imageChanged();
        // A name that is gone by now leaves the view empty, and the method still returns true.
        if (VisDocument::FileExists(file)) {
            orva::imageio::lib::FileInfo info;
            if (DllFileInfo(file, info)) {
                m_doc.SetPictureInfo(file, info);
                if (OnInfo) {
                    OnInfo(this, m_doc.Info());
                }
                const int bits = LoadImageFileBits(resolution);
                const int d = dither ? 1 : 0;
                // The type is compared upper-case, so a lower-case type from the library also
                // matches.
                const QString type = info.type.toUpper();
                DibBlock dib;
                bool ok = false;
                if (type == QLatin1String("BMP"))
                    ok = ReadBMPFileDib(file, bits, d, dib, this);
                else if (type == QLatin1String("PNG"))
                    ok = ReadPNGFileDib(file, bits, d, dib, this);
                else if (type == QLatin1String("GIF"))
                    ok = ReadGIFFileDib(file, bits, d, dib, this);
                else if (type == QLatin1String("PCX"))
                    ok = ReadPCXFileDib(file, bits, d, dib, this);
                else if (type == QLatin1String("JPEG"))
                    ok = ReadJPGFileDib(file, bits, d, dib, this);
                else if (type == QLatin1String("PCD"))
                    ok = ReadPCDFileDib(file, bits, d, pcd_BASE4, dib, this);
                else if (type == QLatin1String("TGA"))
                    ok = ReadTGAFileDib(file, bits, d, dib, this);
                else if (type == QLatin1String("EPS"))
                    ok = ReadEPSFileDib(file, bits, d, dib, this);
                else
                    ORVA_TRACE(QStringLiteral("no reader for the picture type"), type);
                // A reader that succeeds but gives an empty block changes nothing and reports
                // nothing.
                if (ok && dib) {
                    m_doc.Image().SetDib(std::move(dib));
                    imageChanged();
                    SetScaleDoc(m_scaleDoc);
                } else if (!ok) {
                    reportLibraryFailure();
                }
            } else {
                reportLibraryFailure();
            }
        }
    }
    // The picture's marks come back as a TIFF page's do: a mark drawn next would otherwise be
    // saved over the ones not shown.
    enterAnnotations();
    applyAutoSize();
    updateScrollRanges();
    if (OnFinishedLoadSave) {
        OnFinishedLoadSave(this);
    }
    // True whenever the fetch answered, even when no picture was read. Read failures go to the
    // error handler or the trace.
    return true;
}

QString VisDocumentImage::notReadText(const QString &file, FileWait::Outcome outcome) {
    // Only a cancelled wait gets the "given up" text. Every other outcome is reported as the share
    // not answering.
    return outcome == FileWait::Outcome::Cancelled
               ? QStringLiteral("%1 was not read: the wait for it was given up").arg(file)
               : QStringLiteral("%1 did not answer: nothing of it is shown").arg(file);
}

bool VisDocumentImage::notRead(const QString &file, FileWait::Outcome outcome, QString *error) {
    // Nothing of the file before may stand under the name of this one, and nothing can be saved,
    // updated or marked on a file that was not read: the view and the document are emptied.
    m_notAnswered = true;
    ClearImage();
    m_doc.ClearSource();
    notify();
    return failWith(error, notReadText(file, outcome));
}

// Maps the load resolution to the bit count passed to the picture readers. Both lColorVga and
// lColor16 give 4. lAutoMatic, and any value outside the enum, give 0.
int VisDocumentImage::LoadImageFileBits(TLoadResolution resolution) {
    switch (resolution) {
    case lColorVga:
    case lColor16:
        return 4;
    case lMonoChrome:
        return 1;
    case lColor256:
        return 8;
    case lColorTrue:
        return 24;
    case lAutoMatic:
        return 0;
    }
    return 0;
}

bool VisDocumentImage::ReadTiffInfo(QString *error) {
    if (!m_doc.ReadInfo(error)) {
        return false;
    }
    // OnInfo fires only after the info was read successfully.
    if (OnInfo) {
        OnInfo(this, m_doc.Info());
    }
    return true;
}

bool VisDocumentImage::ReadTags(QString *error) {
    QString why;
    // A false from the document with no reason counts as success. Only when there is a reason does
    // the call fail, through failWith with that reason.
    return m_doc.ReadTags(this, OnTag, &why) || why.isEmpty() || failWith(error, why);
}

// ---- pages ----------------------------------------------------------------------------------------

bool VisDocumentImage::GoToPage(int page, QString *error) {
    // With 3 pages, only pages 0 to 2 pass. With no pages, every page is refused.
    if (m_doc.TiffPageCount() <= 0 || page < 0 || page >= m_doc.TiffPageCount()) {
        return false;
    }
    if (m_busy) {
        return false;
    }
    // The page is read before the file is checked, so that paging waits on the share once.
    Ahead ahead;
    // `ahead` lives until GoToPage returns, so the readPage call below takes the page already read
    // instead of going to the share again.
    if (!m_doc.FromStream()) {
        FileWait::Outcome outcome = FileWait::Outcome::Answered;
        if (!fetch(m_doc.FileName(), m_doc.ShareWaitMs(), ahead, &outcome,
                   keptOpen(m_pageFile, m_doc.FileName()), page)) {
            return failWith(error, notReadText(m_doc.FileName(), outcome));
        }
        // Checked after the fetch, so the only wait on the share is the fetch's.
        if (!m_doc.RequireFile(error)) {
            return false;
        }
    }
    const BusyScope busy(m_busy);
    if (!busy.entered()) {
        return false;
    }
    // True only when the page was read and is now the one shown. readPage alone also returns true
    // when the page's read failed.
    return readPage(page, readBits(), error) && HasImage() && m_doc.TiffPage() == page;
}

bool VisDocumentImage::movePage(int page, QString *error) {
    // The page already shown, a page out of range, and any move while busy are all refused before
    // the marks are left.
    if (page == m_doc.TiffPage() || page < 0 || page >= m_doc.TiffPageCount() || m_busy) {
        return false;
    }
    // Marks are left, and saved when autosave applies, while the document still holds the old page
    // number.
    leaveAnnotations();
    QString failure;
    const bool moved = GoToPage(page, &failure);
    // Failure is judged by the text, not the result. GoToPage also returns false with no reason,
    // for example when busy, and then the marks are entered as on success and false is returned.
    if (!failure.isEmpty()) {
        // The page shown stays, with its marks.
        enterAnnotations();
        return failWith(error, failure);
    }
    enterAnnotations();
    notify();
    return moved;
}

bool VisDocumentImage::NextPage(QString *error) {
    // On the last page, for example page 4 of 5, false comes back without movePage being called.
    return m_doc.TiffPage() < m_doc.TiffPageCount() - 1 && movePage(m_doc.TiffPage() + 1, error);
}

bool VisDocumentImage::PriorPage(QString *error) {
    return m_doc.TiffPage() > 0 && movePage(m_doc.TiffPage() - 1, error);
}

bool VisDocumentImage::FirstPage(QString *error) {
    // Already on page 0, movePage refuses and false is returned.
    return movePage(0, error);
}

bool VisDocumentImage::LastPage(QString *error) {
    // With no pages this asks for page -1, which movePage refuses.
    return movePage(m_doc.TiffPageCount() - 1, error);
}

// ---- page writing, tags and scanning ---------------------------------------------------------------

void VisDocumentImage::SetScanFileName(const QString &name) {
    ScanFileName = name;
}

bool VisDocumentImage::writeFailed(QString *error, const QString &refused) {
    // A reason from the write itself comes first. Otherwise the library's last error fills `error`
    // when no handler is set. With a handler set, the error goes to the handler and `error` is
    // left untouched.
    if (!refused.isEmpty()) {
        return failWith(error, refused);
    }
    if (!OnVislibError) {
        return failWith(error, LastErrorText());
    }
    OnVislibError(this, LastErrorCode(), LastErrorText(), LastErrorText().toLatin1());
    return false;
}

bool VisDocumentImage::reloadAfterWrite(int page, QString *error) {
    // The info is read first because it gives the page count the page is clamped to. For example,
    // asked for page 4 with 4 pages left, page 3 is read.
    if (!ReadTiffInfo(error)) {
        return false;
    }
    if (m_doc.TiffPageCount() > 0) {
        return readPage(std::clamp(page, 0, m_doc.TiffPageCount() - 1), readBits(), error);
    }
    // With no pages left, no page is read, only the tags.
    if (!ReadTags(error)) {
        return false;
    }
    return true;
}

bool VisDocumentImage::DeletePage(int page, QString *error) {
    if (!m_doc.RequireSource(error)) {
        return false;
    }
    const BusyScope busy(m_busy);
    if (!busy.entered()) {
        return false;
    }
    // The page's marks go with it (the annotation file's later pages move down), so nothing of
    // the deleted page is saved on leaving it.
    AnnoClear(this);
    const QString anno = m_doc.AnnoFileToWrite();
    // Both are in-out. DeleteTiffPage gives back the page to show and the new page count.
    int showPage = m_doc.TiffPage();
    int pageCount = m_doc.TiffPageCount();
    QString why;
    if (!DeleteTiffPage(m_doc.Source(), page, TAnnoPages{this, anno}, showPage, pageCount, &why)) {
        // On failure, the marks cleared above are loaded again for the page still shown.
        enterAnnotations();
        return writeFailed(error, why);
    }
    if (!anno.isEmpty() && OnAfterSavedAnnoToFile) {
        OnAfterSavedAnnoToFile(this, anno);
    }
    // Records the page the document now stands on in the file just written, before it is read
    // back.
    m_doc.SetWrittenPage(showPage);
    if (!reloadAfterWrite(showPage, error)) {
        return false;
    }
    enterAnnotations();
    return true;
}

bool VisDocumentImage::DeleteCurrentPage(QString *error) {
    QString failure;
    const bool deleted = DeletePage(m_doc.TiffPage(), &failure);
    // As in movePage, failure is judged by the reason text. A refusal with no reason still
    // notifies and returns false.
    if (!failure.isEmpty()) {
        return failWith(error, failure);
    }
    notify();
    return deleted;
}

bool VisDocumentImage::ReplacePage(QString *error) {
    if (!m_doc.RequireImage(error) || !m_doc.RequireSource(error)) {
        return false;
    }
    const BusyScope busy(m_busy);
    if (!busy.entered()) {
        return false;
    }
    caption(QStringLiteral("Updating ") + m_doc.FileName());
    // The page goes back in the form it is stored in (its depth, how its values read, its
    // compression) and its shape, whatever depth and pixel shape it was read at for the screen.
    const DibBlock shaped = m_doc.InPageShape(*m_doc.Image().Dib(), progressData());
    // When InPageShape gives an empty block, the picture in memory is written as it stands.
    if (QString why;
        !ReplaceTiffPage(m_doc.Source(), m_doc.TiffPage(), shaped ? shaped : *m_doc.Image().Dib(),
                         TTiffCode::KeepPage(), 0, this, &why)) {
        return writeFailed(error, why);
    }
    // The file's info and tags are read again after the write. The picture in memory is not
    // reloaded.
    if (!ReadTiffInfo(error)) {
        return false;
    }
    if (!ReadTags(error)) {
        return false;
    }
    notify();
    return true;
}

bool VisDocumentImage::SaveTiff(const QString &file, double percent, int bits, TScaleToGray mode,
                                QString *error) {
    // Uses the document's own save options and the TifSaveCompress setting at the scale and depth
    // given.
    return saveTiff(file, percent, bits, mode, m_doc.TifSaveOptions(), TifSaveCompress, error);
}

bool VisDocumentImage::SaveTiffPicture(const QString &file, QString *error) {
    if (showsPageOf(file)) {
        // The file on show keeps its other pages, their order and their marks: the page goes back
        // in its place, as Update writes it.
        if (!ReplacePage(error)) {
            return false;
        }
        if (OnFinishedLoadSave) {
            OnFinishedLoadSave(this);
        }
        return true;
    }
    // Any other file is written whole with tiffReplace: at 100 percent, bits 0, no gray scaling,
    // and in the page's stored form.
    return saveTiff(file, 100, 0, S_Gray_None, tiffReplace, m_doc.PictureForm(TifSaveCompress), error, true);
}

bool VisDocumentImage::showsPageOf(const QString &file) const {
    // Only a TIFF with pages, read from a file and with a picture shown, can be the file on show.
    if (!HasImage() || m_doc.FromStream() || m_doc.TiffPageCount() <= 0) {
        return false;
    }
    // Names only: the file may sit on a share, which is not asked here.
    const auto path = [](const QString &name) {
        // "dir/./a.tif" and "dir/a.tif" compare equal. Links are not resolved, and the comparison
        // is case-sensitive.
        return QDir::cleanPath(QFileInfo(LocalPath::toLocalPath(name)).absoluteFilePath());
    };
    return path(file) == path(m_doc.FileName());
}

bool VisDocumentImage::saveTiff(const QString &file, double percent, int bits, TScaleToGray mode,
                                TTifSaveOpt option, TTiffCode compression, QString *error, bool inPageShape) {
    if (!m_doc.RequireImage(error)) {
        return false;
    }
    const BusyScope busy(m_busy);
    if (!busy.entered()) {
        return false;
    }
    // The picture is scaled, and gray-scaled by `mode`, before anything else. An empty result
    // stops the save before any state changes.
    DibBlock scaled = GetScaledDib(percent, mode);
    if (scaled.isNull()) {
        return failWith(error, ErrorInvalidText::InputImageEmpty());
    }
    // An empty result from InPageShape keeps the scaled picture.
    if (DibBlock shaped = inPageShape ? m_doc.InPageShape(scaled, progressData()) : DibBlock()) {
        scaled = std::move(shaped);
    }
    leaveAnnotations();
    // The file written becomes the viewer's; its annotation file follows the new name. A write
    // that fails leaves the viewer on the picture it had.
    const VisDocument::SourceMark previous = m_doc.SetWriteTarget(file);
    // An insert uses the annotation file the document would write to. Other options pass the
    // annotation file currently named.
    const QString anno = option == tiffInsert ? m_doc.AnnoFileToWrite() : AnnoFileName();
    int pageCount = 0;
    caption((option == tiffInsert ? QStringLiteral("Inserting ") : QStringLiteral("Writing ")) + file);
    QString why;
    if (!SaveTiffPage(m_doc.Source(), scaled, option, m_doc.TifInsertAt(), compression, bits,
                      TAnnoPages{this, anno}, pageCount, this, &why)) {
        m_doc.RestoreSource(previous);
        enterAnnotations();
        return writeFailed(error, why);
    }
    if (option == tiffInsert && !anno.isEmpty() && OnAfterSavedAnnoToFile) {
        OnAfterSavedAnnoToFile(this, anno);
    }
    // The page written is the one shown: appended last, inserted at its place, or the only one.
    const int written = option == tiffAppend   ? pageCount - 1
                        : option == tiffInsert ? std::clamp(m_doc.TifInsertAt(), 0, pageCount - 1)
                                               : 0;
    m_doc.SetWrittenPage(std::max(0, written));
    if (!ReadTiffInfo(error)) {
        return false;
    }
    if (!ReadTags(error)) {
        return false;
    }
    // The written page's form is kept after its info is read, so later writes of this page reuse
    // it.
    m_doc.KeepPageForm();
    enterAnnotations();
    notify();
    if (OnFinishedLoadSave) {
        OnFinishedLoadSave(this);
    }
    return true;
}

bool VisDocumentImage::PackTiff(QString *error) {
    if (!m_doc.RequireSource(error)) {
        return false;
    }
    const BusyScope busy(m_busy);
    if (!busy.entered()) {
        return false;
    }
    caption(QStringLiteral("Packing ") + m_doc.FileName());
    // The file is packed in place. Its info and tags are then read again, and the picture is left
    // as it is.
    if (QString why; !PackTiffSource(m_doc.Source(), this, &why)) {
        return writeFailed(error, why);
    }
    if (!ReadTiffInfo(error)) {
        return false;
    }
    if (!ReadTags(error)) {
        return false;
    }
    notify();
    return true;
}

bool VisDocumentImage::EditTags(QString *error) {
    if (!m_doc.RequireSource(error)) {
        return false;
    }
    const BusyScope busy(m_busy);
    if (!busy.entered()) {
        return false;
    }
    // A missing owner is refused after the busy mark is taken. It is traced only, with no reason
    // put into `error`.
    if (!m_dialogs) {
        ORVA_TRACE(QStringLiteral("tag editor"), QStringLiteral("no owner to show it"));
        return false;
    }
    bool resolutionChanged = false;
    QString why;
    const bool written =
        m_dialogs->EditTags(this, m_doc.Source(), m_doc.TiffPage(), m_doc.Tags(), resolutionChanged, &why);
    if (!written) {
        return writeFailed(error, why);
    }
    if (resolutionChanged && HasImage()) {
        // The picture in memory still has the old resolutions: read the page again, which squares
        // its pixels by the new ones.
        if (!readPage(m_doc.TiffPage(), readBits(), error) || !CorrectAspect(true, error)) {
            return false;
        }
    }
    viewport()->update();
    notify();
    return true;
}

bool VisDocumentImage::Scan(int pages) {
    // Refused while anything holds the busy mark or a scan job exists. The reason goes to
    // m_scanMessage, not to a return text.
    if (m_busy || m_scanJob) {
        m_scanMessage = QStringLiteral("A scan or a load is still running.");
        return false;
    }
    QPointer<VisDocumentImage> self(this);
    // Busy for the whole scan; the mark is taken off only while the viewer is still there.
    struct ScanBusy {
        QPointer<VisDocumentImage> viewer;
        ~ScanBusy() {
            if (viewer) {
                viewer->m_busy = false;
                viewer->m_scanJob.reset();
            }
        }
    } busy{self};
    m_busy = true;
    // The list gathers every file the job reports as written during this scan.
    m_scannedFiles.clear();
    m_scanJob = std::make_unique<TScanJob>();
    TScanJob &job = *m_scanJob;
    // What the user chooses in the options dialog stays for the next scan.
    job.ShowOptions = [self](TScanSettings &settings) {
        if (!self) {
            return false;
        }
        if (!self->m_dialogs || !self->m_dialogs->EditScanOptions(self, settings)) {
            return false;
        }
        if (self) {
            // The viewer is itself a TScanSettings. The dialog's settings replace that base part.
            static_cast<TScanSettings &>(*self) = settings;
        }
        return true;
    };
    // The handler is wired only when one is set at the start of the scan.
    if (OnScanFileName) {
        // Without a handler the job's own naming rule applies.
        job.OnScanFileName = [self](QString &name, int &number) {
            if (self && self->OnScanFileName) {
                self->OnScanFileName(self, name, number);
            }
        };
    }
    // Each page scanned is shown at once, as a copy. The owner's handler gets the job's own block.
    job.OnShowDibBetweenScan = [self](DibBlock &page, const QString &file) {
        if (!self) {
            return;
        }
        self->m_doc.SetScannedFile(file);
        self->SetImage(page.copy());
        if (self->OnShowDibBetweenScan) {
            self->OnShowDibBetweenScan(self, page);
        }
    };
    // Each file the job finishes is recorded for loading after the scan.
    job.OnFinishedLoadSave = [self](const QString &file, int) {
        if (self) {
            self->m_scannedFiles.append(file);
            if (self->OnFinishedLoadSave) {
                self->OnFinishedLoadSave(self);
            }
        }
    };
    job.OnProgress = [self](int percent, const QString &message, bool &cancel) {
        if (self) {
            self->DoProgress(static_cast<std::int16_t>(percent), message, cancel);
        }
    };
    const TScanSettings &settings = *this;
    // The viewer's own settings, as the base part, drive the scan. The call returns when the job
    // ends.
    const bool ok = job.Scan(settings, pages);
    // The event loop ran during the scan: this viewer may have been destroyed meanwhile (its
    // destructor stopped the job), so nothing of it is touched before that is known.
    if (!self) {
        return false;
    }
    ScanSaveNumber = job.ScanSaveNumber();
    // A scan the user stopped needs no message.
    m_scanMessage = job.Cancelled() ? QString() : job.Message();
    // Both are cleared before LoadTiff. Otherwise loadSource would find the viewer busy and return
    // true without loading anything.
    m_scanJob.reset();
    m_busy = false;
    // Only the last file scanned is loaded, at page 0. With no files written, nothing is loaded
    // and `ok` is returned.
    if (QString failure;
        !m_scannedFiles.isEmpty() && !LoadTiff(m_scannedFiles.back(), 0, readBits(), &failure)) {
        // The last page written is shown, read back from its file; one gone meanwhile is why the
        // scan failed.
        m_scanMessage = failure;
        return false;
    }
    notify();
    return ok;
}

// ---- the picture ----------------------------------------------------------------------------------

void VisDocumentImage::dropImage() {
    // Drops the document's picture together with the gray copy made from it.
    m_doc.DropPicture();
    m_gray.SetDib(DibBlock());
    m_grayShown = false;
    imageChanged();
}

void VisDocumentImage::imageChanged() {
    // The generation bump makes reducedForDisplay build a new reduced image on the next paint. The
    // cached one is dropped now.
    ++m_generation;
    m_reduced = QImage();
    m_reducedKey = 0;
}

void VisDocumentImage::SetImage(DibBlock picture) {
    // A picture set from outside keeps nothing of the page's stored form.
    showPicture(std::move(picture), VisDocument::FormKept::Nothing);
}

void VisDocumentImage::showPicture(DibBlock picture, VisDocument::FormKept kept, bool turnedAcross) {
    // The gray copy belongs to the old picture, so it is dropped here. SetScaleDoc makes a new one
    // when the mode needs it.
    m_doc.SetPicture(std::move(picture), kept, turnedAcross);
    m_gray.SetDib(DibBlock());
    m_grayShown = false;
    imageChanged();
    SetScaleDoc(m_scaleDoc);
}

void VisDocumentImage::ClearImage() {
    // The marks drawn on the page are saved first (m_doc.AutoSaveAnno()), as when any page is left.
    leaveAnnotations();
    dropImage();
    // Nothing is shown, so there is no page to move to either.
    m_doc.ClearPages();
    // Also refreshes the size, the scroll ranges and the paint, and notifies the owner.
    SetScaleDoc(m_scaleDoc);
}

QImage VisDocumentImage::GetBitmap() const {
    QImage bitmap;
    // Returns an empty QImage when no picture is shown.
    if (HasImage()) {
        DibToBitmap(m_doc.Image().Dib(), 0, 0, nullptr, bitmap);
    }
    return bitmap;
}

// ---- display --------------------------------------------------------------------------------------

void VisDocumentImage::SetScalePercent(double percent) {
    // Compared twice. The raw value gives a fast exit, and the clamped one catches an out-of-range
    // request whose clamp equals the current scale.
    if (percent == m_scalePercent) {
        return;
    }
    const double p = ClampScalePercent(percent);
    if (p == m_scalePercent) {
        return;
    }
    m_scalePercent = p;
    SetScaleDoc(m_scaleDoc);
    notify();
}

void VisDocumentImage::SetScaleDoc(TScaleToGray mode) {
    m_scaleDoc = mode;
    // A gray copy is made only for pictures of at most 2 bits per pixel. For 8- or 24-bit
    // pictures, any gray copy is dropped.
    if (mode != S_Gray_None && HasImage() && m_doc.Image().BitCount() <= 2) {
        buildGrayCopy();
    } else if (m_grayShown || m_gray.HasDib()) {
        m_gray.SetDib(DibBlock());
        m_grayShown = false;
        imageChanged();
    }
    applyAutoSize();
    updateScrollRanges();
    viewport()->update();
    notify();
}

void VisDocumentImage::buildGrayCopy() {
    // A call made while a copy is being built returns at once. A zero or negative scale gives no
    // copy.
    if (m_grayBuilding || !HasImage() || m_scalePercent <= 0) {
        return;
    }
    const QSize size =
        DisplaySize(QSize(m_doc.Image().Width(), m_doc.Image().Height()), GrayCopyPercent(m_scalePercent));
    // The copy is kept when it is shown, is already the wanted size, and was made in the current
    // mode.
    if (m_grayShown && m_gray.Width() == size.width() && m_gray.Height() == size.height() &&
        m_grayMode == m_scaleDoc) {
        return;
    }
    m_grayBuilding = true;
    caption(QStringLiteral("Scaling Image To ") + ScaleToGrayName(m_scaleDoc));
    DibBlock gray = SpScaleToGray(*m_doc.Image().Dib(), m_scaleDoc, size.width(), size.height(),
                                  progressData(), SpProgress);
    bool cancel = false;
    DoProgress(100, QStringLiteral("Scaling Image To ") + ScaleToGrayName(m_scaleDoc), cancel);
    m_grayBuilding = false;
    // An empty result leaves the picture itself shown.
    m_grayShown = !gray.isNull();
    m_grayMode = m_scaleDoc;
    m_gray.SetDib(std::move(gray));
    imageChanged();
}

void VisDocumentImage::SetBlitMode(TBlitMode mode) {
    m_blitMode = mode;
    // The cached reduced image depends on the blit mode, so it is invalidated.
    imageChanged();
    viewport()->update();
}

void VisDocumentImage::SetAutoSize(bool on) {
    m_autoSize = on;
    applyAutoSize();
}

void VisDocumentImage::applyAutoSize() {
    const QSize d = DisplayedSize();
    if (m_autoSize && d.width() > 0 && d.height() > 0) {
        // The frame is added on both sides. A 600x400 display with a 1-pixel frame resizes the
        // widget to 602x402.
        resize(d + QSize(2 * frameWidth(), 2 * frameWidth()));
    }
}

QSize VisDocumentImage::DisplayedSize() const {
    return DisplaySize(QSize(m_doc.Image().Width(), m_doc.Image().Height()), m_scalePercent);
}

void VisDocumentImage::BestFit() {
    // Fits the picture's own pixel size to the whole widget, frame included.
    SetScalePercent(BestFitPercent(size(), QSize(m_doc.Image().Width(), m_doc.Image().Height())));
}

void VisDocumentImage::ScrollBy(int dx, int dy) {
    // A positive dx moves the picture right, so the bar's value goes down by dx.
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - dx);
    verticalScrollBar()->setValue(verticalScrollBar()->value() - dy);
}

QPoint VisDocumentImage::ScrollPosition() const {
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

void VisDocumentImage::updateScrollRanges() {
    const QSize d = DisplayedSize();
    const QSize vp = viewport()->size();
    horizontalScrollBar()->setPageStep(std::max(1, vp.width()));
    verticalScrollBar()->setPageStep(std::max(1, vp.height()));
    // A 1000-wide picture in a 400-wide viewport gives the range 0 to 600. A picture narrower than
    // the viewport gives 0 to 0.
    horizontalScrollBar()->setRange(0, std::max(0, d.width() - vp.width()));
    verticalScrollBar()->setRange(0, std::max(0, d.height() - vp.height()));
}

void VisDocumentImage::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRanges();
}

void VisDocumentImage::scrollContentsBy(int dx, int dy) {
    // The XOR band and the magnifier would be copied along with the scrolled pixels and then drawn
    // again. The whole viewport is repainted instead.
    if (m_banding || !m_magnifier.isNull()) {
        viewport()->update();
    } else {
        viewport()->scroll(dx, dy);
    }
}

QRect VisDocumentImage::boxRect() const {
    // The displayed picture's rectangle in viewport coordinates, moved by the scroll offset.
    return {QPoint(-horizontalScrollBar()->value(), -verticalScrollBar()->value()), DisplayedSize()};
}

QPoint VisDocumentImage::boxPoint(QPoint viewportPoint) const {
    // Viewport point to displayed-picture coordinates, for example (50,20) scrolled by (100,0)
    // gives (150,20).
    return viewportPoint + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void VisDocumentImage::paintEvent(QPaintEvent *event) {
    QPainter p(viewport());
    p.fillRect(event->rect(), Qt::white);
    // While a hold is on or no picture exists, only white is drawn, not even the marks.
    if (m_paintHolds > 0 || !HasImage()) {
        return;
    }
    // A painting error is traced, and the marks and overlays are still drawn.
    try {
        paintPicture(p, event->rect());
    } catch (const std::exception &e) {
        ORVA_TRACE(QStringLiteral("picture not painted"), QString::fromUtf8(e.what()));
    }
    const QRect box = boxRect();
    const double zoom = m_scalePercent / 100.0;
    // The engine gets the scroll offset in picture pixels. Scrolled 300 at 150 percent gives 200.
    AnnoDraw(this, p, nearest(-box.left() / zoom), nearest(-box.top() / zoom), 0, 0, 0, zoom);
    const QRect visible = viewport()->rect().intersected(box).translated(-box.topLeft());
    if (OnPaintArea && !visible.isEmpty()) {
        // Passed as left, top, then right and bottom exclusive, in displayed-picture coordinates.
        OnPaintArea(this, visible.left(), visible.top(), visible.right() + 1, visible.bottom() + 1);
    }
    // Drawn after the marks: the magnifier next, the band last, so both stay on top.
    if (!m_magnifier.isNull()) {
        p.drawImage(m_magnifierRect.topLeft(), m_magnifier);
    }
    if (m_banding) {
        drawBand(p);
    }
}

void VisDocumentImage::paintPicture(QPainter &p, const QRect &exposed) {
    const QRect box = boxRect();
    const QRect area = exposed.intersected(box);
    if (area.isEmpty()) {
        return;
    }
    const QRect local = area.translated(-box.topLeft());
    const DibBlock &source = m_grayShown ? *m_gray.Dib() : *m_doc.Image().Dib();
    const QSize sourceSize(source.width(), source.height());
    // At 100 percent, only the exposed part is converted and drawn.
    if (box.size() == sourceSize) {
        p.drawImage(area.topLeft(), DibPart(source, local));
        return;
    }
    if (box.width() <= sourceSize.width() && box.height() <= sourceSize.height()) {
        // Reduced: the cached reduction of the whole picture is drawn, clipped to the exposed
        // part.
        p.drawImage(area.topLeft(), reducedForDisplay(source, box.size()), local);
        return;
    }
    // Enlarged: only the source pixels under the exposed rectangle are taken and stretched.
    const double sx = static_cast<double>(box.width()) / sourceSize.width();
    const double sy = static_cast<double>(box.height()) / sourceSize.height();
    // The source pixels under the exposed part, enlarged by sx and sy. The clip keeps partly
    // covered edge pixels inside the area.
    const QRect part = SourceRectFor(local, sx, sy, sourceSize);
    p.save();
    p.setClipRect(area);
    p.drawImage(TargetRectFor(part, sx, sy).translated(box.topLeft()), DibPart(source, part));
    p.restore();
}

const QImage &VisDocumentImage::reducedForDisplay(const DibBlock &source, QSize size) {
    const TStretchMode mode = SetBlitStretchMode(source.bitCount(), m_blitMode);
    // Rebuilt when the picture changed (generation), the size changed, or the stretch mode
    // changed. The reference stays valid until the next rebuild or imageChanged.
    if (m_reducedKey != m_generation || m_reducedSize != size || m_reducedMode != mode) {
        m_reduced = ReduceForDisplay(source, size, mode);
        m_reducedKey = m_generation;
        m_reducedSize = size;
        m_reducedMode = mode;
    }
    return m_reduced;
}

// ---- resolution -----------------------------------------------------------------------------------

bool VisDocumentImage::CorrectAspect(bool force, QString *error) {
    if (!m_doc.RequireImage(error)) {
        return false;
    }
    // Only when the pixels were actually squared is the display refreshed.
    if (squarePixels(force)) {
        SetScaleDoc(m_scaleDoc);
    }
    return true;
}

bool VisDocumentImage::squarePixels(bool force) {
    // On success the old displayed reductions are out of date, hence imageChanged.
    if (!m_doc.SquarePixels(force, progressData())) {
        return false;
    }
    imageChanged();
    return true;
}

// ---- image operations -----------------------------------------------------------------------------

bool VisDocumentImage::Invert(QString *error) {
    if (!m_doc.RequireImage(error)) {
        return false;
    }
    caption(QStringLiteral("Inverting Image"));
    if (!m_doc.InvertPicture(error)) {
        return false;
    }
    // The gray copy of the old pixels is dropped, and SetScaleDoc makes a new one when needed.
    m_gray.SetDib(DibBlock());
    m_grayShown = false;
    imageChanged();
    SetScaleDoc(m_scaleDoc);
    return true;
}

double VisDocumentImage::GetSkewAngle(QString *error) {
    if (!m_doc.RequireImage(error)) {
        return 0.0;
    }
    caption(QStringLiteral("Deskewing Image "));
    // Returns 0.0 when there is no picture. The deskew settings come from the viewer's own fields.
    return static_cast<double>(SpTDeskew(*m_doc.Image().Dib(), m_deskewSubsampling, m_deskewGrayValue,
                                         m_deskewLineRes, m_deskewAngleRes, m_deskewRange, progressData(),
                                         SpProgress, error));
}

bool VisDocumentImage::Deskew(int fillChoice, QString *error) {
    if (!m_doc.RequireImage(error)) {
        return false;
    }
    QString why;
    // The reason text, not the angle, tells failure, since 0.0 is also what an unskewed page
    // gives.
    const double angle = GetSkewAngle(&why);
    if (!why.isEmpty()) {
        return failWith(error, why);
    }
    // Rotates by minus the measured angle. fillChoice 1 fills with black, any other value with
    // white.
    return angle == 0.0 || Rotate(fillChoice == 1 ? qRgb(0, 0, 0) : qRgb(255, 255, 255), -angle, error);
}

bool VisDocumentImage::Rotate(QRgb fill, double angle, QString *error) {
    if (!m_doc.RequireImage(error)) {
        return false;
    }
    caption(QStringLiteral("Rotating Image "));
    // Rotated on a copy, so the shown picture stays when the rotation fails.
    DibBlock copy = m_doc.Image().CopyDib();
    if (!SpVisRotate(copy, 0, 0, 0, 0, angle, fill, progressData(), SpProgress, error)) {
        return false;
    }
    // A quarter turn (either way) makes the page's width its height.
    const bool across = std::fmod(angle, 90.0) == 0.0 && std::fmod(angle, 180.0) != 0.0;
    showPicture(std::move(copy), VisDocument::FormKept::Whole, across);
    return true;
}

bool VisDocumentImage::RemoveBorder(int value, QString *error) {
    if (!m_doc.RequireImage(error)) {
        return false;
    }
    caption(QStringLiteral("Removing Unwanted Border "));
    // Cropped on a copy, so a failure leaves the shown picture as it was.
    DibBlock copy = m_doc.Image().CopyDib();
    if (!SpCropAutoDib(copy, value, progressData(), SpProgress, error)) {
        return false;
    }
    showPicture(std::move(copy), VisDocument::FormKept::Whole);
    return true;
}

bool VisDocumentImage::ShowEffects(QString *error) {
    if (!m_doc.RequireImage(error)) {
        return false;
    }
    if (!m_messages) {
        ORVA_TRACE(QStringLiteral("effects dialog"), QStringLiteral("no message boxes to show it with"));
        return false;
    }
    if (!m_dialogs) {
        ORVA_TRACE(QStringLiteral("effects dialog"), QStringLiteral("no owner to show it"));
        return false;
    }
    QPointer<VisDocumentImage> self(this);
    auto replaced = std::make_shared<bool>(false);
    // The dialog works on a copy. The callback checks self, since the viewer may be gone by the
    // time it runs.
    m_dialogs->ShowEffects(this, *m_messages, m_doc.Image().CopyDib(), [self, replaced](DibBlock &&result) {
        if (!self || result.isNull()) {
            return;
        }
        {
            const PaintHold hold(*self);
            // The effects may have given the picture colours its page did not have.
            self->m_doc.SetPicture(std::move(result), VisDocument::FormKept::Compression);
            self->m_gray.SetDib(DibBlock());
            self->m_grayShown = false;
            self->imageChanged();
        }
        self->SetScaleDoc(self->m_scaleDoc);
        self->viewport()->update();
        self->notify();
        *replaced = true;
    });
    // The owner returns once the user has chosen (this viewer may be gone by then).
    return *replaced;
}

// ---- mouse ----------------------------------------------------------------------------------------

QCursor VisDocumentImage::cursorForMode() const {
    // cmNone and cmMagnify fall through to the arrow cursor.
    switch (m_controlMode) {
    case cmPanning:
        return slotCursor(m_grabHandCursor);
    case cmRubberBand:
    case cmZoomRubberBand:
        return slotCursor(m_rubberBandCursor);
    case cmAnnotationEdit:
        return slotCursor(m_annotationsCursor);
    case cmZoomIn:
        return slotCursor(m_zoomInCursor);
    case cmZoomOut:
        return slotCursor(m_zoomOutCursor);
    case cmNone:
    case cmMagnify:
        break;
    }
    return QCursor(Qt::ArrowCursor);
}

void VisDocumentImage::SetControlMode(TControlMode mode) {
    if (m_controlMode == cmMagnify && mode != cmMagnify) {
        hideMagnifier();
    }
    m_controlMode = mode;
    // Any pan or band in progress ends with a mode change.
    m_panning = false;
    m_banding = false;
    if (mode == cmNone || mode == cmPanning || mode == cmRubberBand || mode == cmZoomRubberBand) {
        AnnoRubberBandOff(this);
    }
    viewport()->setCursor(cursorForMode());
    emit annotationModeChanged(mode == cmAnnotationEdit);
    notify();
}

void VisDocumentImage::SetMagnifyScale(int percent) {
    // For example, 0 becomes 1 and 5000 becomes 1000.
    m_magnifyScale = std::clamp(percent, 1, 1000);
}

void VisDocumentImage::mousePressEvent(QMouseEvent *event) {
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton && focusPolicy() != Qt::NoFocus) {
        setFocus(Qt::MouseFocusReason);
    }
    switch (m_controlMode) {
    case cmPanning:
        if (event->button() == Qt::LeftButton) {
            m_panning = true;
            // The press point in picture coordinates. Pressed at x 50 while scrolled 100,
            // m_panStart.x is 150. A move to x 30 then sets the bar to 120, keeping the grabbed
            // point under the mouse.
            m_panStart = boxPoint(at);
        }
        break;
    case cmRubberBand:
    case cmZoomRubberBand:
        // Bands start only with the configured band button. The button is remembered, so only its
        // release ends the band.
        if (event->button() == m_rubberBandBtn) {
            m_banding = true;
            m_bandButton = event->button();
            m_bandStart = m_bandEnd = boxPoint(at);
            viewport()->update();
        }
        break;
    case cmAnnotationEdit:
        emit annotationMouseDown(at);
        toAnnotations(event);
        break;
    case cmZoomIn:
    case cmZoomOut:
        if (event->button() == Qt::LeftButton) {
            const WaitCursor busy;
            // Each click changes the scale by one percent. The wait cursor shows while the display
            // is rebuilt.
            SetScalePercent(m_scalePercent + (m_controlMode == cmZoomIn ? 1 : -1));
        }
        break;
    case cmNone:
    case cmMagnify:
        break;
    }
    event->accept();
}

void VisDocumentImage::mouseMoveEvent(QMouseEvent *event) {
    const QPoint at = event->position().toPoint();
    if (m_controlMode == cmMagnify) {
        magnifyAt(at);
    } else if (m_panning) {
        horizontalScrollBar()->setValue(m_panStart.x() - at.x());
        verticalScrollBar()->setValue(m_panStart.y() - at.y());
    } else if (m_banding) {
        const QPoint here = boxPoint(at);
        // For a zoom band, the corner is corrected by RubberBandCorner against the displayed size.
        m_bandEnd = m_controlMode == cmZoomRubberBand
                        ? ViewGeometry::RubberBandCorner(m_bandStart, here, DisplayedSize()).Corner
                        : here;
        viewport()->update();
    } else if (m_controlMode == cmAnnotationEdit) {
        emit annotationMouseMove(at);
        toAnnotations(event);
    }
    event->accept();
}

void VisDocumentImage::mouseReleaseEvent(QMouseEvent *event) {
    const QPoint at = event->position().toPoint();
    if (m_panning && event->button() == Qt::LeftButton) {
        m_panning = false;
    }
    if (m_banding && event->button() == m_bandButton) {
        m_banding = false;
        viewport()->update();
        if (OnRubberband) {
            // The corners are in displayed-picture coordinates, already corrected for the scroll
            // offset.
            OnRubberband(this, event->button(), event->modifiers(), m_bandStart.x(), m_bandStart.y(),
                         m_bandEnd.x(), m_bandEnd.y());
        }
    }
    if (m_controlMode == cmAnnotationEdit) {
        toAnnotations(event);
        emit annotationMouseUp(at);
    }
    event->accept();
}

void VisDocumentImage::toAnnotations(QMouseEvent *event) {
    const int message = AnnoMouseMessage(event->type(), event->button());
    // A zero message is not passed on. Without a picture, nothing reaches the engine.
    if (message == 0 || !HasImage()) {
        return;
    }
    // The engine maps the mouse through the view on screen now, which may not have been painted yet.
    const QRect box = boxRect();
    const double zoom = m_scalePercent / 100.0;
    AnnoDraw(this, nearest(-box.left() / zoom), nearest(-box.top() / zoom), 0, 0, 0, zoom);
    AnnoMouseMon(this, message, event->position().toPoint());
    viewport()->update();
    // The menu opens on a right-button release, after the engine has seen that release.
    if (event->type() == QEvent::MouseButtonRelease && event->button() == Qt::RightButton) {
        if (const int command = ExecAnnotationMenu(this, this, event->globalPosition().toPoint())) {
            AnnoMenuCommand(command);
        }
    }
}

void VisDocumentImage::leaveEvent(QEvent *event) {
    // The magnifier is hidden when the mouse leaves, whatever the mode.
    hideMagnifier();
    QAbstractScrollArea::leaveEvent(event);
}

void VisDocumentImage::drawBand(QPainter &p) const {
    // The band is kept in picture coordinates, and the scroll offset turns it back into viewport
    // coordinates.
    const QPoint offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
    p.save();
    // Drawn inverting, so the band shows on black and on white alike.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.setPen(QPen(Qt::white, 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(m_bandStart - offset, m_bandEnd - offset).normalized());
    p.restore();
}

void VisDocumentImage::magnifyAt(QPoint at) {
    const QRect box = boxRect();
    // Outside the picture, or with no magnifier size set, the handler is told with a null bitmap
    // and the magnifier is hidden.
    if (!HasImage() || !box.contains(at) || m_magnifyWidth <= 0 || m_magnifyHeight <= 0) {
        if (OnMagnify) {
            bool show = false;
            OnMagnify(this, nullptr, show, QRect());
        }
        hideMagnifier();
        return;
    }
    const DibBlock &source = m_grayShown ? *m_gray.Dib() : *m_doc.Image().Dib();
    const double shown = static_cast<double>(box.width()) / source.width();
    // Displayed at 50 percent with a magnify scale of 400, total is 2, so a 200x100 magnifier
    // shows 100x50 source pixels around the mouse.
    const double total = shown * m_magnifyScale / 100.0;
    // The source pixels around the mouse that fill the magnifier.
    const QPointF centre = QPointF(boxPoint(at)) / shown;
    const QRectF wanted(centre.x() - m_magnifyWidth / (2 * total), centre.y() - m_magnifyHeight / (2 * total),
                        m_magnifyWidth / total, m_magnifyHeight / total);
    // Clipped to the picture. Near an edge, the rest of the magnifier stays white.
    const QRect part = wanted.toAlignedRect().intersected(QRect(0, 0, source.width(), source.height()));
    QImage bitmap(m_magnifyWidth, m_magnifyHeight, QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    if (!part.isEmpty()) {
        QPainter p(&bitmap);
        const QRectF target((part.left() - wanted.left()) * total, (part.top() - wanted.top()) * total,
                            part.width() * total, part.height() * total);
        // Smoothing is used only when the magnifier shrinks the source.
        p.setRenderHint(QPainter::SmoothPixmapTransform, total < 1.0);
        p.drawImage(target, DibPart(source, part));
        p.setPen(Qt::gray);
        p.drawRect(bitmap.rect().adjusted(0, 0, -1, -1));
    }
    // Placed at the mouse, moved back by the configured offsets.
    const QRect area(at - QPoint(m_magnifyXOffset, m_magnifyYOffset), bitmap.size());
    bool show = true;
    // The handler may draw on the bitmap, or clear `show` to hide the magnifier.
    if (OnMagnify) {
        OnMagnify(this, &bitmap, show, area);
    }
    if (!show) {
        hideMagnifier();
        return;
    }
    const QRect old = m_magnifierRect;
    m_magnifier = bitmap;
    m_magnifierRect = area;
    // Repaints both the area the magnifier left and the area it now covers.
    viewport()->update(QRegion(old).subtracted(QRegion(area)) + QRegion(area));
}

void VisDocumentImage::hideMagnifier() {
    if (!m_magnifier.isNull()) {
        m_magnifier = QImage();
        viewport()->update(m_magnifierRect);
        m_magnifierRect = QRect();
    }
}

// ---- keys and clipboard ---------------------------------------------------------------------------

void VisDocumentImage::keyPressEvent(QKeyEvent *event) {
    // Emitted for every key, before the viewer handles it.
    emit keyDown(event->key());
    // Alt and Meta are not compared, so Ctrl+Alt+C also copies.
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    const int key = event->key();
    try {
        if (mods == Qt::ControlModifier && (key == Qt::Key_C || key == Qt::Key_Insert)) {
            CopyToClipboard();
        } else if (mods == Qt::ControlModifier && key == Qt::Key_V) {
            PasteFromClipboard();
        } else if (mods == Qt::ShiftModifier && key == Qt::Key_Insert) {
            PasteFromClipboard();
        } else if ((mods == Qt::ControlModifier && key == Qt::Key_X) ||
                   (mods == Qt::ShiftModifier && key == Qt::Key_Delete)) {
            CutToClipboard();
        } else {
            // Other keys go to the scroll area, for example to scroll, and are not accepted here.
            QAbstractScrollArea::keyPressEvent(event);
            return;
        }
    } catch (const std::exception &e) {
        ORVA_TRACE(QStringLiteral("clipboard"), QString::fromUtf8(e.what()));
    }
    event->accept();
}

void VisDocumentImage::CopyToClipboard() {
    const QImage bitmap = GetBitmap();
    if (!bitmap.isNull()) {
        QApplication::clipboard()->setImage(bitmap);
    }
}

void VisDocumentImage::CutToClipboard() {
    if (!HasImage()) {
        return;
    }
    CopyToClipboard();
    // The picture is taken away after the copy. The marks are not left, unlike ClearImage.
    dropImage();
    SetScaleDoc(m_scaleDoc);
}

void VisDocumentImage::PasteFromClipboard() {
    DibBlock pasted = ClipboardDib();
    // An empty clipboard changes nothing.
    if (!pasted.isNull()) {
        SetImage(std::move(pasted));
    }
}

// ---- printing -------------------------------------------------------------------------------------

bool VisDocumentImage::PrintImage(QPrinter &printer, int x, int y, int width, int height, bool negative,
                                  QString *error) {
    if (!m_doc.RequireImage(error)) {
        return false;
    }
    // The print job must already be open. Without it, the refusal is traced and no reason is put
    // into `error`.
    if (!m_beginEndDoc) {
        ORVA_TRACE(QStringLiteral("print"), QStringLiteral("no open print job to draw on"));
        return false;
    }
    QPainter painter;
    if (!painter.begin(&printer)) {
        return false;
    }
    const bool ok = PrintImage(painter, x, y, width, height, negative, error);
    // end() runs even when drawing failed. Both must succeed for true.
    return painter.end() && ok;
}

bool VisDocumentImage::PrintImage(QPainter &painter, int x, int y, int width, int height, bool negative,
                                  QString *error) {
    if (!m_doc.RequireImage(error)) {
        return false;
    }
    if (!negative) {
        return printDib(painter, *m_doc.Image().Dib(), x, y, width, height, error);
    }
    // A negative is inverted on a copy, so the picture shown is unchanged.
    DibBlock copy = m_doc.Image().CopyDib();
    return InvertDib(copy, error) && printDib(painter, copy, x, y, width, height, error);
}

bool VisDocumentImage::printDib(QPainter &painter, const DibBlock &dib, int x, int y, int width, int height,
                                QString *error) {
    if (width <= 0 || height <= 0) {
        // The picture's own size on paper: its resolution, or 100 dpi when it carries none.
        const QPaintDevice *device = painter.device();
        // A 1700-pixel-wide page at 200 dpi on a 600 dpi device gives 5100 device units.
        const int xDpi = dib.xPelsPerMeter() > 0 ? PpmToDpi(dib.xPelsPerMeter()) : 100;
        const int yDpi = dib.yPelsPerMeter() > 0 ? PpmToDpi(dib.yPelsPerMeter()) : 100;
        width = nearest(static_cast<double>(dib.width()) * device->logicalDpiX() / std::max(1, xDpi));
        height = nearest(static_cast<double>(dib.height()) * device->logicalDpiY() / std::max(1, yDpi));
    }
    QImage picture;
    if (dib.bitCount() <= 2 && m_printScaleDoc != S_Gray_None) {
        // The gray copy is made at the print size, but never larger than the picture: the printer
        // stretches it further.
        const DibBlock gray = SpScaleToGray(dib, m_printScaleDoc, std::min(width, dib.width()),
                                            std::min(height, dib.height()), progressData(), SpProgress);
        if (gray.isNull() || !DibToBitmap(&gray, 0, 0, nullptr, picture)) {
            return failWith(error, ErrorInvalidText::InputImageEmpty());
        }
    } else if (!DibToBitmap(&dib, 0, 0, nullptr, picture)) {
        return false;
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The picture is stretched with smoothing into the rectangle asked for.
    painter.drawImage(QRect(x, y, width, height), picture);
    painter.restore();
    return true;
}

// ---- annotations ----------------------------------------------------------------------------------

int VisDocumentImage::AnnotationCount() const {
    return orva::imaging::AnnotationCount(this);
}

void VisDocumentImage::leaveAnnotations() {
    // In stream mode the marks never touch a file. The engine is cleared whether or not they were
    // handed out.
    if (m_doc.AnnoLoadSaveFromTo() == anFromStream) {
        // The whole text goes to the owner, however long: a cut text would lose marks.
        if (m_doc.AutoSaveAnno() && HasImage() && OnAfterSavedAnnoToStream) {
            OnAfterSavedAnnoToStream(this, AnnoStreamSave(this, m_doc.TiffPage()));
        }
        AnnoClear(this);
        return;
    }
    // Only marks the user changed are written: a page left as it was shown is never written over
    // what others saved to it meanwhile.
    const bool save = m_doc.AutoSaveAnno() && HasImage() && !AnnoFileName().isEmpty() && AnnoChanged(this);
    // Without a save, the file currently named is passed only so the engine can let it go.
    const QString file = save ? m_doc.AnnoFileToWrite() : AnnoFileName();
    if (!AnnoLeave(this, save, m_doc.TiffPage(), file)) {
        ORVA_TRACE(QStringLiteral("annotations not saved"), file + QStringLiteral(": ") + LastErrorText());
        // A failed save is traced, and also shown to the user when message boxes are available.
        if (m_messages) {
            m_messages->error(QStringLiteral("Annotations"),
                              QStringLiteral("The annotations could not be saved to ") + file +
                                  QStringLiteral(": ") + LastErrorText());
        }
    } else if (save && OnAfterSavedAnnoToFile) {
        OnAfterSavedAnnoToFile(this, file);
    }
}

void VisDocumentImage::enterAnnotations() {
    if (!m_doc.AutoLoadAnno() || !HasImage()) {
        // Nothing is loaded with autoload off or no picture. Marks already in the engine stay as
        // they are.
        return;
    }
    if (m_doc.AnnoLoadSaveFromTo() == anFromStream) {
        QByteArray text;
        if (OnBeforeLoadAnnoFromStream) {
            OnBeforeLoadAnnoFromStream(this, text);
        }
        // A text of at most one byte is taken as no marks.
        if (text.size() > 1 && !AnnoStreamLoad(this, m_doc.TiffPage(), text)) {
            ORVA_TRACE(QStringLiteral("annotations not loaded from the stream"), LastErrorText());
        }
        return;
    }
    QString file = m_doc.AnnoFileToRead();
    // The handler may change the file name before it is read.
    if (OnBeforeLoadAnnoFromFile) {
        OnBeforeLoadAnnoFromFile(this, file);
    }
    // The annotation file is waited for as long as the document's share wait allows.
    if (!AnnoEnter(this, true, m_doc.TiffPage(), file, m_doc.ShareWaitMs())) {
        ORVA_TRACE(QStringLiteral("annotations not loaded"), file + QStringLiteral(": ") + LastErrorText());
    }
}

void VisDocumentImage::AnnoMenuCommand(int command) {
    AnnoMenuMsg(this, command);
    // Repaints, so the result of the menu command shows at once.
    viewport()->update();
}

} // namespace orva::imaging
