// Drawing the DYNAMICRANGE marker.
#include "editor/report/DynamicTarget.h"

#include "common/ConfinedPath.h"
#include "common/FileWait.h"
#include "editor/report/ReportPicture.h"
#include "platform/files/SharedFile.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPainter>
#include <charconv>
#include <cmath>
#include <optional>

namespace {

std::optional<double> parsePercent(const QByteArray &text) {
    const QByteArray t = text.trimmed();
    double v = 0;
    const auto r = std::from_chars(t.constData(), t.constData() + t.size(), v);
    if (t.isEmpty() || r.ec != std::errc() || r.ptr != t.constData() + t.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// The marker: a circle with a cross and the label, as high as the picture, never wider than it (a
// picture far higher than wide would otherwise cost the square of its height).
QImage drawMarker(int width, int h, const QPen &markerPen, const QFont &font, const QString &label) {
    const int side = qMin(h, width);
    QImage marker(side, h, QImage::Format_RGB32);
    marker.fill(Qt::white);
    QPainter p(&marker);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen = markerPen;
    pen.setWidth(2);
    p.setPen(pen);
    const int top = (h - side) / 2;
    p.drawEllipse(QRect(4, top + 4, side - 8, side - 8));
    p.drawLine(side / 2, 0, side / 2, h);
    p.drawLine(0, h / 2, side, h / 2);
    p.setFont(font);
    const QFontMetrics fm(font);
    p.drawText((side - fm.horizontalAdvance(label)) / 2, (h - fm.height()) / 2 + fm.ascent(), label);
    return marker;
}

// The picture widened where the marker runs past its right edge, with the marker ANDed into it.
QImage combine(QImage picture, const QImage &marker, int left) {
    if (picture.width() < left + marker.width()) {
        QImage wider(left + marker.width(), picture.height(), QImage::Format_RGB32);
        wider.fill(Qt::white);
        QPainter(&wider).drawImage(0, 0, picture);
        picture = wider;
    }
    QPainter p(&picture);
    p.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
    p.drawImage(left, 0, marker);
    return picture;
}

struct Source {
    int code = tDynamicTarget::Done;
    QImage picture;
};

struct Marked {
    int code = tDynamicTarget::Done;
    QImage picture;
    QByteArray encoded;
};

} // namespace

tDynamicTarget::tDynamicTarget() : Pen(Qt::black), Font(QStringLiteral("Arial"), 12, QFont::Bold) {}

QByteArray tDynamicTarget::ImageError(int code) {
    switch (code) {
    case SourceNotLoaded:
        return "Unable to load source Image";
    case SaveFailed:
        return "Unable to save Destination image";
    case OutOfRange:
        return "Range out of bounds";
    case SourceTooLarge:
        return "Source image is too large";
    default:
        return {};
    }
}

int tDynamicTarget::AddTarget(const QString &source, const QString &output, const QByteArray &percent,
                              const QString &label) {
    const std::optional<double> at = parsePercent(percent);
    if (!at || *at < 0 || *at > 100)
        return OutOfRange;
    const QStringList roots = Roots;
    // The source may sit on a share: it is read, checked and decoded in a worker while the window
    // goes on; a share that does not answer counts as a picture that cannot be loaded.
    const std::optional<Source> read = FileWait::Watched(
        source,
        [source, roots] {
            Source s;
            const ReportPicture p = ReadReportPicture(source, roots, kMaxSourcePixels);
            s.code = p.state == ReportPicture::Read       ? Done
                     : p.state == ReportPicture::TooLarge ? SourceTooLarge
                                                          : SourceNotLoaded;
            // The AND works on colours, not on palette indices.
            s.picture = p.image.convertToFormat(QImage::Format_RGB32);
            return s;
        },
        SourceWaitMs);
    if (!read)
        return SourceNotLoaded;
    if (read->code != Done)
        return read->code;
    const QImage &picture = read->picture;
    const QImage marker = drawMarker(picture.width(), picture.height(), Pen, Font, label);
    const int left = qMax(0, int(std::lround(picture.width() * *at / 100.0 - marker.width() / 2)));
    const QByteArray format = QFileInfo(output).suffix().toLower().toLatin1();
    // The output's folder may sit on a share too: it is checked, and the marked picture made and
    // encoded, in a worker; the one writer then writes it.
    const std::optional<Marked> marked = FileWait::Watched(
        output,
        [output, roots, picture, marker, left, format] {
            Marked m;
            if (!roots.isEmpty() && !ConfinedPath::MayWrite(output, roots)) {
                m.code = SaveFailed;
                return m;
            }
            m.picture = combine(picture, marker, left);
            QBuffer buffer(&m.encoded);
            if (!buffer.open(QIODevice::WriteOnly) || !m.picture.save(&buffer, format.constData()))
                m.code = SaveFailed;
            return m;
        },
        SourceWaitMs);
    if (!marked || marked->code != Done)
        return SaveFailed;
    m_picture = marked->picture;
    // The report names the picture by its file, so whoever opens the report must be able to read it.
    if (!SharedFile::save(output, marked->encoded))
        return SaveFailed;
    return Done;
}
