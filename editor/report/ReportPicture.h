// A picture a report message names (a picture box, the source of a range picture): read only from the
// folders the host may use, decoded by our own readers, which check every size before they allocate,
// and never larger than its bound. Touches the file: for a worker.
#pragma once

#include "platform/imageio/ImageIoTypes.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <memory>

struct ReportPicture {
    enum State { Read, Missing, Refused, TooLarge, Unreadable };
    State state = Missing;
    QImage image;
    // The file's bytes when it was read, for a view that shows the same file.
    std::shared_ptr<const orva::imageio::Bytes> data;
};

// `file` (local) read when it lies, really, inside one of `roots` (empty roots: a file of the
// program's own, read where it is); a picture of more than `maxPixels` pixels is refused before it is
// decoded.
ReportPicture ReadReportPicture(const QString &file, const QStringList &roots, qint64 maxPixels);
// A picture decoded by our own readers from the bytes of `file` (whose name breaks a tie between
// formats without a signature); null when the format is not one of ours or the data is bad.
QImage DecodeReportPicture(const orva::imageio::Bytes &data, const QString &file);
