// What a decoder's TCP connection costs when the player decides and makes it (seccomp user
// notification, the address read from the decoder, its socket taken and connected by the
// player) next to the same connection made directly: a child process connects to a loopback
// listener again and again, the way FFmpeg does (non-blocking, then waiting to be writable) and
// the way glibc's resolver does over TCP (blocking). Rounds alternate between the two sides.
//   supervised_connect_bench [--rounds N] [--connects N]

#include "Statistics.h"
#include "SupervisedChild.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace zentavi;
using Clock = std::chrono::steady_clock;

namespace {

// Connects `count` times; writes each connection's microseconds to `out`. The exit code.
int connectLoop(const sockaddr_in &target, int count, bool blocking, int out) {
    // The times stay in memory until the loop ends, so no write to the pipe falls between two
    // measured connections.
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        const int s =
            ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK), 0);
        // The clock starts after the socket exists and is read again before it is closed, so a
        // sample holds the connect and, for a non-blocking socket, the wait for it.
        const auto start = Clock::now();
        int result = ::connect(s, reinterpret_cast<const sockaddr *>(&target), sizeof target);
        if (result != 0 && errno == EINPROGRESS) {
            pollfd p{s, POLLOUT, 0};
            ::poll(&p, 1, 5000);
            // poll reports a refused connection as writable too, so the outcome has to be read
            // from SO_ERROR.
            int error = 0;
            socklen_t size = sizeof error;
            ::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &size);
            result = error == 0 ? 0 : -1;
        }
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        ::close(s);
        // Leaves before anything is written: the parent then reads end of file with no bytes and
        // fails the whole round.
        if (result != 0)
            return 2;
    }
    // The result can be ignored because the parent counts the bytes it receives.
    [[maybe_unused]] ssize_t ignored = ::write(out, times.data(), times.size() * sizeof(double));
    return 0;
}

// Forks a new child for one round, has it run connectLoop and collects its samples through a pipe.
// Both sides run the same loop, and any failure ends the benchmark rather than giving a partial
// result.
std::vector<double> runSide(bool supervised, bool blocking, const sockaddr_in &target, int count) {
    int results[2];
    if (::pipe2(results, O_CLOEXEC) != 0)
        std::exit(1);
    auto loop = [&] { return connectLoop(target, count, blocking, results[1]); };
    testing::SupervisedChild child;
    if (supervised) {
        child = testing::startSupervisedChild(loop, "http://127.0.0.1/");
        if (!child.supervisor)
            std::exit(1);
    } else if ((child.pid = ::fork()) == 0) {
        ::_exit(loop());
    }
    ::close(results[1]);
    std::vector<double> times(static_cast<std::size_t>(count));
    std::size_t got = 0;
    auto *bytes = reinterpret_cast<char *>(times.data());
    // The parent has closed its own write end by now. Otherwise read would never report end of
    // file when a child dies early, and this loop would hang.
    while (got < times.size() * sizeof(double)) {
        const ssize_t n = ::read(results[0], bytes + got, times.size() * sizeof(double) - got);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    // Waiting comes after reading. 10,000 connections make 80,000 bytes, more than a default Linux
    // pipe holds, so a child whose pipe nobody read would never exit.
    const int status = testing::waitForExit(child.pid);
    ::close(results[0]);
    if (status != 0 || got != times.size() * sizeof(double)) {
        std::fprintf(stderr, "a %s side failed (status %d)\n", supervised ? "supervised" : "direct",
                     status);
        std::exit(1);
    }
    return times;
}

} // namespace

int main(int argc, char **argv) {
    int rounds = 5, connects = 400;
    // Options are taken in pairs: a last option without a value is ignored, and an unknown one is
    // skipped together with its value.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--rounds"))
            rounds = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--connects"))
            connects = std::atoi(argv[i + 1]);
    }
    const int listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so bind picks a free one and getsockname writes it back into target for
    // the children to connect to.
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof target;
    if (::bind(listening, reinterpret_cast<sockaddr *>(&target), sizeof target) != 0 ||
        ::listen(listening, 4096) != 0 ||
        ::getsockname(listening, reinterpret_cast<sockaddr *>(&target), &size) != 0)
        return 1;
    std::atomic<bool> done{false};
    // Accepts and closes at once, which keeps the listener's queue from filling up over the
    // rounds.
    std::thread acceptor([&] {
        while (!done) {
            const int c = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0)
                ::close(c);
        }
    });

    std::printf("connection to a loopback listener, microseconds: median of %d rounds of %d "
                "connections (each round's median)\n",
                rounds, connects);
    std::printf("%-12s %12s %12s %10s %12s\n", "socket", "direct", "supervised", "ratio", "added");
    for (bool blocking : {false, true}) {
        std::vector<double> direct, supervised;
        for (int r = 0; r < rounds; ++r) {
            direct.push_back(bench::median(runSide(false, blocking, target, connects)));
            supervised.push_back(bench::median(runSide(true, blocking, target, connects)));
        }
        // With medians of 20 direct and 50 supervised, the line shows a ratio of 2.50x and 30.0
        // added.
        const double d = bench::median(direct), s = bench::median(supervised);
        std::printf("%-12s %12.1f %12.1f %9.2fx %12.1f\n", blocking ? "blocking" : "non-blocking",
                    d, s, s / d, s - d);
    }
    // Set before the wake-up connection: the other way round, the acceptor could take that
    // connection, still see false and block in accept4 for good.
    done = true;
    // Wakes the acceptor.
    const int poke = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::connect(poke, reinterpret_cast<sockaddr *>(&target), sizeof target);
    ::close(poke);
    acceptor.join();
    return 0;
}
