#include "ResourceWatch.h"

#include "CoreReaper.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace zentavi {

namespace {

std::size_t residentBytes() {
    std::FILE *statm = std::fopen("/proc/self/statm", "re");
    if (!statm)
        return 0;
    unsigned long size = 0, resident = 0;
    const int read = std::fscanf(statm, "%lu %lu", &size, &resident);
    std::fclose(statm);
    return read == 2 ? resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

std::size_t openDescriptors() {
    DIR *folder = opendir("/proc/self/fd");
    if (!folder)
        return 0;
    std::size_t count = 0;
    while (const dirent *entry = readdir(folder))
        count += entry->d_name[0] != '.';
    closedir(folder);
    return count > 0 ? count - 1 : 0; // the listing's own
}

std::size_t halfTheMachine() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0
               ? static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize) / 2
               : 0;
}

} // namespace

ResourceUse currentResourceUse() {
    return {residentBytes(), openDescriptors()};
}

bool exceedsBounds(const ResourceUse &use, const ResourceUse &baseline,
                   const ResourceBounds &bounds) {
    const std::size_t ceiling = bounds.memoryCeiling != 0 ? bounds.memoryCeiling : halfTheMachine();
    std::size_t memoryLimit = baseline.residentBytes + bounds.memoryGrowth;
    if (ceiling != 0)
        memoryLimit = std::min(memoryLimit,
                               std::max(ceiling, baseline.residentBytes + bounds.memoryGrowth / 4));
    return use.residentBytes > memoryLimit ||
           use.descriptors > baseline.descriptors + bounds.descriptorGrowth;
}

ResourceWatch::ResourceWatch(std::function<void(uint64_t)> exceeded, ResourceBounds bounds,
                             std::chrono::milliseconds interval)
    : m_exceeded(std::move(exceeded)), m_interval(interval), m_bounds(bounds),
      m_thread(&ResourceWatch::run, this) {}

ResourceWatch::~ResourceWatch() {
    {
        const std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

uint64_t ResourceWatch::loadStarting() {
    uint64_t load;
    {
        const std::lock_guard lock(m_mutex);
        load = ++m_load;
        m_watching = true;
        m_rebaseline = true;
    }
    m_wake.notify_all();
    return load;
}

void ResourceWatch::stopWatching() {
    const std::lock_guard lock(m_mutex);
    m_watching = false;
}

void ResourceWatch::setBounds(ResourceBounds bounds) {
    const std::lock_guard lock(m_mutex);
    m_bounds = bounds;
}

void ResourceWatch::run() {
    std::unique_lock lock(m_mutex);
    while (!m_ending) {
        m_wake.wait_for(lock, m_interval, [this] { return m_ending || m_rebaseline; });
        if (m_ending)
            break;
        if (!m_watching)
            continue;
        const bool rebaseline = std::exchange(m_rebaseline, false);
        const uint64_t load = m_load;
        const ResourceBounds bounds = m_bounds;
        lock.unlock();
        // Sampled without the lock: the Qt thread never waits for /proc.
        const bool othersEnding = retiredCoresEnding();
        const ResourceUse use = currentResourceUse();
        lock.lock();
        if (load != m_load || !m_watching)
            continue;
        // While a retired core is still ending, its memory is part of what the program uses: the
        // load is judged from that meanwhile, and from what is left once it has gone.
        if (rebaseline || (m_provisional && !othersEnding)) {
            m_baseline = use;
            m_provisional = othersEnding;
            continue;
        }
        if (exceedsBounds(use, m_baseline, bounds)) {
            m_watching = false;
            lock.unlock();
            m_exceeded(load);
            lock.lock();
        }
    }
}

} // namespace zentavi
