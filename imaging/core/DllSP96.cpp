// Bindings of the image-effects routines the image controls and the effects dialog call.
#include "imaging/core/DllSP96.h"

#include "imaging/core/DLL96V1.h"
#include "imaging/core/ErrorInvalid.h"
#include "platform/fxlib/FxEffects.h"
#include "platform/fxlib/FxEngine.h"
#include "platform/fxlib/Palettes.h"
#include "platform/imageio/DibConvert.h"
#include "platform/imageio/DibReduce.h"

#include <QHash>

#include <cmath>

namespace orva::imaging {

namespace fx = orva::fxlib;
using orva::imageio::Progress;

namespace {

struct EffectsState {
    bool available = true;
    QString caption;
    QString lastError;
    std::function<void(const QString &)> notice;
};

const QString kEngineName = QStringLiteral("ISP2000.DLL");
const QString kEngineFault =
    QStringLiteral("An exception error occured in the vistrane dll. We recommend to exit "
                   "the application and to restart it by clicking its icon!");

EffectsState &effects() {
    static EffectsState s;
    return s;
}

const QString kEngineMissing = QStringLiteral("Can't load ") + kEngineName +
                               QStringLiteral(". Make sure its located in the application's searchpath.");

// A failure goes to the caller that takes its text (and tells the user itself), else to the notice.
void tellFailure(const QString &text, QString *error) {
    // The caller's error string takes priority, and then the notice is not called. The notice is
    // used only when no error string is given. If there is neither, the text is dropped without a
    // word.
    if (error)
        *error = text;
    else if (effects().notice)
        effects().notice(text);
}

// Each call that finds the engine absent says so again: the user may have several tries.
bool engineThere(QString *error) {
    // If the engine is counted available, this returns true at once and nothing is reported.
    if (effects().available)
        return true;
    // The message is sent again on each call, so callers that retry get it each time.
    tellFailure(kEngineMissing, error);
    return false;
}

// Binding pattern: engine present, caption set, engine call guarded; failures give the group's value.
template <typename Result, typename Call>
Result bound(const QString &caption, Result failure, Call &&call, QString *error = nullptr) {
    // The engine check comes first. When the engine is absent, neither the caption nor lastError
    // is touched, and the call is never made.
    if (!engineThere(error))
        return failure;
    // The caption is set before the call so that SpProgress, run from inside the engine, shows
    // this operation's text. It stays set after the call returns, until the next bound call
    // changes it.
    effects().caption = caption;
    // Only exceptions derived from std::exception are caught here; anything else thrown goes on to
    // the caller. lastError is written only in this handler and never cleared on success, so
    // LastEffectsError keeps the latest fault across later successful calls.
    try {
        return call();
    } catch (const std::exception &) {
        effects().lastError = kEngineFault;
        tellFailure(kEngineFault, error);
        return failure;
    }
}

// The progress of a transform, noting whether the user stopped it: a transform that gives nothing
// says why.
class StopWatch {
public:
    // proc may be null. step then never asks the engine to stop, and stopped() stays false.
    StopWatch(ProgressProc proc, void *data) : m_proc(proc), m_data(data) {}
    // The Progress holds a pointer to this watch. The watch must outlive every use of that
    // Progress by the engine, which is why each binding keeps it as a local over the whole bound
    // call.
    orva::imageio::Progress progress() { return orva::imageio::Progress{&StopWatch::step, this}; }
    bool stopped() const { return m_stopped; }

private:
    // Returns 0, the engine's signal to stop, once the caller's proc has answered 0. From then on
    // m_stopped stays true for the life of the watch, even if later steps are not stopped.
    static std::int16_t step(std::int16_t percent, void *self) {
        auto *w = static_cast<StopWatch *>(self);
        if (w->m_proc && w->m_proc(percent, w->m_data) == 0) {
            w->m_stopped = true;
            return 0;
        }
        return 1;
    }
    ProgressProc m_proc;
    void *m_data;
    bool m_stopped = false;
};

// Why a transform of a picture that was there gave nothing: stopped, or no room for its result.
bool transformFailed(const StopWatch &watch, QString *error) {
    // This is meant only for a source that was present: any empty result that was not stopped is
    // put down to lack of memory.
    return failWith(error, orva::imageio::errorText(watch.stopped() ? orva::imageio::ErrStopped
                                                                    : orva::imageio::ErrNoMemory));
}

// A picture the transforms can work on: there, and not run-length packed.
bool transformable(const DibBlock &dib, QString *error) {
    // An empty picture is refused before the engine check, so an absent engine is not reported for
    // it.
    if (dib.isNull())
        return failWith(error, ErrorInvalidText::InputImageEmpty());
    // A nonzero compression field marks a packed picture. It is refused with the
    // unsupported-format text rather than handed to the engine.
    if (dib.compression() != 0)
        return failWith(error, orva::imageio::errorText(orva::imageio::ErrUnsupported));
    return true;
}

} // namespace

// Nothing is loaded here. The call only reports the availability flag, and when the engine is
// absent it sends the missing-engine text to the notice, since there is no error string.
bool LoadEffectsDll() {
    return engineThere(nullptr);
}
// This replaces any earlier notice. An empty function turns notices off, because tellFailure tests
// the function before calling it.
void SetEffectsFailureNotice(std::function<void(const QString &)> notice) {
    effects().notice = std::move(notice);
}
// There is nothing to release; the engine state lives in the effects() static for the whole run.
void FreeEffectsDll() {}
// Setting this false makes every bound call fail with the missing-engine text without calling the
// engine. The flag starts true.
void SetEffectsEngineAvailable(bool available) {
    effects().available = available;
}
// This is the caption of the last bound call that got past the engine check, or empty if there has
// been none.
QString ProgressCaption() {
    return effects().caption;
}
QString LastEffectsError() {
    return effects().lastError;
}

// A ProgressProc for controls: data must point to a TProgressTarget. Null data means the work
// always goes on. The control gets the current caption and answers through cancel. A set cancel
// turns into 0, which asks the engine to stop.
std::int16_t SpProgress(std::int16_t percent, void *data) {
    auto *control = static_cast<TProgressTarget *>(data);
    if (!control)
        return 1;
    bool cancel = false;
    control->DoProgress(percent, effects().caption, cancel);
    return cancel ? 0 : 1;
}

// A zero right or bottom means the whole picture, and then both are replaced even if only one was
// zero. Corners are put in order, and right/bottom are exclusive. For example, (30,5,10,50) on a
// 100×80 picture gives x 10..29 and y 5..49. (10,5,0,40) becomes (10,5,100,80), which is 90×75.
// Clipping to the picture can leave an empty area.
QRect EffectArea(int left, int top, int right, int bottom, int width, int height) {
    if (right == 0 || bottom == 0) {
        right = width;
        bottom = height;
    }
    const QRect area = QRect(QPoint(std::min(left, right), std::min(top, bottom)),
                             QPoint(std::max(left, right) - 1, std::max(top, bottom) - 1));
    return area.intersected(QRect(0, 0, width, height));
}

namespace {

// This gives an empty result, not a copy, when the picture is already 24 bits or deeper, or at or
// above the wanted depth. Callers here call it only for pictures below 24 bits, so for them an
// empty result means the conversion failed.
DibBlock increaseColors(const DibBlock &dib, int wantedDepth) {
    const int bits = dib.bitCount();
    if (dib.isNull() || bits >= 24 || bits >= wantedDepth)
        return DibBlock();
    return orva::imageio::convertDib(dib, wantedDepth);
}

// A 32-bit picture is first converted to 24 bits and then reduced. Other depths go straight to
// reduceDib with the caller's progress.
DibBlock reduceColors(const DibBlock &dib, int bitCount, int dither, const Progress &p) {
    if (dib.isNull())
        return DibBlock();
    if (dib.bitCount() == 32) {
        const DibBlock rgb = orva::imageio::convertDib(dib, 24);
        return rgb ? orva::imageio::reduceDib(rgb, bitCount, dither, p) : DibBlock();
    }
    return orva::imageio::reduceDib(dib, bitCount, dither, p);
}

// The way back of the depth rule for a result that holds only colours of the source's own table (an
// effect that moved pixels about, or changed nothing): the table is kept and every pixel finds its
// index again, so nothing is lost to a new reduction. None when any colour is not in the table.
DibBlock ontoOwnTable(const DibBlock &result, const DibBlock &source) {
    // This works only for a palette source (8 bits or fewer) and a 24-bit result of the same size.
    // Anything else gives an empty picture, and the caller then falls back to a full reduction.
    const int bits = source.bitCount();
    if (bits > 8 || result.bitCount() != 24 || result.width() != source.width() ||
        result.height() != source.height())
        return {};
    // A 1-bit source is rebuilt at 4 bits with 16 table entries, matching the depth depthRule
    // reduces 1-bit results to. Only the first entries are copied from the source.
    const int target = bits == 1 ? 4 : bits;
    DibBlock out =
        DibBlock::create(result.width(), result.height(), target, target == 4 ? 16 : source.numColors());
    if (!out)
        return {};
    // The keys are the colours with their top byte masked off, so they match the 0x00RRGGBB values
    // built from the pixels below.
    QHash<QRgb, int> index;
    // The loop runs from the last entry down, and insert replaces an existing key. So when the
    // source table holds a colour twice, the lowest index wins. For example, the same colour at
    // entries 3 and 9 maps to 3.
    for (int i = source.numColors() - 1; i >= 0; --i) {
        out.setColor(i, source.color(i));
        index.insert(source.color(i) & 0xFFFFFFu, i);
    }
    for (int y = 0; y < result.height(); ++y) {
        const std::uint8_t *in = result.scanLine(y);
        // 0xFFFFFFFF can never equal a pixel value, whose top byte is always 0. This forces a
        // lookup for the first pixel of each row. After that, a run of the same colour costs one
        // lookup.
        QRgb last = 0xFFFFFFFFu;
        int found = 0;
        for (int x = 0; x < result.width(); ++x) {
            // A 24-bit row stores blue, green, red for each pixel. These are put together as
            // 0x00RRGGBB, so bytes 10,20,30 give 0x1E140A.
            const QRgb c = in[3 * x] | (in[3 * x + 1] << 8) | (QRgb(in[3 * x + 2]) << 16);
            if (c != last) {
                const auto it = index.constFind(c);
                // One colour missing from the table abandons the whole result, even partway
                // through a row.
                if (it == index.constEnd())
                    return {};
                last = c;
                found = *it;
            }
            orva::imageio::setDibIndex(out, x, y, found);
        }
    }
    // The resolution is carried over from the engine's result, not from the source.
    out.setResolution(result.xPelsPerMeter(), result.yPelsPerMeter());
    return out;
}

// The depth rule without the binding pattern, for bindings that already set their caption.
DibBlock depthRule(const DibBlock &dib, const std::function<DibBlock(const DibBlock &)> &engine,
                   const Progress &p, bool back) {
    // Pictures of 24 bits or more go to the engine as they are, and its result comes back with no
    // reduction.
    const int bits = dib.bitCount();
    if (dib.isNull())
        return {};
    if (bits >= 24)
        return engine(dib);
    // Below 24 bits, the engine always works on a 24-bit copy, so effects only ever see true
    // colour.
    const DibBlock promoted = increaseColors(dib, 24);
    if (!promoted)
        return {};
    // Exceptions from the engine are not caught here; they reach the enclosing bound call.
    DibBlock result = engine(promoted);
    // With back false, the 24-bit result is returned even for a palette source.
    if (!result || !back)
        return result;
    // If the result holds only colours from the source's table, it is re-indexed without loss.
    if (DibBlock exact = ontoOwnTable(result, dib))
        return exact;
    // Otherwise the result is reduced to the source's depth without dithering, and 1-bit goes to
    // 4. For example, a blurred 8-bit picture with new colours fails the table match and is
    // reduced to 8 bits.
    return reduceColors(result, bits == 1 ? 4 : bits, 0, p);
}

} // namespace

// This gives an empty picture when the source is already at or above wantedDepth, just as for a
// failure.
DibBlock SpIncreaseColors(const DibBlock &dib, int wantedDepth) {
    return bound(QStringLiteral("Increasing colors "), DibBlock(),
                 [&] { return increaseColors(dib, wantedDepth); });
}

// The caller's proc and data are passed straight through, so returning 0 from proc stops the
// reduction.
DibBlock SpReduceDib(const DibBlock &dib, int bitCount, int dither, void *data, ProgressProc progress) {
    return bound(QStringLiteral("Reducing colors "), DibBlock(), [&] {
        return reduceColors(dib, bitCount, dither, Progress{progress, data});
    });
}

DibBlock SpVisReduceColors(DibBlock &&dib, int colors, int dither, void *data, ProgressProc progress) {
    // The count is clamped to 2..255: 0 becomes 2, and 300 becomes 255.
    const int n = std::clamp(colors, 2, 255);
    // dither 1, 2 and 3 map to methods 2, 4 and 8. Any other value, 0 or negative included, gives
    // method 1.
    const int method = dither == 1 ? 2 : dither == 2 ? 4 : dither == 3 ? 8 : 1;
    DibBlock result = bound(QStringLiteral("Reducing colors "), DibBlock(), [&] {
        const Progress p{progress, data};
        // A palette picture never gains colours here: asked for more than its table holds (a scanned
        // form at the default 255), it keeps its own depth and its own colours.
        const int wanted = n <= 2 ? 1 : n <= 16 ? 4 : 8;
        // For example, 100 colours asks for 8 bits. A 4-bit source then keeps 4 bits, while a
        // 24-bit source gets 8.
        const int bits = dib.bitCount() <= 8 ? std::min(wanted, dib.bitCount()) : wanted;
        if (dib.bitCount() == 32) {
            const DibBlock rgb = orva::imageio::convertDib(dib, 24);
            // A 32-bit picture is reduced from a 24-bit conversion. If that conversion fails, the
            // result is empty and the source is kept.
            return rgb ? orva::imageio::reduceDibColors(rgb, bits, n, method, p) : DibBlock();
        }
        return orva::imageio::reduceDibColors(dib, bits, n, method, p);
    });
    // Success consumes the source, whatever its depth; failure leaves it with the caller.
    if (result)
        dib = DibBlock();
    return result;
}

DibBlock SpScaleDib(const DibBlock &dib, int width, int height, int wantedDepth, void *data,
                    ProgressProc progress) {
    // A bad size returns empty before the engine check, so an absent engine is not reported here
    // and the caption is not changed.
    if (dib.isNull() || width <= 0 || height <= 0)
        return {};
    // The same Progress serves both the scaling and any reduction back, so one stop request ends
    // either step.
    const Progress p{progress, data};
    return bound(QStringLiteral("Resizing Image"), DibBlock(), [&] {
        return depthRule(
            dib, [&](const DibBlock &rgb) { return fx::ScaleDib(rgb, width, height, p); }, p,
            wantedDepth != 24);
    });
}

DibBlock SpScaleToGray(const DibBlock &dib, TScaleToGray mode, int width, int height, void *data,
                       ProgressProc progress) {
    return bound(QStringLiteral("Scaling Image To Gray"), DibBlock(), [&] {
        // Any mode not listed below keeps 16 levels without smoothing.
        int levels = 16;
        bool smooth = false;
        switch (mode) {
        case S_Gray_None:
            // For S_Gray_None, 0 levels is passed.
            levels = 0;
            break;
        case S_Gray_256_24:
            levels = 256;
            break;
        case S_Gray_Anti_16:
            smooth = true;
            break;
        case S_Gray_Anti_256:
            levels = 256;
            smooth = true;
            break;
        default:
            break;
        }
        // There is no depth rule here: the picture goes to the engine at whatever depth it has.
        return orva::fxlib::ScaleToGray(dib, levels, smooth, width, height, Progress{progress, data});
    });
}

long double SpTDeskew(const DibBlock &dib, std::int16_t subsampling, std::uint8_t grayValue,
                      double lineResolution, double angleResolution, double range, void *data,
                      ProgressProc progress, QString *error) {
    // An empty picture gives angle 0 with the empty-image text, before the engine check.
    if (dib.isNull()) {
        failWith(error, ErrorInvalidText::InputImageEmpty());
        return 0;
    }
    // The watch lives through the whole bound call, since the engine holds its Progress.
    StopWatch watch(progress, data);
    const long double angle = bound(
        QStringLiteral("Deskewing Image "), static_cast<long double>(0),
        [&] {
            orva::fxlib::DeskewOptions options;
            options.subsampling = subsampling;
            options.grayValue = grayValue;
            options.lineResolution = lineResolution;
            options.angleResolution = angleResolution;
            options.range = range;
            return static_cast<long double>(orva::fxlib::tdeskew(dib, options, nullptr, watch.progress()));
        },
        error);
    // No skew found is no failure: the page is straight as far as can be told.
    if (watch.stopped())
        failWith(error, orva::imageio::errorText(orva::imageio::ErrStopped));
    // The result is 0 after an absent engine, a fault, or no skew found; only the error text tells
    // these apart.
    return angle;
}

bool SpVisRotate(DibBlock &dib, int left, int top, int right, int bottom, double angle, QRgb fill, void *data,
                 ProgressProc progress, QString *error) {
    // dib is replaced only on success. On any failure the caller's picture is left as it was.
    if (!transformable(dib, error))
        return false;
    // Zero right/bottom rotates the whole picture.
    const QRect area = EffectArea(left, top, right, bottom, dib.width(), dib.height());
    // An empty area, or a NaN or infinite angle, is refused before the engine is checked.
    if (area.isEmpty() || !std::isfinite(angle))
        return failWith(error, orva::imageio::errorText(orva::imageio::ErrArgument));
    StopWatch watch(progress, data);
    // engineFailed starts true and turns false only when the engine returns normally. When bound
    // failed (absent engine or a fault), it has already reported, and no second message is added.
    bool engineFailed = true;
    DibBlock rotated = bound(
        QStringLiteral("Rotating Image "), DibBlock(),
        [&] {
            DibBlock out = orva::fxlib::VisRotate(dib, angle, area, fill, watch.progress());
            engineFailed = false;
            return out;
        },
        error);
    // An empty result from an engine that did run is explained as stopped or out of memory.
    if (!rotated)
        return engineFailed ? false : transformFailed(watch, error);
    dib = std::move(rotated);
    return true;
}

// dib is replaced only when cropping gave a picture. value goes to the engine unchanged.
bool SpCropAutoDib(DibBlock &dib, int value, void *data, ProgressProc progress, QString *error) {
    if (!transformable(dib, error))
        return false;
    StopWatch watch(progress, data);
    bool engineFailed = true;
    DibBlock cropped = bound(
        QStringLiteral("Removing Unwanted Border "), DibBlock(),
        [&] {
            DibBlock out = orva::fxlib::CropAutoDib(dib, value, watch.progress());
            engineFailed = false;
            return out;
        },
        error);
    // bound has already reported an absent engine or a fault, so this returns without further
    // text.
    if (engineFailed)
        return false;
    if (!cropped)
        // Not stopped: the whole picture was border colour, so nothing would be left of it.
        return watch.stopped() ? transformFailed(watch, error)
                               : failWith(error, QStringLiteral("The picture is border all over: nothing "
                                                                "would be left, so it was not changed"));
    dib = std::move(cropped);
    return true;
}

// The result is the engine's own bool. A false from the engine gets no error text here, unlike a
// refused picture or a fault.
bool SpVisInvert(DibBlock &dib, QString *error) {
    if (!transformable(dib, error))
        return false;
    return bound(
        QStringLiteral("Inverting Image"), false, [&] { return orva::fxlib::VisInvert(dib); }, error);
}

// This works without progress. The QImage is converted to a DIB, rotated whole through
// SpVisRotate, and converted back. picture is replaced only when every step succeeds.
bool SpRotateGraphic(QImage &picture, double angle, QRgb fill, QString *error) {
    if (picture.isNull())
        return failWith(error, ErrorInvalidText::InputImageEmpty());
    DibBlock dib = GraphicToDib(&picture, error);
    if (!dib)
        return false;
    // A converted block of 4 bytes or fewer is treated as empty.
    if (dib.size() <= 4)
        return failWith(error, ErrorInvalidText::InputImageEmpty());
    if (!SpVisRotate(dib, 0, 0, 0, 0, angle, fill, nullptr, nullptr, error))
        return false;
    QImage rotated;
    // A conversion back that fails is reported as lack of memory.
    if (!DibToBitmap(&dib, 0, 0, nullptr, rotated))
        return failWith(error, orva::imageio::errorText(orva::imageio::ErrNoMemory));
    picture = rotated;
    return true;
}

namespace {

// Area effects: the area rule first, then the depth rule around the engine call.
DibBlock
areaBinding(const QString &caption, const DibBlock &dib, int left, int top, int right, int bottom, void *data,
            ProgressProc progress,
            const std::function<DibBlock(const DibBlock &, const QRect &, const Progress &)> &engine) {
    // An empty picture or an empty area gives an empty result with no message, before the engine
    // check.
    if (dib.isNull())
        return {};
    const QRect area = EffectArea(left, top, right, bottom, dib.width(), dib.height());
    if (area.isEmpty())
        return {};
    // The area is worked out once against the source's width and height, then handed to the engine
    // with the promoted picture.
    const Progress p{progress, data};
    return bound(caption, DibBlock(), [&] {
        return depthRule(
            dib, [&](const DibBlock &rgb) { return engine(rgb, area, p); }, p, true);
    });
}

// Whole-picture effects with the depth rule.
DibBlock wholeBinding(const QString &caption, const DibBlock &dib, void *data, ProgressProc progress,
                      const std::function<DibBlock(const DibBlock &, const Progress &)> &engine) {
    // There is no empty-picture check before bound here. An empty picture still goes through the
    // engine check, so an absent engine is reported before depthRule gives back empty.
    const Progress p{progress, data};
    return bound(caption, DibBlock(), [&] {
        return depthRule(
            dib, [&](const DibBlock &rgb) { return engine(rgb, p); }, p, true);
    });
}

} // namespace

// value goes to the engine unchanged. The lambda's captures by reference stay valid because the
// engine runs inside this call.
DibBlock SpOilPainting(const DibBlock &dib, int left, int top, int right, int bottom, int value, void *data,
                       ProgressProc progress) {
    return areaBinding(QStringLiteral("Oil Painting Image "), dib, left, top, right, bottom, data, progress,
                       [&](const DibBlock &d, const QRect &a, const Progress &p) {
                           return fx::OilPainting(d, a, value, p);
                       });
}

DibBlock SpBlur(const DibBlock &dib, int left, int top, int right, int bottom, int value, void *data,
                ProgressProc progress) {
    return areaBinding(
        QStringLiteral("Blurring Image "), dib, left, top, right, bottom, data, progress,
        [&](const DibBlock &d, const QRect &a, const Progress &p) { return fx::Blur(d, a, value, p); });
}

DibBlock SpPinchHole(const DibBlock &dib, int left, int top, int right, int bottom, double value, void *data,
                     ProgressProc progress) {
    return areaBinding(
        QStringLiteral("Pinching Hole "), dib, left, top, right, bottom, data, progress,
        [&](const DibBlock &d, const QRect &a, const Progress &p) { return fx::PinchHole(d, a, value, p); });
}

DibBlock SpWhirl(const DibBlock &dib, int left, int top, int right, int bottom, double value, void *data,
                 ProgressProc progress) {
    return areaBinding(
        QStringLiteral("Whirling Image "), dib, left, top, right, bottom, data, progress,
        [&](const DibBlock &d, const QRect &a, const Progress &p) { return fx::Whirl(d, a, value, p); });
}

DibBlock SpEngrave(const DibBlock &dib, int left, int top, int right, int bottom, int value, void *data,
                   ProgressProc progress) {
    return areaBinding(
        QStringLiteral("Engraving Image "), dib, left, top, right, bottom, data, progress,
        [&](const DibBlock &d, const QRect &a, const Progress &p) { return fx::Engrave(d, a, value, p); });
}

DibBlock SpWave(const DibBlock &dib, int left, int top, int right, int bottom, double amplitude,
                int waveLength, double phase, bool smear, bool reflection, void *data,
                ProgressProc progress) {
    // The options are built before the binding, so the lambda only captures them.
    const fx::WaveOptions options{amplitude, waveLength, phase, smear, reflection};
    return areaBinding(
        QStringLiteral("Waving Image "), dib, left, top, right, bottom, data, progress,
        [&](const DibBlock &d, const QRect &a, const Progress &p) { return fx::Wave(d, a, options, p); });
}

DibBlock SpNoise(const DibBlock &dib, int left, int top, int right, int bottom, bool gauss, bool gray,
                 int red, int green, int blue, void *data, ProgressProc progress) {
    return areaBinding(QStringLiteral("Noisifying Image "), dib, left, top, right, bottom, data, progress,
                       [&](const DibBlock &d, const QRect &a, const Progress &p) {
                           return fx::Noise(d, a, gauss, gray, red, green, blue, p);
                       });
}

DibBlock SpEnhance(const DibBlock &dib, int left, int top, int right, int bottom, int brightness,
                   int contrast, int gammaRed, int gammaGreen, int gammaBlue, void *data,
                   ProgressProc progress) {
    return areaBinding(QStringLiteral("Enhancing Image "), dib, left, top, right, bottom, data, progress,
                       [&](const DibBlock &d, const QRect &a, const Progress &p) {
                           return fx::Enhance(d, a, brightness, contrast, gammaRed, gammaGreen, gammaBlue, p);
                       });
}

DibBlock SpMotion(const DibBlock &dib, int left, int top, int right, int bottom, int value, int angle,
                  int kind, void *data, ProgressProc progress) {
    return areaBinding(QStringLiteral("Motion Blurring Image "), dib, left, top, right, bottom, data,
                       progress, [&](const DibBlock &d, const QRect &a, const Progress &p) {
                           return fx::Motion(d, a, value, angle, kind, p);
                       });
}

DibBlock SpGrayArea(const DibBlock &dib, int left, int top, int right, int bottom, void *data,
                    ProgressProc progress) {
    return areaBinding(
        QStringLiteral("Applying Gray Area "), dib, left, top, right, bottom, data, progress,
        [&](const DibBlock &d, const QRect &a, const Progress &p) { return fx::GrayArea(d, a, p); });
}

DibBlock SpBled(const DibBlock &dib, int left, int top, int right, int bottom, int value, void *data,
                ProgressProc progress) {
    return areaBinding(
        QStringLiteral("Bleeding Image "), dib, left, top, right, bottom, data, progress,
        [&](const DibBlock &d, const QRect &a, const Progress &p) { return fx::Bled(d, a, value, p); });
}

DibBlock SpEdge(const DibBlock &dib, int left, int top, int right, int bottom, int value, void *data,
                ProgressProc progress) {
    return areaBinding(
        QStringLiteral("Finding Edges "), dib, left, top, right, bottom, data, progress,
        [&](const DibBlock &d, const QRect &a, const Progress &p) { return fx::Edge(d, a, value, p); });
}

DibBlock SpBetter(const DibBlock &dib, int left, int top, int right, int bottom, int value, void *data,
                  ProgressProc progress) {
    return areaBinding(
        QStringLiteral("Sharpen Image "), dib, left, top, right, bottom, data, progress,
        [&](const DibBlock &d, const QRect &a, const Progress &p) { return fx::Better(d, a, value, p); });
}

DibBlock SpRecToPolar(const DibBlock &dib, int left, int top, int right, int bottom, int value, int angle,
                      bool inverse, bool backwards, void *data, ProgressProc progress) {
    return areaBinding(QStringLiteral("Polar Image "), dib, left, top, right, bottom, data, progress,
                       [&](const DibBlock &d, const QRect &a, const Progress &p) {
                           return fx::RecToPolar(d, a, value, angle, inverse, backwards, p);
                       });
}

DibBlock SpCurl(const DibBlock &dib, int left, int top, int right, int bottom, const TCurlFlags &flags,
                QRgb background, QRgb foreground, int shading, void *data, ProgressProc progress) {
    return areaBinding(QStringLiteral("Applying Page Curl "), dib, left, top, right, bottom, data, progress,
                       [&](const DibBlock &d, const QRect &a, const Progress &p) {
                           return fx::Curl(d, a, flags, background, foreground, shading, p);
                       });
}

DibBlock SpMosaic(const DibBlock &dib, int left, int top, int right, int bottom, int size, int height,
                  int space, int light, int random, int polygonType, bool smooth, bool antiAlias,
                  QRgb foreground, QRgb background, void *data, ProgressProc progress) {
    // The ten settings are packed in the order MosaicOptions lists them.
    const fx::MosaicOptions options{size,        height, space,     light,      random,
                                    polygonType, smooth, antiAlias, foreground, background};
    return areaBinding(
        QStringLiteral("Applying Mosaic Effect "), dib, left, top, right, bottom, data, progress,
        [&](const DibBlock &d, const QRect &a, const Progress &p) { return fx::Mosaic(d, a, options, p); });
}

DibBlock SpPixelFix(const DibBlock &dib, int left, int top, int right, int bottom, int value, void *data,
                    ProgressProc progress) {
    return areaBinding(
        QStringLiteral("Despeckling Image "), dib, left, top, right, bottom, data, progress,
        [&](const DibBlock &d, const QRect &a, const Progress &p) { return fx::PixelFix(d, a, value, p); });
}

DibBlock SpAutoContrast(const DibBlock &dib, int left, int top, int right, int bottom, void *data,
                        ProgressProc progress) {
    return areaBinding(
        QStringLiteral("Applying Auto Contrast "), dib, left, top, right, bottom, data, progress,
        [&](const DibBlock &d, const QRect &a, const Progress &p) { return fx::AutoContrast(d, a, p); });
}

DibBlock SpJiggle(const DibBlock &dib, int left, int top, int right, int bottom, int period, int amplitude,
                  int shape, void *data, ProgressProc progress) {
    return areaBinding(QStringLiteral("Jiggling Image "), dib, left, top, right, bottom, data, progress,
                       [&](const DibBlock &d, const QRect &a, const Progress &p) {
                           return fx::Jiggle(d, a, period, amplitude, shape, p);
                       });
}

DibBlock SpSpray(const DibBlock &dib, int left, int top, int right, int bottom, int value, int random,
                 void *data, ProgressProc progress) {
    return areaBinding(QStringLiteral("Spraying Image "), dib, left, top, right, bottom, data, progress,
                       [&](const DibBlock &d, const QRect &a, const Progress &p) {
                           return fx::Spray(d, a, value, random, p);
                       });
}

DibBlock SpFadeDib(const DibBlock &dib, int left, int top, int right, int bottom, int edge, std::uint8_t red,
                   std::uint8_t green, std::uint8_t blue, void *data, ProgressProc progress) {
    return areaBinding(QStringLiteral("Fading Image "), dib, left, top, right, bottom, data, progress,
                       [&](const DibBlock &d, const QRect &a, const Progress &p) {
                           return fx::FadeDib(d, a, edge, red, green, blue, p);
                       });
}

DibBlock SpThresholdDib(const DibBlock &dib, int left, int top, int right, int bottom, int value,
                        bool antiAlias, void *data, ProgressProc progress) {
    return areaBinding(QStringLiteral("Applying Threshold "), dib, left, top, right, bottom, data, progress,
                       [&](const DibBlock &d, const QRect &a, const Progress &p) {
                           return fx::ThresholdDib(d, a, value, antiAlias, p);
                       });
}

DibBlock SpWarp(const DibBlock &dib, bool rgbToHue, bool rgbToSaturation, bool convolve, int scale,
                int vectorRotation, int steps, int displacement, void *data, ProgressProc progress,
                TWarpFrameProc frame) {
    const fx::WarpOptions options{rgbToHue,       rgbToSaturation, convolve,    scale,
                                  vectorRotation, steps,           displacement};
    return wholeBinding(QStringLiteral("Warp disolve Image "), dib, data, progress,
                        [&](const DibBlock &d, const Progress &p) {
                            // each stays empty when no frame callback is given, so Warp gets no
                            // per-frame hook.
                            std::function<bool(const DibBlock &)> each;
                            if (frame)
                                each = [&](const DibBlock &shown) { return frame(shown, data) != 0; };
                            return fx::Warp(d, options, p, each);
                        });
}

DibBlock SpHToneImage(const DibBlock &dib, int cellSize, int shape, double angle, void *data,
                      ProgressProc progress) {
    return wholeBinding(
        QStringLiteral("Half Toning Image "), dib, data, progress,
        [&](const DibBlock &d, const Progress &p) { return fx::HToneImage(d, cellSize, shape, angle, p); });
}

DibBlock SpTileDib(const DibBlock &dib, void *data, ProgressProc progress) {
    return wholeBinding(QStringLiteral("Tiling Image "), dib, data, progress,
                        [&](const DibBlock &d, const Progress &p) { return fx::TileDib(d, p); });
}

DibBlock SpExtrudeDib(const DibBlock &dib, bool levels, int value, void *data, ProgressProc progress) {
    return wholeBinding(
        QStringLiteral("Extruding Image "), dib, data, progress,
        [&](const DibBlock &d, const Progress &p) { return fx::ExtrudeDib(d, levels, value, p); });
}

namespace {

// Both pictures at 24 bits or more (the lower one promoted), merged, and the result brought back to
// the target's depth.
DibBlock mergeBinding(const DibBlock &target, const DibBlock &overlay, int red, int green, int blue, int top,
                      int left) {
    // An empty target or overlay gives empty before the engine check.
    if (target.isNull() || overlay.isNull())
        return {};
    std::optional<QRgb> key;
    // A key colour is set only when all three parts are 0 or above, and parts over 255 are capped.
    // For example, (300,10,20) gives key (255,10,20), while (300,0,-1) gives no key.
    if (red >= 0 && green >= 0 && blue >= 0)
        key = qRgb(std::min(red, 255), std::min(green, 255), std::min(blue, 255));
    return bound(QStringLiteral("Merging Image "), DibBlock(), [&] {
        DibBlock promotedOverlay;
        // Only an overlay below 24 bits is promoted. A failed promotion makes the merge give
        // empty.
        if (overlay.bitCount() < 24) {
            promotedOverlay = increaseColors(overlay, 24);
            if (!promotedOverlay)
                return DibBlock();
        }
        // promotedOverlay is non-empty only when promotion happened; otherwise the overlay is used
        // as it is.
        const DibBlock &top24 = promotedOverlay ? promotedOverlay : overlay;
        return depthRule(
            target, [&](const DibBlock &rgb) { return fx::MergeDib(rgb, top24, left, top, key); }, Progress{},
            true);
    });
}

} // namespace

// SpMergeDib and SpDropDib both go through the same merge with identical arguments.
DibBlock SpMergeDib(const DibBlock &target, const DibBlock &overlay, int red, int green, int blue, int top,
                    int left) {
    return mergeBinding(target, overlay, red, green, blue, top, left);
}

DibBlock SpDropDib(const DibBlock &target, const DibBlock &overlay, int red, int green, int blue, int top,
                   int left) {
    return mergeBinding(target, overlay, red, green, blue, top, left);
}

// dib is replaced only on success. An empty picture, an empty area, an absent engine or a fault
// all return false with dib unchanged and no error text.
bool SpvisHueAndSaturation(DibBlock &dib, bool red, bool green, bool blue, bool yellow, bool magenta,
                           bool cyan, int hue, int saturation, int brightness, int left, int top, int right,
                           int bottom, void *data, ProgressProc progress) {
    const fx::HueChannels channels{red, green, blue, yellow, magenta, cyan};
    DibBlock result =
        areaBinding(QStringLiteral("Applying Hue and Saturation "), dib, left, top, right, bottom, data,
                    progress, [&](const DibBlock &d, const QRect &a, const Progress &p) {
                        return fx::visHueAndSaturation(d, a, channels, hue, saturation, brightness, p);
                    });
    if (!result)
        return false;
    dib = std::move(result);
    return true;
}

namespace {

// In place at true colour (a copy returned), through the depth rule below it.
DibBlock inPlaceBinding(const QString &caption, DibBlock &dib,
                        const std::function<bool(DibBlock &)> &engine) {
    // An empty picture gives empty without the engine check.
    if (dib.isNull())
        return {};
    return bound(caption, DibBlock(), [&] {
        // At 24 bits or more, the engine changes the caller's own picture, and a copy of it is
        // returned.
        if (dib.bitCount() >= 24)
            return engine(dib) ? dib.copy() : DibBlock();
        return depthRule(
            dib,
            [&](const DibBlock &rgb) {
                // Below 24 bits, the engine changes a copy of the promoted picture, so the
                // caller's dib is not changed. The result goes back to the source's depth through
                // depthRule.
                DibBlock work = rgb.copy();
                return work && engine(work) ? std::move(work) : DibBlock();
            },
            Progress{}, true);
    });
}

} // namespace

// There is no empty check and no depth rule here: the engine gets the caller's picture at any
// depth, and a copy is returned when it reports success.
DibBlock SpVisMirror(DibBlock &dib, bool vertical, bool horizontal) {
    return bound(QStringLiteral("Mirroring Image "), DibBlock(),
                 [&] { return fx::VisMirror(dib, vertical, horizontal) ? dib.copy() : DibBlock(); });
}

DibBlock SpVisBrightness(DibBlock &dib, int amount) {
    // amount is clamped to -255..255, so 400 becomes 255.
    const int a = std::clamp(amount, -255, 255);
    return inPlaceBinding(QStringLiteral("Brighten Image "), dib,
                          [&](DibBlock &d) { return fx::VisBrightness(d, a); });
}

DibBlock SpVisGamma(DibBlock &dib, int value) {
    // value is clamped to 10..50, so 5 becomes 10 and 150 becomes 50.
    const int g = std::clamp(value, 10, 50);
    return inPlaceBinding(QStringLiteral("Gamma Correct Image "), dib,
                          [&](DibBlock &d) { return fx::VisGamma(d, g); });
}

namespace {

bool playTransition(TransitionPlayer &player, const QImage &bitmap, fx::TransitionKind kind, int thickness,
                    int delay) {
    // The result is the player's own answer to start, or false when the engine is absent or start
    // throws.
    return bound(QStringLiteral("Transition Image "), false,
                 [&] { return player.start(bitmap, kind, thickness, delay); });
}

bool playTransitionDib(TransitionPlayer &player, const DibBlock &dib, fx::TransitionKind kind, int thickness,
                       int delay) {
    // An empty picture returns false without the engine check. Otherwise the DIB is converted to a
    // QImage on each call.
    return !dib.isNull() && playTransition(player, orva::imageio::dibToQImage(dib), kind, thickness, delay);
}

} // namespace

bool SpFXSkipHorizontal(TransitionPlayer &player, const QImage &bitmap, int thickness, int delay) {
    return playTransition(player, bitmap, fx::TransitionKind::Horizontal, thickness, delay);
}
bool SpFXSkipVertical(TransitionPlayer &player, const QImage &bitmap, int thickness, int delay) {
    return playTransition(player, bitmap, fx::TransitionKind::Vertical, thickness, delay);
}
bool SpFXSkipDiagonals(TransitionPlayer &player, const QImage &bitmap, int thickness, int delay) {
    return playTransition(player, bitmap, fx::TransitionKind::Diagonals, thickness, delay);
}
bool SpFXSkipDiagonalSquares(TransitionPlayer &player, const QImage &bitmap, int thickness, int delay) {
    return playTransition(player, bitmap, fx::TransitionKind::DiagonalSquares, thickness, delay);
}
bool SpFXSkipRectangles(TransitionPlayer &player, const QImage &bitmap, int delay) {
    // Rectangles always pass thickness 1. The Dib variant below does the same.
    return playTransition(player, bitmap, fx::TransitionKind::Rectangles, 1, delay);
}
bool SpFXSkipHorizontalDib(TransitionPlayer &player, const DibBlock &dib, int thickness, int delay) {
    return playTransitionDib(player, dib, fx::TransitionKind::Horizontal, thickness, delay);
}
bool SpFXSkipVerticalDib(TransitionPlayer &player, const DibBlock &dib, int thickness, int delay) {
    return playTransitionDib(player, dib, fx::TransitionKind::Vertical, thickness, delay);
}
bool SpFXSkipDiagonalsDib(TransitionPlayer &player, const DibBlock &dib, int thickness, int delay) {
    return playTransitionDib(player, dib, fx::TransitionKind::Diagonals, thickness, delay);
}
bool SpFXSkipDiagonalSquaresDib(TransitionPlayer &player, const DibBlock &dib, int thickness, int delay) {
    return playTransitionDib(player, dib, fx::TransitionKind::DiagonalSquares, thickness, delay);
}
bool SpFXSkipRectanglesDib(TransitionPlayer &player, const DibBlock &dib, int delay) {
    return playTransitionDib(player, dib, fx::TransitionKind::Rectangles, 1, delay);
}

bool SpTransition(TransitionPlayer &player, const QImage &bitmap, TFXMethod method, int thickness,
                  int delay) {
    // FXNone, and any value not listed, returns false without touching the player or the shared
    // state.
    switch (method) {
    case FXHorizontal:
        return SpFXSkipHorizontal(player, bitmap, thickness, delay);
    case FXVertical:
        return SpFXSkipVertical(player, bitmap, thickness, delay);
    case FXDiagonal:
        return SpFXSkipDiagonals(player, bitmap, thickness, delay);
    case FXDiagonalSquares:
        return SpFXSkipDiagonalSquares(player, bitmap, thickness, delay);
    case FXRectangles:
        return SpFXSkipRectangles(player, bitmap, delay);
    case FXNone:
        break;
    }
    return false;
}

// This goes straight to the engine library, without the availability check or the caption, as do
// the palette routines below.
QVector<QRgb> CreateGrayPalette(int n) {
    return fx::CreateGrayPalette(n);
}

bool SavePaletteFile(const QString &file, const QVector<QRgb> &palette, int n, QString *error) {
    // Only failures to create or write the file give error text. Any other status that is not Ok
    // returns false silently.
    switch (fx::SavePaletteFile(file, palette, n)) {
    case fx::PaletteFileStatus::Ok:
        return true;
    case fx::PaletteFileStatus::CannotCreate:
    case fx::PaletteFileStatus::WriteFailed:
        return failWith(error, ErrorInvalidText::CouldNotCreateFile());
    default:
        return false;
    }
}

int LoadPaletteFile(const QString &file, QVector<QRgb> &palette, QString *error) {
    // status starts at Ok, so if the library leaves it untouched the count is returned as a
    // success.
    fx::PaletteFileStatus status = fx::PaletteFileStatus::Ok;
    const int n = fx::LoadPaletteFile(file, palette, &status);
    // Only an unreadable file is reported, and it returns 0. Other statuses return whatever count
    // the library gave.
    if (status == fx::PaletteFileStatus::Unreadable) {
        failWith(error, ErrorInvalidText::CouldNotOpenFile());
        return 0;
    }
    return n;
}

void SortPalette(QVector<QRgb> &palette) {
    fx::SortPalette(palette);
}

bool RemapDibToPalette(const QVector<QRgb> &palette, DibBlock &dib, void *data, ProgressProc progress,
                       QString *error) {
    // An empty palette returns false with no error text and never reaches the library.
    if (palette.isEmpty())
        return false;
    const fx::RemapStatus status = fx::RemapDibToPalette(palette, dib, Progress{progress, data});
    // A picture that is not 4 or 8 bits gets the matching text. Any other status that is not Ok
    // returns false without text.
    if (status == fx::RemapStatus::NotPaletted)
        return failWith(error, ErrorInvalidText::DibNot8Or4Bit());
    return status == fx::RemapStatus::Ok;
}

} // namespace orva::imaging
