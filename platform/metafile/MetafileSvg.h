// Windows metafiles (WMF through libwmf; EMF and EMF+ through libemf2svg) turned into SVG, which Qt
// SVG draws. The libraries parse files other programs made: the conversion runs in a helper process
// of its own (orva-metafile), so that a file that crashes or hangs a library costs that file only.
#pragma once

#include <QByteArray>
#include <QString>

namespace orva::metafile {

enum class MetafileKind { None, Wmf, Emf };

// Bounds of one conversion: the metafile read, the SVG written, and the time the helper may take.
constexpr qsizetype kMaxMetafileBytes = 64 * 1024 * 1024;
constexpr qsizetype kMaxSvgBytes = 128 * 1024 * 1024;
constexpr int kMetafileDeadlineMs = 8000;
// The address space the helper may use.
constexpr unsigned long kHelperMemoryBytes = 2048ul * 1024 * 1024;

// What the bytes are, by their header (a file's extension is not trusted): a placeable or plain
// WMF, or an EMF (its first record the header, with the " EMF" signature).
MetafileKind SniffMetafile(const QByteArray &data);

enum class SvgFailure { None, Damaged, TooLarge, NoAnswer, NoConverter };

struct SvgResult {
    bool ok = false;
    QByteArray svg;
    SvgFailure failure = SvgFailure::None;
    QString error; // why not, in words a user can be shown
};

// The result of a failure, its words included.
SvgResult Failed(SvgFailure why);

// Converts in the helper process under one deadline: blocks, so it is for a worker, never the
// window thread. A helper that crashes, hangs past the deadline or writes too much is an error.
SvgResult ConvertMetafile(const QByteArray &data, int deadlineMs = kMetafileDeadlineMs);

// The helper program's path; empty means beside the application, else where the build put it.
// Tests point it elsewhere.
void SetHelperProgram(const QString &program);
QString HelperProgram();

} // namespace orva::metafile
