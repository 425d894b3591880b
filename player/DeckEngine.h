#pragma once

#include "dsp/dspCompressor.h"
#include "dsp/dspEqualizer.h"
#include "player/DeckPort.h"
#include "player/FilterGraph.h"
#include "tap/DCDSPFilter.h"

#include <QString>
#include <atomic>
#include <cstdint>

namespace player {

// One deck's audio engine, written once and instantiated per deck: the playback graph
// (Piste1), its tap (Piste1Filter) and what the tap runs, the title's gain, the compressor,
// then the equaliser. Widget-free: the deck's position slider is a widget its window binds to
// Graph().
//
// Threads: the deck interface and the accessors belong to the UI thread. The tap's handlers
// below run on the streaming thread (FilterPCMData) or on whichever thread flushes the stream;
// the engine wires them itself, so no window is on the streaming path.
class TDeckEngine final : public IDeck {
public:
    // name "Piste1" names the graph, and its tap "Piste1Filter".
    explicit TDeckEngine(const QString& name);
    ~TDeckEngine() override;
    TDeckEngine(const TDeckEngine&) = delete;
    TDeckEngine& operator=(const TDeckEngine&) = delete;

    // IDeck
    bool Active() const override { return m_graph.Active(); }
    void SetActive(bool active) override { m_graph.SetActive(active); }
    base::TResult<> RenderFile(const QString& path) override;
    base::TResult<> Play() override { return m_graph.Play(); }
    base::TResult<> Pause() override { return m_graph.Pause(); }
    base::TResult<> Stop() override { return m_graph.Stop(); }
    void SeekToStart() override { m_graph.SeekToStart(); }
    base::TResult<> Seek(std::uint32_t ms) override { return m_graph.Seek(ms); }
    void ClearGraph() override { m_graph.ClearGraph(); }
    int Volume() const override { return m_graph.Volume(); }
    void SetVolume(int volume) override { m_graph.SetVolume(volume); }
    int Balance() const override { return m_graph.Balance(); }
    void SetBalance(int balance) override { m_graph.SetBalance(balance); }
    double TitleGain() const override { return m_titleGainDb; }
    void SetTitleGain(double decibels) override;
    TDeckState State() const override { return m_graph.State(); }
    std::uint32_t Duration() const override { return m_graph.Duration(); }
    std::uint32_t Position() const override;
    void SetEventHandler(EventHandler handler) override { m_onEvent = std::move(handler); }

    // For the deck's other clients. The position slider binds to the graph; the visual panel
    // reads the tap's visual data (OnVisualData, VisualInterval, VisualEnabled); the settings
    // dialogs set the processors. The graph's OnDSEvent and the tap's PCM, flush and
    // media-type handlers belong to the engine.
    TFilterGraph& Graph() { return m_graph; }
    tap::TDCDSPFilter& Filter() { return m_filter; }
    dsp::TDCCompressor& Compressor() { return m_compressor; }
    dsp::TDCEqualizer& Equalizer() { return m_equalizer; }

    // The tap's handlers. PCM data (streaming thread): the title's gain, the compressor, then
    // the equaliser, in place and at the same length.
    void FilterPCMData(void* Buffer, std::uint32_t Size, std::uint32_t& NewSize,
                       dsp::PDSStream Stream);
    void FilterFlush() noexcept { m_equalizer.Flush(); }
    void FilterMediaTypeChanged() noexcept { FilterFlush(); }

private:
    void DSEvent(int event); // UI thread: the graph's events as the deck's

    // The graph is last to be made and first to go: it stops the streaming thread before the
    // processors the tap runs are destroyed.
    // The title's gain as a linear factor: written on the UI thread, read once per block on
    // the streaming thread, with no lock.
    std::atomic<float> m_titleGain{1.0f};
    static_assert(std::atomic<float>::is_always_lock_free);
    double m_titleGainDb = 0.0; // UI thread
    dsp::TDCCompressor m_compressor;
    dsp::TDCEqualizer m_equalizer;
    tap::TDCDSPFilter m_filter;
    TFilterGraph m_graph;
    EventHandler m_onEvent;
};

} // namespace player
