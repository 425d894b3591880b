#pragma once

#include "base/Result.h"

#include <QString>

namespace player {

// What the operator is shown of a graph's failure: the engine's text followed by " ($code).".
inline QString FailureMessage(const base::TError& error) {
    return error.text + QStringLiteral(" ($%1).").arg(error.code, 0, 16);
}

// The result code of a failure of the output (the audio sink or its device, not the title):
// the platform's "audio device invalidated".
constexpr std::uint32_t kAudioDeviceLost = 0x88890004u;

inline bool IsOutputFailure(const base::TResult<>& result) {
    return !result.Ok() && result.Error().code == kAudioDeviceLost;
}

// A graph's state, and so its deck's: Uninitialized while the graph is not active.
enum class TDeckState { Uninitialized = 0, Stopped = 1, Paused = 2, Playing = 3 };

} // namespace player
