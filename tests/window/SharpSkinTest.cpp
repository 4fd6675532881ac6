// The skin chosen and drawn for a device pixel ratio, from 1x and "@2x" files as the window has.

#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "SharpSkin.h"

namespace {

const QColor kOneX(0x20, 0x40, 0x60);
const QColor kTwoX(0xA0, 0xC0, 0xE0);

class SharpSkinTest : public ::testing::Test {
  protected:
    QTemporaryDir folder;
    QString skin1x, skin2x;

    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        skin1x = folder.filePath(QStringLiteral("skin.png"));
        skin2x = folder.filePath(QStringLiteral("skin@2x.png"));
        QImage one(600, 450, QImage::Format_RGB32);
        one.fill(kOneX);
        ASSERT_TRUE(one.save(skin1x));
        QImage two(1200, 900, QImage::Format_RGB32);
        two.fill(kTwoX);
        ASSERT_TRUE(two.save(skin2x));
    }
};

TEST_F(SharpSkinTest, DrawnInDevicePixelsFromTheRightImage) {
    struct Case {
        qreal ratio;
        QSize pixels;
        QColor colour;
    };
    // At 1.25 the window covers 562.5 rows: the part-covered last row is drawn too.
    const Case cases[] = {
        {1.0, {600, 450}, kOneX},  {1.25, {750, 563}, kTwoX},  {1.5, {900, 675}, kTwoX},
        {2.0, {1200, 900}, kTwoX}, {3.0, {1800, 1350}, kTwoX},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ratio);
        // Loaded as the window loads them: QImage gives an "@2x" file a ratio of 2 itself.
        const QPixmap pixmap = zentavi::skinForRatio(QImage(skin1x), QImage(skin2x), c.ratio);
        EXPECT_EQ(pixmap.size(), c.pixels);
        EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), c.ratio);
        const QImage image = pixmap.toImage();
        // Filled to the far corner: the whole image scaled, not a quarter of it.
        for (const QPoint &p : {QPoint(0, 0), QPoint(c.pixels.width() - 2, c.pixels.height() - 2)})
            EXPECT_EQ(image.pixelColor(p), c.colour) << p.x() << "," << p.y();
    }
}

TEST_F(SharpSkinTest, WithoutA2xImageThe1xOneIsScaled) {
    const QPixmap pixmap = zentavi::skinForRatio(QImage(skin1x), QImage(), 1.5);
    EXPECT_EQ(pixmap.size(), QSize(900, 675));
    EXPECT_EQ(pixmap.toImage().pixelColor(898, 673), kOneX);
}

} // namespace
