/*
 * Keeps a deck's position slider in step with its filter graph. It registers with the graph as a
 * control, and starts and stops its timer on the graph's play, pause, stop and activation notices.
 * On each tick it rescales the slider to the stream in interval units. A left-button press freezes
 * those updates, and the release seeks the graph to the slider's position.
 */
#include "app/DSTrackBar.h"

#include "base/Guarded.h"

#include <QMouseEvent>

namespace app {

TDSTrackBar::TDSTrackBar(QWidget* parent)
    : QSlider(Qt::Horizontal, parent) {
    // This range and value stand only until the first tick replaces them with 0, the duration and
    // the position.
    setRange(5000, 10000);
    setPageStep(500);
    setValue(5000);
    m_timer.setInterval(static_cast<int>(m_interval));
    connect(&m_timer, &QTimer::timeout, this, &TDSTrackBar::Tick);
}

TDSTrackBar::~TDSTrackBar() {
    // Removes this control from the graph before the slider is destroyed.
    SetFilterGraph(nullptr);
}

void TDSTrackBar::SetFilterGraph(player::TFilterGraph* graph) {
    if (graph == m_graph)
        return;
    if (m_graph != nullptr)
        m_graph->RemoveControl(this);
    m_graph = graph;
    // The bound flag starts from the graph's current activation, and activation notices update it
    // afterwards. The timer stays stopped until the next play notice.
    m_bound = graph != nullptr && graph->Active();
    m_timer.stop();
    if (m_graph != nullptr)
        m_graph->InsertControl(this);
}

// The graph is already going away, so the pointer is dropped without calling RemoveControl.
void TDSTrackBar::GraphDestroyed() {
    m_timer.stop();
    m_graph = nullptr;
    m_bound = false;
}

void TDSTrackBar::SetTimerInterval(std::uint32_t ms) {
    // Zero is raised to 1 so that Tick's divisions by the interval never divide by zero.
    m_interval = ms == 0 ? 1 : ms;
    m_timer.setInterval(static_cast<int>(m_interval));
}

void TDSTrackBar::ControlNotify(int notice, int param) {
    switch (notice) {
    case player::kNoticePlay:
        // A play notice on a disabled slider does not start ticking.
        if (isEnabled())
            m_timer.start();
        break;
    case player::kNoticePause:
    case player::kNoticeStop:
        m_timer.stop();
        break;
    case player::kNoticeActivation:
        m_bound = param != 0;
        if (!m_bound)
            m_timer.stop();
        break;
    default:
        break;
    }
}

void TDSTrackBar::Tick() noexcept {
    if (m_holding || !m_bound || m_graph == nullptr)
        return;
    // Graph positions divided by 10000 give the milliseconds OnTimer receives, and an unknown
    // position counts as 0. With interval 1000, a duration of 185000 ms gives Max 185 and a
    // position of 62500 ms gives value 62.
    const auto duration = static_cast<std::uint32_t>(m_graph->StopPosition().value_or(0) / 10000);
    const auto position =
        static_cast<std::uint32_t>(m_graph->CurrentPosition().value_or(0) / 10000);
    setMinimum(0);
    setMaximum(static_cast<int>(duration / m_interval));
    setValue(static_cast<int>(position / m_interval));
    if (OnTimer)
        base::guarded("TDSTrackBar::OnTimer", [&] { OnTimer(this, position, duration); });
}

void TDSTrackBar::SeekToSlider() {
    // A stream shorter than one interval has Max 0: there is nothing to seek to.
    if (!m_bound || m_graph == nullptr || maximum() <= 0)
        return;
    const std::optional<std::int64_t> stop = m_graph->StopPosition();
    if (!stop)
        return;
    // Scales the slider value back to graph units: with a stop of 1850000000, value 62 and Max
    // 185, the seek goes to 620000000.
    m_graph->SetCurrentPosition(*stop * value() / maximum());
}

void TDSTrackBar::mousePressEvent(QMouseEvent* event) {
    // Only the left button stops the slider following the graph; other buttons pass straight to
    // QSlider.
    if (event->button() == Qt::LeftButton)
        m_holding = true;
    QSlider::mousePressEvent(event);
}

void TDSTrackBar::mouseReleaseEvent(QMouseEvent* event) {
    QSlider::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    // The seek runs while holding is still set, and clearing it afterwards lets the ticks follow
    // the graph again.
    SeekToSlider();
    m_holding = false;
}

} // namespace app
