#include "DecoderConfinement.h"

#include <sys/prctl.h>

namespace zentavi::decoder {

void confineDecoderProcess(const DecoderStartSettings &settings) {
    static_cast<void>(settings);
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
}

} // namespace zentavi::decoder
