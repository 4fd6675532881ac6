#pragma once
// What the control says about a play state (WMPLib_TLB numbering).

#include <QString>

namespace zentavi {

// The notice over the picture while it cannot show one; empty when the picture speaks for
// itself.
QString pictureNoticeFor(int playState);

// The status text of the control's strip.
QString stripCaptionFor(int playState);

} // namespace zentavi
