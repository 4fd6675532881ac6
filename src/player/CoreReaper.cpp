#include "CoreReaper.h"

#include <malloc.h>

#include <condition_variable>
#include <mutex>

namespace zentavi {

namespace {

struct Reaper {
    std::mutex mutex;
    std::condition_variable allEnded;
    int running = 0;
};

Reaper &reaper() {
    // Never destroyed: a core may still be ending while the program exits.
    static Reaper *instance = new Reaper;
    return *instance;
}

} // namespace

void retireCore(MpvHandle core, std::thread companion) {
    Reaper &r = reaper();
    {
        const std::lock_guard lock(r.mutex);
        ++r.running;
    }
    std::thread([core = std::move(core), companion = std::move(companion), &r]() mutable {
        core.reset();
        if (companion.joinable())
            companion.join();
        // A core that was stopped for its size leaves gigabytes free in the heap: without this
        // the program would keep them for tens of seconds.
        malloc_trim(0);
        const std::lock_guard lock(r.mutex);
        if (--r.running == 0)
            r.allEnded.notify_all();
    }).detach();
}

bool retiredCoresEnding() {
    Reaper &r = reaper();
    const std::lock_guard lock(r.mutex);
    return r.running > 0;
}

bool waitForRetiredCores(std::chrono::milliseconds limit) {
    Reaper &r = reaper();
    std::unique_lock lock(r.mutex);
    return r.allEnded.wait_for(lock, limit, [&] { return r.running == 0; });
}

} // namespace zentavi
