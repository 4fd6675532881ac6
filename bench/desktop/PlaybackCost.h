#pragma once
// CPU and peak memory of a player over a span of steady playback, shown and minimized. The
// player counts with its child processes (the program's decoders and their fork server).

#include "Players.h"

#include <chrono>
#include <optional>

namespace zentavi::bench {

struct SpanCost {
    double cpuPercent = 0;  // the process and its descendants
    double peakMiB = 0;     // peak RSS of the process itself
    double treePeakMiB = 0; // peak PSS of the process and its descendants
};

struct PlaybackCost {
    SpanCost shown, minimized;
};

// Waits (30 s at most) until the player's picture moves.
bool pictureMoves(XClient &x, Player &player);

// CPU (% of a core) and peak memory of a process over a span from now on.
SpanCost measureSpan(pid_t pid, std::chrono::seconds span);

// Plays channel 0 until its picture moves, then measures span shown, then minimizes the window
// and measures span again. Nothing when the picture never moves or the window stays up.
std::optional<PlaybackCost> measurePlaybackCost(XClient &x, Player &player,
                                                std::chrono::seconds span);

} // namespace zentavi::bench
