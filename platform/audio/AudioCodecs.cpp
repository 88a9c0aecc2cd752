/*
 * Turns a WAVE format description and a seekable data device into decoders that produce
 * interleaved signed 16-bit samples, and builds encoders that turn such samples back into bytes.
 * OpenDecoder sends the two MPEG tags to a libmpg123 feed-mode decoder and every other decodable
 * format to libsndfile, which reads a made-up RIFF header followed by the device's bytes. A
 * decoder's open must succeed before read is called. OpenEncoder returns either a GSM 6.10 block
 * encoder or a linear 8- or 16-bit little-endian encoder. Codes and error text go back through
 * optional out-pointers.
 */
#include "platform/audio/AudioCodecs.h"

#include "platform/audio/GsmCodec.h"

#include <QtEndian>

#include <mpg123.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace orva::audio {

namespace {

// Either out-pointer may be null, and each one is written only when it is given.
void setResult(int *result, QString *error, int code, const QString &text) {
    if (result)
        *result = code;
    if (error)
        *error = text;
}

// libsndfile reads a whole WAVE file; it is given a header made from the format followed by the
// data device, so that every sub-format it knows is decoded from the bytes the caller found.
class SndFileDecoder : public PcmDecoder {
public:
    // The data start is the device position at construction, so the device must already sit on the
    // first sample byte; a position past the end gives a data size of 0.
    SndFileDecoder(const WaveFormatFields &format, QIODevice *data) : m_data(data), m_dataStart(data->pos()) {
        const qint64 dataSize = std::max<qint64>(0, data->size() - m_dataStart);
        QByteArray fmt = format.toBytes();
        // For plain PCM the format block is cut to its 16 basic bytes, which drops any extra-size
        // field.
        if (format.tag == kTagPcm)
            fmt.truncate(16);
        // Example: a 16-byte fmt and 1000 data bytes give a RIFF size of 4+8+16+8+1000 = 1036, a
        // 44-byte header and a virtual length of 1044. The cap keeps every size within 32 bits.
        const quint32 dataBytes = quint32(std::min<qint64>(dataSize, 0x7FFF0000));
        m_header = "RIFF" + le32(quint32(4 + 8 + fmt.size() + 8 + dataBytes)) + "WAVE" + "fmt " +
                   le32(quint32(fmt.size())) + fmt + "data" + le32(dataBytes);
        m_length = m_header.size() + dataBytes;
    }
    ~SndFileDecoder() override {
        if (m_file)
            sf_close(m_file);
    }

    // libsndfile reads only through these callbacks, with this object as the user pointer, so the
    // object must outlive m_file. sf_strerror(nullptr) reports the failure of the open.
    bool open(QString *error) {
        SF_VIRTUAL_IO io{&SndFileDecoder::length, &SndFileDecoder::seek, &SndFileDecoder::readIo,
                         &SndFileDecoder::writeIo, &SndFileDecoder::tell};
        SF_INFO info{};
        m_file = sf_open_virtual(&io, SFM_READ, &info, this);
        if (!m_file) {
            *error = QString::fromUtf8(sf_strerror(nullptr));
            return false;
        }
        if (info.samplerate <= 0 || info.channels <= 0) {
            *error = QStringLiteral("no audio");
            return false;
        }
        m_rate = info.samplerate;
        m_channels = info.channels;
        // Float and double sub-formats are routed through readFloat so that they keep their level.
        const int sub = info.format & SF_FORMAT_SUBMASK;
        m_float = sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE;
        return true;
    }

    // Returns the number of frames read and 0 at the end. It returns -1 with m_error set when
    // libsndfile reports an error, including a zero-frame read that carries an error.
    qint64 read(std::int16_t *out, qint64 frames) override {
        const sf_count_t got = m_float ? readFloat(out, frames) : sf_readf_short(m_file, out, frames);
        if (got < 0 || (got == 0 && sf_error(m_file) != SF_ERR_NO_ERROR)) {
            m_error = QString::fromUtf8(sf_strerror(m_file));
            return -1;
        }
        return got;
    }

private:
    // Float audio keeps its level: 1.0 is full scale and louder samples clip. (libsndfile's own
    // float-to-short scaling stretches the file's peak to full scale, noise and all.)
    sf_count_t readFloat(std::int16_t *out, qint64 frames) {
        // The buffer holds frames × channels floats and is reused from call to call.
        m_floats.resize(size_t(frames) * size_t(m_channels));
        const sf_count_t got = sf_readf_float(m_file, m_floats.data(), frames);
        for (sf_count_t i = 0; i < got * m_channels; ++i) {
            // Example: 0.5 becomes 16384, 1.2 becomes 39321.6 and is clamped to 32767, -1.0
            // becomes -32768, and NaN becomes 0.
            const float v = m_floats[size_t(i)] * 32768.0f;
            out[i] = std::isnan(v) ? 0 : std::int16_t(std::lrint(std::clamp(v, -32768.0f, 32767.0f)));
        }
        return got;
    }
    static QByteArray le32(quint32 v) {
        QByteArray b(4, '\0');
        qToLittleEndian(v, b.data());
        return b;
    }
    static SndFileDecoder *self(void *p) { return static_cast<SndFileDecoder *>(p); }
    static sf_count_t length(void *p) { return self(p)->m_length; }
    static sf_count_t tell(void *p) { return self(p)->m_pos; }
    // Any whence other than SEEK_CUR or SEEK_END counts from 0. The result is clamped to [0,
    // m_length], so SEEK_END with +10 lands on m_length.
    static sf_count_t seek(sf_count_t offset, int whence, void *p) {
        SndFileDecoder *d = self(p);
        const sf_count_t base = whence == SEEK_CUR ? d->m_pos : whence == SEEK_END ? d->m_length : 0;
        d->m_pos = std::clamp<sf_count_t>(base + offset, 0, d->m_length);
        return d->m_pos;
    }
    // The virtual file is opened for reading only, so writes report zero bytes.
    static sf_count_t writeIo(const void *, sf_count_t, void *) { return 0; }
    // Serves the virtual file in two parts: header bytes come from m_header, and later positions
    // map to device offset m_dataStart + (pos − header size). A request that crosses the boundary
    // takes the header part first, then loops into the data. The count comes back short when a
    // seek fails or the device ends.
    static sf_count_t readIo(void *buffer, sf_count_t count, void *p) {
        SndFileDecoder *d = self(p);
        char *out = static_cast<char *>(buffer);
        sf_count_t done = 0;
        while (done < count && d->m_pos < d->m_length) {
            if (d->m_pos < d->m_header.size()) {
                const sf_count_t n = std::min<sf_count_t>(count - done, d->m_header.size() - d->m_pos);
                std::memcpy(out + done, d->m_header.constData() + d->m_pos, size_t(n));
                done += n;
                d->m_pos += n;
                continue;
            }
            const qint64 at = d->m_dataStart + (d->m_pos - d->m_header.size());
            // Seeks only when the device is not already at the wanted offset, so sequential reads
            // cost no seek.
            if (d->m_data->pos() != at && !d->m_data->seek(at))
                break;
            const qint64 n =
                d->m_data->read(out + done, std::min<sf_count_t>(count - done, d->m_length - d->m_pos));
            if (n <= 0)
                break;
            done += n;
            d->m_pos += n;
        }
        return done;
    }

    QIODevice *m_data;
    qint64 m_dataStart;
    QByteArray m_header;
    sf_count_t m_length = 0;
    sf_count_t m_pos = 0;
    SNDFILE *m_file = nullptr;
    bool m_float = false;
    std::vector<float> m_floats;
};

// libmpg123 in feed mode: the data device is read in pieces and fed to it, so any MPEG audio
// stream (tags before the first frame included) decodes without a file name.
class MpegDecoder : public PcmDecoder {
public:
    explicit MpegDecoder(QIODevice *data) : m_data(data) {}
    ~MpegDecoder() override {
        if (m_handle)
            mpg123_delete(m_handle);
    }

    // mpg123_init runs once per process through call_once. Output is limited to signed 16-bit,
    // mono or stereo, at every rate the library lists, so decoded bytes can be copied straight
    // into samples.
    bool open(QString *error) {
        static std::once_flag once;
        std::call_once(once, [] { mpg123_init(); });
        int err = MPG123_OK;
        m_handle = mpg123_new(nullptr, &err);
        if (!m_handle) {
            *error = QString::fromUtf8(mpg123_plain_strerror(err));
            return false;
        }
        // MPG123_QUIET stops the library from printing its own messages.
        mpg123_param(m_handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
        mpg123_format_none(m_handle);
        const long *rates = nullptr;
        size_t count = 0;
        mpg123_rates(&rates, &count);
        for (size_t i = 0; i < count; ++i)
            mpg123_format(m_handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
        if (mpg123_open_feed(m_handle) != MPG123_OK) {
            *error = QString::fromUtf8(mpg123_strerror(m_handle));
            return false;
        }
        // Decode up to the first frame to learn the rate and channels; its samples wait in m_held.
        if (!fill() || m_rate <= 0) {
            *error = m_error.isEmpty() ? QStringLiteral("no MPEG audio frames") : m_error;
            return false;
        }
        return true;
    }

    // Serves frames from m_held and refills it when it is used up. At the end of the stream it
    // returns the frames gathered so far, possibly 0, and it returns -1 only when fill set
    // m_error. Example: stereo, 3000 held samples, m_heldAt 1000 gives 1000 frames available.
    qint64 read(std::int16_t *out, qint64 frames) override {
        qint64 done = 0;
        while (done < frames) {
            if (m_heldAt >= m_held.size()) {
                m_held.clear();
                m_heldAt = 0;
                if (!fill())
                    return m_error.isEmpty() ? done : -1;
                continue;
            }
            const qint64 have = qint64(m_held.size() - m_heldAt) / m_channels;
            const qint64 n = std::min(have, frames - done);
            std::memcpy(out + done * m_channels, m_held.data() + m_heldAt, size_t(n * m_channels) * 2);
            m_heldAt += size_t(n * m_channels);
            done += n;
        }
        return done;
    }

private:
    // Decodes more samples into m_held; false at the end of the stream or on an error.
    bool fill() {
        // NEW_FORMAT records the first format, and a later different one is an error. Any decoded
        // bytes are appended and end the call. On NEED_MORE the next 16 KiB of the device is fed
        // in. At device end m_eof is set and the decoder is asked once more, and a second
        // NEED_MORE then returns false.
        unsigned char pcm[16384];
        for (;;) {
            size_t bytes = 0;
            const int rc = mpg123_read(m_handle, pcm, sizeof pcm, &bytes);
            if (rc == MPG123_NEW_FORMAT) {
                long rate = 0;
                int channels = 0, encoding = 0;
                mpg123_getformat(m_handle, &rate, &channels, &encoding);
                // The first format seen fixes m_rate and m_channels for the whole stream.
                if (m_rate == 0) {
                    m_rate = int(rate);
                    m_channels = channels;
                } else if (rate != m_rate || channels != m_channels) {
                    m_error = QStringLiteral("the MPEG stream changes its format");
                    return false;
                }
            }
            if (bytes > 0) {
                const auto *s = reinterpret_cast<const std::int16_t *>(pcm);
                // Each 2-byte pair becomes one sample appended to the held buffer.
                m_held.insert(m_held.end(), s, s + bytes / 2);
                return true;
            }
            if (rc == MPG123_NEED_MORE) {
                if (m_eof)
                    return false;
                char in[16384];
                const qint64 n = m_data->read(in, sizeof in);
                if (n < 0) {
                    m_error = m_data->errorString();
                    return false;
                }
                if (n == 0) {
                    m_eof = true;
                    continue;
                }
                mpg123_feed(m_handle, reinterpret_cast<const unsigned char *>(in), size_t(n));
                continue;
            }
            if (rc == MPG123_DONE)
                return false;
            // OK with no output bytes simply loops to read again.
            if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT) {
                m_error = QString::fromUtf8(mpg123_strerror(m_handle));
                return false;
            }
        }
    }

    QIODevice *m_data;
    mpg123_handle *m_handle = nullptr;
    std::vector<std::int16_t> m_held;
    size_t m_heldAt = 0;
    bool m_eof = false;
};

// Forwards to the GSM block encoder; OpenEncoder checks ok() before handing this out.
class GsmEncoder : public PcmEncoder {
public:
    void push(const std::int16_t *pcm, std::size_t frames, QByteArray &out) override {
        m_gsm.push(pcm, frames, out);
    }
    void flush(QByteArray &out) override { m_gsm.flush(out); }
    bool ok() const { return m_gsm.ok(); }

private:
    GsmBlockEncoder m_gsm;
};

// Writes 16-bit samples as little-endian words and any other bit depth as unsigned 8-bit bytes.
class LinearEncoder : public PcmEncoder {
public:
    LinearEncoder(int channels, int bits) : m_channels(channels), m_bits(bits) {}
    void push(const std::int16_t *pcm, std::size_t frames, QByteArray &out) override {
        const std::size_t samples = frames * m_channels;
        if (samples == 0)
            return; // the last, empty piece of a conversion comes with no samples at all
        const qsizetype at = out.size();
        if (m_bits == 16) {
            out.resize(at + qsizetype(samples) * 2);
            qToLittleEndian<qint16>(pcm, qsizetype(samples), out.data() + at);
            return;
        }
        out.resize(at + qsizetype(samples));
        // 8-bit output keeps the top byte and offsets it by 128: -32768 gives 0, 0 gives 128 and
        // 32767 gives 255.
        for (std::size_t i = 0; i < samples; ++i)
            out[at + qsizetype(i)] = char((pcm[i] >> 8) + 128);
    }
    // Nothing is buffered, so there is nothing to flush.
    void flush(QByteArray &) override {}

private:
    int m_channels;
    int m_bits;
};

} // namespace

// The device must be readable and not sequential for both decoders, and result and error are
// written on every path.
std::unique_ptr<PcmDecoder> OpenDecoder(const WaveFormatFields &format, QIODevice *data, int *result,
                                        QString *error) {
    QString why;
    if (!data || !data->isReadable() || data->isSequential() || !CanDecode(format)) {
        setResult(result, error, kErrNotPossible, QStringLiteral("unsupported audio format"));
        return nullptr;
    }
    // The decoder is chosen by effectiveTag, not by the raw tag field.
    const int tag = format.effectiveTag();
    if (tag == kTagMpeg || tag == kTagMpegLayer3) {
        auto decoder = std::make_unique<MpegDecoder>(data);
        if (decoder->open(&why)) {
            setResult(result, error, kOk, {});
            return decoder;
        }
    } else {
        auto decoder = std::make_unique<SndFileDecoder>(format, data);
        if (decoder->open(&why)) {
            setResult(result, error, kOk, {});
            return decoder;
        }
    }
    // The text here is whatever the chosen decoder's open reported.
    setResult(result, error, kErrNotPossible, why);
    return nullptr;
}

// result is set to kOk first and overwritten only when the GSM encoder fails to set up. Linear
// encoders are built straight from format.channels and format.bits.
std::unique_ptr<PcmEncoder> OpenEncoder(const WaveFormatFields &format, int *result) {
    if (!CanEncode(format)) {
        if (result)
            *result = kErrNotPossible;
        return nullptr;
    }
    if (result)
        *result = kOk;
    if (format.tag == kTagGsm610) {
        auto encoder = std::make_unique<GsmEncoder>();
        if (encoder->ok())
            return encoder;
        if (result)
            *result = kErrNoMemory;
        return nullptr;
    }
    return std::make_unique<LinearEncoder>(format.channels, format.bits);
}

} // namespace orva::audio
