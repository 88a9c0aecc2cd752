/*
 * Reads and converts the audio files dictation works with. A file is taken as RIFF wave when the
 * RIFF reader opens it. Otherwise it is taken as bare MPEG audio when a run of valid frame headers
 * is found within the first 64 KiB after any ID3v2 tag, and such audio is described to the RIFF
 * reader by a wave header built in memory from its first frame. Format queries, PCM reading and
 * conversion all make that same choice, RIFF first. Conversion streams the source through the
 * audio convertor into the target, which is committed only when every step succeeded, and the two
 * exported entry points turn std::exception into error text.
 */
#include "dictation/wave/AudioUtils.h"

#include "dictation/wave/AudioErrors.h"
#include "dictation/wave/TdeAudioConvertor.h"
#include "dictation/wave/TdeCodec.h"
#include "dictation/wave/TdeRIFFAudioReader.h"
#include "dictation/wave/TdeRIFFAudioWriter.h"
#include "platform/audio/AudioFormat.h"
#include "platform/files/PrivateFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace {

// How far past any ID3v2 tag the first frame is looked for.
constexpr qint64 kMpegScanBytes = 64 * 1024;
// The longest frame: MPEG-1 layer II at 384 kbit/s and 32 kHz, padded (and layer I below that).
constexpr qint64 kMaxFrameBytes = 1729;

// Bit rates in kbit/s by row (MPEG-1 layers I, II, III; MPEG-2 layer I; MPEG-2 layers II and III)
// and index 1..14.
constexpr int kBitRates[5][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
};
// Sample rates by MPEG version (1, 2, 2.5) and the header's two-bit index; index 3 is refused
// before the lookup.
constexpr int kSampleRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

// Little-endian fields for the RIFF header built below.
QByteArray le16(quint16 v) {
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}
QByteArray le32(quint32 v) {
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// Size of an ID3v2 tag at the start of `head` (header, body and footer), else 0.
qint64 id3v2Size(const QByteArray &head) {
    // Tag sizes are synchsafe, seven bits per byte, so a set top bit means no valid tag, and flag
    // 0x10 adds a 10-byte footer. Size bytes 00 00 02 01 give 2<<7 | 1 = 257, so 267 bytes in all.
    if (head.size() < 10 || !head.startsWith("ID3"))
        return 0;
    const auto *b = reinterpret_cast<const unsigned char *>(head.constData());
    if ((b[6] | b[7] | b[8] | b[9]) & 0x80)
        return 0;
    const qint64 body = qint64(b[6]) << 21 | qint64(b[7]) << 14 | qint64(b[8]) << 7 | b[9];
    return 10 + body + ((b[5] & 0x10) ? 10 : 0);
}

MpegFrameHeader headerAt(const QByteArray &bytes, qint64 at) {
    if (at < 0 || at + 4 > bytes.size())
        return {};
    return ParseMpegFrameHeader(reinterpret_cast<const unsigned char *>(bytes.constData() + at));
}

qint64 frameLength(const MpegFrameHeader &h) {
    return MpegFrameLength(h.Layer, h.SampleRate, h.BitRate, h.Padding);
}

// Whether a frame that starts at `at` (relative to `bytes`, which begins at file offset `base`)
// is followed by valid frames: the next always, the one after when the file has room for it.
bool followedByFrames(const QByteArray &bytes, qint64 at, qint64 base, qint64 fileSize) {
    // Invalid headers give length 0, so a length below 4 means no frame here.
    qint64 next = at;
    for (int frame = 0; frame < 2; ++frame) {
        const MpegFrameHeader h = headerAt(bytes, next);
        const qint64 length = frameLength(h);
        if (length < 4)
            return false;
        next += length;
        // When the file ends within four bytes of this point, the frames seen so far must include
        // one after the first: a lone first frame is refused.
        if (base + next + 4 > fileSize)
            return frame > 0;
        if (!headerAt(bytes, next).Valid)
            return false;
    }
    return true;
}

} // namespace

MpegFrameHeader ParseMpegFrameHeader(const unsigned char *b) {
    MpegFrameHeader h;
    // A frame starts with eleven set sync bits.
    if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0)
        return h;
    const int versionBits = (b[1] >> 3) & 3;
    const int layerBits = (b[1] >> 1) & 3;
    const int rateIndex = b[2] >> 4;
    const int srIndex = (b[2] >> 2) & 3;
    // Version bits 1 and layer bits 0 are reserved. Bit-rate indexes 0 (free format) and 15, and
    // sample-rate index 3, are refused, so every table lookup below stays in range.
    if (versionBits == 1 || layerBits == 0 || rateIndex == 0 || rateIndex == 15 || srIndex == 3)
        return h;
    // Example: bytes FF FB 90 64 give version bits 3 (MPEG-1), layer bits 1 (layer III) and
    // bit-rate index 9 in row 2, which is 128 kbit/s. They also give sample-rate index 0 (44100
    // Hz), no padding, and channel mode 1, two channels.
    h.Version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 3;
    h.Layer = 4 - layerBits;
    h.SampleRate = kSampleRates[h.Version - 1][srIndex];
    const int row = h.Version == 1 ? h.Layer - 1 : (h.Layer == 1 ? 3 : 4);
    h.BitRate = kBitRates[row][rateIndex];
    h.Padding = (b[2] >> 1) & 1;
    // Channel mode 3 is mono; every other mode counts as two channels.
    h.Channels = (b[3] >> 6) == 3 ? 1 : 2;
    h.Valid = true;
    return h;
}

int MpegFrameLength(int layer, int sampleRate, int bitRate, int padding) {
    if (sampleRate <= 0 || bitRate <= 0)
        return 0;
    if (layer == 1)
        return (12000 * bitRate / sampleRate + padding) * 4;
    // MPEG-2 and 2.5 (rates below 32 kHz) carry half the samples in a layer III frame.
    const int factor = (layer == 3 && sampleRate < 32000) ? 72000 : 144000;
    // Layer III at 128 kbit/s and 44100 Hz: 144000*128/44100 = 417 bytes, 418 with padding. At 64
    // kbit/s and 22050 Hz the half factor gives 208.
    return int(qint64(factor) * bitRate / sampleRate) + padding;
}

qint64 FindMpegStart(QIODevice &file) {
    const qint64 fileSize = file.size();
    if (!file.seek(0))
        return -1;
    // A tag that claims to reach past the file's end is ignored, and the scan starts at 0.
    qint64 base = id3v2Size(file.peek(10));
    if (base >= fileSize)
        base = 0;
    if (!file.seek(base))
        return -1;
    // Enough for the scan window and the frames that must follow its last offset.
    const QByteArray bytes = file.read(kMpegScanBytes + 3 * kMaxFrameBytes);
    // Only offsets with four bytes after them are tried; a read shorter than four bytes makes the
    // end negative, and nothing is found.
    const qint64 scanEnd = std::min<qint64>(kMpegScanBytes, bytes.size() - 4);
    for (qint64 at = 0; at <= scanEnd; ++at) {
        // The 0xFF test skips most offsets before a full header parse.
        if (static_cast<unsigned char>(bytes[at]) != 0xFF || !headerAt(bytes, at).Valid)
            continue;
        // The offset returned counts from the file's start, past the tag.
        if (followedByFrames(bytes, at, base, fileSize))
            return base + at;
    }
    return -1;
}

qint64 FindMpegStart(const QString &file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    return FindMpegStart(f);
}

bool GetMpegInfo(const QString &file, int &sampleRate, int &bitRate, int &channels) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const qint64 start = FindMpegStart(f);
    if (start < 0 || !f.seek(start))
        return false;
    const QByteArray head = f.read(4);
    const MpegFrameHeader h = headerAt(head, 0);
    if (!h.Valid)
        return false;
    sampleRate = h.SampleRate;
    bitRate = h.BitRate;
    channels = h.Channels;
    return true;
}

bool IsMpegFile(const QString &file) {
    return FindMpegStart(file) >= 0;
}

QByteArray BuildMpegWaveHeader(const QString &file) {
    int rate = 0, bitRate = 0, channels = 0;
    if (!GetMpegInfo(file, rate, bitRate, channels))
        return {};
    // The data chunk claims the whole file, tag included, capped so that size + 50 still fits in
    // 32 bits.
    const qint64 size = std::min<qint64>(QFileInfo(file).size(), 0xFFFFFFFFLL - 50);
    // The header is 58 bytes, so the RIFF size, everything after its first eight bytes, is the
    // file size + 50. The fmt chunk is 30 bytes, its last 12 being the extra fields counted by
    // le16(12). For 128 kbit/s stereo, the byte rate is 16000 and the block align is 32.
    return "RIFF" + le32(quint32(size + 50)) + "WAVE" + "fmt " + le32(30) + le16(0x55) +
           le16(quint16(channels)) + le32(quint32(rate)) + le32(quint32(bitRate * 1000 / 8)) +
           le16(quint16(std::lround(channels * bitRate / 8.0))) + le16(0) + le16(12) + le16(1) + le32(2) +
           le16(168) + le16(1) + le16(1393) + "data" + le32(quint32(size));
}

QString FormatTagName(int tag) {
    return orva::audio::FormatTagName(tag);
}

bool FindAcmFormat(const QString &tagName, const QString &description, TdeWaveFormat &format) {
    // Names match without spaces or case: "GSM 6.10" equals "gsm6.10".
    const auto squeeze = [](QString s) { return s.remove(QLatin1Char(' ')).toLower(); };
    const QString wantTag = squeeze(tagName);
    const QString wantDescription = squeeze(description);
    // The first codec format whose tag name and description both match wins; with no match, the
    // format's tag is set to 0.
    for (const TdeCodec &codec : CodecList()) {
        for (const TdeCodecFormat &f : codec.Formats) {
            if (squeeze(FormatTagName(f.Format.FormatTag())) == wantTag &&
                squeeze(f.Description) == wantDescription) {
                format = f.Format;
                return true;
            }
        }
    }
    format.SetFormatTag(0);
    return false;
}

bool ReadWaveFileFormat(const QString &file, TdeWaveFormat &format, bool &isMpeg) {
    // Cleared first, so a failure leaves tag 0 and isMpeg false.
    format.SetFormatTag(0);
    isMpeg = false;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // A RIFF file wins; only when that fails is the file tried as MPEG, through the header built
    // for it and read from memory.
    if (TdeRIFFAudioReader reader(&f); reader.Open()) {
        format = reader.Format();
        return true;
    }
    QByteArray header = BuildMpegWaveHeader(file);
    if (header.isEmpty())
        return false;
    QBuffer buffer(&header);
    buffer.open(QIODevice::ReadOnly);
    TdeRIFFAudioReader reader(&buffer);
    if (!reader.Open())
        return false;
    format = reader.Format();
    isMpeg = true;
    return true;
}

bool CanReadWaveFormat(const QString &file) {
    TdeWaveFormat format;
    bool isMpeg = false;
    return ReadWaveFileFormat(file, format, isMpeg);
}

bool HoldsAudio(const QString &file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // A RIFF file holds audio when track 0 has at least one block, or at least one byte when the
    // block align is 0. Any other file holds audio when an MPEG frame run is found.
    if (TdeRIFFAudioReader reader(&f); reader.Open())
        return reader.TrackSize(0) >= std::max<qint64>(1, reader.Format().BlockAlign());
    return IsMpegFile(file);
}

namespace {

// Options for one conversion: the progress callback, and whether output bypasses the RIFF writer.
struct TWaveFormatConversion {
    WaveConversionProgress Progress;
    // True: converted audio goes straight to the target; false: through a RIFF writer.
    bool Raw = false;
};

// The header and then the whole file.
bool writeMpegAsWave(const QString &file, const QString &newFile, QString *error) {
    const QByteArray header = BuildMpegWaveHeader(file);
    QFile in(file);
    if (header.isEmpty() || !in.open(QIODevice::ReadOnly))
        return AudioFailed(error, AudioText::InvalidFileFormat);
    PrivateFile out(newFile);
    if (!out.open())
        return AudioFailed(error, AudioText::NotWritten(newFile, out.errorString()));
    // The header describes the whole source as its data, so the copy starts at byte 0 and includes
    // any tag.
    out.write(header);
    while (!in.atEnd()) {
        const QByteArray piece = in.read(1 << 20);
        // An empty read before the end counts as a failed read; either failure cancels the target.
        if (piece.isEmpty() || out.write(piece) != piece.size()) {
            out.cancel();
            return AudioFailed(error, QStringLiteral("The audio file %1 could not be copied.").arg(file));
        }
    }
    if (!out.commit())
        return AudioFailed(error, AudioText::NotWritten(newFile, out.errorString()));
    return true;
}

// `pcm` is only changed when the whole file was read.
bool readAudioFileAsPcm(const QString &file, int rate, QByteArray &pcm, QString *error) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return AudioFailed(error, AudioText::InvalidFileFormat);
    // mpeg backs mpegWave, so it must be filled before the buffer is opened.
    QByteArray mpeg;
    QBuffer mpegWave(&mpeg);
    QIODevice *riff = &in;
    TdeWaveFormat format;
    bool isMpeg = false;
    // A second, separate open only tells RIFF from MPEG; `in` stays at its start for the reader.
    if (!ReadWaveFileFormat(file, format, isMpeg))
        return AudioFailed(error, AudioText::InvalidFileFormat);
    if (isMpeg) {
        // MPEG audio is read through the RIFF header that describes it, as the conversion does.
        mpeg = BuildMpegWaveHeader(file) + in.readAll();
        // The whole MPEG file is now held in memory behind its header, and the reader reads that
        // buffer instead of the file.
        mpegWave.open(QIODevice::ReadOnly);
        riff = &mpegWave;
    }
    TdeRIFFAudioReader reader(riff);
    TdeWaveFormat pcmFormat;
    TdeAudioConvertor convertor;
    // The convertor's target is mono 16-bit PCM at `rate`.
    if (!reader.Open(error) ||
        !pcmFormat.Assign(orva::audio::PcmFormat(std::uint32_t(rate), 1, 16).toBytes(), error))
        return false;
    convertor.SetFormatIn(reader.Format());
    convertor.SetFormatOut(pcmFormat);
    if (!convertor.SetActive(true, error))
        return false;
    QByteArray samples;
    // Converted audio collects in a local buffer that is handed to `pcm` only after the whole
    // stream converted without error.
    convertor.OnAudioConverted = [&samples](const char *data, qint64 size, bool &) {
        samples.append(data, size);
    };
    const std::unique_ptr<TdeSubStream> window = reader.CurrentTrackStream();
    if (!convertor.ConvertStream(*window, error))
        return false;
    pcm = samples;
    return true;
}

bool convertWaveStream(TWaveFormatConversion &conversion, const QString &source, const QString &target,
                       const TdeWaveFormat &targetFormat, QString *error) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return AudioFailed(error, AudioText::InvalidFileFormat);
    TdeRIFFAudioReader reader(&in);
    if (!reader.Open(error))
        return false;
    PrivateFile out(target);
    if (!out.open())
        return AudioFailed(error, AudioText::NotWritten(target, out.errorString()));
    TdeRIFFAudioWriter writer(&out);
    writer.SetFormat(targetFormat);
    // Every failure from here on leaves the target as it was.
    const auto cancelled = [&out, error](const QString &why) {
        out.cancel();
        return AudioFailed(error, why);
    };

    TdeAudioConvertor convertor;
    convertor.SetFormatOut(targetFormat);
    convertor.SetFormatIn(reader.Format());
    if (QString why; !convertor.SetActive(true, &why))
        return cancelled(why);
    const std::unique_ptr<TdeSubStream> window = reader.CurrentTrackStream();
    bool userCancelled = false;
    QString writeFailure;
    // Runs for each converted piece: it writes the piece raw or through the RIFF writer, aborts on
    // a write failure, and otherwise reports progress as stage 1.
    convertor.OnAudioConverted = [&](const char *data, qint64 size, bool &abort) {
        if (conversion.Raw) {
            if (out.write(data, size) != size)
                writeFailure = QStringLiteral("The audio file %1 could not be written.").arg(target);
        } else {
            writer.Write(data, size, &writeFailure);
        }
        if (!writeFailure.isEmpty()) {
            abort = true;
            return;
        }
        // The percent of the source window consumed, rounded: 2500 of 10000 bytes is 25, and an
        // empty window counts as done.
        const int percent =
            window->size() > 0 ? int(std::lround(window->pos() * 100.0 / window->size())) : 100;
        if (conversion.Progress && !conversion.Progress(1, percent)) {
            userCancelled = true;
            abort = true;
        }
    };
    if (QString why; !convertor.ConvertStream(*window, &why))
        return cancelled(why);
    // The write failure and the user's cancel are only recorded in the callback; they are acted on
    // here, after the stream returns.
    if (!writeFailure.isEmpty())
        return cancelled(writeFailure);
    if (QString why; !writer.Finish(&why))
        return cancelled(why);
    if (userCancelled)
        return cancelled(AudioText::ConversionCancelled);
    if (!out.commit())
        return AudioFailed(error, AudioText::NotWritten(target, out.errorString()));
    return true;
}

bool convertAudioFile(const QString &source, const QString &target, const TdeWaveFormat &targetFormat,
                      const WaveConversionProgress &progress, QString *error) {
    TdeWaveFormat format;
    bool isMpeg = false;
    // Only isMpeg is used here; a source that is neither RIFF nor MPEG fails later, when
    // convertWaveStream opens its reader.
    ReadWaveFileFormat(source, format, isMpeg);
    QString working = source;
    // Removes the temporary copy on every return, success or failure.
    struct RemoveTemporary {
        QString path;
        ~RemoveTemporary() {
            if (!path.isEmpty())
                QFile::remove(path);
        }
    } temporary;
    if (isMpeg) {
        // A random name in the target's directory: upper-case hex followed by .tmp.
        const QString name = QUuid::createUuid().toString(QUuid::Id128).toUpper() + QStringLiteral(".tmp");
        working = QFileInfo(target).dir().filePath(name);
        temporary.path = working;
        if (!writeMpegAsWave(source, working, error))
            return false;
    }
    TWaveFormatConversion conversion{progress, false};
    // Progress stages are 0 at the start, 1 while converting, and 2 with 100 when done. A false
    // answer at stage 0 stops before the target is touched, though an MPEG source has already been
    // copied by then.
    if (progress && !progress(0, 0))
        return AudioFailed(error, AudioText::ConversionCancelled);
    if (!convertWaveStream(conversion, working, target, targetFormat, error))
        return false;
    if (progress)
        progress(2, 100);
    return true;
}

// Failures of the libraries beneath (memory above all) are told as any other.
template <typename Work> bool answered(QString *error, Work &&work) {
    // Only std::exception is caught, and its text becomes the error.
    try {
        return work();
    } catch (const std::exception &e) {
        return AudioFailed(error, QString::fromLocal8Bit(e.what()));
    }
}

} // namespace

bool ReadAudioFileAsPcm(const QString &file, int rate, QByteArray &pcm, QString *error) {
    return answered(error, [&] { return readAudioFileAsPcm(file, rate, pcm, error); });
}

bool ConvertAudioFile(const QString &source, const QString &target, const TdeWaveFormat &targetFormat,
                      const WaveConversionProgress &progress, QString *error) {
    return answered(error, [&] { return convertAudioFile(source, target, targetFormat, progress, error); });
}
