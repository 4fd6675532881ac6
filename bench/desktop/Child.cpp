/*
 * Starts a program with fork and exec and owns its process until it is reaped. m_pid carries all
 * the state: positive while there is a child to wait for, -1 before a launch, after reaping or
 * after a move. The waits and end() check it first, so an id already reaped, which the kernel may
 * reuse, is not signalled.
 */
#include "Child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace zentavi::bench {

Child::Child(const Launch &launch, int stdinFd, int stdoutFd) {
    std::vector<char *> argv;
    for (const std::string &arg : launch.argv)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);

    m_pid = fork();
    if (m_pid < 0)
        throw std::runtime_error("fork failed");
    if (m_pid > 0)
        return;

    // The child: the benchmark is single-threaded, so setenv before exec is safe here.
    const char *logPath = launch.logPath.empty() ? "/dev/null" : launch.logPath.c_str();
    // dup2 does not copy the close-on-exec flag, so the program keeps the three standard streams
    // while these two descriptors close at exec.
    const int log = open(logPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    dup2(stdinFd != -1 ? stdinFd : devNull, STDIN_FILENO);
    dup2(stdoutFd != -1 ? stdoutFd : log, STDOUT_FILENO);
    dup2(log, STDERR_FILENO);
    for (const std::string &entry : launch.env) {
        // Splits at the first '=', so A=b=c sets A to b=c.
        const std::size_t eq = entry.find('=');
        setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
    }
    execvp(argv[0], argv.data());
    // _exit skips the exit handlers and stdio buffers copied from the parent, which would
    // otherwise run or be flushed twice.
    _exit(127);
}

Child::~Child() {
    end();
}

Child::Child(Child &&other) noexcept : m_pid(other.m_pid) {
    other.m_pid = -1;
}

Child &Child::operator=(Child &&other) noexcept {
    if (this != &other) {
        // The child held so far is ended first, which can block for the whole grace period of
        // end().
        end();
        m_pid = other.m_pid;
        other.m_pid = -1;
    }
    return *this;
}

bool Child::running() {
    if (m_pid <= 0)
        return false;
    int status = 0;
    // Seeing the exit here also reaps it and drops its status, so a later waitForExit() returns
    // -1.
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        return false;
    }
    return true;
}

int Child::waitForExit() {
    if (m_pid <= 0)
        return -1;
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::optional<int> Child::waitForExit(std::chrono::milliseconds timeout) {
    // With no child the answer is -1; an empty optional means only that the time ran out.
    if (m_pid <= 0)
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    // Looked at every millisecond: its exit is timed by when it is seen.
    while (waitpid(m_pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Child::end() {
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (waitpid(m_pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            // SIGKILL cannot be caught or ignored, so the wait after it needs no deadline.
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m_pid = -1;
}

} // namespace zentavi::bench
