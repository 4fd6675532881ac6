/*
 * Decides from the text of an address whether it may be opened and in what form, and checks local
 * files on disk as a separate step. classifyAddress turns away empty, oversized and control-byte
 * input first, then branches on the scheme: none or file leads to localFile, the test-card scheme
 * to a lookup of the card, and a listed stream scheme to checkTransportOptions, which rebuilds the
 * query. A branch ends in a filled verdict or in refused with a reason. isAddressPlayable runs
 * this classification and, for a local file, adds isPlayableLocalFile. Nothing is kept between
 * calls; the shared data are constant tables.
 */
#include "AddressPolicy.h"

#include "AsciiCase.h"
#include "StreamKinds.h"
#include "TestCards.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace zentavi {

namespace {

// Query options FFmpeg's udp, rtp and srt protocols read from the address. Only these pass: others
// would let a list make the player listen for anyone (srt's mode=listener or rendezvous), bind
// ports it does not name, or take gigabytes of receive buffer.
enum class OptionRule { Pass, BufferBytes, BufferPackets, CallerMode };
struct TransportOption {
    std::string_view key;
    OptionRule rule;
};
// Keys match exactly, case included, so "TTL" is refused where "ttl" passes. A new row opens that
// option to every list, so one that sets a memory size needs a capping rule and not Pass.
constexpr TransportOption kDatagramOptions[] = {
    {"localaddr", OptionRule::Pass},
    {"sources", OptionRule::Pass},
    {"block", OptionRule::Pass},
    {"pkt_size", OptionRule::Pass},
    {"timeout", OptionRule::Pass},
    {"reuse", OptionRule::Pass},
    {"reuse_socket", OptionRule::Pass},
    {"overrun_nonfatal", OptionRule::Pass},
    {"ttl", OptionRule::Pass},
    {"buffer_size", OptionRule::BufferBytes},
    {"fifo_size", OptionRule::BufferPackets},
};
// An srt address may leave out mode altogether, since checkTransportOptions judges the keys that
// are present.
constexpr TransportOption kSrtOptions[] = {
    {"latency", OptionRule::Pass},     {"rcvlatency", OptionRule::Pass},
    {"peerlatency", OptionRule::Pass}, {"streamid", OptionRule::Pass},
    {"passphrase", OptionRule::Pass},  {"pbkeylen", OptionRule::Pass},
    {"timeout", OptionRule::Pass},     {"connect_timeout", OptionRule::Pass},
    {"transtype", OptionRule::Pass},   {"payload_size", OptionRule::Pass},
    {"tlpktdrop", OptionRule::Pass},   {"nakreport", OptionRule::Pass},
    {"mode", OptionRule::CallerMode},
};
// udp's fifo_size counts MPEG-TS packets.
constexpr std::size_t kTsPacketBytes = 188;

// Pseudo file systems: their files are processes, descriptors and devices, not media.
constexpr std::array<std::string_view, 3> kSystemTrees = {"/proc", "/dev", "/sys"};

// Digits, '+', '-' and '.' pass at any position here; addressScheme itself makes sure that the
// first character is a letter.
bool isSchemeChar(char c) {
    return isAsciiAlpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Takes an unsigned char because plain char may be signed: a UTF-8 byte such as 0xE7 would turn
// negative and count as less than 0x20.
bool isControlByte(unsigned char c) {
    return c < 0x20 || c == 0x7f;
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
        // A '%' with fewer than two bytes after it is copied alone: in "a%4" it sits at 1, and 1 +
        // 2 reaches the size 3.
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
        // A kept group is skipped whole and not scanned again, so "%%41" gives "%%4" and then "1",
        // not "%A".
        i += 3;
    }
    return decoded;
}

// "/a//b/./c/../d" -> "/a/b/d", without touching the disk.
std::string lexicallyNormal(std::string_view absolutePath) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    // The bound includes the size itself, so a path ending in '/' yields one last empty part,
    // which is dropped; start then becomes size + 1 and the loop ends.
    while (start <= absolutePath.size()) {
        size_t end = absolutePath.find('/', start);
        if (end == std::string_view::npos)
            end = absolutePath.size();
        const std::string_view part = absolutePath.substr(start, end - start);
        // At the root there is nothing to remove, so "/../proc/1" still becomes "/proc/1" and
        // isInSystemTree recognises it.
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

// Expects a path already free of "..", "." and doubled slashes, from lexicallyNormal or realpath.
// Testing for '/' after the tree keeps "/devices/a.ts" apart from "/dev", and the equality test
// before it guarantees that the index lies inside the path.
bool isInSystemTree(std::string_view normalPath) {
    return std::ranges::any_of(kSystemTrees, [&](std::string_view tree) {
        return normalPath == tree ||
               (normalPath.starts_with(tree) && normalPath[tree.size()] == '/');
    });
}

std::span<const TransportOption> transportOptionsFor(QueryOptions query) {
    switch (query) {
    case QueryOptions::Datagram:
        return kDatagramOptions;
    case QueryOptions::Srt:
        return kSrtOptions;
    case QueryOptions::None:
        break;
    }
    return {};
}

// The row of a scheme a list may name, or null.
const StreamKind *listedStreamKind(const std::string &lowerScheme) {
    const StreamKind *kind = streamKind(lowerScheme);
    return kind && !kind->listOpener.empty() ? kind : nullptr;
}

// A decimal size capped at `limit`; nullopt when it is not a plain number.
std::optional<std::size_t> cappedSize(std::string_view value, std::size_t limit) {
    // All characters are checked before any is added up, so "99999999999x" is refused and not
    // capped. The empty test is needed because all_of holds for no characters.
    if (value.empty() || !std::ranges::all_of(value, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::size_t size = 0;
    for (char c : value) {
        size = size * 10 + static_cast<std::size_t>(c - '0');
        // Stopping at the first excess keeps size from overflowing, however many digits follow:
        // with a limit of 67108864, "99999999999" ends after eight digits.
        if (size > limit)
            return limit;
    }
    return size;
}

// Checks the query options of a udp, rtp or srt address (read as FFmpeg reads them: after the
// first '?', "key=value" joined by '&') and caps the buffers they ask for; writes the address as
// it may be opened, or returns why not.
const char *checkTransportOptions(std::string_view address, QueryOptions options,
                                  std::string &checked) {
    const std::span<const TransportOption> known = transportOptionsFor(options);
    const size_t question = address.find('?');
    // A kind without an option table passes with its query unread, as does an address without '?'.
    if (known.empty() || question == std::string_view::npos) {
        checked = address;
        return nullptr;
    }
    // From here the address is rebuilt pair by pair. A refusal leaves it half written, so the
    // caller must drop it when a reason comes back.
    checked = address.substr(0, question + 1);
    std::string_view query = address.substr(question + 1);
    for (;;) {
        const size_t end = std::min(query.find('&'), query.size());
        const std::string_view pair = query.substr(0, end);
        const size_t equals = std::min(pair.find('='), pair.size());
        const std::string_view key = pair.substr(0, equals);
        const std::string_view value = pair.substr(std::min(equals + 1, pair.size()));
        const auto option = std::ranges::find(known, key, &TransportOption::key);
        // An empty pair has an empty key, which no row matches, so "?ttl=2&" and a bare '?' are
        // refused as well.
        if (option == known.end())
            return "unknown stream option";
        switch (option->rule) {
        case OptionRule::Pass:
            checked += pair;
            break;
        case OptionRule::BufferBytes:
        case OptionRule::BufferPackets: {
            // 67108864 bytes make 356962 whole packets of 188 bytes, so fifo_size=9999999 is
            // written back as fifo_size=356962.
            const std::size_t limit = option->rule == OptionRule::BufferBytes
                                          ? kMaxReceiveBufferBytes
                                          : kMaxReceiveBufferBytes / kTsPacketBytes;
            const std::optional<std::size_t> size = cappedSize(value, limit);
            if (!size)
                return "buffer size is not a number";
            checked += key;
            checked += '=';
            checked += std::to_string(*size);
            break;
        }
        case OptionRule::CallerMode:
            if (value != "caller")
                return "the stream would wait for callers";
            checked += pair;
            break;
        }
        // Without a further '&', min has turned npos into the length, which marks the last pair.
        if (end == query.size())
            return nullptr;
        checked += '&';
        query.remove_prefix(end + 1);
    }
}

// The verdict keeps the bare pointer, so the reason must outlive it; the callers here pass string
// literals.
AddressVerdict refused(const char *reason) {
    AddressVerdict verdict;
    verdict.reason = reason;
    return verdict;
}

AddressVerdict localFile(std::string path, std::string_view address) {
    if (path.empty() || path.front() != '/')
        return refused("not an absolute path");
    // classifyAddress has tested the address as written, but "%0A" becomes a line feed only once a
    // file URL is decoded.
    if (hasControlByte(path))
        return refused("control byte in the path");
    if (path.back() == '/')
        return refused("a folder, not a file");
    // The normal form serves this test alone. The verdict keeps the path as given, because ".."
    // after a symbolic link can lead elsewhere on disk than the text suggests.
    if (isInSystemTree(lexicallyNormal(path)))
        return refused("a system file, not media");
    AddressVerdict verdict;
    verdict.kind = AddressKind::LocalFile;
    verdict.path = std::move(path);
    verdict.address = std::string(address);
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
    if (address.size() > kMaxAddressBytes)
        return refused("longer than any stream address");
    if (hasControlByte(address))
        return refused("control byte in the address");

    const std::string_view scheme = addressScheme(address);
    // Text with a colon but no "://", such as "name:rest", lands here too and is refused for not
    // starting with '/'.
    if (scheme.empty())
        return localFile(std::string(address), address);

    const std::string lowerScheme = asciiLower(scheme);
    const std::string_view rest = address.substr(scheme.size() + 3);
    if (lowerScheme == kTestCardScheme) {
        if (!testCardSource(rest))
            return refused("no such test card");
        AddressVerdict verdict;
        verdict.kind = AddressKind::TestCard;
        verdict.scheme = lowerScheme;
        verdict.name = std::string(rest);
        verdict.address = std::string(address);
        return verdict;
    }
    const StreamKind *kind = listedStreamKind(lowerScheme);
    if (!kind)
        return refused("not a stream protocol");
    if (lowerScheme == "file") {
        // "file:///path"; "file://host/path" would reach libmpv as the relative "host/path".
        if (!rest.starts_with('/'))
            return refused("file URL with a host");
        return localFile(percentDecoded(rest), address);
    }
    if (rest.empty())
        return refused("no host");
    AddressVerdict verdict;
    // FFmpeg knows its protocols by their lower-case names only.
    const std::string spelled = lowerScheme + std::string(address.substr(scheme.size()));
    if (const char *why = checkTransportOptions(spelled, kind->query, verdict.address))
        return refused(why);
    verdict.kind = AddressKind::Network;
    verdict.scheme = lowerScheme;
    return verdict;
}

bool hasControlByte(std::string_view text) {
    return std::ranges::any_of(text,
                               [](char c) { return isControlByte(static_cast<unsigned char>(c)); });
}

bool isKnownScheme(std::string_view scheme) {
    const std::string lower = asciiLower(scheme);
    return lower == kTestCardScheme || listedStreamKind(lower) != nullptr;
}

bool isPlayableLocalFile(const std::string &path) {
    // Given a null buffer, realpath allocates the result with malloc, hence the free. Resolving
    // first means that a link in a media folder is judged by its target; a missing file or broken
    // link gives null.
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
