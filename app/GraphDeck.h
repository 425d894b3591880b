/*
 * Adapts a TFilterGraph to the IDeck interface. The deck holds the graph by reference and passes
 * most calls straight through to it, while rendering, the transport commands and the position are
 * declared here with their own definitions. The handler given through SetEventHandler is kept in
 * m_handler.
 */
#pragma once

#include "app/DeckPort.h"
#include "app/FilterGraph.h"

namespace app {

// A playback graph as the deck controller and the sequencer see it: failures become results,
// the graph's event codes become deck events. UI thread only.
class TGraphDeck final : public IDeck {
public:
    explicit TGraphDeck(TFilterGraph& graph);
    ~TGraphDeck() override;
    TGraphDeck(const TGraphDeck&) = delete;
    TGraphDeck& operator=(const TGraphDeck&) = delete;

    bool Active() const override { return m_graph.Active(); }
    void SetActive(bool active) override { m_graph.SetActive(active); }
    TGraphResult RenderFile(const QString& path) override;
    TGraphResult Play() override;
    TGraphResult Pause() override;
    TGraphResult Stop() override;
    void SeekToStart() override { m_graph.SeekToStart(); }
    void ClearGraph() override { m_graph.ClearGraph(); }
    int Volume() const override { return m_graph.Volume(); }
    void SetVolume(int volume) override { m_graph.SetVolume(volume); }
    int Balance() const override { return m_graph.Balance(); }
    void SetBalance(int balance) override { m_graph.SetBalance(balance); }
    // The cast reads the graph's state value as a TDeckState, so the two enumerations must keep
    // matching values.
    TDeckState State() const override { return static_cast<TDeckState>(m_graph.State()); }
    std::uint32_t Duration() const override { return m_graph.Duration(); }
    std::uint32_t Position() const override;
    void SetEventHandler(EventHandler handler) override { m_handler = std::move(handler); }

private:
    // Not owned: the graph must outlive the deck. Copying is deleted, so one deck stays bound to
    // one graph.
    TFilterGraph& m_graph;
    EventHandler m_handler;
};

} // namespace app
