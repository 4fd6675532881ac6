#pragma once
// CPU and peak memory of a player over a span of steady playback, shown and minimized.

#include "Players.h"

#include <chrono>
#include <optional>

namespace zentavi::bench {

struct PlaybackCost {
    double visibleCpuPercent = 0;
    double visiblePeakMiB = 0;
    double minimizedCpuPercent = 0;
    double minimizedPeakMiB = 0;
};

// Waits (30 s at most) until the player's picture moves.
bool pictureMoves(XClient &x, Player &player);

// CPU (% of a core) and peak RSS of a process over a span from now on.
struct SpanCost {
    double cpuPercent = 0;
    double peakMiB = 0;
};
SpanCost measureSpan(pid_t pid, std::chrono::seconds span);

// Plays channel 0 until its picture moves, then measures span shown, then minimizes the window
// and measures span again. Nothing when the picture never moves or the window stays up.
std::optional<PlaybackCost> measurePlaybackCost(XClient &x, Player &player,
                                                std::chrono::seconds span);

} // namespace zentavi::bench
