#pragma once
// The bytes of one list to import, from a file, standard input ("-") or an http(s) address:
// one way in, with one size cap.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zentavi::import {

// Larger lists are refused: no real channel list comes near, and a hostile one must not take
// the machine's memory. Counted after a download's content encoding is undone.
inline constexpr std::size_t kMaxListBytes = std::size_t{256} << 20;

struct ListInputSettings {
    bool insecure = false; // downloads skip the certificate check
    bool progress = false; // downloads draw a progress bar on standard error
    std::size_t maxBytes = kMaxListBytes;
};

struct ListInput {
    std::string bytes;
    std::optional<std::string> error; // why it could not be read, for "cannot read X: ..."
};

bool isWebAddress(std::string_view source);

ListInput readListInput(const std::string &source, const ListInputSettings &settings);

} // namespace zentavi::import
