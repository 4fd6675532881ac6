#pragma once
// The window's outline: the pixels of a rounded-rectangle region as the Windows GDI builds it
// (CreateRoundRectRgn), so the skin's frame lines up with the mask pixel for pixel.

#include <QRegion>

namespace zentavi {

// Corners (left, top) and (right, bottom); like GDI, the last column and row are left out.
QRegion roundRectRegion(int left, int top, int right, int bottom, int ellipseWidth,
                        int ellipseHeight);

} // namespace zentavi
