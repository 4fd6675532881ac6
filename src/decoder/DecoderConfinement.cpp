#include "DecoderConfinement.h"

#include "DecoderProtocol.h"
#include "DecoderSandbox.h"
#include "PacketChannel.h"

#include <cstdio>
#include <cstdlib>

namespace zentavi::decoder {

void confineDecoderProcess(const DecoderStartSettings &settings, int channel) {
    sandbox::DecoderSandboxOptions options;
    options.unconfined = settings.unconfined;
    options.landlockAbiCap = settings.landlockAbiCap;
    options.renderNodes = settings.renderNodes;
    options.passConnectionListener = [channel](int listener) {
        const int passed[] = {listener};
        if (!sendPacket(channel, connectionsSupervisedEvent(), passed))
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
