// A metafile as the views draw it: its SVG drawn by Qt SVG at any size, and its own size.
#pragma once

#include "platform/metafile/MetafileSvg.h"

#include <QImage>
#include <QRectF>
#include <QSize>

#include <memory>

class QPainter;
class QSvgRenderer;

namespace orva::metafile {

// A bitmap of a metafile (the views' picture, the clipboard's copy) is at most this many pixels
// on a side: a drawing whose own size is larger is drawn smaller, keeping its shape.
constexpr int kMaxBitmapSide = 8192;

class TMetafilePicture {
public:
    ~TMetafilePicture();
    // The picture of a metafile's bytes, converted in the helper (so: in a worker); null with
    // `error` set when it cannot be drawn.
    static std::shared_ptr<const TMetafilePicture> Load(const QByteArray &data, QString *error,
                                                        int deadlineMs = kMetafileDeadlineMs);
    // The picture of SVG made already; null when Qt SVG cannot read it.
    static std::shared_ptr<const TMetafilePicture> FromSvg(const QByteArray &svg);

    // Its own size in pixels (at least 1 by 1).
    QSize Size() const { return m_size; }
    // Draws it stretched into `target`.
    void Draw(QPainter &painter, const QRectF &target) const;
    // A bitmap of it at its own size (within kMaxBitmapSide), transparent where it draws nothing.
    QImage Bitmap() const { return m_bitmap; }

private:
    TMetafilePicture() = default;
    std::unique_ptr<QSvgRenderer> m_renderer;
    QSize m_size;
    QImage m_bitmap;
};

} // namespace orva::metafile
