#pragma once
// The libmpv settings of a decoder core, applied before the core starts.

#include <span>

namespace zentavi {

struct MpvOption {
    const char *name;
    const char *value;
};

std::span<const MpvOption> decoderMpvOptions();

} // namespace zentavi
