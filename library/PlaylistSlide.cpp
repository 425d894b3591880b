#include "library/PlaylistSlide.h"

#include <algorithm>

namespace library {

TPlaylistSlide::TPlaylistSlide(int height)
    : m_height(std::max(height, 0)) {
    PlaceHidden();
}

void TPlaylistSlide::SetHeight(int height) {
    m_height = std::max(height, 0);
    if (m_motion == TMotion::None && m_top < kShownTop)
        while (!Hidden())
            m_top -= kStep;
}

void TPlaylistSlide::PlaceHidden() {
    m_motion = TMotion::None;
    m_top = kShownTop;
    while (!Hidden())
        m_top -= kStep;
}

void TPlaylistSlide::Toggle() {
    if (Hidden()) {
        m_motion = TMotion::Down;
    } else if (Shown()) {
        m_motion = TMotion::Up;
    } else {
        // Between the two: reverse the slide, or bring a stranded panel into view.
        m_motion = m_motion == TMotion::Down ? TMotion::Up : TMotion::Down;
    }
}

void TPlaylistSlide::MonteTick() {
    if (Hidden()) {
        m_motion = TMotion::None;
        return;
    }
    m_top -= kStep;
    m_motion = m_top >= -m_height ? TMotion::Up : TMotion::None;
}

void TPlaylistSlide::DescendreTick() {
    // Started while already shown (an append from the index, say): stay in place.
    if (m_top >= kShownTop) {
        m_motion = TMotion::None;
        return;
    }
    m_top += kStep;
    m_motion = m_top <= 0 ? TMotion::Down : TMotion::None;
}

} // namespace library
