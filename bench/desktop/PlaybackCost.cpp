/*
 * Measures what a player costs while its picture moves, first with the window shown and then
 * minimized. Playback is confirmed by comparing screen grabs, and each measured span starts after
 * a settling pause. Within a span, CPU comes from the difference of two tick readings, peak RSS
 * from one reading at the end, and peak PSS from repeated samples.
 */
#include "PlaybackCost.h"

#include "ProcessUsage.h"

#include <algorithm>
#include <cstdio>
#include <thread>

namespace zentavi::bench {

namespace {

using namespace std::chrono_literals;

constexpr auto kStartTimeout = 30s;
// After the first moving picture, and after minimizing: let start-up work end first.
constexpr auto kSettle = 2s;
// Often enough for a peak, seldom enough that reading the page tables stays cheap.
constexpr auto kPssEvery = 500ms;

} // namespace

bool pictureMoves(XClient &x, Player &player) {
    const auto deadline = Clock::now() + kStartTimeout;
    while (Clock::now() < deadline) {
        const Grab first = x.grab(player.picture());
        std::this_thread::sleep_for(200ms);
        const Grab second = x.grab(player.picture());
        // Enough lit pixels rule out a black window, and a difference between the grabs rules out
        // a still picture. Both must hold in the same pair.
        if (first.colours().lit > 0.3 && second.differingFrom(first) > 0.005)
            return true;
    }
    return false;
}

SpanCost measureSpan(pid_t pid, std::chrono::seconds span) {
    static bool warned = false;
    // Restarted before the span, so that an earlier, higher peak does not show up in this one. The
    // note is printed once per run, however many spans follow.
    if (!restartPeakRss(pid) && !warned) {
        std::fprintf(stderr, "note: cannot restart peak RSS (clear_refs): peaks count from the "
                             "start of the program\n");
        warned = true;
    }
    const long before = treeCpuTicks(pid);
    const auto end = Clock::now() + span;
    long peakPss = treePssKiB(pid);
    // Stops when another full sleep would reach the end: a span of 2 s is sampled at about 0, 0.5,
    // 1 and 1.5 s, and sleep_until() covers the rest.
    while (Clock::now() + kPssEvery < end) {
        std::this_thread::sleep_for(kPssEvery);
        peakPss = std::max(peakPss, treePssKiB(pid));
    }
    std::this_thread::sleep_until(end);
    const long after = treeCpuTicks(pid);
    return {cpuPercent(after - before, double(span.count())), peakRssKiB(pid) / 1024.0,
            peakPss / 1024.0};
}

std::optional<PlaybackCost> measurePlaybackCost(XClient &x, Player &player,
                                                std::chrono::seconds span) {
    player.play(0);
    if (!pictureMoves(x, player))
        return std::nullopt;
    std::this_thread::sleep_for(kSettle);
    const SpanCost shown = measureSpan(player.pid(), span);

    x.iconify(player.window());
    const auto deadline = Clock::now() + 5s;
    // Iconifying takes effect some time after the request; measuring before the window is gone
    // would count shown playback as minimized.
    while (x.viewable(player.window())) {
        if (Clock::now() > deadline)
            return std::nullopt;
        std::this_thread::sleep_for(20ms);
    }
    std::this_thread::sleep_for(kSettle);
    const SpanCost minimized = measureSpan(player.pid(), span);
    return PlaybackCost{shown, minimized};
}

} // namespace zentavi::bench
