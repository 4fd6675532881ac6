#include "LoadGuard.h"

#include "AddressPolicy.h"
#include "HlsOpen.h"
#include "TestCards.h"

namespace zentavi {

namespace {

bool namesNetworkStream(const std::string &address) {
    return classifyAddress(address).kind == AddressKind::Network && isAddressPlayable(address);
}

} // namespace

bool LoadGuard::mayOpen(const std::string &entry, const std::string &loadedAddress) {
    if (isTestCardSource(entry))
        return entry == loadedAddress;
    if (entry == loadedAddress) {
        // The control's own direct HLS form (never a list's: the policy refuses "av://").
        if (const auto hls = addressOfDirectHlsOpen(entry))
            return namesNetworkStream(*hls);
        return isAddressPlayable(entry);
    }
    return classifyAddress(entry).kind == AddressKind::Network;
}

} // namespace zentavi
