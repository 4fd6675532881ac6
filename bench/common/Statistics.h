// What every benchmark reports of its rounds: the median (the mean of the middle two when the
// count is even) and the largest. An empty set has neither; both give 0. The table cells of a
// median and of one side's ratio to another say "n/a" instead.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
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

// The median in `format`.
inline std::string cell(const std::vector<double> &values, const char *format = "%.1f") {
    if (values.empty())
        return "n/a";
    char text[32];
    std::snprintf(text, sizeof text, format, median(values));
    return text;
}

// The ratio of the medians in `format`.
inline std::string ratio(const std::vector<double> &ours, const std::vector<double> &theirs,
                         const char *format = "%.2f") {
    if (ours.empty() || theirs.empty() || median(theirs) == 0)
        return "n/a";
    char text[32];
    std::snprintf(text, sizeof text, format, median(ours) / median(theirs));
    return text;
}

} // namespace zentavi::bench
