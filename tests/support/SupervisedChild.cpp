/*
 * Forks a child that puts itself under the connection filter and sends the filter's listener
 * descriptor back over a socket pair; the parent then builds the supervisor that decides for it.
 * The started child has to be reaped with waitForExit, which turns its wait status into one
 * number.
 */
#include "SupervisedChild.h"

#include "ConnectionRule.h"
#include "DecoderSyscalls.h"
#include "PacketChannel.h"

#include <cstdint>
#include <vector>

#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zentavi::testing {

SupervisedChild startSupervisedChild(const std::function<int()> &body, const std::string &line) {
    SupervisedChild started;
    int channel[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, channel) != 0)
        return started;
    started.pid = ::fork();
    if (started.pid == 0) {
        ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
        std::string error;
        const int listener = sandbox::loadConnectionListenerFilter(error);
        const int passed[] = {listener};
        const std::uint8_t byte = 0;
        if (listener < 0 || !decoder::sendPacket(channel[1], {&byte, 1}, passed))
            ::_exit(100);
        ::close(listener);
        ::_exit(body());
    }
    ::close(channel[1]);
    if (started.pid < 0) {
        ::close(channel[0]);
        return started;
    }
    std::vector<std::uint8_t> packet;
    std::vector<int> fds;
    // The parent's copy of channel[1] is closed by now, so a child that exits without sending ends
    // the stream.
    decoder::receivePacket(channel[0], packet, 16, fds, 1, true);
    ::close(channel[0]);
    // Nobody has waited for the child yet, so even after an early exit its pid cannot belong to
    // another process.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, started.pid, 0));
    if (fds.size() == 1 && pidfd >= 0) {
        started.supervisor = ConnectionSupervisor::start(fds[0], pidfd, {});
        started.supervisor->beginChannel(lineReachOf(line));
    } else {
        for (const int fd : fds)
            ::close(fd);
    }
    if (pidfd >= 0)
        ::close(pidfd);
    return started;
}

int waitForExit(pid_t child) {
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return -1;
    // A body returning 3 gives 3; SIGKILL (9) gives 209.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200 + WTERMSIG(status);
}

} // namespace zentavi::testing
