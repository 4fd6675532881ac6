#include "LoadGuard.h"

#include "AddressPolicy.h"
#include "HlsOpen.h"
#include "PlayerUnavailableError.h"
#include "TestCards.h"

#include <mpv/client.h>

namespace zentavi {

namespace {

constexpr uint64_t kOnLoadHook = 1;

bool namesNetworkStream(const std::string &address) {
    return classifyAddress(address).kind == AddressKind::Network && isAddressPlayable(address);
}

} // namespace

LoadGuard::LoadGuard(mpv_handle *core) : m_shared(std::make_shared<Shared>()) {
    mpv_handle *client = mpv_create_client(core, "zentavi-guard");
    if (!client)
        throw PlayerUnavailableError("libmpv could not create a client for the load guard");
    if (mpv_hook_add(client, kOnLoadHook, "on_load", 0) < 0) {
        mpv_destroy(client);
        throw PlayerUnavailableError("libmpv refused the load guard's hook");
    }
    m_thread = std::thread(&LoadGuard::run, client, m_shared);
}

LoadGuard::~LoadGuard() {
    // Normally taken by whoever ends the core; otherwise it ends with the core on its own.
    if (m_thread.joinable())
        m_thread.detach();
}

void LoadGuard::setLoadedAddress(std::string address) {
    const std::lock_guard lock(m_shared->mutex);
    m_shared->loadedAddress = std::move(address);
}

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

void LoadGuard::run(mpv_handle *client, std::shared_ptr<Shared> shared) {
    for (;;) {
        const mpv_event *event = mpv_wait_event(client, -1);
        if (event->event_id == MPV_EVENT_SHUTDOWN)
            break;
        if (event->event_id != MPV_EVENT_HOOK)
            continue;
        const auto *hook = static_cast<const mpv_event_hook *>(event->data);
        if (char *entry = mpv_get_property_string(client, "stream-open-filename")) {
            std::string loaded;
            {
                const std::lock_guard lock(shared->mutex);
                loaded = shared->loadedAddress;
            }
            if (!mayOpen(entry, loaded))
                mpv_set_property_string(client, "stream-open-filename", "");
            mpv_free(entry);
        }
        mpv_hook_continue(client, hook->id);
    }
    mpv_destroy(client);
}

} // namespace zentavi
