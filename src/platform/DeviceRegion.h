#pragma once
// The window's outline in device pixels when Qt scales the window by a factor.
//
// A device pixel belongs to the window when its centre lies inside the logical outline. Both
// edges of every rectangle go through the same mapping, so rectangles that meet in logical
// pixels meet in device pixels too: no gaps and no overlaps at fractional factors, where
// rounding each rectangle's position and size on its own leaves both.

#include <QRegion>

namespace zentavi {

// The first device pixel at or after a logical edge: the first whose centre is not before it.
int deviceEdge(int logicalEdge, qreal factor);

QRegion toDeviceRegion(const QRegion &logical, qreal factor);

} // namespace zentavi
