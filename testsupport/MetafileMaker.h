// Metafiles as another program writes them (through libuemf), and the reference drawing of one:
// the file converted by the libraries' own command-line tools and drawn by Qt SVG.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace orva::testing {

enum class MetafileFlavour { Wmf, Emf, EmfPlus };

// A drawing of 300 by 200 logical units: a red square, a blue disc and a green bar. EmfPlus is a dual
// file (EMF+ records with their plain drawing), as drawing programs write one.
// Written to `path`; the file's bytes, empty when libuemf failed.
QByteArray WriteMetafile(MetafileFlavour flavour, const QString &path);

// The drawing of the metafile at `path` as wmf2svg or emf2svg-conv (EMF+ records read) turn it into
// SVG and Qt SVG draws it into `size` (at its own size when `size` is empty), over `background`.
// Null when the tool failed.
QImage ReferenceDrawing(MetafileFlavour flavour, const QString &path, QSize size = {},
                        QColor background = Qt::white);

// How many pixels of `a` and `b` (of one size) differ by more than `tolerance` in any channel;
// -1 when the sizes differ.
int PixelsApart(const QImage &a, const QImage &b, int tolerance = 24);

} // namespace orva::testing
