/*
 * Times one channel change by polling the screen for a mostly red or mostly blue picture. The old
 * channel must first appear and then play on for a second; the player prepares the change, the
 * caller's delay runs, and only then does the clock start. From there the screen is grabbed
 * without a pause until the other colour fills enough of it or the timeout passes.
 */
#include "ChannelChange.h"

#include <thread>

namespace zentavi::bench {

namespace {

using namespace std::chrono_literals;

constexpr auto kStartTimeout = 30s;
constexpr auto kChangeTimeout = 20s;
constexpr auto kEstablished = 1s;
// Most of the picture: the letterbox bars and a few stray pixels do not count.
constexpr double kShown = 0.5;

double share(const Colours &colours, bool red) {
    return red ? colours.red : colours.blue;
}

bool waitForColour(XClient &x, Player &player, bool red, std::chrono::seconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        if (share(x.grab(player.picture()).colours(), red) >= kShown)
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

} // namespace

std::optional<double> msUntilNewChannel(XClient &x, Player &player, const Change &change,
                                        const std::function<std::chrono::milliseconds()> &delay,
                                        const std::function<void()> &shown) {
    player.play(change.from);
    if (!waitForColour(x, player, change.fromRed, kStartTimeout))
        return std::nullopt;
    std::this_thread::sleep_for(kEstablished);
    // Preparation comes before delay() is called, so a delay worked out from the current time is
    // not thrown off by how long preparing took.
    player.prepareChange(change.to);
    std::this_thread::sleep_for(delay());

    const Rect picture = player.picture();
    // The old picture must still be up at the start, or the time would not be that of a change.
    if (share(x.grab(picture).colours(), change.fromRed) < kShown)
        return std::nullopt;
    const Clock::time_point sent = player.change(change.to);
    std::optional<double> ms;
    while (Clock::now() - sent < kChangeTimeout) {
        const Colours now = x.grab(picture).colours();
        if (share(now, !change.fromRed) >= kShown) {
            ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
            if (shown)
                shown();
            break;
        }
    }
    player.stop();
    return ms;
}

} // namespace zentavi::bench
