/*
 * Wires one deck's playback graph to its tap and runs the deck's sound processing. The constructor
 * names both objects, sets the tap's visual and DSP options, and routes the tap's PCM, flush and
 * media-type callbacks and the graph's events into the engine before it attaches the tap to the
 * graph. Each PCM block gets the title gain, the compressor, then the equaliser. Graph events
 * become deck events for the handler given to SetEventHandler.
 */
#include "player/DeckEngine.h"

#include "dsp/dspGain.h"

namespace player {

TDeckEngine::TDeckEngine(const QString& name) {
    m_graph.setObjectName(name);
    m_filter.setObjectName(name + QStringLiteral("Filter"));
    // Form values of both decks' taps.
    m_filter.SetVisualInterval(45);
    m_filter.SetVisualAfterDSP(false);
    m_filter.SetDSPEnabled(true);
    m_filter.SetVisualEnabled(true);
    m_filter.SetOnPCMData(
        [this](QObject*, void* buffer, std::uint32_t size, std::uint32_t& newSize,
               dsp::PDSStream stream) { FilterPCMData(buffer, size, newSize, stream); });
    m_filter.OnFlush = [this](QObject*) {
        FilterFlush();
    };
    m_filter.OnMediaTypeChanged = [this](QObject*, dsp::PDSStream) {
        FilterMediaTypeChanged();
    };
    m_graph.OnDSEvent = [this](QObject*, int event, int, int) {
        DSEvent(event);
    };
    m_filter.SetFilterGraph(&m_graph);
}

TDeckEngine::~TDeckEngine() {
    // The pipeline is torn down while the tap is still attached; only then is the tap detached.
    m_graph.SetActive(false);
    m_filter.SetFilterGraph(nullptr);
}

base::TResult<> TDeckEngine::RenderFile(const QString& path) {
    // Each new title starts at 0 dB, a factor of 1.0.
    SetTitleGain(0.0);
    return m_graph.RenderFile(path);
}

void TDeckEngine::SetTitleGain(double decibels) {
    m_titleGainDb = decibels;
    m_titleGain.store(static_cast<float>(dsp::DecibelsToGain(decibels)), std::memory_order_relaxed);
}

std::uint32_t TDeckEngine::Position() const {
    // CurrentPosition counts 100 ns units, so 25,000,000 gives 2500 ms. Nothing loaded gives 0.
    return static_cast<std::uint32_t>(m_graph.CurrentPosition().value_or(0) / 10000);
}

// streaming thread
void TDeckEngine::FilterPCMData(void* Buffer, std::uint32_t Size, std::uint32_t& NewSize,
                                dsp::PDSStream Stream) {
    // All three stages work in place, so the length never changes.
    NewSize = Size;
    dsp::ApplyGain(Buffer, NewSize, *Stream, m_titleGain.load(std::memory_order_relaxed));
    m_compressor.Process(Buffer, NewSize, *Stream);
    m_equalizer.Process(Buffer, NewSize, *Stream);
}

void TDeckEngine::DSEvent(int event) {
    if (!m_onEvent)
        return;
    switch (event) {
    // Only these three codes reach the handler; other codes, such as a length change, are dropped.
    case kEcComplete:
        m_onEvent(TDeckEvent::Ended, {});
        break;
    case kEcErrorAbort:
        m_onEvent(TDeckEvent::Error, m_graph.EventError());
        break;
    case kEcPaused:
        m_onEvent(TDeckEvent::PauseCompleted, {});
        break;
    default:
        break;
    }
}

} // namespace player
