#include "ValuesOutside.h"

#include <algorithm>

namespace zentavi::sandbox {

namespace {

struct Splitter {
    const std::vector<ValueBlock> &allowed;
    std::vector<int> order; // the bits to split on, in turn
    std::vector<ValueBlock> out;

    // The region {v : v & mask == bits}, whose mask holds the first `depth` bits of the order.
    void cover(std::uint32_t mask, std::uint32_t bits, std::size_t depth) {
        bool disjoint = true;
        for (const ValueBlock &block : allowed) {
            if ((block.mask & ~mask) == 0 && (bits & block.mask) == block.bits)
                return; // all allowed
            if (((bits ^ block.bits) & block.mask & mask) == 0)
                disjoint = false;
        }
        if (disjoint) {
            out.push_back({mask, bits});
            return;
        }
        const std::uint32_t bit = 1u << order[depth];
        cover(mask | bit, bits, depth + 1);
        cover(mask | bit, bits | bit, depth + 1);
    }
};

} // namespace

bool contains(const ValueBlock &block, std::uint32_t value) {
    return (value & block.mask) == block.bits;
}

std::vector<ValueBlock> valuesOutside(const std::vector<ValueBlock> &allowed) {
    Splitter splitter{allowed, {}, {}};
    // Bits that whole families fix come first, so that a family stays one block.
    std::uint32_t familyBits = 0;
    for (const ValueBlock &block : allowed)
        if (block.mask != 0xffffffffu)
            familyBits |= block.mask;
    for (int bit = 31; bit >= 0; --bit)
        if (familyBits & (1u << bit))
            splitter.order.push_back(bit);
    for (int bit = 31; bit >= 0; --bit)
        if (!(familyBits & (1u << bit)))
            splitter.order.push_back(bit);
    splitter.cover(0, 0, 0);
    return splitter.out;
}

} // namespace zentavi::sandbox
