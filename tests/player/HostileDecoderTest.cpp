// A decoder that breaks the protocol, floods the player or dies mid-frame is ended, and the
// player carries on: the test plays the decoder's end of a real channel.

#include "DecoderLink.h"
#include "DecoderProtocol.h"
#include "PacketChannel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cerrno>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zentavi::testing {
namespace {

using namespace zentavi::decoder;
using Packet = std::vector<std::uint8_t>;

// `act` runs on the test's own thread, so the event loop stands still until it returns, unless
// `act` turns the loop itself as FloodOfEvents does.
struct Misdeed {
    const char *name;
    // Done on the decoder's end once the player took its Setup and heard Ready.
    std::function<void(int channel)> act;
};

// The result is dropped on purpose: a send may fail because the player has already ended the
// channel, and the verdict comes from `ended`, not from here.
void sendAll(int channel, const Packet &packet) {
    sendPacket(channel, packet);
}

class HostileDecoder : public ::testing::TestWithParam<Misdeed> {};

TEST_P(HostileDecoder, IsEndedAndThePlayerCarriesOn) {
    // pair[0] becomes the player's end and pair[1] the decoder's. SOCK_SEQPACKET keeps packet
    // boundaries and order, so Ready arrives ahead of the misdeed.
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
    // A stand-in process for the decoder's pidfd.
    const pid_t child = ::fork();
    // The child sleeps until a signal ends it; `_exit` keeps it from running the test program's
    // exit handlers should `pause` return.
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    ASSERT_GE(pidfd, 0);
    // pair[0] and pidfd are handed over here; from now on the test itself closes only pair[1].
    std::unique_ptr<DecoderLink> link = DecoderLink::start(pair[0], pidfd, QSize(64, 64));
    ASSERT_TRUE(link);
    bool ended = false;
    QObject::connect(link.get(), &DecoderLink::ended, [&] { ended = true; });

    Packet setup;
    std::vector<int> fds;
    ASSERT_EQ(receivePacket(pair[1], setup, kMaxPacket, fds, 8, true), ReceiveResult::Packet);
    EXPECT_EQ(fds.size(), kFrameBuffers + 1) << "the frame buffers and the sound pipe";
    // Received descriptors are this process's own copies, which would pile up from one parameter
    // to the next if left open.
    for (int fd : fds)
        ::close(fd);
    sendAll(pair[1], readyEvent());
    link->setTarget(QSize(64, 64));
    GetParam().act(pair[1]);

    QElapsedTimer clock;
    clock.start();
    // `processEvents` returns once nothing is pending, so this polls; a link that never ends fails
    // the check below after 10 seconds instead of hanging.
    while (!ended && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(link->hasEnded());
    // `ended` is declared after `link` and would be destroyed first, so the link goes now, while
    // the lambda's reference is still valid.
    link.reset();
    ::close(pair[1]);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

// The names become test name suffixes, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Decoders, HostileDecoder,
    ::testing::Values(Misdeed{"Garbage",
                              [](int c) {
                                  sendAll(c, Packet{0xde, 0xad, 0xbe, 0xef, 0x01});
                              }},
                      Misdeed{"Oversized",
                              [](int c) { sendAll(c, Packet(kMaxPacket + 100, std::uint8_t{7})); }},
                      Misdeed{"FrameInNoBuffer",
                              [](int c) {
                                  // Differs from DiesMidFrame's event only in the first value, 5
                                  // instead of 0.
                                  sendAll(c, frameReadyEvent({5, 64, 64, 256}));
                              }},
                      Misdeed{"FramePastItsBuffer",
                              [](int c) {
                                  // Differs from DiesMidFrame's event only in the last value,
                                  // 1048576 instead of 256.
                                  sendAll(c, frameReadyEvent({0, 64, 64, 1 << 20}));
                              }},
                      Misdeed{"FloodOfEvents",
                              [](int c) {
                                  // As fast as the channel takes them, the player reading
                                  // meanwhile.
                                  ::fcntl(c, F_SETFL, O_NONBLOCK);
                                  QElapsedTimer clock;
                                  clock.start();
                                  // Only a successful send counts towards the 6000. On a full
                                  // channel a blocking send would keep this thread from the event
                                  // loop; EAGAIN turns the loop instead, and the clock stops the
                                  // flood if the channel stays full.
                                  for (int sent = 0; sent < 6000 && clock.elapsed() < 5000;) {
                                      if (sendPacket(c, usageEvent(1, 1)))
                                          ++sent;
                                      else if (errno == EAGAIN)
                                          QCoreApplication::processEvents();
                                      else
                                          break; // the player has ended it
                                  }
                              }},
                      Misdeed{"DiesMidFrame",
                              [](int c) {
                                  // The `shutdown` that follows cuts the connection itself; a
                                  // plain `close` would not, as the forked child still holds a
                                  // copy of this end.
                                  sendAll(c, frameReadyEvent({0, 64, 64, 256}));
                                  ::shutdown(c, SHUT_RDWR);
                              }}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace zentavi::testing
