#pragma once
// A channel change as a user sees it: from the input that makes it to the first picture of the
// new channel on screen, read from the screen with XGetImage as fast as it goes.

#include "Players.h"

#include <chrono>
#include <functional>
#include <optional>

namespace zentavi::bench {

// The channels are the red and the blue one; which is which the caller says.
struct Change {
    int from;
    bool fromRed;
    int to;
};

// Plays change.from until its colour is on screen and a second more, does what precedes the
// change, waits as long as delay() says then (so the new stream is joined where the caller
// wants it in its key frame interval), makes the change and stops the player once the other
// colour fills most of the picture.
// shown() is called the moment the new channel is seen, before the player stops.
// Milliseconds from the acting input, or nothing when either channel failed to show.
std::optional<double> msUntilNewChannel(XClient &x, Player &player, const Change &change,
                                        const std::function<std::chrono::milliseconds()> &delay,
                                        const std::function<void()> &shown = {});

} // namespace zentavi::bench
