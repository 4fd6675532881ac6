#include "DecoderConfinement.h"

#include "DecoderSandbox.h"

#include <cstdio>
#include <cstdlib>

namespace zentavi::decoder {

void confineDecoderProcess(const DecoderStartSettings &settings,
                           std::function<bool(int listener)> passListener) {
    sandbox::DecoderSandboxOptions options;
    options.unconfined = settings.unconfined;
    options.landlockAbiCap = settings.landlockAbiCap;
    options.renderNodes = settings.renderNodes;
    options.passConnectionListener = [passListener = std::move(passListener)](int listener) {
        if (!passListener(listener))
            return false;
        // glibc would ask a name's A and AAAA records with one sendmmsg, whose addresses the
        // filter cannot see: one question at a time, with plain sends.
        ::setenv("RES_OPTIONS", "single-request", 1);
        return true;
    };
    const std::string missing = sandbox::confineDecoder(options);
    if (!missing.empty())
        std::fprintf(stderr, "zentavi-decoder: %s\n", missing.c_str());
}

} // namespace zentavi::decoder
