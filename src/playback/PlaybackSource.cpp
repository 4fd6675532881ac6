/*
 * Turns a channel's line into the sources to try, leaving out entries that were refused or not
 * allowed, so the result is empty when none passes.
 */
#include "PlaybackSource.h"

#include "LineSources.h"
#include "TestCards.h"

#include <utility>

namespace zentavi {

std::vector<PlaybackSource> playbackSources(std::string_view line) {
    std::vector<PlaybackSource> sources;
    for (LineSource &found : lineSources(line)) {
        AddressVerdict &verdict = found.verdict;
        if (found.refusal || !verdict.allowed())
            continue;
        PlaybackSource source{std::move(verdict.address),
                              verdict.kind,
                              std::move(verdict.scheme),
                              std::move(verdict.path),
                              {}};
        // Headers go with network sources only. A test card's address is overwritten with its
        // graph, found by the verdict's name, which was not moved from above.
        if (verdict.kind == AddressKind::Network)
            source.headers = std::move(found.headers);
        else if (verdict.kind == AddressKind::TestCard)
            source.address = *testCardSource(verdict.name);
        sources.push_back(std::move(source));
    }
    return sources;
}

} // namespace zentavi
