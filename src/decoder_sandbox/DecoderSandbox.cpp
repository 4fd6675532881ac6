/*
 * Confines the calling process in steps: no_new_privs, the connection listener, Landlock, then the
 * system call filter. A step that fails does not stop the later ones; each adds its shortfall to
 * one text, joined by "; ", which is returned. Whether the listener was handed over decides what
 * both Landlock and the filter are told, so that step must precede them. An empty result means
 * that nothing was missing or that `unconfined` skipped everything.
 */
#include "DecoderSandbox.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/prctl.h>
#include <unistd.h>

#include "DecoderPaths.h"
#include "DecoderSyscalls.h"
#include "Landlock.h"
#include "LandlockAbi.h"

namespace zentavi::sandbox {

namespace {

void note(std::string &missing, const std::string &what) {
    if (!missing.empty())
        missing += "; ";
    missing += what;
}

} // namespace

std::string confineDecoder(const DecoderSandboxOptions &options) {
    if (options.unconfined)
        return {};
    std::string missing;
    // First: Landlock and the filter both need it, and it holds even if they fail.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        note(missing, std::string("no_new_privs: ") + std::strerror(errno));

    // Before Landlock, which forbids TCP connects only when the player makes them instead.
    bool supervised = false;
    if (options.passConnectionListener) {
        std::string error;
        const int listener = loadConnectionListenerFilter(error);
        if (listener < 0) {
            note(missing, error);
        } else {
            // Stays false if the handover fails, so Landlock's handled rights then leave out TCP
            // connects.
            supervised = options.passConnectionListener(listener);
            ::close(listener);
            if (!supervised)
                note(missing, "connections: the listener could not be passed on");
        }
    }

    int abi = std::min(confinement::kernelAbi(), confinement::landlock::newestKnownAbi);
    // The cap can only lower the ABI: a kernel at 5 with a cap of 3 gives 3, with a cap of 9 still
    // 5.
    if (options.landlockAbiCap > 0)
        abi = std::min(abi, options.landlockAbiCap);
    if (abi < 1) {
        note(missing, "Landlock: the kernel has none");
    } else {
        const confinement::RestrictOutcome outcome = confinement::restrictSelf(
            decoderPathRules(options.renderNodes), abi, decoderHandledRights(abi, supervised));
        // Below ABI 6 the domain is applied without scoping, so this note can appear even though
        // Landlock succeeded.
        if (!outcome.error.empty())
            note(missing, "Landlock: " + outcome.error);
        else if (abi < 6)
            note(missing, "Landlock ABI " + std::to_string(abi) +
                              ": signals and abstract sockets left to the filter");
    }

    const std::string filter =
        loadDecoderSyscallFilter({::getpid(), options.renderNodes, supervised});
    if (!filter.empty())
        note(missing, filter);
    return missing;
}

} // namespace zentavi::sandbox
