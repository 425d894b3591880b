// tuvalfault: a test element placed before the fake sink in TUVAL_AUDIO_SINK, e.g.
//   TUVAL_AUDIO_SINK="tuvalfault cue=/tmp/run/cue log=/tmp/run/heard ! fakesink sync=true"
// It passes the audio through untouched, injects the faults its cue file asks for (see
// FaultCue.h) and logs, per deck, the time of every buffer that carries audible sound, so a
// test can tell the longest silence actually heard, and the level of every buffer, so a test
// can tell how loud each title was heard. Built for the tests only, loaded by the
// real program through GST_PLUGIN_PATH.
//
// Log lines (CLOCK_MONOTONIC milliseconds, so the test process reads the same clock):
//   heard <ms> <deck> <instance> <buffer ms>   a buffer louder than -60 dBFS
//   level <ms> <deck> <instance> <buffer ms> <mean square>
//                                              every buffer, its samples' mean square (full
//                                              scale 1, all channels)
//   fault <ms> <deck> <instance> <verb>        a fault taken from the cue
//   resume <ms> <deck> <instance>              a stall let go
// <deck> is 1 or 2 as found from the deck's tap in the same pipeline (0 when not found);
// <instance> numbers the elements the process made, so a rebuilt graph shows as a new one.

#include "FaultCue.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <gst/audio/audio.h>
#include <gst/audio/gstaudiofilter.h>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

constexpr double kAudiblePeak = 0.001; // -60 dBFS
constexpr auto kStallPoll = std::chrono::milliseconds(20);

std::atomic<int> g_instances{0};

std::int64_t monotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// GObject zero-fills the instance and runs no C++ constructor: the state lives behind one
// owning pointer made in init and freed in finalize.
struct ElementState {
    std::string cuePath;
    std::string logPath;
    int logFd = -1;
    std::atomic<int> deck{-1}; // -1: not looked for yet
    int instance = ++g_instances;
    std::atomic<bool> letGo{false}; // the element is leaving PAUSED: a stall gives up

    ~ElementState() {
        if (logFd >= 0)
            ::close(logFd);
    }
};

struct TuvalFault {
    GstAudioFilter parent;
    std::unique_ptr<ElementState> state;
};

struct TuvalFaultClass {
    GstAudioFilterClass parent_class;
};

G_DEFINE_TYPE(TuvalFault, tuval_fault, GST_TYPE_AUDIO_FILTER)

enum { kPropCue = 1, kPropLog };

constexpr const char* kCaps = "audio/x-raw, format=(string){ S16LE, S32LE, F32LE, F64LE }, "
                              "layout=(string)interleaved, rate=(int)[1, MAX], "
                              "channels=(int)[1, MAX]";

ElementState& stateOf(gpointer p) {
    return *reinterpret_cast<TuvalFault*>(p)->state;
}

blackbox::FaultCue* cueOf(ElementState& st) {
    if (st.cuePath.empty())
        return nullptr;
    blackbox::FaultCue& cue = blackbox::FaultCue::forFile(st.cuePath);
    cue.Refresh();
    return &cue;
}

// The deck whose tap ("Piste1Filter", "Piste2Filter") is in the same pipeline.
int findDeck(GstElement* element) {
    GstObject* top = GST_OBJECT(gst_object_ref(element));
    while (GstObject* parent = gst_object_get_parent(top)) {
        gst_object_unref(top);
        top = parent;
    }
    int deck = 0;
    if (GST_IS_BIN(top)) {
        for (int d : {1, 2}) {
            const std::string name = "Piste" + std::to_string(d) + "Filter";
            if (GstElement* tap = gst_bin_get_by_name(GST_BIN(top), name.c_str())) {
                gst_object_unref(tap);
                deck = d;
                break;
            }
        }
    }
    gst_object_unref(top);
    return deck;
}

int deckOf(GstElement* element) {
    ElementState& st = stateOf(element);
    int deck = st.deck.load();
    if (deck <= 0) {
        deck = findDeck(element);
        st.deck.store(deck);
    }
    return deck;
}

void logLine(ElementState& st, const std::string& line) {
    if (st.logPath.empty())
        return;
    if (st.logFd < 0)
        st.logFd = ::open(st.logPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (st.logFd >= 0) { // one append per line: lines of several instances never mix
        [[maybe_unused]] const ssize_t written = ::write(st.logFd, line.data(), line.size());
    }
}

std::string head(const char* kind, ElementState& st) {
    return std::string(kind) + " " + std::to_string(monotonicMs()) + " " +
           std::to_string(st.deck.load()) + " " + std::to_string(st.instance);
}

struct BufferLevel {
    double peak = 0;       // full scale 1
    double meanSquare = 0; // full scale 1
};

template <typename Sample>
BufferLevel levelOf(const std::uint8_t* data, std::size_t bytes, double fullScale) {
    BufferLevel level;
    double sum = 0;
    const std::size_t count = bytes / sizeof(Sample);
    for (std::size_t i = 0; i < count; ++i) {
        Sample s;
        std::memcpy(&s, data + i * sizeof(Sample), sizeof(Sample));
        const double v = static_cast<double>(s) / fullScale;
        level.peak = std::max(level.peak, std::fabs(v));
        sum += v * v;
    }
    level.meanSquare = count > 0 ? sum / static_cast<double>(count) : 0;
    return level;
}

BufferLevel levelOf(GstAudioFormat format, const GstMapInfo& map) {
    switch (format) {
    case GST_AUDIO_FORMAT_S16LE:
        return levelOf<std::int16_t>(map.data, map.size, 32768.0);
    case GST_AUDIO_FORMAT_S32LE:
        return levelOf<std::int32_t>(map.data, map.size, 2147483648.0);
    case GST_AUDIO_FORMAT_F32LE:
        return levelOf<float>(map.data, map.size, 1.0);
    case GST_AUDIO_FORMAT_F64LE:
        return levelOf<double>(map.data, map.size, 1.0);
    default:
        return {};
    }
}

// streaming thread
void logHeard(GstAudioFilter* filter, GstBuffer* buf) {
    ElementState& st = stateOf(filter);
    GstMapInfo map;
    if (st.logPath.empty() || !gst_buffer_map(buf, &map, GST_MAP_READ))
        return;
    const BufferLevel level = levelOf(GST_AUDIO_INFO_FORMAT(&filter->info), map);
    const int rate = GST_AUDIO_INFO_RATE(&filter->info);
    const int frameBytes = GST_AUDIO_INFO_BPF(&filter->info);
    const std::int64_t ms =
        rate > 0 && frameBytes > 0
            ? static_cast<std::int64_t>(map.size / static_cast<std::size_t>(frameBytes)) * 1000 /
                  rate
            : 0;
    gst_buffer_unmap(buf, &map);
    if (level.peak > kAudiblePeak)
        logLine(st, head("heard", st) + " " + std::to_string(ms) + "\n");
    // to_chars: the program's locale may write a decimal comma.
    char meanSquare[32];
    const auto written = std::to_chars(meanSquare, meanSquare + sizeof meanSquare, level.meanSquare,
                                       std::chars_format::scientific, 6);
    logLine(st, head("level", st) + " " + std::to_string(ms) + " " +
                    std::string(meanSquare, written.ptr) + "\n");
}

// streaming thread: what an audio sink does when its device goes away under it.
GstFlowReturn failWrite(GstElement* element) {
    GST_ELEMENT_ERROR(element, RESOURCE, WRITE, ("Could not write to resource."),
                      ("tuvalfault: the output failed on cue"));
    return GST_FLOW_ERROR;
}

// streaming thread: blocked until the cue says go, or until the element leaves PAUSED.
GstFlowReturn stall(GstElement* element, blackbox::FaultCue& cue, int deck) {
    ElementState& st = stateOf(element);
    const int goes = cue.Goes(deck);
    while (!st.letGo.load()) {
        std::this_thread::sleep_for(kStallPoll);
        cue.Refresh();
        if (cue.Goes(deck) > goes)
            break;
    }
    logLine(st, head("resume", st) + "\n");
    return st.letGo.load() ? GST_FLOW_FLUSHING : GST_FLOW_OK;
}

// streaming thread: never returns.
[[noreturn]] void hang() {
    while (true)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

// streaming thread
GstFlowReturn transformIp(GstBaseTransform* trans, GstBuffer* buf) {
    GstElement* element = GST_ELEMENT(trans);
    ElementState& st = stateOf(trans);
    const int deck = deckOf(element);
    if (blackbox::FaultCue* cue = cueOf(st)) {
        if (cue->Outage(deck))
            return failWrite(element);
        if (const std::optional<blackbox::FaultVerb> verb = cue->Take(deck)) {
            logLine(st, head("fault", st) + " " + blackbox::faultVerbName(*verb) + "\n");
            switch (*verb) {
            case blackbox::FaultVerb::Stall:
                if (const GstFlowReturn ret = stall(element, *cue, deck); ret != GST_FLOW_OK)
                    return ret;
                break;
            case blackbox::FaultVerb::Hang:
                hang();
            case blackbox::FaultVerb::Fail:
                return failWrite(element);
            default:
                break;
            }
        }
    }
    logHeard(GST_AUDIO_FILTER(trans), buf);
    return GST_FLOW_OK;
}

// While the output is out, no graph gets it open (as a sink whose device is gone).
GstStateChangeReturn changeState(GstElement* element, GstStateChange transition) {
    ElementState& st = stateOf(element);
    switch (transition) {
    case GST_STATE_CHANGE_NULL_TO_READY:
    case GST_STATE_CHANGE_READY_TO_PAUSED:
    case GST_STATE_CHANGE_PAUSED_TO_PLAYING:
        st.letGo.store(false);
        if (blackbox::FaultCue* cue = cueOf(st); cue && cue->Outage(deckOf(element))) {
            GST_ELEMENT_ERROR(element, RESOURCE, OPEN_WRITE,
                              ("Could not open audio device for playback."),
                              ("tuvalfault: no output on cue"));
            return GST_STATE_CHANGE_FAILURE;
        }
        break;
    case GST_STATE_CHANGE_PAUSED_TO_READY:
        st.letGo.store(true); // before the pads are deactivated, which waits for the stream
        break;
    default:
        break;
    }
    return GST_ELEMENT_CLASS(tuval_fault_parent_class)->change_state(element, transition);
}

void setProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
    ElementState& st = stateOf(object);
    const char* text = g_value_get_string(value);
    switch (id) {
    case kPropCue:
        st.cuePath = text != nullptr ? text : "";
        break;
    case kPropLog:
        st.logPath = text != nullptr ? text : "";
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
}

void getProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
    ElementState& st = stateOf(object);
    switch (id) {
    case kPropCue:
        g_value_set_string(value, st.cuePath.c_str());
        break;
    case kPropLog:
        g_value_set_string(value, st.logPath.c_str());
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
}

void finalize(GObject* object) {
    reinterpret_cast<TuvalFault*>(object)->state.~unique_ptr();
    G_OBJECT_CLASS(tuval_fault_parent_class)->finalize(object);
}

void tuval_fault_class_init(TuvalFaultClass* klass) {
    GObjectClass* object = G_OBJECT_CLASS(klass);
    object->set_property = setProperty;
    object->get_property = getProperty;
    object->finalize = finalize;
    g_object_class_install_property(
        object, kPropCue,
        g_param_spec_string("cue", "Cue file", "File of fault commands", "",
                            GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
    g_object_class_install_property(
        object, kPropLog,
        g_param_spec_string("log", "Log file", "File the heard buffers are logged to", "",
                            GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));

    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    element->change_state = changeState;
    gst_element_class_set_static_metadata(element, "Tuval fault injector", "Filter/Audio",
                                          "Stalls or fails the stream on cue; logs what is heard",
                                          "Tuval tests");
    GstCaps* caps = gst_caps_from_string(kCaps);
    gst_audio_filter_class_add_pad_templates(GST_AUDIO_FILTER_CLASS(klass), caps);
    gst_caps_unref(caps);

    GstBaseTransformClass* transform = GST_BASE_TRANSFORM_CLASS(klass);
    transform->transform_ip = transformIp;
    transform->transform_ip_on_passthrough = TRUE;
}

void tuval_fault_init(TuvalFault* self) {
    new (&self->state) std::unique_ptr<ElementState>(std::make_unique<ElementState>());
    gst_base_transform_set_passthrough(GST_BASE_TRANSFORM(self), TRUE);
}

gboolean pluginInit(GstPlugin* plugin) {
    return gst_element_register(plugin, "tuvalfault", GST_RANK_NONE, tuval_fault_get_type());
}

} // namespace

#define PACKAGE "tuval-tests"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, tuvalfault,
                  "Fault injection for Tuval's tests", pluginInit, "1.0", "Proprietary",
                  "tuval-tests", "https://invalid.example/tuval")
