/*
 * Judges whether memory or descriptor use has grown too far since a load began. loadStarting()
 * arms the watch, the next sample becomes the baseline, and later ones are compared with it until
 * one is past the bounds.
 */
#include "ResourceWatch.h"

#include <unistd.h>

#include <algorithm>

namespace zentavi {

namespace {

std::size_t halfTheMachine() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0
               ? static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize) / 2
               : 0;
}

} // namespace

bool exceedsBounds(const ResourceUse &use, const ResourceUse &baseline,
                   const ResourceBounds &bounds) {
    const std::size_t ceiling = bounds.memoryCeiling != 0 ? bounds.memoryCeiling : halfTheMachine();
    // In MiB, with a growth of 1024 and a ceiling of 1000: a baseline of 200 gives min(1224,
    // max(1000, 456)) = 1000, a baseline of 900 gives min(1924, max(1000, 1156)) = 1156.
    std::size_t memoryLimit = baseline.residentBytes + bounds.memoryGrowth;
    if (ceiling != 0)
        memoryLimit = std::min(memoryLimit,
                               std::max(ceiling, baseline.residentBytes + bounds.memoryGrowth / 4));
    return use.residentBytes > memoryLimit ||
           use.descriptors > baseline.descriptors + bounds.descriptorGrowth;
}

void ResourceWatch::loadStarting() {
    m_watching = true;
    m_baselineDue = true;
}

void ResourceWatch::stopWatching() {
    m_watching = false;
}

bool ResourceWatch::sample(const ResourceUse &use) {
    if (!m_watching)
        return false;
    if (m_baselineDue) {
        m_baseline = use;
        m_baselineDue = false;
        return false;
    }
    if (!exceedsBounds(use, m_baseline, m_bounds))
        return false;
    // Disarmed here, so true comes once a load.
    m_watching = false;
    return true;
}

} // namespace zentavi
