// The scanned form the imaging benchmarks work on: an A4 page at 300 dpi, 1 bit, of text-like
// blocks. Page n of a file has its blocks a little moved and of other lengths than page 0's.
#pragma once

#include "platform/imageio/DibConvert.h"
#include "platform/imageio/ImageIoLibrary.h"

#include <QDir>
#include <QString>

#include <cstring>

namespace bench {

constexpr int kA4Width = 2480;
constexpr int kA4Height = 3508;

inline orva::imageio::DibBlock textPage(int n = 0) {
    orva::imageio::DibBlock page = orva::imageio::DibBlock::create(kA4Width, kA4Height, 1);
    page.setColor(0, qRgb(0, 0, 0));
    page.setColor(1, qRgb(255, 255, 255));
    std::memset(page.bits(), 0xFF, page.imageBytes());
    for (int line = 0; line < 80; ++line)
        for (int x = 150 + (n % 7) * 5; x < kA4Width - 300; x += 90)
            for (int y = 200 + line * 40; y < 200 + line * 40 + 22; ++y)
                for (int i = 0; i < 60 + (x * 7 + line + n) % 25; ++i)
                    orva::imageio::setDibIndex(page, x + i, y, ((x + i + y) % 11) != 0 ? 0 : 1);
    page.setResolution(11811, 11811);
    return page;
}

// A G4 file of that many such pages in the folder, written with our encoder; its path.
inline QString textForm(const QDir &folder, const QString &name, int pages) {
    const QString file = folder.filePath(name);
    for (int n = 0; n < pages; ++n)
        orva::imageio::lib::writetiffiledib(file, orva::imageio::TiffFax4, n == 0 ? 0 : 1, textPage(n), 0);
    return file;
}

} // namespace bench
