/*
 * Wraps the Landlock system calls: one query for the ABI, and one sequence that creates a ruleset,
 * adds a rule per existing path and enforces the result on the calling thread. Nothing is enforced
 * until the last call, so an earlier error returns with no new restriction in place.
 */
#include "Landlock.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "LandlockAbi.h"
#include "UniqueDescriptor.h"

namespace zentavi::confinement {

namespace {

std::string failure(const char *what, int errorNumber) {
    return std::string(what) + ": " + std::strerror(errorNumber);
}

} // namespace

int kernelAbi() {
    // With the version flag, a null attribute and size 0, the call returns the ABI number instead
    // of creating a ruleset.
    const long abi =
        ::syscall(SYS_landlock_create_ruleset, nullptr, 0, landlock::createRulesetVersion);
    return abi < 0 ? 0 : static_cast<int>(abi);
}

RestrictOutcome restrictSelf(const std::vector<PathRule> &rules, int abi) {
    return restrictSelf(rules, abi, handledRights(abi));
}

RestrictOutcome restrictSelf(const std::vector<PathRule> &rules, int abi,
                             const HandledRights &handled) {
    RestrictOutcome outcome;
    landlock::RulesetAttr attributes{handled.fs, handled.net, handled.scoped};
    const UniqueDescriptor ruleset(static_cast<int>(
        ::syscall(SYS_landlock_create_ruleset, &attributes, sizeof attributes, 0u)));
    if (ruleset.get() < 0) {
        outcome.error = failure("cannot create the Landlock ruleset", errno);
        return outcome;
    }
    for (const PathRule &rule : rules) {
        // O_PATH only locates the file, so a rule can name one the process may not read, and no
        // device is really opened.
        const UniqueDescriptor path(::open(rule.path.c_str(), O_PATH | O_CLOEXEC));
        if (path.get() < 0)
            continue;
        struct stat status {};
        if (::fstat(path.get(), &status) != 0)
            continue;
        landlock::PathBeneathAttr beneath{};
        // The kernel rejects rights the ruleset does not handle, and folder rights on a file. Read
        // on a plain file therefore shrinks from readFile | readDir (0xC) to readFile (0x4).
        beneath.allowedAccess =
            allowedRights(rule.allowance, abi, S_ISDIR(status.st_mode)) & handled.fs;
        beneath.parentFd = path.get();
        // The kernel refuses a rule without rights, which would end the whole setup with an error.
        if (beneath.allowedAccess == 0)
            continue;
        if (::syscall(SYS_landlock_add_rule, ruleset.get(), landlock::rulePathBeneath, &beneath,
                      0u) != 0) {
            outcome.error = failure(("cannot add the rule for " + rule.path).c_str(), errno);
            return outcome;
        }
        ++outcome.rulesAdded;
    }
    // Without CAP_SYS_ADMIN the kernel demands no_new_privs before it restricts a thread; the flag
    // cannot be cleared again.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        outcome.error = failure("cannot set no_new_privs", errno);
        return outcome;
    }
    if (::syscall(SYS_landlock_restrict_self, ruleset.get(), 0u) != 0)
        outcome.error = failure("cannot restrict the process", errno);
    return outcome;
}

} // namespace zentavi::confinement
