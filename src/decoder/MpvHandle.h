#pragma once
// Owning handle of one libmpv core.

#include "MpvOptions.h"

#include <memory>
#include <span>

struct mpv_handle;

namespace zentavi {

struct MpvHandleDeleter {
    void operator()(mpv_handle *handle) const;
};
using MpvHandle = std::unique_ptr<mpv_handle, MpvHandleDeleter>;

// Creates a core, applies the options and starts it; throws std::runtime_error saying why
// when that fails. libmpv starts only with LC_NUMERIC "C", which the program's main sets.
MpvHandle createMpvHandle(std::span<const MpvOption> options);

} // namespace zentavi
