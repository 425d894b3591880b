#pragma once
// Where the playlist panel stands as it slides over the file list. The panel's top edge
// is 1 when shown and above minus its height when hidden; each tick of the up (`Monte`)
// or down (`descendre`) timer moves it 155 pixels. Starting from 1 every position is
// 1 - 155k, so sliding down always ends exactly at the shown position. The owner runs
// the two timers as Running() says. UI thread only.

namespace library {

class TPlaylistSlide {
public:
    static constexpr int kShownTop = 1;
    static constexpr int kStep = 155;
    static constexpr int kIntervalMs = 100;

    enum class TMotion { None, Up, Down };

    // Placed hidden for the height.
    explicit TPlaylistSlide(int height = 0);

    int Top() const { return m_top; }
    int Height() const { return m_height; }
    TMotion Motion() const { return m_motion; }
    bool MonteRunning() const { return m_motion == TMotion::Up; }
    bool DescendreRunning() const { return m_motion == TMotion::Down; }

    bool Shown() const { return m_top == kShownTop; }
    bool Hidden() const { return m_top < -m_height; }

    // A new height; a panel at rest out of sight is moved up until it is hidden again.
    void SetHeight(int height);
    // From the shown position, up in steps until hidden, without timer (start-up).
    void PlaceHidden();

    // The show/hide button: reverses a slide under way, otherwise shows a hidden panel or
    // hides a shown one.
    void Toggle();
    void StartUp() { m_motion = TMotion::Up; }
    void StartDown() { m_motion = TMotion::Down; }
    void Stop() { m_motion = TMotion::None; }

    // One tick of each timer.
    void MonteTick();
    void DescendreTick();

private:
    int m_top = kShownTop;
    int m_height = 0;
    TMotion m_motion = TMotion::None;
};

} // namespace library
