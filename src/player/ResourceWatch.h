#pragma once
// A backstop against streams that grow without end: a live playlist that inflates to millions of
// segments on reload, a demuxer that keeps everything it is sent, descriptors opened by the
// thousand. The decoder reports its memory and descriptors a few times a second; while a load is
// watched, the first report is its baseline and the first one past the bounds ends the decoder.
// (The decoder's own descriptor limit and the kernel stop one that lies about it.)

#include <cstddef>
#include <cstdint>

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

// Whether `use` is past the bounds for a load that began at `baseline`. The ceiling never comes
// below a little above the baseline, so a machine short of memory still plays.
bool exceedsBounds(const ResourceUse &use, const ResourceUse &baseline,
                   const ResourceBounds &bounds);

class ResourceWatch {
  public:
    explicit ResourceWatch(ResourceBounds bounds = {}) : m_bounds(bounds) {}

    // A load begins: the next sample is its baseline.
    void loadStarting();
    // Nothing is loaded: nothing to watch.
    void stopWatching();
    void setBounds(ResourceBounds bounds) { m_bounds = bounds; }
    // A report of the decoder's use; true (once a load) when the watched load is past its bounds.
    bool sample(const ResourceUse &use);

  private:
    ResourceBounds m_bounds;
    ResourceUse m_baseline;
    bool m_watching = false;
    bool m_baselineDue = false;
};

} // namespace zentavi
