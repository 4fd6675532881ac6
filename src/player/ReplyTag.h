#pragma once
// How the player tells its requests apart in libmpv's replies: the machine's request number and
// what was asked, packed into the 64-bit user data libmpv hands back. Packed and unpacked here
// only.

#include <cstdint>

namespace zentavi {

enum class ReplyKind : std::uint64_t {
    Untracked = 0, // a reply nobody reads
    Load = 1,
    FileDetail = 2,
    Interlace = 3,
};

struct ReplyTag {
    std::uint64_t request = 0;
    ReplyKind kind = ReplyKind::Untracked;

    static constexpr unsigned kKindBits = 2;

    constexpr std::uint64_t packed() const {
        return request << kKindBits | static_cast<std::uint64_t>(kind);
    }
    static constexpr ReplyTag unpacked(std::uint64_t userData) {
        return {userData >> kKindBits,
                static_cast<ReplyKind>(userData & ((std::uint64_t{1} << kKindBits) - 1))};
    }
};

// A reply whose request nobody follows.
inline constexpr std::uint64_t kUntrackedReply = ReplyTag{}.packed();

static_assert(ReplyTag::unpacked(ReplyTag{41, ReplyKind::Interlace}.packed()).request == 41);
static_assert(ReplyTag::unpacked(ReplyTag{41, ReplyKind::Interlace}.packed()).kind ==
              ReplyKind::Interlace);

} // namespace zentavi
