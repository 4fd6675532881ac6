#pragma once
// How big the picture is drawn. Embedded, a picture keeps its own size unless it is larger than
// the area, then it shrinks to fit; full screen, it fills. "Its own size" is in the window's
// units: on a screen scaled by 2, a 640-pixel picture takes 1280 device pixels, as the window
// around it does. libmpv's own rule (video-unscaled=downscale-big) counts device pixels, so at
// scale factors above 1 the choice is made here.

#include <string>

namespace zentavi {

struct PictureScaling {
    std::string unscaled; // libmpv's video-unscaled
    double zoom = 0;      // libmpv's video-zoom (a power of two)

    friend bool operator==(const PictureScaling &, const PictureScaling &) = default;
};

// libmpv's own rule, which a fresh core starts with (MpvOptions sets it) and which holds
// wherever device pixels and the window's units agree: shrink a larger picture, never enlarge.
inline constexpr const char *kShrinkOnlyUnscaled = "downscale-big";

inline PictureScaling startingPictureScaling() {
    return {kShrinkOnlyUnscaled, 0};
}

// The area in device pixels; a video size of 0 is not known yet.
PictureScaling pictureScalingFor(int videoWidth, int videoHeight, int areaWidth, int areaHeight,
                                 double devicePixelRatio, bool fill);

} // namespace zentavi
