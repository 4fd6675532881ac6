#pragma once
// A filter rule compares one argument once, so "any value but these" is written as several
// rules, each an aligned block of values (value & mask == bits) that holds no allowed value.

#include <cstdint>
#include <vector>

namespace zentavi::sandbox {

// The 32-bit values v with (v & mask) == bits: one value (mask 0xffffffff), or a whole family,
// such as the DRM ioctl requests (type 'd': mask 0xff00, bits 0x6400).
struct ValueBlock {
    std::uint32_t mask;
    std::uint32_t bits;
    bool operator==(const ValueBlock &) const = default;
};

constexpr ValueBlock exactly(std::uint32_t value) {
    return {0xffffffffu, value};
}

bool contains(const ValueBlock &block, std::uint32_t value);

// Blocks that together hold every 32-bit value outside `allowed` and none inside.
std::vector<ValueBlock> valuesOutside(const std::vector<ValueBlock> &allowed);

} // namespace zentavi::sandbox
