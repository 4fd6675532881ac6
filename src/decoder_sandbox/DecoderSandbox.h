#pragma once
// The confinement a decoder process applies to itself before libmpv starts: no new privileges,
// a Landlock domain that reads only the system and writes nothing, and a system call filter
// that lets it do no more than fetch, demux and decode streams.

#include <functional>
#include <string>

namespace zentavi::sandbox {

struct DecoderSandboxOptions {
    bool unconfined = false;  // nothing applied
    int landlockAbiCap = 0;   // use the rules of a lower Landlock ABI (0: the kernel's)
    bool renderNodes = false; // /dev/dri/renderD* and DRM ioctls, for hardware decoding copy-back
    // Set: every connect and bind goes to a supervisor, through the listener this is given to
    // pass on (it returns whether it did; the listener is closed after).
    std::function<bool(int listener)> passConnectionListener;
};

// Confines the calling process, which must still have one thread (threads started before are
// not covered). Best effort per kernel: returns what it could not apply, empty when all was.
// Never throws.
std::string confineDecoder(const DecoderSandboxOptions &options);

} // namespace zentavi::sandbox
