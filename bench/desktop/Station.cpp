/*
 * Runs two Python helpers: one makes the media and is waited for, the other serves it for as long
 * as the Station lives. Two pipes tie the server to this object: its output reports the port once,
 * and its input, held open in m_stdin, keeps it running.
 */
#include "Station.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace zentavi::bench {

void makeDesktopMedia(const std::string &folder, const std::vector<std::string> &sets) {
    std::vector<std::string> argv{"python3", ZENTAVI_DESKTOP_MEDIA_SCRIPT, folder};
    argv.insert(argv.end(), sets.begin(), sets.end());
    // Its progress goes to the benchmark's own error output.
    Child maker({argv, {}, "/dev/stderr"});
    if (maker.waitForExit() != 0)
        throw std::runtime_error("make_desktop_media.py failed");
}

Station::Station(const std::string &mediaFolder) {
    int in[2], out[2];
    // Close-on-exec keeps the server from inheriting the write end of its own input, which would
    // hide the end of file from it.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    m_server = Child(
        {{"python3", ZENTAVI_STREAM_SERVER_SCRIPT, "--media", mediaFolder, "--exit-on-stdin-eof"},
         {},
         ""},
        in[0], out[1]);
    close(in[0]);
    // With this copy closed, a server that dies makes the read below return 0.
    close(out[1]);
    m_stdin = in[1];

    // Its first line: "PORT <n>".
    std::string line;
    pollfd ready{out[0], POLLIN, 0};
    // The 30 seconds apply to each wait, not to the whole line.
    while (line.find('\n') == std::string::npos && poll(&ready, 1, 30000) > 0) {
        char buffer[64];
        const ssize_t got = read(out[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        line.append(buffer, std::size_t(got));
    }
    close(out[0]);
    if (line.rfind("PORT ", 0) != 0)
        throw std::runtime_error("the stream server did not start");
    m_port = std::atoi(line.c_str() + 5);
    m_started = std::chrono::steady_clock::now();
}

Station::~Station() {
    // Closing comes first, so the server sees its end of input before end() is called.
    close(m_stdin);
    m_server.end();
}

std::string Station::url(const std::string &path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

} // namespace zentavi::bench
