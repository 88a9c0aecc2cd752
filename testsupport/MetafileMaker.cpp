/*
 * Writes a small test drawing as WMF, plain EMF or dual EMF+ through libuemf, renders a metafile
 * to an image through an outside converter and Qt SVG, and counts the pixels two images differ by.
 * WriteMetafile picks the writer and reads the file back. ReferenceDrawing runs wmf2svg or
 * emf2svg-conv into a temporary SVG and paints it. PixelsApart then compares that reference with
 * what the code under test drew. Both writers lay out the same three shapes, so all flavours
 * should look alike.
 */
#include "testsupport/MetafileMaker.h"

#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <cstdlib>

extern "C" {
#include <uemf.h>
#include <upmf.h>
#include <uwmf.h>
}

namespace orva::testing {

namespace {

QByteArray readBack(const QString &path) {
    QFile f(path);
    // An unreadable file gives an empty array, the same result WriteMetafile gives when writing
    // fails.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeWmf(const QString &path) {
    WMFTRACK *wt = nullptr;
    WMFHANDLES *wht = nullptr;
    // The two numbers are the record buffer's starting size and the step it grows by.
    if (wmf_start(path.toLocal8Bit().constData(), 65536, 8192, &wt) || wmf_htable_create(128, 128, &wht))
        return false;
    // 300 x 200 units at 100 units an inch: a placeable header of 3 x 2 inches.
    U_PAIRF *inches = U_PAIRF_set(3.0f, 2.0f);
    wmf_header_append(reinterpret_cast<U_METARECORD *>(U_WMRHEADER_set(inches, 100)), wt, U_REC_FREE);
    std::free(inches);
    auto add = [&](char *rec) { wmf_append(reinterpret_cast<U_METARECORD *>(rec), wt, U_REC_FREE); };
    add(U_WMRSETMAPMODE_set(U_MM_ANISOTROPIC));
    // With the anisotropic map mode, the window origin and extent stretch logical 0..300 by 0..200
    // over the 3 by 2 inch frame of the placeable header.
    add(U_WMRSETWINDOWORG_set(point16_set(0, 0)));
    add(U_WMRSETWINDOWEXT_set(point16_set(300, 200)));
    uint32_t pen = 0, brush = 0;
    // A null pen draws no outline, so each shape is its fill alone.
    add(wcreatepenindirect_set(&pen, wht, U_PEN_set(U_PS_NULL, 1, colorref3_set(0, 0, 0))));
    add(wselectobject_set(pen, wht));
    const struct {
        U_COLORREF colour;
        U_RECT16 box;
        bool disc;
    } shapes[] = {
        {colorref3_set(255, 0, 0), U_RECT16_set(point16_set(20, 20), point16_set(120, 120)), false},
        {colorref3_set(0, 0, 255), U_RECT16_set(point16_set(150, 30), point16_set(280, 160)), true},
        {colorref3_set(0, 160, 0), U_RECT16_set(point16_set(20, 150), point16_set(280, 180)), false},
    };
    for (const auto &s : shapes) {
        add(wcreatebrushindirect_set(&brush, wht, U_WLOGBRUSH_set(U_BS_SOLID, s.colour, 0)));
        add(wselectobject_set(brush, wht));
        add(s.disc ? U_WMRELLIPSE_set(s.box) : U_WMRRECTANGLE_set(s.box));
        // Each brush is deleted once its shape is drawn, so the next shape creates a fresh brush.
        add(wdeleteobject_set(&brush, wht));
    }
    add(U_WMREOF_set());
    const bool ok = wmf_finish(wt) == 0;
    wmf_free(&wt);
    wmf_htable_free(&wht);
    return ok;
}

bool writeEmf(const QString &path, bool plus) {
    EMFTRACK *et = nullptr;
    EMFHANDLES *eht = nullptr;
    if (emf_start(path.toLocal8Bit().constData(), 65536, 8192, &et) || emf_htable_create(128, 128, &eht))
        return false;
    // 300 x 200 device pixels at 96 dpi: the frame is in hundredths of a millimetre.
    const U_RECTL bounds = rectl_set(pointl_set(0, 0), pointl_set(299, 199));
    // 300 pixels at 96 dpi are 3.125 inches, or 79.375 mm, which is 7937 hundredths when
    // truncated. 200 pixels likewise give 5291.
    const U_RECTL frame = rectl_set(pointl_set(0, 0), pointl_set(7937, 5291));
    const U_SIZEL device = sizel_set(1920, 1080);
    // 1920 pixels across 508 mm is 96 dpi, matching the frame's scale.
    const U_SIZEL mm = sizel_set(508, 286);
    auto add = [&](char *rec) { emf_append(reinterpret_cast<U_ENHMETARECORD *>(rec), et, U_REC_FREE); };
    add(U_EMRHEADER_set(bounds, frame, nullptr, 0, nullptr, device, mm, 0));
    const U_RECTL boxes[] = {rectl_set(pointl_set(20, 20), pointl_set(120, 120)),
                             rectl_set(pointl_set(150, 30), pointl_set(280, 160)),
                             rectl_set(pointl_set(20, 150), pointl_set(280, 180))};
    const U_COLORREF colours[] = {colorref3_set(255, 0, 0), colorref3_set(0, 0, 255),
                                  colorref3_set(0, 160, 0)};
    if (plus) {
        // A dual file as drawing programs write it: EMF+ records (in comments) and the same drawing
        // in plain records for readers of plain EMF. libuemf gathers EMF+ records in `sum` and writes
        // them out as comment records; a record written is freed by the write.
        U_PSEUDO_OBJ *sum = U_PO_create(nullptr, 1024, 0, U_UNDEFINED_OID);
        U_PSEUDO_OBJ *version = U_PMF_GRAPHICSVERSION_set(U_GV_1_1);
        U_PMR_write(U_PMR_HEADER_set(1, 1, version, 96, 96), sum, et);
        U_PO_free(&version);
        for (int i = 0; i < 3; ++i) {
            U_PSEUDO_OBJ *colour =
                U_PMF_ARGB_set(255, U_RGBAGetR(colours[i]), U_RGBAGetG(colours[i]), U_RGBAGetB(colours[i]));
            const U_RECTL &b = boxes[i];
            // EMF+ rectangles are given as origin and size. The square 20,20 to 120,120 becomes
            // 20, 20, 100, 100, and the disc box becomes 150, 30, 130, 130.
            U_PMF_RECTF rect{float(b.left), float(b.top), float(b.right - b.left), float(b.bottom - b.top)};
            // The disc (index 1) takes a single rectangle for FillEllipse, while the others take a
            // list of one rectangle for FillRects.
            U_PSEUDO_OBJ *rects = i == 1 ? U_PMF_RECTF4_set(rect.X, rect.Y, rect.Width, rect.Height)
                                         : U_PMF_RECTFN_set(1, &rect);
            U_PMR_write(i == 1 ? U_PMR_FILLELLIPSE_set(colour, rects) : U_PMR_FILLRECTS_set(colour, rects),
                        sum, et);
            U_PO_free(&rects);
            U_PO_free(&colour);
        }
        // GetDC closes the EMF+ drawing before the plain records that follow.
        U_PMR_write(U_PMR_GETDC_set(), sum, et);
        U_PO_free(&sum);
    }
    uint32_t pen = 0, brush = 0;
    add(createpen_set(&pen, eht, logpen_set(U_PS_NULL, point32_set(1, 1), colorref3_set(0, 0, 0))));
    add(selectobject_set(pen, eht));
    for (int i = 0; i < 3; ++i) {
        add(createbrushindirect_set(&brush, eht, logbrush_set(U_BS_SOLID, colours[i], 0)));
        add(selectobject_set(brush, eht));
        add(i == 1 ? U_EMRELLIPSE_set(boxes[i]) : U_EMRRECTANGLE_set(boxes[i]));
        add(deleteobject_set(&brush, eht));
    }
    if (plus) {
        U_PSEUDO_OBJ *sum = U_PO_create(nullptr, 1024, 0, U_UNDEFINED_OID);
        // The EMF+ end-of-file record must come after the plain drawing and before the EMF
        // end-of-file record.
        U_PMR_write(U_PMR_ENDOFFILE_set(), sum, et);
        U_PO_free(&sum);
    }
    add(U_EMREOF_set(0, nullptr, et));
    const bool ok = emf_finish(et, eht) == 0;
    emf_free(&et);
    emf_htable_free(&eht);
    return ok;
}

} // namespace

QByteArray WriteMetafile(MetafileFlavour flavour, const QString &path) {
    const bool ok = flavour == MetafileFlavour::Wmf ? writeWmf(path)
                                                    : writeEmf(path, flavour == MetafileFlavour::EmfPlus);
    // The bytes come from disk, so a test sees exactly what libuemf wrote.
    return ok ? readBack(path) : QByteArray();
}

QImage ReferenceDrawing(MetafileFlavour flavour, const QString &path, QSize size, QColor background) {
    // The SVG lives only until this function returns, because the temporary folder is removed with
    // `dir`.
    QTemporaryDir dir;
    const QString svg = dir.filePath(QStringLiteral("reference.svg"));
    QProcess tool;
    if (flavour == MetafileFlavour::Wmf)
        tool.start(QStringLiteral("wmf2svg"), {QStringLiteral("-o"), svg, path});
    else
        tool.start(QStringLiteral("emf2svg-conv"),
                   {QStringLiteral("-p"), QStringLiteral("-i"), path, QStringLiteral("-o"), svg});
    // A tool that cannot start, runs past 30 seconds, crashes or exits non-zero all give a null
    // image.
    if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return {};
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return {};
    if (size.isEmpty())
        size = renderer.defaultSize();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // Filling first makes transparent parts of the SVG show `background`.
    image.fill(background);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

int PixelsApart(const QImage &a, const QImage &b, int tolerance) {
    if (a.size() != b.size())
        return -1;
    // Converting both images to ARGB32 lets each scan line be read as QRgb whatever the input
    // format. Alpha is not compared.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int apart = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            // With the default tolerance of 24, red 255 against 230 differs by 25 and counts. A
            // pixel counts once even when several channels differ.
            if (std::abs(qRed(p[col]) - qRed(q[col])) > tolerance ||
                std::abs(qGreen(p[col]) - qGreen(q[col])) > tolerance ||
                std::abs(qBlue(p[col]) - qBlue(q[col])) > tolerance)
                ++apart;
        }
    }
    return apart;
}

} // namespace orva::testing
