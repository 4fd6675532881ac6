#pragma once
// The play state as the window sees it: WMPLib_TLB's numbers, where a channel that could not be
// played reads as wmppsReady. Only the interface to the window uses them.

#include "PlaybackMachine.h"

namespace zentavi {

int windowPlayStateFor(PlaybackState state);

} // namespace zentavi
