#pragma once
// Checks every file a decoder's core is about to open, not only the address the player loads:
// a playlist or a redirect arriving over the network names further entries, and libmpv lets
// some sources (udp, for one) name anything. The decoder asks before each open (its core's
// on_load hook waits for the answer); an entry the address policy refuses is replaced by an
// empty address there, so it fails like a dead stream.

#include "PlaybackSource.h"

#include <string>

namespace zentavi {

struct LoadGuard {
    // Whether an entry may be opened, given the load: the decoder was asked to open `opened`
    // for `source`. That entry is what the policy found when the line was opened, and may be a
    // local file or a test card; entries it leads to may only be network streams.
    static bool mayOpen(const std::string &entry, const std::string &opened,
                        const PlaybackSource &source);
};

} // namespace zentavi
