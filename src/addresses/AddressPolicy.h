#pragma once
// Which addresses from a channel list (or from a playlist a stream hands over) may be opened.
//
// Lists are downloaded from anywhere, and libmpv trusts an address it is given directly: it would
// run FFmpeg filter graphs, read descriptors or devices, or follow EDL text. So an address is
// classified here before anything reaches libmpv, by its form alone: network streams over the
// schemes a list may name (StreamKinds.h), absolute paths of local media, and the player's own
// named test cards.

#include <cstddef>
#include <string>
#include <string_view>

namespace zentavi {

// No stream address comes near these sizes; a longer one is refused before it is decoded or
// handed anywhere (a line may one day hold several addresses, each within the smaller cap).
inline constexpr std::size_t kMaxAddressBytes = 8 * 1024;
inline constexpr std::size_t kMaxAddressLineBytes = 64 * 1024;

// Receive buffers a list may ask of FFmpeg's udp and rtp: enough for any TV multiplex.
inline constexpr std::size_t kMaxReceiveBufferBytes = 64 * 1024 * 1024;

enum class AddressKind {
    Refused,
    Network,   // a stream over one of the allowed protocols
    LocalFile, // an absolute path (also given as a file:/// URL); still to be checked on disk
    TestCard,  // one of the player's own test cards (see TestCards.h)
};

struct AddressVerdict {
    AddressKind kind = AddressKind::Refused;
    std::string scheme;      // lower case; for Network and TestCard
    std::string address;     // for Network: as FFmpeg takes it (scheme in lower case, buffers
                             // capped); for LocalFile and TestCard the address as given
    std::string path;        // the decoded absolute path, for LocalFile
    std::string name;        // the card's name, for TestCard
    const char *reason = ""; // why, for Refused

    bool allowed() const { return kind != AddressKind::Refused; }
};

// Looks at the form only (no file is touched): the exact bytes, which the caller has trimmed.
AddressVerdict classifyAddress(std::string_view address);

// The scheme as libmpv finds it: the text before the first "://" when it is made of URL scheme
// characters (a letter, then letters, digits, '+', '-', '.'); empty when the address is a path.
std::string_view addressScheme(std::string_view address);

// Whether the text holds a control byte (0x00-0x1F, 0x7F): never part of an address or header.
bool hasControlByte(std::string_view text);

// Whether the player knows the scheme (a stream protocol, file or its test cards), in any case.
bool isKnownScheme(std::string_view scheme);

// For a LocalFile verdict: whether the path, with its links resolved, names a regular file
// outside /proc, /dev and /sys (never a device, FIFO, directory or a descriptor's alias).
bool isPlayableLocalFile(const std::string &path);

// Classifies, and checks a local path on disk too.
bool isAddressPlayable(std::string_view address);

} // namespace zentavi
