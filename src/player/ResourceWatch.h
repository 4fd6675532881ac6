#pragma once
// A backstop against streams that grow without end: a live playlist that inflates to millions of
// segments on reload, a demuxer that keeps everything it is sent, descriptors opened by the
// thousand. While a load is watched, a thread of its own samples the program's resident memory
// and open descriptors a few times a second and reports once when either has grown past its
// bound since the load began. Whoever is told retires the core; the peak is then at most the
// bound plus one interval's growth.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace zentavi {

struct ResourceUse {
    std::size_t residentBytes = 0;
    std::size_t descriptors = 0;
};

struct ResourceBounds {
    std::size_t memoryGrowth = std::size_t(1) << 30; // above the load's start
    std::size_t memoryCeiling = 0;                   // in all; 0: half the machine's memory
    std::size_t descriptorGrowth = 256;
};

// The program's use now, from /proc/self.
ResourceUse currentResourceUse();

// Whether `use` is past the bounds for a load that began at `baseline`. The ceiling never comes
// below a little above the baseline, so a machine short of memory still plays.
bool exceedsBounds(const ResourceUse &use, const ResourceUse &baseline,
                   const ResourceBounds &bounds);

class ResourceWatch {
  public:
    // `exceeded` is called on the watch's thread with the number loadStarting() returned.
    explicit ResourceWatch(std::function<void(uint64_t load)> exceeded, ResourceBounds bounds = {},
                           std::chrono::milliseconds interval = std::chrono::milliseconds(200));
    ~ResourceWatch();
    ResourceWatch(const ResourceWatch &) = delete;
    ResourceWatch &operator=(const ResourceWatch &) = delete;

    // A load begins: watch it from what the program uses now. Memory of cores still being ended
    // is not part of that: once they have gone, the baseline is taken again without them.
    uint64_t loadStarting();
    // Nothing is loaded: nothing to watch.
    void stopWatching();
    void setBounds(ResourceBounds bounds);

  private:
    void run();

    std::function<void(uint64_t)> m_exceeded;
    std::chrono::milliseconds m_interval;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    ResourceBounds m_bounds;
    ResourceUse m_baseline;
    bool m_provisional = false; // taken while a retired core was still ending
    bool m_rebaseline = false;
    bool m_watching = false;
    bool m_ending = false;
    uint64_t m_load = 0;
    std::thread m_thread;
};

} // namespace zentavi
