// Sound devices for tests: the output plays when told how many milliseconds have passed, the input
// delivers the samples it is given.
#pragma once

#include "platform/audio/AudioDevices.h"

#include <cstdint>
#include <vector>

// Test doubles for the player's sound devices: FakeAudioDevices hands out a FakeOutput and a
// FakeInput and keeps plain pointers to the last of each it made, while the caller owns them. The
// output reads 16-bit samples from its source only when a test calls advance, and counts them as
// played time. The input writes the samples it is given into the sink it was started with, until
// it is stopped.
class FakeOutput : public orva::audio::PcmOutput {
public:
    bool start(QIODevice *source) override {
        m_source = source;
        // Each start counts played time from zero again; m_works lets a test make the start fail.
        m_samples = 0;
        return m_works;
    }
    void stop() override { m_source = nullptr; }
    qint64 playedMs() const override { return m_samples * 1000 / orva::audio::kDeviceRate; }
    // Plays `ms` of the source; says so when it ran out.
    std::vector<std::int16_t> advance(int ms) {
        std::vector<std::int16_t> got;
        if (!m_source)
            return got;
        // Samples wanted for `ms`, read as two bytes each; a short or failed read shrinks the
        // result to the whole samples actually read.
        const qint64 want = qint64(ms) * orva::audio::kDeviceRate / 1000;
        got.resize(std::size_t(want));
        const qint64 bytes = m_source->read(reinterpret_cast<char *>(got.data()), want * 2);
        got.resize(std::size_t(std::max<qint64>(bytes, 0) / 2));
        m_samples += qint64(got.size());
        // Signals drained once the source has nothing left, even if this call still read some
        // samples.
        if (m_source->atEnd())
            emit drained();
        return got;
    }
    bool m_works = true;

private:
    QIODevice *m_source = nullptr;
    qint64 m_samples = 0;
};

class FakeInput : public orva::audio::PcmInput {
public:
    explicit FakeInput(bool works = true) : m_works(works) {}
    bool start(QIODevice *sink) override {
        if (!m_works) {
            m_error = QStringLiteral("No sound input device records 16-bit audio.");
            return false;
        }
        m_sink = sink;
        return true;
    }
    void stop() override { m_sink = nullptr; }
    void feed(const std::vector<std::int16_t> &samples, std::size_t pieces = 7) {
        // Writes in about `pieces` slices: 22050 samples in 7 pieces go as six writes of 3151 and
        // one of 3144. The loop ends early if stop clears the sink meanwhile.
        const std::size_t step = samples.size() / pieces + 1;
        for (std::size_t at = 0; at < samples.size() && m_sink; at += step) {
            const std::size_t n = std::min(step, samples.size() - at);
            m_sink->write(reinterpret_cast<const char *>(samples.data() + at), qint64(n) * 2);
        }
    }
    bool active() const { return m_sink != nullptr; }

private:
    bool m_works;
    QIODevice *m_sink = nullptr;
};

class FakeAudioDevices : public orva::audio::AudioDevices {
public:
    std::unique_ptr<orva::audio::PcmOutput> createOutput() override {
        auto o = std::make_unique<FakeOutput>();
        output = o.get();
        return o;
    }
    std::unique_ptr<orva::audio::PcmInput> createInput() override {
        auto i = std::make_unique<FakeInput>(microphone);
        input = i.get();
        return i;
    }
    // Without a microphone the input does not start, as on a machine that has none.
    bool microphone = true;
    FakeOutput *output = nullptr;
    FakeInput *input = nullptr;
};
