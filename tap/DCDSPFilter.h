#pragma once

#include "dsp/dspTypes.h"
#include "tap/AudioFilterCore.h"
#include "tap/FilterComponent.h"

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace tap {

using TPCMNotifyEvent = std::function<void(QObject* Sender, void* Buffer, std::uint32_t Size,
                                           std::uint32_t& NewSize, dsp::PDSStream Stream)>;
using TVisualNotifyEvent = std::function<void(QObject* Sender, const void* Buffer,
                                              std::uint32_t Size, dsp::PDSStream Stream)>;
using TMediaTypeNotifyEvent = std::function<void(QObject* Sender, dsp::PDSStream Stream)>;
using TNotifyEvent = std::function<void(QObject* Sender)>;

// The component half of a deck's PCM tap. Owns the tap element, exposes its settings, raises
// its events, and every VisualInterval ms hands the block being heard to OnVisualData.
// The visual timer runs only while VisualEnabled is set and the tap runs (its deck plays): a
// stopped or paused tap has nothing to deliver, and an idle player should cost nothing.
//
// Threads: properties, the filter-graph binding and OnVisualData belong to the UI thread.
// OnPCMData runs on the streaming thread under the lock of the link between the element and
// the component (its setter takes that lock too). OnMediaTypeChanged and OnFlush may run on
// the streaming thread or on the thread that seeks; assign them before the graph becomes
// active. Once LeaveFilter has cut an element's link, none of them runs for that element.
class TDCDSPFilter : public QObject, public IDSFilterComponent {
    Q_OBJECT
    Q_PROPERTY(bool VisualEnabled READ VisualEnabled WRITE SetVisualEnabled)
    Q_PROPERTY(int VisualInterval READ VisualInterval WRITE SetVisualInterval)
    Q_PROPERTY(bool VisualAfterDSP READ VisualAfterDSP WRITE SetVisualAfterDSP)
    Q_PROPERTY(bool DSPEnabled READ DSPEnabled WRITE SetDSPEnabled)
    Q_PROPERTY(bool DelayEnabled READ DelayEnabled WRITE SetDelayEnabled)
    Q_PROPERTY(int Delay READ Delay WRITE SetDelay)

public:
    explicit TDCDSPFilter(QObject* parent = nullptr);
    ~TDCDSPFilter() override;
    TDCDSPFilter(const TDCDSPFilter&) = delete;
    TDCDSPFilter& operator=(const TDCDSPFilter&) = delete;

    bool VisualEnabled() const { return m_visualEnabled; }
    void SetVisualEnabled(bool v);
    int VisualInterval() const { return m_visualInterval; }
    void SetVisualInterval(int ms);
    bool VisualAfterDSP() const { return m_visualAfterDSP; }
    void SetVisualAfterDSP(bool v);
    bool DSPEnabled() const { return m_dspEnabled.load(); }
    void SetDSPEnabled(bool v) { m_dspEnabled.store(v); }
    bool DelayEnabled() const;
    void SetDelayEnabled(bool v);
    int Delay() const;
    void SetDelay(int ms);

    IDSFilterList* FilterGraph() const { return m_graph; }
    void SetFilterGraph(IDSFilterList* graph);

    void SetOnPCMData(TPCMNotifyEvent handler);
    TVisualNotifyEvent OnVisualData;
    TMediaTypeNotifyEvent OnMediaTypeChanged;
    TNotifyEvent OnFlush;

    // The tap's core, for the visual read and for tests.
    AudioFilterCore* Core() const { return m_core; }

    // IDSFilterComponent (UI thread)
    GstElement* PlatformFilter() override { return m_element; }
    QString ComponentName() const override { return objectName(); }
    void FilterListNotify(int code) override;
    void GraphDestroyed() override { m_graph = nullptr; }
    std::unique_ptr<ILeftFilter> LeaveFilter() override;

    // One visual tick, as the timer runs it; what OnVisualData throws is caught and logged.
    void VisualTick() noexcept;
    bool VisualTimerActive() const { return m_timer.isActive(); }

private:
    class Link;
    class LeftTap;

    // What the element calls, through its link.
    std::int32_t PCMData(void* Buffer, std::uint32_t Size, std::uint32_t& NewSize,
                         dsp::PDSStream Stream);
    std::int32_t MediaTypeChanged(dsp::PDSStream Stream);
    std::int32_t Flush();
    void RunningChanged();
    void updateVisualTimer(); // UI thread
    void makeElement();

    GstElement* m_element = nullptr; // owned reference
    AudioFilterCore* m_core = nullptr;
    std::unique_ptr<Link> m_link; // the current element's
    IDSFilterList* m_graph = nullptr;
    QTimer m_timer;
    TPCMNotifyEvent m_onPCMData; // guarded by the link's lock
    bool m_visualEnabled = false;
    int m_visualInterval = 40;
    bool m_visualAfterDSP = false;
    std::atomic<bool> m_dspEnabled{false};
};

} // namespace tap
