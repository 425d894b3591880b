#include "tap/DCDSPFilter.h"

#include "tap/DSAudioFilter.h"
#include "tap/Media.h"

namespace tap {

// What one element calls: forwarded to the component until cut. The lock is held for each
// call, so once Cut returns no call from that element is under way any more.
class TDCDSPFilter::Link final : public IDCDSPFilterCallBack {
public:
    explicit Link(TDCDSPFilter& owner)
        : m_owner(&owner) {}

    // UI thread
    void Cut() {
        const std::lock_guard lock(m_lock);
        m_owner = nullptr;
    }
    std::mutex& Lock() { return m_lock; }

    // streaming thread
    std::int32_t PCMData(void* Buffer, std::uint32_t Size, std::uint32_t& NewSize,
                         dsp::PDSStream Stream) override {
        NewSize = Size;
        const std::lock_guard lock(m_lock);
        return m_owner != nullptr ? m_owner->PCMData(Buffer, Size, NewSize, Stream) : kS_OK;
    }
    std::int32_t MediaTypeChanged(dsp::PDSStream Stream) override {
        const std::lock_guard lock(m_lock);
        return m_owner != nullptr ? m_owner->MediaTypeChanged(Stream) : kS_OK;
    }
    std::int32_t Flush() override {
        const std::lock_guard lock(m_lock);
        return m_owner != nullptr ? m_owner->Flush() : kS_OK;
    }
    void RunningChanged() override {
        const std::lock_guard lock(m_lock);
        if (m_owner != nullptr)
            m_owner->RunningChanged();
    }

private:
    std::mutex m_lock;
    TDCDSPFilter* m_owner;
};

// An element left in a graph given up: it keeps its link (cut) until it is freed.
class TDCDSPFilter::LeftTap final : public ILeftFilter {
public:
    LeftTap(GstElement* element, std::unique_ptr<Link> link)
        : m_element(element)
        , m_link(std::move(link)) {}
    ~LeftTap() override {
        if (m_element != nullptr)
            gst_object_unref(m_element);
    }
    LeftTap(const LeftTap&) = delete;
    LeftTap& operator=(const LeftTap&) = delete;

private:
    GstElement* m_element; // the component's reference, now ours
    std::unique_ptr<Link> m_link;
};

TDCDSPFilter::TDCDSPFilter(QObject* parent)
    : QObject(parent) {
    initialiseMedia();
    makeElement();
    m_timer.setInterval(m_visualInterval);
    connect(&m_timer, &QTimer::timeout, this, &TDCDSPFilter::VisualTick);
}

TDCDSPFilter::~TDCDSPFilter() {
    m_timer.stop();
    SetFilterGraph(nullptr);
    if (m_core != nullptr)
        m_core->SetCallback(nullptr);
    m_link->Cut();
    if (m_element != nullptr) {
        gst_element_set_state(m_element, GST_STATE_NULL);
        gst_object_unref(m_element);
    }
}

void TDCDSPFilter::makeElement() {
    m_link = std::make_unique<Link>(*this);
    m_element = gst_element_factory_make(kAudioFilterFactory, nullptr);
    m_core = nullptr;
    if (m_element != nullptr) {
        gst_object_ref_sink(m_element);
        m_core = AudioFilterCoreOf(m_element);
    }
}

std::unique_ptr<ILeftFilter> TDCDSPFilter::LeaveFilter() {
    m_link->Cut();
    const bool delayEnabled = DelayEnabled();
    const int delay = Delay();
    TPCMNotifyEvent handler;
    {
        const std::lock_guard lock(m_link->Lock());
        handler = std::move(m_onPCMData);
    }
    auto left = std::make_unique<LeftTap>(m_element, std::move(m_link));
    makeElement();
    SetOnPCMData(std::move(handler));
    if (m_core != nullptr) {
        m_core->SetDelayEnabled(delayEnabled);
        m_core->SetDelay(delay);
        m_core->SetVisualAfterDSP(m_visualAfterDSP);
    }
    updateVisualTimer(); // the fresh element does not run yet
    return left;
}

void TDCDSPFilter::SetVisualEnabled(bool v) {
    if (v == m_visualEnabled)
        return;
    m_visualEnabled = v;
    updateVisualTimer();
}

// UI thread
void TDCDSPFilter::updateVisualTimer() {
    const bool run = m_visualEnabled && m_core != nullptr && m_core->Running();
    if (run && !m_timer.isActive())
        m_timer.start();
    else if (!run)
        m_timer.stop();
}

// any thread: the UI thread follows the tap's state when it next runs its events
void TDCDSPFilter::RunningChanged() {
    QMetaObject::invokeMethod(this, &TDCDSPFilter::updateVisualTimer, Qt::QueuedConnection);
}

void TDCDSPFilter::SetVisualInterval(int ms) {
    if (ms == m_visualInterval)
        return;
    m_visualInterval = ms;
    m_timer.setInterval(ms);
}

void TDCDSPFilter::SetVisualAfterDSP(bool v) {
    if (v == m_visualAfterDSP)
        return;
    m_visualAfterDSP = v;
    if (m_core != nullptr)
        m_core->SetVisualAfterDSP(v);
}

bool TDCDSPFilter::DelayEnabled() const {
    return m_core != nullptr && m_core->GetDelayEnabled();
}

void TDCDSPFilter::SetDelayEnabled(bool v) {
    if (m_core != nullptr)
        m_core->SetDelayEnabled(v);
}

int TDCDSPFilter::Delay() const {
    return m_core != nullptr ? m_core->GetDelay() : 0;
}

void TDCDSPFilter::SetDelay(int ms) {
    if (m_core != nullptr)
        m_core->SetDelay(ms);
}

void TDCDSPFilter::SetFilterGraph(IDSFilterList* graph) {
    if (graph == m_graph)
        return;
    if (m_graph != nullptr)
        m_graph->RemoveFilter(this);
    m_graph = graph;
    if (m_graph != nullptr)
        m_graph->InsertFilter(this);
}

void TDCDSPFilter::SetOnPCMData(TPCMNotifyEvent handler) {
    const std::lock_guard lock(m_link->Lock());
    m_onPCMData = std::move(handler);
}

// UI thread
void TDCDSPFilter::FilterListNotify(int code) {
    if (m_core == nullptr)
        return;
    if (code == kAfterAdd) {
        m_core->SetCallback(m_link.get());
        m_core->SetVisualAfterDSP(m_visualAfterDSP);
    } else if (code == kBeforeRemove) {
        gst_element_set_state(m_element, GST_STATE_NULL);
    }
}

// UI thread, from the timer: what the handler throws must not unwind into the event loop.
void TDCDSPFilter::VisualTick() noexcept {
    if (m_core == nullptr || !OnVisualData)
        return;
    try {
        m_core->GetVisualData(
            CurrentStreamTime(m_element),
            [this](const void* buffer, std::uint32_t size, dsp::PDSStream stream) {
                OnVisualData(this, buffer, size, stream);
            });
    } catch (...) {
        GST_ERROR("%s: visual data handler failed", qPrintable(objectName()));
    }
}

// streaming thread, under the link's lock
std::int32_t TDCDSPFilter::PCMData(void* Buffer, std::uint32_t Size, std::uint32_t& NewSize,
                                   dsp::PDSStream Stream) {
    NewSize = Size;
    if (!m_dspEnabled.load(std::memory_order_relaxed))
        return kS_OK;
    if (!m_onPCMData)
        return kS_OK;
    // A failing handler must not unwind into the streaming thread's C frames.
    try {
        m_onPCMData(this, Buffer, Size, NewSize, Stream);
    } catch (...) {
        NewSize = Size;
    }
    return kS_OK;
}

// Streaming thread, or the thread that seeks (the UI thread's handlers): neither may be
// unwound by the handler.
std::int32_t TDCDSPFilter::MediaTypeChanged(dsp::PDSStream Stream) {
    try {
        if (OnMediaTypeChanged)
            OnMediaTypeChanged(this, Stream);
    } catch (...) {
        GST_ERROR("%s: media type handler failed", qPrintable(objectName()));
    }
    return kS_OK;
}

std::int32_t TDCDSPFilter::Flush() {
    try {
        if (OnFlush)
            OnFlush(this);
    } catch (...) {
        GST_ERROR("%s: flush handler failed", qPrintable(objectName()));
    }
    return kS_OK;
}

} // namespace tap
