// Without OpenGL the control cannot be made, and says why.

#include "MpvPlayerControl.h"
#include "PlayerUnavailableError.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <clocale>

namespace {

TEST(PlayerUnavailable, WithoutOpenGLCreationFailsSayingWhy) {
    try {
        zentavi::MpvPlayerControl::create();
        FAIL() << "created without OpenGL";
    } catch (const zentavi::PlayerUnavailableError &error) {
        EXPECT_NE(std::string(error.what()).find("OpenGL"), std::string::npos) << error.what();
    }
}

} // namespace

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Qt's "minimal" platform has no OpenGL at all.
    qputenv("QT_QPA_PLATFORM", "minimal");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    return RUN_ALL_TESTS();
}
