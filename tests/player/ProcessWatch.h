#pragma once
// What this process holds while a hostile stream plays: memory, descriptors and sockets bound
// to a wildcard address (reachable from any network the machine is on). Sampled on a thread of
// its own, so growth inside libmpv is seen even while the Qt thread waits.

#include <QtGlobal>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace zentavi::testing {

class ProcessWatch {
  public:
    // Starts measuring from now. Memory this far above the start ends the process at once: a
    // runaway stream must not take the machine with it.
    explicit ProcessWatch(qint64 emergencyGrowthBytes);
    ~ProcessWatch();
    ProcessWatch(const ProcessWatch &) = delete;
    ProcessWatch &operator=(const ProcessWatch &) = delete;

    qint64 peakGrowthBytes() const;
    int peakDescriptorGrowth() const { return m_peakDescriptors - m_startDescriptors; }
    // Whether the peak went above that growth: a test can stop waiting.
    bool exceeded(qint64 growthBytes, int descriptors) const;
    // (protocol, port) of every wildcard binding seen; protocol "tcp" or "udp".
    std::set<std::pair<QString, quint16>> wildcardSockets() const;

    static qint64 residentBytes();
    static int descriptorCount();
    // This process's sockets whose local address is 0.0.0.0 or ::, now.
    static std::set<std::pair<QString, quint16>> currentWildcardSockets();

  private:
    void run();

    const qint64 m_startResident;
    const int m_startDescriptors;
    const qint64 m_emergencyGrowth;
    const bool m_peakFromKernel; // VmHWM was reset at the start
    std::atomic<qint64> m_peakResident;
    std::atomic<int> m_peakDescriptors;
    mutable std::mutex m_mutex;
    std::set<std::pair<QString, quint16>> m_wildcard;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace zentavi::testing
