#include "DeviceRegion.h"

#include <cmath>

namespace zentavi {

int deviceEdge(int logicalEdge, qreal factor) {
    // The tolerance keeps a centre that lies exactly on the edge inside, as it is for exact
    // factors, when the product is a hair off (1.1 * 5 = 5.500000000000001).
    constexpr qreal kTolerance = 1e-9;
    return static_cast<int>(std::ceil(logicalEdge * factor - 0.5 - kTolerance));
}

QRegion toDeviceRegion(const QRegion &logical, qreal factor) {
    QRegion device;
    for (const QRect &rect : logical) {
        const int left = deviceEdge(rect.left(), factor);
        const int top = deviceEdge(rect.top(), factor);
        const int right = deviceEdge(rect.left() + rect.width(), factor);
        const int bottom = deviceEdge(rect.top() + rect.height(), factor);
        if (right > left && bottom > top)
            device += QRect(left, top, right - left, bottom - top);
    }
    return device;
}

} // namespace zentavi
