/*
 * Runs a Python relay as a child process and talks to it over two pipes, commands going to its
 * input and one-line replies coming from its output. The constructor blocks until the relay has
 * announced its port, which url() then puts into loopback addresses. take() sends a command and
 * reads its reply, so one reply must be read for each command or later calls would read stale
 * lines.
 */
#include "DistanceProxy.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace zentavi::bench {

DistanceProxy::DistanceProxy(int stationPort, int rttMs, bool warm) {
    int in[2], out[2];
    // Close-on-exec keeps these ends out of programs started later; an inherited copy of the
    // relay's input would stop it from seeing the end of input.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    std::vector<std::string> argv{"python3", ZENTAVI_DISTANCE_PROXY_SCRIPT,
                                  "--to",    std::to_string(stationPort),
                                  "--rtt",   std::to_string(rttMs)};
    if (warm)
        argv.push_back("--warm");
    m_relay = Child({argv, {}, ""}, in[0], out[1]);
    // The relay has its own copies. Were out[1] left open here, readLine() would get no end of
    // file when the relay exits.
    close(in[0]);
    close(out[1]);
    m_stdin = in[1];
    m_stdout = out[0];
    const std::string line = readLine();
    if (line.rfind("PORT ", 0) != 0)
        throw std::runtime_error("the distance proxy did not start");
    m_port = std::atoi(line.c_str() + 5);
}

DistanceProxy::~DistanceProxy() {
    // Closing the input first lets the relay finish by itself before end().
    close(m_stdin);
    close(m_stdout);
    m_relay.end();
}

std::string DistanceProxy::url(const std::string &path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::string DistanceProxy::readLine() {
    // One byte at a time: nothing is read past the line.
    std::string line;
    pollfd ready{m_stdout, POLLIN, 0};
    // The 30 s apply to each byte, not to the line. A timeout, an error or the end of file returns
    // what has come so far, perhaps nothing, so callers check the format.
    while (poll(&ready, 1, 30000) > 0) {
        char c;
        if (read(m_stdout, &c, 1) != 1 || c == '\n')
            break;
        line += c;
    }
    return line;
}

ProxyCounts DistanceProxy::take() {
    static const char kCount[] = "count\n";
    if (write(m_stdin, kCount, sizeof kCount - 1) != sizeof kCount - 1)
        throw std::runtime_error("the distance proxy went away");
    const std::string line = readLine();
    ProxyCounts counts;
    double keyFrame = 0;
    if (std::sscanf(line.c_str(), "COUNT %d %d %d %lf", &counts.connections, &counts.requests,
                    &counts.playlists, &keyFrame) != 4)
        throw std::runtime_error("the distance proxy answered: " + line);
    // Seconds on the steady clock: 12.5 becomes the point 12.5 s after its epoch. Zero leaves the
    // field empty.
    if (keyFrame > 0)
        counts.keyFrame = std::chrono::steady_clock::time_point(
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(keyFrame)));
    return counts;
}

} // namespace zentavi::bench
