#include "WindowRegion.h"

#include <QRect>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace zentavi {

QRegion roundRectRegion(int left, int top, int right, int bottom, int ellipseWidth,
                        int ellipseHeight) {
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    // GDI leaves out the right and bottom edge of a rounded rectangle.
    --right;
    --bottom;
    ellipseWidth = std::min(right - left, std::abs(ellipseWidth));
    ellipseHeight = std::min(bottom - top, std::abs(ellipseHeight));
    if (ellipseWidth < 2 || ellipseHeight < 2)
        return QRegion(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));

    // Half-open [from, to) column span per row of the lower half of the corner ellipse,
    // traced with Zingl's integer ellipse walk as GDI does.
    struct Span {
        int from = 0, to = 0;
    };
    std::vector<Span> rows(ellipseHeight);
    const int a = ellipseWidth - 1;
    const int b = ellipseHeight - 1;
    const int64_t aSquared8 = int64_t{8} * a * a;
    const int64_t bSquared8 = int64_t{8} * b * b;
    int64_t dx = int64_t{4} * b * b * (1 - a);
    int64_t dy = int64_t{4} * a * a * (1 + (b % 2));
    int64_t err = dx + dy + int64_t{a} * a * (b % 2);
    int x = 0;
    int y = ellipseHeight / 2;
    rows[y] = {left, right};
    while (x <= ellipseWidth / 2) {
        const int64_t twiceErr = 2 * err;
        if (twiceErr >= dx) {
            ++x;
            dx += bSquared8;
            err += dx;
        }
        if (twiceErr <= dy) {
            ++y;
            dy += aSquared8;
            err += dy;
            rows[y] = {left + x, right - x};
        }
    }
    // The upper half mirrors the lower one.
    for (int i = 0; i < ellipseHeight / 2; ++i)
        rows[i] = rows[b - i];

    QRegion region;
    const int half = ellipseHeight / 2;
    for (int i = 0; i < ellipseHeight; ++i) {
        int rowTop, rowBottom; // half-open
        if (i < half) {
            rowTop = top + i;
            rowBottom = rowTop + 1;
        } else if (i == half) {
            // The middle row stretches over the straight sides.
            rowTop = top + half;
            rowBottom = bottom - ellipseHeight + i + 1;
        } else {
            rowTop = bottom - ellipseHeight + i;
            rowBottom = rowTop + 1;
        }
        const Span span = rows[i];
        if (span.to > span.from && rowBottom > rowTop)
            region += QRect(span.from, rowTop, span.to - span.from, rowBottom - rowTop);
    }
    return region;
}

} // namespace zentavi
