// Files that other programs make for the tests (ImageMagick, pandoc, LibreOffice), and what the
// tests look at of the pictures in a document's text.
#pragma once

#include "platform/richtext/TWpDocument.h"

#include <QImage>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

// The image characters of a part, in order, with their formats.
inline QList<QTextImageFormat> picturesIn(QTextDocument *part) {
    QList<QTextImageFormat> found;
    for (QTextBlock b = part->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                for (int i = 0; i < it.fragment().length(); ++i)
                    found.append(it.fragment().charFormat().toImageFormat());
    return found;
}

// The pixels a picture of a part shows.
inline QImage shownPicture(QTextDocument *part, const QTextImageFormat &f) {
    return part->resource(QTextDocument::ImageResource, QUrl(f.name()))
        .value<QImage>()
        .convertToFormat(QImage::Format_ARGB32);
}

inline QImage fileImage(const QString &path) {
    return QImage(path).convertToFormat(QImage::Format_ARGB32);
}

// Runs a program that makes or reads a file; false when it could not run or failed.
inline bool runTool(const QString &program, const QStringList &args, QByteArray *out = nullptr,
                    const QByteArray &input = {}) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return false;
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    if (out)
        *out = p.readAllStandardOutput();
    return true;
}

// A logo of 40 x 20 pixels, red with a blue left half, so that a picture read or written wrongly
// shows; ImageMagick writes it in the format its file name says.
inline bool makeLogo(const QString &path, const QStringList &options = {}) {
    return runTool(QStringLiteral("convert"),
                   QStringList{"-size", "40x20", "xc:red", "-fill", "blue", "-draw", "rectangle 0,0 19,19"} +
                       options + QStringList{path});
}

// The picture group pandoc writes for the picture file `path`.
inline QByteArray pandocPicture(const QString &path) {
    QByteArray rtf;
    if (!runTool(QStringLiteral("pandoc"), {"-f", "markdown", "-t", "rtf"}, &rtf,
                 "![](" + path.toUtf8() + ")\n"))
        return {};
    const qsizetype start = rtf.indexOf("{\\pict");
    return start < 0 ? QByteArray() : rtf.mid(start, rtf.indexOf('}', start) + 1 - start);
}
