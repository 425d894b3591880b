#pragma once

#include "player/GraphResult.h"
#include "tap/FilterComponent.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <gst/gst.h>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace player {

// Engine event codes raised through OnDSEvent.
enum DSEventCode : int {
    kEcComplete = 1,       // end of stream
    kEcErrorAbort = 3,     // the engine stopped on an error; Param1 is the result code
    kEcClockChanged = 13,  // the pipeline chose a new clock
    kEcPaused = 14,        // a pause request has completed
    kEcLengthChanged = 30, // the duration changed
};

// Notices a graph sends its control components (the position slider).
enum ControlNotice : int {
    kNoticePlay = 0,
    kNoticePause = 1,
    kNoticeStop = 2,
    kNoticeRender = 3,
    kNoticeRendered = 4,
    kNoticeActivation = 7, // parameter 1 after activation, 0 before deactivation
};

// Result codes reported with engine failures.
constexpr std::uint32_t kE_UNEXPECTED = 0x8000FFFFu;
constexpr std::uint32_t kE_FAIL = 0x80004005u;
constexpr std::uint32_t kFileNotFound = 0x80070002u;
constexpr std::uint32_t kVFW_E_INVALID_FILE_FORMAT = 0x8004022Fu;
constexpr std::uint32_t kVFW_E_UNSUPPORTED_STREAM = 0x80040265u;

// Volume v (clamped to 0..10000) as the engine receives it: v - 10000 hundredths of a dB.
int VolumeToHundredthsDb(int volume);
// Linear gain of an attenuation in hundredths of a dB; -10000 and below is silence.
double HundredthsDbToGain(int hundredths);
// Stereo panorama (-1 left .. 1 right) that attenuates one side by |balance| hundredths of
// a dB: a negative balance attenuates the right side, a positive one the left.
double BalanceToPanorama(int balance);

// Told about a graph's state changes and events (UI thread).
class IDSControlComponent {
public:
    virtual ~IDSControlComponent() = default;
    virtual void ControlNotify(int notice, int param) = 0;
    virtual void ControlEvent(int event, int param1, int param2) = 0;
    virtual void GraphDestroyed() = 0;
};

// One deck's playback graph over a GStreamer playbin whose audio path runs through the
// attached filter components (the tap):
//   decoder ! audioconvert ! capsfilter(PCM the tap takes) ! <filters> ! audioconvert
//           ! audiopanorama (balance) ! playbin's volume ! sink from TUVAL_AUDIO_SINK
// All operations belong to the UI thread and report failures as results, never by throwing.
// Bus messages reach the UI thread in one place (onBusMessage).
//
// The UI thread never waits for a streaming thread. A stream is never stopped in place: a
// pipeline that has streamed is given up (its bus and its filters cut from the graph) and
// stopped on a thread of its own, while a fresh pipeline takes its place; a streaming thread
// that never returns (a read on a dead network share) holds only that thread, which nothing
// joins, not even at quit. Messages of a pipeline given up never arrive. A render waits for
// the preroll in a nested event loop, at most kPrerollLimitMs.
//
// A stream's first error says what failed: an output failure (the sink or its device) is
// reported with the code kAudioDeviceLost, anything else is the title's. Only that first
// error is raised as an event, and none when the operation that met it (RenderFile, Play,
// Pause, Stop) has already reported it.
class TFilterGraph : public QObject, public tap::IDSFilterList {
    Q_OBJECT

public:
    using TOnDSEvent = std::function<void(QObject* Sender, int Event, int Param1, int Param2)>;

    explicit TFilterGraph(QObject* parent = nullptr);
    ~TFilterGraph() override;
    TFilterGraph(const TFilterGraph&) = delete;
    TFilterGraph& operator=(const TFilterGraph&) = delete;

    bool Active() const { return m_pipeline != nullptr; }
    void SetActive(bool active);

    static constexpr int kPrerollLimitMs = 5000;

    // Builds the chain for the file and prerolls it, letting the UI thread's events run
    // meanwhile; a preroll longer than kPrerollLimitMs fails. Each operation fails with the
    // engine's text and code, or with kE_UNEXPECTED when the graph is not active.
    base::TResult<> RenderFile(const QString& path);
    base::TResult<> Play();
    base::TResult<> Pause(); // kEcPaused follows once the pause has completed
    base::TResult<> Stop();
    void ClearGraph();
    TDeckState State() const;

    int Volume() const { return m_volume; }
    void SetVolume(int volume);
    int Balance() const { return m_balance; }
    void SetBalance(int balance);
    double Rate() const { return m_rate; }
    void SetRate(double rate);
    bool LinearVolume() const { return false; }

    std::uint32_t Duration() const; // ms; 0 when not active
    void SeekToStart();
    // To the position in ms; fails when no title is loaded or the engine refuses.
    base::TResult<> Seek(std::uint32_t ms);

    // The seeking interface, in 100-ns units.
    std::optional<std::int64_t> CurrentPosition() const;
    std::optional<std::int64_t> StopPosition() const;
    bool SetCurrentPosition(std::int64_t position);

    // tap::IDSFilterList
    void InsertFilter(tap::IDSFilterComponent* filter) override;
    void RemoveFilter(tap::IDSFilterComponent* filter) override;
    void InsertControl(IDSControlComponent* control);
    void RemoveControl(IDSControlComponent* control);

    // The linear gain and panorama the engine was last given.
    double EngineGain() const;
    double EnginePanorama() const;

    // The engine's failure while kEcErrorAbort is being raised (UI thread).
    const base::TResult<>& EventError() const { return m_eventError; }

    // Raised on the UI thread from the bus drain, which catches what a handler throws.
    TOnDSEvent OnDSEvent;

private:
    struct BusLink;

    static GstBusSyncReply busSync(GstBus* bus, GstMessage* message, gpointer link);
    void drainBus() noexcept;               // UI thread
    void queueDrain();                      // any thread
    GstMessage* takeMessage();              // UI thread: the oldest one queued, or none
    void dropMessages();                    // UI thread
    void onBusMessage(GstMessage* message); // UI thread
    void raiseEvent(int event, int param1, int param2);
    void notifyControls(int notice, int param);
    void noteStreamError(GstMessage* message, GstElement* audioSink); // any thread

    bool buildAudioFilter();
    void removeFilters();
    bool createPipeline();
    void destroyPipeline();
    void resetStream();
    GstStateChangeReturn awaitPreroll();
    void applySettings();
    void postPauseDone();
    base::TResult<> requestState(GstState state);
    base::TResult<> failRender(const QString& text, std::uint32_t code);
    base::TResult<> streamFailure(const QString& fallback);

    GstElement* m_pipeline = nullptr; // owned; playbin
    GstElement* m_filterBin = nullptr;
    GstElement* m_panorama = nullptr;
    BusLink* m_busLink = nullptr; // owned by the pipeline's bus
    std::vector<tap::IDSFilterComponent*> m_filters;
    std::vector<IDSControlComponent*> m_controls;
    std::atomic<bool> m_drainQueued{false};
    std::atomic<bool> m_prerollSettled{false}; // set by the posting threads
    bool m_prerolling = false;
    bool m_streamed = false;        // the pipeline has left NULL: only given up from now on
    std::uint64_t m_generation = 0; // pipelines made so far
    bool m_errorReported = false;   // the stream's first error has reached a caller
    TDeckState m_state = TDeckState::Stopped;
    bool m_loaded = false;
    bool m_pausePending = false;
    int m_volume = 10000;
    int m_balance = 0;
    double m_rate = 1.0;

    std::mutex m_messagesLock;          // the bus's posting threads against the UI thread
    std::deque<GstMessage*> m_messages; // the current pipeline's, in order; one reference each
    std::mutex m_errorLock;             // the bus's posting threads against the UI thread
    std::optional<std::pair<QString, std::uint32_t>> m_streamError; // the first one
    base::TResult<> m_eventError;
};

} // namespace player
