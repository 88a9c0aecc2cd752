// The image view control.
#include "imaging/view/TMultiImage.h"
#include "common/WaitCursor.h"
#include "imaging/core/ClipboardPicture.h"

#include "common/FileWait.h"
#include "common/LocalPath.h"
#include "common/ResourceCursors.h"
#include "common/Trace.h"
#include "common/WinColor.h"
#include "imaging/core/DLL96V1.h"
#include "imaging/core/ErrorInvalid.h"
#include "imaging/view/AnnotationMenu.h"
#include "imaging/view/ViewGeometry.h"
#include "platform/imageio/ImageIoLibrary.h"
#include "platform/metafile/MetafilePicture.h"
#include "platform/modal/StandardDialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTimer>

namespace orva::imaging {

using namespace ViewGeometry;

namespace {
bool fileExists(const QString &name) {
    // A picture on a hung share is taken as missing rather than freezing the window.
    return FileWait::Exists(LocalPath::toLocalPath(name));
}

// A picture's file as one read in a worker: whether it is there, and its bytes; with the marks'
// file the picture loads with, when it has one.
struct Fetched {
    bool exists = false;
    // Null when the file was there but reading it failed, so a reader later finds no bytes for it.
    std::shared_ptr<const orva::imageio::Bytes> data;
    QString annoFile;
    std::shared_ptr<const orva::imageio::Bytes> annoData;
};

// Reads the whole file into a new buffer; any result other than kOk gives null rather than a
// part-filled buffer.
std::shared_ptr<const orva::imageio::Bytes> readAll(const QString &local) {
    auto data = std::make_shared<orva::imageio::Bytes>();
    if (orva::imageio::lib::readWholeFile(local, *data) != orva::imageio::kOk)
        return nullptr;
    return data;
}

// Runs in the worker that SetImageName starts, so it touches nothing of the control and works only
// from the copies passed in. A missing picture returns at once with exists false and no bytes. The
// marks file is looked for only when annotations load with the picture, and annoData stays null
// when its name is empty or the file is not there.
Fetched fetch(const QString &local, const QString &name, bool annotations, const QString &annoFileName) {
    Fetched f;
    f.exists = QFileInfo::exists(local);
    if (!f.exists)
        return f;
    f.data = readAll(local);
    if (annotations) {
        f.annoFile = AnnotationFileToRead(annoFileName, name);
        const QString annoLocal = MappedPath(f.annoFile);
        if (!f.annoFile.isEmpty() && QFileInfo::exists(annoLocal))
            f.annoData = readAll(annoLocal);
    }
    return f;
}

// Compares exactly, so callers pass an upper-cased suffix: GetInfo passes the first three letters
// upper-cased.
bool isMetafileType(const QString &ext) {
    return ext == QLatin1String("WMF") || ext == QLatin1String("EMF");
}

} // namespace

TMultiImage::TMultiImage(QWidget *parent) : QWidget(parent) {
    // The rotation fill colour starts as the same button colour as the background.
    m_color = palette().color(QPalette::Button);
    m_rotateBackColor = m_color;
    m_grabHandCursor = ResourceCursors::Load("GRABHAND");
    setFocusPolicy(Qt::ClickFocus);
    // Tells Qt not to clear the widget before each paint, since paintEvent lays down its own
    // background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_hbar = new QScrollBar(Qt::Horizontal, this);
    m_vbar = new QScrollBar(Qt::Vertical, this);
    m_hbar->setObjectName(QStringLiteral("HorzScrollBar"));
    m_vbar->setObjectName(QStringLiteral("VertScrollBar"));
    m_hbar->setFocusPolicy(Qt::NoFocus);
    m_vbar->setFocusPolicy(Qt::NoFocus);
    m_corner = new QWidget(this);
    m_corner->setAutoFillBackground(true);
    // The bars stay hidden until updateScrollBars finds the scaled picture larger than the view.
    m_hbar->hide();
    m_vbar->hide();
    m_corner->hide();
    connect(m_hbar, &QScrollBar::valueChanged, this, [this](int v) {
        // Bar values count screen pixels, so dividing by the zoom gives the origin in picture
        // pixels: a value of 300 at zoom 2 sets the origin to 150. The flag keeps the values that
        // updateScrollBars writes from moving the origin back.
        if (!m_updatingBars && m_zoom > 0) {
            m_origin.setX(nearest(v / m_zoom));
            repaint();
        }
    });
    connect(m_vbar, &QScrollBar::valueChanged, this, [this](int v) {
        if (!m_updatingBars && m_zoom > 0) {
            m_origin.setY(nearest(v / m_zoom));
            repaint();
        }
    });
    // A 20 ms tick drives both kinds of moving text; the step gate, fed the text speed, decides
    // which ticks actually move it.
    m_stepTimer = new QTimer(this);
    m_stepTimer->setInterval(20);
    connect(m_stepTimer, &QTimer::timeout, this, [this] {
        if (m_textMode == TTextMode::Scrolling)
            StepScrollingText();
        else if (m_textMode == TTextMode::Credit)
            StepCreditText();
    });
    // The annotation engine reports back through these callbacks: finishing becomes annoDone, a
    // click on object 0 is dropped, and requests for note text open the text dialog.
    AnnoInit(this, this,
             AnnotationCallbacks(
                 this, [this](QObject *) { emit annoDone(this); },
                 [this](QObject *, bool selecting, std::int32_t object) {
                     if (object != 0)
                         emit annoClick(selecting, object);
                 },
                 [this](QObject *, const QString &current) { return askAnnoText(current); }));
    m_transition = new TransitionPlayer(this);
    // While a transition plays, each new frame only schedules a paint; paintEvent then draws that
    // frame instead of the picture.
    connect(m_transition, &TransitionPlayer::frameChanged, this, qOverload<>(&QWidget::update));
}

QString TMultiImage::askAnnoText(const QString &current) {
    // When the dialog gives no answer, an empty string goes back to the engine.
    return AskText(this, QStringLiteral("Annotation"), QStringLiteral("Note text:"), current, TextLines::Many)
        .value_or(QString());
}

TMultiImage::~TMultiImage() {
    // Marks are saved on the way out only when auto-save is on, a marks file name is set and the
    // engine reports changes; the engine is torn down in every case.
    if (m_autoSaveAnno && !AnnotationFile().isEmpty() && AnnoChanged(this)) {
        AnnoSave(this, m_tiffPage, AnnotationFileToWrite(m_annoFileName, m_imageName));
    }
    AnnoDestroy(this);
}

// ---- loading --------------------------------------------------------------------------------------

void TMultiImage::SetImageName(const QString &name) {
    // The old name is kept so the marks of the picture being left can be saved under, or read
    // from, its own file name.
    const QString left = m_imageName;
    m_imageName = name;
    m_loading = true;
    // The loading flag holds back the picture-changed handling; it must drop on every way out.
    auto dropLoading = qScopeGuard([this] { m_loading = false; });
    // A name that LoadOther takes is handled there entirely; the guard still clears the loading
    // flag.
    if (LoadOther(name))
        return;
    const TLoadKind kind = LoadKindFor(name);
    // The file may sit on a share: it is looked for and read once, in a worker, while the window
    // goes on; every reader below then takes the bytes read. No answer counts as no file.
    std::optional<orva::imageio::lib::ReadAhead> ahead;
    std::optional<orva::imageio::lib::ReadAhead> annoAhead;
    // The marks file found with the picture; none found needs no second look.
    QString enteredAnno;
    bool annoChecked = false;
    // A file its caller has read already (the open dialog's preview) is not read again.
    if (kind != TLoadKind::Resource && !orva::imageio::lib::ReadAhead::find(LocalPath::toLocalPath(name))) {
        const QString local = LocalPath::toLocalPath(name);
        // The wait can run the event loop: the guarded pointer tells whether the control still
        // exists afterwards, and the serial tells whether a newer load began meanwhile.
        const QPointer<TMultiImage> self(this);
        const quint64 serial = ++m_loadSerial;
        // These settings are copied before the worker starts, so it uses the values in force when
        // the load began.
        const bool annotations = m_autoLoadAnno;
        const QString annoFileName = m_annoFileName;
        const std::optional<Fetched> fetched = FileWait::Watched(
            local, [=] { return fetch(local, name, annotations, annoFileName); }, m_shareWaitMs);
        // With the control gone, the guard is dismissed so nothing is written to it on return.
        if (!self) {
            dropLoading.dismiss();
            return;
        }
        // A newer load has taken over; its result stands and this one is dropped.
        if (serial != m_loadSerial)
            return;
        // A wait with no answer and a file found missing are handled alike: the control is
        // cleared.
        if (!fetched || !fetched->exists) {
            Clear();
            return;
        }
        // From here on the readers find the bytes read in the worker by the local path, through
        // ReadAhead::find.
        ahead.emplace(local, fetched->data);
        if (fetched->annoData) {
            annoAhead.emplace(MappedPath(fetched->annoFile), fetched->annoData);
            enteredAnno = fetched->annoFile;
        } else {
            // No marks file was read, so entering marks for the new picture is skipped below.
            annoChecked = true;
        }
    }
    // The marks of the picture being left are saved only with auto-save on and changes present;
    // the file name used differs for writing and reading.
    const bool saveAnno = m_autoSaveAnno && AnnoChanged(this);
    const QString leftAnno =
        saveAnno ? AnnotationFileToWrite(m_annoFileName, left) : AnnotationFileName(m_annoFileName, left);
    if (!AnnoLeave(this, saveAnno, m_tiffPage, leftAnno)) {
        ORVA_TRACE(QStringLiteral("annotations not saved"),
                   leftAnno + QStringLiteral(": ") + LastErrorText());
    }
    // Any moving text stops and the background colour it replaced comes back.
    endTextMode(true);
    bool cancel = false;
    // Progress starts at zero with no message; the cancel flag it may set is not looked at here.
    DoProgress(0, QString(), cancel);

    QImage bitmap;
    switch (kind) {
    case TLoadKind::PictureObject: {
        // Metafiles go to loadMetafile, which finishes on its own; this and the other early
        // returns below skip the marks entry, stateChanged and OnFinishedLoadSave.
        if (isMetafileType(QFileInfo(name).suffix().toUpper())) {
            loadMetafile(name);
            return;
        }
        // Icons through the platform's reader.
        const orva::imageio::Bytes *bytes = orva::imageio::lib::ReadAhead::find(LocalPath::toLocalPath(name));
        QImage icon;
        // Without bytes in the read-ahead store the icon stays null and an empty picture is handed
        // over; the suffix serves as the format hint.
        if (bytes)
            icon.loadFromData(bytes->data(), int(bytes->size()),
                              QFileInfo(name).suffix().toLatin1().constData());
        handOver(icon);
        GetInfo(name);
        return;
    }
    case TLoadKind::ScrollingText:
    case TLoadKind::CreditText: {
        Clear();
        QString why;
        const bool started =
            kind == TLoadKind::ScrollingText ? startScrollingText(name, &why) : startCreditText(name, &why);
        if (!started) {
            ORVA_TRACE(QStringLiteral("message text not shown"), name + QStringLiteral(": ") + why);
            Clear();
            return;
        }
        GetInfo(name);
        return;
    }
    case TLoadKind::BmpThumbnail:
    case TLoadKind::JpegThumbnail: {
        GetInfo(name);
        // Monochrome below 4 bits, else the depth the control reads pictures at.
        const int bits = m_info.BitsPerPixel > 0 && m_info.BitsPerPixel < 4
                             ? 1
                             : ReadBitDepth(m_imageReadRes, DeviceColorDepth(depth()));
        const bool ok = kind == TLoadKind::BmpThumbnail
                            ? ReadBMPFileBitmap(name, bits, m_imageDither, bitmap, this)
                            : ReadJPGFileBitmap(name, bits, m_imageDither, bitmap, this);
        handOver(ok ? bitmap : QImage());
        return;
    }
    case TLoadKind::Resource:
        LoadResourceBitmap(QFileInfo(name).completeBaseName(), bitmap);
        handOver(bitmap);
        return;
    case TLoadKind::Picture:
        break;
    }

    const bool read = readPicture(name, bitmap);
    // With an error handler set, a failed read is reported and an empty picture is still handed
    // over with the file's info; the control is cleared only when nobody is there to tell.
    if (read || OnVislibError) {
        if (!read) {
            OnVislibError(this, LastErrorCode(), LastErrorText(), LastErrorText().toLatin1());
            bitmap = QImage();
        }
        handOver(bitmap);
        GetInfo(name);
    } else {
        // With nobody to tell, the failure is traced and the control left empty.
        ORVA_TRACE(QStringLiteral("image load failed"), name + QStringLiteral(": ") + LastErrorText());
        Clear();
    }
    // Cleared here, ahead of the guard, so that the marks entry and the handlers below see the
    // load as finished.
    m_loading = false;
    // The marks file name is worked out here only when the worker path did not run, as for
    // resources and pre-read files.
    if (!annoChecked && enteredAnno.isEmpty())
        enteredAnno = AnnotationFileToRead(m_annoFileName, m_imageName);
    // A failure to enter the marks is only traced; the picture stays shown.
    if (!annoChecked && !AnnoEnter(this, m_autoLoadAnno, m_tiffPage, enteredAnno)) {
        ORVA_TRACE(QStringLiteral("annotations not loaded"),
                   enteredAnno + QStringLiteral(": ") + LastErrorText());
    }
    emit stateChanged(this);
    if (OnFinishedLoadSave) {
        OnFinishedLoadSave(this);
    }
}

void TMultiImage::loadMetafile(const QString &name) {
    const QString local = LocalPath::toLocalPath(name);
    const orva::imageio::Bytes *bytes = orva::imageio::lib::ReadAhead::find(local);
    // When nothing is in the read-ahead store the drawing program gets an empty buffer and reports
    // its own error.
    const QByteArray data =
        bytes ? QByteArray(reinterpret_cast<const char *>(bytes->data()), qsizetype(bytes->size()))
              : QByteArray();
    // The libraries draw it in a program of their own, in a worker, while the window goes on; that
    // program has its own deadline, so the wait ends even when a file makes it hang.
    struct Drawn {
        std::shared_ptr<const orva::metafile::TMetafilePicture> picture;
        QString error;
    };
    const QPointer<TMultiImage> self(this);
    // Same guard as in SetImageName: the control may be gone, or a newer load may have begun, by
    // the time the wait returns.
    const quint64 serial = ++m_loadSerial;
    FileWait::Outcome outcome = FileWait::Outcome::Answered;
    const std::optional<Drawn> drawn = FileWait::Watched(
        local,
        [data] {
            Drawn d;
            d.picture = orva::metafile::TMetafilePicture::Load(data, &d.error);
            return d;
        },
        orva::metafile::kMetafileDeadlineMs + 5000, &outcome, false);
    if (!self || serial != m_loadSerial)
        return;
    if (drawn && drawn->picture) {
        // The bitmap drawn from the metafile is handed over together with the metafile, which
        // paintEvent then draws as vectors.
        handOver(drawn->picture->Bitmap(), drawn->picture);
        GetInfo(name);
        return;
    }
    // GetInfo runs after clearing, so the info shows either the type of a file that exists or ERR
    // for a missing one.
    Clear();
    GetInfo(name);
    // No result at all means the wait ran out; a cancelled wait is only traced, never reported as
    // an error.
    const QString why = drawn ? drawn->error : QStringLiteral("The metafile could not be drawn in time.");
    if (OnVislibError && outcome != FileWait::Outcome::Cancelled)
        OnVislibError(this, orva::imageio::ErrCorrupt, why, why.toLatin1());
    else
        ORVA_TRACE(QStringLiteral("metafile not shown"), name + QStringLiteral(": ") + why);
}

bool TMultiImage::readPicture(const QString &name, QImage &out) {
    // The file's info comes first: it supplies the type, depth and page count that pick the reader
    // and the bits.
    if (!GetInfo(name)) {
        return false;
    }
    const QString reader = ReaderFor(name, m_info.FileType);
    const int wanted = ReadBitDepth(m_imageReadRes, DeviceColorDepth(depth()));
    // The bits read at combine the file's own depth with the depth wanted for this screen, as
    // ReadBits decides for the chosen reader.
    const int bits = ReadBits(reader, m_info.BitsPerPixel, wanted);
    const int dither = m_imageDither ? 1 : 0;
    if (reader == QLatin1String("BMP"))
        return ReadBMPFileBitmap(name, bits, dither, out, this);
    if (reader == QLatin1String("PNG"))
        return ReadPNGFileBitmap(name, bits, dither, out, this);
    if (reader == QLatin1String("GIF"))
        return ReadGIFFileBitmap(name, bits, dither, out, this);
    if (reader == QLatin1String("TGA"))
        return ReadTGAFileBitmap(name, bits, dither, out, this);
    if (reader == QLatin1String("PCX"))
        return ReadPCXFileBitmap(name, bits, dither, out, this);
    if (reader == QLatin1String("EPS"))
        return ReadEPSFileBitmap(name, bits, dither, out, this);
    if (reader == QLatin1String("PCD"))
        return ReadPCDFileBitmap(name, bits, dither, m_pcdMode, out, this);
    if (reader == QLatin1String("DXF"))
        return ReadDXFToDdb(name, bits, dither, out, this);
    if (reader == QLatin1String("JPG"))
        return ReadJPGFileBitmap(name, bits, dither, out, this);
    if (reader == QLatin1String("TIF")) {
        // Pages count from 0: a page beyond the file reads its last page.
        const int page = ClampTiffPage(m_tiffPage, m_info.Pages);
        const bool ok = ReadTIFFileBitmap(name, bits, dither, page, out, this);
        return ok;
    }
    // A file type no reader knows reads nothing.
    out = QImage();
    return true;
}

void TMultiImage::handOver(const QImage &bitmap,
                           std::shared_ptr<const orva::metafile::TMetafilePicture> metafile) {
    // A running transition is ended first so that its half-drawn frame is not grabbed as the
    // picture being replaced.
    m_transition->finish();
    m_metafile = std::move(metafile);
    // Only a visible, non-empty control with an effect chosen and a real picture animates;
    // otherwise the picture simply replaces the old one.
    const bool animate = m_fxMethod != FXNone && isVisible() && !bitmap.isNull() && !size().isEmpty();
    // The new picture is uncovered over what the control shows now, as the control will draw it.
    const QImage before = animate ? grab().toImage() : QImage();
    m_picture = bitmap;
    pictureChanged();
    if (animate) {
        m_transition->setFrame(before);
        SpTransition(*m_transition, grab().toImage(), m_fxMethod, m_fxColRowThick, m_fxDelay);
    }
}

bool TMultiImage::TransitionRunning() const {
    return m_transition->isActive();
}

bool TMultiImage::GetInfo(const QString &file) {
    // Every call starts from an empty record so no field of an earlier file survives.
    m_info = TImageInfo();
    // Only three letters are compared, so a "tiff" suffix counts as TIF and "jpeg" as JPE.
    const QString ext = QFileInfo(file).suffix().toUpper().left(3);
    if (ext == QLatin1String("RES")) {
        m_info.FileType = QStringLiteral("RES");
        m_info.Compression = QStringLiteral("BMP");
        // Sizes come from the bitmap already held, so this must follow the resource being loaded.
        m_info.Width = m_picture.width();
        m_info.Height = m_picture.height();
        m_info.Size = m_picture.sizeInBytes();
        return true;
    }
    if (isMetafileType(ext) || ext == QLatin1String("ICO") || ext == QLatin1String("SCM") ||
        ext == QLatin1String("CMS")) {
        // For these types only the file's presence is checked; ERR and -1 mark a file that is gone
        // or on a share that does not answer.
        if (!fileExists(file)) {
            m_info.FileType = m_info.Compression = QStringLiteral("ERR");
            m_info.Width = m_info.Height = -1;
            m_info.Size = -1;
            return false;
        }
        m_info.FileType = m_info.Compression = ext;
        // Sizes come from what was drawn, so GetInfo must run after handOver for these types, as
        // SetImageName and loadMetafile do.
        const QSize size = m_metafile ? m_metafile->Size() : m_picture.size();
        m_info.Width = size.width();
        m_info.Height = size.height();
        return true;
    }
    if (ext == QLatin1String("TIF")) {
        TTiffInfo first;
        // Page 0 is always read for the page count; the wanted page is read again only when it is
        // not the first.
        if (!DllGetInfo(file, 0, first)) {
            return false;
        }
        TTiffInfo page = first;
        const int wanted = ClampTiffPage(m_tiffPage, first.pages);
        if (wanted != 0 && !DllGetInfo(file, wanted, page)) {
            return false;
        }
        m_info.FileType = QStringLiteral("TIF");
        m_info.Width = page.width;
        m_info.Height = page.height;
        m_info.BitsPerPixel = page.bitsPerPixel;
        m_info.Pages = first.pages;
        m_info.Compression = page.compression;
        const QString local = LocalPath::toLocalPath(file);
        const orva::imageio::Bytes *bytes = orva::imageio::lib::ReadAhead::find(local);
        // The size is the length of the bytes read ahead when there are any, otherwise the file's
        // size on disk.
        m_info.Size = bytes ? qint64(bytes->size()) : QFileInfo(local).size();
        return true;
    }
    if (ext == QLatin1String("DXF")) {
        orva::imageio::lib::DxfInfo dxf;
        m_info.FileType = m_info.Compression = QStringLiteral("DXF");
        // The result is not checked: a failed read leaves the extents as DxfInfo starts them, and
        // the width and height follow from those.
        DllGetDXFInfo(file, dxf);
        m_info.Width = static_cast<int>(dxf.maxX - dxf.minX);
        m_info.Height = static_cast<int>(dxf.maxY - dxf.minY);
        return true;
    }
    orva::imageio::lib::FileInfo info;
    // Any other type goes through the imaging library's file info; a failure there reaches the
    // error handler, when one is set.
    if (!DllFileInfo(file, info)) {
        reportFailure();
        return false;
    }
    m_info.FileType = info.type;
    m_info.Compression = info.compressionName;
    m_info.Width = info.width;
    m_info.Height = info.height;
    m_info.BitsPerPixel = info.bitsPerPixel;
    // The two attributes carry the horizontal and vertical resolution.
    m_info.Attribute1 = info.xDpi;
    m_info.Attribute2 = info.yDpi;
    m_info.Size = info.size;
    m_info.Pages = 1;
    return true;
}

void TMultiImage::reportFailure() {
    // Without a handler, a failure is dropped silently here.
    if (OnVislibError) {
        OnVislibError(this, LastErrorCode(), LastErrorText(), LastErrorText().toLatin1());
    }
}

void TMultiImage::SetPicture(const QImage &picture) {
    // The metafile is dropped so that painting and zooming use the new bitmap; the zoom and origin
    // are kept because no load is running.
    m_metafile.reset();
    m_picture = picture;
    pictureChanged();
}

void TMultiImage::Clear() {
    endTextMode(true);
    m_metafile.reset();
    m_picture = QImage();
    pictureChanged();
}

void TMultiImage::SetTiffPage(int page) {
    // Only records the page; the page is read on the next SetImageName.
    m_previousTiffPage = m_tiffPage;
    m_tiffPage = page;
}

void TMultiImage::pictureChanged() {
    // A key of zero marks the scaled copy as stale, so the next paint rescales.
    m_scaledCacheKey = 0;
    if (m_autoSize && hasPicture()) {
        resize(m_picture.size());
    }
    // During a load the view starts over at zoom 1 from the top left, or at the fitting zoom when
    // keep-ratio stretching is on; other changes keep the user's zoom and position.
    if (m_loading) {
        m_zoom = 1.0;
        m_origin = QPoint();
        m_savedOrigin = QPoint();
        m_savedZoom = 1.0;
        if (m_stretchRatio && hasPicture()) {
            m_zoom = FitZoom(clientSize(), m_picture.size());
        }
    }
    // The handler runs before the scroll bars are brought up to date.
    if (OnPictureChanged) {
        OnPictureChanged(this);
    }
    updateScrollBars();
    update();
}

void TMultiImage::DoProgress(std::int16_t percent, const QString &message, bool &cancel) {
    // Without a handler the cancel flag is left as the caller set it.
    if (OnProgress) {
        OnProgress(this, percent, message, cancel);
    }
}

// ---- modes ----------------------------------------------------------------------------------------

void TMultiImage::SetStretch(bool on) {
    m_stretch = on;
    // Stretching and keep-ratio stretching exclude each other; turning this on drops keep-ratio
    // without restoring its saved zoom and origin.
    if (on) {
        m_stretchRatio = false;
    }
    updateScrollBars();
    update();
}

void TMultiImage::SetStretchRatio(bool on) {
    if (on != m_stretchRatio) {
        // Turning keep-ratio on saves the zoom and origin and fits the picture; turning it off
        // puts them back. At zoom 2 with origin (40,10), a fit and back again returns to zoom 2 at
        // (40,10). Turning it on with no picture only restores the saved values.
        if (on && hasPicture()) {
            m_savedOrigin = m_origin;
            m_savedZoom = m_zoom;
            m_origin = QPoint();
            m_zoom = FitZoom(clientSize(), m_picture.size());
        } else {
            m_origin = m_savedOrigin;
            m_zoom = m_savedZoom;
        }
    }
    m_stretchRatio = on;
    if (on) {
        m_stretch = false;
    }
    updateScrollBars();
    update();
    emit stateChanged(this);
}

void TMultiImage::SetCenter(bool on) {
    m_center = on;
    update();
    emit stateChanged(this);
}

void TMultiImage::SetScrolling(bool on) {
    m_scrolling = on;
    updateScrollBars();
    update();
}

void TMultiImage::SetShowScrollbars(bool on) {
    // Metafiles never show bars, so the setting is ignored for them.
    if (isMetafile()) {
        return;
    }
    const QSize client = clientSize();
    if (!on && hasPicture()) {
        // The picture moves so that no gap is left where the bars were.
        if (m_picture.width() * m_zoom > client.width()) {
            // With a client 500 wide and a picture 400 wide at zoom 2 scrolled to x 200, the gap
            // is 500 - 200 * 2 = 100, so the origin moves back 50 picture pixels and one more, to
            // 149.
            const double g = client.width() - (m_picture.width() - m_origin.x()) * m_zoom;
            if (g > 0)
                m_origin.setX(std::max(0, nearest(m_origin.x() - g / m_zoom) - 1));
        }
        if (m_picture.height() * m_zoom > client.height()) {
            const double g = client.height() - (m_picture.height() - m_origin.y()) * m_zoom;
            if (g > 0)
                m_origin.setY(std::max(0, nearest(m_origin.y() - g / m_zoom) - 1));
        }
    }
    m_showScrollbars = on;
    updateScrollBars();
    // pictureChanged refreshes the bars and repaints; zoom is kept since no load is running.
    pictureChanged();
}

void TMultiImage::SetBorderStyle(TBorderStyle style) {
    m_borderStyle = style;
    // The border changes the client size, so a fitted zoom is worked out again.
    if (m_stretchRatio && hasPicture()) {
        m_zoom = FitZoom(clientSize(), m_picture.size());
    }
    updateScrollBars();
    update();
}

bool TMultiImage::isMetafile() const {
    // The recorded file type also counts, so a metafile that failed to draw still behaves as one.
    return m_metafile || isMetafileType(m_info.FileType);
}

void TMultiImage::SetScrollbarWidth(int width) {
    // Negative widths are taken as zero.
    m_scrollbarWidth = std::max(0, width);
    updateScrollBars();
    update();
}

void TMultiImage::SetTileWindow(bool on) {
    m_tile = on;
    update();
}

void TMultiImage::SetColor(const QColor &c) {
    m_color = c;
    update();
}

void TMultiImage::SetBlitMode(TBlitMode mode) {
    m_blitMode = mode;
    // Monochrome scaling depends on this mode, so the scaled copy is marked stale.
    m_scaledCacheKey = 0;
    update();
}

void TMultiImage::SetText(const QString &text) {
    // Only a real change repaints.
    if (text != m_text) {
        m_text = text;
        update();
    }
}

void TMultiImage::SetTextPosition(int left, int top) {
    m_textLeft = left;
    m_textTop = top;
    update();
}

void TMultiImage::SetTextRotate(int degrees) {
    m_textRotate = degrees;
    update();
}

void TMultiImage::SetTextShadow(bool on, const QColor &colour) {
    m_textShadow = on;
    m_textShadowColor = colour;
    update();
}

void TMultiImage::SetTextTransParent(bool on) {
    m_textTransparent = on;
    update();
}

void TMultiImage::SetJPegSaveQuality(int q) {
    m_jpegQuality = JpegQuality(q);
}

void TMultiImage::SetJPegSaveSmooth(int s) {
    m_jpegSmooth = JpegSmooth(s);
}

// ---- zoom and rotation ----------------------------------------------------------------------------

void TMultiImage::ZoomInBy(double factor) {
    // Refused with no picture, on a metafile, or when ZoomInAllowed declines the step; the origin
    // is left where it was.
    if (!hasPicture() || isMetafile() || !ZoomInAllowed(m_zoom, factor)) {
        return;
    }
    m_zoom *= factor;
    updateScrollBars();
    repaint();
}

void TMultiImage::ZoomOutBy(double factor) {
    if (!hasPicture() || isMetafile() || !ZoomOutAllowed(m_zoom, factor)) {
        return;
    }
    m_zoom *= factor;
    // After the zoom shrinks, each axis's origin is worked out again by ZoomOutOrigin for the
    // client and picture sizes.
    m_origin.setX(ZoomOutOrigin(clientSize().width(), m_picture.width(), m_origin.x(), m_zoom));
    m_origin.setY(ZoomOutOrigin(clientSize().height(), m_picture.height(), m_origin.y(), m_zoom));
    updateScrollBars();
    repaint();
}

void TMultiImage::Rotate90() {
    if (!hasPicture()) {
        return;
    }
    // The busy cursor lasts until the method returns.
    const WaitCursor busy;
    bool cancel = false;
    DoProgress(0, QString(), cancel);
    // A metafile turns as the bitmap it was drawn into: its drawing would not turn with it.
    m_metafile.reset();
    // Turned in place by 90 degrees; corners the turn uncovers take the rotation fill colour.
    SpRotateGraphic(m_picture, 90.0, m_rotateBackColor.rgb());
    // The old origin does not fit the turned picture, so the view returns to the top left.
    m_origin = QPoint();
    pictureChanged();
}

// ---- painting -------------------------------------------------------------------------------------

bool TMultiImage::overflows() const {
    const QSize client = clientSize();
    // A 400 by 300 picture at zoom 1.5 becomes 600 by 450, which overflows a 500 by 500 client in
    // width only.
    return hasPicture() &&
           (m_picture.width() * m_zoom > client.width() || m_picture.height() * m_zoom > client.height());
}

void TMultiImage::updateScrollBars() {
    // Setting ranges and values below fires valueChanged; the flag keeps those handlers from
    // moving the origin.
    m_updatingBars = true;
    // Bars show only when scrolling with bars on, with no kind of stretching, and when the scaled
    // picture is larger than the client.
    const bool show =
        hasPicture() && !m_stretch && !m_stretchRatio && m_scrolling && m_showScrollbars && overflows();
    if (show) {
        const int w = clientSize().width(), h = clientSize().height(), s = m_scrollbarWidth, b = border();
        // Both bars lie inside the border along the right and bottom edges, with a square filling
        // the corner where they meet.
        m_vbar->setGeometry(b + w - s, b + 1, s, h - s - 1);
        m_hbar->setGeometry(b + 1, b + h - s, w - s - 1, s);
        m_corner->setGeometry(b + w - s, b + h - s, s, s);
        const TBarState hs = ScrollBar(w, s, m_picture.width(), m_zoom, m_origin.x());
        const TBarState vs = ScrollBar(h, s, m_picture.height(), m_zoom, m_origin.y());
        m_hbar->setRange(0, hs.Maximum);
        m_hbar->setValue(hs.Position);
        // A page step is the visible extent less the bar, a single step a tenth of it: a 500 wide
        // client with 16 pixel bars gives 484 and 48.
        m_hbar->setPageStep(std::max(1, w - s));
        m_hbar->setSingleStep(std::max(1, (w - s) / 10));
        m_vbar->setRange(0, vs.Maximum);
        m_vbar->setValue(vs.Position);
        m_vbar->setPageStep(std::max(1, h - s));
        m_vbar->setSingleStep(std::max(1, (h - s) / 10));
        m_hbar->show();
        m_vbar->show();
        m_corner->show();
    } else {
        m_hbar->hide();
        m_vbar->hide();
        m_corner->hide();
    }
    m_updatingBars = false;
}

// The result is cached by the picture's cache key and the target size, so repaints at an unchanged
// zoom do not rescale.
QImage TMultiImage::scaledFor(const QSize &size) const {
    const qint64 key = m_picture.cacheKey();
    if (m_scaledCacheKey == key && m_scaledCacheSize == size) {
        return m_scaledCache;
    }
    QImage source = m_picture;
    if (m_picture.depth() == 1) {
        // Averaging a black-on-white form keeps thin lines visible as grey; the darkest mode
        // darkens that grey further.
        source = m_picture.convertToFormat(QImage::Format_Grayscale8);
    }
    QImage scaled = source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (m_picture.depth() == 1 && m_blitMode != sLight) {
        for (int y = 0; y < scaled.height(); ++y) {
            uchar *line = scaled.scanLine(y);
            for (int x = 0; x < scaled.width(); ++x) {
                // The dark mode squares each grey, so 128 becomes 64; any mode other than the dark
                // one and sLight turns every grey below 255 to black.
                line[x] = m_blitMode == sDark ? static_cast<uchar>(line[x] * line[x] / 255)
                                              : static_cast<uchar>(line[x] < 255 ? 0 : 255);
            }
        }
    }
    // Stored from a const method, so these cache members can change while the picture stays the
    // same.
    m_scaledCache = scaled;
    m_scaledCacheSize = size;
    m_scaledCacheKey = key;
    return scaled;
}

void TMultiImage::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // A transition's frames are grabs of the whole control, border and all.
    if (m_transition->isActive()) {
        p.drawImage(0, 0, m_transition->frame());
        return;
    }
    // The border is outlined in the text colour, and everything after it is drawn in client
    // coordinates.
    if (border() > 0) {
        p.setPen(palette().color(QPalette::WindowText));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        p.translate(border(), border());
    }
    const QSize client = clientSize();
    const QRect whole(QPoint(0, 0), client);
    // Clipping to the client keeps a picture larger than the client from drawing over the border.
    p.setClipRect(whole);
    QRect area;
    if (!hasPicture()) {
        p.fillRect(whole, m_color);
        // Without a picture, the moving text bitmap is drawn on the background.
        if (m_textMode != TTextMode::None && !m_textBitmap.isNull())
            p.drawImage(TextBitmapPos(), m_textBitmap);
    } else if (m_metafile) {
        // A metafile is drawn as vectors: into the whole view, centred, or at its own size.
        const QSize own = m_metafile->Size();
        QRect target(QPoint(0, 0), own);
        if (m_stretch)
            target = whole;
        else if (m_center)
            target.moveTopLeft(
                QPoint((client.width() - own.width()) / 2, (client.height() - own.height()) / 2));
        p.fillRect(whole, m_color);
        m_metafile->Draw(p, QRectF(target));
        area = target;
    } else if (m_tile) {
        for (int y = 0; y < client.height(); y += m_picture.height())
            for (int x = 0; x < client.width(); x += m_picture.width())
                p.drawImage(x, y, m_picture);
        area = whole;
    } else if (m_stretch) {
        // Stretching fills the client and ignores the aspect ratio.
        p.drawImage(whole, scaledFor(client));
        area = whole;
    } else if (!m_stretchRatio && !m_scrolling) {
        QPoint at;
        if (m_center) {
            // A picture larger than the client gets a negative offset and is cut off equally on
            // both sides.
            at = QPoint((client.width() - m_picture.width()) / 2, (client.height() - m_picture.height()) / 2);
        }
        p.fillRect(whole, m_color);
        p.drawImage(at, m_picture);
        area = QRect(at, m_picture.size());
    } else {
        // Room for a bar is kept only when bars are on and keep-ratio stretching is off.
        const int bar = m_showScrollbars && !m_stretchRatio ? m_scrollbarWidth : 0;
        const TZoomLayout l = ZoomLayout(client, m_picture.size(), m_zoom, m_origin, bar, m_center);
        p.fillRect(whole, m_color);
        // Below zoom 1, and for monochrome pictures at zoom 1, the whole picture is scaled once
        // through the cache and the visible part copied 1:1; other cases let the painter scale the
        // visible part.
        if (m_zoom < 1.0 || m_picture.depth() == 1) {
            // Scale the whole picture once and draw the visible part 1:1.
            const QSize whole(std::max(1, nearest(m_picture.width() * m_zoom)),
                              std::max(1, nearest(m_picture.height() * m_zoom)));
            if (m_zoom <= 1.0) {
                const QImage scaled = scaledFor(whole);
                // The source rectangle moves into scaled pixels: a visible part starting at
                // picture x 100 at zoom 0.5 starts at 50 in the scaled copy.
                const QRect src(nearest(l.Source.left() * m_zoom), nearest(l.Source.top() * m_zoom),
                                l.Target.width(), l.Target.height());
                p.drawImage(l.Target.topLeft(), scaled, src);
            } else {
                p.drawImage(QRectF(l.Target), m_picture, l.Source);
            }
        } else {
            p.drawImage(QRectF(l.Target), m_picture, l.Source);
        }
        area = l.Target;
        // Marks are drawn only in this zoomed layout, with the same origin, centring offset and
        // zoom as the picture.
        AnnoDraw(this, p, m_origin.x(), m_origin.y(), l.CenterOffset.x(), l.CenterOffset.y(),
                 m_hbar->isVisible() ? bar : 0, m_zoom);
    }
    if (OnPaintArea && !area.isNull()) {
        // Right and bottom go out one past the last painted pixel.
        OnPaintArea(this, area.left(), area.top(), area.right() + 1, area.bottom() + 1);
    }
    if (!m_text.isEmpty()) {
        drawMessageText(p);
    }
    if (m_banding) {
        QPen pen(Qt::white);
        // The rubber band is XOR-drawn in white so it stays visible over any picture.
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.setPen(pen);
        p.drawPolyline(QPolygon({m_bandAnchor, QPoint(m_bandAnchor.x(), m_bandCorner.y()), m_bandCorner,
                                 QPoint(m_bandCorner.x(), m_bandAnchor.y()), m_bandAnchor}));
    }
    if (OnPaint) {
        // The handler runs last, so it can draw over everything above.
        OnPaint(this);
    }
}

void TMultiImage::drawMessageText(QPainter &p) {
    p.save();
    p.setFont(font());
    p.translate(m_textLeft, m_textTop);
    // The angle is negated because Qt turns clockwise for positive angles, so a positive value
    // turns the text counter-clockwise.
    p.rotate(-m_textRotate);
    const QFontMetrics fm(font());
    if (!m_textTransparent) {
        // The opaque box is the text's own size in the control's colour and turns with the text.
        p.fillRect(QRect(QPoint(0, 0), fm.size(0, m_text)), m_color);
    }
    if (m_textShadow) {
        p.setPen(m_textShadowColor);
        // The shadow is drawn 2 pixels down and right, first, so the text itself covers most of
        // it.
        p.drawText(2, 2 + fm.ascent(), m_text);
    }
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(0, fm.ascent(), m_text);
    p.restore();
}

void TMultiImage::resizeEvent(QResizeEvent *) {
    // Transition frames are grabs at the old size, so a running one ends at once.
    m_transition->finish();
    if (m_stretchRatio && hasPicture()) {
        m_zoom = FitZoom(clientSize(), m_picture.size());
    }
    updateScrollBars();
}

// ---- mouse ----------------------------------------------------------------------------------------

bool TMultiImage::forwardToAnnotations(QMouseEvent *event) {
    // Returns true when the event belongs to the annotation engine and must go no further; nothing
    // is forwarded unless marks are being edited, nor for pictures of the icon and metafile kind.
    if (!m_editAnnotat || LoadKindFor(m_imageName) == TLoadKind::PictureObject) {
        return false;
    }
    const int message = AnnoMouseMessage(event->type(), event->button());
    // An event the engine has no message for is swallowed all the same.
    if (message == 0) {
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        emit annoMouseDown(this);
    }
    if (hasPicture()) {
        // The engine maps the mouse through the view: the one on screen now, even before a paint.
        const int bar = m_showScrollbars && !m_stretchRatio ? m_scrollbarWidth : 0;
        const TZoomLayout l = ZoomLayout(clientSize(), m_picture.size(), m_zoom, m_origin, bar, m_center);
        AnnoDraw(this, m_origin.x(), m_origin.y(), l.CenterOffset.x(), l.CenterOffset.y(),
                 m_hbar->isVisible() ? bar : 0, m_zoom);
    }
    // The engine gets the point in client coordinates, with the border taken off.
    AnnoMouseMon(this, message, event->position().toPoint() - QPoint(border(), border()));
    if (event->type() == QEvent::MouseButtonRelease) {
        emit annoMouseUp(this);
        if (event->button() == Qt::RightButton) {
            showAnnotationMenu(event->globalPosition().toPoint());
        }
    } else if (event->type() == QEvent::MouseMove) {
        emit annoMouseMove(this);
    }
    // Every event the engine receives repaints the control.
    update();
    return true;
}

void TMultiImage::showAnnotationMenu(const QPoint &at) {
    // A zero command means the menu was closed without a choice.
    if (const int command = ExecAnnotationMenu(this, this, at)) {
        AnnoMenuCommand(command);
    }
}

void TMultiImage::AnnoMenuCommand(int command) {
    AnnoMenuMsg(this, command);
    update();
}

void TMultiImage::SetEditAnnotat(bool on) {
    if (!on) {
        // Rubber banding in the engine is turned off before editing ends.
        AnnoRubberBandOff(this);
    }
    m_editAnnotat = on;
    if (on) {
        // Starting to edit marks stops any pan or rubber band already under way.
        m_grabbing = false;
        m_banding = false;
        setCursor(Qt::CrossCursor);
    } else {
        unsetCursor();
    }
    emit annoEditChanged(on);
    emit stateChanged(this);
    update();
}

void TMultiImage::mousePressEvent(QMouseEvent *event) {
    // Focus is taken on any click unless focus was turned off.
    if (focusPolicy() != Qt::NoFocus) {
        setFocus();
    }
    if (forwardToAnnotations(event)) {
        return;
    }
    const QPoint at = event->position().toPoint() - QPoint(border(), border());
    // When rubber banding is allowed, a left drag never pans; only the set band button starts a
    // band.
    if (m_allowRubberBand) {
        if (event->button() == m_rubberBandBtn) {
            m_banding = true;
            m_bandButton = event->button();
            m_bandAnchor = m_bandCorner = at;
        }
    } else if (event->button() == Qt::LeftButton) {
        m_lastMouse = at;
        // Panning needs a scaled picture that overflows the client, and is never offered for
        // stretched or metafile views.
        if (hasPicture() && !m_stretch && !isMetafile() && overflows()) {
            m_grabbing = true;
            // Whether a cursor had been set is saved, so the release can put it back or unset it.
            m_hadCursor = testAttribute(Qt::WA_SetCursor);
            m_savedCursor = cursor();
            setCursor(m_grabHandCursor);
        }
    }
    QWidget::mousePressEvent(event);
}

void TMultiImage::mouseMoveEvent(QMouseEvent *event) {
    if (forwardToAnnotations(event)) {
        return;
    }
    const QPoint at = event->position().toPoint() - QPoint(border(), border());
    if (m_banding) {
        // The moving corner is taken from RubberBandCorner for the current client size.
        m_bandCorner = RubberBandCorner(m_bandAnchor, at, clientSize()).Corner;
        update();
    } else if (m_grabbing && hasPicture()) {
        // GrabStep turns the mouse movement into a step for the zoom in use, and PanOrigin keeps
        // the new origin within the picture for the client size and bar width.
        const int dx = GrabStep(m_lastMouse.x(), at.x(), m_zoom);
        const int dy = GrabStep(m_lastMouse.y(), at.y(), m_zoom);
        m_lastMouse = at;
        // The bar width is taken from the horizontal bar's visibility and used for both axes.
        const int b = m_hbar->isVisible() ? m_scrollbarWidth : 0;
        m_origin.setX(PanOrigin(m_origin.x(), dx, clientSize().width(), b, m_picture.width(), m_zoom));
        m_origin.setY(PanOrigin(m_origin.y(), dy, clientSize().height(), b, m_picture.height(), m_zoom));
        updateScrollBars();
        repaint();
    }
    QWidget::mouseMoveEvent(event);
}

void TMultiImage::mouseReleaseEvent(QMouseEvent *event) {
    if (forwardToAnnotations(event)) {
        return;
    }
    // A band ends only on the button that started it; its anchor and corner reach the handler in
    // client coordinates.
    if (m_banding && event->button() == m_bandButton) {
        m_banding = false;
        update();
        if (OnRubberband) {
            OnRubberband(this, event->button(), event->modifiers(), m_bandAnchor.x(), m_bandAnchor.y(),
                         m_bandCorner.x(), m_bandCorner.y());
        }
    }
    if (m_grabbing && event->button() == Qt::LeftButton) {
        m_grabbing = false;
        if (m_hadCursor) {
            setCursor(m_savedCursor);
        } else {
            unsetCursor();
        }
    }
    QWidget::mouseReleaseEvent(event);
}

// ---- keys and clipboard ---------------------------------------------------------------------------

void TMultiImage::keyPressEvent(QKeyEvent *event) {
    // Every key is signalled first, including those the clipboard keys below take.
    emit keyDown(event->key());
    // Only Shift and Ctrl count, so other modifiers held down do not stop the shortcuts.
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    const int key = event->key();
    // Ctrl+C and Ctrl+Ins copy, Ctrl+X and Shift+Del cut, Ctrl+V and Shift+Ins paste; other keys
    // go to the base class unaccepted.
    if ((mods == Qt::ControlModifier && (key == Qt::Key_C || key == Qt::Key_Insert))) {
        CopyToClipboard();
    } else if ((mods == Qt::ControlModifier && key == Qt::Key_X) ||
               (mods == Qt::ShiftModifier && key == Qt::Key_Delete)) {
        CutToClipboard();
    } else if ((mods == Qt::ControlModifier && key == Qt::Key_V) ||
               (mods == Qt::ShiftModifier && key == Qt::Key_Insert)) {
        PasteFromClipboard();
    } else {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TMultiImage::CopyToClipboard() {
    if (!hasPicture()) {
        return;
    }
    // Through the DIB form, so that what leaves is what a paste here would accept.
    const DibBlock dib = GraphicToDib(&m_picture);
    QImage copy;
    // If the DIB cannot be turned back into a bitmap, the clipboard is left as it was.
    if (DibToBitmap(&dib, 0, 0, nullptr, copy)) {
        QApplication::clipboard()->setImage(copy);
    }
}

void TMultiImage::CutToClipboard() {
    if (hasPicture()) {
        // The picture is cleared after copying even if the copy put nothing on the clipboard.
        CopyToClipboard();
        Clear();
    }
}

void TMultiImage::PasteFromClipboard() {
    const orva::imageio::DibBlock dib = ClipboardDib();
    QImage pasted;
    // An empty clipboard or a DIB that cannot be turned into a bitmap leaves the control
    // unchanged.
    if (!dib || !DibToBitmap(&dib, 0, 0, nullptr, pasted)) {
        return;
    }
    // A paste ends a moving text without giving the control its colour back.
    endTextMode(false);
    const int bits = ReadBitDepth(m_imageReadRes, DeviceColorDepth(depth()));
    // A read depth of zero keeps the pasted depth; any other depth that differs is converted, and
    // a failed conversion keeps the picture as pasted.
    if (bits != 0 && bits != pasted.depth()) {
        const DibBlock dib = GraphicToDib(&pasted);
        QImage converted;
        if (DibToBitmap(&dib, bits, m_imageDither ? 1 : 0, this, converted)) {
            pasted = converted;
        }
    }
    m_metafile.reset();
    m_picture = pasted;
    // pictureChanged fits only during a load, so a paste with keep-ratio on fits the new picture
    // here.
    if (m_stretchRatio) {
        m_zoom = FitZoom(clientSize(), m_picture.size());
    }
    pictureChanged();
}

// ---- moving message texts -------------------------------------------------------------------------

int TMultiImage::TextStepInterval() const {
    return m_stepTimer->interval();
}

void TMultiImage::SetTextStepInterval(int milliseconds) {
    // Intervals below 1 ms are raised to 1.
    m_stepTimer->setInterval(std::max(1, milliseconds));
}

QPoint TMultiImage::TextBitmapPos() const {
    // Any mode other than scrolling reads the credit text's position.
    if (m_textMode == TTextMode::Scrolling)
        return QPoint(m_scrollText.Left(), m_scrollText.Top());
    return QPoint(m_creditText.Left(), m_creditText.Top());
}

bool TMultiImage::startScrollingText(const QString &name, QString *error) {
    const int w0 = clientSize().width(), h0 = clientSize().height();
    // A failed read that gives a reason stops; one that gives none goes on with whatever the
    // reader left.
    if (QString why;
        !ReadScrollingMessageFile(name, m_textFont, m_textSpeed, m_scrollMessage, m_textBack, &why) &&
        !why.isEmpty())
        return failWith(error, why);
    const QFont font = m_textFont.ToQFont();
    const QFontMetrics fm(font);
    // The whole message is drawn once as a single line, at least 1 by 1 pixel even when empty.
    const QSize size(std::max(1, fm.horizontalAdvance(m_scrollMessage)), std::max(1, fm.height()));
    QImage bitmap(size, QImage::Format_RGB32);
    bitmap.fill(bgrToQColor(m_textBack));
    {
        QPainter p(&bitmap);
        p.setFont(font);
        p.setPen(m_textFont.TextColor());
        p.drawText(0, fm.ascent(), m_scrollMessage);
    }
    m_textBitmap = bitmap;
    m_scrollText.Start(w0, h0, size);
    // The gate starts over so the speed count begins with this text.
    m_stepGate.Reset();
    // The control takes the text's background colour; endTextMode can put the saved one back.
    m_colorBeforeText = m_color;
    m_color = bgrToQColor(m_textBack);
    m_textMode = TTextMode::Scrolling;
    m_stepTimer->start();
    update();
    return true;
}

bool TMultiImage::startCreditText(const QString &name, QString *error) {
    if (QString why; !ReadCreditMessageFile(name, m_textFont, m_textSpeed, m_creditLines, m_textBack, &why) &&
                     !why.isEmpty())
        return failWith(error, why);
    const QFont font = m_textFont.ToQFont();
    m_creditText.Start(clientSize().width(), clientSize().height(), m_creditLines,
                       [font](const QString &line) {
                           const QFontMetrics fm(font);
                           return QSize(fm.horizontalAdvance(line), fm.height());
                       });
    m_textBitmap = QImage();
    renderCreditLine();
    m_stepGate.Reset();
    // Restarting a credit text keeps the colour saved before the first one, rather than saving the
    // text colour.
    if (m_textMode != TTextMode::Credit)
        m_colorBeforeText = m_color;
    m_color = bgrToQColor(m_textBack);
    m_textMode = TTextMode::Credit;
    m_stepTimer->start();
    update();
    return true;
}

void TMultiImage::renderCreditLine() {
    const QSize size = m_creditText.BitmapSize();
    // An invalid or empty size keeps the bitmap as it was, which after a start is null.
    if (!size.isValid() || size.isEmpty())
        return;
    const QFont font = m_textFont.ToQFont();
    QImage bitmap(size, QImage::Format_RGB32);
    bitmap.fill(bgrToQColor(m_textBack));
    QPainter p(&bitmap);
    p.setFont(font);
    p.setPen(m_textFont.TextColor());
    p.drawText(0, QFontMetrics(font).ascent(), m_creditText.Shown());
    p.end();
    m_textBitmap = bitmap;
}

void TMultiImage::StepScrollingText() {
    // Ticks between moves, as the gate counts them at the text speed, do nothing.
    if (m_textMode != TTextMode::Scrolling || !m_stepGate.Step(m_textSpeed))
        return;
    m_scrollText.Step();
    update();
}

void TMultiImage::StepCreditText() {
    if (m_textMode != TTextMode::Credit || !m_stepGate.Step(m_textSpeed))
        return;
    // The line is drawn again only when the step reports that the shown text changed.
    if (m_creditText.Step())
        renderCreditLine();
    update();
}

void TMultiImage::endTextMode(bool restoreColor) {
    // Does nothing when no text is moving, so it can be called freely before loads and clears.
    if (m_textMode == TTextMode::None)
        return;
    // A paste passes false so the background keeps the text's colour.
    if (restoreColor)
        m_color = m_colorBeforeText;
    m_textMode = TTextMode::None;
    m_stepTimer->stop();
    m_textBitmap = QImage();
    update();
}

} // namespace orva::imaging
