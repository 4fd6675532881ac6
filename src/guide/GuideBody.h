#pragma once
// A guide's bytes as they arrive, unpacked when they are gzip (a `.xml.gz` served as a file, not
// as a content encoding, which libcurl undoes itself), and cut off at a cap of what the guide may
// amount to unpacked: a small gzip bomb must not feed the reader for ever.

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

namespace zentavi::guide {

inline constexpr std::size_t kMaxGuideBytes = std::size_t{256} << 20;

class GuideBody {
  public:
    // `sink` gets the plain bytes; it returns false to end the guide.
    GuideBody(std::function<bool(std::string_view)> sink, std::size_t maxBytes = kMaxGuideBytes);
    ~GuideBody();
    GuideBody(const GuideBody &) = delete;
    GuideBody &operator=(const GuideBody &) = delete;

    // False once the guide has ended: the sink refused, the cap was reached or the gzip broke.
    bool feed(std::string_view bytes);
    bool overCap() const { return m_overCap; }
    bool broken() const { return m_broken; }
    std::size_t plainBytes() const { return m_plain; }

  private:
    bool pass(std::string_view plain);

    std::function<bool(std::string_view)> m_sink;
    std::size_t m_maxBytes;
    std::size_t m_plain = 0;
    bool m_decided = false;
    bool m_gzip = false;
    bool m_ended = false;
    bool m_overCap = false;
    bool m_broken = false;
    unsigned char m_firstByte = 0;
    bool m_haveFirstByte = false;
    struct Inflater;
    std::unique_ptr<Inflater> m_inflater;
};

} // namespace zentavi::guide
