#pragma once
// What the control says about a play state (WMPLib_TLB numbering).

#include <QString>

namespace zentavi {

// The notice over the picture while it cannot show one; empty when the picture speaks for
// itself.
QString pictureNoticeFor(int playState);
// While a backup source of the channel is tried, the notice says which of how many.
QString pictureNoticeFor(int playState, int sourceIndex, int sourceCount);

// The status text of the control's strip.
QString stripCaptionFor(int playState);

} // namespace zentavi
