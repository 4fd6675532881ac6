#pragma once
// The guide reader: a child of the fork server, confined as a decoder is (network only), at idle
// priority. The player hands it a request (the guides, the lists' channel names and id links,
// the window to keep) and it answers with the compact table of what it kept (GuideTable.h), then
// ends. Nothing it reads reaches the player unchecked.
// The messages: GuideReaderProtocol.h.

#include "ForkServer.h"
#include "GuideReaderProtocol.h"

namespace zentavi::decoder {

[[noreturn]] void runGuideReader(int channel, const DecoderStartSettings &settings);

} // namespace zentavi::decoder
