// A public station cannot send the player into the user's own network: a redirect, an HLS
// segment or key naming a loopback address is refused, and the private server hears nothing.
// The "public" station listens on 127.0.0.2, which the test declares public.

#include "PlayerFixture.h"

#include "MpvVideoWidget.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <map>

namespace zentavi::testing {
namespace {

using namespace WMPLib_TLB;

// Answers each request with the response given for its path; counts connections.
class TinyStation {
  public:
    explicit TinyStation(const char *address) {
        m_server.listen(QHostAddress(QString::fromLatin1(address)), 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] { accept(); });
    }
    bool listening() const { return m_server.isListening(); }
    QString origin() const {
        return QStringLiteral("http://%1:%2")
            .arg(m_server.serverAddress().toString())
            .arg(m_server.serverPort());
    }
    void answer(const QByteArray &path, const QByteArray &response) { m_answers[path] = response; }
    int connections() const { return m_connections; }
    QList<QByteArray> paths() const { return m_paths; }

  private:
    void accept() {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            ++m_connections;
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                const QByteArray head = socket->peek(8192);
                if (!head.contains("\r\n\r\n"))
                    return;
                const QByteArray path = head.split(' ').value(1);
                m_paths.push_back(path);
                socket->write(m_answers.count(path) ? m_answers[path]
                                                    : QByteArray("HTTP/1.1 404 Not Found\r\n"
                                                                 "Content-Length: 0\r\n\r\n"));
                socket->disconnectFromHost();
            });
        }
    }

    QTcpServer m_server;
    std::map<QByteArray, QByteArray> m_answers;
    int m_connections = 0;
    QList<QByteArray> m_paths;
};

QByteArray redirect(int status, const QString &to) {
    return "HTTP/1.1 " + QByteArray::number(status) + " Moved\r\nLocation: " + to.toUtf8() +
           "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

QByteArray body(const QByteArray &type, const QByteArray &text) {
    return "HTTP/1.1 200 OK\r\nContent-Type: " + type +
           "\r\nContent-Length: " + QByteArray::number(text.size()) +
           "\r\nConnection: close\r\n\r\n" + text;
}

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
