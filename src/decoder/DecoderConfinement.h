#pragma once
// What a decoder gives up before libmpv starts its first thread.

#include "ForkServer.h"

namespace zentavi::decoder {

// The player's supervisor gets the decoder's connection listener over `channel`.
void confineDecoderProcess(const DecoderStartSettings &settings, int channel);

} // namespace zentavi::decoder
