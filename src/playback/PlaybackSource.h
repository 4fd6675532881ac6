#pragma once
// One way to reach a channel, as the address policy found it when its line was opened: the load,
// its options and the load guard take it from here, so that no later step classifies the
// address again.

#include "AddressLine.h"
#include "AddressPolicy.h"

#include <string>
#include <string_view>
#include <vector>

namespace zentavi {

struct PlaybackSource {
    std::string address; // as libmpv takes it (a test card: its graph)
    AddressKind kind = AddressKind::Refused;
    std::string scheme; // lower case, for Network and TestCard
    std::string path;   // the decoded absolute path, for LocalFile
    std::vector<RequestHeader> headers;

    // A stream that can drop (and be reconnected), not a local one.
    bool network() const { return kind == AddressKind::Network; }

    friend bool operator==(const PlaybackSource &, const PlaybackSource &) = default;
};

// The sources of a channel's line the player may try, in the line's order: those the address
// policy passes whose headers may be sent. A local file is still to be checked on disk.
std::vector<PlaybackSource> playbackSources(std::string_view line);

} // namespace zentavi
