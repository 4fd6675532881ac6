#pragma once
// What a decoder gives up before libmpv starts its first thread.

#include "ForkServer.h"

namespace zentavi::decoder {

void confineDecoderProcess(const DecoderStartSettings &settings);

} // namespace zentavi::decoder
