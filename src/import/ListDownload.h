#pragma once
// Downloads a list from an http(s) address with libcurl into memory, up to a size cap.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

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
};

struct Download {
    std::string body;
    std::optional<std::string> error; // the reason, for "cannot download ADDRESS: ..."
};

Download downloadList(const std::string &address, const DownloadSettings &settings);

} // namespace zentavi::import
