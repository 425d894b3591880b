/*
 * Measures one file by running a GStreamer graph of filesrc, decodebin, audioconvert and appsink,
 * whose samples go to a Decode that feeds a TLoudnessMeter. buildPipeline wires the callbacks and,
 * through a bus sync handler, puts every streaming task on the low-priority pool. runToEnd sets
 * the graph playing and polls the bus every kBusPoll for end, error or the cancel flag. Analyse
 * reads the Decode only after the graph is destroyed, since the pipeline's release stops the
 * streaming threads that write into it. A failure text comes from the Decode when it refused the
 * data, else from the bus.
 */
#include "analysis/TitleAnalyser.h"

#include "analysis/LoudnessMeter.h"
#include "tap/Media.h"

#include <gst/app/gstappsink.h>
#include <gst/audio/audio.h>
#include <memory>

namespace analysis {
namespace {

constexpr GstClockTime kBusPoll = 50 * GST_MSECOND;
// The converter must deliver interleaved 32-bit float with one or two channels, the only form
// TLoudnessMeter takes.
constexpr const char* kSinkCaps = "audio/x-raw,format=F32LE,layout=interleaved,channels=[1,2]";

template <typename T>
struct GstRelease {
    void operator()(T* object) const { gst_object_unref(object); }
};
template <typename T>
using GstOwned = std::unique_ptr<T, GstRelease<T>>;

struct PipelineRelease {
    void operator()(GstElement* pipeline) const {
        // Joins the streaming threads: nothing runs in the callbacks afterwards.
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    }
};
using Pipeline = std::unique_ptr<GstElement, PipelineRelease>;

// Written on the streaming thread while the graph runs, read by the analysing thread once
// the graph is stopped.
class Decode {
public:
    // m_cancel refers to the caller's flag, which must outlive the Decode.
    explicit Decode(const std::atomic<bool>& cancel)
        : m_cancel(cancel) {}
    ~Decode() {
        if (m_caps)
            gst_caps_unref(m_caps);
    }
    Decode(const Decode&) = delete;
    Decode& operator=(const Decode&) = delete;

    // Streaming thread.
    GstFlowReturn take(GstSample* sample) {
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstCaps* caps = gst_sample_get_caps(sample);
        if (!caps || !follow(caps)) {
            m_failure = "format audio non mesurable";
            return GST_FLOW_ERROR;
        }
        // Frames are bytes divided by frame size: 8192 bytes of stereo F32 (8 bytes a frame) give
        // 1024 frames. A sample without a buffer, or whose buffer cannot be mapped, is skipped
        // without failing.
        GstMapInfo map;
        if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            const bool added =
                m_meter.Add(reinterpret_cast<const float*>(map.data), map.size / m_frameBytes);
            gst_buffer_unmap(buffer, &map);
            if (!added) {
                m_failure = "mesure impossible";
                return GST_FLOW_ERROR;
            }
        }
        return m_cancel.load(std::memory_order_relaxed) ? GST_FLOW_EOS : GST_FLOW_OK;
    }

    bool cancelled() const { return m_cancel.load(std::memory_order_relaxed); }
    bool started() const { return m_frameBytes > 0; }
    const std::string& failure() const { return m_failure; }
    TTitleAnalysis finish() { return m_meter.Finish(); }

private:
    // Repeated caps return at once, so the meter restarts only on a real change. m_caps and
    // m_frameBytes change only after the meter accepts the new format.
    bool follow(GstCaps* caps) {
        if (m_caps && gst_caps_is_equal(m_caps, caps))
            return true;
        GstAudioInfo info;
        // A frame size of zero is refused because take divides by it.
        if (!gst_audio_info_from_caps(&info, caps) || GST_AUDIO_INFO_BPF(&info) <= 0 ||
            !m_meter.Start(GST_AUDIO_INFO_RATE(&info), GST_AUDIO_INFO_CHANNELS(&info)))
            return false;
        gst_caps_replace(&m_caps, caps);
        m_frameBytes = static_cast<std::size_t>(GST_AUDIO_INFO_BPF(&info));
        return true;
    }

    const std::atomic<bool>& m_cancel;
    TLoudnessMeter m_meter;
    GstCaps* m_caps = nullptr;
    std::size_t m_frameBytes = 0;
    std::string m_failure;
};

// Streaming thread.
GstFlowReturn onSample(GstAppSink* sink, gpointer data) {
    // A null sample means the sink is flushing or at the end of the stream.
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_EOS;
    const GstFlowReturn flow = static_cast<Decode*>(data)->take(sample);
    gst_sample_unref(sample);
    return flow;
}

// Streaming thread of the decoder: links its first audio stream and leaves the others.
void onPadAdded(GstElement*, GstPad* pad, gpointer data) {
    // data is the converter. Once its sink pad is linked, later pads, even a second audio stream,
    // are left unlinked, so only the first audio stream is measured.
    GstOwned<GstPad> sinkPad(gst_element_get_static_pad(static_cast<GstElement*>(data), "sink"));
    if (!sinkPad || gst_pad_is_linked(sinkPad.get()))
        return;
    // A new pad may not have current caps yet, so the pad is asked what it can produce.
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const GstStructure* s =
        caps && gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
    const bool audio = s && g_str_has_prefix(gst_structure_get_name(s), "audio/");
    if (caps)
        gst_caps_unref(caps);
    if (audio)
        gst_pad_link(pad, sinkPad.get());
}

// Whichever thread starts a streaming task: the task gets its thread from the analysis pool.
GstBusSyncReply onSyncMessage(GstBus*, GstMessage* message, gpointer data) {
    // Only stream-status messages are handled, and they are dropped afterwards; every other
    // message goes on to the bus queue that runToEnd reads.
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_STREAM_STATUS)
        return GST_BUS_PASS;
    GstStreamStatusType type;
    GstElement* owner = nullptr;
    gst_message_parse_stream_status(message, &type, &owner);
    const GValue* object = gst_message_get_stream_status_object(message);
    // At creation, before the task has a thread, it is pointed at the analysis pool, so its thread
    // runs at the low nice value.
    if (type == GST_STREAM_STATUS_TYPE_CREATE && object && G_VALUE_HOLDS(object, GST_TYPE_TASK))
        gst_task_set_pool(GST_TASK(g_value_get_object(object)), static_cast<GstTaskPool*>(data));
    return GST_BUS_DROP;
}

std::string errorText(GstMessage* message) {
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    std::string text = error && error->message ? error->message : "erreur de décodage";
    g_clear_error(&error);
    return text;
}

struct Elements {
    GstElement* source;
    GstElement* decoder;
    GstElement* convert;
    GstElement* sink;
};

// The graph file -> decoder -> converter -> application sink, stopped.
Pipeline buildPipeline(const std::string& path, Decode& decode, GstTaskPool* pool) {
    Pipeline pipeline(gst_pipeline_new("analysis"));
    const Elements e{gst_element_factory_make("filesrc", nullptr),
                     gst_element_factory_make("decodebin", nullptr),
                     gst_element_factory_make("audioconvert", nullptr),
                     gst_element_factory_make("appsink", nullptr)};
    // Elements made but not added to a bin are floating; ref_sink followed by unref frees them.
    if (!pipeline || !e.source || !e.decoder || !e.convert || !e.sink) {
        for (GstElement* made : {e.source, e.decoder, e.convert, e.sink})
            if (made)
                gst_object_unref(gst_object_ref_sink(made));
        return nullptr;
    }
    // From here the bin owns the elements, so returning null releases the pipeline and all four
    // elements together.
    gst_bin_add_many(GST_BIN(pipeline.get()), e.source, e.decoder, e.convert, e.sink, nullptr);
    g_object_set(e.source, "location", path.c_str(), nullptr);
    GstCaps* caps = gst_caps_from_string(kSinkCaps);
    // Without sync, the sink takes samples as fast as they decode instead of at playback speed.
    g_object_set(e.sink, "caps", caps, "sync", FALSE, nullptr);
    gst_caps_unref(caps);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = onSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(e.sink), &callbacks, &decode, nullptr);
    // decodebin creates its source pads only once it knows the stream, so the converter is linked
    // from onPadAdded.
    g_signal_connect(e.decoder, "pad-added", G_CALLBACK(onPadAdded), e.convert);
    if (!gst_element_link(e.source, e.decoder) || !gst_element_link(e.convert, e.sink))
        return nullptr;
    GstOwned<GstBus> bus(gst_pipeline_get_bus(GST_PIPELINE(pipeline.get())));
    // The handler holds its own reference to the pool, which gst_object_unref drops when the
    // handler goes.
    gst_bus_set_sync_handler(bus.get(), onSyncMessage, gst_object_ref(pool), gst_object_unref);
    return pipeline;
}

// Waits for the end of the stream, an error or the cancel flag. Empty when the end came.
std::string runToEnd(GstElement* pipeline, const Decode& decode) {
    GstOwned<GstBus> bus(gst_pipeline_get_bus(GST_PIPELINE(pipeline)));
    // A state change that fails at once has already queued its reason as an error message on the
    // bus.
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        // The element that refused says why on the bus.
        GstMessage* message = gst_bus_pop_filtered(bus.get(), GST_MESSAGE_ERROR);
        const std::string failure = message ? errorText(message) : "lecture impossible";
        if (message)
            gst_message_unref(message);
        return failure;
    }
    // The poll timeout means a cancel goes unnoticed for at most about kBusPoll, 50 ms.
    for (;;) {
        if (decode.cancelled())
            return "analyse annulée";
        GstMessage* message = gst_bus_timed_pop_filtered(
            bus.get(), kBusPoll, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        if (!message)
            continue;
        std::string failure;
        // A failure set by the Decode names the cause better than the generic error that its flow
        // return causes upstream.
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
            failure = decode.failure().empty() ? errorText(message) : decode.failure();
        gst_message_unref(message);
        // An end-of-stream message leaves failure empty, which Analyse reads as success.
        return failure;
    }
}

} // namespace

// The pool is made once and shared by every graph this analyser builds, until it is destroyed.
TTitleAnalyser::TTitleAnalyser(int niceness) {
    tap::initialiseMedia();
    m_pool = newLowPriorityTaskPool(niceness);
}

TTitleAnalyser::~TTitleAnalyser() {
    gst_object_unref(m_pool);
}

TAnalysisResult TTitleAnalyser::Analyse(const std::string& path,
                                        const std::atomic<bool>& cancel) const {
    // decode is declared before the pipeline so it outlives it: the graph's callbacks point at it
    // until the Pipeline is released.
    Decode decode(cancel);
    std::string failure;
    {
        Pipeline pipeline = buildPipeline(path, decode, m_pool);
        if (!pipeline)
            return TAnalysisResult::Failure(QStringLiteral("éléments GStreamer manquants"));
        failure = runToEnd(pipeline.get(), decode);
    } // the graph is stopped here: the decode is this thread's alone
    if (!failure.empty())
        return TAnalysisResult::Failure(QString::fromStdString(failure));
    // No caps ever reached the sink, so the meter never started and has nothing to report.
    if (!decode.started())
        return TAnalysisResult::Failure(QStringLiteral("aucun son décodé"));
    return decode.finish();
}

} // namespace analysis
