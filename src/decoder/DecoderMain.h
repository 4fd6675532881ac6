#pragma once
// A decoder process: one libmpv core, nothing of Qt, X or the desktop. It confines itself before
// libmpv starts a thread, draws frames in software into the buffers the player shared, writes
// its sound into the pipe the player gave it, and speaks DecoderProtocol on its channel. It
// ends as soon as the channel closes; nothing it holds needs saving.

#include "ForkServer.h"

namespace zentavi::decoder {

[[noreturn]] void runDecoder(int channel, const DecoderStartSettings &settings);

} // namespace zentavi::decoder
