#pragma once
// When the guide is fetched again: every 6 hours, sooner when what was kept runs out, and after a
// failure with a growing back-off (the old guide stays meanwhile).

#include <cstdint>

namespace zentavi::guide {

inline constexpr std::int64_t kRefetchSeconds = 6 * 3600;
inline constexpr std::int64_t kSoonestRefetchSeconds = 15 * 60;
inline constexpr std::int64_t kFirstRetrySeconds = 60;
inline constexpr std::int64_t kLongestRetrySeconds = 3600;

// `failures`: failed fetches in a row (0 after a success); `lastStop`: the last programme's end
// in what is kept (0 for nothing).
std::int64_t secondsUntilNextFetch(int failures, std::int64_t now, std::int64_t lastStop);

} // namespace zentavi::guide
