// A name that resolves to the user's own machine, reached from a public station's name, reaches
// nothing there (as a rebinding name's later answer would not): the check is on the address
// connected, against what the line's name resolved to when the channel started. The lookup shim
// answers "inside.rebind.test" with 127.0.0.1 and other "rebind.test" names with 127.0.0.2
// (declared public).

#include "PlayerFixture.h"

#include "MpvVideoWidget.h"
#include "TinyStation.h"

#include <memory>

namespace zentavi::testing {
namespace {

using namespace WMPLib_TLB;

TEST_F(PlayerFixture, ANameThatResolvesToTheMachineReachesNothingThere) {
    qputenv("ZENTAVI_TEST_PUBLIC_ADDRESSES", "127.0.0.2");
    // The same port on both addresses, so that only the name's answer differs.
    std::unique_ptr<TinyStation> outside, inside;
    for (int attempt = 0; attempt < 20 && !(inside && inside->listening()); ++attempt) {
        outside = std::make_unique<TinyStation>("127.0.0.2");
        inside = std::make_unique<TinyStation>("127.0.0.1", outside->port());
    }
    ASSERT_TRUE(outside->listening() && inside->listening());
    const QString origin = QStringLiteral("http://tv.rebind.test:%1").arg(outside->port());
    const QString into = QStringLiteral("http://inside.rebind.test:%1").arg(outside->port());
    outside->answer("/live.ts", redirect(302, into + "/router.ts"));
    inside->answer("/router.ts", body("video/mp2t", "x"));

    player->setURL(origin + "/live.ts");
    ASSERT_TRUE(waitForState(wmppsReady, 60000)) << "state " << player->playState();
    EXPECT_FALSE(sawState(wmppsPlaying));
    EXPECT_EQ(player->videoWidget()->notice(), QStringLiteral("无法播放"));
    EXPECT_TRUE(outside->paths().contains("/live.ts")) << "the public station was asked";
    EXPECT_EQ(inside->connections(), 0);
    qunsetenv("ZENTAVI_TEST_PUBLIC_ADDRESSES");
}

} // namespace
} // namespace zentavi::testing
