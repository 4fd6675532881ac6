#pragma once
// The decoder's confinement options as the variables of an environment name them:
// ZENTAVI_UNCONFINED=1 and ZENTAVI_LANDLOCK_ABI=N, as for the program itself.

#include "DecoderSandbox.h"

namespace zentavi::sandbox {

// Values as given (nullptr: unset).
DecoderSandboxOptions decoderSandboxOptions(const char *unconfined, const char *landlockAbi);

// The same from this process's environment.
DecoderSandboxOptions decoderSandboxOptionsFromEnvironment();

} // namespace zentavi::sandbox
