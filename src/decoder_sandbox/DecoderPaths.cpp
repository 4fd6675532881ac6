#include "DecoderPaths.h"

#include <string>

#include "LandlockAbi.h"

namespace zentavi::sandbox {

using confinement::Allowance;
using confinement::PathRule;

std::vector<PathRule> decoderPathRules(bool renderNodes) {
    std::vector<PathRule> rules;
    // Libraries, their data and the system's settings (name lookups, TLS certificates, fonts).
    for (const char *path : {"/usr", "/lib", "/lib32", "/lib64", "/libx32", "/etc", "/opt"})
        rules.push_back({path, Allowance::Read});
    // Without the cache fontconfig scans every font before the first frame.
    rules.push_back({"/var/cache/fontconfig", Allowance::Read});
    // The processor count, as glibc reads it for FFmpeg's threads. The PCM pipe, opened as
    // /proc/self/fd/N, needs no rule: Landlock leaves pipes alone.
    rules.push_back({"/sys/devices/system/cpu/online", Allowance::Read});
    if (renderNodes) {
        // libdrm finds a render node's driver through sysfs.
        rules.push_back({"/sys/dev/char", Allowance::Read});
        rules.push_back({"/sys/devices", Allowance::Read});
        for (int node = 128; node < 136; ++node)
            rules.push_back({"/dev/dri/renderD" + std::to_string(node), Allowance::Device});
    }
    return rules;
}

confinement::HandledRights decoderHandledRights(int abi, bool supervised) {
    confinement::HandledRights handled = confinement::handledRights(abi);
    if (abi >= 4)
        handled.net = confinement::landlock::net::bindTcp |
                      (supervised ? confinement::landlock::net::connectTcp : 0);
    if (abi >= 6)
        handled.scoped =
            confinement::landlock::scope::abstractUnixSocket | confinement::landlock::scope::signal;
    return handled;
}

} // namespace zentavi::sandbox
