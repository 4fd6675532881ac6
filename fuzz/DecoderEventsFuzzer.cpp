// The player's reader of a decoder's events, fed what a hostile decoder might send: packets cut
// from the input at each 0xff 0xfe pair, with frame releases and targets between them.

#include "DecoderProtocol.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace zentavi::decoder;
    DecoderEventReader reader(1280 * 4 * 720);
    reader.setTarget(1280, 720);
    std::size_t start = 0;
    for (std::size_t i = 0; i + 1 <= size; ++i) {
        const bool cut = i + 1 == size || (data[i] == 0xff && data[i + 1] == 0xfe);
        if (!cut)
            continue;
        const std::size_t end = i + 1 == size ? size : i;
        if (const auto event = reader.read(std::span(data + start, end - start))) {
            if (event->type == EventType::FrameReady)
                reader.frameReleased(event->frame.index);
            if (event->type == EventType::OpenRequested)
                reader.openAnswered(event->number);
        }
        start = end + 2;
        ++i;
    }
    return 0;
}
