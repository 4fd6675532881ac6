#pragma once
// Where zentavi's controls are, in window coordinates, from the window's layout.

#include "XClient.h"

namespace zentavi::bench::layout {

constexpr int kWidth = 600;
constexpr int kHeight = 450;
constexpr int kChannelListX = 300, kChannelListY = 402;
constexpr int kPlayX = 454, kPlayY = 402;
constexpr int kStopX = 516, kStopY = 402;
constexpr int kControlX = 559, kControlY = 402;
constexpr int kCloseX = 556, kCloseY = 25;
constexpr Rect kPicture{34, 64, 534, 310};
// The skin's white body under the channel list: painted once it is white.
constexpr int kSkinX = 300, kSkinY = 380;

} // namespace zentavi::bench::layout
