// The rules as the kernel enforces them, in a forked child so the test process stays free.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ConfinementRules.h"
#include "Landlock.h"

namespace zentavi::confinement {
namespace {

namespace stdfs = std::filesystem;

// Each parameter is a Landlock ABI number. Every test gets a fresh tree: lists is the folder to be
// written, input.m3u the file to be read, and elsewhere and secret are neighbours the rules do not
// name.
class RestrictSelf : public testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        // The skip returns from SetUp before the tree is made, so root_ stays empty and TearDown
        // has nothing to remove.
        if (kernelAbi() < GetParam())
            GTEST_SKIP() << "the kernel offers Landlock ABI " << kernelAbi() << ", not "
                         << GetParam();
        // mkdtemp writes the chosen name over the six X's, so the pattern must be a writable
        // array.
        char pattern[] = "/tmp/zentavi-landlock-XXXXXX";
        root_ = ::mkdtemp(pattern);
        stdfs::create_directory(root_ / "lists");
        stdfs::create_directory(root_ / "elsewhere");
        std::ofstream(root_ / "input.m3u") << "#EXTM3U\n";
        std::ofstream(root_ / "secret") << "key\n";
        std::ofstream(root_ / "lists" / "0.dat") << "old\n";
    }
    void TearDown() override {
        if (!root_.empty())
            stdfs::remove_all(root_);
    }

    // Each attempt's errno (0: it succeeded), made by a child confined to the importer's rules.
    std::map<std::string, int> attemptsWhenConfined() {
        // The listener is made before the fork, so the child inherits the filled-in address. Port
        // 0 lets the kernel choose a free port, which getsockname then reads back. Nobody has to
        // accept: the kernel completes connections into the backlog.
        int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(listener, 4);
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size);
        int report[2];
        EXPECT_EQ(::pipe(report), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(report[0]);
            // Only the child is restricted, because a Landlock restriction cannot be lifted again
            // and the parent still has to delete the tree and run the other levels. Passing
            // GetParam() lets a newer kernel be tested at an older level.
            const RestrictOutcome outcome = restrictSelf(
                importRules((root_ / "lists").string(), {(root_ / "input.m3u").string()}),
                GetParam());
            std::string text = outcome.error.empty() ? "" : "error " + outcome.error + "\n";
            // Takes errno as the call in the argument left it, so nothing that may change errno
            // should come between an attempt and its note. A refused read becomes the line "read
            // secret 13", 13 being EACCES on Linux.
            const auto note = [&](const char *what, bool ok) {
                text += std::string(what) + " " + std::to_string(ok ? 0 : errno) + "\n";
            };
            // Closes only after a successful open, so a failed one leaves its errno for note.
            const auto openFile = [](const stdfs::path &path, int flags) {
                const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
                if (fd >= 0)
                    ::close(fd);
                return fd >= 0;
            };
            note("read input", openFile(root_ / "input.m3u", O_RDONLY));
            note("create in lists", openFile(root_ / "lists" / "new", O_WRONLY | O_CREAT));
            // Needs the file made by the attempt before it, and replaces the existing 0.dat rather
            // than taking a free name.
            note("rename in lists", ::rename((root_ / "lists" / "new").c_str(),
                                             (root_ / "lists" / "0.dat").c_str()) == 0);
            note("create elsewhere", openFile(root_ / "elsewhere" / "x", O_WRONLY | O_CREAT));
            note("read secret", openFile(root_ / "secret", O_RDONLY));
            note("append secret", openFile(root_ / "secret", O_WRONLY | O_APPEND));
            // truncate works on a path without opening the file for writing, so a refused append
            // says nothing about it and it needs an attempt of its own.
            note("truncate secret", ::truncate((root_ / "secret").c_str(), 0) == 0);
            const int tcp = ::socket(AF_INET, SOCK_STREAM, 0);
            note("connect",
                 ::connect(tcp, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
            const int server = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in any{};
            any.sin_family = AF_INET;
            // With port 0 the bind cannot fail because a port is taken.
            any.sin_port = htons(0);
            note("bind", ::bind(server, reinterpret_cast<sockaddr *>(&any), sizeof any) == 0);
            // A successful exec would replace the process and lose the collected text, so a
            // grandchild tries it. It inherits the restriction.
            const pid_t shell = ::fork();
            if (shell == 0) {
                ::execl("/bin/true", "true", static_cast<char *>(nullptr));
                // Reached only if execl failed. The errno travels as the exit status, and the
                // child puts it back into errno for note.
                _exit(errno);
            }
            int status = 0;
            ::waitpid(shell, &status, 0);
            errno = WEXITSTATUS(status);
            note("exec", WEXITSTATUS(status) == 0);
            (void)!::write(report[1], text.data(), text.size());
            // Leaves without running the exit handlers or flushing the stream buffers copied from
            // the test process.
            _exit(0);
        }
        ::close(report[1]);
        ::close(listener);
        std::string text;
        char buffer[512];
        // Reads to end of file, which comes only when every write end is closed. That is why the
        // parent closes its own copy first.
        for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        ::close(report[0]);
        ::waitpid(child, nullptr, 0);
        EXPECT_EQ(text.find("error"), std::string::npos) << text;
        std::map<std::string, int> results;
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = text.find('\n', start);
            const std::string line = text.substr(start, end - start);
            // The names contain spaces, so the last space is the separator: "create in lists 0"
            // gives "create in lists" and 0.
            const std::size_t space = line.rfind(' ');
            results[line.substr(0, space)] = std::atoi(line.c_str() + space + 1);
            start = end + 1;
        }
        return results;
    }

    stdfs::path root_;
};

TEST_P(RestrictSelf, OnlyTheNamedFolderIsWrittenAndNothingIsStarted) {
    const int abi = GetParam();
    std::map<std::string, int> results = attemptsWhenConfined();
    EXPECT_EQ(results["read input"], 0);
    EXPECT_EQ(results["create in lists"], 0);
    EXPECT_EQ(results["rename in lists"], 0);
    EXPECT_EQ(results["create elsewhere"], EACCES);
    EXPECT_EQ(results["read secret"], EACCES);
    EXPECT_EQ(results["append secret"], EACCES);
    // Before ABI 3 the kernel cannot refuse a truncation.
    EXPECT_EQ(results["truncate secret"], abi >= 3 ? EACCES : 0);
    EXPECT_EQ(results["connect"], 0);
    // Landlock can restrict TCP from ABI 4 on, so at lower levels the same bind goes through.
    EXPECT_EQ(results["bind"], abi >= 4 ? EACCES : 0);
    EXPECT_EQ(results["exec"], EACCES);
    EXPECT_EQ(results.size(), 10u);
}

// Levels above the running kernel's are skipped in SetUp, and the names read Abi1 to Abi7.
INSTANTIATE_TEST_SUITE_P(Abis, RestrictSelf, testing::Values(1, 2, 3, 4, 5, 6, 7),
                         [](const auto &info) { return "Abi" + std::to_string(info.param); });

} // namespace
} // namespace zentavi::confinement
