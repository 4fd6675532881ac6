#pragma once
// The three Landlock system calls: which ABI the kernel offers, and restricting the calling
// thread (and every thread and child it starts later) to a list of rules.

#include <string>
#include <vector>

#include "ConfinementRules.h"

namespace zentavi::confinement {

// The kernel's Landlock ABI; 0 when it has none (too old, or disabled at boot).
int kernelAbi();

struct RestrictOutcome {
    std::string error; // empty: restricted
    int rulesAdded = 0;
};

// Sets no_new_privs and enforces the rules as the given ABI defines them. Paths that do not
// exist are passed over: a rule needs an existing file or folder.
RestrictOutcome restrictSelf(const std::vector<PathRule> &rules, int abi);
// The same with the rights the ruleset handles chosen by the caller (a process confined more
// narrowly than the program, on top of the program's own domain).
RestrictOutcome restrictSelf(const std::vector<PathRule> &rules, int abi,
                             const HandledRights &handled);

} // namespace zentavi::confinement
