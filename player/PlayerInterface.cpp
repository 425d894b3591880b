#include "player/PlayerInterface.h"

namespace player {

IPlayer::~IPlayer() = default;

} // namespace player
