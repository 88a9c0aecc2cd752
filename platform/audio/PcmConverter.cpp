#include "platform/audio/PcmConverter.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>

namespace orva::audio {

namespace {
// Rates further apart than this are no audio a dictation could come from.
constexpr double kMaxRatio = 256.0;

// Rounded to the nearest step and held within 16 bits: a filter's overshoot on a full-scale
// signal must clip, never wrap round.
void toShorts(const float *in, std::size_t count, std::vector<std::int16_t> &out) {
    const std::size_t at = out.size();
    out.resize(at + count);
    std::int16_t *o = out.data() + at;
    for (std::size_t i = 0; i < count; ++i) {
        const float v = std::nearbyint(in[i] * 32768.0f);
        o[i] = std::int16_t(std::clamp(v, -32768.0f, 32767.0f));
    }
}
} // namespace

PcmConverter::PcmConverter(int inRate, int inChannels, int outRate, int outChannels)
    : m_inChannels(std::max(inChannels, 1)), m_outChannels(std::max(outChannels, 1)),
      m_ratio(inRate > 0 ? double(outRate) / inRate : 1.0) {
    if (inRate <= 0 || outRate <= 0 || m_ratio > kMaxRatio || m_ratio < 1.0 / kMaxRatio) {
        m_ok = false;
        return;
    }
    if (inRate != outRate) {
        // Samples go in as they are when no channels need mixing, and come out as 16 bits,
        // rounded and clipped by the resampler, undithered (as the samples went in).
        soxr_io_spec_t io =
            soxr_io_spec(m_inChannels == m_outChannels ? SOXR_INT16_I : SOXR_FLOAT32_I, SOXR_INT16_I);
        io.flags |= SOXR_NO_DITHER;
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
        soxr_error_t error = nullptr;
        m_soxr = soxr_create(inRate, outRate, unsigned(m_outChannels), &error, &io, &quality, &runtime);
        m_ok = m_soxr != nullptr && error == nullptr;
    }
}

PcmConverter::~PcmConverter() {
    if (m_soxr)
        soxr_delete(m_soxr);
}

void PcmConverter::mix(const std::int16_t *in, std::size_t frames, std::vector<float> &mixed) const {
    mixed.resize(frames * m_outChannels);
    constexpr float scale = 1.0f / 32768.0f;
    for (std::size_t f = 0; f < frames; ++f) {
        const std::int16_t *frame = in + f * m_inChannels;
        float *o = mixed.data() + f * m_outChannels;
        if (m_outChannels == 1) {
            int sum = 0;
            for (int c = 0; c < m_inChannels; ++c)
                sum += frame[c];
            o[0] = float(sum) / float(m_inChannels) * scale;
            continue;
        }
        for (int c = 0; c < m_outChannels; ++c)
            o[c] = frame[std::min(c, m_inChannels - 1)] * scale;
    }
}

bool PcmConverter::resample(const void *in, std::size_t frames, bool end, std::vector<std::int16_t> &out) {
    const std::size_t room = std::size_t(std::ceil(double(frames) * m_ratio)) + 1024;
    const std::size_t inFrameBytes =
        (m_inChannels == m_outChannels ? sizeof(std::int16_t) : sizeof(float)) * std::size_t(m_outChannels);
    const auto *input = static_cast<const char *>(in);
    // The resampler may keep input back when the output is full: go round until the input is gone
    // and, at the end, until it gives no more.
    for (;;) {
        const std::size_t at = out.size();
        out.resize(at + room * m_outChannels);
        std::size_t used = 0;
        std::size_t made = 0;
        // A null input tells the resampler that no more comes.
        const soxr_error_t error = soxr_process(m_soxr, frames > 0 || !end ? input : nullptr, frames, &used,
                                                out.data() + at, room, &made);
        out.resize(at + made * m_outChannels);
        if (error != nullptr)
            return false;
        input += used * inFrameBytes;
        frames -= used;
        if (frames > 0 && (used > 0 || made > 0))
            continue;
        if (frames > 0)
            return false;
        if (!end || made == 0)
            return true;
    }
}

void PcmConverter::process(const std::int16_t *in, std::size_t frames, bool end,
                           std::vector<std::int16_t> &out) {
    if (!m_ok || m_ended)
        return;
    if (!m_soxr && m_inChannels == m_outChannels) {
        out.insert(out.end(), in, in + frames * m_inChannels);
        m_ended = end;
        return;
    }
    if (!m_soxr) {
        mix(in, frames, m_mixed);
        toShorts(m_mixed.data(), m_mixed.size(), out);
        m_ended = end;
        return;
    }
    const void *input = in;
    if (m_inChannels != m_outChannels) {
        mix(in, frames, m_mixed);
        input = m_mixed.data();
    }
    if ((frames > 0 && !resample(input, frames, false, out)) || (end && !resample(nullptr, 0, true, out))) {
        m_ok = false;
        return;
    }
    m_ended = end;
}

} // namespace orva::audio
