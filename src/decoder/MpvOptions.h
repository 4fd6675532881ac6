#pragma once
// The libmpv settings of a decoder core, applied before the core starts.

#include <vector>

namespace zentavi {

struct MpvOption {
    const char *name;
    const char *value;
};

// With a proxy configured (ProxyEnvironment), FFmpeg may reach it.
std::vector<MpvOption> decoderMpvOptions(bool proxyConfigured);

} // namespace zentavi
