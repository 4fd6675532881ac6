// Plays one address the way a decoder does, confined or not, and prints what arrived: for
// finding out by hand (under strace -f) what a stream type needs.
//
//   decoder_probe [--unconfined] [--abi N] [--render-nodes] ADDRESS
//
// An ADDRESS that is a local file is opened here and played as fd://N, as a decoder is handed
// one.

#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>

#include "ConfinedPlayback.h"

int main(int argc, char **argv) {
    zentavi::sandbox::DecoderSandboxOptions options;
    std::string address;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--unconfined")
            options.unconfined = true;
        else if (argument == "--render-nodes")
            options.renderNodes = true;
        else if (argument == "--abi" && i + 1 < argc)
            options.landlockAbiCap = std::atoi(argv[++i]);
        else
            address = argument;
    }
    if (address.empty()) {
        std::fprintf(stderr, "usage: decoder_probe [--unconfined] [--abi N] [--render-nodes] "
                             "ADDRESS\n");
        return 2;
    }
    if (address.front() == '/') {
        const int file = ::open(address.c_str(), O_RDONLY | O_CLOEXEC);
        if (file < 0) {
            std::perror(address.c_str());
            return 2;
        }
        address = "fd://" + std::to_string(file);
    }
    const zentavi::testing::PlaybackReport report =
        zentavi::testing::playConfined(address, options);
    std::printf("frames %d (distinct %d), pcm %ld bytes, signal %d\n%s", report.frames,
                report.distinctFrames, report.pcmBytes, report.childSignal, report.notes.c_str());
    return report.frames > 0 && report.pcmBytes > 0 ? 0 : 1;
}
