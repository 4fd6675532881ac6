/*
 * Creates libmpv cores inside a unique_ptr, so that a core is destroyed on each way out, also when
 * setting it up throws.
 */
#include "MpvHandle.h"

#include <mpv/client.h>

#include <stdexcept>
#include <string>

namespace zentavi {

// unique_ptr calls this only for a handle that is not null.
void MpvHandleDeleter::operator()(mpv_handle *handle) const {
    mpv_terminate_destroy(handle);
}

MpvHandle createMpvHandle(std::span<const MpvOption> options) {
    MpvHandle handle(mpv_create());
    if (!handle)
        throw std::runtime_error("libmpv could not create a player core");

    // The first rejected option gives up the whole core, so a returned one has them all.
    for (const MpvOption &option : options) {
        const int error = mpv_set_option_string(handle.get(), option.name, option.value);
        if (error < 0)
            throw std::runtime_error(std::string("libmpv rejected the option ") + option.name +
                                     "=" + option.value + ": " + mpv_error_string(error));
    }
    if (const int error = mpv_initialize(handle.get()); error < 0)
        throw std::runtime_error(std::string("libmpv could not start: ") + mpv_error_string(error));
    return handle;
}

} // namespace zentavi
