#include "DecodingThreads.h"

namespace zentavi {

namespace {

// Up to 1280x720: one thread decodes it several times faster than it plays, even at 50 frames
// a second on a loaded core.
constexpr long long kOneThreadPixels = 1280LL * 720;

} // namespace

int decodingThreadsFor(long long pixels, unsigned cores) {
    if (pixels <= 0 || cores <= 1)
        return 0;
    return pixels <= kOneThreadPixels ? 1 : 0;
}

long long ChannelPictureSizes::pixelsOf(const std::string &address) const {
    const auto found = m_pixels.find(address);
    return found == m_pixels.end() ? 0 : found->second;
}

void ChannelPictureSizes::remember(const std::string &address, long long pixels) {
    if (pixels <= 0)
        return;
    if (m_pixels.size() >= kRemembered && !m_pixels.contains(address))
        m_pixels.clear();
    m_pixels[address] = pixels;
}

} // namespace zentavi
