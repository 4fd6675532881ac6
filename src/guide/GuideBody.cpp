/*
 * Turns pieces of a download into plain bytes for a sink. The first two bytes decide once whether
 * the guide is gzip; after that each piece goes either straight to pass() or through zlib and then
 * to pass(), which alone counts, cuts at the cap and calls the sink. Once m_ended is set, further
 * pieces are ignored.
 */
#include "GuideBody.h"

#include <zlib.h>

#include <string>

namespace zentavi::guide {

struct GuideBody::Inflater {
    z_stream stream{};
    bool ready = false;
    // Adding 16 to the window bits makes zlib expect a gzip header and check its trailer, rather
    // than the zlib format.
    Inflater() { ready = inflateInit2(&stream, 16 + MAX_WBITS) == Z_OK; }
    ~Inflater() {
        if (ready)
            inflateEnd(&stream);
    }
};

GuideBody::GuideBody(std::function<bool(std::string_view)> sink, std::size_t maxBytes)
    : m_sink(std::move(sink)), m_maxBytes(maxBytes) {}

// Defined here because destroying the unique_ptr needs the complete Inflater type.
GuideBody::~GuideBody() = default;

bool GuideBody::pass(std::string_view plain) {
    if (m_plain + plain.size() > m_maxBytes) {
        // m_plain never exceeds the cap, so the subtraction cannot wrap. With a cap of 10 and 8
        // bytes passed, a piece of 5 is cut to 2, delivered, and the guide ends. Reaching the cap
        // exactly does not end it.
        plain = plain.substr(0, m_maxBytes - m_plain);
        m_overCap = true;
    }
    m_plain += plain.size();
    if (!plain.empty() && !m_sink(plain))
        m_ended = true;
    if (m_overCap)
        m_ended = true;
    return !m_ended;
}

bool GuideBody::feed(std::string_view bytes) {
    if (m_ended || bytes.empty())
        return !m_ended;
    if (!m_decided) {
        // The magic may be split across two pieces.
        if (!m_haveFirstByte) {
            m_firstByte = static_cast<unsigned char>(bytes[0]);
            m_haveFirstByte = true;
            if (bytes.size() == 1)
                return true;
            bytes.remove_prefix(1);
        }
        m_gzip = m_firstByte == 0x1f && static_cast<unsigned char>(bytes[0]) == 0x8b;
        m_decided = true;
        const char first = static_cast<char>(m_firstByte);
        if (m_gzip) {
            m_inflater = std::make_unique<Inflater>();
            if (!m_inflater->ready) {
                m_broken = m_ended = true;
                return false;
            }
            // The held byte goes in first. m_decided is already set, so this nested call goes
            // directly to zlib, which remembers the byte for the rest of the header.
            if (!feed(std::string_view(&first, 1)))
                return false;
        } else if (!pass(std::string_view(&first, 1))) {
            return false;
        }
    }
    if (!m_gzip)
        return pass(bytes);
    z_stream &stream = m_inflater->stream;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    char out[64 * 1024];
    while (stream.avail_in > 0 && !m_ended) {
        stream.next_out = reinterpret_cast<Bytef *>(out);
        stream.avail_out = sizeof out;
        const int result = inflate(&stream, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
            m_broken = m_ended = true;
            break;
        }
        if (!pass(std::string_view(out, sizeof out - stream.avail_out)))
            break;
        // Another gzip member may follow (concatenated files are valid gzip).
        if (result == Z_STREAM_END && inflateReset(&stream) != Z_OK) {
            m_broken = m_ended = true;
            break;
        }
        // No progress with room left in the output means zlib wants more input, so looping again
        // would never end.
        if (result == Z_BUF_ERROR && stream.avail_out != 0)
            break;
    }
    return !m_ended;
}

} // namespace zentavi::guide
