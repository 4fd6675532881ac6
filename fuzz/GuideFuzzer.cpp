// What a guide reader hands the player, and what a guide hands the reader: the first byte chooses.
// Odd: the bytes as the player's check of a table (and lookups in whatever it accepts). Even: the
// bytes as a guide, maybe gzip, through the reader with its caps into a table the check accepts.

#include "GuideBody.h"
#include "GuideNames.h"
#include "GuideTable.h"
#include "XmltvReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

namespace {
constexpr std::int64_t kNow = 1797505200;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace zentavi::guide;
    if (size == 0)
        return 0;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    if (data[0] & 1) {
        if (const auto table = GuideTable::decode(rest, 4, kNow))
            for (std::size_t row = 0; row < 5; ++row)
                for (std::int64_t at = kNow - 7200; at < kNow + 7200; at += 1800)
                    table->nowNext(row, at);
        return 0;
    }
    static const GuideMatcher matcher({"CCTV-1 综合", "湖南卫视", "CCTV-5+", "a"},
                                      {{"a", "1"}, {"湖南卫视", "HunanTV.cn"}});
    GuideCollection collection(4, 1 << 16);
    XmltvReader reader(matcher, collection, 0, kNow - 3600, kNow + 86400,
                       {.maxFedWithoutCallback = 4096, .maxDepth = 16});
    GuideBody body([&](std::string_view bytes) { return reader.feed(bytes); }, 1 << 20);
    const std::string_view text(reinterpret_cast<const char *>(rest.data()), rest.size());
    // In uneven pieces, as a download comes.
    for (std::size_t at = 0, step = 1; at < text.size() && body.feed(text.substr(at, step));
         at += step, step = step * 3 % 97 + 1) {
    }
    reader.finish();
    if (!GuideTable::decode(collection.finishTable(kNow - 3600, kNow + 86400), 4, kNow))
        std::abort(); // the reader made a table the player would refuse
    return 0;
}
