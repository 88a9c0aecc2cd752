// The imaging toolbar.
#include "imaging/doctoolbar/TVisDocImageToolbar.h"
#include "common/WaitCursor.h"
#include "imaging/core/ClipboardPicture.h"

#include "common/Trace.h"
#include "common/UserMessages.h"
#include "imaging/core/ErrorInvalid.h"
#include "imaging/docforms/ScanDialogs.h"
#include "imaging/doctoolbar/TPrintOptionsDialog.h"
#include "imaging/doctoolbar/TScanPagesDialog.h"
#include "imaging/docview/DocGlyphs.h"
#include "imaging/docview/DocRender.h"
#include "imaging/docview/DocViewGeometry.h"
#include "platform/modal/ModalDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

namespace orva::imaging {

namespace {

// The viewer answers a failure with the user's message; the press then fails with it.
void raiseIfFailed(const QString &error) {
    // An empty message means the action succeeded; anything else becomes an ErrorInvalid, which
    // ExecuteButton catches and turns back into the caller's error text.
    if (!error.isEmpty()) {
        throw ErrorInvalid(error);
    }
}

} // namespace

// ---- the button -----------------------------------------------------------------------------------

TVisTBButton::TVisTBButton(TVisTbBtn index, TVisDocImageToolbar *toolbar)
    : QToolButton(toolbar), m_index(index), m_toolbar(toolbar) {
    // The object name and the icon come from the same ButtonName key, so the icon set and any
    // lookup by name follow the enum value (zoom in is named "ZOOMIN").
    setObjectName(ButtonName(index));
    setIcon(DocGlyphIcon(ButtonName(index)));
    setIconSize(QSize(16, 16));
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(ButtonHint(index));
    resize(kButtonWidth, kButtonHeight);
    // Every button starts disabled; the toolbar constructor's closing Refresh sets the real state
    // once all buttons exist.
    setEnabled(false);
    if (index == ibdocPrior || index == ibdocNext) {
        // Held down, the page buttons turn page after page: the first repeat after 400 ms, then
        // one every 100 ms.
        setAutoRepeat(true);
        setAutoRepeatDelay(400);
        setAutoRepeatInterval(100);
    }
    // Each click, including each auto-repeat, goes through the toolbar's full press path with its
    // hooks, cursor and refresh.
    connect(this, &QToolButton::clicked, this, [this] { m_toolbar->buttonClicked(m_index); });
}

void TVisTBButton::mousePressEvent(QMouseEvent *event) {
    // The pressed button becomes the keyboard focus so the arrow keys continue from it; the
    // repaint moves the dotted ring off the previously focused button.
    m_toolbar->m_focused = m_index;
    if (m_toolbar->focusPolicy() != Qt::NoFocus) {
        m_toolbar->setFocus(Qt::MouseFocusReason);
    }
    m_toolbar->update();
    QToolButton::mousePressEvent(event);
}

void TVisTBButton::paintEvent(QPaintEvent *event) {
    QToolButton::paintEvent(event);
    // The buttons never take focus themselves, so the ring is drawn only on the toolbar's
    // remembered button and only while the toolbar holds focus.
    if (!m_toolbar->hasFocus() || m_toolbar->m_focused != m_index) {
        return;
    }
    QPainter p(this);
    p.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
    // The ring sits 3 pixels inside the top-left and 4 inside the bottom-right, and shifts one
    // pixel down and right while the button is pressed.
    const QRect r = rect().adjusted(3, 3, -4, -4).translated(isDown() ? QPoint(1, 1) : QPoint());
    p.drawRect(r);
}

// ---- the toolbar ----------------------------------------------------------------------------------

TVisDocImageToolbar::TVisDocImageToolbar(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("VisDocImageToolbar"));
    setFocusPolicy(Qt::StrongFocus);
    m_scaleCombo = new QComboBox(this);
    m_scaleCombo->setObjectName(QStringLiteral("ScaleCombo"));
    m_scaleCombo->setEditable(false);
    m_scaleCombo->setToolTip(QStringLiteral("Image Enhancement Method"));
    // Without focus the combo leaves keyboard focus with the toolbar, so the arrow keys keep
    // moving the button ring.
    m_scaleCombo->setFocusPolicy(Qt::NoFocus);
    // The item's index is cast straight to TScaleToGray here and in Refresh, so this order must
    // match that enum: index 7, "Anti_256", is S_Gray_Anti_256.
    m_scaleCombo->addItems({QStringLiteral("Gray_None"), QStringLiteral("Gray_8"), QStringLiteral("Gray_12"),
                            QStringLiteral("Gray_20"), QStringLiteral("Gray_24"), QStringLiteral("Gray_25"),
                            QStringLiteral("Anti_16"), QStringLiteral("Anti_256")});
    // Only the user's choice sets the viewer's mode: the toolbar's own selections run nothing.
    connect(m_scaleCombo, &QComboBox::activated, this, [this](int index) {
        if (!m_viewer) {
            return;
        }
        try {
            // The failure is reported through actionFailed rather than leaving the slot, and
            // Refresh then runs either way so the combo shows the mode the viewer actually has.
            const WaitCursor busy;
            m_viewer->SetScaleDoc(static_cast<TScaleToGray>(index));
        } catch (const std::exception &e) {
            emit actionFailed(QString::fromUtf8(e.what()));
        }
        Refresh();
    });
    // Buttons are made in enum order, so m_buttons[i]->Index() equals i; indexing m_buttons by
    // m_focused relies on this.
    for (int i = 0; i < kVisTbBtnCount; ++i) {
        m_buttons[static_cast<std::size_t>(i)] = new TVisTBButton(static_cast<TVisTbBtn>(i), this);
    }
    m_visible.set();
    // Paste's enabled state depends on whether the clipboard holds a picture, so every clipboard
    // change re-evaluates the buttons.
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &TVisDocImageToolbar::Refresh);
    resize(241, 25);
    layoutButtons();
    Refresh();
}

TVisDocImageToolbar::~TVisDocImageToolbar() {
    // Only the stateChanged connection is kept in m_viewerChanged, so that is the one dropped
    // here.
    disconnect(m_viewerChanged);
}

void TVisDocImageToolbar::SetDocumentImage(VisDocumentImage *viewer) {
    // The old viewer's stateChanged connection is dropped first, so its changes no longer refresh
    // this toolbar.
    disconnect(m_viewerChanged);
    m_viewer = viewer;
    if (viewer) {
        m_viewerChanged = connect(viewer, &VisDocumentImage::stateChanged, this, [this](QObject *sender) {
            // The signal carries its sender; news from any other viewer is ignored.
            if (sender == m_viewer) {
                Refresh();
            }
        });
        // Queued, the refresh runs after the viewer is fully gone and the guarded pointer reads
        // null, so every button is disabled.
        connect(viewer, &QObject::destroyed, this, &TVisDocImageToolbar::Refresh, Qt::QueuedConnection);
    }
    Refresh();
}

void TVisDocImageToolbar::SetVisibleButtons(TVisTbBtns buttons) {
    m_visible = buttons;
    for (int i = 0; i < kVisTbBtnCount; ++i) {
        m_buttons[static_cast<std::size_t>(i)]->setVisible(m_visible.test(static_cast<std::size_t>(i)));
    }
    // If the focused button was hidden, focus moves to the first visible button in enum order;
    // with none visible, m_focused is left as it was.
    if (!m_visible.test(m_focused)) {
        for (int i = 0; i < kVisTbBtnCount; ++i) {
            if (m_visible.test(static_cast<std::size_t>(i))) {
                m_focused = static_cast<TVisTbBtn>(i);
                break;
            }
        }
    }
    // sizeHint depends on how many buttons are visible, so layouts are told to ask again.
    updateGeometry();
    layoutButtons();
}

void TVisDocImageToolbar::SetFlat(bool flat) {
    m_flat = flat;
    for (TVisTBButton *b : m_buttons) {
        b->setAutoRaise(flat);
    }
}

QStringList TVisDocImageToolbar::BuiltInHints() {
    QStringList hints;
    for (int i = 0; i < kVisTbBtnCount; ++i) {
        hints.append(ButtonHint(static_cast<TVisTbBtn>(i)));
    }
    return hints;
}

void TVisDocImageToolbar::SetHints(const QStringList &hints) {
    // A list identical to the built-in hints is stored as empty, so Hints() reports only real
    // customisations.
    m_hints = hints == BuiltInHints() ? QStringList() : hints;
    applyHints();
}

void TVisDocImageToolbar::applyHints() {
    for (int i = 0; i < kVisTbBtnCount; ++i) {
        // value() gives an empty string beyond the list's end, and any empty entry falls back to
        // the built-in hint.
        const QString own = m_hints.value(i);
        m_buttons[static_cast<std::size_t>(i)]->setToolTip(
            own.isEmpty() ? ButtonHint(static_cast<TVisTbBtn>(i)) : own);
    }
}

void TVisDocImageToolbar::SetPrintDialog(QPrinter *printer) {
    m_printer = printer;
    // Print's enabled state depends on whether a printer is assigned.
    Refresh();
}

TToolbarState TVisDocImageToolbar::state() const {
    TToolbarState s;
    // The viewer fields stay at their defaults when no viewer is linked; ButtonEnabled reads
    // everything from this one snapshot.
    s.Linked = !m_viewer.isNull();
    s.ToolbarEnabled = isEnabled();
    s.PrinterAssigned = m_printer != nullptr;
    s.ClipboardHasPicture = ClipboardHasPicture();
    if (m_viewer) {
        s.ViewerEnabled = m_viewer->isEnabled();
        s.HasImage = m_viewer->HasImage();
        s.BitCount = m_viewer->ImageBitCount();
        s.Page = m_viewer->TiffPage();
        s.PageCount = m_viewer->TiffPageCount();
    }
    return s;
}

void TVisDocImageToolbar::Refresh() {
    const TToolbarState s = state();
    const TControlMode mode = m_viewer ? m_viewer->ControlMode() : cmNone;
    for (TVisTBButton *b : m_buttons) {
        b->setEnabled(ButtonEnabled(b->Index(), s));
        const bool down = ButtonDown(b->Index(), mode);
        // Only the button matching the viewer's current control mode is made checkable and
        // checked; the rest stay plain push buttons, so a click cannot leave them latched.
        b->setCheckable(down);
        b->setChecked(down);
    }
    m_scaleCombo->setEnabled(s.Linked && s.ToolbarEnabled && s.ViewerEnabled);
    if (m_viewer) {
        // setCurrentIndex does not emit activated, so mirroring the viewer here never calls
        // SetScaleDoc back.
        m_scaleCombo->setCurrentIndex(static_cast<int>(m_viewer->ScaleDoc()));
    }
}

void TVisDocImageToolbar::buttonClicked(TVisTbBtn button) {
    // ExecuteButton has already caught the failure and filled error; the press reports it as a
    // signal rather than an exception in the event loop.
    if (QString error; !ExecuteButton(this, button, &error)) {
        emit actionFailed(error);
    }
}

bool TVisDocImageToolbar::isLongAction(TVisTbBtn button) const {
    // The result is passed to the WaitCursor that wraps runAction in executeButton.
    switch (button) {
    case ibdocOpen:
    case ibdocSave:
    case ibdocPrint:
    case ibdocScanPages:
    case ibdocSelectScanner:
    case ibdocDelete:
    case ibdocEditTags:
    case ibdocEffects:
    case ibdocPanZoom:
    case ibdocMagnify:
    case ibdocAnnotEdit:
        // Dialogs and mode switches: the user acts next, not the program.
        return false;
    default:
        return true;
    }
}

bool TVisDocImageToolbar::ExecuteButton(QObject *sender, TVisTbBtn button, QString *error) {
    Q_UNUSED(sender);
    // The actions and the viewer under them raise their failures; they stop here, so that no caller
    // outside the toolbar has to guard a press.
    try {
        // A press without a viewer, or one vetoed by BeforeAction, returns here without error and
        // counts as success.
        executeButton(button);
    } catch (const ErrorInvalid &e) {
        return failWith(error, e.message());
    } catch (const std::exception &e) {
        return failWith(error, QString::fromUtf8(e.what()));
    }
    return true;
}

void TVisDocImageToolbar::executeButton(TVisTbBtn button) {
    // Without a viewer the press does nothing and no hook runs.
    if (!m_viewer) {
        return;
    }
    if (BeforeAction) {
        bool allow = true;
        BeforeAction(this, button, allow);
        if (!allow) {
            // A click has already toggled a checkable button; the refresh puts its checked state
            // back to match the viewer before the vetoed press returns, and AfterAction is not
            // called.
            Refresh();
            return;
        }
    }
    // Whatever happens in the action, the cursor, the print-job setting and the buttons are put
    // right before the failure passes on.
    struct Restore {
        TVisDocImageToolbar &toolbar;
        QPointer<VisDocumentImage> viewer;
        bool beginEndDoc;
        ~Restore() {
            if (viewer) {
                viewer->SetP_Begin_End_Doc(beginEndDoc);
            }
            toolbar.Refresh();
        }
    } restore{*this, m_viewer, m_viewer->P_Begin_End_Doc()};
    {
        // The inner scope ends the busy cursor before AfterAction runs and before any failure
        // leaves this method.
        const WaitCursor busy(isLongAction(button));
        runAction(button);
    }
    if (AfterAction) {
        // Reached only when runAction did not throw: a failed action never calls AfterAction.
        AfterAction(this, button);
    }
}

void TVisDocImageToolbar::runAction(TVisTbBtn button) {
    // executeButton checked the viewer before calling, so the dereference is valid here.
    VisDocumentImage &v = *m_viewer;
    // Viewer methods that report through an out-parameter leave their message here; the cases that
    // use helper methods throw on their own.
    QString error;
    switch (button) {
    case ibdocOpen:
        open();
        break;
    case ibdocSave:
        save();
        break;
    case ibdocPrint:
        print();
        break;
    case ibdocPanZoom:
    case ibdocMagnify:
    case ibdocAnnotEdit:
        // Pressing a mode button sets its mode, or clears it back to cmNone when that mode is
        // already active: Magnify then Magnify ends at cmNone.
        v.SetControlMode(ToggledMode(button, v.ControlMode()));
        break;
    case ibdocZoomIn:
        // With no value returned, the scale is left as it was; the tests show 100 going to 105 and
        // 997 to 1002, with a further press leaving 1002.
        if (const std::optional<double> p = ZoomInPercent(v.ScalePercent())) {
            v.SetScalePercent(*p);
        }
        break;
    case ibdocZoomOut:
        if (const std::optional<double> p = ZoomOutPercent(v.ScalePercent())) {
            v.SetScalePercent(*p);
        }
        break;
    case ibdocResetZoom:
        v.SetScalePercent(100);
        break;
    case ibdocBestFit:
        v.BestFit();
        break;
    case ibdocScanPages:
        scanPages();
        break;
    case ibdocSelectScanner:
        if (!window()) {
            throw ErrorInvalid(ErrorInvalidText::ParentWindowRequired());
        }
        selectScanner();
        break;
    case ibdocCut:
        v.CutToClipboard();
        break;
    case ibdocCopy:
        v.CopyToClipboard();
        break;
    case ibdocPaste:
        v.PasteFromClipboard();
        break;
    case ibdocEditTags:
        v.EditTags(&error);
        break;
    case ibdocInvert:
        v.Invert(&error);
        break;
    case ibdocRotate90:
        // Rotations fill any uncovered area with white.
        v.Rotate(qRgb(255, 255, 255), -90, &error);
        break;
    case ibdocRotate180:
        v.Rotate(qRgb(255, 255, 255), 180, &error);
        break;
    case ibdocDeskew:
        v.Deskew(0, &error);
        break;
    case ibdocRemoveBorder:
        v.RemoveBorder(0, &error);
        break;
    case ibdocEffects:
        v.ShowEffects(&error);
        break;
    case ibdocFirst:
        v.FirstPage(&error);
        break;
    case ibdocPrior:
        v.PriorPage(&error);
        break;
    case ibdocNext:
        v.NextPage(&error);
        break;
    case ibdocLast:
        v.LastPage(&error);
        break;
    case ibdocDelete:
        deletePage();
        break;
    case ibdocPack:
        v.PackTiff(&error);
        break;
    case ibdocUpdate:
        v.ReplacePage(&error);
        break;
    }
    raiseIfFailed(error);
}

void TVisDocImageToolbar::tell(const QString &text) {
    // With no message sink on the viewer, the text is dropped silently.
    if (m_viewer && m_viewer->Messages()) {
        m_viewer->Messages()->information(window()->windowTitle(), text);
    }
}

void TVisDocImageToolbar::open() {
    // An assigned BeforeAction hook is taken to handle opening itself, so the hint is shown only
    // when neither hook is set.
    if (!MMOpenDialog) {
        if (!BeforeAction) {
            tell(QStringLiteral(
                "Toolbar. Assign either a MMOpenDialog or a BeforeAction event to open a file"));
        }
        return;
    }
    QString file;
    int page = 0;
    // The dialog supplies both the file and the page to show; returning false means nothing is
    // opened.
    if (!MMOpenDialog(this, file, page)) {
        return;
    }
    orva::imageio::lib::FileInfo info;
    // A file the image library cannot identify fails with the not-supported message before any
    // load is tried.
    if (!DllFileInfo(file, info)) {
        throw ErrorInvalid(ErrorInvalidText::FormatNotSupported());
    }
    const WaitCursor busy;
    // The reported type is compared without regard to case; only TIFF honours the page the dialog
    // chose.
    if (info.type.toUpper() == QLatin1String("TIFF")) {
        // The page at its own depth: a colour or gray page read at 1 bit would be dithered, and
        // saved or updated that way.
        QString error;
        // A file that did not answer has been told of once already.
        if (!m_viewer->LoadTiff(file, page, 0, &error) && !m_viewer->NotAnswered()) {
            raiseIfFailed(error);
        }
    } else {
        m_viewer->LoadImageFile(file, lAutoMatic, false);
    }
}

void TVisDocImageToolbar::save() {
    if (!MMSaveDialog) {
        if (!BeforeAction) {
            tell(QStringLiteral(
                "Toolbar. Assign either a MMSaveDialog or a BeforeAction event to save a file"));
        }
        return;
    }
    QString file;
    // The dialog has asked whether an existing file may be replaced: the picture becomes the file.
    if (MMSaveDialog(this, file)) {
        const WaitCursor busy;
        QString error;
        // Any failure comes back as text and is raised as the press's failure.
        m_viewer->SaveTiffPicture(file, &error);
        raiseIfFailed(error);
    }
}

void TVisDocImageToolbar::print() {
    if (!m_printer) {
        return;
    }
    // The options dialog is shown first; cancelling it, or the print dialog after it, prints
    // nothing.
    TPrintOptionsDialog options(this);
    if (RunModalDialog(options) != QDialog::Accepted) {
        return;
    }
    // Set before the print dialog; executeButton's Restore puts back the earlier value whether
    // printing completes, is cancelled or fails.
    m_viewer->SetP_Begin_End_Doc(true);
    QPrintDialog dialog(m_printer, this);
    if (RunModalDialog(dialog) != QDialog::Accepted) {
        return;
    }
    const WaitCursor busy;
    QString error;
    if (options.ImageSize()) {
        // All position and size arguments are zero here; the tests show the picture printed at its
        // own physical size, one inch for 100 pixels at 100 dpi.
        m_viewer->PrintImage(*m_printer, 0, 0, 0, 0, false, &error);
        raiseIfFailed(error);
        return;
    }
    // "Paper Size": as large as the page allows with the picture's shape kept.
    const QSize page = m_printer->pageLayout().paintRectPixels(m_printer->resolution()).size();
    const QSize size =
        DocViewGeometry::FitInside(QSize(m_viewer->ImageWidth(), m_viewer->ImageHeight()), page);
    m_viewer->PrintImage(*m_printer, 0, 0, size.width(), size.height(), false, &error);
    raiseIfFailed(error);
}

void TVisDocImageToolbar::scanPages() {
    TScanPagesDialog dialog(this);
    // The scan runs only if the dialog was accepted; a failed scan that leaves no ScanMessage ends
    // silently.
    if (RunModalDialog(dialog) == QDialog::Accepted && !m_viewer->Scan(dialog.Pages()) &&
        !m_viewer->ScanMessage().isEmpty()) {
        throw ErrorInvalid(m_viewer->ScanMessage());
    }
}

void TVisDocImageToolbar::selectScanner() {
    // The chooser is asked for this window only: the next call installs its own.
    QWidget *owner = window();
    // The chooser lists the devices with the current ScanSource passed in.
    SetScanSourceChooser(
        [owner](const QStringList &devices) { return ChooseScanSource(owner, devices, ScanSource()); });
    const bool chosen = SelectTwainSource(owner);
    // Cleared right after, so later calls do not show this window's chooser.
    SetScanSourceChooser({});
    // A failure whose code is ErrStopped is not reported; every other failure raises
    // LastErrorText.
    if (!chosen && LastErrorCode() != orva::imageio::ErrStopped) {
        throw ErrorInvalid(LastErrorText());
    }
}

void TVisDocImageToolbar::deletePage() {
    if (ConfirmDelete) {
        // Without anyone to ask, the page stays.
        UserMessages *messages = m_viewer->Messages();
        if (!messages ||
            messages->ask(UserMessages::Buttons::ConfirmOkCancel, window()->windowTitle(),
                          QStringLiteral("Delete Current Tiff Page ?")) != UserMessages::Answer::Ok) {
            return;
        }
    }
    QString error;
    // Reached when ConfirmDelete is off or the user answered Ok.
    m_viewer->DeleteCurrentPage(&error);
    raiseIfFailed(error);
}

// ---- layout and keys ------------------------------------------------------------------------------

int TVisDocImageToolbar::visibleCount() const {
    // Never below one, so sizes keep room for a button even when all are hidden.
    return std::max<int>(1, static_cast<int>(m_visible.count()));
}

QSize TVisDocImageToolbar::sizeHint() const {
    // With the combo 80 wide and 16 visible buttons of 20 each, the hint is 80 + 16 * 20 = 400 by
    // 25.
    return {kScaleComboWidth + kButtonWidth * visibleCount(), 25};
}

QSize TVisDocImageToolbar::minimumSizeHint() const {
    return {kScaleComboWidth + kButtonWidth * visibleCount(), kButtonHeight};
}

void TVisDocImageToolbar::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    layoutButtons();
}

void TVisDocImageToolbar::layoutButtons() {
    const int h = height();
    // The combo keeps its own height but is capped at the toolbar height less 3 (never below
    // kButtonHeight), then centred vertically.
    const int comboHeight = std::min(m_scaleCombo->sizeHint().height(), std::max(kButtonHeight, h - 3));
    m_scaleCombo->setGeometry(0, std::max(0, (h - comboHeight) / 2), kScaleComboWidth, comboHeight);
    // The space right of the combo is shared among the visible buttons: 403 pixels over 16 buttons
    // gives 25 each, and the 3 spare pixels widen the first three to 26.
    const QVector<int> widths = ShareWidths(width() - kScaleComboWidth, visibleCount());
    // Buttons fill the height less 4 pixels, kept between kButtonHeight and 28.
    const int buttonHeight = std::clamp(h - 4, kButtonHeight, 28);
    int x = kScaleComboWidth;
    int slot = 0;
    for (TVisTBButton *b : m_buttons) {
        if (!m_visible.test(b->Index())) {
            // Hidden buttons wait beyond the right edge.
            b->setGeometry(width() + kButtonWidth, 0, kButtonWidth, kButtonHeight);
            continue;
        }
        // If ShareWidths returned fewer widths than visible buttons, the rest take kButtonWidth.
        const int w = widths.value(slot++, kButtonWidth);
        b->setGeometry(x, (h - buttonHeight) / 2, w, buttonHeight);
        x += w;
    }
}

void TVisDocImageToolbar::keyPressEvent(QKeyEvent *event) {
    const int key = event->key();
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
        const int step = key == Qt::Key_Left ? -1 : 1;
        // The arrows move to the next visible button in that direction and stop at either end
        // without wrapping.
        for (int i = m_focused + step; i >= 0 && i < kVisTbBtnCount; i += step) {
            if (m_visible.test(static_cast<std::size_t>(i))) {
                m_focused = static_cast<TVisTbBtn>(i);
                break;
            }
        }
        // Every button is repainted because the ring may have moved from any one to any other.
        for (TVisTBButton *b : m_buttons) {
            b->update();
        }
        event->accept();
        return;
    }
    if (key == Qt::Key_Space) {
        // Space presses only a focused button that is visible and enabled; click() goes through
        // the same press path as the mouse.
        if (m_buttons[m_focused]->isEnabled() && m_buttons[m_focused]->isVisible()) {
            m_buttons[m_focused]->click();
        }
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TVisDocImageToolbar::focusInEvent(QFocusEvent *event) {
    QWidget::focusInEvent(event);
    // The repaint shows or hides the ring as focus arrives or leaves.
    m_buttons[m_focused]->update();
}

void TVisDocImageToolbar::focusOutEvent(QFocusEvent *event) {
    QWidget::focusOutEvent(event);
    m_buttons[m_focused]->update();
}

void TVisDocImageToolbar::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        // Disabling or enabling the toolbar feeds ToolbarEnabled, so every button and the combo
        // are re-evaluated.
        Refresh();
    }
}

} // namespace orva::imaging
