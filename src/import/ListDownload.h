#pragma once
// Downloads a list from an http(s) address with libcurl into memory, up to a size cap.

#include <cstddef>
#include <optional>
#include <string>

namespace zentavi::import {

struct DownloadSettings {
    bool verifyCertificates = true;
    bool progress = false; // a bar on standard error
    std::size_t maxBytes = 0;
};

struct Download {
    std::string body;
    std::optional<std::string> error; // the reason, for "cannot download ADDRESS: ..."
};

Download downloadList(const std::string &address, const DownloadSettings &settings);

} // namespace zentavi::import
