#pragma once
// Whether the user reaches the web through a proxy. FFmpeg's http client takes it from the
// environment and reaches it through its internal "httpproxy" protocol, which a playlist could
// otherwise name to have a CONNECT sent anywhere: that protocol is allowed only with a proxy.

#include <string>
#include <utility>
#include <vector>

namespace zentavi {

struct ProxyEnvironment {
    bool configured = false; // a proxy variable is set and not empty
    // The proxy variables as they are, no_proxy included, for processes that start with an
    // empty environment; none when no proxy is configured.
    std::vector<std::pair<std::string, std::string>> variables;

    friend bool operator==(const ProxyEnvironment &, const ProxyEnvironment &) = default;
};

// From "name=value" entries ending in a null pointer, as `environ` holds them.
ProxyEnvironment proxyEnvironment(const char *const *environment);

} // namespace zentavi
