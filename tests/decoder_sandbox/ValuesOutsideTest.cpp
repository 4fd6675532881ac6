// "Any value but these" as filter rules: a value the rules miss is killed instead of refused,
// a value they catch that was allowed fails a stream that plays.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ValuesOutside.h"

namespace zentavi::sandbox {
namespace {

// One set of values to allow and the ceiling on how many blocks valuesOutside may return for
// everything else.
struct Case {
    const char *name;
    std::vector<ValueBlock> allowed;
    std::size_t mostBlocks; // the filter's length stays bounded
};

void PrintTo(const Case &param, std::ostream *out) {
    *out << param.name;
}

class ValuesOutsideTest : public testing::TestWithParam<Case> {};

// The returned blocks have to partition the complement of the allowed set: no allowed value in a
// block, each other probed value in exactly one.
TEST_P(ValuesOutsideTest, TakesEveryOtherValueOnce) {
    const Case &param = GetParam();
    const std::vector<ValueBlock> blocks = valuesOutside(param.allowed);
    EXPECT_LE(blocks.size(), param.mostBlocks);
    std::vector<std::uint32_t> probes = {0, 1, 0x7fffffffu, 0x80000000u, 0xffffffffu};
    // Probing all 2^32 values would be slow, so this tests around each block's edges, with low and
    // high bits also set. The sum is done in 64 bits and cast back, so 0 - 2 wraps to 0xfffffffe.
    for (const ValueBlock &block : param.allowed)
        for (std::uint32_t low : {0u, 1u, 0x21u, 0xffu})
            for (std::uint32_t high : {0u, 0x40000000u, 0xc0080000u})
                for (std::int64_t delta = -2; delta <= 2; ++delta)
                    probes.push_back(static_cast<std::uint32_t>((block.bits | low | high) + delta));
    for (std::uint32_t value : probes) {
        bool allowed = false;
        for (const ValueBlock &block : param.allowed)
            allowed = allowed || contains(block, value);
        // Counting, where a flag would do for coverage, also catches blocks that overlap.
        int taken = 0;
        for (const ValueBlock &block : blocks)
            taken += contains(block, value) ? 1 : 0;
        EXPECT_EQ(taken, allowed ? 0 : 1) << std::hex << "value 0x" << value;
    }
}

// With nothing allowed, one block covers everything. Otherwise the ceiling is 32 blocks, one per
// bit, for each allowed entry: 2 entries give 64, 4 give 128.
INSTANTIATE_TEST_SUITE_P(
    Sets, ValuesOutsideTest,
    testing::Values(Case{"Nothing", {}, 1}, Case{"Zero", {exactly(0)}, 32},
                    Case{"Top", {exactly(0xffffffffu)}, 32},
                    Case{"SocketFamilies", {exactly(2), exactly(10)}, 64},
                    Case{"Ioctls", {exactly(0x5421), exactly(0x541b), exactly(0x5451)}, 96},
                    Case{"IoctlsAndDrm",
                         {exactly(0x5421), exactly(0x541b), exactly(0x5451), {0xff00, 0x6400}},
                         128}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace zentavi::sandbox
