#pragma once
// Checks every file a libmpv core is about to open, not only the address the control loads:
// a playlist or a redirect arriving over the network names further entries, and libmpv lets
// some sources (udp, for one) name anything. An entry the address policy refuses is replaced by
// an empty address, so it fails like a dead stream.
//
// The check runs on a thread of its own with its own client of the core: libmpv waits for the
// answer to its on_load hook, and the Qt thread never waits on libmpv.

#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct mpv_handle;

namespace zentavi {

class LoadGuard {
  public:
    // Starts guarding; throws PlayerUnavailableError when the hook cannot be set up.
    explicit LoadGuard(mpv_handle *core);
    ~LoadGuard();
    LoadGuard(const LoadGuard &) = delete;
    LoadGuard &operator=(const LoadGuard &) = delete;

    // What the control itself loads next (after the policy passed it): that entry may be a local
    // file; entries it leads to may only be network streams.
    void setLoadedAddress(std::string address);

    // The thread ends once the core shuts down; whoever ends the core joins it.
    std::thread takeThread() { return std::move(m_thread); }

    // Whether an entry may be opened, given what the control loaded.
    static bool mayOpen(const std::string &entry, const std::string &loadedAddress);

  private:
    struct Shared {
        std::mutex mutex;
        std::string loadedAddress;
    };
    static void run(mpv_handle *client, std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};

} // namespace zentavi
