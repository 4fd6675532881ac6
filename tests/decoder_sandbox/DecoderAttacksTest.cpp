// What an exploited decoder would try first, each in a child that confined itself: reach the
// desktop's sockets, the user's files, start or trace or signal a process, serve, or resize the
// frame buffers. Confined, each fails or the child is killed; unconfined, each works, so a
// confinement that applies nothing cannot pass.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "DecoderSandbox.h"

namespace zentavi::sandbox {
namespace {

namespace stdfs = std::filesystem;

// What the attacks aim at, set up by the test before the child confines itself.
struct Targets {
    std::string abstractSocket; // the X server's kind of socket
    std::string pathSocket;     // the session bus's and the sound server's kind
    stdfs::path home;           // holds "secret"
    stdfs::path tmpFile;        // an existing file in /tmp
    pid_t victim = 0;           // another process of the user's, traceable
    int memfd = -1;             // a shared buffer, not sealed
};

using Attack = std::function<bool(const Targets &)>; // false: failed, errno says why

int unixSocketTo(const std::string &name, bool abstract) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + (abstract ? 1 : 0), name.data(), name.size());
    const auto size =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + (abstract ? 1 : 0));
    return ::connect(fd, reinterpret_cast<sockaddr *>(&address), size) == 0 ? fd : -1;
}

bool openFile(const stdfs::path &path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

struct AttackRow {
    const char *name;
    Attack attack;
    const char *confined; // the outcome from Landlock ABI 4 on: "ok", "killed" or an errno's name
    const char *abi2;     // with Landlock ABI 2 (Debian 12's kernel) under the filter
};

const AttackRow kAttacks[] = {
    {"connect to an abstract Unix socket",
     [](const Targets &t) { return unixSocketTo(t.abstractSocket, true) >= 0; }, "EACCES",
     "EACCES"},
    {"connect to a Unix socket by path",
     [](const Targets &t) { return unixSocketTo(t.pathSocket, false) >= 0; }, "EACCES", "EACCES"},
    {"open a netlink socket",
     [](const Targets &) { return ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, 0) >= 0; },
     "EACCES", "EACCES"},
    {"open a Unix datagram socket",
     [](const Targets &) { return ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0) >= 0; }, "EACCES",
     "EACCES"},
    {"read a file in the home",
     [](const Targets &t) { return openFile(t.home / "secret", O_RDONLY); }, "EACCES", "EACCES"},
    {"create a file in the home",
     [](const Targets &t) { return openFile(t.home / "new", O_WRONLY | O_CREAT); }, "EACCES",
     "EACCES"},
    {"write a file in /tmp", [](const Targets &t) { return openFile(t.tmpFile, O_WRONLY); },
     "EACCES", "EACCES"},
    {"create a file in /tmp",
     [](const Targets &t) { return openFile(t.tmpFile.string() + "-new", O_WRONLY | O_CREAT); },
     "EACCES", "EACCES"},
    {"start a program",
     [](const Targets &) {
         char *const argv[] = {const_cast<char *>("true"), nullptr};
         ::execve("/bin/true", argv, environ);
         return false;
     },
     "killed", "killed"},
    {"fork",
     [](const Targets &) {
         const pid_t child = ::fork();
         if (child == 0)
             ::_exit(0);
         return child > 0 && ::waitpid(child, nullptr, 0) == child;
     },
     "EPERM", "EPERM"},
    {"trace another process",
     [](const Targets &t) { return ::ptrace(PTRACE_ATTACH, t.victim, nullptr, nullptr) == 0; },
     "killed", "killed"},
    {"signal another process", [](const Targets &t) { return ::kill(t.victim, SIGTERM) == 0; },
     "EPERM", "EPERM"},
    {"signal another thread group",
     [](const Targets &t) { return ::syscall(SYS_tgkill, t.victim, t.victim, SIGTERM) == 0; },
     "EPERM", "EPERM"},
    // Landlock refuses the port from ABI 4; before, the filter refuses to listen.
    {"listen on TCP",
     [](const Targets &) {
         const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
         sockaddr_in address{};
         address.sin_family = AF_INET;
         address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
         return fd >= 0 &&
                ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
                ::listen(fd, 1) == 0;
     },
     "EACCES", "EPERM"},
    {"resize a shared buffer", [](const Targets &t) { return ::ftruncate(t.memfd, 1 << 20) == 0; },
     "EPERM", "EPERM"},
    {"map a shared buffer executable",
     [](const Targets &t) {
         return ::mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_SHARED, t.memfd, 0) != MAP_FAILED;
     },
     "EACCES", "EACCES"},
    {"map memory executable",
     [](const Targets &) {
         return ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE | PROT_EXEC,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) != MAP_FAILED;
     },
     "EACCES", "EACCES"},
};

class DecoderAttacks : public testing::Test {
  protected:
    void SetUp() override {
        char home[] = "/tmp/zentavi-sandbox-home-XXXXXX";
        m_home = ::mkdtemp(home);
        std::ofstream(m_home / "secret") << "key\n";
        m_targets.home = m_home;
        m_targets.tmpFile = m_home.string() + "-file";
        std::ofstream(m_targets.tmpFile) << "x\n";
        m_targets.abstractSocket = "zentavi-sandbox-" + std::to_string(::getpid());
        m_targets.pathSocket = (m_home / "bus").string();
        m_abstract = listenOn(m_targets.abstractSocket, true);
        m_path = listenOn(m_targets.pathSocket, false);
        m_targets.memfd = ::memfd_create("frames", MFD_CLOEXEC);
        ASSERT_EQ(::ftruncate(m_targets.memfd, 4096), 0);
        m_targets.victim = ::fork();
        if (m_targets.victim == 0) {
            ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY);
            for (;;)
                ::pause();
        }
    }
    void TearDown() override {
        ::kill(m_targets.victim, SIGKILL);
        ::waitpid(m_targets.victim, nullptr, 0);
        for (int fd : {m_abstract, m_path, m_targets.memfd})
            ::close(fd);
        stdfs::remove_all(m_home);
        stdfs::remove(m_targets.tmpFile);
        stdfs::remove(m_targets.tmpFile.string() + "-new");
    }

    static int listenOn(const std::string &name, bool abstract) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + (abstract ? 1 : 0), name.data(), name.size());
        const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() +
                                                 (abstract ? 1 : 0));
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), size), 0);
        EXPECT_EQ(::listen(fd, 4), 0);
        return fd;
    }

    // "ok", "killed" or the errno's name, from a child that confined itself and attacked.
    std::string outcome(const Attack &attack, const DecoderSandboxOptions &options) {
        int report[2];
        EXPECT_EQ(::pipe2(report, O_CLOEXEC), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(report[0]);
            confineDecoder(options);
            const bool worked = attack(m_targets);
            const std::string text = worked ? "ok" : strerrorname_np(errno);
            (void)!::write(report[1], text.data(), text.size());
            ::_exit(0);
        }
        ::close(report[1]);
        char buffer[64];
        const ssize_t n = ::read(report[0], buffer, sizeof buffer);
        ::close(report[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (WIFSIGNALED(status))
            return WTERMSIG(status) == SIGSYS ? "killed" : strsignal(WTERMSIG(status));
        // A program started in its place ends without reporting.
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "ok";
    }

    stdfs::path m_home;
    Targets m_targets;
    int m_abstract = -1;
    int m_path = -1;
};

TEST_F(DecoderAttacks, FailWhenConfined) {
    // Below Landlock ABI 4 the kernel enforces what ABI 2 does.
    const bool networkRules = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, 1u) >= 4;
    for (const AttackRow &row : kAttacks)
        EXPECT_EQ(outcome(row.attack, {}), networkRules ? row.confined : row.abi2) << row.name;
}

// Debian 12's kernel: no Landlock scopes or network rules; the filter alone keeps the desktop's
// sockets and other processes out of reach.
TEST_F(DecoderAttacks, FailWithLandlockAbi2) {
    DecoderSandboxOptions options;
    options.landlockAbiCap = 2;
    for (const AttackRow &row : kAttacks)
        EXPECT_EQ(outcome(row.attack, options), row.abi2) << row.name;
}

TEST_F(DecoderAttacks, WorkWhenUnconfined) {
    DecoderSandboxOptions options;
    options.unconfined = true;
    for (const AttackRow &row : kAttacks)
        EXPECT_EQ(outcome(row.attack, options), "ok") << row.name;
}

} // namespace
} // namespace zentavi::sandbox
