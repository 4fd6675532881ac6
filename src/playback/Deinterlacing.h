#pragma once
// Whether and how the current stream is deinterlaced, without libmpv: frames flagged interlaced
// switch a deinterlacing filter on for the rest of the stream; progressive streams are left
// alone. The filter works on frames in memory, so a hardware decoder that hands its frames
// straight to the picture (zero-copy) is first switched to one that copies them back, and the
// filter follows once it has taken over. The next stream starts without either.

#include <string>
#include <vector>

namespace zentavi {

struct PropertyChange {
    std::string name;
    std::string value;
    friend bool operator==(const PropertyChange &, const PropertyChange &) = default;
};

class Deinterlacing {
  public:
    // libmpv's filter and its hwdec settings for the two kinds of stream.
    static const char *const kFilter;
    static const char *const kZeroCopyHwdec;
    static const char *const kCopyBackHwdec;

    // Another stream is about to be loaded on the same core.
    std::vector<PropertyChange> streamLoading();
    // Whether the frame on screen is flagged interlaced (after any filter).
    std::vector<PropertyChange> frameInterlaced(bool interlaced);
    // The decoder in use ("no", "vaapi", "vaapi-copy"...).
    std::vector<PropertyChange> decoderChanged(const std::string &hwdecCurrent);

    bool isOn() const { return m_stage == Stage::On; }

  private:
    enum class Stage { Off, WaitingForCopyBack, On };

    static bool isZeroCopy(const std::string &hwdecCurrent);

    Stage m_stage = Stage::Off;
    std::string m_decoder;
    bool m_filterSet = false;
    bool m_hwdecChanged = false;
};

} // namespace zentavi
