#pragma once
// What a decoder may reach through the file system and the network under Landlock, and what its
// domain refuses: pure, applied by DecoderSandbox.

#include <vector>

#include "ConfinementRules.h"

namespace zentavi::sandbox {

// Read-only system folders and the few kernel files libmpv and FFmpeg read; with render nodes,
// the DRM devices. Nothing writable, nothing executable.
std::vector<confinement::PathRule> decoderPathRules(bool renderNodes);

// Everything the kernel can refuse at an ABI: all file rights, binding TCP ports (no rule allows
// one), signals and abstract Unix sockets outside the domain.
// `supervised`: the player connects for the decoder, so it may make no TCP connection itself.
confinement::HandledRights decoderHandledRights(int abi, bool supervised);

} // namespace zentavi::sandbox
