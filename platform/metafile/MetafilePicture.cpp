/*
 * FromSvg turns SVG into a picture in three steps: it keeps a QSvgRenderer, works out a pixel size
 * from the SVG's default size or viewBox, and paints one transparent bitmap through Draw at that
 * size. Load first runs ConvertMetafile, which starts the helper process, and passes its SVG to
 * FromSvg, turning either failure into words for the user. Draw renders the kept renderer into any
 * rectangle, so views scale the vector drawing, while Bitmap returns the cached raster. The
 * renderer is moved to the application's thread at the end because the picture may be built in a
 * worker.
 */
#include "platform/metafile/MetafilePicture.h"

#include <QCoreApplication>
#include <QPainter>
#include <QSvgRenderer>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace orva::metafile {

TMetafilePicture::~TMetafilePicture() = default;

std::shared_ptr<const TMetafilePicture> TMetafilePicture::FromSvg(const QByteArray &svg) {
    std::shared_ptr<TMetafilePicture> picture(new TMetafilePicture);
    picture->m_renderer = std::make_unique<QSvgRenderer>(svg);
    if (!picture->m_renderer->isValid())
        return nullptr;
    QSizeF own = picture->m_renderer->defaultSize();
    if (own.isEmpty())
        own = picture->m_renderer->viewBoxF().size();
    if (own.isEmpty() || !std::isfinite(own.width()) || !std::isfinite(own.height()))
        return nullptr;
    // An extent no screen shows is capped (the shape kept) rather than sized in billions of pixels.
    constexpr double kMaxSide = 1 << 20;
    // Shrinks by the larger overshoot so the shape is kept. Example: 4,194,304 by 1000 gives over
    // = 4 and becomes 1,048,576 by 250.
    const double over = std::max({1.0, own.width() / kMaxSide, own.height() / kMaxSide});
    own /= over;
    picture->m_size =
        QSize(std::max(1, int(std::lround(own.width()))), std::max(1, int(std::lround(own.height()))));
    QSize side = picture->m_size;
    if (side.width() > kMaxBitmapSide || side.height() > kMaxBitmapSide)
        side = side.scaled(kMaxBitmapSide, kMaxBitmapSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    QImage bitmap(side, QImage::Format_ARGB32_Premultiplied);
    // A bitmap too large to allocate comes back null, and the picture is refused.
    if (bitmap.isNull())
        return nullptr;
    // Pixels the SVG leaves untouched keep alpha 0, which is what Bitmap promises.
    bitmap.fill(Qt::transparent);
    {
        // The painter is scoped so that it ends, and the drawing is finished, before the image is
        // stored.
        QPainter painter(&bitmap);
        picture->Draw(painter, QRectF(QPointF(0, 0), QSizeF(side)));
    }
    picture->m_bitmap = bitmap;
    // Made in a worker, drawn and let go by the window.
    QCoreApplication *app = QCoreApplication::instance();
    // With no application object, the renderer stays in the thread that made it.
    if (app && picture->m_renderer->thread() != app->thread())
        picture->m_renderer->moveToThread(app->thread());
    return picture;
}

std::shared_ptr<const TMetafilePicture> TMetafilePicture::Load(const QByteArray &data, QString *error,
                                                               int deadlineMs) {
    const SvgResult svg = ConvertMetafile(data, deadlineMs);
    if (!svg.ok) {
        if (error)
            *error = svg.error;
        return nullptr;
    }
    auto picture = FromSvg(svg.svg);
    // FromSvg gives no reason of its own, so the generic damaged wording is used here.
    if (!picture && error)
        *error = QStringLiteral("The metafile is damaged or not one this program can draw.");
    return picture;
}

void TMetafilePicture::Draw(QPainter &painter, const QRectF &target) const {
    // save and restore keep these render hints from staying on the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    m_renderer->render(&painter, target);
    painter.restore();
}

} // namespace orva::metafile
