#include "ProgramLauncher.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace zentavi::confinement {

namespace {

// The player's end of the socket pair; -1 without a helper.
int requestSocket = -1;

[[noreturn]] void serveRequests(int socket, const std::string &program) {
    ::prctl(PR_SET_NAME, "zentavi-launch", 0, 0, 0);
    // The started programs are reaped by the kernel; they outlive the helper.
    std::signal(SIGCHLD, SIG_IGN);
    char name[256];
    for (;;) {
        const ssize_t size = ::recv(socket, name, sizeof name, 0);
        if (size < 0 && errno == EINTR)
            continue;
        if (size <= 0)
            _exit(0);
        if (std::string(name, static_cast<std::size_t>(size)) != program)
            continue;
        const pid_t child = ::fork();
        if (child == 0) {
            std::signal(SIGCHLD, SIG_DFL);
            ::close(socket);
            ::setsid();
            ::execlp(program.c_str(), program.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
    }
}

} // namespace

bool startLauncher(const std::string &program) {
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets) != 0)
        return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(sockets[0]);
        ::close(sockets[1]);
        return false;
    }
    if (child == 0) {
        ::close(sockets[0]);
        // Nothing else the player had open stays open in the helper and what it starts.
        ::close_range(3, static_cast<unsigned>(sockets[1]) - 1, 0);
        ::close_range(static_cast<unsigned>(sockets[1]) + 1, ~0u, 0);
        serveRequests(sockets[1], program);
    }
    ::close(sockets[1]);
    requestSocket = sockets[0];
    return true;
}

bool launchThroughLauncher(const std::string &program) {
    if (requestSocket < 0)
        return false;
    return ::send(requestSocket, program.data(), program.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(program.size());
}

} // namespace zentavi::confinement
