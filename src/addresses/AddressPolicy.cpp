#include "AddressPolicy.h"

#include "TestCards.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

namespace zentavi {

namespace {

// Protocols a TV stream comes over. Everything else libmpv or FFmpeg would open (filter graphs,
// devices, descriptors, EDL, memory, raw TCP, archives, disc drives) is refused.
constexpr std::array<std::string_view, 15> kStreamSchemes = {
    "http", "https", "rtmp", "rtmps", "rtmpt", "rtmpts", "rtsp", "rtsps",
    "rtp",  "udp",   "mms",  "mmsh",  "mmst",  "srt",    "file",
};

// Pseudo file systems: their files are processes, descriptors and devices, not media.
constexpr std::array<std::string_view, 3> kSystemTrees = {"/proc", "/dev", "/sys"};

bool isAsciiAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isSchemeChar(char c) {
    return isAsciiAlpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

bool isControlByte(unsigned char c) {
    return c < 0x20 || c == 0x7f;
}

bool hasControlByte(std::string_view text) {
    return std::ranges::any_of(text,
                               [](char c) { return isControlByte(static_cast<unsigned char>(c)); });
}

std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    for (char &c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// As libmpv decodes a file URL: "%xx" with two hex digits becomes the byte; a '%' followed by
// anything else is kept with the two bytes after it.
std::string percentDecoded(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '%' || i + 2 >= text.size()) {
            decoded.push_back(text[i++]);
            continue;
        }
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high >= 0 && low >= 0)
            decoded.push_back(static_cast<char>(high * 16 + low));
        else
            decoded.append(text.substr(i, 3));
        i += 3;
    }
    return decoded;
}

// "/a//b/./c/../d" -> "/a/b/d", without touching the disk.
std::string lexicallyNormal(std::string_view absolutePath) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= absolutePath.size()) {
        size_t end = absolutePath.find('/', start);
        if (end == std::string_view::npos)
            end = absolutePath.size();
        const std::string_view part = absolutePath.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string normal;
    for (std::string_view part : parts) {
        normal += '/';
        normal += part;
    }
    return normal.empty() ? std::string("/") : normal;
}

bool isInSystemTree(std::string_view normalPath) {
    return std::ranges::any_of(kSystemTrees, [&](std::string_view tree) {
        return normalPath == tree ||
               (normalPath.starts_with(tree) && normalPath[tree.size()] == '/');
    });
}

AddressVerdict refused(const char *reason) {
    AddressVerdict verdict;
    verdict.reason = reason;
    return verdict;
}

AddressVerdict localFile(std::string path) {
    if (path.empty() || path.front() != '/')
        return refused("not an absolute path");
    if (hasControlByte(path))
        return refused("control byte in the path");
    if (path.back() == '/')
        return refused("a folder, not a file");
    if (isInSystemTree(lexicallyNormal(path)))
        return refused("a system file, not media");
    AddressVerdict verdict;
    verdict.kind = AddressKind::LocalFile;
    verdict.path = std::move(path);
    return verdict;
}

} // namespace

std::string_view addressScheme(std::string_view address) {
    const size_t end = address.find("://");
    if (end == std::string_view::npos || end == 0 || !isAsciiAlpha(address.front()))
        return {};
    const std::string_view scheme = address.substr(0, end);
    return std::ranges::all_of(scheme, isSchemeChar) ? scheme : std::string_view();
}

AddressVerdict classifyAddress(std::string_view address) {
    if (address.empty())
        return refused("empty");
    if (hasControlByte(address))
        return refused("control byte in the address");

    const std::string_view scheme = addressScheme(address);
    if (scheme.empty())
        return localFile(std::string(address));

    const std::string lowerScheme = lowerAscii(scheme);
    const std::string_view rest = address.substr(scheme.size() + 3);
    if (lowerScheme == kTestCardScheme) {
        if (!testCardSource(rest))
            return refused("no such test card");
        AddressVerdict verdict;
        verdict.kind = AddressKind::TestCard;
        verdict.scheme = lowerScheme;
        verdict.name = std::string(rest);
        return verdict;
    }
    if (std::ranges::find(kStreamSchemes, lowerScheme) == kStreamSchemes.end())
        return refused("not a stream protocol");
    if (lowerScheme == "file") {
        // "file:///path"; "file://host/path" would reach libmpv as the relative "host/path".
        if (!rest.starts_with('/'))
            return refused("file URL with a host");
        return localFile(percentDecoded(rest));
    }
    if (rest.empty())
        return refused("no host");
    AddressVerdict verdict;
    verdict.kind = AddressKind::Network;
    verdict.scheme = lowerScheme;
    return verdict;
}

bool isPlayableLocalFile(const std::string &path) {
    const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr),
                                                               &std::free);
    if (!resolved || isInSystemTree(resolved.get()))
        return false;
    struct stat info {};
    return stat(resolved.get(), &info) == 0 && S_ISREG(info.st_mode);
}

bool isAddressPlayable(std::string_view address) {
    const AddressVerdict verdict = classifyAddress(address);
    if (verdict.kind == AddressKind::LocalFile)
        return isPlayableLocalFile(verdict.path);
    return verdict.allowed();
}

} // namespace zentavi
