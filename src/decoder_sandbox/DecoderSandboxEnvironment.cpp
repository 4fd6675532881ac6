/*
 * Turns two environment values into sandbox options; just the exact text "1" lifts the
 * confinement, so an unset, empty or "true" value keeps it.
 */
#include "DecoderSandboxEnvironment.h"

#include <cstdlib>
#include <string_view>

namespace zentavi::sandbox {

DecoderSandboxOptions decoderSandboxOptions(const char *unconfined, const char *landlockAbi) {
    DecoderSandboxOptions options;
    options.unconfined = unconfined && std::string_view(unconfined) == "1";
    if (landlockAbi) {
        const int abi = std::atoi(landlockAbi);
        // atoi gives 0 for text without a leading number, so "abc" and "-2" both end as 0, the
        // kernel's own ABI.
        options.landlockAbiCap = abi > 0 ? abi : 0;
    }
    return options;
}

DecoderSandboxOptions decoderSandboxOptionsFromEnvironment() {
    return decoderSandboxOptions(std::getenv("ZENTAVI_UNCONFINED"),
                                 std::getenv("ZENTAVI_LANDLOCK_ABI"));
}

} // namespace zentavi::sandbox
