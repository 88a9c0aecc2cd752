// Binding rules of the effect routines: area rule, clamps, depth rule, ownership, stop semantics.
#include "imaging/core/DllSP96.h"
#include "imaging/core/ErrorInvalid.h"
#include "platform/imageio/DibConvert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace orva::imaging;
namespace io = orva::imageio;

namespace {

// Every palette entry gets its own colour and the pixels form a diagonal pattern. At palette
// depths each pixel takes index (x + y) modulo the palette size. At deeper depths only the first
// byte of each pixel is written, as x * 9 + y cut to a byte, so x = 29, y = 0 stores 261 - 256 =
// 5.
DibBlock make(int w, int h, int bits) {
    DibBlock d = DibBlock::create(w, h, bits);
    // The colour parts wrap at 256, so index 7 gets (280 % 256, 630 % 256, 70) = (24, 118, 70).
    for (int i = 0; i < d.numColors(); ++i)
        d.setColor(i, qRgb(i * 40 % 256, i * 90 % 256, i * 10 % 256));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (bits <= 8)
                io::setDibIndex(d, x, y, (x + y) % d.numColors());
            else
                d.scanLine(y)[x * (bits / 8)] = static_cast<std::uint8_t>(x * 9 + y);
        }
    return d;
}

// Copies header and rows together, so comparing two copies catches a change to either.
io::Bytes bytesOf(const DibBlock &d) {
    return io::Bytes(d.data(), d.data() + d.size());
}

// A progress callback that answers 0. Every routine given it in these tests fails and leaves its
// picture as it was.
std::int16_t stopNow(std::int16_t, void *) {
    return 0;
}

} // namespace

// EffectArea takes left, top, right, bottom and the picture's size. With right 0 the first case
// runs from (5, 7) to the far corner, 635 x 473, although bottom was 100. The third case's swapped
// corners become (20, 30) with size 30 x 30. The fourth case is clipped to the whole picture.
TEST(Bindings, AreaRuleNormalisesAndClips) {
    struct Case {
        int l, t, r, b;
        QRect expect;
    } cases[] = {{5, 7, 0, 100, QRect(5, 7, 635, 473)},
                 {0, 0, 0, 0, QRect(0, 0, 640, 480)},
                 {50, 60, 20, 30, QRect(20, 30, 30, 30)},
                 {-10, -10, 700, 500, QRect(0, 0, 640, 480)}};
    for (const auto &c : cases)
        EXPECT_EQ(EffectArea(c.l, c.t, c.r, c.b, 640, 480), c.expect) << c.l << "," << c.t << "," << c.r;
    // An area lying wholly outside the picture is empty.
    EXPECT_TRUE(EffectArea(700, 500, 800, 600, 640, 480).isEmpty());
    DibBlock d = make(64, 48, 24);
    const io::Bytes before = bytesOf(d);
    // A rotation over that empty area fails without touching a byte.
    EXPECT_FALSE(SpVisRotate(d, 700, 500, 800, 600, 10, 0));
    EXPECT_EQ(bytesOf(d), before);
}

// Scaling answers at the asked depth, except that a 1-bit source comes back at 4 bits and bits 0
// keep the source's depth (32 stays 32). A zero width gives a null picture. Grey scaling keeps 1
// bit for S_Gray_None, gives 4 bits for S_Gray_16_8 and 8 for the anti-aliased 256 greys.
TEST(Bindings, DepthRuleOfScaling) {
    const DibBlock eight = make(20, 10, 8);
    EXPECT_EQ(SpScaleDib(eight, 10, 5, 24).bitCount(), 24);
    EXPECT_EQ(SpScaleDib(eight, 10, 5, 8).bitCount(), 8);
    EXPECT_EQ(SpScaleDib(make(20, 10, 1), 10, 5, 1).bitCount(), 4) << "a 1-bit source comes back as 4 bits";
    EXPECT_EQ(SpScaleDib(make(20, 10, 16), 10, 5, 16).bitCount(), 16);
    EXPECT_EQ(SpScaleDib(make(20, 10, 32), 10, 5, 0).bitCount(), 32);
    EXPECT_TRUE(SpScaleDib(eight, 0, 5, 8).isNull());
    EXPECT_EQ(SpScaleToGray(make(20, 10, 1), S_Gray_None, 7, 3).bitCount(), 1);
    EXPECT_EQ(SpScaleToGray(make(20, 10, 1), S_Gray_16_8, 7, 3).bitCount(), 4);
    EXPECT_EQ(SpScaleToGray(make(20, 10, 24), S_Gray_Anti_256, 7, 3).bitCount(), 8);
}

// Any wanted depth that is not above the source's gives a result of bit count 0 (24 to 24, 8 to 4,
// 32 to 24). A wanted depth above the source's is answered at that depth.
TEST(Bindings, IncreaseColorsOnlyGoesUp) {
    struct Case {
        int from, wanted, expect;
    } cases[] = {{24, 24, 0}, {8, 8, 0}, {8, 4, 0},    {1, 4, 4},
                 {1, 24, 24}, {4, 8, 8}, {16, 24, 24}, {32, 24, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(SpIncreaseColors(make(9, 3, c.from), c.wanted).bitCount(), c.expect)
            << c.from << "->" << c.wanted;
}

// The colour count is held to 2..255, and the depth follows it: up to 2 colours gives 1 bit, up to
// 16 gives 4, more gives 8 (16 gives 4, 17 gives 8). A successful reduction leaves the moved-in
// source null.
TEST(Bindings, ReduceColorsClampsAndConsumesOnlyOnSuccess) {
    struct Case {
        int colors, dither, bits;
    } cases[] = {{1, 3, 1}, {300, 7, 8}, {16, 0, 4}, {17, 1, 8}, {2, 2, 1}};
    for (const auto &c : cases) {
        DibBlock source = make(30, 20, 24);
        DibBlock result = SpVisReduceColors(std::move(source), c.colors, c.dither);
        ASSERT_FALSE(result.isNull()) << c.colors;
        EXPECT_EQ(result.bitCount(), c.bits) << c.colors;
        EXPECT_LE(result.numColors(), std::clamp(c.colors, 2, 255));
        EXPECT_TRUE(source.isNull()) << "consumed";
    }
    // Palette pictures are never asked for more colours than their table: they keep their depth.
    struct Palette {
        int from, colors, bits;
    } palettes[] = {{1, 255, 1}, {1, 16, 1}, {4, 17, 4}, {4, 255, 4}, {8, 16, 4}, {8, 2, 1}};
    // An 8-bit picture asked for 16 colours drops to 4 bits, and asked for 2 colours drops to 1. A
    // 4-bit picture asked for 17 or 255 stays at 4.
    for (const auto &c : palettes) {
        DibBlock source = make(30, 20, c.from);
        DibBlock result = SpVisReduceColors(std::move(source), c.colors, 0);
        ASSERT_FALSE(result.isNull()) << c.from << " bits at " << c.colors;
        EXPECT_EQ(result.bitCount(), c.bits) << c.from << " bits at " << c.colors;
    }
    DibBlock wide = make(30, 20, 32);
    // A 32-bit picture reduced to 8 colours comes back at 4 bits, and the source is consumed.
    EXPECT_EQ(SpVisReduceColors(std::move(wide), 8, 0).bitCount(), 4);
    EXPECT_TRUE(wide.isNull());
    DibBlock kept = make(30, 20, 24);
    // A stopped reduction answers null and the moved-from source still holds its picture.
    EXPECT_TRUE(SpVisReduceColors(std::move(kept), 8, 3, nullptr, stopNow).isNull());
    EXPECT_FALSE(kept.isNull()) << "a stopped reduction leaves the source with the caller";
    // SpReduceDib answers the same request (32 bits, 8 colours) at 8 bits, not 4. A null picture
    // gives null.
    EXPECT_EQ(SpReduceDib(make(30, 20, 32), 8, 0).bitCount(), 8);
    EXPECT_TRUE(SpReduceDib(DibBlock(), 8, 0).isNull());
}

// A stopped rotation leaves every byte. A quarter turn of 30 x 20 gives 20 x 30. Two inversions in
// a row must both succeed. A stopped border removal keeps the width.
TEST(Bindings, ReplacingRoutinesChangeTheDibOnlyOnSuccess) {
    DibBlock d = make(30, 20, 24);
    const io::Bytes before = bytesOf(d);
    EXPECT_FALSE(SpVisRotate(d, 0, 0, 0, 0, 90, 0, nullptr, stopNow));
    EXPECT_EQ(bytesOf(d), before) << "stopped: unchanged";
    ASSERT_TRUE(SpVisRotate(d, 0, 0, 0, 0, 90, 0));
    EXPECT_EQ(d.width(), 20);
    EXPECT_EQ(d.height(), 30);
    ASSERT_TRUE(SpVisInvert(d));
    ASSERT_TRUE(SpVisInvert(d));
    DibBlock gray = make(30, 20, 24);
    EXPECT_FALSE(SpCropAutoDib(gray, 0, nullptr, stopNow));
    EXPECT_EQ(gray.width(), 30);
}

// With the engine switched off, every call fails, answers null or gives 0 and leaves the bytes.
// The switch is turned back on so later tests have the engine.
TEST(Bindings, EngineAbsentChangesNothing) {
    SetEffectsEngineAvailable(false);
    DibBlock d = make(10, 10, 24);
    const io::Bytes before = bytesOf(d);
    EXPECT_FALSE(SpVisInvert(d));
    EXPECT_FALSE(SpVisRotate(d, 0, 0, 0, 0, 90, 0));
    EXPECT_TRUE(SpScaleDib(d, 5, 5, 24).isNull());
    EXPECT_EQ(SpTDeskew(d, 1, 0, 4.0, 0.1, 90.0), 0.0L);
    EXPECT_EQ(bytesOf(d), before);
    SetEffectsEngineAvailable(true);
}

// Each transform answers its own failure with the user's text, whatever failed before it, and
// leaves the picture as it was.
TEST(Bindings, TransformsAnswerTheirOwnFailure) {
    // All bits 0 makes every pixel index 0, which is white here. The picture serves as all border
    // for the crop case and as a straight page for deskewing.
    DibBlock blank = DibBlock::create(20, 10, 1);
    blank.setColor(0, qRgb(255, 255, 255));
    blank.setColor(1, qRgb(0, 0, 0));
    std::fill(blank.bits(), blank.bits() + blank.imageBytes(), std::uint8_t{0});
    // Each case runs with the error text already set to an earlier failure, so a pass shows the
    // call wrote its own text over it.
    struct Case {
        const char *what;
        std::function<bool(DibBlock &, QString *)> call;
        DibBlock dib;
        QString text;
    } cases[] = {
        {"rotate, stopped",
         [](DibBlock &d, QString *e) { return SpVisRotate(d, 0, 0, 0, 0, 90, 0, nullptr, stopNow, e); },
         make(30, 20, 24), io::errorText(io::ErrStopped)},
        {"rotate, no picture",
         [](DibBlock &d, QString *e) { return SpVisRotate(d, 0, 0, 0, 0, 90, 0, nullptr, nullptr, e); },
         DibBlock(), QStringLiteral("Input image is empty")},
        {"rotate, area outside",
         [](DibBlock &d, QString *e) {
             return SpVisRotate(d, 700, 500, 800, 600, 10, 0, nullptr, nullptr, e);
         },
         make(30, 20, 24), io::errorText(io::ErrArgument)},
        {"rotate, no angle",
         [](DibBlock &d, QString *e) {
             return SpVisRotate(d, 0, 0, 0, 0, std::nan(""), 0, nullptr, nullptr, e);
         },
         make(30, 20, 8), io::errorText(io::ErrArgument)},
        {"remove border, stopped",
         [](DibBlock &d, QString *e) { return SpCropAutoDib(d, 0, nullptr, stopNow, e); }, make(30, 20, 24),
         io::errorText(io::ErrStopped)},
        {"remove border, all border",
         [](DibBlock &d, QString *e) { return SpCropAutoDib(d, 0, nullptr, nullptr, e); }, blank.copy(),
         QStringLiteral("The picture is border all over: nothing would be left, so it was not changed")},
        {"invert, no picture", [](DibBlock &d, QString *e) { return SpVisInvert(d, e); }, DibBlock(),
         QStringLiteral("Input image is empty")},
    };
    for (auto &c : cases) {
        // A null picture has no bytes to compare, so only the text is checked for it.
        const io::Bytes before = c.dib.isNull() ? io::Bytes() : bytesOf(c.dib);
        QString error = QStringLiteral("an earlier failure");
        EXPECT_FALSE(c.call(c.dib, &error)) << c.what;
        EXPECT_EQ(error, c.text) << c.what;
        if (!c.dib.isNull()) {
            EXPECT_EQ(bytesOf(c.dib), before) << c.what;
        }
    }
    QString error;
    // A stopped deskew answers angle 0 with the stopped text.
    EXPECT_EQ(SpTDeskew(make(30, 20, 24), 1, 0, 4.0, 0.1, 90.0, nullptr, stopNow, &error), 0.0L);
    EXPECT_EQ(error, io::errorText(io::ErrStopped));
    // A straight page is no failure.
    error.clear();
    // The blank page also gives angle 0, but with no text: a straight page does not fail.
    EXPECT_EQ(SpTDeskew(blank, 1, 0, 4.0, 0.1, 90.0, nullptr, nullptr, &error), 0.0L);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
}

// With the engine absent the caller that takes the text is told, not the program-wide notice.
TEST(Bindings, EngineAbsentIsToldToTheCallerThatAsks) {
    // When the call is given an error pointer, the text goes there and the notice stays silent.
    // The same call without a pointer makes the notice fire exactly once. Both settings are reset
    // at the end.
    QStringList noticed;
    SetEffectsFailureNotice([&](const QString &text) { noticed << text; });
    SetEffectsEngineAvailable(false);
    DibBlock d = make(10, 10, 24);
    QString error;
    EXPECT_FALSE(SpVisRotate(d, 0, 0, 0, 0, 90, 0, nullptr, nullptr, &error));
    EXPECT_EQ(error, QStringLiteral(
                         "Can't load ISP2000.DLL. Make sure its located in the application's searchpath."));
    EXPECT_TRUE(noticed.isEmpty());
    EXPECT_FALSE(SpVisRotate(d, 0, 0, 0, 0, 90, 0));
    EXPECT_EQ(noticed.size(), 1);
    SetEffectsEngineAvailable(true);
    SetEffectsFailureNotice({});
}

// An empty image fails with the empty-picture text. A quarter turn of 8 x 4 gives 4 x 8, and the
// caption then reads "Rotating Image ". With no target, SpProgress answers 1, which lets the work
// go on.
TEST(Bindings, RotateGraphicAndCaptions) {
    QImage none;
    QString error;
    EXPECT_FALSE(SpRotateGraphic(none, 90, 0, &error));
    EXPECT_EQ(error, QStringLiteral("Input image is empty"));
    QImage picture(8, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    EXPECT_TRUE(SpRotateGraphic(picture, 90, 0));
    EXPECT_EQ(picture.width(), 4);
    EXPECT_EQ(picture.height(), 8);
    EXPECT_EQ(ProgressCaption(), QStringLiteral("Rotating Image "));
    EXPECT_EQ(SpProgress(5, nullptr), 1);
}

// DIB rows are stored bottom up. Picture rows 0..1 of this 10-row picture are therefore stored
// rows 8..9. The header and the first 8 stored rows must stay equal, while the bytes after them
// must differ.
TEST(Bindings, AreasCountFromTheTopWhileRowsAreStoredBottomUp) {
    DibBlock d = make(10, 10, 24);
    const io::Bytes before = bytesOf(d);
    // A half turn of the top two picture rows only.
    ASSERT_TRUE(SpVisRotate(d, 0, 0, 10, 2, 180, 0));
    const std::size_t row = d.rowBytes();
    const std::size_t header = static_cast<std::size_t>(d.headerSize());
    const io::Bytes after = bytesOf(d);
    EXPECT_TRUE(
        std::equal(after.begin(), after.begin() + static_cast<long>(header + 8 * row), before.begin()))
        << "stored rows 0..7 (the bottom of the picture) are untouched";
    EXPECT_FALSE(std::equal(after.begin() + static_cast<long>(header + 8 * row), after.end(),
                            before.begin() + static_cast<long>(header + 8 * row)))
        << "the last stored rows (the top of the picture) changed";
}
