#include "LoadGuard.h"

#include "AddressPolicy.h"

namespace zentavi {

bool LoadGuard::mayOpen(const std::string &entry, const std::string &opened,
                        const PlaybackSource &source) {
    if (entry != opened || entry.empty())
        // Named by what was loaded: the policy judges it on its own.
        return classifyAddress(entry).kind == AddressKind::Network;
    switch (source.kind) {
    case AddressKind::Network:  // the direct HLS form of one too (HlsOpen.h)
    case AddressKind::TestCard: // its own graph
        return true;
    case AddressKind::LocalFile:
        // Still a regular file outside the system's trees when the core comes to open it.
        return isPlayableLocalFile(source.path);
    case AddressKind::Refused:
        break;
    }
    return false;
}

} // namespace zentavi
