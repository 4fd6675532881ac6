#pragma once
// Whether a window manager runs on an X display: the root names the manager's check window,
// which names itself back while the manager runs. Plain Xlib, for the tests and benchmarks alike.

#include <X11/Xlib.h>

namespace zentavi::testing {

inline constexpr const char *kWindowManagerCheckProperty = "_NET_SUPPORTING_WM_CHECK";

bool windowManagerRuns(Display *display);

} // namespace zentavi::testing
