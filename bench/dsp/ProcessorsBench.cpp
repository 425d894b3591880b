// Real-time factors of the equaliser and the compressor (audio seconds per CPU second, one
// deck, one core), next to GStreamer's own equalizer-10bands and audiodynamic on the same
// audio, driven in-process through appsrc ! element ! fakesink. The counter "x_realtime" is
// the real-time factor; process CPU time is measured so that GStreamer's streaming thread is
// counted as well.

#include "dsp/dspCompressor.h"
#include "dsp/dspEqualizer.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <mutex>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

// Sample rate for the generated audio, the block durations, the real-time factor and the caps
// given to appsrc, so that both sides see the same stream.
constexpr int kRate = 44100;
constexpr int kChannels = 2;
// 4.0 s at 44100 Hz is 176400 frames per channel.
constexpr double kSeconds = 4.0;

// The values index the static audio array and arrive as the first benchmark argument, so 0 selects
// S16 and 1 selects F32.
enum Format { kS16 = 0, kF32 = 1 };

int bytesPerSample(Format f) {
    return f == kS16 ? 2 : 4;
}

// Four seconds of music-like stereo: a few partials, a beat and some noise, around -6 dBFS.
std::vector<std::uint8_t> makeAudio(Format format) {
    // S16 gives 176400 frames * 2 channels * 2 bytes = 705600 bytes, and F32 gives twice that.
    const std::size_t frames = std::size_t(kSeconds * kRate);
    std::vector<std::uint8_t> bytes(frames * kChannels * std::size_t(bytesPerSample(format)));
    // Each call seeds a fresh generator with 1 and draws noise in the same order, so both formats
    // carry the same noise and every run produces identical audio.
    std::mt19937 random(1);
    std::normal_distribution<double> noise(0.0, 0.02);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = double(i) / kRate;
        // |sin(2πt)| repeats every 0.5 s, so the level swings between 0.6 and 1.0 twice per
        // second.
        const double beat = 0.6 + 0.4 * std::abs(std::sin(std::numbers::pi * 2.0 * t));
        for (int c = 0; c < kChannels; ++c) {
            double v = 0.0;
            // Six partials of amplitude 0.09 each; the 440 Hz one is detuned to 444.4 Hz in the
            // second channel, and that channel is also shifted by one radian of phase.
            for (double f : {110.0, 220.0, 330.0, 440.0 * (1 + c * 0.01), 1760.0, 5000.0}) {
                v += 0.09 * std::sin(2.0 * std::numbers::pi * f * t + c);
            }
            v = beat * v + noise(random);
            const std::size_t at = (i * kChannels + std::size_t(c)) * bytesPerSample(format);
            if (format == kS16) {
                // The upper clamp keeps the product inside int16: 0.99997 * 32768 = 32767.017,
                // which lrint rounds to 32767, while -1.0 maps to -32768.
                const auto s = std::int16_t(std::lrint(std::clamp(v, -1.0, 0.99997) * 32768.0));
                // The sample is stored in the host's byte order.
                std::memcpy(&bytes[at], &s, 2);
            } else {
                const auto s = float(v);
                std::memcpy(&bytes[at], &s, 4);
            }
        }
    }
    return bytes;
}

const std::vector<std::uint8_t>& audio(Format format) {
    // Both formats are built together on the first call and then shared by every benchmark.
    static const std::vector<std::uint8_t> audio[2] = {makeAudio(kS16), makeAudio(kF32)};
    // Only 0 and 1 are valid indices here.
    return audio[format];
}

// The same ten band settings for ours and for equalizer-10bands (dB, at about 30 Hz .. 15 kHz).
constexpr double kBandsDB[10] = {6.0, 4.0, 2.0, 0.0, -2.0, -4.0, -2.0, 2.0, 4.0, 6.0};

void shapeEqualizer(dsp::TDCEqualizer& eq) {
    // Bins of 43 Hz at N = 1024; the band edges double from 0 up to the Nyquist bin.
    const int edges[11] = {0, 1, 2, 3, 6, 12, 24, 48, 96, 192, 512};
    for (int band = 0; band < 10; ++band) {
        for (int k = edges[band]; k < edges[band + 1]; ++k) {
            // The dB value is converted to 0.2 dB steps: 6 dB becomes 30 and -4 dB becomes -20.
            eq.SetBand(0, k, std::int8_t(std::lrint(kBandsDB[band] * 5.0))); // 0.2 dB units
        }
    }
}

// Runs `process` on successive blocks of the audio, copied in first (the copy is timed too).
template <class Process>
void runBlocks(benchmark::State& state, Format format, Process&& process) {
    const auto& source = audio(format);
    // range(1) is frames per block; 1152 frames of S16 stereo is 4608 bytes.
    const std::size_t blockBytes = std::size_t(state.range(1)) * kChannels * bytesPerSample(format);
    std::vector<std::uint8_t> block(blockBytes);
    std::size_t at = 0;
    for (auto _ : state) {
        // The read position wraps to the start when the next block would run past the end, so any
        // tail shorter than a block is never used. With 1152 frames, 153 blocks fit before the
        // wrap.
        if (at + blockBytes > source.size())
            at = 0;
        // The block is refilled from the untouched source each time, because processing happens in
        // place; without this, every iteration would reprocess its own output.
        std::memcpy(block.data(), source.data() + at, blockBytes);
        at += blockBytes;
        process(block);
        benchmark::DoNotOptimize(block.data());
    }
    // The counter holds seconds of audio processed, and kIsRate divides it by the measured time.
    // For example, 1000 iterations of 1152 frames amount to 26.1 s of audio.
    state.counters["x_realtime"] = benchmark::Counter(
        double(state.iterations()) * double(state.range(1)) / kRate, benchmark::Counter::kIsRate);
}

void BM_Equalizer(benchmark::State& state) {
    // range(0) is the format value registered by formatsAndBlocks.
    const auto format = Format(state.range(0));
    dsp::TDCEqualizer eq;
    eq.SetEnabled(true);
    shapeEqualizer(eq);
    runBlocks(state, format, [&](std::vector<std::uint8_t>& block) {
        // The bit depth and the last argument both follow the format; the last argument is true
        // only for F32.
        eq.Process(block.data(), std::uint32_t(block.size()), format == kS16 ? 16 : 32, kChannels,
                   format == kF32);
    });
}

// The ratio is the third argument: 2 (the usual value, whose gain law is a square root) or
// another one, which needs the general power.
void BM_Compressor(benchmark::State& state) {
    const auto format = Format(state.range(0));
    dsp::TDCCompressor compressor;
    compressor.setEnabled(true);
    // range(2) is the ratio, 2 or 3, taken from the registration below.
    compressor.setRatio(float(state.range(2)));
    compressor.setThresholdDB(-30.0f); // the whole signal is above the threshold
    runBlocks(state, format, [&](std::vector<std::uint8_t>& block) {
        // Unlike the equaliser, the compressor is also given the sample rate.
        compressor.Process(block.data(), std::uint32_t(block.size()), kRate,
                           format == kS16 ? 16 : 32, kChannels, format == kF32);
    });
}

// appsrc ! <element> ! fakesink, kept playing for the whole benchmark. Each iteration pushes
// the four seconds in blocks and waits until the sink has received the last one.
class GstChain {
public:
    GstChain(const std::string& element, Format format) {
        gst_init(nullptr, nullptr);
        const std::string description = "appsrc name=src is-live=false format=time ! " + element +
                                        " ! fakesink name=sink sync=false async=false";
        GError* error = nullptr;
        m_pipeline = gst_parse_launch(description.c_str(), &error);
        // gst_parse_launch can set an error and still return a pipeline. The early return then
        // leaves m_source null, and the destructor releases whatever pipeline exists.
        if (error != nullptr) {
            m_error = error->message;
            g_error_free(error);
            return;
        }
        // gst_bin_get_by_name returns a new reference; the destructor releases it.
        m_source = gst_bin_get_by_name(GST_BIN(m_pipeline), "src");
        GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING,
                                            format == kS16 ? "S16LE" : "F32LE", "rate", G_TYPE_INT,
                                            kRate, "channels", G_TYPE_INT, kChannels, "layout",
                                            G_TYPE_STRING, "interleaved", nullptr);
        // The caps declare the same format, rate, channel count and interleaving as the generated
        // bytes, so the element negotiates the audio that is actually pushed.
        gst_app_src_set_caps(GST_APP_SRC(m_source), caps);
        gst_caps_unref(caps);
        GstElement* sink = gst_bin_get_by_name(GST_BIN(m_pipeline), "sink");
        GstPad* pad = gst_element_get_static_pad(sink, "sink");
        // The probe runs on the streaming thread for every buffer that reaches the sink and
        // receives `this`, so the object must outlive streaming.
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &GstChain::arrived, this, nullptr);
        gst_object_unref(pad);
        gst_object_unref(sink);
        gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
    }

    ~GstChain() {
        if (m_pipeline == nullptr)
            return;
        // Going to NULL first stops streaming, so the probe can no longer run once the members are
        // gone.
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        if (m_source != nullptr)
            gst_object_unref(m_source);
        gst_object_unref(m_pipeline);
    }

    const std::string& error() const { return m_error; }
    // The returned element carries a new reference that the caller must unref.
    GstElement* element(const char* name) const {
        return gst_bin_get_by_name(GST_BIN(m_pipeline), name);
    }

    void push(const std::vector<std::uint8_t>& source, std::size_t blockBytes,
              std::size_t frameBytes) {
        std::size_t pushed = 0;
        // Only whole blocks are pushed. With 16384 frames, 10 blocks go out and the last 12560
        // frames are left over, matching the count in runGst.
        for (std::size_t at = 0; at + blockBytes <= source.size(); at += blockBytes) {
            GstBuffer* buffer = gst_buffer_new_allocate(nullptr, blockBytes, nullptr);
            gst_buffer_fill(buffer, 0, source.data() + at, blockBytes);
            // m_frames keeps counting across calls, so timestamps keep rising from one iteration
            // to the next.
            const std::uint64_t frame = m_frames;
            m_frames += blockBytes / frameBytes;
            GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(frame, GST_SECOND, kRate);
            GST_BUFFER_DURATION(buffer) =
                gst_util_uint64_scale(m_frames, GST_SECOND, kRate) - GST_BUFFER_PTS(buffer);
            // push_buffer takes ownership of the buffer.
            gst_app_src_push_buffer(GST_APP_SRC(m_source), buffer);
            ++pushed;
        }
        std::unique_lock lock(m_mutex);
        // The probe may already have counted some of these buffers before m_wanted rises. Because
        // both counters are running totals, those early arrivals still satisfy the wait.
        m_wanted += pushed;
        // The wait returns once the sink has seen as many buffers as have been pushed in total. It
        // counts buffers at the sink, so it depends on the element emitting one buffer per input
        // buffer.
        m_done.wait(lock, [&] { return m_arrived >= m_wanted; });
    }

private:
    static GstPadProbeReturn arrived(GstPad*, GstPadProbeInfo*, gpointer self) {
        auto* chain = static_cast<GstChain*>(self);
        std::lock_guard lock(chain->m_mutex);
        // Only push waits on the condition, so a single notify is enough.
        if (++chain->m_arrived >= chain->m_wanted)
            chain->m_done.notify_one();
        return GST_PAD_PROBE_OK;
    }

    GstElement* m_pipeline = nullptr;
    GstElement* m_source = nullptr;
    std::string m_error;
    // Frames pushed since construction; this is the basis of each PTS.
    std::uint64_t m_frames = 0;
    std::mutex m_mutex;
    std::condition_variable m_done;
    // m_arrived and m_wanted are both guarded by m_mutex.
    std::size_t m_arrived = 0;
    std::size_t m_wanted = 0;
};

// configure is optional and runs once the pipeline is already playing, before any buffer is
// pushed.
void runGst(benchmark::State& state, const std::string& element, void (*configure)(GstChain&)) {
    const auto format = Format(state.range(0));
    GstChain chain(element, format);
    if (!chain.error().empty()) {
        // A pipeline that fails to parse, for instance because the element is missing, skips the
        // benchmark instead of running it.
        state.SkipWithError(chain.error().c_str());
        return;
    }
    if (configure != nullptr)
        configure(chain);
    const auto& source = audio(format);
    const std::size_t frameBytes = std::size_t(kChannels * bytesPerSample(format));
    const std::size_t blockBytes = std::size_t(state.range(1)) * frameBytes;
    // 176400 / 1152 gives 153 blocks, the same number that push sends.
    const std::size_t blocks = source.size() / blockBytes;
    for (auto _ : state)
        chain.push(source, blockBytes, frameBytes);
    state.counters["x_realtime"] = benchmark::Counter(
        double(state.iterations()) * double(blocks * blockBytes / frameBytes) / kRate,
        benchmark::Counter::kIsRate);
}

void BM_GstPassThrough(benchmark::State& state) {
    // identity passes buffers through unchanged, so this measures the cost of the chain alone.
    runGst(state, "identity name=fx", nullptr);
}

void BM_GstEqualizer10Bands(benchmark::State& state) {
    runGst(state, "equalizer-10bands name=fx", [](GstChain& chain) {
        GstElement* fx = chain.element("fx");
        for (int band = 0; band < 10; ++band)
            g_object_set(fx, ("band" + std::to_string(band)).c_str(), kBandsDB[band], nullptr);
        gst_object_unref(fx);
    });
}

void BM_GstAudioDynamicCompressor(benchmark::State& state) {
    // A threshold of 0.03 of full scale is about -30.5 dB, close to the -30 dB set on our
    // compressor.
    runGst(state,
           "audiodynamic name=fx mode=compressor characteristics=hard-knee "
           "threshold=0.03 ratio=0.5",
           nullptr);
}

void formatsAndBlocks(benchmark::internal::Benchmark* b) {
    // The first argument is named "f32" because 1 means F32.
    b->ArgNames({"f32", "frames"});
    // This gives four cases: each format with blocks of 1152 and 16384 frames.
    for (int format : {kS16, kF32})
        for (int frames : {1152, 16384})
            b->Args({format, frames});
    b->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
}

} // namespace

BENCHMARK(BM_Equalizer)->Apply(formatsAndBlocks);
BENCHMARK(BM_GstEqualizer10Bands)->Apply(formatsAndBlocks);
BENCHMARK(BM_Compressor)->Apply([](benchmark::internal::Benchmark* b) {
    b->ArgNames({"f32", "frames", "ratio"});
    // This gives eight cases: two ratios times two formats times two block sizes.
    for (int ratio : {2, 3})
        for (int format : {kS16, kF32})
            for (int frames : {1152, 16384})
                b->Args({format, frames, ratio});
    b->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
});
BENCHMARK(BM_GstAudioDynamicCompressor)->Apply(formatsAndBlocks);
BENCHMARK(BM_GstPassThrough)->Apply(formatsAndBlocks);

BENCHMARK_MAIN();
