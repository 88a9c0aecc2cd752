// Image view arithmetic.
#include "imaging/view/ViewGeometry.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace ViewGeometry {

// Rounds to the nearest int and saturates the result. For example, 2.5 gives 2 and 3.5 gives 4.
int nearest(double x) {
    const double r = std::nearbyint(x); // the default rounding mode rounds ties to even
    // Written as a negated range test so that NaN, which fails both comparisons, also lands here
    // and returns 0. Values past the int range saturate to ±2147483647.
    if (!(r > -2147483648.0 && r < 2147483647.0)) {
        return r > 0 ? 2147483647 : (r < 0 ? -2147483647 : 0);
    }
    return static_cast<int>(r);
}

// Takes the smaller of the two scale ratios so the whole picture fits. For example, a control of
// 800×600 and a picture of 400×400 give min(1.5, 2.0) = 1.5.
double FitZoom(QSize control, QSize picture) {
    // An empty picture would divide by zero, so it gets zoom 1.
    if (picture.width() <= 0 || picture.height() <= 0) {
        return 1.0;
    }
    return std::min(static_cast<double>(control.height()) / picture.height(),
                    static_cast<double>(control.width()) / picture.width());
}

// The maximum is the zoomed overhang plus the bar's width, never below 0. For example, picture
// 1000, zoom 1, control 600 and bar 12 give 412. Origin 500 then clamps to position 412.
TBarState ScrollBar(int controlExtent, int barWidth, int pictureExtent, double zoom, int origin) {
    TBarState s;
    s.Maximum = std::max(0, nearest(pictureExtent * zoom - controlExtent + barWidth));
    s.Position = s.Maximum == 0 ? 0 : std::clamp(nearest(origin * zoom), 0, s.Maximum);
    return s;
}

// When the zoomed rest of the picture from the origin no longer fills the control, the origin is
// pulled back so the picture's end meets the far edge. For example, control 600, picture 1000,
// origin 800 and zoom 1 give 400. A picture smaller than the control gives 0.
int ZoomOutOrigin(int controlExtent, int pictureExtent, int origin, double zoom) {
    if (controlExtent > (pictureExtent - origin) * zoom) {
        return std::max(0, pictureExtent - nearest(controlExtent / zoom));
    }
    return origin;
}

// The picture moves opposite to the mouse, in picture pixels. At high zoom a small move rounds to
// 0, so it is forced to one pixel. For example, zoom 4, last 10, now 9 gives 0.25, which becomes
// 1.
int GrabStep(int last, int now, double zoom) {
    const int d = nearest((last - now) / zoom);
    if (d == 0 && last != now) {
        return last > now ? 1 : -1;
    }
    return d;
}

// Returns 0 before the start or when the whole picture fits. If the move would leave a gap after
// the picture, the origin is pinned at the end. For example, origin 380, d 50, control 600, bar
// 12, picture 1000 and zoom 1 give 412, the same as ScrollBar's maximum.
int PanOrigin(int origin, int d, int controlExtent, int barWidth, int pictureExtent, double zoom) {
    if (origin + d < 0 || controlExtent > pictureExtent * zoom) {
        return 0;
    }
    if ((controlExtent - barWidth) > (pictureExtent - d - origin) * zoom) {
        return pictureExtent - nearest((controlExtent - barWidth) / zoom);
    }
    return origin + d;
}

TBandCorner RubberBandCorner(QPoint anchor, QPoint mouse, QSize control) {
    TBandCorner out;
    const int dx = mouse.x() - anchor.x();
    const int dy = mouse.y() - anchor.y();
    // The tests run in order, so a later one wins on a zero axis. Screen y grows downward, so
    // quadrant 1 is right and up, and dx = dy = 0 gives 4.
    if (dx >= 0 && dy <= 0)
        out.Quadrant = 1;
    if (dx <= 0 && dy <= 0)
        out.Quadrant = 2;
    if (dx <= 0 && dy >= 0)
        out.Quadrant = 3;
    if (dx >= 0 && dy >= 0)
        out.Quadrant = 4;
    // With no width to take a ratio from, the band follows the mouse freely.
    if (control.width() <= 0) {
        out.Corner = mouse;
        return out;
    }
    // The corner keeps the drag distance d but takes the control's height-to-width ratio r,
    // because w² + h² = d². For example, a 400×300 control with offset (30, 40) gives d 50 and w,
    // h of 40, 30.
    const double r = static_cast<double>(control.height()) / control.width();
    const double d = std::hypot(static_cast<double>(dx), static_cast<double>(dy));
    const double w = std::fabs(d / std::sqrt(r * r + 1));
    const double h = r * w;
    const double sx = (out.Quadrant == 1 || out.Quadrant == 4) ? 1 : -1;
    const double sy = (out.Quadrant == 3 || out.Quadrant == 4) ? 1 : -1;
    out.Corner = QPoint(nearest(anchor.x() + sx * w), nearest(anchor.y() + sy * h));
    return out;
}

TZoomLayout ZoomLayout(QSize control, QSize picture, double zoom, QPoint origin, int barWidth, bool center) {
    TZoomLayout l;
    const double zw = picture.width() * zoom;
    const double zh = picture.height() * zoom;
    // One overflowing axis turns on both bars. An axis that fits only when the bar is ignored is
    // still treated as scrolled.
    const bool overflow = zw > control.width() || zh > control.height();
    const int bar = overflow ? barWidth : 0;
    l.HorizontalBar = overflow && bar > 0;
    l.VerticalBar = overflow && bar > 0;
    // Horizontal.
    if (overflow && zw > control.width() - bar) {
        const double visible = (control.width() - bar) / zoom;
        // The left edge is set before the width, because setting the left edge moves only that
        // edge and would otherwise change a width already set.
        l.Source.setLeft(origin.x());
        l.Source.setWidth(std::min(visible, picture.width() - static_cast<double>(origin.x())));
        l.Target.setLeft(0);
        l.Target.setWidth(nearest(l.Source.width() * zoom));
    } else {
        l.Source.setLeft(0);
        l.Source.setWidth(picture.width());
        // Centred in the whole control, bar or not.
        const int off = center ? static_cast<int>((control.width() - zw) / 2) : 0;
        l.CenterOffset.setX(std::max(0, off));
        l.Target.setLeft(l.CenterOffset.x());
        l.Target.setWidth(nearest(zw));
    }
    // Vertical.
    if (overflow && zh > control.height() - bar) {
        const double visible = (control.height() - bar) / zoom;
        l.Source.setTop(origin.y());
        l.Source.setHeight(std::min(visible, picture.height() - static_cast<double>(origin.y())));
        l.Target.setTop(0);
        l.Target.setHeight(nearest(l.Source.height() * zoom));
    } else {
        l.Source.setTop(0);
        l.Source.setHeight(picture.height());
        const int off = center ? static_cast<int>((control.height() - zh) / 2) : 0;
        l.CenterOffset.setY(std::max(0, off));
        l.Target.setTop(l.CenterOffset.y());
        l.Target.setHeight(nearest(zh));
    }
    return l;
}

TLoadKind LoadKindFor(const QString &fileName) {
    // Only the text after the last dot counts, in any case. Unlisted or missing extensions load as
    // a picture.
    const QString ext = QFileInfo(fileName).suffix().toUpper();
    if (ext == QLatin1String("WMF") || ext == QLatin1String("EMF") || ext == QLatin1String("ICO"))
        return TLoadKind::PictureObject;
    if (ext == QLatin1String("SCM"))
        return TLoadKind::ScrollingText;
    if (ext == QLatin1String("CMS"))
        return TLoadKind::CreditText;
    if (ext == QLatin1String("THB"))
        return TLoadKind::BmpThumbnail;
    if (ext == QLatin1String("THJ"))
        return TLoadKind::JpegThumbnail;
    if (ext == QLatin1String("RES"))
        return TLoadKind::Resource;
    return TLoadKind::Picture;
}

// The extension decides first. Otherwise the information's type is used, with JPEG and TIFF mapped
// to reader names. Anything else gives an empty string.
QString ReaderFor(const QString &fileName, const QString &infoType) {
    const QString ext = QFileInfo(fileName).suffix().toUpper();
    static const struct {
        const char *ext;
        const char *reader;
    } table[] = {{"BMP", "BMP"},  {"PNG", "PNG"}, {"GIF", "GIF"},  {"TIF", "TIF"},
                 {"TIFF", "TIF"}, {"TGA", "TGA"}, {"PCX", "PCX"},  {"EPS", "EPS"},
                 {"PCD", "PCD"},  {"DXF", "DXF"}, {"JPEG", "JPG"}, {"JPG", "JPG"}};
    for (const auto &e : table) {
        if (ext == QLatin1String(e.ext))
            return QString::fromLatin1(e.reader);
    }
    const QString type = infoType.toUpper();
    if (type == QLatin1String("JPEG"))
        return QStringLiteral("JPG");
    if (type == QLatin1String("TIFF"))
        return QStringLiteral("TIF");
    for (const auto &e : table) {
        if (type == QLatin1String(e.reader))
            return type;
    }
    return {};
}

int ReadBits(const QString &reader, int infoBits, int wantedBits) {
    // Pictures with 1–3 bits per pixel, or 1–2 for GIF, are read at 1 bit. A count of 0 keeps the
    // wanted depth.
    const int limit = reader == QLatin1String("GIF") ? 3 : 4;
    return infoBits > 0 && infoBits < limit ? 1 : wantedBits;
}

int ClampTiffPage(int page, int pageCount) {
    // A count of 0 or less means unknown, so only the lower bound holds. For example, page 7 of 5
    // gives 4, and -2 gives 0.
    if (pageCount > 0 && page > pageCount - 1)
        return pageCount - 1;
    return std::max(0, page);
}

int JpegQuality(int value) {
    // Values outside 1..100 fall back to 25 for quality and to 5 for smoothing.
    return value < 1 || value > 100 ? 25 : value;
}

int JpegSmooth(int value) {
    return value < 1 || value > 100 ? 5 : value;
}

} // namespace ViewGeometry
