// What every benchmark reports of its rounds: the median (the mean of the middle two when the
// count is even) and the largest. An empty set has neither; both give 0.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace zentavi::bench {

inline double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

inline double maximum(const std::vector<double> &values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

} // namespace zentavi::bench
