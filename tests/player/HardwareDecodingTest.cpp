// The picture is drawn with whichever OpenGL integration Qt runs (GLX, or EGL as the program
// prefers), and playback works where there is no GPU: the decoder falls back to software.

#include "PlayerFixture.h"

#include "MpvVideoWidget.h"

#include <QGuiApplication>
#include <QOpenGLContext>

namespace zentavi::testing {
namespace {

using namespace WMPLib_TLB;

class HardwareDecodingTest : public PlayerFixture {};

TEST_F(HardwareDecodingTest, EitherIntegrationDrawsAndSoftwareDecodingPlays) {
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr) << "runs on X11";
    // Made on the render thread once the picture is on screen.
    ASSERT_TRUE(waitFor([&] { return player->videoWidget()->context() != nullptr; }, 10000));

    // Which integration this run uses: ctest runs this test under both.
    QOpenGLContext *context = player->videoWidget()->context();
    ASSERT_NE(context, nullptr);
    const bool egl = context->nativeInterface<QNativeInterface::QEGLContext>() != nullptr;
    const bool wantEgl = qgetenv("QT_XCB_GL_INTEGRATION") == "xcb_egl";
    EXPECT_EQ(egl, wantEgl);

    player->setURL(station->url("/live/hwdec.ts"));
    ASSERT_TRUE(waitForState(wmppsPlaying));
    EXPECT_TRUE(waitFor([&] { return showsTestPicture(picture()); }, 10000));
    EXPECT_TRUE(pictureMoves());
    // No GPU here: the decoders that need one were passed over quietly.
    EXPECT_EQ(mpvProperty("hwdec-current"), QStringLiteral("no"));
}

} // namespace
} // namespace zentavi::testing
