#pragma once
// Which guide channel a list's channel is. By the importer's id link when the list gave one;
// otherwise by name, folded as the channel search folds names (case, width, punctuation and
// spaces, traditional to simplified), without what lists add and guides do not: a quality word
// (HD, 高清, 超清, 4K, 1080P), a bracketed note, and a category word after a channel number
// (`CCTV-1 综合`, `CCTV1综合高清` are `CCTV-1`). A plus stays: `CCTV-5` is never `CCTV-5+`.
// Wrong is worse than nothing, so nothing looser than that.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "GuideSources.h"

namespace zentavi::guide {

// The name's matching key; empty when nothing is left.
std::u16string guideNameKey(std::string_view name);

// The rows (channel names of the lists) a guide channel stands for.
class GuideMatcher {
  public:
    GuideMatcher(const std::vector<std::string> &names, const std::vector<GuideIdLink> &links);

    std::size_t rowCount() const { return m_rowCount; }
    // Rows linked to this guide id by the importer.
    const std::vector<std::uint32_t> *rowsForId(std::string_view id) const;
    // Rows whose name has this display name's key.
    const std::vector<std::uint32_t> *rowsForName(std::string_view displayName) const;

  private:
    std::size_t m_rowCount = 0;
    std::unordered_map<std::string, std::vector<std::uint32_t>> m_byId;
    std::unordered_map<std::u16string, std::vector<std::uint32_t>> m_byKey;
};

} // namespace zentavi::guide
