#pragma once
// Decides and carries out a decoder's connects and binds. The decoder's filter hands each call
// to this supervisor (seccomp user notification) and the decoder keeps no listener of its own;
// the supervisor reads the address from the decoder's memory, takes the decoder's socket
// (pidfd_getfd), judges the address by the connection rule and makes the call itself on that
// socket, then answers with its result. The call never continues in the decoder after the check,
// so an address changed after it changes nothing.
//
// It runs on a thread of its own and never waits for one connection: a blocking socket is
// connected without blocking and answered when it is done or its bound has passed. Its users
// never wait for it either: stop() returns at once.

#include "ConnectionRule.h"

#include <memory>
#include <string>
#include <vector>

namespace zentavi {

struct SupervisorSettings {
    // Tests only: addresses that count as public, so that a "public" station on 127.0.0.2 can
    // send the player into 127.0.0.1 (ZENTAVI_TEST_PUBLIC_ADDRESSES, comma-separated).
    std::vector<IpAddress> treatedAsPublic;
    // The proxies the environment names (http_proxy and its kin), as written.
    std::vector<std::string> proxies;
};

SupervisorSettings supervisorSettingsFromEnvironment();

class ConnectionSupervisor {
  public:
    // Takes `listener`; duplicates `pidfd`. Null when its thread cannot start.
    static std::unique_ptr<ConnectionSupervisor> start(int listener, int pidfd,
                                                       const SupervisorSettings &settings);
    ~ConnectionSupervisor();
    ConnectionSupervisor(const ConnectionSupervisor &) = delete;
    ConnectionSupervisor &operator=(const ConnectionSupervisor &) = delete;

    // A channel starts: from now on the decoder reaches what `reach` names (and public
    // addresses). Its host names are resolved on a thread of their own; a call into the user's
    // own network waits for that answer (bounded) before it is judged.
    void beginChannel(const LineReach &reach);
    // Refuses everything from now on and ends the thread; returns at once.
    void stop();

    struct Counts {
        unsigned allowed = 0;
        unsigned refused = 0;
    };
    Counts counts() const;

    struct Shared;

  private:
    explicit ConnectionSupervisor(std::shared_ptr<Shared> shared);
    std::shared_ptr<Shared> m_shared;
};

// The machine's name servers, from /etc/resolv.conf (read by the supervisor's thread).
std::vector<IpAddress> systemNameServers();

} // namespace zentavi
