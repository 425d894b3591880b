/*
 * Adapts a filter graph to the IDeck interface. Operations run through attempt, which turns a
 * false result into a not-active failure and a thrown graph error into a failure carrying its text
 * and code. The graph's event callback is translated into deck events for the single installed
 * handler.
 */
#include "app/GraphDeck.h"

#include <QDebug>

namespace app {
namespace {

TGraphResult notActive() {
    return TGraphResult::Failure(QStringLiteral("The graph is not active."), kE_UNEXPECTED);
}

template <typename Operation>
TGraphResult attempt(Operation operation) {
    try {
        // Play returning false, for example, gives "The graph is not active." with kE_UNEXPECTED.
        return operation() ? TGraphResult() : notActive();
    } catch (const TFilterGraphError& error) {
        return TGraphResult::Failure(QString::fromStdString(error.what()), error.Code());
    }
}

} // namespace

TGraphDeck::TGraphDeck(TFilterGraph& graph)
    : m_graph(graph) {
    // The callback captures this, which is why the destructor clears OnDSEvent.
    m_graph.OnDSEvent = [this](QObject*, int event, int param1, int) {
        if (!m_handler)
            return;
        TGraphResult error;
        switch (event) {
        case kEcComplete:
            break;
        case kEcErrorAbort:
            error = TGraphResult::Failure(QStringLiteral("The engine stopped on an error."),
                                          static_cast<std::uint32_t>(param1));
            break;
        case kEcPaused:
            break;
        default:
            // Any other engine event is dropped. Complete, error abort and paused are cast
            // straight to TDeckEvent, whose values are the engine codes.
            return;
        }
        // No exception may cross the event loop.
        try {
            m_handler(static_cast<TDeckEvent>(event), error);
        } catch (const std::exception& e) {
            qWarning("deck event handler failed: %s", e.what());
        }
    };
}

TGraphDeck::~TGraphDeck() {
    m_graph.OnDSEvent = nullptr;
}

TGraphResult TGraphDeck::RenderFile(const QString& path) {
    // RenderFile reports success as 0; any other return counts as not active.
    return attempt([&] { return m_graph.RenderFile(path) == 0; });
}

TGraphResult TGraphDeck::Play() {
    return attempt([&] { return m_graph.Play(); });
}

TGraphResult TGraphDeck::Pause() {
    return attempt([&] {
        // The graph's Pause result is not used, so success is judged by the graph still being
        // active afterwards.
        m_graph.Pause();
        return m_graph.Active();
    });
}

TGraphResult TGraphDeck::Stop() {
    return attempt([&] { return m_graph.Stop(); });
}

std::uint32_t TGraphDeck::Position() const {
    const std::optional<std::int64_t> position = m_graph.CurrentPosition();
    // Graph positions divided by 10000 give milliseconds; an unknown position reads 0.
    return position ? static_cast<std::uint32_t>(*position / 10000) : 0;
}

} // namespace app
