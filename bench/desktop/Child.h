#pragma once
// A program the benchmark starts and ends itself: fork/exec with extra environment, its output
// to a log file, ended by its own process id.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace zentavi::bench {

struct Launch {
    std::vector<std::string> argv;
    std::vector<std::string> env; // NAME=value, on top of the benchmark's own environment
    std::string logPath;          // stdout and stderr; /dev/null when empty
};

class Child {
  public:
    Child() = default;
    // Throws std::runtime_error when fork fails; a failed exec shows as a quick exit 127.
    // stdinFd and stdoutFd replace the log for those streams when not -1.
    explicit Child(const Launch &launch, int stdinFd = -1, int stdoutFd = -1);
    ~Child();
    Child(Child &&other) noexcept;
    Child &operator=(Child &&other) noexcept;
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    pid_t pid() const { return m_pid; }
    bool running();
    // Waits for it to end by itself; its exit code, or -1 when a signal ended it.
    int waitForExit();
    // The same, giving up after timeout (it is left running then).
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);
    // SIGTERM, then SIGKILL when it is still there after a few seconds; reaps it.
    void end();

  private:
    pid_t m_pid = -1;
};

} // namespace zentavi::bench
