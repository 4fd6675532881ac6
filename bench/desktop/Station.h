#pragma once
// A loopback TV station: tests/support/stream_server.py serving one folder of media.

#include "Child.h"

#include <chrono>
#include <string>
#include <vector>

namespace zentavi::bench {

// Makes the benchmark's media of those sets (make_desktop_media.py) unless it is already there;
// throws std::runtime_error when that fails.
void makeDesktopMedia(const std::string &folder, const std::vector<std::string> &sets);

class Station {
  public:
    // Throws std::runtime_error when the server does not come up.
    explicit Station(const std::string &mediaFolder);
    ~Station();
    Station(const Station &) = delete;
    Station &operator=(const Station &) = delete;

    // http://127.0.0.1:<port><path>
    std::string url(const std::string &path) const;
    int port() const { return m_port; }
    // About when its on-air clock started (when it said it was up).
    std::chrono::steady_clock::time_point started() const { return m_started; }

  private:
    Child m_server;
    int m_stdin = -1; // the server ends when this closes
    int m_port = 0;
    std::chrono::steady_clock::time_point m_started;
};

} // namespace zentavi::bench
