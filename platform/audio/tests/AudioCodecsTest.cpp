// The codec layer against sox as the independent reference: our GSM 6.10 blocks are sox's blocks
// and our decoding is sox's decoding; every WAVE sub-format sox writes decodes to the right
// length; damaged data gives an error instead of a crash.
#include "platform/audio/AudioCodecs.h"
#include "platform/audio/GsmCodec.h"
#include "platform/audio/PcmConverter.h"
#include "platform/audio/tests/AudioTestSupport.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace orva::audio;
using namespace orva::audio::test;

namespace {

// push encodes every whole block and keeps the remainder; flush pads that remainder into one last
// block, so the result is a whole number of blocks.
QByteArray encodeAll(const std::vector<std::int16_t> &pcm) {
    GsmBlockEncoder encoder;
    QByteArray blocks;
    encoder.push(pcm.data(), pcm.size(), blocks);
    encoder.flush(blocks);
    return blocks;
}

std::vector<std::int16_t> decodeAll(const QByteArray &blocks) {
    GsmBlockDecoder decoder;
    // Integer division drops any trailing partial block; each whole block becomes kGsmBlockSamples
    // samples at its own offset.
    std::vector<std::int16_t> pcm(std::size_t(blocks.size() / kGsmBlockBytes) * kGsmBlockSamples);
    for (qsizetype b = 0; b < blocks.size() / kGsmBlockBytes; ++b)
        decoder.decodeBlock(reinterpret_cast<const std::uint8_t *>(blocks.constData()) + b * kGsmBlockBytes,
                            pcm.data() + b * kGsmBlockSamples);
    return pcm;
}

// All frames of a decoder.
std::vector<std::int16_t> readAll(PcmDecoder &decoder) {
    std::vector<std::int16_t> out;
    // The buffer holds 4096 frames of interleaved samples; read returns a frame count, so the copy
    // multiplies it by the channel count.
    std::vector<std::int16_t> buffer(4096 * std::size_t(decoder.channels()));
    for (;;) {
        const qint64 n = decoder.read(buffer.data(), 4096);
        // Zero ends the stream and a negative count is an error; both stop the loop, so a failing
        // decoder yields the frames read up to that point.
        if (n <= 0)
            break;
        out.insert(out.end(), buffer.begin(), buffer.begin() + n * decoder.channels());
    }
    return out;
}

TEST(GsmCodec, BlocksAreSoxBlocksAndDecodeLikeSox) {
    if (soxProgram().isEmpty())
        GTEST_SKIP() << "sox not installed";
    QTemporaryDir dir;
    // 320 * 200 samples are exactly 200 blocks, so flush has nothing to pad and the byte count can
    // be checked exactly.
    const std::vector<std::int16_t> pcm = speechLike(320 * 200);
    ASSERT_TRUE(writeFile(dir.filePath("in.raw"), pcmBytes(pcm)));
    // -D turns off sox's dither, so sox encodes the very samples we encode.
    ASSERT_FALSE(runSox({"-D", "-t", "raw", "-r", "22050", "-b", "16", "-e", "signed-integer", "-c", "1",
                         dir.filePath("in.raw"), "-t", "wav", "-e", "gsm-full-rate", dir.filePath("sox.wav")})
                     .isNull());
    const QByteArray ours = encodeAll(pcm);
    ASSERT_EQ(ours.size(), 200 * kGsmBlockBytes);
    // sox pads its data to its own idea of the length; the blocks we both wrote must be equal.
    const QByteArray theirs = chunk(readFile(dir.filePath("sox.wav")), "data");
    ASSERT_GE(theirs.size(), ours.size());
    for (int b = 0; b < 200; ++b)
        ASSERT_EQ(ours.mid(b * kGsmBlockBytes, kGsmBlockBytes),
                  theirs.mid(b * kGsmBlockBytes, kGsmBlockBytes))
            << "block " << b;

    // Our blocks, wrapped in our own GSM header and decoded by sox, must match our decoder sample
    // for sample.
    ASSERT_TRUE(writeFile(dir.filePath("ours.wav"), waveFile(GsmFormat(kGsmRate).toBytes(), ours)));
    const QByteArray soxDecoded = runSox(
        {dir.filePath("ours.wav"), "-t", "raw", "-e", "signed-integer", "-b", "16", dir.filePath("dec.raw")});
    ASSERT_FALSE(soxDecoded.isNull());
    EXPECT_EQ(samplesOf(readFile(dir.filePath("dec.raw"))), decodeAll(ours));
}

TEST(GsmCodec, RoundTripKeepsATone) {
    // 16000 samples are 50 blocks; the analysis skips the first 3200 samples and looks at the next
    // 8000, leaving the start of the stream out.
    const std::vector<std::int16_t> tone = sine(320 * 50, 440);
    const std::vector<std::int16_t> back = decodeAll(encodeAll(tone));
    ASSERT_EQ(back.size(), tone.size());
    EXPECT_GT(toneShare(back.data() + 3200, 8000, 440), 0.8);
    EXPECT_LT(toneShare(back.data() + 3200, 8000, 1000), 0.05);
}

TEST(GsmCodec, PartialBlockIsPaddedOnFlush) {
    GsmBlockEncoder encoder;
    QByteArray blocks;
    const std::vector<std::int16_t> pcm = sine(500, 300);
    // 100 then 400 samples: the second push completes one block of 320 and leaves 500 - 320 = 180
    // pending.
    encoder.push(pcm.data(), 100, blocks);
    encoder.push(pcm.data() + 100, 400, blocks);
    EXPECT_EQ(blocks.size(), kGsmBlockBytes);
    EXPECT_EQ(encoder.pendingSamples(), 180u);
    encoder.flush(blocks);
    EXPECT_EQ(blocks.size(), 2 * kGsmBlockBytes);
    // A second flush, with nothing pending, adds no block.
    encoder.flush(blocks);
    EXPECT_EQ(blocks.size(), 2 * kGsmBlockBytes);
}

TEST(PcmConverter, LengthsAndFlush) {
    struct Case {
        int inRate, inChannels, outRate, outChannels;
        std::size_t frames;
    };
    // Covers downmix with downsampling, downsampling and upsampling of mono, downmix alone at one
    // rate, and upmix with upsampling.
    for (const Case c :
         {Case{44100, 2, 22050, 1, 88200}, Case{48000, 1, 22050, 1, 48000}, Case{8000, 1, 22050, 1, 8000},
          Case{22050, 2, 22050, 1, 22050}, Case{22050, 1, 44100, 2, 22050}}) {
        PcmConverter converter(c.inRate, c.inChannels, c.outRate, c.outChannels);
        ASSERT_TRUE(converter.ok());
        const std::vector<std::int16_t> in = sine(c.frames, 440, c.inRate, c.inChannels);
        std::vector<std::int16_t> out;
        // In uneven pieces, the last one with the end flag.
        std::size_t at = 0;
        // Pieces of 1000, 3333 and the rest: 8000 frames go in as 1000, 3333 and 3667, only the
        // last with end set, so the resampler must carry its state across calls.
        for (std::size_t piece : {std::size_t(1000), std::size_t(3333), c.frames}) {
            const std::size_t n = std::min(piece, c.frames - at);
            converter.process(in.data() + at * c.inChannels, n, at + n == c.frames, out);
            at += n;
        }
        // Output samples are input frames times the rate ratio times output channels: 88200 stereo
        // frames from 44100 to 22050 mono give 44100. Two frames of slack allow for rounding at
        // the ends.
        const double expected = double(c.frames) * c.outRate / c.inRate * c.outChannels;
        EXPECT_NEAR(double(out.size()), expected, 2.0 * c.outChannels) << c.inRate << "->" << c.outRate;
        std::vector<std::int16_t> first;
        // Only the first channel is checked for the tone, starting a quarter of the way in.
        for (std::size_t i = 0; i < out.size(); i += c.outChannels)
            first.push_back(out[i]);
        EXPECT_GT(toneShare(first.data() + first.size() / 4, 4000, 440, c.outRate), 0.8);
    }
}

// A full-scale square wave overshoots in the filter; the overshoot must clip, never wrap round to
// the other sign.
TEST(PcmConverter, FullScaleOvershootClips) {
    std::vector<std::int16_t> in(44100);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = (i / 50) % 2 ? std::int16_t(-32768) : std::int16_t(32767);
    PcmConverter converter(44100, 1, 22050, 1);
    std::vector<std::int16_t> out;
    converter.process(in.data(), in.size(), true, out);
    ASSERT_GT(out.size(), 1000u);
    int flips = 0;
    // A wrapped sample shows as a single sample at one rail between two at the other.
    for (std::size_t i = 1; i + 1 < out.size(); ++i) {
        const bool spike = (out[i] < -30000 && out[i - 1] > 30000 && out[i + 1] > 30000) ||
                           (out[i] > 30000 && out[i - 1] < -30000 && out[i + 1] < -30000);
        flips += spike ? 1 : 0;
    }
    EXPECT_EQ(flips, 0);
    // Both rails must still be reached, so the output is clipped rather than scaled down.
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 32767);
    EXPECT_EQ(*std::min_element(out.begin(), out.end()), -32768);
}

TEST(PcmConverter, DownmixAverages) {
    // The rate is the same, so no resampler is made and mix alone does the averaging.
    PcmConverter converter(22050, 2, 22050, 1);
    const std::int16_t in[] = {1000, 3000, -2000, 2000, 32767, 32767};
    std::vector<std::int16_t> out;
    converter.process(in, 3, true, out);
    ASSERT_EQ(out.size(), 3u);
    // (1000 + 3000) / 2 = 2000 and (-2000 + 2000) / 2 = 0; the slack of 1 allows for the float
    // round trip.
    EXPECT_NEAR(out[0], 2000, 1);
    EXPECT_NEAR(out[1], 0, 1);
    // 32767 scaled down by 32768 and back up must land at the top rail, at most one step below it.
    EXPECT_GE(out[2], 32766);
}

struct SubFormat {
    const char *name;
    QStringList soxArgs; // output options
    int tolerance;       // how far the decoded tone may stray (0: exact)
};

TEST(Decoder, EveryWaveSubFormatSoxWrites) {
    if (soxProgram().isEmpty())
        GTEST_SKIP() << "sox not installed";
    QTemporaryDir dir;
    // One second of a stereo 440 Hz tone at 22050 Hz, the source that every sub-format is written
    // from.
    const std::vector<std::int16_t> tone = sine(22050, 440, 22050, 2);
    ASSERT_TRUE(writeFile(dir.filePath("in.wav"), pcmWave(tone, 22050, 2)));
    const SubFormat formats[] = {
        {"pcm16", {"-e", "signed-integer", "-b", "16"}, 0},
        {"pcm8", {"-e", "unsigned-integer", "-b", "8"}, 1},
        {"pcm24", {"-e", "signed-integer", "-b", "24"}, 0},
        {"float", {"-e", "floating-point", "-b", "32"}, 0}, // at its own level
        {"alaw", {"-e", "a-law"}, 1},
        {"ulaw", {"-e", "u-law"}, 1},
        {"ima", {"-e", "ima-adpcm"}, 1},
        {"ms", {"-e", "ms-adpcm"}, 1},
    };
    for (const SubFormat &f : formats) {
        const QString out = dir.filePath(QString::fromLatin1(f.name) + ".wav");
        ASSERT_FALSE(
            runSox(QStringList{"-D", dir.filePath("in.wav")} + f.soxArgs + QStringList{out}).isNull())
            << f.name;
        const QByteArray file = readFile(out);
        // The fmt chunk becomes the format and the data chunk is served from memory, so the
        // decoder sees only the codec data.
        const WaveFormatFields format = WaveFormatFields::fromBytes(chunk(file, "fmt "));
        QByteArray data = chunk(file, "data");
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        int result = -1;
        QString error;
        const auto decoder = OpenDecoder(format, &buffer, &result, &error);
        ASSERT_TRUE(decoder) << f.name << ": " << error.toStdString();
        EXPECT_EQ(result, kOk);
        EXPECT_EQ(decoder->rate(), 22050) << f.name;
        EXPECT_EQ(decoder->channels(), 2) << f.name;
        const std::vector<std::int16_t> pcm = readAll(*decoder);
        // Block-based encodings may pad their last block, so the length may stray by up to 2048
        // samples.
        EXPECT_NEAR(double(pcm.size()), double(tone.size()), 2 * 1024) << f.name;
        // Lossless formats must match the source within one step over the first 2000 samples, the
        // first 1000 stereo frames; lossy ones are checked only for the tone.
        if (f.tolerance == 0) {
            EXPECT_TRUE(std::equal(pcm.begin(), pcm.begin() + 2000, tone.begin(), [](int a, int b) {
                return std::abs(a - b) <= 1;
            })) << f.name;
        }
        std::vector<std::int16_t> left;
        for (std::size_t i = 0; i + 1 < pcm.size(); i += 2)
            left.push_back(pcm[i]);
        EXPECT_GT(toneShare(left.data() + 2000, 8000, 440), 0.8) << f.name;
    }
}

// Float samples keep their level; beyond full scale they clip, and what is no number is silence.
TEST(Decoder, FloatKeepsItsLevelAndClips) {
    const float samples[] = {0.5f, 1.5f, -2.0f, 0.1f, -1.0f, std::nanf("")};
    QByteArray data(reinterpret_cast<const char *>(samples), sizeof samples);
    WaveFormatFields format;
    format.tag = kTagIeeeFloat;
    format.channels = 1;
    format.rate = 22050;
    format.bits = 32;
    format.blockAlign = 4;
    format.bytesPerSecond = 22050 * 4;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    int result = -1;
    QString error;
    const auto decoder = OpenDecoder(format, &buffer, &result, &error);
    ASSERT_TRUE(decoder) << error.toStdString();
    // Expected: 0.5 * 32768 = 16384, 1.5 clipped to 32767, -2.0 clipped to -32768, 0.1 * 32768 =
    // 3276.8 rounded to 3277, -1.0 exactly -32768, and NaN as 0.
    EXPECT_EQ(readAll(*decoder), (std::vector<std::int16_t>{16384, 32767, -32768, 3277, -32768, 0}));
}

TEST(Decoder, MpegThroughLibmpg123) {
    if (soxProgram().isEmpty())
        GTEST_SKIP() << "sox not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(writeFile(dir.filePath("in.wav"), pcmWave(sine(44100, 440, 44100, 1), 44100, 1)));
    // Not every sox writes MP3, so a failed conversion skips the test rather than failing it.
    if (runSox({dir.filePath("in.wav"), dir.filePath("in.mp3")}).isNull())
        GTEST_SKIP() << "this sox cannot write MP3";
    QFile mp3(dir.filePath("in.mp3"));
    ASSERT_TRUE(mp3.open(QIODevice::ReadOnly));
    // Only tag, channels and rate are set; the MP3 file itself is the stream, with no WAVE
    // wrapper.
    WaveFormatFields format;
    format.tag = kTagMpegLayer3;
    format.channels = 1;
    format.rate = 44100;
    int result = -1;
    QString error;
    const auto decoder = OpenDecoder(format, &mp3, &result, &error);
    ASSERT_TRUE(decoder) << error.toStdString();
    EXPECT_EQ(decoder->rate(), 44100);
    EXPECT_EQ(decoder->channels(), 1);
    const std::vector<std::int16_t> pcm = readAll(*decoder);
    // The wide tolerance lets the encoder add or drop samples around the ends of the one second.
    EXPECT_NEAR(double(pcm.size()), 44100.0, 4000.0);
    EXPECT_GT(toneShare(pcm.data() + 10000, 8000, 440, 44100), 0.8);
}

TEST(Decoder, DamagedDataIsAnErrorNotACrash) {
    struct Case {
        const char *name;
        WaveFormatFields format;
        QByteArray data;
        bool opens;
    };
    WaveFormatFields ima;
    ima.tag = kTagImaAdpcm;
    ima.channels = 1;
    ima.rate = 22050;
    ima.bytesPerSecond = 11100;
    ima.blockAlign = 0; // no block size: libsndfile refuses it
    ima.bits = 4;
    ima.extra = QByteArray("\xf9\x01", 2);
    // An otherwise valid PCM header with only the rate zeroed.
    WaveFormatFields zeroRate = PcmFormat(22050, 1, 16);
    zeroRate.rate = 0;
    WaveFormatFields mp3;
    mp3.tag = kTagMpegLayer3;
    mp3.channels = 2;
    mp3.rate = 44100;
    // The first three must be refused at open. The truncated GSM and the 16-bit stream with a
    // stray third byte open, and must then read to their end without crashing.
    const Case cases[] = {
        {"adpcm without block size", ima, QByteArray(1000, '\x55'), false},
        {"zero rate", zeroRate, QByteArray(100, '\0'), false},
        {"mpeg of noise", mp3, QByteArray(5000, '\x33'), false},
        {"truncated gsm", GsmFormat(22050), QByteArray(100, '\x11'), true},
        {"odd pcm byte", PcmFormat(22050, 1, 16), QByteArray(3, '\x01'), true},
    };
    for (const Case &c : cases) {
        QByteArray data = c.data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        int result = 0;
        QString error;
        const auto decoder = OpenDecoder(c.format, &buffer, &result, &error);
        EXPECT_EQ(bool(decoder), c.opens) << c.name;
        if (!decoder) {
            // A refused open must also report a result other than kOk, not just return a null
            // decoder.
            EXPECT_NE(result, kOk) << c.name;
            continue;
        }
        // Reading everything is the check itself: a damaged stream may stop early or fail, but
        // must not crash.
        readAll(*decoder);
    }
}

TEST(AudioFormat, TablesAndTests) {
    // Compares the exact header bytes GsmFormat writes for 22050 Hz, extra block included.
    EXPECT_EQ(GsmFormat(22050).toBytes().toHex(), QByteArray("31000100225600007e11000041000000020040"
                                                             "01"));
    EXPECT_EQ(FormatTagName(kTagGsm610), "GSM 6.10");
    EXPECT_EQ(FormatTagName(0x1234), "");
    EXPECT_TRUE(CanEncode(GsmFormat(22050)));
    // 24-bit PCM is decodable but lies outside the encoder's 8 or 16 bits.
    EXPECT_FALSE(CanEncode(PcmFormat(22050, 1, 24)));
    EXPECT_TRUE(CanDecode(PcmFormat(22050, 1, 24)));
    WaveFormatFields extensible = PcmFormat(48000, 2, 24);
    extensible.tag = kTagExtensible;
    // 22 extra bytes, the minimum effectiveTag accepts, ending in the shared GUID tail.
    extensible.extra = QByteArray::fromHex("1800030000000100000000001000800000aa00389b71");
    EXPECT_EQ(extensible.effectiveTag(), kTagPcm);
    EXPECT_TRUE(CanDecode(extensible));
    // Index 20 lies inside the tail compared at offsets 8 to 21, so the match fails, effectiveTag
    // gives 0 and CanDecode must refuse the header.
    extensible.extra[20] = 0;
    EXPECT_FALSE(CanDecode(extensible));
    // The 22050 Hz GSM entry must appear with its kilohertz text and the same header bytes
    // GsmFormat builds.
    bool found = false;
    for (const InstalledDriver &d : InstalledDrivers())
        for (const InstalledFormat &f : d.formats)
            found |= f.description == "22.050 kHz, Mono" && f.format == GsmFormat(22050).toBytes();
    EXPECT_TRUE(found);
}

} // namespace
