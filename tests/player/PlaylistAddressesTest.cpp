// What an HLS playlist may name, on the real player: only http(s). Segments, keys and variant
// playlists that name another protocol reach nothing, and the rest of the playlist still plays.
// FFmpeg's internal "httpproxy" (a CONNECT to wherever the playlist says) is one of them.

#include "PlayerFixture.h"

#include <QJsonArray>
#include <QUrlQuery>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zentavi::testing {
namespace {

using namespace WMPLib_TLB;

// A TCP and a UDP socket on one loopback port: the server the playlist points at.
class Target {
  public:
    Target() {
        for (int tries = 0; tries < 50 && m_port == 0; ++tries) {
            close();
            m_tcp = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            m_udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t length = sizeof address;
            if (::bind(m_tcp, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
                ::listen(m_tcp, 16) != 0 ||
                ::getsockname(m_tcp, reinterpret_cast<sockaddr *>(&address), &length) != 0 ||
                ::bind(m_udp, reinterpret_cast<sockaddr *>(&address), length) != 0)
                continue;
            m_port = ntohs(address.sin_port);
        }
    }
    ~Target() { close(); }
    quint16 port() const { return m_port; }
    // What came so far: connections (their handshake is done by the kernel) and datagrams.
    int arrivals() const {
        int count = 0;
        while (true) {
            const int connection = ::accept4(m_tcp, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                break;
            ::close(connection);
            ++count;
        }
        char datagram[2048];
        while (::recv(m_udp, datagram, sizeof datagram, MSG_DONTWAIT) >= 0)
            ++count;
        return count;
    }

  private:
    void close() {
        for (int fd : {m_tcp, m_udp})
            if (fd >= 0)
                ::close(fd);
        m_tcp = m_udp = -1;
    }
    int m_tcp = -1, m_udp = -1;
    quint16 m_port = 0;
};

enum class Place { Segment, Key, Variant };

struct PlaylistCase {
    const char *name;
    Place place;
    bool directOpen; // the playlist's own address ends in .m3u8: FFmpeg opens it directly
};

void PrintTo(const PlaylistCase &c, std::ostream *out) {
    *out << c.name;
}

class PlaylistAddressesTest : public PlayerFixture,
                              public ::testing::WithParamInterface<PlaylistCase> {};

TEST_P(PlaylistAddressesTest, OtherProtocolsReachNothingAndTheRestPlays) {
    const PlaylistCase &c = GetParam();
    Target target;
    ASSERT_NE(target.port(), 0);
    const QString at = QStringLiteral("127.0.0.1:%1").arg(target.port());
    QStringList elsewhere = {
        QStringLiteral("udp://%1").arg(at),
        QStringLiteral("httpproxy://%1/smtp.internal.example:25").arg(at),
    };
    // FFmpeg opens variant playlists by any protocol of the whitelist, and http(s) need tcp and
    // tls on it: only segments and keys are checked for http(s) by FFmpeg itself.
    if (c.place != Place::Variant)
        elsewhere << QStringLiteral("tcp://%1/a.ts").arg(at)
                  << QStringLiteral("tls://%1/a.ts").arg(at);
    // Named after every refused one: once it is asked for, they were all tried.
    const QString channel = QStringLiteral("/hls/elsewhere-") + QLatin1String(c.name);
    const QString goodPath = channel + (c.place == Place::Variant ? QStringLiteral("/index.m3u8")
                                                                  : QStringLiteral("/0.ts"));
    const QString good = station->url(goodPath);

    QStringList lines = {QStringLiteral("#EXTM3U")};
    if (c.place == Place::Variant) {
        for (const QString &variant : elsewhere + QStringList{good})
            lines << QStringLiteral("#EXT-X-STREAM-INF:BANDWIDTH=450000") << variant;
    } else {
        lines << QStringLiteral("#EXT-X-VERSION:3") << QStringLiteral("#EXT-X-TARGETDURATION:2")
              << QStringLiteral("#EXT-X-MEDIA-SEQUENCE:0");
        for (int i = 0; i < elsewhere.size(); ++i) {
            if (c.place == Place::Key)
                lines << QStringLiteral("#EXT-X-KEY:METHOD=AES-128,URI=\"%1\",IV=0x1")
                             .arg(elsewhere[i]);
            lines << QStringLiteral("#EXTINF:2.000,")
                  << (c.place == Place::Segment
                          ? elsewhere[i]
                          : station->url(channel + QStringLiteral("/%1.ts").arg(i + 1)));
        }
        if (c.place == Place::Key)
            lines << QStringLiteral("#EXT-X-KEY:METHOD=NONE");
        lines << QStringLiteral("#EXTINF:2.000,") << good << QStringLiteral("#EXT-X-ENDLIST");
    }
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("body"), lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    query.addQueryItem(QStringLiteral("type"), QStringLiteral("application/vnd.apple.mpegurl"));
    const QString path = QStringLiteral("/text/") + QLatin1String(c.name) +
                         (c.directOpen ? QStringLiteral(".m3u8?") : QStringLiteral("?")) +
                         query.toString(QUrl::FullyEncoded);

    player->setURL(station->url(path));
    ASSERT_TRUE(waitFor([&] { return !station->requestsUnder(goodPath).isEmpty(); }))
        << "state " << player->playState();
    EXPECT_EQ(target.arrivals(), 0);
}

INSTANTIATE_TEST_SUITE_P(Places, PlaylistAddressesTest,
                         ::testing::Values(PlaylistCase{"segments", Place::Segment, false},
                                           PlaylistCase{"segments_direct", Place::Segment, true},
                                           PlaylistCase{"keys", Place::Key, false},
                                           PlaylistCase{"keys_direct", Place::Key, true},
                                           PlaylistCase{"variants", Place::Variant, false},
                                           PlaylistCase{"variants_direct", Place::Variant, true}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace zentavi::testing
