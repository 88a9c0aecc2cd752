/*
 * These functions tell metafiles apart by their header, build failure results with their wording,
 * and convert through a separate helper process. ConvertMetafile checks size and header, starts
 * HelperProgram() with QProcess, writes all input, closes stdin, and reads stdout until the
 * process ends, all under one QDeadlineTimer. It then maps a crash, the exit code or the output
 * size to an SvgResult through Failed. le32 and le16 read little-endian values and return 0 when
 * out of range, so short input never matches a signature. SetHelperProgram overrides the helper's
 * path for the whole process, which tests use.
 */
#include "platform/metafile/MetafileSvg.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>

namespace orva::metafile {

namespace {

// Reading past the end returns 0 instead of reading out of bounds. For example, a 3-byte buffer
// gives le32(d, 0) = 0.
quint32 le32(const QByteArray &d, qsizetype at) {
    if (at < 0 || at + 4 > d.size())
        return 0;
    const auto *p = reinterpret_cast<const unsigned char *>(d.constData() + at);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

quint16 le16(const QByteArray &d, qsizetype at) {
    if (at < 0 || at + 2 > d.size())
        return 0;
    const auto *p = reinterpret_cast<const unsigned char *>(d.constData() + at);
    // Example: the bytes 09 00 give 9.
    return quint16(p[0] | p[1] << 8);
}

} // namespace

SvgResult Failed(SvgFailure why) {
    SvgResult r;
    r.failure = why;
    switch (why) {
    case SvgFailure::TooLarge:
        r.error = QStringLiteral("The metafile is too large to draw.");
        break;
    case SvgFailure::NoAnswer:
        r.error = QStringLiteral("The metafile could not be drawn in time.");
        break;
    case SvgFailure::NoConverter:
        r.error =
            QStringLiteral("The metafile could not be drawn: its converter orva-metafile did not start.");
        break;
    // Damaged, and also None, get the generic wording.
    default:
        r.error = QStringLiteral("The metafile is damaged or not one this program can draw.");
        break;
    }
    return r;
}

namespace {

QString &helperOverride() {
    // A function-local static holds one path for the whole process; it is empty until
    // SetHelperProgram sets it.
    static QString program;
    return program;
}

} // namespace

MetafileKind SniffMetafile(const QByteArray &data) {
    // The first 32-bit little-endian word marks the placeable form.
    if (le32(data, 0) == 0x9AC6CDD7u)
        return MetafileKind::Wmf;
    // A plain WMF: in memory or on disk, a header of 9 words, version 1 or 3.
    const quint16 type = le16(data, 0);
    const quint16 version = le16(data, 4);
    // Example: the hex bytes 01 00 09 00 00 03 read as type 1, header size 9 and version 0x0300,
    // so they count as a WMF.
    if ((type == 1 || type == 2) && le16(data, 2) == 9 && (version == 0x0100 || version == 0x0300))
        return MetafileKind::Wmf;
    // The first record's type must be 1 and the signature must sit at byte 40. A file shorter than
    // 44 bytes reads 0 there, so it is not taken as an EMF.
    if (le32(data, 0) == 1 && le32(data, 40) == 0x464D4520u)
        return MetafileKind::Emf;
    return MetafileKind::None;
}

void SetHelperProgram(const QString &program) {
    helperOverride() = program;
}

QString HelperProgram() {
    if (!helperOverride().isEmpty())
        return helperOverride();
    // applicationDirPath needs an application object; without one, the lookup falls through to the
    // path fixed at build time.
    if (QCoreApplication::instance()) {
        const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/orva-metafile");
        if (QFileInfo(beside).isExecutable())
            return beside;
    }
    return QStringLiteral(ORVA_METAFILE_HELPER);
}

SvgResult ConvertMetafile(const QByteArray &data, int deadlineMs) {
    if (data.size() > kMaxMetafileBytes)
        return Failed(SvgFailure::TooLarge);
    if (SniffMetafile(data) == MetafileKind::None)
        return Failed(SvgFailure::Damaged);
    const QDeadlineTimer deadline(deadlineMs);
    // Each wait gets at least 1 ms, so an expired deadline never reaches a wait as 0. Expiry
    // itself is caught by the hasExpired checks in the loops.
    auto remaining = [&deadline] { return int(qMax<qint64>(1, deadline.remainingTime())); };
    QProcess process;
    // The helper's stderr is discarded, so a pipe nobody reads can never fill and stall it.
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(HelperProgram(), {});
    if (!process.waitForStarted(remaining()))
        return Failed(SvgFailure::NoConverter);
    // stop kills the helper and reaps it for up to 5 s before returning, so a refused conversion
    // leaves no helper running.
    auto stop = [&process](SvgFailure why) {
        process.kill();
        process.waitForFinished(5000);
        return Failed(why);
    };
    // The helper reads the whole file before it writes: the input goes first, then the output.
    qsizetype written = 0;
    while (written < data.size()) {
        // write only queues data in QProcess's buffer; the inner loop drains that buffer before
        // more is queued.
        const qint64 n = process.write(data.constData() + written, data.size() - written);
        if (n < 0)
            return stop(SvgFailure::Damaged);
        written += n;
        while (process.bytesToWrite() > 0) {
            if (deadline.hasExpired() || !process.waitForBytesWritten(remaining()))
                return stop(deadline.hasExpired() ? SvgFailure::NoAnswer : SvgFailure::Damaged);
        }
    }
    // Closing stdin gives the helper end of input, which ends its read loop; without it the helper
    // would wait until the deadline.
    process.closeWriteChannel();
    QByteArray svg;
    while (process.state() != QProcess::NotRunning) {
        if (deadline.hasExpired())
            return stop(SvgFailure::NoAnswer);
        // When nothing was read and the helper still runs, the rest of the time goes to waiting
        // for it to exit; the next round then checks the deadline.
        if (!process.waitForReadyRead(remaining()) && process.state() != QProcess::NotRunning)
            process.waitForFinished(remaining());
        svg += process.readAllStandardOutput();
        // The size is checked as output accumulates, so a runaway helper is killed once it passes
        // the bound.
        if (svg.size() > kMaxSvgBytes)
            return stop(SvgFailure::TooLarge);
    }
    // Output written between the last read and the exit is collected here.
    svg += process.readAllStandardOutput();
    // A helper killed by a signal, as in a crash, counts as damaged.
    if (process.exitStatus() != QProcess::NormalExit)
        return Failed(SvgFailure::Damaged);
    // Exit code 3 is the helper's too-large code, for both input and output.
    if (process.exitCode() == 3)
        return Failed(SvgFailure::TooLarge);
    if (process.exitCode() != 0 || svg.isEmpty())
        return Failed(SvgFailure::Damaged);
    SvgResult r;
    r.ok = true;
    r.svg = std::move(svg);
    return r;
}

} // namespace orva::metafile
