#pragma once
// What the control says about a play state.

#include <QString>

#include "PlaybackMachine.h"

namespace zentavi {

// The notice over the picture while it cannot show one; empty when the picture speaks for
// itself.
QString pictureNoticeFor(PlaybackState state);
// While a backup source of the channel is tried, the notice says which of how many.
QString pictureNoticeFor(PlaybackState state, int sourceIndex, int sourceCount);

// The status text of the control's strip.
QString stripCaptionFor(PlaybackState state);

} // namespace zentavi
