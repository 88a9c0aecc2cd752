/*
 * Reads a picture file that the host names and decodes it with the program's own decoders.
 * ReadReportPicture checks the name against the roots, then that the file exists and where it
 * really lies, then reads all its bytes and decodes them through DecodeReportPicture under a pixel
 * cap. The returned state tells which of these steps stopped it.
 */
#include "editor/report/ReportPicture.h"

#include "common/ConfinedPath.h"
#include "platform/imageio/Codecs.h"
#include "platform/imageio/DibConvert.h"
#include "platform/imageio/ImageIoLibrary.h"

#include <QFileInfo>

using namespace orva::imageio;

// The detected type picks the decoder. A type none of them handles, or any decoder code other than
// kOk, gives a null image.
QImage DecodeReportPicture(const Bytes &data, const QString &file) {
    const QString type = lib::detectType(data, file);
    DibBlock dib;
    std::int16_t code = ErrUnsupported;
    if (type == QLatin1String("BMP"))
        code = decodeBmp(data.data(), data.size(), dib);
    else if (type == QLatin1String("PNG"))
        code = decodePng(data.data(), data.size(), dib);
    else if (type == QLatin1String("GIF"))
        code = decodeGif(data.data(), data.size(), dib);
    else if (type == QLatin1String("JPEG"))
        code = decodeJpeg(data.data(), data.size(), dib);
    else if (type == QLatin1String("TIFF"))
        code = lib::readtiffiledibstream(data, 0, 0, 0, dib);
    return code == kOk ? dibToQImage(dib) : QImage();
}

ReportPicture ReadReportPicture(const QString &file, const QStringList &roots, qint64 maxPixels) {
    ReportPicture picture;
    const bool confined = !roots.isEmpty();
    // A name outside the folders is refused before anything is asked of the file system.
    if (confined && ConfinedPath::RootOf(file, roots).isEmpty()) {
        picture.state = ReportPicture::Refused;
        return picture;
    }
    if (!QFileInfo::exists(file)) {
        picture.state = ReportPicture::Missing;
        return picture;
    }
    if (confined && !ConfinedPath::MayRead(file, roots)) {
        picture.state = ReportPicture::Refused;
        return picture;
    }
    auto data = std::make_shared<Bytes>();
    if (lib::readWholeFile(file, *data) != kOk) {
        picture.state = ReportPicture::Unreadable;
        return picture;
    }
    picture.data = data;
    // The cap is in force while the bytes are decoded. A null image counts as TooLarge when the
    // cap refused it and as Unreadable otherwise, and the bytes are kept either way.
    const PixelCap cap(maxPixels);
    picture.image = DecodeReportPicture(*data, file);
    picture.state = picture.image.isNull()
                        ? (cap.refused() ? ReportPicture::TooLarge : ReportPicture::Unreadable)
                        : ReportPicture::Read;
    return picture;
}
