/*
 * Picks the proxy variables out of an environment block and decides from them whether a proxy is
 * in use.
 */
#include "ProxyEnvironment.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace zentavi {

namespace {

constexpr std::array<std::string_view, 4> kProxyNames = {"http_proxy", "https_proxy", "HTTP_PROXY",
                                                         "HTTPS_PROXY"};
constexpr std::array<std::string_view, 2> kExceptionNames = {"no_proxy", "NO_PROXY"};

} // namespace

ProxyEnvironment proxyEnvironment(const char *const *environment) {
    ProxyEnvironment proxy;
    for (const char *const *entry = environment; entry && *entry; ++entry) {
        const std::string_view pair(*entry);
        // The split is at the first '=', so "http_proxy=a=b" gives the value "a=b".
        const std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view name = pair.substr(0, equals);
        const std::string_view value = pair.substr(equals + 1);
        const bool names = std::ranges::find(kProxyNames, name) != kProxyNames.end();
        if (names || std::ranges::find(kExceptionNames, name) != kExceptionNames.end())
            proxy.variables.emplace_back(name, value);
        // Exceptions and empty values don't count: "no_proxy=localhost" or "http_proxy=" alone
        // leaves this false, and the variables gathered so far are then cleared below.
        proxy.configured = proxy.configured || (names && !value.empty());
    }
    if (!proxy.configured)
        proxy.variables.clear();
    return proxy;
}

} // namespace zentavi
