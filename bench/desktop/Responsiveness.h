#pragma once
// How the window answers while a heavy stream plays: the control menu after a click on its
// button, and the program's end after a click on Close.

#include "Players.h"

#include <chrono>
#include <optional>

namespace zentavi::bench {

struct MenuTimes {
    double mappedMs = 0;  // release of the click to the menu's window mapped
    double paintedMs = 0; // to its pixels on screen as they then stay
};

// Clicks zentavi's control button (↓) and times its menu; closes the menu again with Escape.
// Nothing when no menu came up within the timeout or it would not close.
std::optional<MenuTimes> timeControlMenu(XClient &x, ZentaviPlayer &player,
                                         std::chrono::seconds timeout);

struct Exit {
    double ms = 0; // the acting input to the process gone
    int code = 0;  // -1: ended by a signal
};

// Closes the player's window and waits for its process to end. Nothing when it is still there
// after timeout; it is then left to the player's destruction (SIGTERM, SIGKILL).
std::optional<Exit> timeClose(Player &player, std::chrono::seconds timeout);

// Share of the picture that is clearly green (the benchmark's subtitles), the most of a few looks.
double greenShare(XClient &x, Player &player);

} // namespace zentavi::bench
