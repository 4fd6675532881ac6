// The window's outline in device pixels at the factors Qt scales by.

#include <QRegion>
#include <cmath>
#include <gtest/gtest.h>

#include "DeviceRegion.h"
#include "WindowRegion.h"

namespace {

const QRegion kWindowOutline = zentavi::roundRectRegion(2, 3, 599, 449, 43, 43);

TEST(DeviceRegion, FactorOneKeepsTheOutline) {
    EXPECT_EQ(zentavi::toDeviceRegion(kWindowOutline, 1.0), kWindowOutline);
}

// Every device pixel is in when its centre is in the logical outline, and only then: no gaps
// between the rows of the rounded corners, no steps that stick out.
TEST(DeviceRegion, HoldsExactlyThePixelsWhoseCentreIsInside) {
    for (const qreal factor : {1.25, 1.5, 1.75, 2.0, 2.5, 3.0}) {
        SCOPED_TRACE(factor);
        const QRegion device = zentavi::toDeviceRegion(kWindowOutline, factor);
        int wrong = 0;
        for (int y = 0; y < std::ceil(450 * factor); ++y) {
            for (int x = 0; x < std::ceil(600 * factor); ++x) {
                const QPoint logical(static_cast<int>(std::floor((x + 0.5) / factor)),
                                     static_cast<int>(std::floor((y + 0.5) / factor)));
                if (device.contains(QPoint(x, y)) != kWindowOutline.contains(logical) &&
                    ++wrong <= 5)
                    ADD_FAILURE() << "device pixel " << x << "," << y;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(DeviceRegion, RectanglesThatMeetStillMeet) {
    // Rows of one pixel, as the corners are made of: rounding each row's own position and size
    // leaves device row 7 empty at 1.25.
    QRegion rows;
    for (int y = 0; y < 8; ++y)
        rows += QRect(10 - y, y, 2 * y + 1, 1);
    const QRegion device = zentavi::toDeviceRegion(rows, 1.25);
    for (int y = 0; y < 10; ++y)
        EXPECT_TRUE(device.intersects(QRect(0, y, 100, 1))) << "no pixels in device row " << y;
    EXPECT_EQ(device.boundingRect(), QRect(4, 0, 18, 10));
}

TEST(DeviceRegion, AnEdgeOnAPixelCentreKeepsThatPixelDespiteRounding) {
    // 5.5 / 1.1 is 5 exactly, though 5 * 1.1 comes out a hair above 5.5.
    EXPECT_EQ(zentavi::deviceEdge(5, 1.1), 5);
    EXPECT_EQ(zentavi::deviceEdge(3, 1.5), 4); // centre of 4 is at 3, of 3 before it
    EXPECT_EQ(zentavi::deviceEdge(449, 1.25), 561);
}

} // namespace
