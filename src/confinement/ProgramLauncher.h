#pragma once
// A helper forked before confinement that starts one named program on request: the volume
// control writes its own settings, so it must not inherit the player's confinement.

#include <string>

namespace zentavi::confinement {

// Forks the helper. It waits on a socket pair, starts `program` (looked up on PATH) each time
// the player asks for it and nothing else, and ends when the player's end closes.
bool startLauncher(const std::string &program);

// Asks the helper to start `program`; false when there is no helper or the send fails.
bool launchThroughLauncher(const std::string &program);

} // namespace zentavi::confinement
