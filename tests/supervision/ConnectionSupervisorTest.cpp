// The supervisor on real notifications: a child process loads the connection filter and passes
// its listener, as a decoder does, then connects; the test's supervisor decides and connects.

#include "SupervisedChild.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zentavi::testing {
namespace {

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

// 0 when connected, else the errno.
int connectOnce(const sockaddr_in &to, bool blocking) {
    // Both kinds of socket are needed because the two tests of a successful connect differ: a
    // blocking call returns its result directly, a non-blocking one usually finishes later.
    const int s = ::socket(AF_INET, SOCK_STREAM | (blocking ? 0 : SOCK_NONBLOCK), 0);
    int result = ::connect(s, reinterpret_cast<const sockaddr *>(&to), sizeof to) == 0 ? 0 : errno;
    // EINPROGRESS only says that the connect is under way. Once the socket turns writable,
    // SO_ERROR holds the final outcome, 0 or an errno, and replaces it.
    if (result == EINPROGRESS) {
        pollfd p{s, POLLOUT, 0};
        ::poll(&p, 1, 5000);
        socklen_t size = sizeof result;
        ::getsockopt(s, SOL_SOCKET, SO_ERROR, &result, &size);
    }
    ::close(s);
    return result;
}

TEST(ConnectionSupervisor, MakesTheConnectionsTheLineAllowsAndRefusesTheRest) {
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the kernel pick a free port, which is read back after the bind so that the
    // children know where to connect.
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    // Nothing accepts while the children run. The kernel completes their connections into this
    // backlog, where they wait to be counted at the end.
    ASSERT_EQ(::listen(server, 16), 0);
    ::getsockname(server, reinterpret_cast<sockaddr *>(&address), &size);
    const std::uint16_t port = ntohs(address.sin_port);

    // The line names 127.0.0.1: both ways of connecting reach the server.
    SupervisedChild allowed = startSupervisedChild(
        [&] {
            const int nonBlocking = connectOnce(loopback(port), false);
            const int blocking = connectOnce(loopback(port), true);
            return nonBlocking == 0 && blocking == 0 ? 0 : 1;
        },
        "http://127.0.0.1/");
    EXPECT_EQ(waitForExit(allowed.pid), 0);
    EXPECT_EQ(allowed.supervisor->counts().allowed, 2U);

    // A public line: the machine is out of reach, and the server hears nothing.
    SupervisedChild refused =
        startSupervisedChild([&] { return connectOnce(loopback(port), false) == EACCES ? 0 : 1; },
                             "http://203.0.113.7/");
    EXPECT_EQ(waitForExit(refused.pid), 0);
    // The count shows that the EACCES came from a decision of the supervisor, not from elsewhere.
    EXPECT_EQ(refused.supervisor->counts().refused, 1U);
    ::fcntl(server, F_SETFL, O_NONBLOCK);
    int accepted = 0;
    // The listener was made non-blocking, so accept fails once the queue is empty and ends the
    // loop; otherwise it would wait forever for a third connection.
    for (int c; (c = ::accept(server, nullptr, nullptr)) >= 0; ++accepted)
        ::close(c);
    EXPECT_EQ(accepted, 2) << "the allowed child's two connections only";
    ::close(server);
}

TEST(ConnectionSupervisor, AChildThatFloodsItIsKilled) {
    SupervisedChild flooding = startSupervisedChild(
        [] {
            // The loop has no way out, so the child can end only by a signal. Its line names
            // another address than loopback, as in the refused case above.
            for (;;)
                connectOnce(loopback(9), false);
            return 0;
        },
        "http://203.0.113.7/");
    // A death by signal is reported as 200 plus its number, here 209, which keeps it apart from
    // the 0 and 1 the other children return.
    EXPECT_EQ(waitForExit(flooding.pid), 200 + SIGKILL);
}

TEST(ConnectionSupervisor, WithTheSupervisorGoneConnectsFailAtOnce) {
    SupervisedChild orphaned = startSupervisedChild(
        [] {
            ::sleep(1);
            return connectOnce(loopback(9), true) == ENOSYS ? 0 : 1;
        },
        "http://127.0.0.1/");
    orphaned.supervisor.reset();
    EXPECT_EQ(waitForExit(orphaned.pid), 0);
}

} // namespace
} // namespace zentavi::testing
