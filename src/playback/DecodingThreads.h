#pragma once
// How many threads a channel's video is decoded with. libavcodec's default (one per core, plus
// one) decodes frames in parallel, and each thread must start a frame before the first picture
// comes out: on a small picture that costs the first frame of every zap tens of milliseconds and
// buys nothing, as one thread keeps up easily. Big pictures keep the default: one thread cannot
// keep up with them. Measured by bench/player/decoding_threads.py.
//
// The size is only known once a channel has played, so a channel's first zap of the run
// decodes with the default; the control remembers the size of each channel's picture.

#include <cstddef>
#include <map>
#include <string>

namespace zentavi {

// For a picture of that many pixels (0: not known yet) on a machine with that many cores:
// the threads to ask for, 0 meaning libavcodec's default.
int decodingThreadsFor(long long pixels, unsigned cores);

class ChannelPictureSizes {
  public:
    long long pixelsOf(const std::string &address) const;
    void remember(const std::string &address, long long pixels);

  private:
    static constexpr std::size_t kRemembered = 1024;
    std::map<std::string, long long> m_pixels;
};

} // namespace zentavi
