#pragma once
// The kernel's Landlock interface, written out here: Debian 12's <linux/landlock.h> stops at
// ABI 2 and knows no truncate, ioctl, network or scope fields.

#include <cstdint>

#include <sys/syscall.h>

#ifndef SYS_landlock_create_ruleset
#define SYS_landlock_create_ruleset 444
#endif
#ifndef SYS_landlock_add_rule
#define SYS_landlock_add_rule 445
#endif
#ifndef SYS_landlock_restrict_self
#define SYS_landlock_restrict_self 446
#endif

namespace zentavi::confinement::landlock {

// The newest ABI whose rights these rules know; a newer kernel is used as this one.
constexpr int newestKnownAbi = 7;

constexpr std::uint32_t createRulesetVersion = 1u << 0;
constexpr int rulePathBeneath = 1;

namespace fs {
constexpr std::uint64_t execute = 1ull << 0;
constexpr std::uint64_t writeFile = 1ull << 1;
constexpr std::uint64_t readFile = 1ull << 2;
constexpr std::uint64_t readDir = 1ull << 3;
constexpr std::uint64_t removeDir = 1ull << 4;
constexpr std::uint64_t removeFile = 1ull << 5;
constexpr std::uint64_t makeChar = 1ull << 6;
constexpr std::uint64_t makeDir = 1ull << 7;
constexpr std::uint64_t makeReg = 1ull << 8;
constexpr std::uint64_t makeSock = 1ull << 9;
constexpr std::uint64_t makeFifo = 1ull << 10;
constexpr std::uint64_t makeBlock = 1ull << 11;
constexpr std::uint64_t makeSym = 1ull << 12;
constexpr std::uint64_t refer = 1ull << 13;    // ABI 2
constexpr std::uint64_t truncate = 1ull << 14; // ABI 3
constexpr std::uint64_t ioctlDev = 1ull << 15; // ABI 5
// The rights a rule on a file (not a folder) may carry.
constexpr std::uint64_t onFiles = execute | writeFile | readFile | truncate | ioctlDev;
} // namespace fs

namespace net {
constexpr std::uint64_t bindTcp = 1ull << 0;    // ABI 4
constexpr std::uint64_t connectTcp = 1ull << 1; // ABI 4
} // namespace net

namespace scope {
constexpr std::uint64_t abstractUnixSocket = 1ull << 0; // ABI 6
constexpr std::uint64_t signal = 1ull << 1;             // ABI 6
} // namespace scope

// Fields past what a kernel knows must be zero; an older kernel accepts the larger struct then.
struct RulesetAttr {
    std::uint64_t handledAccessFs;
    std::uint64_t handledAccessNet;
    std::uint64_t scoped;
};

struct __attribute__((packed)) PathBeneathAttr {
    std::uint64_t allowedAccess;
    std::int32_t parentFd;
};

} // namespace zentavi::confinement::landlock
