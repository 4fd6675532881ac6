/*
 * Decides on a decoder's connect, bind and join calls, which the kernel holds and passes on
 * through a seccomp notification listener. start() gives each decoder a detached thread, whose
 * loop receives calls, judges them against a ConnectionScope, carries out those allowed and
 * answers the caller. Calls that need time, a connect under way or a refusal that names still
 * being looked up may overturn, stay in m_waiting with a deadline. beginChannel() replaces the
 * channel's part of the scope and looks up its names on another thread. They meet in Shared, under
 * its mutex, and wake the loop through an eventfd.
 */
#include "ConnectionSupervisor.h"

#include "SupervisedCall.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <seccomp.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zentavi {

namespace {

using Clock = std::chrono::steady_clock;

// FFmpeg gives a silent server 10 s; a blocking connect gets no longer.
constexpr auto kConnectBound = std::chrono::seconds(10);
// How long a call into the user's own network waits for the line's names to resolve.
constexpr auto kResolveBound = std::chrono::seconds(5);
// Far above what a channel makes (HLS: a few connections a zap); more is an attack.
constexpr unsigned kMaxCallsPerSecond = 400;
constexpr std::size_t kMaxWaiting = 64;
constexpr unsigned kRefusalsTold = 10;

struct Waiting {
    SupervisedCall call;
    bool connecting = false; // else waiting for the line's names
    Clock::time_point deadline;
};

} // namespace

// Owned jointly by the ConnectionSupervisor, the supervising thread and the threads looking up
// names; the last to let go closes the descriptors, so none of them finds one closed under it.
struct ConnectionSupervisor::Shared {
    int listener = -1;
    int pidfd = -1;
    int wake = -1;
    std::vector<std::string> proxies;

    // Guards the members from scope to stopped. The descriptors and proxies are set before the
    // thread starts and only read afterwards, so they need no lock.
    std::mutex mutex;
    ConnectionScope scope;
    bool resolving = false;
    std::uint64_t generation = 0;
    bool stopped = false;

    std::atomic<unsigned> allowed{0}, refused{0};

    ~Shared() {
        for (int fd : {listener, pidfd, wake})
            if (fd >= 0)
                ::close(fd);
    }

    void poke() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t ignored = ::write(wake, &one, sizeof one);
    }
};

namespace {

using Shared = ConnectionSupervisor::Shared;

std::vector<IpAddress> resolve(const std::vector<std::string> &names);

// A proxy written "host:port" or as a URL.
std::vector<IpAddress> proxyAddresses(const std::vector<std::string> &proxies) {
    std::vector<IpAddress> addresses;
    for (const std::string &proxy : proxies) {
        LineReach reach =
            lineReachOf(proxy.find("://") == std::string::npos ? "http://" + proxy : proxy);
        std::vector<IpAddress> found = resolve(reach.hostNames);
        addresses.insert(addresses.end(), reach.addresses.begin(), reach.addresses.end());
        addresses.insert(addresses.end(), found.begin(), found.end());
    }
    return addresses;
}

// Zero flags mean that the kernel does not run the held call itself: the caller gets 0, or the
// error, which the kernel wants negative, so ETIMEDOUT (110) goes out as -110. The one response is
// reused, so only the supervising thread may answer.
void answer(const Shared &shared, seccomp_notif_resp *response, std::uint64_t id, int error) {
    response->id = id;
    response->val = 0;
    response->error = -error;
    response->flags = 0;
    // A thread that died meanwhile makes this fail: nothing to do.
    seccomp_notify_respond(shared.listener, response);
}

class Supervision {
  public:
    explicit Supervision(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}

    void run() {
        seccomp_notif *request = nullptr;
        seccomp_notif_sizes sizes{};
        if (::syscall(SYS_seccomp, SECCOMP_GET_NOTIF_SIZES, 0, &sizes) != 0 ||
            seccomp_notify_alloc(&request, &m_response) != 0)
            return;
        m_requestSize = sizes.seccomp_notif;
        // Read here, off the caller's thread, and again for each decoder: the network may have
        // changed its name servers since.
        {
            std::vector<IpAddress> servers = systemNameServers();
            std::vector<IpAddress> proxies = proxyAddresses(m_shared->proxies);
            std::lock_guard lock(m_shared->mutex);
            m_shared->scope.nameServers = std::move(servers);
            m_shared->scope.proxyAddresses = std::move(proxies);
        }
        while (turn(request)) {
        }
        // Each call still held gets an answer, so that its thread in the decoder does not stay
        // blocked.
        for (Waiting &w : m_waiting)
            answer(*m_shared, m_response, w.call.id(), EACCES);
        seccomp_notify_free(request, m_response);
    }

  private:
    bool turn(seccomp_notif *request) {
        std::vector<pollfd> watched = {{m_shared->listener, POLLIN, 0},
                                       {m_shared->wake, POLLIN, 0}};
        Clock::time_point next = Clock::time_point::max();
        for (const Waiting &w : m_waiting) {
            // Entry 2 + i belongs to waiting call i. A call waiting for names is watched as -1,
            // which poll() ignores, to keep the positions in step.
            watched.push_back({w.connecting ? w.call.socket() : -1, POLLOUT, 0});
            next = std::min(next, w.deadline);
        }
        int timeout = -1;
        // Rounded up: with 2.3 ms left, a timeout of 2 would wake the loop before the deadline and
        // have it spin at 0 until then. A deadline already passed gives 0.
        if (next != Clock::time_point::max())
            timeout = static_cast<int>(std::max<std::int64_t>(
                0, std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count()));
        if (::poll(watched.data(), watched.size(), timeout) < 0 && errno != EINTR)
            return false;

        if (watched[1].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] ssize_t ignored = ::read(m_shared->wake, &count, sizeof count);
        }
        {
            std::lock_guard lock(m_shared->mutex);
            if (m_shared->stopped)
                return false;
        }
        // Connects that finished, bounds that passed, calls whose names have resolved. The
        // descriptors watched above are those of `current`, in its order.
        const Clock::time_point now = Clock::now();
        // Taken out first, as judge() may add to m_waiting while this loop runs.
        std::vector<Waiting> current = std::exchange(m_waiting, {});
        for (std::size_t i = 0; i < current.size(); ++i) {
            Waiting &w = current[i];
            if (w.connecting) {
                // Any event counts, as a connect that failed shows up as an error and not only as
                // writable.
                if (watched[2 + i].revents)
                    answer(*m_shared, m_response, w.call.id(), w.call.finish());
                else if (now >= w.deadline)
                    answer(*m_shared, m_response, w.call.id(), ETIMEDOUT);
                else
                    m_waiting.push_back(std::move(w));
            } else if (!resolving() || now >= w.deadline) {
                // The true makes this verdict final: a call whose bound has passed is not put back
                // to wait, even if names are still resolving.
                judge(std::move(w.call), true);
            } else {
                m_waiting.push_back(std::move(w));
            }
        }

        if (watched[0].revents & (POLLHUP | POLLERR | POLLNVAL))
            return false; // the decoder is gone
        if (watched[0].revents & POLLIN)
            receive(request);
        return true;
    }

    bool resolving() {
        std::lock_guard lock(m_shared->mutex);
        return m_shared->resolving;
    }

    void receive(seccomp_notif *request) {
        // The kernel takes only a zeroed request.
        std::memset(request, 0, m_requestSize);
        if (seccomp_notify_receive(m_shared->listener, request) != 0)
            return; // the caller died before it was read
        if (flooded()) {
            std::fprintf(stderr, "zentavi: a decoder flooded its connection supervisor\n");
            ::syscall(SYS_pidfd_send_signal, m_shared->pidfd, SIGKILL, nullptr, 0);
            return;
        }
        SupervisedCall call;
        const int taken = SupervisedCall::take(*request, m_shared->listener, m_shared->pidfd, call);
        // Three outcomes: 0 leaves the call without an answer, kTaken passes it on to judge(), and
        // anything else is sent back as the error.
        if (taken == 0)
            return;
        if (taken != SupervisedCall::kTaken)
            return answer(*m_shared, m_response, request->id, taken);
        judge(std::move(call), false);
    }

    bool flooded() {
        const Clock::time_point now = Clock::now();
        // A window opens with the first call more than a second after the last one opened. The
        // count is raised before it is compared, so 400 calls pass and the 401st is a flood.
        if (now - m_windowStart > std::chrono::seconds(1)) {
            m_windowStart = now;
            m_callsInWindow = 0;
        }
        return ++m_callsInWindow > kMaxCallsPerSecond;
    }

    // Runs when a call arrives and, if it had to wait for names, once more with namesSettled. Only
    // the verdict is reached under the mutex; the call is carried out after its release, so
    // beginChannel() and stop() are not held up.
    void judge(SupervisedCall call, bool namesSettled) {
        Verdict verdict = Verdict::Allow;
        bool wait = false;
        if (!call.reachesNothing()) {
            std::lock_guard lock(m_shared->mutex);
            const ConnectionScope &scope = m_shared->scope;
            switch (call.kind()) {
            case CallKind::Connect:
                verdict = decideConnect(*call.target(), call.transport(), scope);
                break;
            case CallKind::Bind:
                verdict = decideBind(*call.target(), call.transport(), scope);
                break;
            case CallKind::Join:
                verdict = decideJoin(call.target()->address, scope);
                break;
            }
            // An allowed call goes ahead at once; only a refusal is worth holding, as addresses
            // still to come may lift it.
            wait = verdict == Verdict::Refuse && m_shared->resolving && !namesSettled;
        }
        if (wait || verdict == Verdict::Allow) {
            // Allowed calls need room too, as a connect may end up pending below.
            if (m_waiting.size() >= kMaxWaiting)
                return answer(*m_shared, m_response, call.id(), EAGAIN);
        }
        if (wait) {
            m_waiting.push_back({std::move(call), false, Clock::now() + kResolveBound});
            return;
        }
        if (verdict == Verdict::Refuse) {
            ++m_shared->refused;
            // A station that keeps trying is told of a few times, not thousands.
            if (++m_refusalsTold <= kRefusalsTold) {
                // Indexed by CallKind's value, so the order must follow that enum. A refusal comes
                // only from a decision on target() above, so it can be read here.
                static constexpr const char *kWhat[] = {"connection", "bind", "join"};
                std::fprintf(stderr, "zentavi: refused a decoder's %s to %s port %u%s\n",
                             kWhat[static_cast<int>(call.kind())],
                             call.target()->address.text().c_str(), call.target()->port,
                             m_refusalsTold == kRefusalsTold ? " (no more are told)" : "");
            }
            return answer(*m_shared, m_response, call.id(), EACCES);
        }
        ++m_shared->allowed;
        bool pending = false;
        const int result = call.carryOut(pending);
        if (!pending)
            return answer(*m_shared, m_response, call.id(), result);
        m_waiting.push_back({std::move(call), true, Clock::now() + kConnectBound});
    }

    std::shared_ptr<Shared> m_shared;
    seccomp_notif_resp *m_response = nullptr;
    std::size_t m_requestSize = 0;
    std::vector<Waiting> m_waiting;
    Clock::time_point m_windowStart = Clock::now();
    unsigned m_callsInWindow = 0;
    unsigned m_refusalsTold = 0;
};

std::vector<IpAddress> resolve(const std::vector<std::string> &names) {
    std::vector<IpAddress> addresses;
    for (const std::string &name : names) {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo *found = nullptr;
        if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0)
            continue;
        for (const addrinfo *a = found; a; a = a->ai_next)
            if (const std::optional<Endpoint> e = endpointFrom(a->ai_addr, a->ai_addrlen))
                addresses.push_back(e->address);
        ::freeaddrinfo(found);
    }
    return addresses;
}

} // namespace

std::unique_ptr<ConnectionSupervisor>
ConnectionSupervisor::start(int listener, int pidfd, const SupervisorSettings &settings) {
    auto shared = std::make_shared<Shared>();
    shared->listener = listener;
    // The pidfd is duplicated, and the caller keeps its own. The listener is taken over: even when
    // null is returned, Shared closes it.
    shared->pidfd = ::fcntl(pidfd, F_DUPFD_CLOEXEC, 0);
    shared->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    shared->scope.treatedAsPublic = settings.treatedAsPublic;
    shared->proxies = settings.proxies;
    if (shared->pidfd < 0 || shared->wake < 0)
        return nullptr;
    try {
        // Detached: ending a decoder never waits for its supervisor, which leaves by itself.
        std::thread([shared] { Supervision(shared).run(); }).detach();
    } catch (const std::system_error &) {
        return nullptr;
    }
    return std::unique_ptr<ConnectionSupervisor>(new ConnectionSupervisor(std::move(shared)));
}

ConnectionSupervisor::ConnectionSupervisor(std::shared_ptr<Shared> shared)
    : m_shared(std::move(shared)) {}

ConnectionSupervisor::~ConnectionSupervisor() {
    stop();
}

// Returns without waiting: the thread sees the flag on its next turn, answers what it still holds
// and ends.
void ConnectionSupervisor::stop() {
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopped = true;
    }
    m_shared->poke();
}

// Replaces only the channel's addresses and ports; name servers and proxies stay in the scope.
void ConnectionSupervisor::beginChannel(const LineReach &reach) {
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->scope.lineAddresses = reach.addresses;
        m_shared->scope.receivePorts = reach.receivePorts;
        m_shared->resolving = !reach.hostNames.empty();
        generation = ++m_shared->generation;
    }
    m_shared->poke();
    if (reach.hostNames.empty())
        return;
    try {
        std::thread([shared = m_shared, names = reach.hostNames, generation] {
            std::vector<IpAddress> found = resolve(names);
            {
                std::lock_guard lock(shared->mutex);
                // A newer channel has begun meanwhile: with generation 4 here and 5 in Shared,
                // these addresses belong to the old one, and resolving now speaks for the new
                // channel, so both are left alone.
                if (shared->generation != generation)
                    return;
                shared->scope.lineAddresses.insert(shared->scope.lineAddresses.end(), found.begin(),
                                                   found.end());
                shared->resolving = false;
            }
            shared->poke();
        }).detach();
    } catch (const std::system_error &) {
        // No lookup will come to clear the flag, so it is cleared here; left set, refusals would
        // go on being held for names.
        std::lock_guard lock(m_shared->mutex);
        m_shared->resolving = false;
    }
}

ConnectionSupervisor::Counts ConnectionSupervisor::counts() const {
    return {m_shared->allowed.load(), m_shared->refused.load()};
}

SupervisorSettings supervisorSettingsFromEnvironment() {
    SupervisorSettings settings;
    if (const char *addresses = std::getenv("ZENTAVI_TEST_PUBLIC_ADDRESSES")) {
        std::istringstream list(addresses);
        // Entries that do not parse are passed over, and so are unset or empty proxy variables
        // below.
        for (std::string item; std::getline(list, item, ',');)
            if (const std::optional<IpAddress> address = IpAddress::parse(item))
                settings.treatedAsPublic.push_back(*address);
    }
    for (const char *name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY"})
        if (const char *proxy = std::getenv(name); proxy && *proxy)
            settings.proxies.emplace_back(proxy);
    return settings;
}

std::vector<IpAddress> systemNameServers() {
    std::ifstream file("/etc/resolv.conf");
    // A file that cannot be opened reads as empty text rather than as an error.
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    return nameServersIn(text);
}

} // namespace zentavi
