/*
 * Works out the delay before the next fetch.
 */
#include "GuideSchedule.h"

#include <algorithm>

namespace zentavi::guide {

std::int64_t secondsUntilNextFetch(int failures, std::int64_t now, std::int64_t lastStop) {
    if (failures > 0) {
        // The cap keeps the shift small; the third failure gives 60 << 2 = 240 seconds.
        const int doublings = std::min(failures - 1, 16);
        return std::min(kFirstRetrySeconds << doublings, kLongestRetrySeconds);
    }
    if (lastStop <= now)
        return kRefetchSeconds;
    return std::clamp(lastStop - now, kSoonestRefetchSeconds, kRefetchSeconds);
}

} // namespace zentavi::guide
