#pragma once
// The decoder's system call filter: an allowlist measured on libmpv playing every stream type
// (see the table in DecoderSyscalls.cpp). Whatever is not listed kills the process; what a
// library reaches on an error path fails with an errno instead, so a channel that plays goes on.

#include <string>

#include <sys/types.h>

namespace zentavi::sandbox {

struct SyscallFilterOptions {
    pid_t ownProcess = 0;     // the only thread group it may signal
    bool renderNodes = false; // DRM ioctls
    // The player decides every connect and bind (the listener filter below): sends that carry
    // an address of their own, or whose address a filter cannot see, fail.
    bool supervised = false;
};

// Loads the filter into the calling thread (and so every thread it starts later). Needs
// no_new_privs. Returns what went wrong; empty when loaded.
std::string loadDecoderSyscallFilter(const SyscallFilterOptions &options);

// Loads a filter that hands every connect and bind to a supervisor: returns the listener to pass
// to it (the caller closes its own copy), or -1 with `error` set. Needs no_new_privs.
int loadConnectionListenerFilter(std::string &error);

} // namespace zentavi::sandbox
