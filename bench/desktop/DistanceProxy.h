#pragma once
// A station far away: distance_proxy.py relaying one loopback station with a round trip's
// delays, counting what the player asks of it.

#include "Child.h"

#include <chrono>
#include <optional>
#include <string>

namespace zentavi::bench {

struct ProxyCounts {
    int connections = 0;
    int requests = 0;
    int playlists = 0;
    // When the first key frame of an MPEG-TS stream reached the player; none came when empty.
    std::optional<std::chrono::steady_clock::time_point> keyFrame;
};

class DistanceProxy {
  public:
    // Warm: no handshake's round trip, as if a connection to the host were open already.
    // Throws std::runtime_error when the relay does not come up.
    DistanceProxy(int stationPort, int rttMs, bool warm = false);
    ~DistanceProxy();
    DistanceProxy(const DistanceProxy &) = delete;
    DistanceProxy &operator=(const DistanceProxy &) = delete;

    // http://127.0.0.1:<relay's port><path>
    std::string url(const std::string &path) const;
    // What came since the last call.
    ProxyCounts take();

  private:
    std::string readLine();

    Child m_relay;
    int m_stdin = -1; // the relay ends when this closes
    int m_stdout = -1;
    int m_port = 0;
};

} // namespace zentavi::bench
