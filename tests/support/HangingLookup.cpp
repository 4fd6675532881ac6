// LD_PRELOAD shim: name lookups of hosts under "hung-lookup.test" hang for two minutes, as a
// lookup does when the resolver never answers (FFmpeg cannot interrupt it). Hosts under
// "rebind.test" resolve as a rebinding attacker's name does: to 127.0.0.2 (a "public" station)
// at a process's first lookup, to 127.0.0.1 after. Every other name goes to the real resolver.
// No traffic leaves the machine: the test names are never looked up.

#include <dlfcn.h>
#include <netdb.h>

#include <chrono>
#include <cstring>
#include <string_view>
#include <thread>

extern "C" {

// Tests look for this to know the shim is loaded.
__attribute__((visibility("default"))) int zentavi_hanging_lookup_loaded = 1;

__attribute__((visibility("default"))) int getaddrinfo(const char *node, const char *service,
                                                       const struct addrinfo *hints,
                                                       struct addrinfo **result) {
    constexpr std::string_view hungDomain = ".hung-lookup.test";
    const std::string_view name = node ? node : "";
    if (name.size() > hungDomain.size() && name.ends_with(hungDomain)) {
        std::this_thread::sleep_for(std::chrono::minutes(2));
        return EAI_AGAIN;
    }
    using Real = int (*)(const char *, const char *, const struct addrinfo *, struct addrinfo **);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getaddrinfo"));
    constexpr std::string_view rebindDomain = ".rebind.test";
    if (name.size() > rebindDomain.size() && name.ends_with(rebindDomain)) {
        return real(name == "inside.rebind.test" ? "127.0.0.1" : "127.0.0.2", service, hints,
                    result);
    }
    return real(node, service, hints, result);
}
}
