// How the player names itself and what it plays: to stream servers, by its User-Agent, and to
// the desktop's sound server, whose volume control lists the program and the channel.

#include "PlayerFixture.h"
#include "PrivateSoundServer.h"

#include <QJsonArray>
#include <QJsonObject>

namespace zentavi::testing {
namespace {

using namespace WMPLib_TLB;

const QString kVersion = QStringLiteral(ZENTAVI_VERSION);

struct Channel {
    const char *name;
    const char *path;
    const char *prefix; // of every path the stream asks for
};

void PrintTo(const Channel &param, std::ostream *out) {
    *out << param.name;
}

class UserAgentTest : public PlayerFixture, public ::testing::WithParamInterface<Channel> {};

TEST_P(UserAgentTest, EveryRequestNamesZentaviInABrowsersForm) {
    player->setURL(station->url(QString::fromLatin1(GetParam().path)));
    ASSERT_TRUE(waitForState(wmppsPlaying));
    // And after the stream came back by itself (down long enough that HLS's buffer runs out).
    station->drop(4);
    ASSERT_TRUE(waitFor([&] { return player->playState() != wmppsPlaying; }, 10000));
    ASSERT_TRUE(waitForState(wmppsPlaying));

    int seen = 0;
    for (const QJsonValue &value : station->log().value(QLatin1String("requests")).toArray()) {
        const QJsonObject request = value.toObject();
        if (!request.value(QLatin1String("path"))
                 .toString()
                 .startsWith(QLatin1String(GetParam().prefix)))
            continue;
        ++seen;
        const QString agent = request.value(QLatin1String("user_agent")).toString();
        SCOPED_TRACE(request.value(QLatin1String("path")).toString().toStdString() + ": " +
                     agent.toStdString());
        EXPECT_TRUE(agent.startsWith(QLatin1String("Mozilla/5.0 (X11; Linux x86_64) ")));
        EXPECT_TRUE(agent.contains(QStringLiteral(" Zentavi/") + kVersion + QLatin1Char(' ')));
        EXPECT_FALSE(agent.contains(QLatin1String("libmpv"), Qt::CaseInsensitive));
        EXPECT_FALSE(agent.contains(QLatin1String("Lavf")));
    }
    EXPECT_GE(seen, 2);
}

INSTANTIATE_TEST_SUITE_P(Streams, UserAgentTest,
                         ::testing::Values(Channel{"MpegTsOverHttp", "/live/agent.ts",
                                                   "/live/agent.ts"},
                                           // The playlist and each of its segments.
                                           Channel{"Hls", "/hls/agent/index.m3u8", "/hls/agent/"}),
                         [](const auto &info) { return std::string(info.param.name); });

class SoundServerTest : public PlayerFixture {
  protected:
    // The one stream the server plays has these names.
    static bool listedAs(const PrivateSoundServer &server, const QString &application,
                         const QString &stream) {
        return waitFor(
            [&] {
                const auto inputs = server.sinkInputs();
                return inputs.size() == 1 &&
                       inputs[0].value(QStringLiteral("application.name")) == application &&
                       inputs[0].value(QStringLiteral("media.name")) == stream;
            },
            10000);
    }
};

TEST_F(SoundServerTest, VolumeControlListsTheProgramAndTheChannel) {
    PrivateSoundServer server;
    playSoundInto(server.address());

    player->setNextMediaTitle(QStringLiteral("CCTV-1 综合"));
    player->setURL(station->url("/live/named-one.ts"));
    ASSERT_TRUE(waitForState(wmppsPlaying));
    EXPECT_TRUE(listedAs(server, QStringLiteral("Zentavi"), QStringLiteral("CCTV-1 综合")));

    // A name that looks like one of libmpv's property expansions is shown as it stands.
    player->close();
    player->setNextMediaTitle(QStringLiteral("凤凰卫视 ${path}"));
    player->setURL(station->url("/live/named-two.ts"));
    ASSERT_TRUE(waitForState(wmppsPlaying));
    EXPECT_TRUE(listedAs(server, QStringLiteral("Zentavi"), QStringLiteral("凤凰卫视 ${path}")));

    // An address given without a name does not keep the last channel's.
    player->close();
    player->setURL(station->url("/live/unnamed.ts"));
    ASSERT_TRUE(waitForState(wmppsPlaying));
    EXPECT_NE(soundProperty("media-title"), QStringLiteral("凤凰卫视 ${path}"));
}

} // namespace
} // namespace zentavi::testing
