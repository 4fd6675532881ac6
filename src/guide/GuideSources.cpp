/*
 * Reads and rewrites the two line-based guide files and picks guide addresses out of an M3U
 * header. The readers and the merges walk their text with forEachLine(), and entries that can't be
 * used are skipped without an error. guideAddressKind() decides for all of them what counts as an
 * address. For links the first line of a name wins when read, so the merge writes new links ahead
 * of old ones.
 */
#include "GuideSources.h"

#include "AsciiCase.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>
#include <unordered_set>

namespace zentavi::guide {

namespace {

std::string_view trimmed(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

// Calls `each` for every line without its newline; a `return` in the callback only ends that line.
// `a\nb\n` gives `a` and `b`, with no empty line at the end, and a last line without a newline
// still counts. A leading UTF-8 byte order mark is dropped, as it would otherwise stick to the
// first entry.
template <typename Each> void forEachLine(std::string_view text, Each each) {
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        each(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
}

bool hasControlBytes(std::string_view text) {
    // The cast matters where char is signed: bytes of UTF-8 text above 0x7f would be negative and
    // pass for control bytes.
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

} // namespace

AddressKind guideAddressKind(std::string_view address) {
    if (address.empty() || address.size() > kMaxAddressBytes || hasControlBytes(address))
        return AddressKind::Unusable;
    if (asciiStartsWithNoCase(address, "http://") || asciiStartsWithNoCase(address, "https://"))
        return address.find(' ') == std::string_view::npos ? AddressKind::Web
                                                           : AddressKind::Unusable;
    if (address.front() == '/')
        return AddressKind::LocalFile;
    return AddressKind::Unusable;
}

std::vector<std::string> readGuideAddresses(std::string_view text) {
    std::vector<std::string> addresses;
    forEachLine(text, [&](std::string_view line) {
        line = trimmed(line);
        // The limit counts accepted addresses, so comments and repeats don't use it up.
        if (line.empty() || line.front() == '#' || addresses.size() >= kMaxGuides)
            return;
        if (guideAddressKind(line) == AddressKind::Unusable)
            return;
        if (std::find(addresses.begin(), addresses.end(), line) == addresses.end())
            addresses.emplace_back(line);
    });
    return addresses;
}

std::vector<GuideIdLink> readGuideIdLinks(std::string_view text) {
    std::vector<GuideIdLink> links;
    // The views point into `text`, which outlives the set.
    std::unordered_set<std::string_view> names;
    forEachLine(text, [&](std::string_view line) {
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // The first tab divides the line. Another one inside the id is a control byte, so such a
        // line is refused below.
        const std::size_t tab = line.find('\t');
        if (line.empty() || line.front() == '#' || tab == std::string_view::npos ||
            links.size() >= kMaxLinks)
            return;
        const std::string_view name = trimmed(line.substr(0, tab));
        const std::string_view id = trimmed(line.substr(tab + 1));
        if (name.empty() || id.empty() || name.size() > 1024 || id.size() > 1024 ||
            hasControlBytes(id) || hasControlBytes(name))
            return;
        // The first line for a name is the one the importer wrote last.
        if (names.insert(name).second)
            links.push_back({std::string(name), std::string(id)});
    });
    return links;
}

std::string mergeGuideFile(std::string_view existing, const std::vector<std::string> &addresses,
                           bool replace) {
    std::string text;
    std::vector<std::string> present;
    forEachLine(existing, [&](std::string_view line) {
        const std::string_view address = trimmed(line);
        const bool isAddress = !address.empty() && address.front() != '#';
        // Only address lines give way to the new ones; comments and blank lines stay. `present` is
        // then empty, so all usable new addresses are added.
        if (isAddress && replace)
            return;
        if (isAddress)
            present.emplace_back(address);
        // The untrimmed line is kept, so its spacing survives. The newline is added even where the
        // last line had none, so that an appended address starts on its own line.
        text.append(line);
        text.push_back('\n');
    });
    for (const std::string &address : addresses) {
        if (guideAddressKind(address) == AddressKind::Unusable ||
            std::find(present.begin(), present.end(), address) != present.end())
            continue;
        present.push_back(address);
        text += address + '\n';
    }
    return text;
}

std::string mergeGuideIdFile(std::string_view existing, const std::vector<GuideIdLink> &links,
                             bool replace) {
    // Names that got a new id; their old links are left out below.
    std::unordered_map<std::string, std::string> fresh;
    for (const GuideIdLink &link : links)
        fresh.emplace(link.name, link.id);
    std::string text;
    for (const GuideIdLink &link : links)
        text += link.name + '\t' + link.id + '\n';
    if (replace)
        return text;
    for (const GuideIdLink &link : readGuideIdLinks(existing))
        if (!fresh.contains(link.name))
            text += link.name + '\t' + link.id + '\n';
    return text;
}

std::vector<std::string> headerGuideAddresses(std::string_view line) {
    std::vector<std::string> addresses;
    for (const std::string_view key :
         {std::string_view("x-tvg-url="), std::string_view("url-tvg=")}) {
        std::size_t at = 0;
        while ((at = line.find(key, at)) != std::string_view::npos) {
            // The key must start a word, so `my-url-tvg=` is not taken for `url-tvg=`.
            const bool wordStart = at == 0 || line[at - 1] == ' ' || line[at - 1] == '\t';
            at += key.size();
            if (!wordStart || at >= line.size())
                continue;
            std::string_view value;
            if (line[at] == '"' || line[at] == '\'') {
                const std::size_t end = line.find(line[at], at + 1);
                // Without a closing quote the value runs to the end of the line. With quotes at 5
                // and 9 the length is 9 - 5 - 1 = 3.
                value = line.substr(at + 1, end == std::string_view::npos ? end : end - at - 1);
            } else {
                // When no blank follows, npos - at is still larger than what is left, and substr()
                // cuts it to the end of the line.
                value = line.substr(at, line.find_first_of(" \t", at) - at);
            }
            while (!value.empty()) {
                const std::size_t comma = value.find(',');
                const std::string_view address = trimmed(value.substr(0, comma));
                // Local paths are not accepted from a list's header, only web addresses.
                if (guideAddressKind(address) == AddressKind::Web &&
                    std::find(addresses.begin(), addresses.end(), address) == addresses.end())
                    addresses.emplace_back(address);
                if (comma == std::string_view::npos)
                    break;
                value.remove_prefix(comma + 1);
            }
        }
    }
    return addresses;
}

} // namespace zentavi::guide
