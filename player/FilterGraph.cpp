#include "player/FilterGraph.h"

#include "base/Guarded.h"
#include "player/GraphFault.h"
#include "tap/Media.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>

namespace player {

namespace {

constexpr const char* kPauseDone = "tuval-pause-done";
constexpr const char* kDefaultSink = "autoaudiosink";
constexpr int kPrerollPollMs = 10;
// playbin flags: audio only, with its own software volume.
constexpr unsigned kPlayFlagAudio = 1u << 1;
constexpr unsigned kPlayFlagSoftVolume = 1u << 4;
constexpr const char* kTapCaps =
    "audio/x-raw, format=(string){ U8, S16LE, S24LE, S32LE, F32LE }, layout=(string)interleaved";

std::uint32_t resultCodeOf(const GError* error) {
    if (error == nullptr)
        return kE_FAIL;
    if (error->domain == GST_RESOURCE_ERROR && error->code == GST_RESOURCE_ERROR_NOT_FOUND)
        return kFileNotFound;
    if (error->domain == GST_STREAM_ERROR) {
        switch (error->code) {
        case GST_STREAM_ERROR_TYPE_NOT_FOUND:
        case GST_STREAM_ERROR_WRONG_TYPE:
        case GST_STREAM_ERROR_CODEC_NOT_FOUND:
            return kVFW_E_UNSUPPORTED_STREAM;
        case GST_STREAM_ERROR_DECODE:
        case GST_STREAM_ERROR_DEMUX:
        case GST_STREAM_ERROR_FORMAT:
            return kVFW_E_INVALID_FILE_FORMAT;
        default:
            return kE_FAIL;
        }
    }
    if (error->domain == GST_CORE_ERROR && error->code == GST_CORE_ERROR_MISSING_PLUGIN)
        return kVFW_E_UNSUPPORTED_STREAM;
    return kE_FAIL;
}

base::TResult<> notActive() {
    return base::TResult<>::Failure(QStringLiteral("The graph is not active."), kE_UNEXPECTED);
}

// The error's text, and its code: kAudioDeviceLost when the output failed.
std::pair<QString, std::uint32_t> errorOf(GstMessage* message, GstElement* audioSink) {
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    std::uint32_t code = resultCodeOf(error);
    if (error != nullptr && ClassifyGraphError(error->domain, error->code,
                                               ErrorOriginOf(GST_MESSAGE_SRC(message),
                                                             audioSink)) == TFaultKind::Output)
        code = kAudioDeviceLost;
    std::pair<QString, std::uint32_t> result{QString::fromUtf8(error ? error->message : ""), code};
    g_clear_error(&error);
    return result;
}

// A pipeline that has streamed stops on a thread of its own, which nothing waits for: its
// streaming threads may never return. What its filters left in it goes with it.
void giveUp(GstElement* pipeline, std::vector<std::unique_ptr<tap::ILeftFilter>> left) {
    auto stop = [pipeline, left = std::move(left)]() mutable {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        left.clear();
    };
    try {
        std::thread(std::move(stop)).detach();
    } catch (const std::system_error&) {
        GST_WARNING("no thread to stop a pipeline on: stopped in place");
    }
}

// The sink named by TUVAL_AUDIO_SINK, or the default one when unset or unusable.
GstElement* makeAudioSink() {
    const char* wanted = std::getenv("TUVAL_AUDIO_SINK");
    const char* description = (wanted != nullptr && *wanted != '\0') ? wanted : kDefaultSink;
    GError* error = nullptr;
    GstElement* sink = gst_parse_bin_from_description(description, TRUE, &error);
    if (sink == nullptr) {
        GST_WARNING("audio sink \"%s\" unusable: %s", description, error ? error->message : "");
        g_clear_error(&error);
        sink = gst_element_factory_make(kDefaultSink, nullptr);
    }
    return sink;
}

} // namespace

// One pipeline's tie to its graph, held by the bus's sync handler (and freed with the
// handler): the graph cuts it when it gives the pipeline up, so that a thread still posting
// on that bus reaches nothing. The lock is held for each message.
struct TFilterGraph::BusLink {
    std::mutex lock;
    TFilterGraph* graph = nullptr;
    GstElement* pipeline = nullptr;  // not owned
    GstElement* audioSink = nullptr; // not owned: where an output's errors come from
};

int VolumeToHundredthsDb(int volume) {
    return std::clamp(volume, 0, 10000) - 10000;
}

double HundredthsDbToGain(int hundredths) {
    if (hundredths <= -10000)
        return 0.0;
    return std::pow(10.0, hundredths / 2000.0);
}

double BalanceToPanorama(int balance) {
    const int b = std::clamp(balance, -10000, 10000);
    const double keep = HundredthsDbToGain(-std::abs(b));
    return b < 0 ? -(1.0 - keep) : 1.0 - keep;
}

TFilterGraph::TFilterGraph(QObject* parent)
    : QObject(parent) {}

TFilterGraph::~TFilterGraph() {
    SetActive(false);
    for (tap::IDSFilterComponent* f : m_filters)
        f->GraphDestroyed();
    for (IDSControlComponent* c : m_controls)
        c->GraphDestroyed();
}

void TFilterGraph::SetActive(bool active) {
    if (active == Active())
        return;
    if (!active) {
        notifyControls(kNoticeActivation, 0);
        destroyPipeline();
        m_loaded = false;
        m_state = TDeckState::Stopped;
        return;
    }
    tap::initialiseMedia();
    if (!createPipeline())
        return;
    applySettings();
    m_state = TDeckState::Stopped;
    notifyControls(kNoticeActivation, 1);
}

bool TFilterGraph::createPipeline() {
    m_pipeline = gst_element_factory_make("playbin", nullptr);
    if (m_pipeline == nullptr)
        return false;
    gst_object_ref_sink(m_pipeline);
    ++m_generation;
    m_streamed = false;
    GstElement* sink = makeAudioSink();
    g_object_set(m_pipeline, "flags", kPlayFlagAudio | kPlayFlagSoftVolume, nullptr);
    g_object_set(m_pipeline, "audio-sink", sink, nullptr);
    buildAudioFilter();
    m_busLink = new BusLink{{}, this, m_pipeline, sink};
    GstBus* bus = gst_element_get_bus(m_pipeline);
    gst_bus_set_sync_handler(bus, &TFilterGraph::busSync, m_busLink,
                             [](gpointer link) { delete static_cast<BusLink*>(link); });
    gst_object_unref(bus);
    return true;
}

void TFilterGraph::destroyPipeline() {
    {
        const std::lock_guard lock(m_busLink->lock);
        m_busLink->graph = nullptr;
    }
    m_busLink = nullptr;
    dropMessages(); // the link is cut: nothing of this pipeline's comes after them
    if (!m_streamed) {
        // Never left NULL: no thread to wait for.
        removeFilters();
        gst_object_unref(m_pipeline);
    } else {
        std::vector<std::unique_ptr<tap::ILeftFilter>> left;
        for (tap::IDSFilterComponent* f : m_filters) {
            GstElement* element = f->PlatformFilter();
            if (element != nullptr && GST_OBJECT_PARENT(element) == GST_OBJECT(m_filterBin))
                left.push_back(f->LeaveFilter());
        }
        giveUp(m_pipeline, std::move(left));
    }
    m_pipeline = m_filterBin = m_panorama = nullptr;
}

bool TFilterGraph::buildAudioFilter() {
    m_filterBin = gst_bin_new("tapchain");
    GstElement* convertIn = gst_element_factory_make("audioconvert", nullptr);
    GstElement* caps = gst_element_factory_make("capsfilter", nullptr);
    GstElement* convertOut = gst_element_factory_make("audioconvert", nullptr);
    m_panorama = gst_element_factory_make("audiopanorama", nullptr);
    if (!convertIn || !caps || !convertOut || !m_panorama) {
        GST_ERROR("missing audioconvert, capsfilter or audiopanorama");
        return false;
    }
    GstCaps* tapCaps = gst_caps_from_string(kTapCaps);
    g_object_set(caps, "caps", tapCaps, nullptr);
    gst_caps_unref(tapCaps);
    g_object_set(m_panorama, "method", 1 /* simple: attenuate one side */, nullptr);
    gst_bin_add_many(GST_BIN(m_filterBin), convertIn, caps, nullptr);
    GstElement* last = caps;
    gst_element_link(convertIn, caps);
    for (tap::IDSFilterComponent* f : m_filters) {
        GstElement* element = f->PlatformFilter();
        if (element == nullptr)
            continue;
        f->FilterListNotify(tap::kBeforeAdd);
        gst_element_set_name(element, f->ComponentName().toUtf8().constData());
        gst_bin_add(GST_BIN(m_filterBin), element);
        gst_element_link(last, element);
        last = element;
        f->FilterListNotify(tap::kAfterAdd);
    }
    gst_bin_add_many(GST_BIN(m_filterBin), convertOut, m_panorama, nullptr);
    gst_element_link_many(last, convertOut, m_panorama, nullptr);
    GstPad* sink = gst_element_get_static_pad(convertIn, "sink");
    GstPad* src = gst_element_get_static_pad(m_panorama, "src");
    gst_element_add_pad(m_filterBin, gst_ghost_pad_new("sink", sink));
    gst_element_add_pad(m_filterBin, gst_ghost_pad_new("src", src));
    gst_object_unref(sink);
    gst_object_unref(src);
    g_object_set(m_pipeline, "audio-filter", m_filterBin, nullptr);
    return true;
}

// Takes the filter components out of the stopped engine graph; they keep their elements.
void TFilterGraph::removeFilters() {
    for (tap::IDSFilterComponent* f : m_filters) {
        GstElement* element = f->PlatformFilter();
        if (element == nullptr || GST_OBJECT_PARENT(element) != GST_OBJECT(m_filterBin))
            continue;
        f->FilterListNotify(tap::kBeforeRemove);
        gst_bin_remove(GST_BIN(m_filterBin), element);
        f->FilterListNotify(tap::kAfterRemove);
    }
}

void TFilterGraph::InsertFilter(tap::IDSFilterComponent* filter) {
    if (std::find(m_filters.begin(), m_filters.end(), filter) != m_filters.end())
        return;
    const bool wasActive = Active();
    SetActive(false); // the chain is rebuilt with the new filter in it
    m_filters.push_back(filter);
    SetActive(wasActive);
}

void TFilterGraph::RemoveFilter(tap::IDSFilterComponent* filter) {
    const auto it = std::find(m_filters.begin(), m_filters.end(), filter);
    if (it == m_filters.end())
        return;
    const bool wasActive = Active();
    SetActive(false);
    m_filters.erase(std::find(m_filters.begin(), m_filters.end(), filter));
    SetActive(wasActive);
}

void TFilterGraph::InsertControl(IDSControlComponent* control) {
    if (std::find(m_controls.begin(), m_controls.end(), control) == m_controls.end())
        m_controls.push_back(control);
}

void TFilterGraph::RemoveControl(IDSControlComponent* control) {
    std::erase(m_controls, control);
}

void TFilterGraph::notifyControls(int notice, int param) {
    const auto controls = m_controls; // a handler may detach itself
    for (IDSControlComponent* c : controls)
        c->ControlNotify(notice, param);
}

// Back to an empty graph. A pipeline that has streamed is given up for a fresh one with the
// same filter components in it: stopping it here could wait for ever, and parts of a failed
// stream may still post errors into the next preroll.
void TFilterGraph::resetStream() {
    if (m_streamed) {
        destroyPipeline();
        createPipeline();
        applySettings();
    }
    {
        const std::lock_guard lock(m_errorLock);
        m_streamError.reset();
    }
    m_prerollSettled = false;
    m_errorReported = false;
    m_pausePending = false;
    m_loaded = false;
    m_state = TDeckState::Stopped;
}

base::TResult<> TFilterGraph::failRender(const QString& text, std::uint32_t code) {
    resetStream();
    return base::TResult<>::Failure(text, code);
}

// The first error the current stream posted, or the fallback text with E_FAIL.
base::TResult<> TFilterGraph::streamFailure(const QString& fallback) {
    std::optional<std::pair<QString, std::uint32_t>> error;
    {
        const std::lock_guard lock(m_errorLock);
        error = m_streamError;
    }
    m_errorReported = true; // the caller has it: its message raises no event
    return error ? base::TResult<>::Failure(error->first, error->second)
                 : base::TResult<>::Failure(fallback, kE_FAIL);
}

base::TResult<> TFilterGraph::RenderFile(const QString& path) {
    if (!Active())
        return notActive();
    notifyControls(kNoticeRender, 0);
    resetStream();
    if (!Active())
        return notActive();
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
    g_object_set(m_pipeline, "uri", uri.constData(), nullptr);
    m_streamed = true;
    GstStateChangeReturn ret = gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
    if (ret == GST_STATE_CHANGE_ASYNC)
        ret = awaitPreroll();
    if (!Active())
        return notActive();
    if (ret == GST_STATE_CHANGE_FAILURE) {
        const base::TResult<> failure =
            streamFailure(QStringLiteral("Internal data stream error."));
        return failRender(failure.Error().text, failure.Error().code);
    }
    if (ret == GST_STATE_CHANGE_ASYNC)
        return failRender(QStringLiteral("Timeout while prerolling."), kE_FAIL);
    gint audioStreams = 0;
    g_object_get(m_pipeline, "n-audio", &audioStreams, nullptr);
    if (audioStreams < 1)
        return failRender(QStringLiteral("No audio stream found."), kVFW_E_UNSUPPORTED_STREAM);
    m_loaded = true;
    applySettings();
    notifyControls(kNoticeRendered, 0);
    queueDrain(); // what the stream posted while it prerolled
    return {};
}

// Runs the UI thread's events (the other deck plays on, the window answers) until the
// preroll has finished or failed, or took too long. Meanwhile this graph's own messages stay
// on its bus, so that none of its events is raised inside RenderFile. An operation of the
// window that replaces the stream meanwhile (a clear, a close) ends the wait.
GstStateChangeReturn TFilterGraph::awaitPreroll() {
    const std::uint64_t generation = m_generation;
    if (QCoreApplication::instance() == nullptr)
        return gst_element_get_state(m_pipeline, nullptr, nullptr,
                                     GstClockTime{kPrerollLimitMs} * GST_MSECOND);
    m_prerolling = true;
    QElapsedTimer elapsed;
    elapsed.start();
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(kPrerollPollMs);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (m_prerollSettled.load() || elapsed.elapsed() >= kPrerollLimitMs ||
            generation != m_generation)
            loop.quit();
    });
    poll.start();
    if (!m_prerollSettled.load())
        loop.exec();
    m_prerolling = false;
    if (generation != m_generation || !Active())
        return GST_STATE_CHANGE_FAILURE;
    return gst_element_get_state(m_pipeline, nullptr, nullptr, 0);
}

base::TResult<> TFilterGraph::requestState(GstState state) {
    m_streamed = true;
    if (gst_element_set_state(m_pipeline, state) == GST_STATE_CHANGE_FAILURE)
        return streamFailure(QStringLiteral("State change failed."));
    return {};
}

base::TResult<> TFilterGraph::Play() {
    if (!Active())
        return notActive();
    notifyControls(kNoticePlay, 0);
    m_pausePending = false;
    if (m_loaded) {
        base::TResult<> result = requestState(GST_STATE_PLAYING);
        if (!result)
            return result;
    }
    m_state = TDeckState::Playing;
    return {};
}

base::TResult<> TFilterGraph::Pause() {
    if (!Active())
        return notActive();
    notifyControls(kNoticePause, 0);
    m_pausePending = true;
    m_state = TDeckState::Paused;
    if (!m_loaded) {
        postPauseDone();
        return {};
    }
    const GstStateChangeReturn ret = gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
    if (ret == GST_STATE_CHANGE_FAILURE) {
        m_pausePending = false;
        return streamFailure(QStringLiteral("State change failed."));
    }
    if (ret != GST_STATE_CHANGE_ASYNC) // else it completes with the pipeline's ASYNC_DONE
        postPauseDone();
    return {};
}

// The pause completed at once: say so through the bus, in order with everything else.
void TFilterGraph::postPauseDone() {
    gst_element_post_message(
        m_pipeline,
        gst_message_new_application(GST_OBJECT(m_pipeline), gst_structure_new_empty(kPauseDone)));
}

base::TResult<> TFilterGraph::Stop() {
    if (!Active())
        return notActive();
    notifyControls(kNoticeStop, 0);
    m_pausePending = false;
    // Stopped keeps the prerolled stream and its position, as a paused pipeline does.
    if (m_loaded) {
        base::TResult<> result = requestState(GST_STATE_PAUSED);
        if (!result)
            return result;
    }
    m_state = TDeckState::Stopped;
    return {};
}

void TFilterGraph::ClearGraph() {
    if (!Active())
        return;
    resetStream();
}

TDeckState TFilterGraph::State() const {
    return Active() ? m_state : TDeckState::Uninitialized;
}

void TFilterGraph::SetVolume(int volume) {
    m_volume = std::clamp(volume, 0, 10000);
    applySettings();
}

void TFilterGraph::SetBalance(int balance) {
    m_balance = std::clamp(balance, -10000, 10000);
    applySettings();
}

void TFilterGraph::SetRate(double rate) {
    m_rate = rate;
    applySettings();
}

void TFilterGraph::applySettings() {
    if (!Active())
        return;
    g_object_set(m_pipeline, "volume", HundredthsDbToGain(VolumeToHundredthsDb(m_volume)), nullptr);
    if (m_panorama != nullptr)
        g_object_set(m_panorama, "panorama", static_cast<float>(BalanceToPanorama(m_balance)),
                     nullptr);
    if (m_loaded && m_rate != 1.0) {
        gint64 position = 0;
        gst_element_query_position(m_pipeline, GST_FORMAT_TIME, &position);
        gst_element_seek(m_pipeline, m_rate, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH,
                         GST_SEEK_TYPE_SET, position, GST_SEEK_TYPE_NONE, -1);
    }
}

double TFilterGraph::EngineGain() const {
    gdouble gain = 0;
    if (Active())
        g_object_get(m_pipeline, "volume", &gain, nullptr);
    return gain;
}

double TFilterGraph::EnginePanorama() const {
    gfloat panorama = 0;
    if (m_panorama != nullptr)
        g_object_get(m_panorama, "panorama", &panorama, nullptr);
    return panorama;
}

std::uint32_t TFilterGraph::Duration() const {
    const std::optional<std::int64_t> d = StopPosition();
    return d ? static_cast<std::uint32_t>(*d / 10000) : 0;
}

std::optional<std::int64_t> TFilterGraph::CurrentPosition() const {
    gint64 ns = 0;
    if (!m_loaded || !gst_element_query_position(m_pipeline, GST_FORMAT_TIME, &ns))
        return std::nullopt;
    return ns / 100;
}

std::optional<std::int64_t> TFilterGraph::StopPosition() const {
    gint64 ns = 0;
    if (!m_loaded || !gst_element_query_duration(m_pipeline, GST_FORMAT_TIME, &ns))
        return std::nullopt;
    return ns / 100;
}

bool TFilterGraph::SetCurrentPosition(std::int64_t position) {
    if (!m_loaded)
        return false;
    return gst_element_seek(m_pipeline, m_rate, GST_FORMAT_TIME,
                            GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                            GST_SEEK_TYPE_SET, std::max<std::int64_t>(position, 0) * 100,
                            GST_SEEK_TYPE_NONE, -1);
}

void TFilterGraph::SeekToStart() {
    SetCurrentPosition(0);
}

base::TResult<> TFilterGraph::Seek(std::uint32_t ms) {
    if (!Active())
        return notActive();
    if (!m_loaded)
        return base::TResult<>::Failure(QStringLiteral("No title is loaded."), kE_UNEXPECTED);
    if (!SetCurrentPosition(std::int64_t{ms} * 10000))
        return base::TResult<>::Failure(QStringLiteral("The seek failed."), kE_FAIL);
    return {};
}

// Posting thread (streaming threads, or the UI thread itself). The message is queued here,
// before the UI thread is asked to drain: left on the bus, it would be queued only after this
// handler returns, and a drain running in between would miss it (the stream's last message,
// its EOS, for good). A pipeline given up reaches nothing.
GstBusSyncReply TFilterGraph::busSync(GstBus*, GstMessage* message, gpointer data) {
    auto* link = static_cast<BusLink*>(data);
    const std::lock_guard lock(link->lock);
    TFilterGraph* self = link->graph;
    if (self == nullptr)
        return GST_BUS_DROP;
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR:
        self->noteStreamError(message, link->audioSink);
        self->m_prerollSettled.store(true);
        break;
    case GST_MESSAGE_ASYNC_DONE:
        if (GST_MESSAGE_SRC(message) == GST_OBJECT(link->pipeline))
            self->m_prerollSettled.store(true);
        break;
    default:
        break;
    }
    {
        const std::lock_guard messages(self->m_messagesLock);
        self->m_messages.push_back(gst_message_ref(message));
    }
    self->queueDrain();
    return GST_BUS_DROP;
}

void TFilterGraph::queueDrain() {
    if (!m_drainQueued.exchange(true))
        QMetaObject::invokeMethod(this, &TFilterGraph::drainBus, Qt::QueuedConnection);
}

// UI thread, called by the event loop. A handler may pump the event loop or clear the graph,
// so the bus is looked up again for every message. What a handler throws stops here: it is
// logged and the next message is handled. While a render waits for its preroll the messages
// wait too; the render drains them when it is done.
void TFilterGraph::drainBus() noexcept {
    m_drainQueued.store(false);
    while (Active() && !m_prerolling) {
        GstMessage* message = takeMessage();
        if (message == nullptr)
            return;
        base::guarded("TFilterGraph event handler", [&] { onBusMessage(message); });
        gst_message_unref(message);
    }
}

GstMessage* TFilterGraph::takeMessage() {
    const std::lock_guard lock(m_messagesLock);
    if (m_messages.empty())
        return nullptr;
    GstMessage* message = m_messages.front();
    m_messages.pop_front();
    return message;
}

void TFilterGraph::dropMessages() {
    std::deque<GstMessage*> dropped;
    {
        const std::lock_guard lock(m_messagesLock);
        dropped.swap(m_messages);
    }
    for (GstMessage* message : dropped)
        gst_message_unref(message);
}

// Any thread: keeps the first error of the current stream, the one that says what failed.
void TFilterGraph::noteStreamError(GstMessage* message, GstElement* audioSink) {
    std::pair<QString, std::uint32_t> error = errorOf(message, audioSink);
    const std::lock_guard lock(m_errorLock);
    if (!m_streamError)
        m_streamError = std::move(error);
}

// UI thread: the one place where bus messages become the graph's events.
void TFilterGraph::onBusMessage(GstMessage* message) {
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS:
        raiseEvent(kEcComplete, 0, 0);
        break;
    case GST_MESSAGE_ERROR: {
        // Later errors follow from the first; a caller may have reported it already.
        if (std::exchange(m_errorReported, true))
            break;
        std::optional<std::pair<QString, std::uint32_t>> first;
        {
            const std::lock_guard lock(m_errorLock);
            first = m_streamError;
        }
        const std::pair<QString, std::uint32_t> error = first ? *first : errorOf(message, nullptr);
        m_eventError = base::TResult<>::Failure(error.first, error.second);
        raiseEvent(kEcErrorAbort, static_cast<int>(error.second), 0);
        m_eventError = {};
        break;
    }
    case GST_MESSAGE_ASYNC_DONE:
    case GST_MESSAGE_APPLICATION:
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_APPLICATION &&
            !gst_message_has_name(message, kPauseDone))
            break;
        if (m_pausePending) {
            m_pausePending = false;
            raiseEvent(kEcPaused, 0, 0);
        }
        break;
    case GST_MESSAGE_DURATION_CHANGED:
        raiseEvent(kEcLengthChanged, 0, 0);
        break;
    case GST_MESSAGE_NEW_CLOCK:
        raiseEvent(kEcClockChanged, 0, 0);
        break;
    default:
        break;
    }
}

void TFilterGraph::raiseEvent(int event, int param1, int param2) {
    const auto controls = m_controls;
    for (IDSControlComponent* c : controls)
        c->ControlEvent(event, param1, param2);
    if (OnDSEvent)
        OnDSEvent(this, event, param1, param2);
}

} // namespace player
