// Downloads from a server on 127.0.0.1 that sends its list as fast, or as slowly, as it likes.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ListDownload.h"

namespace zentavi::import {
namespace {

using namespace std::chrono_literals;

// Answers one request with a list of `size` bytes, `chunk` bytes every `interval`.
class TricklingServer {
  public:
    // The socket listens before the thread starts, so a client that connects at once waits in the
    // backlog even if serve() has not reached accept4 yet.
    TricklingServer(std::size_t size, std::size_t chunk, std::chrono::milliseconds interval) {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // Port 0 lets the kernel pick a free one, which getsockname reads back for url().
        EXPECT_EQ(::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length), 0);
        EXPECT_EQ(::listen(m_listener, 1), 0);
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        // Copies the three parameters, which are gone once the constructor returns, but shares the
        // object itself, so the server must not move before the join.
        m_thread = std::thread([=, this] { serve(size, chunk, interval); });
    }
    ~TricklingServer() {
        // The flag ends the sending loop, and the shutdown wakes an accept4 that no client has
        // reached, so the join cannot wait for a client forever. The listener is closed only after
        // the join, as the thread may still be using it.
        m_stop = true;
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/cn.m3u"; }

  private:
    void serve(std::size_t size, std::size_t chunk, std::chrono::milliseconds interval) {
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return;
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t count = ::read(client, buffer, sizeof buffer);
            if (count <= 0)
                break;
            request.append(buffer, static_cast<std::size_t>(count));
        }
        const std::string head =
            "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n";
        ::send(client, head.data(), head.size(), MSG_NOSIGNAL);
        // Eight bytes longer than the promised length, but only the first `size` go out: with
        // 100,000 bytes in chunks of 4096, the 25th pass starts at 98,304 and sends the last 1696.
        const std::string body = "#EXTM3U\n" + std::string(size, '#');
        for (std::size_t sent = 0; sent < size && !m_stop; sent += chunk) {
            // A client that gives up closes the connection early. Without MSG_NOSIGNAL the next
            // send could end the whole test program with SIGPIPE; with it the send fails and the
            // loop ends.
            if (::send(client, body.data() + sent, std::min(chunk, size - sent), MSG_NOSIGNAL) < 0)
                break;
            std::this_thread::sleep_for(interval);
        }
        ::close(client);
    }

    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

// The slow servers would need far longer than the test may take: 1000 s at 10 bytes per 100 ms, 50
// s at 100 bytes per 50 ms.
TEST(ListDownload, ATricklingServerIsLeftWithTheReason) {
    const struct {
        const char *label;
        std::size_t chunk;
        std::chrono::milliseconds interval;
        DownloadSettings settings;
        std::string error; // empty: downloaded whole
    } cases[] = {
        {"honest", 1 << 12, 0ms, {true, false, 1 << 20, 2000ms, 300ms, 1000}, ""},
        // 10 bytes every 100 ms, where 1000 bytes/s are asked once the grace is over
        {"too slow", 10, 100ms, {true, false, 1 << 20, 60000ms, 300ms, 1000}, "too slow"},
        // fast enough for the rate, but never done
        {"too long", 100, 50ms, {true, false, 1 << 20, 700ms, 300ms, 10}, "gave up after 700 ms"},
    };
    for (const auto &downloadCase : cases) {
        SCOPED_TRACE(downloadCase.label);
        const std::size_t size = 100'000;
        const TricklingServer server(size, downloadCase.chunk, downloadCase.interval);
        const Download download = downloadList(server.url(), downloadCase.settings);
        if (downloadCase.error.empty()) {
            // The message after << is evaluated only when the expectation fails, so the error is
            // read only if there is one.
            EXPECT_FALSE(download.error) << *download.error;
            EXPECT_EQ(download.body.size(), size);
        } else {
            ASSERT_TRUE(download.error);
            EXPECT_NE(download.error->find(downloadCase.error), std::string::npos)
                << *download.error;
            EXPECT_TRUE(download.body.empty());
        }
    }
}

} // namespace
} // namespace zentavi::import
