/*
 * Compares the picture's size in device pixels with the area and picks the matching pair of libmpv
 * settings.
 */
#include "PictureScaling.h"

#include <cmath>

namespace zentavi {

PictureScaling pictureScalingFor(int videoWidth, int videoHeight, int areaWidth, int areaHeight,
                                 double devicePixelRatio, bool fill) {
    if (fill)
        return {"no", 0};
    if (devicePixelRatio <= 1.0 || videoWidth <= 0 || videoHeight <= 0)
        return startingPictureScaling();
    // The half pixel absorbs rounding: 853 wide at 1.25 is 1066.25 and still fits 1066.
    const bool fits = videoWidth * devicePixelRatio <= areaWidth + 0.5 &&
                      videoHeight * devicePixelRatio <= areaHeight + 0.5;
    if (fits)
        return {"yes", std::log2(devicePixelRatio)};
    return {"no", 0};
}

} // namespace zentavi
