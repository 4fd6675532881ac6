#pragma once
// What a decoder gives up before libmpv starts its first thread.

#include "ForkServer.h"

#include <functional>

namespace zentavi::decoder {

// `passListener` hands the connection listener to the player's supervisor (and returns whether
// it did); from then on every connect, bind and multicast join is the player's to decide.
void confineDecoderProcess(const DecoderStartSettings &settings,
                           std::function<bool(int listener)> passListener);

} // namespace zentavi::decoder
