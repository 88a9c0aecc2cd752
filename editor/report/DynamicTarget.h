// The marker of a DYNAMICRANGE field: a circle with a cross and a label, placed at a percentage of
// the width of a range picture and combined into it, saved as a new picture.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPen>
#include <QString>
#include <QStringList>

class tDynamicTarget {
public:
    enum Result { Done = 0, SourceNotLoaded = 1, SaveFailed = 2, OutOfRange = 3, SourceTooLarge = 4 };
    // Beyond this many pixels a source picture is refused before it is decoded: a range picture is
    // a small graphic, and a few kilobytes of PNG can claim a picture of hundreds of megabytes.
    static constexpr qint64 kMaxSourcePixels = 4'000'000;

    tDynamicTarget();

    // Percent must be a number from 0 to 100: the picture is widened by at most half a marker. The
    // source is read and decoded, and the marked picture made, in workers while the window keeps
    // answering; the one writer writes it.
    int AddTarget(const QString &source, const QString &output, const QByteArray &percent,
                  const QString &label);
    // The marked picture of the last AddTarget that drew one.
    const QImage &Picture() const { return m_picture; }
    static QByteArray ImageError(int code);

    QPen Pen;
    QFont Font;
    // How long the source picture's share (and the output's) may take to answer.
    int SourceWaitMs = 10000;
    // Folders the host may use: when set, the source and the output must really lie inside one of
    // them (a link inside a folder that leads out of it does not count).
    QStringList Roots;

private:
    QImage m_picture;
};
