#pragma once
// libmpv run the way a decoder process runs it, in a forked child that confines itself first:
// software rendering into a shared memfd, sound as PCM into an inherited pipe. The parent counts
// what arrives.

#include <string>

#include "DecoderSandbox.h"

namespace zentavi::testing {

struct PlaybackReport {
    int frames = 0;         // rendered into the shared buffer
    int distinctFrames = 0; // of different content: the picture moves
    long pcmBytes = 0;      // arrived on the pipe
    int childSignal = 0;    // what ended the child, if not the parent's SIGKILL
    std::string notes;      // what the child said: unapplied confinement, libmpv's errors
};

struct PlaybackGoal {
    int frames = 10;        // 0: sound alone
    long pcmBytes = 96000;  // half a second of 48 kHz s16 stereo
    int giveUpSeconds = 40; // bounds a stream that never plays
};

PlaybackReport playConfined(const std::string &address,
                            const sandbox::DecoderSandboxOptions &options,
                            const PlaybackGoal &goal = {});

} // namespace zentavi::testing
