#pragma once
// From exec to the program's first top-level window on screen, watched as the X server reports
// it: the root's substructure (new windows, a window manager's frames being mapped) and each new
// window's own structure (its map inside the frame).

#include "Child.h"
#include "XClient.h"

#include <optional>

namespace zentavi::bench {

// Starts the program, waits until a window of its own (by _NET_WM_PID) that is not an
// override-redirect one becomes viewable, and ends the program. Milliseconds, or nothing when
// no window came within 30 s.
std::optional<double> msUntilWindowMapped(XClient &x, const Launch &launch);

} // namespace zentavi::bench
