#pragma once
// The libmpv settings of the player control, applied before the core starts.

#include <span>

namespace zentavi {

struct MpvOption {
    const char *name;
    const char *value;
};

std::span<const MpvOption> playerControlMpvOptions();

} // namespace zentavi
