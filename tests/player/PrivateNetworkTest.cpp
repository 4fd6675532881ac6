// A public station cannot send the player into the user's own network: a redirect, an HLS
// segment or key naming a loopback address is refused, and the private server hears nothing.
// The "public" station listens on 127.0.0.2, which the test declares public.

#include "PlayerFixture.h"

#include "MpvVideoWidget.h"
#include "TinyStation.h"

namespace zentavi::testing {
namespace {

using namespace WMPLib_TLB;

class PrivateNetworkTest : public PlayerFixture {
  protected:
    void SetUp() override {
        qputenv("ZENTAVI_TEST_PUBLIC_ADDRESSES", "127.0.0.2");
        PlayerFixture::SetUp();
    }
    void TearDown() override {
        PlayerFixture::TearDown();
        qunsetenv("ZENTAVI_TEST_PUBLIC_ADDRESSES");
    }

    // The channel fails as any unplayable one does, and the window never stalls.
    void expectRefused(const QString &line) {
        player->setURL(line);
        ASSERT_TRUE(waitForState(wmppsReady, 60000)) << "state " << player->playState();
        EXPECT_FALSE(sawState(wmppsPlaying));
        EXPECT_EQ(player->videoWidget()->notice(), QStringLiteral("无法播放"));
    }

    TinyStation outside{"127.0.0.2"};
    TinyStation inside{"127.0.0.1"};
};

TEST_F(PrivateNetworkTest, RedirectsIntoTheMachineAreRefused) {
    ASSERT_TRUE(outside.listening() && inside.listening());
    inside.answer("/admin/reboot", body("video/mp2t", "x"));
    for (int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        const QByteArray path = "/live/" + QByteArray::number(status) + ".ts";
        outside.answer(path, redirect(status, inside.origin() + "/admin/reboot"));
        expectRefused(outside.origin() + QString::fromLatin1(path));
        EXPECT_TRUE(outside.paths().contains(path)) << "the public station was asked";
    }
    EXPECT_EQ(inside.connections(), 0);
}

TEST_F(PrivateNetworkTest, HlsSegmentsKeysAndVariantsIntoTheMachineAreRefused) {
    ASSERT_TRUE(outside.listening() && inside.listening());
    const QByteArray in = inside.origin().toUtf8();
    outside.answer("/segments.m3u8",
                   body("application/vnd.apple.mpegurl",
                        "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\n" + in +
                            "/printer/a.ts\n#EXTINF:2,\n" + in + "/printer/b.ts\n"));
    outside.answer("/key.m3u8",
                   body("application/vnd.apple.mpegurl",
                        "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-KEY:METHOD=AES-128,URI=\"" + in +
                            "/nas/key\"\n#EXTINF:2,\n/segment.ts\n"));
    outside.answer("/variants.m3u8",
                   body("application/vnd.apple.mpegurl",
                        "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000\n" + in + "/router/v.m3u8\n"));
    for (const char *path : {"/segments.m3u8", "/key.m3u8", "/variants.m3u8"}) {
        SCOPED_TRACE(path);
        expectRefused(outside.origin() + QString::fromLatin1(path));
    }
    EXPECT_EQ(inside.connections(), 0) << inside.paths().join(' ').toStdString();
}

} // namespace
} // namespace zentavi::testing
