#pragma once
// A child process that loads the connection filter and hands its listener over as a decoder
// does, with a supervisor of the caller's deciding its connections for one line.

#include "ConnectionSupervisor.h"

#include <functional>
#include <memory>
#include <string>

#include <sys/types.h>

namespace zentavi::testing {

struct SupervisedChild {
    pid_t pid = -1;                                   // -1: no child could be made
    std::unique_ptr<ConnectionSupervisor> supervisor; // null when no listener came
};

// Forks; the child runs `body` under the filter and exits with what it returns (100 when it got
// no filter). `line` is what the supervisor allows.
SupervisedChild startSupervisedChild(const std::function<int()> &body, const std::string &line);

// The child's exit code, or 200 + the signal that ended it.
int waitForExit(pid_t child);

} // namespace zentavi::testing
