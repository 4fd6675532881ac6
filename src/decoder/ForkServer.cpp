/*
 * Keeps a small process beside the program that forks a decoder or a guide reader for each
 * one-byte request. startForkServer reads the settings from the program's environment, forks, and
 * returns the socket that the request functions and receiveDecoder take as `server`. For a
 * decoder, serve() answers with the decoder's channel and a pidfd; a guide reader uses a channel
 * the program sends along and gets no answer. The server ends with the program, and each child
 * asks the kernel to be killed when the server dies.
 */
#include "ForkServer.h"

#include "DecoderMain.h"
#include "GuideReaderMain.h"
#include "PacketChannel.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace zentavi::decoder {

namespace {

// The first number after the standard streams. closeAllBut moves the kept channel here in the
// server and its children alike, so everything from 4 up can be closed in one go.
constexpr int kServerChannel = 3;
// Asks for a decoder and, sent back with two descriptors, says that it was started; a reply of 0
// says that it was not.
constexpr std::uint8_t kRequest = 'D';

// An unset variable and an empty one look the same to the caller; atoi then makes 0 of either.
std::string variable(const char *name) {
    const char *value = std::getenv(name);
    return value ? value : "";
}

DecoderStartSettings settingsFromEnvironment() {
    DecoderStartSettings settings;
    settings.unconfined = variable("ZENTAVI_UNCONFINED") == "1";
    settings.landlockAbiCap = std::atoi(variable("ZENTAVI_LANDLOCK_ABI").c_str());
    settings.testLibrary = variable("ZENTAVI_DECODER_TEST_LIBRARY");
    settings.proxy = proxyEnvironment(environ);
    // Linux numbers render nodes from 128. The search stops at the first one that can be both read
    // and written.
    for (int node = 128; node < 136 && !settings.renderNodes; ++node)
        settings.renderNodes =
            ::access(("/dev/dri/renderD" + std::to_string(node)).c_str(), R_OK | W_OK) == 0;
    if (settings.testLibrary.empty())
        return settings;
    for (char **entry = environ; entry && *entry; ++entry) {
        const std::string_view pair(*entry);
        const std::size_t equals = pair.find('=');
        const std::string_view name = pair.substr(0, equals);
        if (equals != std::string_view::npos &&
            (name == "HOME" || name.starts_with("ZENTAVI_STANDIN_")))
            settings.testVariables.emplace_back(name, pair.substr(equals + 1));
    }
    // Runs before the server is forked, so this is the program's own pid.
    settings.testVariables.emplace_back("ZENTAVI_STANDIN_PLAYER", std::to_string(::getpid()));
    return settings;
}

// Keeps the language and time zone (text and times come out right), nothing that names a
// display, a bus, a sound server or a folder.
void clearEnvironment() {
    for (char **entry = environ; entry && *entry;) {
        const std::string_view pair(*entry);
        const std::string_view name = pair.substr(0, pair.find('='));
        const bool kept =
            name == "LANG" || name == "LANGUAGE" || name == "TZ" || name.starts_with("LC_");
        if (kept) {
            ++entry;
            continue;
        }
        // unsetenv needs a terminated string, while `name` is a view that ends at the equals sign,
        // inside the very entry being removed.
        const std::string copy(name);
        ::unsetenv(copy.c_str()); // shifts the rest down
    }
}

void closeAllBut(int keep) {
    if (keep != kServerChannel) {
        ::dup2(keep, kServerChannel);
        ::close(keep);
    }
    ::syscall(SYS_close_range, kServerChannel + 1, ~0U, 0);
    // Nothing of the program's terminal or files; what writes to the standard streams writes
    // nowhere (and never into a descriptor that took their number).
    const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int fd = 0; fd < kServerChannel; ++fd)
        if (fd != nothing)
            ::dup2(nothing, fd);
    // With a standard stream closed beforehand, open may have returned 0, 1 or 2; that descriptor
    // is then already in its place and must stay.
    if (nothing > 2)
        ::close(nothing);
}

// Several children's ends can merge into one signal, hence the loop. errno is put back because the
// handler may run between a failed call and the check of its error.
void reapChildren(int) {
    const int saved = errno;
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    errno = saved;
}

// A guide reader gets the channel the program made for it; nothing is answered on the server's.
void startGuideReader(int channel, const DecoderStartSettings &settings) {
    const pid_t server = ::getpid();
    // If this fails, the program gets no other answer than its channel being closed.
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGCHLD, SIG_DFL);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the server died before prctl took effect, the death signal would not come; a changed
        // parent shows that case.
        if (::getppid() != server)
            ::_exit(0);
        ::close(kServerChannel);
        closeAllBut(channel);
        runGuideReader(kServerChannel, settings);
    }
    ::close(channel);
}

[[noreturn]] void serve(const DecoderStartSettings &settings, pid_t program) {
    struct sigaction reap {};
    reap.sa_handler = reapChildren;
    // SA_RESTART keeps a child's end from breaking off the wait for the next request.
    reap.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    ::sigaction(SIGCHLD, &reap, nullptr);
    sigset_t childSignals;
    sigemptyset(&childSignals);
    sigaddset(&childSignals, SIGCHLD);

    std::vector<std::uint8_t> packet;
    std::vector<int> fds;
    for (;;) {
        const ReceiveResult result = receivePacket(kServerChannel, packet, 16, fds, 1, true);
        if (result == ReceiveResult::Closed || ::getppid() != program)
            ::_exit(0);
        if (result == ReceiveResult::Packet && packet.size() == 1 && packet[0] == kGuideRequest &&
            fds.size() == 1) {
            startGuideReader(fds[0], settings);
            continue;
        }
        // A decoder request carries no descriptors, so whatever came along is closed and not kept.
        for (int fd : fds)
            ::close(fd);
        if (result != ReceiveResult::Packet || packet.size() != 1 || packet[0] != kRequest)
            continue;
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
            continue;
        // The pid stays ours until the pidfd holds it: no reaping in between.
        sigset_t previous;
        ::sigprocmask(SIG_BLOCK, &childSignals, &previous);
        const pid_t server = ::getpid();
        const pid_t child = ::fork();
        if (child == 0) {
            ::sigprocmask(SIG_SETMASK, &previous, nullptr);
            ::signal(SIGCHLD, SIG_DFL);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != server)
                ::_exit(0);
            ::close(pair[0]);
            ::close(kServerChannel);
            closeAllBut(pair[1]);
            runDecoder(kServerChannel, settings);
        }
        // A pidfd goes on naming this very process even after its number has been given to
        // another.
        const int pidfd = child > 0 ? static_cast<int>(::syscall(SYS_pidfd_open, child, 0)) : -1;
        ::sigprocmask(SIG_SETMASK, &previous, nullptr);
        ::close(pair[1]);
        const std::uint8_t reply = pidfd >= 0 ? kRequest : 0;
        if (pidfd >= 0) {
            // Sending duplicates both descriptors. The server closes its own copies afterwards,
            // since a copy of pair[0] kept here would hide the program's closing from the decoder.
            const int passed[] = {pair[0], pidfd};
            sendPacket(kServerChannel, {&reply, 1}, passed);
            ::close(pidfd);
        } else {
            // Without a pidfd the program could not watch this child, so it is ended and the
            // request answered as failed.
            if (child > 0)
                ::kill(child, SIGKILL);
            sendPacket(kServerChannel, {&reply, 1});
        }
        ::close(pair[0]);
    }
}

} // namespace

int startForkServer() {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return -1;
    // Read before the fork, while the environment is still whole; the server clears its own copy
    // and passes these settings on to its children.
    const DecoderStartSettings settings = settingsFromEnvironment();
    const pid_t program = ::getpid();
    const pid_t server = ::fork();
    if (server < 0) {
        ::close(pair[0]);
        ::close(pair[1]);
        return -1;
    }
    if (server == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != program)
            ::_exit(0);
        ::prctl(PR_SET_NAME, "zentavi-forks");
        ::close(pair[0]);
        closeAllBut(pair[1]);
        clearEnvironment();
        // FFmpeg reads the proxy from the environment; without one, nothing is kept.
        for (const auto &[name, value] : settings.proxy.variables)
            ::setenv(name.c_str(), value.c_str(), 1);
        serve(settings, program);
    }
    ::close(pair[1]);
    // The caller owns this end; closing it ends the server.
    return pair[0];
}

// True only means that the request was sent. The outcome comes later through receiveDecoder.
bool requestDecoder(int server) {
    const std::uint8_t request = kRequest;
    return sendPacket(server, {&request, 1});
}

// The server gets a duplicate of `channel`; the caller's own descriptor stays open and is still
// the caller's to close.
bool requestGuideReader(int server, int channel) {
    const std::uint8_t request = kGuideRequest;
    const int passed[] = {channel};
    return sendPacket(server, {&request, 1}, passed);
}

// On true the caller owns both descriptors; on false they are left as they were. `gone` tells a
// server that has ended from a reply that is missing or a refusal.
bool receiveDecoder(int server, int &channel, int &pidfd, bool &gone) {
    std::vector<std::uint8_t> packet;
    std::vector<int> fds;
    const ReceiveResult result = receivePacket(server, packet, 16, fds, 2, false);
    gone = result == ReceiveResult::Closed;
    if (result != ReceiveResult::Packet)
        return false;
    // A refusal lands here too, as it brings the byte 0 and no descriptors.
    if (fds.size() != 2 || packet.size() != 1 || packet[0] != kRequest) {
        for (int fd : fds)
            ::close(fd);
        return false;
    }
    channel = fds[0];
    pidfd = fds[1];
    return true;
}

} // namespace zentavi::decoder
