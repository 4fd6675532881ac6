#include "DecoderConfinement.h"

#include "DecoderSandbox.h"

#include <cstdio>

namespace zentavi::decoder {

void confineDecoderProcess(const DecoderStartSettings &settings) {
    const std::string missing = sandbox::confineDecoder({.unconfined = settings.unconfined,
                                                         .landlockAbiCap = settings.landlockAbiCap,
                                                         .renderNodes = settings.renderNodes});
    if (!missing.empty())
        std::fprintf(stderr, "zentavi-decoder: %s\n", missing.c_str());
}

} // namespace zentavi::decoder
