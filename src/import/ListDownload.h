#pragma once
// Downloads a list from an http(s) address with libcurl into memory, up to a size cap; or streams
// any download (a programme guide) to a reader: certificates checked, proxies from the
// environment, redirects up to 5, whatever content encodings this libcurl decodes.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zentavi::import {

struct DownloadSettings {
    bool verifyCertificates = true;
    bool progress = false; // a bar on standard error
    std::size_t maxBytes = 0;
    // A server that trickles must not hold the import forever: the whole download may take this
    // long, and after the grace it must keep up this average.
    std::chrono::milliseconds maxDuration = std::chrono::minutes(10);
    std::chrono::milliseconds rateGrace = std::chrono::seconds(30);
    std::size_t minBytesPerSecond = 1024;
    const char *userAgentProduct = "zentavi-import";
};

struct Download {
    std::string body;
    std::optional<std::string> error; // the reason, for "cannot download ADDRESS: ..."
};

Download downloadList(const std::string &address, const DownloadSettings &settings);

// Hands the body to `sink` as it comes (false from it ends the download); the reason on failure.
std::optional<std::string> downloadInto(const std::string &address,
                                        const DownloadSettings &settings,
                                        const std::function<bool(std::string_view)> &sink);

} // namespace zentavi::import
