// The filters-and-effects dialog: window, preview and selection, Preview/Apply, progress, closing
// and settings.
#include "effects/dialog/TEffectForm.h"

#include "effects/dialog/TPaletteBox.h"
#include "effects/dialog/TTrackEdit.h"
#include "effects/dialog/TVisPImage.h"
#include "effects/dialog/TVisRubberBand.h"
#include "imaging/core/DllSP96.h"
#include "platform/imageio/DibConvert.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressBar>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

// Called by HelpAvailable before every lookup of the help pages, so the pages are registered
// before the first QFile::exists on them and again on each later check.
static void initHelpPages() {
    // The pages live in a static library, whose registration object the linker may drop.
    Q_INIT_RESOURCE(effects_help);
}

namespace orva::effects {

using namespace orva::imaging;

namespace {

// These captions are compared with tab texts and menu captions by exact text, so each must match
// its entry in TabCaptions letter for letter.
const QString kColorPalette = QStringLiteral("Color Palette");
const QString kPasteImage = QStringLiteral("Paste Image");
const QString kTransitions = QStringLiteral("Transitions");
const QString kBorders = QStringLiteral("Borders");
// Asked by CloseAndSave when a preview has been run that was never applied.
const QString kPending = QStringLiteral("There is still an action pending. Are you sure you want to exit ?");

// The menu each effect item sits in: 0 Image, 1 Deformation, 2 Correction.
int menuOf(const QString &caption) {
    // Static, so the lists are built once on first call and shared by every later lookup.
    static const QStringList deformation = {
        QStringLiteral("Engrave"),     QStringLiteral("Extrude"),    QStringLiteral("HalfTone"),
        QStringLiteral("Jiggle"),      QStringLiteral("Mirror"),     QStringLiteral("Mosaic"),
        QStringLiteral("Motion Blur"), QStringLiteral("Noisify"),    QStringLiteral("Oil Paint"),
        QStringLiteral("Page Curl"),   QStringLiteral("Pinch Hole"), QStringLiteral("Polar"),
        QStringLiteral("Rotate"),      QStringLiteral("Spray"),      QStringLiteral("Warp"),
        QStringLiteral("Wave"),        QStringLiteral("WhirlPool")};
    static const QStringList correction = {QStringLiteral("Bleed"),     QStringLiteral("Blur"),
                                           QStringLiteral("Despeckle"), QStringLiteral("Edge Detection"),
                                           QStringLiteral("Sharp"),     QStringLiteral("Soft")};
    // A caption in neither list, an unknown one included, lands in Image: "Blur" gives 2, "Wave"
    // gives 1, "Gamma" gives 0.
    return deformation.contains(caption) ? 1 : correction.contains(caption) ? 2 : 0;
}

// The help pages ship inside the program, so the dialog's help never goes missing with a folder.
const QString kHelpPages = QStringLiteral(":/effects-help/");

} // namespace

// The order here is the order of the items in the effect menus, and the first entry,
// "AutoContrast", is the page loadSettings opens when the settings name none.
QStringList TEffectForm::TabCaptions() {
    return {QStringLiteral("AutoContrast"),
            QStringLiteral("Bleed"),
            QStringLiteral("Borders"),
            QStringLiteral("Border Fade"),
            QStringLiteral("Blur"),
            QStringLiteral("Bright"),
            QStringLiteral("Color"),
            kColorPalette,
            QStringLiteral("Dark"),
            QStringLiteral("Despeckle"),
            QStringLiteral("Edge Detection"),
            QStringLiteral("Engrave"),
            QStringLiteral("Enhance"),
            QStringLiteral("Extrude"),
            QStringLiteral("Gamma"),
            QStringLiteral("Gray Area"),
            QStringLiteral("HalfTone"),
            QStringLiteral("Hue and Saturation"),
            QStringLiteral("Invert"),
            QStringLiteral("Jiggle"),
            QStringLiteral("Mirror"),
            QStringLiteral("Mosaic"),
            QStringLiteral("Motion Blur"),
            QStringLiteral("Noisify"),
            QStringLiteral("Oil Paint"),
            QStringLiteral("Page Curl"),
            kPasteImage,
            QStringLiteral("Pinch Hole"),
            QStringLiteral("Polar"),
            QStringLiteral("Rotate"),
            QStringLiteral("Sharp"),
            QStringLiteral("Soft"),
            QStringLiteral("Spray"),
            QStringLiteral("Tile Maker"),
            QStringLiteral("Threshold"),
            kTransitions,
            QStringLiteral("Warp"),
            QStringLiteral("Wave"),
            QStringLiteral("WhirlPool")};
}

// Effects listed here work on the whole picture; every other caption, unknown ones included, works
// on the selected area. "Blur" gives true and "Gamma" gives false.
bool TEffectForm::UsesArea(const QString &caption) {
    static const QStringList whole = {kBorders,
                                      QStringLiteral("Bright"),
                                      QStringLiteral("Color"),
                                      kColorPalette,
                                      QStringLiteral("Dark"),
                                      QStringLiteral("Extrude"),
                                      QStringLiteral("Gamma"),
                                      QStringLiteral("HalfTone"),
                                      QStringLiteral("Invert"),
                                      QStringLiteral("Mirror"),
                                      QStringLiteral("Motion Blur"),
                                      QStringLiteral("Tile Maker"),
                                      kTransitions,
                                      QStringLiteral("Warp")};
    return !whole.contains(caption);
}

// Decides whether the help menu, the help buttons and F1 are offered; the check is made again each
// time, not cached.
bool TEffectForm::HelpAvailable() {
    initHelpPages();
    return QFile::exists(kHelpPages + QStringLiteral("index.html"));
}

// m_messages is held by reference, so the UserMessages object must outlive the dialog and every
// ShowEffects callback that reports through it.
TEffectForm::TEffectForm(UserMessages &messages, QWidget *parent) : QDialog(parent), m_messages(messages) {
    setObjectName(QStringLiteral("EffectForm"));
    setWindowTitle(QStringLiteral("Filters and Effects"));
    SettingsPath = DefaultSettingsFile();
    // An invalid colour from the chooser is passed on as no colour, so callers can tell "none
    // chosen" from a real colour.
    ChooseColor = [this](QWidget *owner, const QColor &current) -> std::optional<QColor> {
        const QColor c = m_messages.colour(owner, current);
        return c.isValid() ? std::optional<QColor>(c) : std::nullopt;
    };
    const QColor face = palette().color(QPalette::Button);
    // Background, foreground and mask all start as the button face colour, in that order;
    // loadSettings uses the same indices 0, 1 and 2 with setColour.
    m_colours = {face, face, face};
    m_band = new TVisRubberBand(this);
    // The band reports its rectangle in preview-widget pixels; onBand turns it back into picture
    // pixels.
    m_band->OnRubberband = [this](QObject *, Qt::MouseButton, Qt::KeyboardModifiers, int l, int t, int r,
                                  int b) { onBand(l, t, r, b); };
    // buildWindow creates m_tabs and m_preview, which buildTabs and tabChanged rely on, so it must
    // come first.
    buildWindow();
    buildTabs();
    m_pasteTimer.setInterval(3000);
    connect(&m_pasteTimer, &QTimer::timeout, this, &TEffectForm::pasteTick);
    // What a new settings file takes as its defaults: the controls as built, before any load.
    m_builtIn = CaptureControls(this, m_colours);
    const bool help = HelpAvailable();
    for (QMenu *m : m_helpMenus)
        m->menuAction()->setVisible(help);
    for (QWidget *b : m_helpButtons)
        b->setVisible(help);
    // No picture is loaded yet, so this run leaves Preview and Apply disabled until showEvent
    // calls tabChanged again.
    tabChanged();
}

// The checkable "Save settings on exit" item decides whether the file is written or removed.
TEffectForm::~TEffectForm() {
    // A destructor must not throw, so anything thrown while saving or removing is caught here.
    try {
        if (m_saveOnExit->isChecked())
            saveSettings();
        else
            QFile::remove(SettingsPath);
    } catch (const std::exception &) {
        // Settings are a convenience; a failure to write them must not end the program.
    }
}

// The dialog owns the copy from now on; the caller gets it back only through done, and only when
// the dialog ends as Accepted.
TEffectForm *TEffectForm::ShowEffects(QWidget *parent, UserMessages &messages, DibBlock copy,
                                      std::function<void(DibBlock &&)> done) {
    auto *form = new TEffectForm(messages, parent);
    // The form deletes itself once closed, so the returned pointer is valid only until then.
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->EffectDib = std::move(copy);
    connect(form, &QDialog::finished, form, [form, done = std::move(done)](int result) {
        // A cancelled dialog or an empty callback leaves the picture unused and it is freed with
        // the form.
        if (result != QDialog::Accepted || !done)
            return;
        try {
            // EffectDib is moved out, so after done runs the form no longer holds the picture.
            done(std::move(form->EffectDib));
        } catch (const std::exception &e) {
            form->m_messages.error(QStringLiteral("Filters and Effects"), QString::fromUtf8(e.what()));
        }
    });
    // open() shows the dialog window-modal and returns at once; the result arrives later through
    // finished.
    form->open();
    return form;
}

// ---- window ---------------------------------------------------------------------------------------

QToolButton *TEffectForm::toolButton(const QString &name, const QString &text, const QString &hint) {
    // Every tool button is filed in m_tools under its object name, and the rest of the dialog
    // finds buttons by that name, so a renamed button must be renamed in each lookup as well.
    auto *b = new QToolButton(this);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    b->setStatusTip(hint);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_tools.insert(name, b);
    return b;
}

void TEffectForm::buildWindow() {
    auto *layout = new QVBoxLayout(this);
    // There is no bottom margin, so the status bar sits flush with the window's lower edge.
    layout->setContentsMargins(4, 4, 4, 0);
    buildMenus(layout);
    buildToolRow(layout);
    buildPreviewAndTabs(layout);
    buildStatusBar(layout);
    // This is only a starting size; loadSettings may replace it with a remembered place.
    resize(900, 620);
}

// File, the effect groups, Transitions and Help.
void TEffectForm::buildMenus(QVBoxLayout *layout) {
    auto *menus = new QMenuBar(this);
    layout->setMenuBar(menus);
    QMenu *file = menus->addMenu(QStringLiteral("File"));
    // Each action made here goes into m_menuItems, so beginRun can disable it while an effect
    // runs.
    auto item = [this](QMenu *menu, const QString &text, auto slot) {
        QAction *a = menu->addAction(text);
        connect(a, &QAction::triggered, this, slot);
        m_menuItems.append(a);
        return a;
    };
    item(file, QStringLiteral("Apply"), &TEffectForm::DoApply);
    item(file, QStringLiteral("Preview"), &TEffectForm::DoPreview);
    item(file, QStringLiteral("Reset to default"), &TEffectForm::ResetToDefault);
    // Checked by default; the destructor reads it to decide between saving and deleting the
    // settings file.
    m_saveOnExit = file->addAction(QStringLiteral("Save settings on exit"));
    m_saveOnExit->setCheckable(true);
    m_saveOnExit->setChecked(true);
    m_menuItems.append(m_saveOnExit);
    item(file, QStringLiteral("Exit"), &TEffectForm::CloseAndSave);
    QMenu *groups[3] = {menus->addMenu(QStringLiteral("Image")),
                        menus->addMenu(QStringLiteral("Deformation")),
                        menus->addMenu(QStringLiteral("Correction"))};
    // Each effect gets a checkable item in its group, and tabChanged ticks the one for the current
    // tab through m_effectItems. Transitions is skipped here and placed on the menu bar itself.
    for (const QString &caption : TabCaptions()) {
        if (caption == kTransitions)
            continue;
        QAction *a = groups[menuOf(caption)]->addAction(caption);
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, caption] { ShowTab(caption); });
        m_effectItems.insert(caption, a);
        m_menuItems.append(a);
    }
    QAction *transitions = menus->addAction(kTransitions);
    connect(transitions, &QAction::triggered, this, [this] { ShowTab(kTransitions); });
    m_menuItems.append(transitions);
    QMenu *help = menus->addMenu(QStringLiteral("Help"));
    m_helpMenus.append(help);
    // Each help item names a page; openHelp shows index.html whenever the named page is not found.
    connect(help->addAction(QStringLiteral("Search")), &QAction::triggered, this,
            [this] { openHelp(QStringLiteral("Filters_and_Effects")); });
    connect(help->addAction(QStringLiteral("Content")), &QAction::triggered, this,
            [this] { openHelp(QStringLiteral("index")); });
    connect(help->addAction(QStringLiteral("How to use...")), &QAction::triggered, this,
            [this] { openHelp(QStringLiteral("Filters_and_Effects_Manager")); });
}

// The row of tool buttons under the menus.
void TEffectForm::buildToolRow(QVBoxLayout *layout) {
    auto *tools = new QHBoxLayout;
    QToolButton *hs = toolButton(QStringLiteral("HSRubberband"), QStringLiteral("Hide Selection"),
                                 QStringLiteral("Hide/Show Rubberband"));
    hs->setCheckable(true);
    // Pressed means hidden. The band only shows when the current effect uses an area, so
    // un-pressing on a whole-picture tab still leaves it hidden.
    connect(hs, &QToolButton::toggled, this, [this, hs](bool down) {
        hs->setText(down ? QStringLiteral("Show Selection") : QStringLiteral("Hide Selection"));
        showSelection(m_usesArea && !down);
        m_preview->update();
    });
    connect(toolButton(QStringLiteral("ResetRubberbandBtn"), QStringLiteral("Reset Selection"),
                       QStringLiteral("Reset RubberBand to full image")),
            &QToolButton::clicked, this, &TEffectForm::ResetSelection);
    connect(toolButton(QStringLiteral("ReloadimageBtn"), QStringLiteral("Reload"),
                       QStringLiteral("Reload image")),
            &QToolButton::clicked, this, &TEffectForm::Reload);
    connect(toolButton(QStringLiteral("PreviewBtn"), QStringLiteral("Preview"),
                       QStringLiteral("Preview this effect before applying it")),
            &QToolButton::clicked, this, &TEffectForm::DoPreview);
    connect(toolButton(QStringLiteral("ApplyBtn"), QStringLiteral("Apply"),
                       QStringLiteral("Apply this effect to the master image")),
            &QToolButton::clicked, this, &TEffectForm::DoApply);
    connect(toolButton(QStringLiteral("StopProcessBtn"), QStringLiteral("Stop"),
                       QStringLiteral("Stop Processing the image")),
            &QToolButton::clicked, this, &TEffectForm::StopProcess);
    connect(toolButton(QStringLiteral("exBtn"), QStringLiteral("Close and Save"),
                       QStringLiteral("Close and apply all to main image")),
            &QToolButton::clicked, this, &TEffectForm::CloseAndSave);
    QToolButton *discard =
        toolButton(QStringLiteral("CloseNadNotSaveBtn"), QString(), QStringLiteral("Close and do not save"));
    discard->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    discard->setToolButtonStyle(Qt::ToolButtonIconOnly);
    connect(discard, &QToolButton::clicked, this, &QDialog::reject);
    // The widgets are laid out in the order of this list, not in the order they were created.
    for (const QString &name :
         {QStringLiteral("HSRubberband"), QStringLiteral("ResetRubberbandBtn"),
          QStringLiteral("ReloadimageBtn"), QStringLiteral("PreviewBtn"), QStringLiteral("ApplyBtn"),
          QStringLiteral("StopProcessBtn"), QStringLiteral("exBtn"), QStringLiteral("CloseNadNotSaveBtn")})
        tools->addWidget(m_tools.value(name));
    tools->addStretch();
    layout->addLayout(tools);
    // Reload is enabled only after a preview has run, and Apply disables it again. Stop is enabled
    // only between beginRun and endRun.
    m_tools.value(QStringLiteral("ReloadimageBtn"))->setEnabled(false);
    m_tools.value(QStringLiteral("StopProcessBtn"))->setEnabled(false);
}

// The selected area's edges and the preview on the left, the effect tabs on the right.
void TEffectForm::buildPreviewAndTabs(QVBoxLayout *layout) {
    auto *body = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    m_areaBoxes = new QWidget(this);
    auto *areaRow = new QHBoxLayout(m_areaBoxes);
    areaRow->setContentsMargins(0, 0, 0, 0);
    const char *areaNames[4] = {"LeftEdit", "TopEdit", "RightEdit", "BottomEdit"};
    const char *areaLabels[4] = {"L:", "T:", "R:", "B:"};
    for (int i = 0; i < 4; ++i) {
        areaRow->addWidget(new QLabel(QLatin1String(areaLabels[i]), m_areaBoxes));
        m_areaEdits[i] = new QLineEdit(m_areaBoxes);
        m_areaEdits[i]->setObjectName(QLatin1String(areaNames[i]));
        // The edit boxes only report the area in picture pixels; they are filled in by fitBand and
        // onBand and cannot be typed into.
        m_areaEdits[i]->setReadOnly(true);
        m_areaEdits[i]->setMaximumWidth(60);
        areaRow->addWidget(m_areaEdits[i]);
    }
    areaRow->addStretch();
    left->addWidget(m_areaBoxes);
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("PreviewPanel"));
    panel->setMinimumSize(200, 200);
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    m_preview = new TVisPImage(panel);
    m_preview->setObjectName(QStringLiteral("PreviewImage"));
    panelLayout->addWidget(m_preview);
    // The band is drawn after the image, so it always sits on top of the picture.
    m_preview->OnAfterPaint = [this](QPainter &p) { m_band->Draw(p); };
    // The kinds are 0 for press, 1 for move and 2 for release, as previewMouse expects.
    m_preview->OnMouseDown = [this](QMouseEvent *e) { previewMouse(e, 0); };
    m_preview->OnMouseMove = [this](QMouseEvent *e) { previewMouse(e, 1); };
    m_preview->OnMouseUp = [this](QMouseEvent *e) { previewMouse(e, 2); };
    // The preview takes all extra space; the tab side keeps at least 380 pixels.
    left->addWidget(panel, 1);
    body->addLayout(left, 1);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("EffectTabs"));
    m_tabs->setUsesScrollButtons(true);
    m_tabs->setMinimumWidth(380);
    body->addSpacing(5);
    body->addWidget(m_tabs);
    layout->addLayout(body, 1);
}

void TEffectForm::buildStatusBar(QVBoxLayout *layout) {
    auto *status = new QStatusBar(this);
    m_status = new QLabel(status);
    m_status->setObjectName(QStringLiteral("StatusPanel"));
    status->addWidget(m_status, 1);
    m_progress = new QProgressBar(status);
    m_progress->setObjectName(QStringLiteral("ProgressBar"));
    // DoProgress writes percentages straight into this bar, so its range must stay 0 to 100.
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setToolTip(QStringLiteral("Current status of the image handling"));
    m_progress->setMaximumWidth(160);
    status->addPermanentWidget(m_progress);
    layout->addWidget(status);
}

// ---- tabs and selection ---------------------------------------------------------------------------

QString TEffectForm::CurrentTab() const {
    return m_tabs->tabText(m_tabs->currentIndex());
}

// When several tabs share the caption, the loop keeps the last one.
void TEffectForm::ShowTab(const QString &caption) {
    int index = -1;
    for (int i = 0; i < m_tabs->count(); ++i)
        if (m_tabs->tabText(i) == caption)
            index = i;
    // An unknown caption, for instance a page stored by another build, falls back to the second
    // tab, or to the first when only one exists. With no tabs the index is -1.
    if (index < 0)
        index = std::min(1, m_tabs->count() - 1);
    // Setting the index that is already current emits no change, so the refresh is run directly
    // here.
    if (index == m_tabs->currentIndex())
        tabChanged();
    else
        m_tabs->setCurrentIndex(index);
}

void TEffectForm::tabChanged() {
    // m_changingTab stops re-entry while the refresh below changes controls and the picture.
    if (m_changingTab || !m_tabs || m_tabs->count() == 0)
        return;
    m_changingTab = true;
    const QString tab = CurrentTab();
    // Switching tabs throws away any preview result, because restorePreview below puts the last
    // applied picture back, so there is nothing left for CloseAndSave to warn about.
    m_nothingPending = true;
    updateColourText();
    m_usesArea = UsesArea(tab);
    m_pasteTimer.stop();
    m_pasteMode = tab == kPasteImage;
    m_preview->ShowOverlay = m_pasteMode;
    const bool hasPreview = !m_previewDib.isNull();
    // The Color Palette and Transitions pages never run through runEffect. Borders can run only
    // when its shape combo is not at entry 0.
    bool canRun = hasPreview && tab != kColorPalette && tab != kTransitions;
    if (tab == kBorders)
        canRun = canRun && barValue(QStringLiteral("brShapeCombo")) != 0;
    // In paste mode only Apply is offered. The paste timer calls pasteTick every 3000 ms, and the
    // first call is made at once so the page is filled without waiting.
    m_tools.value(QStringLiteral("PreviewBtn"))->setEnabled(canRun && !m_pasteMode);
    m_tools.value(QStringLiteral("ApplyBtn"))->setEnabled(canRun);
    if (m_pasteMode) {
        ensurePasteBrowser();
        m_pasteTimer.start();
        pasteTick();
    }
    m_tools.value(QStringLiteral("HSRubberband"))->setEnabled(m_usesArea);
    for (auto it = m_effectItems.begin(); it != m_effectItems.end(); ++it)
        it.value()->setChecked(it.key().toLower() == tab.toLower());
    if (hasPreview) {
        // With a picture of 8 bits or fewer, the Color Palette page points the preview at the
        // full-size EffectDib, so palette edits change the real picture.
        if (tab == kColorPalette && m_bits <= 8) {
            // The palette tools work on the full-size picture, which the preview only looks at.
            m_preview->SetDib(&EffectDib);
        } else {
            // After palette edits the scaled preview is stale, so it is rebuilt from EffectDib
            // before being restored.
            if (m_paletteChanged) {
                m_paletteChanged = false;
                loadPreview();
            }
            restorePreview();
        }
    }
    refreshPaletteTools();
    showSelection(m_usesArea && !m_tools.value(QStringLiteral("HSRubberband"))->isChecked());
    m_preview->update();
    m_changingTab = false;
}

bool TEffectForm::SelectionShown() const {
    // The band shows exactly while it is attached to a control; showSelection attaches it to the
    // preview or detaches it.
    return m_band->Control() != nullptr;
}

void TEffectForm::showSelection(bool show) {
    // The area boxes and the reset button appear and disappear with the band.
    m_band->SetControl(show ? m_preview : nullptr);
    m_areaBoxes->setVisible(show);
    m_tools.value(QStringLiteral("ResetRubberbandBtn"))->setEnabled(show);
}

// The crop is given in picture pixels; fitBand turns it into preview coordinates.
void TEffectForm::SetCrop(const TEdges &crop) {
    m_crop = crop;
    m_cropSet = true;
    fitBand();
}

void TEffectForm::fitBand() {
    // The crop rectangle holds the picture's pixels and stays as it is: the band follows it, and
    // its report of the fitted rectangle is not taken back (that would round the crop twice).
    const TEdges e = ScaleEdges(m_crop, m_imageWidth, m_imageHeight, m_preview->width(), m_preview->height());
    // SetRect calls back into onBand; m_fitting makes that call return at once.
    m_fitting = true;
    m_band->SetRect(e.Left, e.Top, e.width(), e.height());
    m_fitting = false;
    m_preview->OverlayRect = QRect(e.Left, e.Top, e.width() + 1, e.height() + 1);
    const int values[4] = {m_crop.Left, m_crop.Top, m_crop.Right, m_crop.Bottom};
    for (int i = 0; i < 4; ++i)
        m_areaEdits[i]->setText(QString::number(values[i]));
    m_preview->update();
}

// Edges come in preview-widget pixels and are inclusive: left 10 and right 19 give an overlay 10
// pixels wide.
void TEffectForm::onBand(int left, int top, int right, int bottom) {
    if (m_fitting)
        return;
    const TEdges band{left, top, right, bottom};
    m_crop = ScaleEdges(band, m_preview->width(), m_preview->height(), m_imageWidth, m_imageHeight);
    m_cropSet = true;
    m_preview->OverlayRect = QRect(left, top, right - left + 1, bottom - top + 1);
    const int values[4] = {m_crop.Left, m_crop.Top, m_crop.Right, m_crop.Bottom};
    for (int i = 0; i < 4; ++i)
        m_areaEdits[i]->setText(QString::number(values[i]));
    // Only paste mode repaints here, where the pasted picture's overlay follows the band.
    if (m_pasteMode)
        m_preview->update();
}

void TEffectForm::ResetSelection() {
    if (m_running)
        return;
    // The band is set to the whole preview widget, not to the picture's own size.
    m_band->SetRect(0, 0, m_preview->width(), m_preview->height());
}

void TEffectForm::previewMouse(QMouseEvent *event, int kind) {
    if (m_running)
        return;
    const QPoint at = event->position().toPoint();
    // Only a press on the Color Palette page picks a colour. The pixel is read from EffectDib,
    // which that page shows at full size.
    if (kind == 0 && CurrentTab() == kColorPalette && m_paletteTools->isEnabled()) {
        const QPoint pixel = m_preview->ImagePoint(at);
        if (pixel.x() >= 0 && pixel.x() < EffectDib.width() && pixel.y() < EffectDib.height())
            PickPaletteColour(orva::imageio::dibPixel(EffectDib, pixel.x(), pixel.y()));
    }
    // Whole-picture effects get no band handling, so dragging on their preview does nothing.
    if (!m_usesArea)
        return;
    switch (kind) {
    case 0:
        m_band->MouseDown(event->button(), event->modifiers(), at.x(), at.y());
        break;
    case 1:
        m_band->MouseMove(event->modifiers(), at.x(), at.y());
        break;
    default:
        m_band->MouseUp(event->button(), event->modifiers(), at.x(), at.y());
    }
}

// ---- preview --------------------------------------------------------------------------------------

void TEffectForm::loadPreview() {
    // With no picture loaded this does nothing, and the preview and its backup stay as they were.
    if (EffectDib.isNull())
        return;
    // The preview is scaled to the preview widget's current size, at least 1 by 1, and keeps the
    // picture's bit depth. The window is not rescaled when resized; resizeEvent only refits the
    // band.
    DibBlock scaled = SpScaleDib(EffectDib, std::max(1, m_preview->width()), std::max(1, m_preview->height()),
                                 EffectDib.bitCount());
    if (!scaled) {
        // Without a preview the dialog cannot work; it closes as cancelled.
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
        return;
    }
    m_previewDib = std::move(scaled);
    // m_backup is the last applied picture at preview size, the baseline each preview and tab
    // change returns to.
    m_backup = m_previewDib.copy();
    m_preview->SetDib(&m_previewDib);
}

void TEffectForm::restorePreview() {
    if (m_backup.isNull())
        return;
    // The backup is copied, not moved, so it can be restored again and again.
    m_previewDib = m_backup.copy();
    m_preview->SetDib(&m_previewDib);
}

void TEffectForm::Reload() {
    if (m_running)
        return;
    restorePreview();
    // Paste mode puts the pasted picture back as the overlay, which the preview rebuilt by
    // restorePreview lacks.
    m_preview->SetOverlay(m_pasteMode ? &m_pasteDib : nullptr);
    m_preview->update();
}

TEdges TEffectForm::previewArea(const TEdges &crop) const {
    // Converts to the scaled picture's own size rather than the widget's, because the effect runs
    // on that picture.
    return ScaleEdges(crop, m_imageWidth, m_imageHeight, m_previewDib.width(), m_previewDib.height());
}

void TEffectForm::DoPreview() {
    runEffect(false);
}

void TEffectForm::DoApply() {
    runEffect(true);
}

void TEffectForm::runEffect(bool apply) {
    const QString tab = CurrentTab();
    // Palette and transition pages never run here; the guard repeats tabChanged's rules for calls
    // that come from the menus.
    if (m_running || m_previewDib.isNull() || tab == kColorPalette || tab == kTransitions)
        return;
    // The menu items stay enabled, so the button's state is checked as well, which keeps the rules
    // set by tabChanged, such as the Borders shape and paste mode.
    if (!m_tools.value(apply ? QStringLiteral("ApplyBtn") : QStringLiteral("PreviewBtn"))->isEnabled())
        return;
    m_stop = false;
    m_progress->setValue(0);
    // The area in the call is in picture pixels until it is converted for a preview below.
    TEffectCall call = GatherCall();
    DibBlock *target = &EffectDib;
    // Apply works on the full picture, so nothing is left pending and Reload has nothing to undo.
    if (apply) {
        m_tools.value(QStringLiteral("ReloadimageBtn"))->setEnabled(false);
        m_nothingPending = true;
    } else {
        // Previews do not pile up: each starts from the last applied picture.
        restorePreview();
        call.Area = previewArea(call.Area);
        target = &m_previewDib;
        m_tools.value(QStringLiteral("ReloadimageBtn"))->setEnabled(true);
        m_nothingPending = false;
    }
    // Outside paste mode the area is cut to the picture; a pasted picture may reach beyond it, and
    // the merge cuts it there.
    call.Area = call.Area.normalised();
    if (!m_pasteMode)
        call.Area = call.Area.clippedTo(target->width(), target->height());
    beginRun();
    bool ok = false;
    try {
        // The form is passed as the progress target for SpProgress and as the data that warpFrame
        // casts back, so both callbacks reach this dialog while the engine runs.
        ok = RunEffect(*target, call, static_cast<TProgressTarget *>(this), &SpProgress,
                       &TEffectForm::warpFrame);
    } catch (const std::exception &e) {
        m_messages.error(QStringLiteral("Filters and Effects"), QString::fromUtf8(e.what()));
    }
    // warpFrame may have pointed the preview at the frame copy; it is dropped here and the preview
    // is pointed back at a picture this dialog keeps.
    m_frameDib = DibBlock();
    endRun();
    if (ok && apply) {
        // The picture's size and depth are read again in case the effect changed them. The preview
        // and its backup are rebuilt from it, and the crop is cut to the new size.
        m_imageWidth = std::max(1, EffectDib.width());
        m_imageHeight = std::max(1, EffectDib.height());
        m_bits = EffectDib.bitCount();
        loadPreview();
        m_crop = m_crop.clippedTo(m_imageWidth, m_imageHeight);
        fitBand();
    } else {
        m_preview->SetDib(&m_previewDib);
    }
    // A failed run says "Stopped" when Stop was pressed, and otherwise that the effect could not
    // be applied.
    if (!ok)
        m_status->setText(m_stop ? QStringLiteral("Stopped")
                                 : QStringLiteral("The effect could not be applied"));
    updateColourText();
    m_preview->update();
    // A close that was asked for during the run takes effect now, as a cancel.
    if (m_closeRequested) {
        m_closeRequested = false;
        QDialog::done(QDialog::Rejected);
    }
}

// Only controls that were enabled are recorded, so endRun re-enables exactly these and leaves
// controls that were already off untouched.
void TEffectForm::beginRun() {
    m_running = true;
    m_pasteTimer.stop();
    m_disabledForRun.clear();
    m_actionsDisabledForRun.clear();
    for (QToolButton *b : m_tools)
        if (b->isEnabled() && b->objectName() != QLatin1String("StopProcessBtn")) {
            b->setEnabled(false);
            m_disabledForRun.append(b);
        }
    // The tabs and the preview are disabled too, so the page and the band cannot change under a
    // running effect.
    for (QWidget *w : {static_cast<QWidget *>(m_tabs), static_cast<QWidget *>(m_preview)})
        if (w->isEnabled()) {
            w->setEnabled(false);
            m_disabledForRun.append(w);
        }
    for (QAction *a : m_menuItems)
        if (a->isEnabled()) {
            a->setEnabled(false);
            m_actionsDisabledForRun.append(a);
        }
    // Stop stays usable; DoProgress lets its click through by pumping events.
    m_tools.value(QStringLiteral("StopProcessBtn"))->setEnabled(true);
    // The cursor object is held until endRun resets it.
    m_runCursor.emplace();
}

void TEffectForm::endRun() {
    // The controls are held as QPointer, so any widget or action deleted during the run is
    // skipped.
    for (const QPointer<QWidget> &w : m_disabledForRun)
        if (w)
            w->setEnabled(true);
    for (const QPointer<QAction> &a : m_actionsDisabledForRun)
        if (a)
            a->setEnabled(true);
    m_disabledForRun.clear();
    m_actionsDisabledForRun.clear();
    m_tools.value(QStringLiteral("StopProcessBtn"))->setEnabled(false);
    // Clears the progress message; status tips are shown again once m_running is false.
    m_status->clear();
    m_runCursor.reset();
    m_running = false;
    if (m_pasteMode)
        m_pasteTimer.start();
}

void TEffectForm::StopProcess() {
    // Only sets the flag; DoProgress and warpFrame pass it to the engine at their next call.
    m_stop = true;
}

void TEffectForm::DoProgress(std::int16_t percent, const QString &message, bool &cancel) {
    const int shown = m_progress->value();
    bool pump = false;
    // The bar is redrawn, and events pumped, only at the ends or on a step of more than 5 points:
    // with 10 shown, 14 is skipped and 16 is drawn. The status message changes only on these
    // middle steps.
    if (percent <= 0) {
        m_progress->setValue(0);
        pump = true;
    } else if (percent >= 100) {
        m_progress->setValue(std::min<int>(percent, 100));
        pump = true;
    } else if (percent > shown + 5) {
        m_progress->setValue(percent);
        m_status->setText(message);
        pump = true;
    }
    if (pump) {
        m_preview->repaint();
        // Lets Stop (and painting) through; everything else is disabled while an effect runs.
        QCoreApplication::processEvents();
    }
    cancel = m_stop;
}

// data is the progress-target pointer that runEffect handed to RunEffect. 1 tells the engine to go
// on and 0 to stop, and anything that is not this form lets the engine go on.
std::int16_t TEffectForm::warpFrame(const DibBlock &dib, void *data) {
    auto *form = dynamic_cast<TEffectForm *>(static_cast<TProgressTarget *>(data));
    if (!form)
        return 1;
    // The engine keeps its own picture; the preview shows a copy.
    form->m_frameDib = dib.copy();
    form->m_preview->SetDib(&form->m_frameDib);
    form->m_preview->repaint();
    return form->m_stop ? 0 : 1;
}

// ---- closing --------------------------------------------------------------------------------------

void TEffectForm::CloseAndSave() {
    if (m_running)
        return;
    // Only an unapplied preview triggers the question. Accepting hands back EffectDib, which holds
    // applied results only, never a preview.
    if (!m_nothingPending && !m_messages.yesNo(QStringLiteral("Confirm"), kPending))
        return;
    // accept() leads, through done, to finished(Accepted), and ShowEffects then passes the picture
    // to the caller.
    accept();
}

// Every accept and reject passes through here, so no path closes the dialog while the engine still
// works on its pictures.
void TEffectForm::done(int result) {
    if (m_running) {
        // The engine is still working on pictures this dialog owns: stop it and close afterwards.
        m_closeRequested = true;
        m_stop = true;
        return;
    }
    // Freeing the backup and stopping the paste timer here means neither outlives the dialog's
    // result.
    m_backup = DibBlock();
    m_pasteTimer.stop();
    QDialog::done(result);
}

void TEffectForm::closeEvent(QCloseEvent *event) {
    // The window's close button is deferred while an effect runs, in the same way as done.
    if (m_running) {
        m_closeRequested = true;
        m_stop = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// ---- showing, resizing, keys ----------------------------------------------------------------------

void TEffectForm::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Each show starts from nothing, so a shown picture is never left pointing at a buffer from an
    // earlier show.
    m_previewDib = DibBlock();
    m_backup = DibBlock();
    m_preview->SetDib(nullptr);
    // With no picture, tabChanged leaves Preview and Apply disabled and nothing else is loaded.
    if (EffectDib.isNull()) {
        tabChanged();
        return;
    }
    // Kept at 1 or more, so a picture with no width or height still gives usable sizes for scaling
    // the area.
    m_imageWidth = std::max(1, EffectDib.width());
    m_imageHeight = std::max(1, EffectDib.height());
    m_bits = EffectDib.bitCount();
    // Settings come first because they may move and resize the window. The layout is then
    // activated so the preview has its final size before loadPreview scales to it.
    loadSettings();
    if (layout())
        layout()->activate();
    loadPreview();
    tabChanged();
    fitBand();
    if (m_paletteBox)
        m_paletteBox->update();
}

void TEffectForm::resizeEvent(QResizeEvent *event) {
    QDialog::resizeEvent(event);
    // The layout is activated so the preview widget has its new size before the band is refitted
    // to it.
    if (layout())
        layout()->activate();
    if (!EffectDib.isNull())
        fitBand();
}

void TEffectForm::keyPressEvent(QKeyEvent *event) {
    // F1 opens the help topic for the current tab; other keys go on to QDialog, where Escape
    // rejects.
    if (event->key() == Qt::Key_F1 && HelpAvailable()) {
        openHelp(HelpTopic(CurrentTab()));
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TEffectForm::event(QEvent *event) {
    // Hints go to the status label rather than the bar's own message. While an effect runs they
    // are dropped, so progress messages stay visible.
    if (event->type() == QEvent::StatusTip && !m_running) {
        m_status->setText(static_cast<QStatusTipEvent *>(event)->tip());
        return true;
    }
    return QDialog::event(event);
}

void TEffectForm::openHelp(const QString &topic) {
    if (!HelpAvailable())
        return;
    // One help window beside the dialog, a window of its own so that the dialog's modality does not
    // block it; each topic replaces the one shown.
    if (!m_helpWindow) {
        // A child with the Qt::Window flag, so it is deleted with the dialog but has a window of
        // its own.
        m_helpWindow = new QWidget(this, Qt::Window);
        m_helpWindow->setObjectName(QStringLiteral("EffectsHelp"));
        m_helpWindow->setWindowTitle(QStringLiteral("Filters and Effects Help"));
        auto *browser = new QTextBrowser(m_helpWindow);
        browser->setObjectName(QStringLiteral("EffectsHelpBrowser"));
        browser->setOpenLinks(true);
        auto *layout = new QVBoxLayout(m_helpWindow);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(browser);
        m_helpWindow->resize(520, 420);
    }
    auto *browser = m_helpWindow->findChild<QTextBrowser *>(QStringLiteral("EffectsHelpBrowser"));
    const QString page = kHelpPages + topic + QStringLiteral(".html");
    // The page path ":/effects-help/…" becomes "qrc:/effects-help/…"; a missing topic page shows
    // index.html instead.
    browser->setSource(QUrl(QStringLiteral("qrc") +
                            (QFile::exists(page) ? page : kHelpPages + QStringLiteral("index.html"))));
    m_helpWindow->show();
    m_helpWindow->raise();
    m_helpWindow->activateWindow();
}

// ---- settings -------------------------------------------------------------------------------------

void TEffectForm::loadSettings() {
    // The state starts from the current colours, so a file without colours leaves them unchanged.
    TEffectSettingsState state;
    state.Colours = m_colours;
    EffectSettings(TSettingsMode::Load, SettingsPath, this, m_builtIn, state);
    for (int i = 0; i < 3; ++i)
        setColour(i, i == 0   ? state.Colours.Background
                     : i == 1 ? state.Colours.Foreground
                              : state.Colours.Mask);
    // Each stored part of the place is applied on its own, and width and height never go below the
    // dialog's minimum.
    QRect place = geometry();
    if (state.Place[0])
        place.moveLeft(*state.Place[0]);
    if (state.Place[1])
        place.moveTop(*state.Place[1]);
    if (state.Place[2])
        place.setWidth(std::max(*state.Place[2], minimumWidth()));
    if (state.Place[3])
        place.setHeight(std::max(*state.Place[3], minimumHeight()));
    if (place != geometry()) {
        // A place remembered on a screen that is gone is brought back onto one that is there.
        const QScreen *screen = QGuiApplication::screenAt(place.center());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen) {
            const QRect avail = screen->availableGeometry();
            place.setWidth(std::min(place.width(), avail.width()));
            place.setHeight(std::min(place.height(), avail.height()));
            // For example, with a screen area 1920 wide starting at 0, a window 900 wide
            // remembered at left 1800 is moved to 1020, so it ends at the screen's right edge.
            place.moveLeft(std::clamp(place.left(), avail.left(), avail.right() - place.width() + 1));
            place.moveTop(std::clamp(place.top(), avail.top(), avail.bottom() - place.height() + 1));
        }
        setGeometry(place);
    }
    // The area starts from the current crop, or the whole picture, and each stored edge replaces
    // its own edge only.
    TEdges crop = m_cropSet ? m_crop : TEdges{0, 0, m_imageWidth, m_imageHeight};
    int *edges[4] = {&crop.Left, &crop.Top, &crop.Right, &crop.Bottom};
    for (int i = 0; i < 4; ++i)
        if (state.Crop[static_cast<std::size_t>(i)])
            *edges[i] = *state.Crop[static_cast<std::size_t>(i)];
    // A stored area is the user's own only as far as it lies on this picture.
    crop = crop.normalised().clippedTo(m_imageWidth, m_imageHeight);
    // An area that is empty after the cut falls back to the whole picture.
    m_crop = crop.isEmpty() ? TEdges{0, 0, m_imageWidth, m_imageHeight} : crop;
    m_cropSet = true;
    // An empty page opens the first caption; an unknown one gets ShowTab's fallback.
    ShowTab(state.Page.isEmpty() ? TabCaptions().first() : state.Page);
}

void TEffectForm::saveSettings() {
    TEffectSettingsState state;
    state.Colours = m_colours;
    const QRect g = geometry();
    state.Place = {g.left(), g.top(), g.width(), g.height()};
    // The area is written only once one has been set, so a file never stores an area that was
    // never chosen.
    if (m_cropSet)
        state.Crop = {m_crop.Left, m_crop.Top, m_crop.Right, m_crop.Bottom};
    state.Page = CurrentTab();
    EffectSettings(TSettingsMode::Save, SettingsPath, this, m_builtIn, state);
}

void TEffectForm::ResetToDefault() {
    if (m_running)
        return;
    TEffectSettingsState state;
    state.Colours = m_colours;
    // Reset is given the built-in values captured in the constructor. The colours come back
    // through the state, and tabChanged then refreshes the page and restores the preview.
    EffectSettings(TSettingsMode::Reset, SettingsPath, this, m_builtIn, state);
    setColour(0, state.Colours.Background);
    setColour(1, state.Colours.Foreground);
    setColour(2, state.Colours.Mask);
    tabChanged();
}

} // namespace orva::effects
