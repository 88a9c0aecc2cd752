// The filters-and-effects dialog offscreen: opened through the viewer's hook, window-modal and
// without a loop of its own; Preview, Apply and Reload; the pending question; closing while an effect
// runs; what each tab passes to its effect; the Color, Borders, Color Palette, Paste Image and
// Transitions tabs; the settings file across two showings.
#include "effects/dialog/TEffectForm.h"
#include "common/testing/RecordingMessages.h"
#include "effects/dialog/TPaletteBox.h"
#include "effects/dialog/TVisPImage.h"
#include "effects/dialog/TVisRubberBand.h"
#include "imaging/core/DllSP96.h"
#include "platform/fxlib/Palettes.h"
#include "platform/imageio/DibConvert.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <algorithm>

using namespace orva::effects;
using orva::imageio::DibBlock;
namespace io = orva::imageio;

namespace {

// Builds a test picture whose every pixel can be worked out again from its place. Pictures of 8
// bits or fewer get index (x + y) mod the table size, so with 16 colours the pixel at 10,9 takes
// entry 3. Deeper pictures get x, y and x + y in their first three bytes, each cut to 8 bits, so
// 24-bit pixel 3,5 holds 3, 5, 8 and pixel 200,100 holds 200, 100, 44.
DibBlock picture(int w, int h, int bits) {
    DibBlock d = DibBlock::create(w, h, bits);
    // Fills only as many table entries as the picture has, with colours from fixed formulas, so
    // palette pictures carry distinct, known entries.
    for (int i = 0; i < d.numColors(); ++i)
        d.setColor(i, qRgb(i * 3 % 256, 255 - i, i * 7 % 256));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (bits <= 8) {
                // The continue skips the byte writes below, which only make sense for pictures of
                // whole bytes per pixel.
                io::setDibIndex(d, x, y, (x + y) % d.numColors());
                continue;
            }
            // bits / 8 bytes per pixel, counted from the start of the scan line; the Bright and
            // Dark test reads the same three bytes back in this order.
            std::uint8_t *p = d.scanLine(y) + x * (bits / 8);
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = static_cast<std::uint8_t>(x + y);
        }
    return d;
}

// Copies the whole block as stored, so QCOMPARE can show two pictures byte for byte and a picture
// can be rebuilt later with DibBlock::adopt.
io::Bytes bytesOf(const DibBlock &d) {
    return io::Bytes(d.data(), d.data() + d.size());
}

// Finds a button by object name anywhere under root. A missing name records a failure carrying
// that name and returns from this helper only, so the calling test runs on and fails at its next
// check.
void click(QObject *root, const char *name) {
    auto *b = root->findChild<QAbstractButton *>(QLatin1String(name));
    QVERIFY2(b, name);
    b->click();
}

// Sets the text as a user's typing would end. The dialog's pairing of edits and bars reacts to it:
// the HalfTone check expects 12.34 here to move its bar to 123.
void setText(QObject *root, const char *name, const QString &text) {
    auto *e = root->findChild<QLineEdit *>(QLatin1String(name));
    QVERIFY2(e, name);
    e->setText(text);
}

// A missing slider gives -12345, a value no test compares against, so a wrong name fails the
// comparison instead of crashing on a null pointer.
int sliderValue(QObject *root, const char *name) {
    auto *s = root->findChild<QSlider *>(QLatin1String(name));
    return s ? s->value() : -12345;
}

// A widget that cannot be found reads as not enabled.
bool enabled(QObject *root, const char *name) {
    auto *w = root->findChild<QWidget *>(QLatin1String(name));
    return w && w->isEnabled();
}

} // namespace

// Each test builds its dialogs through form(), so the recorder and the settings folders below are
// shared by every dialog of one test.
class TEffectFormTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Stands in for the user: it records questions, messages and file dialogs, and answers from
    // the replies and chosenFiles the tests queue.
    RecordingMessages m_messages;
    // Counts dialogs so each one made without a named settings file gets its own folder s1, s2 and
    // so on.
    int m_forms = 0;

    // A dialog with its settings in a folder of its own and the user's answers stood in for.
    std::unique_ptr<TEffectForm> form(DibBlock dib, const QString &settings = QString()) {
        // The settings path and the picture are set before show, because the showing reads the
        // settings file and builds the preview from EffectDib.
        auto f = std::make_unique<TEffectForm>(m_messages);
        // The settings path and the colour chooser have to be in place before the dialog reads or
        // saves anything.
        prepare(*f, settings);
        f->EffectDib = std::move(dib);
        f->show();
        return f;
    }

    // An empty settings argument gives a fresh path, so no test sees another test's tab, crop or
    // control values. The colour chooser always answers 10,20,30 without opening a window.
    void prepare(TEffectForm &f, const QString &settings) {
        f.SettingsPath =
            settings.isEmpty() ? m_dir.filePath(QStringLiteral("s%1/IFiltSet.Ini").arg(++m_forms)) : settings;
        f.ChooseColor = [](QWidget *, const QColor &) { return std::optional<QColor>(QColor(10, 20, 30)); };
    }

private slots:
    // Dialogs opened through ShowEffects read their settings before a test can call prepare, and
    // the former-folder test puts its file under this same config folder.
    void initTestCase() {
        // The dialogs opened through the hook keep their settings here, not in the shared test folder.
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
    }

    // A fresh recorder per test: asked, shown, replies and chosenFiles all start empty, so counts
    // such as shown.size() == 1 refer to this test alone.
    void init() { m_messages = RecordingMessages(); }

    // ShowEffects returns at once with the dialog already shown; the QPointer turns null when the
    // dialog deletes itself after closing.
    void openedForTheViewerAndHandsBackTheResult() {
        QWidget viewer;
        viewer.show();
        const DibBlock original = picture(120, 90, 24);
        DibBlock result;
        int handed = 0;
        QPointer<TEffectForm> f =
            TEffectForm::ShowEffects(&viewer, m_messages, original.copy(), [&](DibBlock &&d) {
                result = std::move(d);
                ++handed;
            });
        QVERIFY(f);
        QCOMPARE(f->parentWidget(), &viewer);
        // Set after ShowEffects has already shown the dialog, so this path only decides where the
        // closing saves.
        prepare(*f, QString());
        QVERIFY(f->isVisible());
        QCOMPARE(f->windowModality(), Qt::WindowModal);
        // With no stored settings the first tab opens and the crop covers the whole 120 x 90
        // picture.
        QCOMPARE(f->CurrentTab(), QStringLiteral("AutoContrast")); // the first tab without settings
        QCOMPARE(f->Crop(), (TEdges{0, 0, 120, 90}));              // the whole picture without a stored area
        f->ShowTab(QStringLiteral("Invert"));
        // After an Apply nothing is pending, so CloseAndSave asks no question and hands the
        // picture straight to done.
        f->DoApply();
        QVERIFY(!f->Pending());
        f->CloseAndSave();
        QVERIFY(m_messages.asked.isEmpty());
        QCOMPARE(handed, 1);
        // The expected result is the library's own invert run on a second copy, so the comparison
        // checks that the dialog passed the picture through unchanged otherwise.
        DibBlock inverted = original.copy();
        orva::imaging::SpVisInvert(inverted);
        QCOMPARE(bytesOf(result), bytesOf(inverted));
        // The dialog deletes itself later through the event loop, so the check is retried until
        // the pointer is null.
        QTRY_VERIFY(f.isNull());

        // A second showing on the same viewer; the lambda only counts, so handed staying at 1
        // shows that closing without saving never calls done.
        f = TEffectForm::ShowEffects(&viewer, m_messages, original.copy(), [&](DibBlock &&) { ++handed; });
        prepare(*f, QString());
        f->ShowTab(QStringLiteral("Invert"));
        f->DoApply();
        // The button keeps the object name as it stands in the dialog.
        click(f, "CloseNadNotSaveBtn");
        QCOMPARE(handed, 1); // closing without saving hands nothing back
        QTRY_VERIFY(f.isNull());
    }

    // Each preview starts again from the preview picture as first loaded, not from the last
    // preview's result.
    void previewsDoNotPileUpAndReloadKeepsThePending() {
        auto f = form(picture(200, 150, 24));
        f->ShowTab(QStringLiteral("Bright"));
        const io::Bytes start = bytesOf(f->PreviewDib());
        setText(f.get(), "BrightEdit", QStringLiteral("50"));
        f->DoPreview();
        setText(f.get(), "BrightEdit", QStringLiteral("100"));
        f->DoPreview();
        // The expected picture is brightness 100 on the starting bytes alone; had the first
        // preview of 50 been kept, the bytes would differ.
        DibBlock expected = DibBlock::adopt(start);
        orva::imaging::SpVisBrightness(expected, 100);
        QCOMPARE(bytesOf(f->PreviewDib()), bytesOf(expected));
        QVERIFY(f->Pending());
        QVERIFY(enabled(f.get(), "ReloadimageBtn"));
        // Reload brings the first preview picture back but leaves the pending flag set, so closing
        // still asks.
        f->Reload();
        QCOMPARE(bytesOf(f->PreviewDib()), start);
        QVERIFY2(f->Pending(), "Reload does not clear the pending action");
        // No reply is queued, so the recorder's answer is not Yes and the dialog must stay open
        // after asking once.
        f->CloseAndSave();
        QCOMPARE(m_messages.asked,
                 QStringList{QStringLiteral(
                     "Confirm|There is still an action pending. Are you sure you want to exit ?")});
        QVERIFY2(f->isVisible(), "No keeps the dialog open");
        // With Yes queued the same call closes, and it closes as accepted.
        m_messages.replies = {UserMessages::Answer::Yes};
        f->CloseAndSave();
        QVERIFY(!f->isVisible());
        QCOMPARE(f->result(), int(QDialog::Accepted));
    }

    // Bright adds the amount to every channel and Dark takes it away, each clipped to 0..255: the
    // expected bytes come from the test picture's own formula, not from the effect routine.
    void brightAndDarkMoveEveryChannelByTheAmount() {
        // Each row names a tab, its amount edit and the signed change it should make to every
        // byte.
        const struct {
            const char *tab;
            const char *edit;
            int delta;
        } rows[] = {{"Bright", "BrightEdit", 60}, {"Dark", "DarkEdit", -60}};
        for (const auto &row : rows) {
            auto f = form(picture(40, 30, 24));
            f->ShowTab(QLatin1String(row.tab));
            // The edit takes a positive amount; whether it adds or removes is decided by the tab.
            setText(f.get(), row.edit, QString::number(qAbs(row.delta)));
            click(f.get(), "ApplyBtn");
            // Apply through the button may still be running when click returns, so the check waits
            // until the run is over.
            QTRY_VERIFY(!f->Running());
            const DibBlock &d = f->EffectDib;
            QCOMPARE(d.bitCount(), 24);
            // Clips each expected byte: Bright at x = 250 gives 255, not 310, and Dark at y = 20
            // gives 0.
            const auto moved = [&](int v) { return std::clamp(v + row.delta, 0, 255); };
            for (int y = 0; y < 30; ++y) {
                const std::uint8_t *p = d.scanLine(y);
                for (int x = 0; x < 40; ++x, p += 3) {
                    // Built from the picture's formula: at x = 10, y = 29 Bright wants 70, 89 and
                    // 99.
                    const int want[3] = {moved(x), moved(y), moved(x + y)};
                    if (p[0] != want[0] || p[1] != want[1] || p[2] != want[2])
                        QFAIL(qPrintable(QStringLiteral("%1 at %2,%3: %4 %5 %6, want %7 %8 %9")
                                             .arg(row.tab)
                                             .arg(x)
                                             .arg(y)
                                             .arg(p[0])
                                             .arg(p[1])
                                             .arg(p[2])
                                             .arg(want[0])
                                             .arg(want[1])
                                             .arg(want[2])));
                }
            }
        }
    }

    // Gray Area works on the crop only, so pixels inside it turn gray and every pixel outside
    // keeps its source colour.
    void applyUsesTheCropClippedToThePicture() {
        const DibBlock source = picture(200, 150, 24);
        auto f = form(source.copy());
        f->ShowTab(QStringLiteral("Gray Area"));
        // Left and top lie outside the picture; the effect covers 0..50 across and 0..40 down, as
        // the checks below expect.
        f->SetCrop(TEdges{-20, -10, 50, 40});
        f->DoApply();
        // Samples every seventh pixel both ways to cover both sides of the crop edge.
        for (int y = 0; y < 150; y += 7)
            for (int x = 0; x < 200; x += 7) {
                const QRgb p = io::dibPixel(f->EffectDib, x, y);
                if (x < 50 && y < 40)
                    QVERIFY(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p));
                else
                    QCOMPARE(p, io::dibPixel(source, x, y));
            }
    }

    // The timer can only fire while DoApply is still processing events during the run, which is
    // why Running() is true inside it.
    void closingWhileAnEffectRunsWaitsForIt() {
        auto f = form(picture(300, 240, 24));
        f->ShowTab(QStringLiteral("Warp"));
        // Many steps keep the Warp running long enough for the queued timer to fire during the
        // run.
        setText(f.get(), "wrpStepsEdit", QStringLiteral("200"));
        const io::Bytes before = bytesOf(f->EffectDib);
        bool triedWhileRunning = false;
        // Both close() and reject() are attempted while the effect runs; neither may end the
        // dialog before the effect has stopped.
        QTimer::singleShot(0, f.get(), [&] {
            triedWhileRunning = f->Running();
            f->close();
            f->reject();
        });
        // Returns only after the effect has stopped; by then the dialog has closed as rejected and
        // the picture bytes are unchanged.
        f->DoApply();
        QVERIFY(triedWhileRunning);
        QVERIFY(!f->Running());
        QVERIFY2(!f->isVisible(), "closed once the effect had stopped");
        QCOMPARE(f->result(), int(QDialog::Rejected));
        QCOMPARE(bytesOf(f->EffectDib), before); // the stopped effect left the picture
    }

    // Each tab's controls must reach the effect call in a fixed order, checked here against
    // literal value lists.
    void tabsPassTheirControlsInTheBindingsOrder() {
        auto f = form(picture(100, 80, 24));
        f->ShowTab(QStringLiteral("Page Curl"));
        // Toggles these controls from their defaults before the values are gathered.
        for (const char *n : {"C_Trans", "B_CUBC", "B_CBC", "C_RB", "C_OV"})
            click(f.get(), n);
        click(f.get(), "CShade");
        TEffectCall c = f->GatherCall();
        // The expected list is the order and values the Page Curl effect receives after the clicks
        // above.
        const QList<double> curl{0, 1, 1, 1, 0, 0, 0, 0, 0, 1, 1, 0, 4};
        QCOMPARE(c.Values, curl);

        f->ShowTab(QStringLiteral("Mosaic"));
        // Changing the Mosaic type also retitles its group box.
        click(f.get(), "btnType");
        click(f.get(), "MosSur2");
        c = f->GatherCall();
        QCOMPARE(c.Values.mid(5, 3), (QList<double>{1, 0, 1}));
        QCOMPARE(f->findChild<QWidget *>(QStringLiteral("msTypeGroup"))->property("title").toString(),
                 QStringLiteral("Squares"));

        f->ShowTab(QStringLiteral("Color"));
        // The third radio button gives 2 in the third value.
        click(f.get(), "R3");
        QCOMPARE(f->GatherCall().Values.value(2), 2.0);

        // Motion Blur hides the selection yet still passes the crop as its area.
        f->SetCrop(TEdges{10, 20, 60, 70});
        f->ShowTab(QStringLiteral("Motion Blur"));
        QVERIFY(!f->SelectionShown());
        QCOMPARE(f->GatherCall().Area, (TEdges{10, 20, 60, 70}));

        f->ShowTab(QStringLiteral("Hue and Saturation"));
        // Choosing a colour moves the hue bar: red to 60 and the third choice to 180.
        click(f.get(), "rRed");
        QCOMPARE(sliderValue(f.get(), "hsHueBar"), 60);
        c = f->GatherCall();
        QCOMPARE(c.Values.mid(0, 6), (QList<double>{1, 0, 0, 0, 0, 0}));
        QCOMPARE(c.Values.mid(6), (QList<double>{0, 0, 0}));
        click(f.get(), "a3col");
        QCOMPARE(sliderValue(f.get(), "hsHueBar"), 180);

        f->ShowTab(QStringLiteral("HalfTone"));
        // The angle edit shows two decimals, while its bar counts tenths: 12.34 becomes 123 on the
        // bar and 12.3 in the call.
        QCOMPARE(f->findChild<QLineEdit *>(QStringLiteral("htAngleEdit"))->text(), QStringLiteral("45.00"));
        setText(f.get(), "htAngleEdit", QStringLiteral("12.34"));
        QCOMPARE(sliderValue(f.get(), "htAngleBar"), 123);
        QCOMPARE(f->GatherCall().Values, (QList<double>{4, 5, 12.3}));

        // An edit past its bar's maximum is cut to it, and the edit then shows the cut value.
        setText(f.get(), "BleedEdit", QStringLiteral("300"));
        QCOMPARE(sliderValue(f.get(), "BleedBar"), 255);
        QLineEdit *bleed = f->findChild<QLineEdit *>(QStringLiteral("BleedEdit"));
        QCOMPARE(bleed->text(), QStringLiteral("255"));
        // Letters are not taken into a number box.
        QTest::keyClick(bleed, Qt::Key_A);
        QCOMPARE(bleed->text(), QStringLiteral("255")); // letters do not enter a number box

        // An unknown caption shows the second tab, as a menu item does whose tab is missing.
        f->ShowTab(QStringLiteral("no such tab"));
        QCOMPARE(f->CurrentTab(),
                 QStringLiteral("Bleed")); // a menu item without its tab shows the second tab
    }

    // The buttons and the selection follow the current tab and the picture's depth.
    void enablingFollowsTheTabAndThePicture() {
        auto f = form(picture(100, 80, 24));
        f->ShowTab(QStringLiteral("Borders"));
        // Borders starts with no shape chosen, so Preview and Apply stay disabled until one is
        // picked.
        QVERIFY(!enabled(f.get(), "PreviewBtn"));
        QVERIFY(!enabled(f.get(), "ApplyBtn"));
        QVERIFY(!f->SelectionShown());
        // Choosing the sixth shape enables Apply.
        f->findChild<QComboBox *>(QStringLiteral("brShapeCombo"))->setCurrentIndex(5);
        QVERIFY(enabled(f.get(), "ApplyBtn"));
        const io::Bytes before = bytesOf(f->EffectDib);
        f->DoApply();
        // The ellipse is transparent in the window's colour: its middle keeps the picture, the corner is
        // black.
        QCOMPARE(io::dibPixel(f->EffectDib, 50, 40), io::dibPixel(DibBlock::adopt(before), 50, 40));
        QCOMPARE(io::dibPixel(f->EffectDib, 0, 0), qRgb(0, 0, 0));

        f->ShowTab(QStringLiteral("Color"));
        // On a 24-bit picture the millions-of-colours box is off and disabled, and the label names
        // the picture's colours.
        auto *million = f->findChild<QCheckBox *>(QStringLiteral("MillionColors"));
        QVERIFY(!million->isChecked());
        QVERIFY(!million->isEnabled());
        QCOMPARE(f->findChild<QLabel *>(QStringLiteral("ColorInfoLabel"))->text(),
                 QStringLiteral("Current displayed image has milions of colors"));
        setText(f.get(), "crColorsEdit", QStringLiteral("16"));
        // Reducing to 16 colours gives a 4-bit picture; from then on the box is enabled.
        f->DoApply();
        QCOMPARE(f->EffectDib.bitCount(), 4);
        QVERIFY(million->isEnabled());
        // Checking the box disables the colour count, and the next Apply returns to 24 bits.
        click(f.get(), "MillionColors");
        QVERIFY(!enabled(f.get(), "crColorsBar"));
        f->DoApply();
        QCOMPARE(f->EffectDib.bitCount(), 24);

        f->ShowTab(QStringLiteral("Blur"));
        QVERIFY(f->SelectionShown());
        QVERIFY(enabled(f.get(), "ResetRubberbandBtn"));
        // The selection toggle hides the band on a tab that uses the area and renames itself.
        click(f.get(), "HSRubberband");
        QVERIFY(!f->SelectionShown());
        QCOMPARE(f->findChild<QAbstractButton *>(QStringLiteral("HSRubberband"))->text(),
                 QStringLiteral("Show Selection"));
    }

    void colourTabDithersAndReducesPalettePictures() {
        // A gray ramp across the picture: at two colours an ordered dither mixes black and white down
        // each middle column, where picking the nearest colour gives one colour a column.
        DibBlock ramp = DibBlock::create(64, 16, 24);
        // Gray level x * 4 in every channel, so 0 at the left and 252 at x = 63.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 64; ++x)
                std::fill_n(ramp.scanLine(y) + x * 3, 3, static_cast<std::uint8_t>(x * 4));
        auto bayer = form(ramp.copy());
        bayer->ShowTab(QStringLiteral("Color"));
        // First colour method with 2 colours gives a 1-bit picture.
        click(bayer.get(), "R1");
        setText(bayer.get(), "crColorsEdit", QStringLiteral("2"));
        click(bayer.get(), "ApplyBtn");
        QCOMPARE(bayer->EffectDib.bitCount(), 1);
        // A nearest-colour reduction would give one colour per column; at least 8 mixed columns
        // show a dither.
        int mixedColumns = 0;
        for (int x = 0; x < 64; ++x) {
            QSet<QRgb> column;
            for (int y = 0; y < 16; ++y)
                column.insert(io::dibPixel(bayer->EffectDib, x, y));
            mixedColumns += column.size() > 1;
        }
        QVERIFY2(mixedColumns >= 8, qPrintable(QString::number(mixedColumns)));

        // "GrayScale" gives a gray picture, whatever the colours were.
        auto gray = form(picture(64, 48, 24));
        gray->ShowTab(QStringLiteral("Color"));
        // The fourth method at 16 colours gives a 4-bit picture in which each pixel has equal red,
        // green and blue.
        click(gray.get(), "R4");
        setText(gray.get(), "crColorsEdit", QStringLiteral("16"));
        click(gray.get(), "ApplyBtn");
        QCOMPARE(gray->EffectDib.bitCount(), 4);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                const QRgb c = io::dibPixel(gray->EffectDib, x, y);
                QVERIFY2(qRed(c) == qGreen(c) && qGreen(c) == qBlue(c), qPrintable(QString::number(c, 16)));
            }

        // Palette pictures keep their depth when they are given fewer colours: an 8-bit picture at the
        // default 255, a 4-bit one at 3 to 16.
        struct Case {
            int bits, colours;
        } cases[] = {{8, 255}, {4, 3}, {4, 8}, {4, 16}};
        for (const Case &c : cases) {
            // 256 columns so the (x + y) indices run through the whole table of an 8-bit picture.
            auto f = form(picture(256, 4, c.bits));
            f->ShowTab(QStringLiteral("Color"));
            setText(f.get(), "crColorsEdit", QString::number(c.colours));
            click(f.get(), "ApplyBtn");
            // No message may be shown while reducing a palette picture.
            QVERIFY2(m_messages.shown.isEmpty(), qPrintable(m_messages.shown.join(QLatin1Char('\n'))));
            QCOMPARE(f->EffectDib.bitCount(), c.bits);
            QSet<QRgb> used;
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 256; ++x)
                    used.insert(io::dibPixel(f->EffectDib, x, y));
            QVERIFY2(used.size() <= c.colours, qPrintable(QString::number(used.size())));
        }
    }

    // For 1- and 4-bit pictures at the default colour count, Apply must show no message, leave the
    // status panel empty and keep depth and pixels.
    void colourTabAtItsDefaultKeepsAScannedFormsDepth() {
        // A scanned form of 1 or 4 bits at the tab's untouched 255 colours: the picture keeps its depth
        // and every pixel its colour, where it used to end in "The effect could not be applied".
        for (const int bits : {1, 4}) {
            const DibBlock original = picture(200, 30, bits);
            auto f = form(original.copy());
            // The tab is chosen on the tab widget itself, as a user's click would, not through
            // ShowTab.
            auto *tabs = f->findChild<QTabWidget *>(QStringLiteral("EffectTabs"));
            QVERIFY(tabs);
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->tabText(i) == QLatin1String("Color"))
                    tabs->setCurrentIndex(i);
            QCOMPARE(f->CurrentTab(), QStringLiteral("Color"));
            QCOMPARE(sliderValue(f.get(), "crColorsBar"), 255);
            click(f.get(), "ApplyBtn");
            QVERIFY2(m_messages.shown.isEmpty(), qPrintable(m_messages.shown.join(QLatin1Char('\n'))));
            QCOMPARE(f->findChild<QLabel *>(QStringLiteral("StatusPanel"))->text(), QString());
            QCOMPARE(f->EffectDib.bitCount(), bits);
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 200; ++x)
                    QCOMPARE(io::dibPixel(f->EffectDib, x, y), io::dibPixel(original, x, y));
        }
    }

    // Help is checked through the window's visibility and its browser's page file name.
    void helpShowsEachTabsPageFromF1TheButtonsAndTheMenu() {
        auto f = form(picture(120, 90, 24));
        auto *tabs = f->findChild<QTabWidget *>(QStringLiteral("EffectTabs"));
        QVERIFY(tabs);
        // Gives an empty name while the help window is hidden, so a page left from an earlier
        // check cannot pass.
        auto shownPage = [&]() -> QString {
            auto *browser = f->findChild<QTextBrowser *>(QStringLiteral("EffectsHelpBrowser"));
            auto *window = f->findChild<QWidget *>(QStringLiteral("EffectsHelp"));
            if (!browser || !window || !window->isVisible())
                return QString();
            return browser->source().fileName();
        };
        // F1 on a control of every tab shows that tab's own page, with its own heading: no tab is
        // left with the contents page instead.
        const QHash<QString, QString> exceptions = {
            {QStringLiteral("AutoContrast"), QStringLiteral("Auto_Contrast")},
            {QStringLiteral("HalfTone"), QStringLiteral("Half_Tone")},
            {QStringLiteral("Noisify"), QStringLiteral("Noise_Effect")}};
        // F1 on the first child widget of each page must open that tab's own page, whose text
        // starts with the tab caption.
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            const QString caption = tabs->tabText(i);
            QWidget *control = tabs->currentWidget()->findChild<QWidget *>();
            QVERIFY2(control, qPrintable(caption));
            QTest::keyClick(control, Qt::Key_F1);
            // The page name is the caption with spaces turned into underscores, except for the
            // three captions listed above.
            const QString topic =
                exceptions.value(caption, QString(caption).replace(QLatin1Char(' '), QLatin1Char('_')));
            QCOMPARE(shownPage(), topic + QStringLiteral(".html"));
            const QString text =
                f->findChild<QTextBrowser *>(QStringLiteral("EffectsHelpBrowser"))->toPlainText();
            QVERIFY2(text.startsWith(caption), qPrintable(caption + QStringLiteral(": ") + text.left(40)));
        }
        // The help buttons of the tabs without values, and the Help menu.
        f->findChild<QWidget *>(QStringLiteral("EffectsHelp"))->close();
        f->ShowTab(QStringLiteral("Tile Maker"));
        // Tabs without values show a help button named after the caption's page.
        QVERIFY(f->findChild<QWidget *>(QStringLiteral("Tile_MakerHelpBtn"))->isVisible());
        click(f.get(), "Tile_MakerHelpBtn");
        QCOMPARE(shownPage(), QStringLiteral("Tile_Maker.html"));
        f->ShowTab(QStringLiteral("Gray Area"));
        click(f.get(), "Gray_AreaHelpBtn");
        QCOMPARE(shownPage(), QStringLiteral("Gray_Area.html"));
        QMenu *help = nullptr;
        for (QMenu *m : f->findChildren<QMenu *>())
            if (m->title() == QLatin1String("Help"))
                help = m;
        QVERIFY(help && help->menuAction()->isVisible());
        const QHash<QString, QString> items = {
            {QStringLiteral("Search"), QStringLiteral("Filters_and_Effects.html")},
            {QStringLiteral("Content"), QStringLiteral("index.html")},
            {QStringLiteral("How to use..."), QStringLiteral("Filters_and_Effects_Manager.html")}};
        // Every Help menu item must be known here and must open its own page.
        for (QAction *a : help->actions()) {
            QVERIFY2(items.contains(a->text()), qPrintable(a->text()));
            a->trigger();
            QCOMPARE(shownPage(), items.value(a->text()));
        }
        // The contents page leads to every tab's page.
        for (QAction *a : help->actions())
            if (a->text() == QLatin1String("Content"))
                a->trigger();
        // The contents page must link to every tab's page, named as the F1 checks above expect.
        const QString contents = f->findChild<QTextBrowser *>(QStringLiteral("EffectsHelpBrowser"))->toHtml();
        for (int i = 0; i < tabs->count(); ++i)
            QVERIFY2(
                contents.contains(
                    exceptions.value(tabs->tabText(i),
                                     QString(tabs->tabText(i)).replace(QLatin1Char(' '), QLatin1Char('_'))) +
                    QStringLiteral(".html")),
                qPrintable(tabs->tabText(i)));
    }

    // A rectangle set on the band in preview pixels becomes the crop in picture pixels, scaled by
    // ScaleEdges from the preview's size to 400 x 300.
    void bandReportsBecomeTheCrop() {
        auto f = form(picture(400, 300, 24));
        f->ShowTab(QStringLiteral("Blur"));
        TVisPImage *preview = f->Preview();
        const int w = preview->width(), h = preview->height();
        QVERIFY(w > 20 && h > 20);
        f->RubberBand()->SetRect(0, 0, w / 2, h / 2);
        QCOMPARE(f->Crop(), ScaleEdges(TEdges{0, 0, w / 2, h / 2}, w, h, 400, 300));
        // Resetting the selection makes the crop the whole picture again.
        f->ResetSelection();
        QCOMPARE(f->Crop(), (TEdges{0, 0, 400, 300}));
        f->resize(f->width() + 50, f->height() + 30);
        // Resizing refits the band to the new preview size; the crop in picture pixels stays as it
        // is.
        QCOMPARE(f->Crop(), (TEdges{0, 0, 400, 300})); // a resize refits the band, the crop stays
    }

    // Settings are written when the dialog is destroyed at the end of each block, and read again
    // at the next showing.
    void settingsComeBackAtTheNextShowing() {
        const QString settings = m_dir.filePath(QStringLiteral("shared/IFiltSet.Ini"));
        {
            auto f = form(picture(200, 150, 24), settings);
            f->ShowTab(QStringLiteral("Wave"));
            setText(f.get(), "BlurEdit", QStringLiteral("7"));
            click(f.get(), "Refl");
            f->SetCrop(TEdges{10, 20, 100, 120});
        }
        QFile file(settings);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(text.contains("BlurEdit=7"));
        // The crop is stored as plain numbers under keys of its own.
        QVERIFY(text.contains("CropWidth=100"));
        file.close();
        {
            auto f = form(picture(200, 150, 24), settings);
            QCOMPARE(sliderValue(f.get(), "BlurBar"), 7);
            QVERIFY(f->findChild<QCheckBox *>(QStringLiteral("Refl"))->isChecked());
            QCOMPARE(f->CurrentTab(), QStringLiteral("Wave"));
            QCOMPARE(f->Crop(), (TEdges{10, 20, 100, 120}));
            // Resetting to defaults puts the Blur bar back to 1 but keeps the stored area.
            f->ResetToDefault();
            QCOMPARE(sliderValue(f.get(), "BlurBar"), 1);
            QCOMPARE(f->Crop(), (TEdges{10, 20, 100, 120})); // reset keeps the area
            // Turning off saving on exit means destroying the dialog deletes the file instead of
            // writing it.
            for (QAction *a : f->findChildren<QAction *>())
                if (a->text() == QLatin1String("Save settings on exit"))
                    a->setChecked(false);
        }
        QVERIFY2(!QFile::exists(settings), "not saving on exit deletes the file");
        {
            // An area stored for a larger picture is cut to this one.
            QDir().mkpath(QFileInfo(settings).absolutePath());
            QFile out(settings);
            QVERIFY(out.open(QIODevice::WriteOnly));
            // A hand-written area lying partly outside a 200 x 150 picture: the values are cut to
            // 0, 10, 200 and 60.
            out.write("[FL_RUBBERBAND]\nCropX=-50\nCropY=10\nCropWidth=99999\nCropHeight=60\n");
            out.close();
            auto f = form(picture(200, 150, 24), settings);
            QCOMPARE(f->Crop(), (TEdges{0, 10, 200, 60}));
        }
    }

    // An earlier version's settings are carried over once; unchecking "Save settings on exit" then
    // deletes them for good instead of the former file coming back at the next showing.
    void deletedSettingsDoNotComeBackFromTheFormerFolder() {
        // A file under the former folder, reached through the XDG_CONFIG_HOME set in initTestCase.
        const QString former = m_dir.filePath(QStringLiteral("config/orva/IFiltSet.Ini"));
        QDir().mkpath(QFileInfo(former).absolutePath());
        QFile old(former);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("[FL_EDIT]\nBlurEdit=9\n");
        old.close();
        QString settings;
        {
            // No prepare here, so the dialog uses its own default settings path, which differs
            // from the former one.
            auto f = std::make_unique<TEffectForm>(m_messages);
            settings = f->SettingsPath;
            QVERIFY(settings != former);
            f->EffectDib = picture(200, 150, 24);
            f->show();
            // The first showing carries the former file's value 9 over.
            QCOMPARE(sliderValue(f.get(), "BlurBar"), 9);
            for (QAction *a : f->findChildren<QAction *>())
                if (a->text() == QLatin1String("Save settings on exit"))
                    a->setChecked(false);
        }
        QVERIFY(!QFile::exists(settings));
        auto f = std::make_unique<TEffectForm>(m_messages);
        // The second dialog uses the same path, but with that file deleted the bar is back at 1,
        // so the former file was not read again although it still exists.
        QCOMPARE(f->SettingsPath, settings);
        f->EffectDib = picture(200, 150, 24);
        f->show();
        QCOMPARE(sliderValue(f.get(), "BlurBar"), 1);
        QVERIFY(QFile::exists(former));
    }

    // On the Color Palette tab the preview shows EffectDib itself, so palette changes act on the
    // full picture and Apply stays disabled.
    void paletteToolsWorkOnTheFullPicture() {
        auto f = form(picture(60, 40, 8));
        f->ShowTab(QStringLiteral("Color Palette"));
        QVERIFY(!enabled(f.get(), "ApplyBtn"));
        QVERIFY(f->Preview()->Dib() == &f->EffectDib);
        f->SelectPaletteEntry(3);
        // Moving the red bar writes straight into the selected entry 3 of the picture's table.
        f->findChild<QSlider *>(QStringLiteral("PaletteRedBar"))->setValue(200);
        QCOMPARE(qRed(f->EffectDib.color(3)), 200);
        // An index past the table is given before the click; the click alone then decides the
        // selection.
        f->SelectPaletteEntry(9999);
        // A click on the preview picks the entry of the pixel under it.
        const QPoint at(f->Preview()->width() / 3, f->Preview()->height() / 2);
        const QPoint pixel = f->Preview()->ImagePoint(at);
        // A click selects the entry of the pixel under it, found through ImagePoint.
        QTest::mouseClick(f->Preview(), Qt::LeftButton, Qt::NoModifier, at);
        QCOMPARE(f->findChild<TPaletteBox *>()->Selected(), io::dibIndex(f->EffectDib, pixel.x(), pixel.y()));
        const QString file = m_dir.filePath(QStringLiteral("saved.VPL"));
        // Answers for the save action's file dialogs, taken in this order.
        m_messages.chosenFiles = {m_dir.filePath(QStringLiteral("saved")), file};
        f->RunPaletteAction(3);
        QCOMPARE(QFileInfo(file).size(), qint64(1047));
        // The first action makes every table entry gray.
        f->RunPaletteAction(0);
        for (int i = 0; i < f->EffectDib.numColors(); ++i) {
            const QRgb c = f->EffectDib.color(i);
            QVERIFY(qRed(c) == qGreen(c) && qGreen(c) == qBlue(c));
        }
        // Loading the saved palette brings entry 3's red of 200 back; the pixels are not touched.
        f->RunPaletteAction(2);
        QCOMPARE(qRed(f->EffectDib.color(3)), 200); // the saved palette came back, pixels unchanged
        // Leaving the tab gives the preview its own picture again.
        f->ShowTab(QStringLiteral("Blur"));
        QVERIFY(f->Preview()->Dib() != &f->EffectDib);

        QCOMPARE(m_messages.fileDialogs.first(),
                 QStringLiteral("save|Save Palette||Vistrane 3.0 Palette (*.VPL *.vpl)"));
        // A 24-bit picture has no table: the notice shows and the palette tools are disabled.
        auto rgb = form(picture(60, 40, 24));
        rgb->ShowTab(QStringLiteral("Color Palette"));
        QVERIFY(rgb->findChild<QLabel *>(QStringLiteral("PaletteNotice"))->isVisible());
        QVERIFY(!enabled(rgb.get(), "PaletteTools"));
    }

    // A failed save shows one message and a missing file is passed over without one; in either
    // case the colour table stays as it was.
    void paletteFilesThatFailAreToldAndChangeNothing() {
        auto f = form(picture(60, 40, 8));
        f->ShowTab(QStringLiteral("Color Palette"));
        const QVector<QRgb> before = f->EffectDib.colorTable();
        auto *action = f->findChild<QComboBox *>(QStringLiteral("PaletteActionCombo"));
        auto *apply = f->findChild<QPushButton *>(QStringLiteral("PaletteApplyBtn"));
        QVERIFY(action && apply);
        action->setCurrentIndex(3);
        m_messages.chosenFiles = {m_dir.filePath(QStringLiteral("no/such/folder/x.VPL"))};
        QTest::mouseClick(apply, Qt::LeftButton);
        // Saving into a folder that does not exist shows exactly this message.
        QCOMPARE(m_messages.shown, QStringList{QStringLiteral("Filters and Effects|Could not create file!")});
        // A missing palette file is passed over without a word.
        action->setCurrentIndex(2);
        m_messages.chosenFiles = {m_dir.filePath(QStringLiteral("missing.VPL"))};
        QTest::mouseClick(apply, Qt::LeftButton);
        QCOMPARE(m_messages.shown.size(), 1);
        QCOMPARE(f->EffectDib.colorTable(), before);
    }

    // The paste picture fills the crop on Apply; pixels outside it keep the source.
    void pastedPictureIsDroppedOnTheArea() {
        const QString png = m_dir.filePath(QStringLiteral("paste.png"));
        QImage red(20, 10, QImage::Format_RGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(png));
        const DibBlock source = picture(200, 150, 24);
        auto f = form(source.copy());
        f->ShowTab(QStringLiteral("Paste Image"));
        // Preview is disabled on this tab.
        QVERIFY(!enabled(f.get(), "PreviewBtn"));
        QVERIFY(f->LoadPasteFile(png));
        QVERIFY(!f->PasteDib().isNull());
        // A failed load drops the paste picture loaded before it, so it is loaded again below.
        QVERIFY(!f->LoadPasteFile(m_dir.filePath(QStringLiteral("none.png"))));
        QVERIFY(f->PasteDib().isNull());
        QVERIFY(f->LoadPasteFile(png));
        // The corners come in either order: the area covers 150..190 across and 100..140 down, so
        // 170,120 turns red while 140,90 and 199,149 keep the source.
        f->SetCrop(TEdges{190, 140, 150, 100});
        f->DoApply();
        QCOMPARE(io::dibPixel(f->EffectDib, 170, 120), qRgb(255, 0, 0));
        QCOMPARE(io::dibPixel(f->EffectDib, 140, 90), io::dibPixel(source, 140, 90));
        QCOMPARE(io::dibPixel(f->EffectDib, 199, 149), io::dibPixel(source, 199, 149));
    }

    // A transition plays on the preview and ends on the preview picture.
    void transitionsPlayOnThePreviewAndEnd() {
        auto f = form(picture(120, 90, 24));
        f->ShowTab(QStringLiteral("Transitions"));
        QVERIFY(!enabled(f.get(), "ApplyBtn"));
        // A delay of 1 keeps the run short; the check below still allows 5 seconds for it to end.
        setText(f.get(), "trDelayEdit", QStringLiteral("1"));
        click(f.get(), "FXD");
        QVERIFY(f->Preview()->Transition().isActive());
        QTRY_VERIFY_WITH_TIMEOUT(!f->Preview()->Transition().isActive(), 5000);
        // The last frame must equal the preview picture converted to RGB32.
        QCOMPARE(f->Preview()->Transition().frame(),
                 io::dibToQImage(f->PreviewDib()).convertToFormat(QImage::Format_RGB32));
    }
};

// Creates the application object and runs each private slot as a test; the moc include is needed
// because the Q_OBJECT class lives in this source file.
QTEST_MAIN(TEffectFormTest)
#include "TEffectFormTest.moc"
