// The image area of the main window: the strip, the picture, the image keys, print and the source.
#include "app/RequestImagePanel.h"

#include "common/FileWait.h"
#include "common/HostText.h"
#include "common/LocalPath.h"
#include "common/PrinterLookup.h"
#include "common/ResourceCursors.h"
#include "common/Trace.h"
#include "common/UserMessages.h"
#include "common/WaitCursor.h"
#include "imaging/imagelist/ImageList.h"
#include "imaging/imagelist/RequestImages.h"
#include "imaging/view/TMultiImage.h"
#include "platform/modal/ModalDialog.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using orva::imaging::TMultiImage;

RequestImagePanel::RequestImagePanel(QListWidget &nameList, UserMessages &messages, QWidget *parent)
    : QWidget(parent), m_nameList(nameList), m_messages(messages) {
    setObjectName(QStringLiteral("ViewPanel"));
    buildStrip();
    m_view = new TMultiImage(this);
    m_view->setObjectName(QStringLiteral("ViewMultiImage"));
    m_view->SetJPegSaveSmooth(5);
    m_view->setFocusPolicy(Qt::StrongFocus);
    m_view->setCursor(ResourceCursors::Load("MAGGLASS"));
    static_cast<QVBoxLayout *>(layout())->addWidget(m_view, 1);
    // The view, the zoom bar and the name list send their events to eventFilter.
    m_view->installEventFilter(this);
    m_zoomToolBar->installEventFilter(this);
    m_nameList.installEventFilter(this);
    connect(&m_nameList, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { ShowEntry(m_nameList.row(item)); });
    // Flags of 0 hide the zoom bar and disable printing until an image is fitted.
    UpdateImageControls(0);
}

void RequestImagePanel::buildStrip() {
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto *strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("ImageStrip"));
    auto *h = new QHBoxLayout(strip);
    h->setContentsMargins(2, 2, 2, 2);
    m_zoomToolBar = new QToolBar(strip);
    m_zoomToolBar->setObjectName(QStringLiteral("ZoomToolBar"));
    // slot is generic, so both member function pointers and lambdas can be connected.
    const auto addTool = [this](const QString &name, const QString &hint, const QString &glyph, auto slot) {
        auto *b = new QToolButton(m_zoomToolBar);
        b->setObjectName(name);
        b->setToolTip(hint);
        b->setText(glyph);
        b->setFocusPolicy(Qt::NoFocus);
        m_zoomToolBar->addWidget(b);
        connect(b, &QToolButton::clicked, this, slot);
        return b;
    };
    addTool(QStringLiteral("FitToolButton"), QStringLiteral("Fit to window"), QStringLiteral("Fit"),
            &RequestImagePanel::ViewFit);
    addTool(QStringLiteral("ActualToolButton"), QStringLiteral("Actual size"), QStringLiteral("1:1"),
            &RequestImagePanel::ViewActualSize);
    addTool(QStringLiteral("ZoomInToolButton"), QStringLiteral("Zoom in"), QStringLiteral("+"),
            &RequestImagePanel::ViewZoomIn);
    addTool(QStringLiteral("ZoomOutToolButton"), QStringLiteral("Zoom out"), QStringLiteral("-"),
            &RequestImagePanel::ViewZoomOut);
    addTool(QStringLiteral("RotateLeftToolButton"), QStringLiteral("Rotate anticlockwise"),
            QStringLiteral("\u21ba"), [this] { ViewRotate(false); });
    addTool(QStringLiteral("RotateRightToolButton"), QStringLiteral("Rotate clockwise"),
            QStringLiteral("\u21bb"), [this] { ViewRotate(true); });
    // The print button is kept so that UpdateImageControls can enable or disable it.
    m_printToolButton = addTool(QStringLiteral("PrintToolButton"), QStringLiteral("Print image (Alt+P)"),
                                QStringLiteral("Print"), &RequestImagePanel::PrintToolButtonClick);
    m_prevImage = new QPushButton(QStringLiteral("<"), strip);
    m_prevImage->setObjectName(QStringLiteral("PrevImageButton"));
    m_nextImage = new QPushButton(QStringLiteral(">"), strip);
    m_nextImage->setObjectName(QStringLiteral("NextImageButton"));
    m_prevImage->setFocusPolicy(Qt::NoFocus);
    m_nextImage->setFocusPolicy(Qt::NoFocus);
    connect(m_prevImage, &QPushButton::clicked, this, &RequestImagePanel::ViewPrevious);
    connect(m_nextImage, &QPushButton::clicked, this, &RequestImagePanel::ViewNext);
    m_viewCounter = new QLabel(strip);
    m_viewCounter->setObjectName(QStringLiteral("ViewCounter"));
    h->addWidget(m_zoomToolBar);
    // Stretches on both sides centre the previous/counter/next group.
    h->addStretch(1);
    h->addWidget(m_prevImage);
    h->addWidget(m_viewCounter);
    h->addWidget(m_nextImage);
    h->addStretch(1);
    v->addWidget(strip);
}

void RequestImagePanel::setSettings(const TOrvaSettings &settings) {
    m_settings = settings;
    // New settings reset the source and pattern, which drops any change made through
    // NewSourceClick.
    DefaultSourceClick();
}

// ---- the request's files ---------------------------------------------------------------------------

ImageList::TImageListSettings RequestImagePanel::ListSettings() const {
    ImageList::TImageListSettings list;
    list.ImageSources = m_settings.ImageSources;
    // The pattern in use is passed, not the configured one, so a pattern changed by NewSourceClick
    // takes effect.
    list.SubDirectoryMask = m_maskInUse;
    list.NoImageName = m_settings.NoImageName;
    return list;
}

bool RequestImagePanel::LoadRequest(const QByteArray &number) {
    QString used;
    // RequestEntries reports the source it used through `used`.
    const QStringList entries = RequestImages::RequestEntries(number, ListSettings(), used);
    m_currentSource = used;
    m_nameList.clear();
    for (const QString &entry : entries) {
        // Each row shows the entry's first line. The whole entry is kept under UserRole for
        // ShowImage.
        auto *item = new QListWidgetItem(entry.section(QLatin1Char('\n'), 0, 0), &m_nameList);
        item->setData(Qt::UserRole, entry);
    }
    m_imageIndex = 0;
    // Returns false when the request has no entries, because index 0 is then out of range, or when
    // the first image cannot be shown.
    return ShowImage(m_imageIndex);
}

bool RequestImagePanel::ShowImage(int index) {
    // An out-of-range index leaves everything unchanged.
    if (index < 0 || index >= m_nameList.count()) {
        return false;
    }
    // The wait cursor lasts until the function returns, on every path.
    const WaitCursor wait;
    try {
        RequestImages::TShowSettings show;
        show.CurrentSource = m_currentSource;
        show.FirstSource = m_settings.ImageSources.value(0);
        show.Mask = m_maskInUse;
        show.NoImageName = m_settings.NoImageName;
        show.SecureImageName = m_settings.SecureImageName;
        const RequestImages::TShownImage shown = RequestImages::ChooseImage(
            m_nameList.item(index)->data(Qt::UserRole).toString(), show, RequestImages::ProbeFile);
        m_imageDateText = shown.DateText;
        m_view->SetImageName(shown.Path);
        // The index and the current row change only after the view has taken the new name. A
        // thrown error leaves both as they were.
        m_imageIndex = index;
        m_nameList.setCurrentRow(index);
    } catch (const std::exception &e) {
        ORVA_TRACE(QStringLiteral("image not shown"), QString::fromLocal8Bit(e.what()));
        return false;
    }
    return true;
}

void RequestImagePanel::ShowEntry(int index) {
    if (ShowImage(index)) {
        // The image is fitted only when it was shown.
        ViewFit();
    }
}

void RequestImagePanel::ClearImageList() {
    // Only the list is emptied; m_imageIndex and the picture in the view are left as they are.
    m_nameList.clear();
}

void RequestImagePanel::FocusImage() {
    m_view->setFocus();
}

// ---- viewer operations -----------------------------------------------------------------------------

void RequestImagePanel::UpdateImageControls(int flags) {
    m_zoomToolBar->setVisible(flags & ShowZoomToolBar);
    // Printing needs both the flag and an available printer.
    m_printToolButton->setEnabled((flags & EnableImagePrint) && m_settings.PrinterAvailable);
    const int count = m_nameList.count();
    m_viewCounter->setText(RequestImages::ViewCounterText(m_imageIndex, count, m_imageDateText));
    // The counter is always updated, but the arrows appear only when there are at least two
    // entries.
    m_prevImage->setVisible(count >= 2);
    m_nextImage->setVisible(count >= 2);
}

void RequestImagePanel::ViewFit() {
    m_view->setCursor(ResourceCursors::Load("MAGGLASS"));
    // Stretch is off and ratio stretching is on, so the picture fits with its proportions.
    // StretchRatio() is the fitted state that the other view operations test.
    m_view->SetStretch(false);
    m_view->SetStretchRatio(true);
    UpdateImageControls(ShowZoomToolBar | EnableImagePrint);
}

void RequestImagePanel::ViewActualSize() {
    // With no picture nothing changes, not even the controls.
    if (m_view->Picture().isNull()) {
        return;
    }
    m_view->SetStretchRatio(false);
    m_view->SetScrolling(true);
    UpdateImageControls(ShowZoomToolBar | EnableImagePrint);
}

void RequestImagePanel::ViewToggleFit() {
    if (m_view->StretchRatio()) {
        ViewActualSize();
    } else {
        ViewFit();
    }
}

void RequestImagePanel::ViewZoomIn() {
    // Zooming works only at actual size and is ignored while fitted. The factors do not cancel: in
    // then out gives 1.1 * 0.9 = 0.99.
    if (!m_view->StretchRatio()) {
        m_view->ZoomInBy(1.1);
    }
}

void RequestImagePanel::ViewZoomOut() {
    if (!m_view->StretchRatio()) {
        m_view->ZoomOutBy(0.9);
    }
}

void RequestImagePanel::ViewRotate(bool clockwise) {
    const WaitCursor wait;
    // Clockwise takes three Rotate90 calls and anticlockwise takes one, so each call is an
    // anticlockwise quarter turn. The view then leaves fit mode.
    for (int i = 0; i < (clockwise ? 3 : 1); ++i) {
        m_view->Rotate90();
    }
    ViewActualSize();
}

void RequestImagePanel::ViewNext() {
    // At the last entry nothing happens; there is no wrap, and ViewPrevious likewise stops at the
    // first.
    if (m_imageIndex + 1 < m_nameList.count() && ShowImage(m_imageIndex + 1)) {
        ViewFit();
    }
}

void RequestImagePanel::ViewPrevious() {
    if (m_imageIndex > 0 && ShowImage(m_imageIndex - 1)) {
        ViewFit();
    }
}

// ---- events and keys -------------------------------------------------------------------------------

bool RequestImagePanel::eventFilter(QObject *watched, QEvent *event) {
    // In the name list, Return or Enter shows the current row. Every other event goes to the
    // default handling.
    if (watched == &m_nameList) {
        const auto *key = event->type() == QEvent::KeyPress ? static_cast<QKeyEvent *>(event) : nullptr;
        if (key && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            m_nameList.currentItem()) {
            ShowEntry(m_nameList.currentRow());
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    // For the view and the zoom bar, key presses go to ImageKey with inRequestBox false, so
    // character keys count. An unhandled key returns false and passes on.
    if (watched == m_zoomToolBar && event->type() == QEvent::MouseButtonDblClick) {
        UpdateImageControls(ShowZoomToolBar | EnableImagePrint);
    } else if (event->type() == QEvent::KeyPress) {
        return ImageKey(static_cast<QKeyEvent *>(event), false);
    } else if (watched == m_view && event->type() == QEvent::MouseButtonPress) {
        // The press point is kept so that the release can tell a click from a pan.
        m_pressAt = static_cast<QMouseEvent *>(event)->position().toPoint();
    } else if (watched == m_view && event->type() == QEvent::MouseButtonRelease) {
        imageClicked(static_cast<QMouseEvent *>(event)->position().toPoint());
    }
    return QWidget::eventFilter(watched, event);
}

void RequestImagePanel::keyPressEvent(QKeyEvent *event) {
    if (!ImageKey(event, false)) {
        QWidget::keyPressEvent(event);
    }
}

// A click (not the end of a pan) toggles fit and actual size around the clicked point.
void RequestImagePanel::imageClicked(const QPoint &at) {
    // Movement of at least the drag distance counts as a pan. Example: a press at (100,100) and a
    // release at (102,101) move 3, which is under a typical drag distance, so it is a click.
    if ((at - m_pressAt).manhattanLength() >= QApplication::startDragDistance() ||
        m_view->Picture().isNull()) {
        return;
    }
    const bool wasFitted = m_view->StretchRatio();
    const double zoom = m_view->Zoom();
    ViewToggleFit();
    // The clicked point ends up centred. Example: zoom 0.5, a click at x 200, new zoom 1.0 and a
    // view 800 wide give 200 / 0.5 * 1.0 - 400 = 0. zoom > 0 guards the division.
    if (wasFitted && zoom > 0) {
        const double now = m_view->Zoom();
        m_view->HorzScrollBar()->setValue(static_cast<int>(at.x() / zoom * now) - m_view->width() / 2);
        m_view->VertScrollBar()->setValue(static_cast<int>(at.y() / zoom * now) - m_view->height() / 2);
    }
}

bool RequestImagePanel::ImageKey(QKeyEvent *event, bool inRequestBox) {
    // Only Shift, Control and Alt are compared, so other modifiers such as keypad do not stop a
    // match.
    const Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const bool shiftOnly = mods == Qt::ShiftModifier;
    QScrollBar *hb = m_view->HorzScrollBar();
    QScrollBar *vb = m_view->VertScrollBar();
    switch (event->key()) {
    case Qt::Key_Escape:
        emit exitRequested();
        return true;
    case Qt::Key_PageUp:
        // PageUp and PageDown step by one single step; Shift alone jumps to the scroll bar's end.
        vb->setValue(shiftOnly ? vb->minimum() : vb->value() - vb->singleStep());
        return true;
    case Qt::Key_PageDown:
        vb->setValue(shiftOnly ? vb->maximum() : vb->value() + vb->singleStep());
        return true;
    case Qt::Key_Home:
        if (inRequestBox) {
            // Home and End are left to the request box's own editing while it has the focus.
            return false;
        }
        hb->setValue(shiftOnly ? hb->minimum() : hb->value() - hb->singleStep());
        return true;
    case Qt::Key_End:
        if (inRequestBox) {
            return false;
        }
        hb->setValue(shiftOnly ? hb->maximum() : hb->value() + hb->singleStep());
        return true;
    case Qt::Key_P:
        // Only Alt alone prints; P with no modifier or with others is not handled.
        if (mods == Qt::AltModifier) {
            PrintToolButtonClick();
            return true;
        }
        return false;
    default:
        break;
    }
    // Character keys belong to the request box while it has the focus.
    if (inRequestBox) {
        return false;
    }
    switch (event->key()) {
    case Qt::Key_Z:
        ViewToggleFit();
        return true;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        ViewZoomIn();
        return true;
    case Qt::Key_Minus:
        ViewZoomOut();
        return true;
    // "," and "." step through the files; with Shift alone (which may arrive as "<" and ">") on an
    // image that is not fitted they turn it instead.
    case Qt::Key_Comma:
    case Qt::Key_Less:
        if (shiftOnly && !m_view->StretchRatio()) {
            ViewRotate(false);
        } else {
            ViewPrevious();
        }
        return true;
    case Qt::Key_Period:
    case Qt::Key_Greater:
        if (shiftOnly && !m_view->StretchRatio()) {
            ViewRotate(true);
        } else {
            ViewNext();
        }
        return true;
    default:
        return false;
    }
}

// ---- print -----------------------------------------------------------------------------------------

void RequestImagePanel::PrintToolButtonClick() {
    // Nothing happens without a printer or a picture.
    if (!m_settings.PrinterAvailable || m_view->Picture().isNull()) {
        return;
    }
    // The lookup is created once, parented to the panel, and reused by later clicks.
    if (!m_printerLookup) {
        m_printerLookup = new PrinterLookup(m_messages, QStringLiteral("Print Image"),
                                            QStringLiteral("The image was not printed."), this);
    }
    // The picture shown at the click is the one printed, whatever is shown once the server answers.
    const QImage picture = m_view->Picture();
    const QString name = m_view->GetImageName();
    m_printerLookup->run([this, picture, name] {
        QPrinter printer(QPrinter::HighResolution);
        printer.setDocName(QStringLiteral("Orva:") + name);
        QPrintDialog dialog(&printer, this);
        // Cancelling the dialog is silent; only a failure after the user accepted is reported.
        if (RunModalDialog(dialog) == QDialog::Accepted && !printPicture(printer, picture, name)) {
            m_messages.error(QStringLiteral("Print Image"),
                             QStringLiteral("The image could not be printed."));
        }
    });
}

bool RequestImagePanel::PrintImage(QPrinter &printer) {
    // Prints the current picture on the caller's printer, with no dialog.
    return printPicture(printer, m_view->Picture(), m_view->GetImageName());
}

bool RequestImagePanel::printPicture(QPrinter &printer, const QImage &picture, const QString &name) {
    // A null picture fails before a painter is started.
    if (picture.isNull()) {
        return false;
    }
    printer.setDocName(QStringLiteral("Orva:") + name);
    const WaitCursor printing(ResourceCursors::Load("PRINTER"));
    QPainter painter;
    if (!painter.begin(&printer)) {
        return false;
    }
    // The printable area of the page, the picture scaled to fit it with its proportions, at the top left.
    const QRect area = printer.pageLayout().paintRectPixels(printer.resolution());
    // Example: a 1000x2000 picture on a 4800x6600 area scales by min(4.8, 3.3) to 3300x6600.
    const QSize size = picture.size().scaled(area.size(), Qt::KeepAspectRatio);
    painter.drawImage(QRect(QPoint(0, 0), size), picture);
    // The result is painter.end(), so a failure to finish the job counts as a failure.
    return painter.end();
}

// ---- image source ----------------------------------------------------------------------------------

void RequestImagePanel::NewSourceClick() {
    QString answer = m_currentSource;
    if (!m_messages.inputBox(QStringLiteral("Change Source Directory"),
                             QStringLiteral("Current Source is \"") + m_currentSource + QStringLiteral("\"."),
                             answer)) {
        // Cancelling leaves both the source and the pattern unchanged.
        return;
    }
    if (!answer.endsWith(QLatin1Char('\\')) && !answer.endsWith(QLatin1Char('/'))) {
        // A backslash is added when the path has no trailing separator.
        answer += QLatin1Char('\\');
    }
    // The source is set before it is checked. An invalid path resets it to the first configured
    // source, not to the previous one.
    m_currentSource = answer;
    if (FileWait::IsFolder(LocalPath::toLocalPath(answer))) {
        QString mask = HostText::toUnicode(m_maskInUse);
        // The pattern is asked for only after a valid folder; cancelling keeps the pattern in use.
        if (m_messages.inputBox(QStringLiteral("Change Subdirectory Pattern"),
                                QStringLiteral("Enter new pattern"), mask)) {
            m_maskInUse = HostText::fromUnicode(mask);
        }
    } else {
        m_messages.error(QStringLiteral("Invalid Path"),
                         QStringLiteral("That path does not exist \rOR maxiumum users is exceeded. \r\r"
                                        "No changes recorded."));
        m_currentSource = m_settings.ImageSources.value(0);
    }
}

void RequestImagePanel::DefaultSourceClick() {
    // value(0) gives an empty string when no sources are configured.
    m_currentSource = m_settings.ImageSources.value(0);
    m_maskInUse = HostText::fromUnicode(m_settings.SubDirectoryMask);
}

QSize RequestImagePanel::ShowPictureFile(const QString &file) {
    // The file is shown directly, bypassing the name list, so the index and counter stay as they
    // were. An empty QSize means no picture loaded.
    m_view->SetImageName(file);
    return m_view->Picture().isNull() ? QSize() : m_view->Picture().size();
}
