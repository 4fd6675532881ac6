#pragma once
// The guide files beside the lists: `Database/guide` names the guides (one address per line: http,
// https or a local file path; `#` comments and blank lines ignored) and `Database/guide-ids` links
// a list's channel name to the id a guide knows it by (`name<TAB>id` lines), as zentavi-import
// wrote them from an M3U list's header and `tvg-id` attributes.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zentavi::guide {

inline constexpr std::string_view kGuideFileName = "Database/guide";
inline constexpr std::string_view kGuideIdsFileName = "Database/guide-ids";
// More would only be slow: each is downloaded and read whole.
inline constexpr std::size_t kMaxGuides = 16;
inline constexpr std::size_t kMaxAddressBytes = 2048;
inline constexpr std::size_t kMaxLinks = 200000;

enum class AddressKind { Web, LocalFile, Unusable };
AddressKind guideAddressKind(std::string_view address);

// The usable addresses in order, without repeats, at most kMaxGuides.
std::vector<std::string> readGuideAddresses(std::string_view text);

struct GuideIdLink {
    std::string name;
    std::string id;
};
std::vector<GuideIdLink> readGuideIdLinks(std::string_view text);

// `addresses` added to what `existing` holds (its lines, comments included, kept), or in place of
// its addresses when `replace`; the file's text.
std::string mergeGuideFile(std::string_view existing, const std::vector<std::string> &addresses,
                           bool replace);
// The same for links: a name's new id replaces its old one.
std::string mergeGuideIdFile(std::string_view existing, const std::vector<GuideIdLink> &links,
                             bool replace);

// The addresses of an M3U header's `x-tvg-url="a,b"` and `url-tvg="…"` attributes.
std::vector<std::string> headerGuideAddresses(std::string_view extm3uLine);

} // namespace zentavi::guide
