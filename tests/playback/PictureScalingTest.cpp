// How big the picture is drawn, at every pixel density.

#include "PictureScaling.h"

#include <gtest/gtest.h>

namespace zentavi {
namespace {

TEST(PictureScaling, OwnSizeInWindowUnitsShrunkWhenTooBigFilledFullScreen) {
    const struct {
        int videoWidth, videoHeight, areaWidth, areaHeight;
        double ratio;
        bool fill;
        PictureScaling expected;
    } rows[] = {
        // Unscaled screens: libmpv's own rule, in device pixels, is right.
        {640, 360, 534, 355, 1.0, false, {"downscale-big", 0}},
        {320, 240, 534, 355, 1.0, false, {"downscale-big", 0}},
        // Scaled by 2: 320 x 240 takes 640 x 480 of 1068 x 710; 640 x 360 would need 1280.
        {320, 240, 1068, 710, 2.0, false, {"yes", 1.0}},
        {640, 360, 1068, 710, 2.0, false, {"no", 0}},
        {534, 355, 1068, 710, 2.0, false, {"yes", 1.0}},
        // Fractional: 320 x 240 at 1.5 takes 480 x 360 of 801 x 533.
        {320, 240, 801, 533, 1.5, false, {"yes", 0.5849625007211562}},
        // No video yet, and full screen.
        {0, 0, 1068, 710, 2.0, false, {"downscale-big", 0}},
        {320, 240, 3840, 2160, 2.0, true, {"no", 0}},
        {320, 240, 1920, 1080, 1.0, true, {"no", 0}},
    };
    for (const auto &row : rows) {
        const PictureScaling scaling = pictureScalingFor(
            row.videoWidth, row.videoHeight, row.areaWidth, row.areaHeight, row.ratio, row.fill);
        EXPECT_EQ(scaling.unscaled, row.expected.unscaled)
            << row.videoWidth << "x" << row.videoHeight << " at " << row.ratio;
        EXPECT_NEAR(scaling.zoom, row.expected.zoom, 1e-9);
    }
}

} // namespace
} // namespace zentavi
