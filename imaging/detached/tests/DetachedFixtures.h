// What the detached window's tests share: a host that stands in for the main window, and pages
// read back with libtiff itself rather than with the program's own reader.
#pragma once

#include "common/testing/RecordingMessages.h"
#include "imaging/detached/TDetachedImageHost.h"

#include <QFile>
#include <QString>

#include <tiffio.h>

#include <vector>

namespace orva::imaging::test {

class FakeHost : public TDetachedImageHost {
public:
    ImageList::TImageListSettings settings;
    QStringList sourcesUsed;
    bool invert = false;
    bool tools = false;
    mutable RecordingMessages messages;
    bool ImageTools() const override { return tools; }
    UserMessages &Messages() const override { return messages; }
    ImageList::TImageListSettings ImageListSettings() const override { return settings; }
    void SetCurrentImageSource(const QString &source) override { sourcesUsed << source; }
    bool InvertDetachedPrint() const override { return invert; }
    void SetInvertDetachedPrint(bool on) override { invert = on; }
};

// A page's pixels as libtiff decodes them (any depth, compression or tiling), top row first.
struct TiffRaster {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint32_t> pixels; // ABGR as libtiff packs them
    QRgb at(std::uint32_t x, std::uint32_t y) const {
        const std::uint32_t p = pixels[static_cast<std::size_t>(y) * width + x];
        return qRgb(TIFFGetR(p), TIFFGetG(p), TIFFGetB(p));
    }
};

inline TiffRaster tiffRaster(const QString &file, int page) {
    TiffRaster r;
    TIFF *t = TIFFOpen(QFile::encodeName(file).constData(), "r");
    if (!t) {
        return r;
    }
    if (TIFFSetDirectory(t, static_cast<tdir_t>(page)) && TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &r.width) &&
        TIFFGetField(t, TIFFTAG_IMAGELENGTH, &r.height)) {
        r.pixels.resize(static_cast<std::size_t>(r.width) * r.height);
        if (!TIFFReadRGBAImageOriented(t, r.width, r.height, r.pixels.data(), ORIENTATION_TOPLEFT, 0)) {
            r.pixels.clear();
        }
    }
    TIFFClose(t);
    return r;
}

// The colour of a pixel of a page as libtiff decodes it.
inline QRgb tiffPixel(const QString &file, int page, int x, int y) {
    const TiffRaster r = tiffRaster(file, page);
    if (r.pixels.empty() || x < 0 || y < 0 || static_cast<std::uint32_t>(x) >= r.width ||
        static_cast<std::uint32_t>(y) >= r.height) {
        return 0;
    }
    return r.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
}

inline int tiffPages(const QString &file) {
    TIFF *t = TIFFOpen(QFile::encodeName(file).constData(), "r");
    if (!t) {
        return 0;
    }
    const int n = TIFFNumberOfDirectories(t);
    TIFFClose(t);
    return n;
}

} // namespace orva::imaging::test
