#include "ChannelSearch.h"

#include "HanTable.h"

#include <algorithm>
#include <array>
#include <bit>

namespace zentavi {

namespace han {

std::uint16_t readingSet(char32_t c) {
    if (c >= kDenseFirst && c <= kDenseLast)
        return kDenseSets[c - kDenseFirst];
    const std::uint32_t *end = kSparseCodePoints + kSparseCount;
    const std::uint32_t *found = std::lower_bound(kSparseCodePoints, end, c);
    return found != end && *found == c ? kSparseSets[found - kSparseCodePoints] : 0;
}

char32_t simplified(char32_t c) {
    const std::uint32_t *end = kTraditional + kVariantCount;
    const std::uint32_t *found = std::lower_bound(kTraditional, end, c);
    return found != end && *found == c ? kSimplified[found - kTraditional] : c;
}

std::size_t tableBytes() {
    return kSyllableStarts[kSyllableCount] + (kSyllableCount + 1) * 2 + (kSetCount + 1) * 2 +
           kSetStarts[kSetCount] * 2 + (kDenseLast - kDenseFirst + 1) * 2 + kSparseCount * 6 +
           kVariantCount * 8;
}

} // namespace han

namespace {

constexpr char32_t kDropped = 0xFFFFFFFF;

// Reads one code point; a broken sequence reads as one dropped byte.
char32_t nextCodePoint(std::string_view text, std::size_t &at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = lead < 0x80         ? 1
                         : (lead >> 5) == 6  ? 2
                         : (lead >> 4) == 14 ? 3
                         : (lead >> 3) == 30 ? 4
                                             : 0;
    if (length == 0 || at + length > text.size()) {
        ++at;
        return kDropped;
    }
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            ++at;
            return kDropped;
        }
        c = (c << 6) | (byte(at + i) & 0x3F);
    }
    at += length;
    return c;
}

bool isSeparator(char32_t c) {
    if (c < 0x80)
        return !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
    return c <= 0xBF || c == 0xD7 || c == 0xF7 || (c >= 0x2000 && c <= 0x2BFF) ||
           (c >= 0x2E00 && c <= 0x2E7F) || (c >= 0x3000 && c <= 0x3004) ||
           (c >= 0x3008 && c <= 0x303F) || c == 0x30FB || (c >= 0xFE10 && c <= 0xFE6F) ||
           (c >= 0xFF5F && c <= 0xFF65) || c == kDropped;
}

// One code point as the search sees it; kDropped for a separator.
char32_t fold(char32_t c) {
    if (c >= 0xFF01 && c <= 0xFF5E)
        c -= 0xFEE0; // full width to half width
    if (c == 0x3000)
        return kDropped;
    if (isSeparator(c))
        return kDropped;
    if (c >= 'A' && c <= 'Z')
        return c + 0x20;
    if ((c >= 0xC0 && c <= 0xDE) || (c >= 0x391 && c <= 0x3A9) || (c >= 0x410 && c <= 0x42F))
        return c + 0x20;
    if (c >= 0x2E80)
        return han::simplified(c);
    return c;
}

void appendUtf16(std::u16string &out, char32_t c) {
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
}

// Folds into out; calls separated(at) for each unit of out that follows a dropped separator.
template <typename Separated>
void foldInto(std::string_view utf8, std::u16string &out, Separated separated) {
    const std::size_t start = out.size();
    bool pending = false;
    for (std::size_t at = 0; at < utf8.size();) {
        const char32_t c = fold(nextCodePoint(utf8, at));
        if (c == kDropped) {
            pending = out.size() > start;
            continue;
        }
        if (pending)
            separated(out.size());
        pending = false;
        appendUtf16(out, c);
    }
}

bool isHan(char16_t c) {
    return c >= 0x2E80 && !(c >= 0xAC00 && c < 0xF900) && !(c >= 0xFF00);
}
bool isDigit(char16_t c) {
    return c >= '0' && c <= '9';
}
bool isLetter(char16_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 0xDF && c < 0x2E80);
}

// A syllable's letter against a typed one: ü is typed as v or u.
bool sameLetter(char16_t typed, char sound) {
    return typed == static_cast<unsigned char>(sound) ||
           (sound == 'v' && (typed == 'u' || typed == 0xFC));
}

bool spells(std::u16string_view typed, std::string_view sound) {
    if (typed.size() < sound.size())
        return false;
    for (std::size_t i = 0; i < sound.size(); ++i)
        if (!sameLetter(typed[i], sound[i]))
            return false;
    return true;
}

// Whether what is left of the query is the start of the syllable: the last, unfinished one.
bool begins(std::u16string_view rest, std::string_view sound) {
    if (rest.size() > sound.size())
        return false;
    for (std::size_t i = 0; i < rest.size(); ++i)
        if (!sameLetter(rest[i], sound[i]))
            return false;
    return true;
}

// The letters a reading set's syllables begin with, a bit each: most units are passed over by
// this alone.
std::uint32_t initials(std::uint16_t set) {
    static const std::vector<std::uint32_t> masks = [] {
        std::vector<std::uint32_t> all(han::kSetCount, 0);
        for (std::uint16_t s = 0; s < han::kSetCount; ++s)
            for (std::size_t i = 0; i < han::syllableCount(s); ++i)
                all[s] |= std::uint32_t{1} << (han::syllable(s, i)[0] - 'a');
        return all;
    }();
    return masks[set];
}

bool hasLatinLetter(std::u16string_view text) {
    return std::any_of(text.begin(), text.end(), [](char16_t c) { return c >= 'a' && c <= 'z'; });
}

// Where the query can get to after one more unit of the name, from the positions in `at` (a bit
// per number of query units consumed). A Han character is met by itself, by one of its readings
// whole, or by its initial (zh, ch, sh too); the syllable being typed may be unfinished.
std::uint64_t advance(std::uint64_t at, char16_t unit, std::uint16_t set,
                      std::u16string_view query) {
    const std::size_t length = query.size();
    std::uint64_t next = 0;
    while (at != 0) {
        const int i = std::countr_zero(at);
        at &= at - 1;
        const std::u16string_view rest = query.substr(static_cast<std::size_t>(i));
        if (unit == rest[0])
            next |= std::uint64_t{1} << (i + 1);
        if (rest[0] < 'a' || rest[0] > 'z' || !(initials(set) >> (rest[0] - 'a') & 1))
            continue;
        for (std::size_t s = 0; s < han::syllableCount(set); ++s) {
            const std::string_view sound = han::syllable(set, s);
            if (!sameLetter(rest[0], sound[0]))
                continue;
            next |= std::uint64_t{1} << (i + 1);
            if (sound.size() > 1 && sound[1] == 'h' && rest.size() > 1 && rest[1] == 'h')
                next |= std::uint64_t{1} << (i + 2);
            if (spells(rest, sound))
                next |= std::uint64_t{1} << (i + sound.size());
            else if (begins(rest, sound))
                next |= std::uint64_t{1} << length;
        }
    }
    return next;
}

// Matches the query against a run of the name's units by pinyin; a run that begins with the
// name ranks higher.
MatchKind pinyinMatch(std::u16string_view name, std::u16string_view query) {
    const std::size_t length = query.size();
    if (length == 0 || length > 63)
        return MatchKind::NoMatch;
    const std::uint64_t done = std::uint64_t{1} << length;
    std::uint64_t fromStart = 1, anywhere = 0;
    for (std::size_t j = 0; j < name.size(); ++j) {
        char16_t unit = name[j];
        if (unit >= 0xDC00 && unit < 0xE000)
            continue; // read with its lead unit
        std::uint16_t set = 0;
        if (unit >= 0xD800 && unit < 0xDC00 && j + 1 < name.size()) {
            set = han::readingSet(0x10000 + ((char32_t(unit) - 0xD800) << 10) +
                                  (name[j + 1] - 0xDC00));
        } else if (isHan(unit)) {
            set = han::readingSet(unit);
        }
        fromStart = advance(fromStart, unit, set, query);
        anywhere = advance(anywhere | 1, unit, set, query);
        if (fromStart & done)
            return MatchKind::PinyinFromStart;
        if (anywhere & done) {
            // A run from the start may still finish later; the better kind wins.
            for (std::size_t k = j + 1; k < name.size() && fromStart != 0; ++k) {
                const char16_t u = name[k];
                fromStart = advance(fromStart, u, isHan(u) ? han::readingSet(u) : 0, query);
                if (fromStart & done)
                    return MatchKind::PinyinFromStart;
            }
            return MatchKind::Pinyin;
        }
        fromStart &= ~done;
        anywhere &= ~done;
    }
    return MatchKind::NoMatch;
}

} // namespace

std::u16string foldForSearch(std::string_view utf8) {
    std::u16string out;
    foldInto(utf8, out, [](std::size_t) {});
    return out;
}

ChannelSearchIndex::ChannelSearchIndex(const ChannelEntries &names) {
    m_ends.reserve(names.size());
    m_firstLetters.reserve(names.size());
    m_han.assign((names.size() + 63) / 64, 0);
    std::size_t bytes = 0;
    for (std::string_view name : names)
        bytes += name.size();
    m_text.reserve(bytes);
    m_separated.reserve(bytes / 64 + 1);
    std::size_t row = 0;
    for (std::string_view name : names) {
        const std::size_t begin = m_text.size();
        foldInto(name, m_text, [&](std::size_t at) {
            if (m_separated.size() <= at / 64)
                m_separated.resize(at / 64 + 1, 0);
            m_separated[at / 64] |= std::uint64_t{1} << (at % 64);
        });
        std::uint32_t letters = 0;
        for (std::size_t i = begin; i < m_text.size(); ++i) {
            const char16_t unit = m_text[i];
            if (unit >= 'a' && unit <= 'z') {
                letters |= std::uint32_t{1} << (unit - 'a');
            } else if (isHan(unit)) {
                m_han[row / 64] |= std::uint64_t{1} << (row % 64);
                letters |= initials(han::readingSet(unit));
            }
        }
        m_firstLetters.push_back(letters);
        m_ends.push_back(static_cast<std::uint32_t>(m_text.size()));
        ++row;
    }
    m_text.shrink_to_fit();
    m_separated.resize(m_text.size() / 64 + 1, 0);
    m_separated.shrink_to_fit();
}

bool ChannelSearchIndex::separatedBefore(std::size_t row, std::size_t at) const {
    const std::size_t unit = (row == 0 ? 0 : m_ends[row - 1]) + at;
    return (m_separated[unit / 64] >> (unit % 64)) & 1;
}

std::size_t ChannelSearchIndex::memoryUsed() const {
    return m_text.capacity() * sizeof(char16_t) + m_ends.capacity() * sizeof(std::uint32_t) +
           (m_separated.capacity() + m_han.capacity()) * sizeof(std::uint64_t) +
           m_firstLetters.capacity() * sizeof(std::uint32_t);
}

MatchKind matchKind(const ChannelSearchIndex &index, std::size_t row, std::u16string_view query,
                    bool *insideLongerNumber) {
    const std::u16string_view name = index.folded(row);
    if (insideLongerNumber)
        *insideLongerNumber = false;
    if (query.empty())
        return MatchKind::Whole;
    // Any match, fragment or pinyin, begins with the query's first letter.
    if (query[0] >= 'a' && query[0] <= 'z' && !(index.firstLetters(row) >> (query[0] - 'a') & 1))
        return MatchKind::NoMatch;
    MatchKind best = MatchKind::NoMatch;
    bool bestSplit = true;
    const bool endsInDigit = isDigit(query.back());
    for (std::size_t at = name.find(query); at != std::u16string_view::npos;
         at = name.find(query, at + 1)) {
        const std::size_t end = at + query.size();
        MatchKind kind = MatchKind::Inside;
        if (at == 0)
            kind = end == name.size() ? MatchKind::Whole : MatchKind::Prefix;
        else if (index.separatedBefore(row, at) || isHan(name[at]) || isHan(name[at - 1]) ||
                 (isDigit(name[at]) != isDigit(name[at - 1]) &&
                  (isLetter(name[at]) || isLetter(name[at - 1]))))
            kind = MatchKind::WordStart;
        // cctv1 finds CCTV-1 before CCTV-13: the typed number should end where the name's does.
        const bool split = endsInDigit && end < name.size() && isDigit(name[end]) &&
                           !index.separatedBefore(row, end);
        if (kind < best || (kind == best && !split && bestSplit)) {
            best = kind;
            bestSplit = split;
        }
    }
    if (best != MatchKind::NoMatch) {
        if (insideLongerNumber)
            *insideLongerNumber = bestSplit;
        return best;
    }
    // Without a letter to spell with, pinyin finds nothing a fragment would not.
    if (!index.hasHan(row) || !hasLatinLetter(query))
        return MatchKind::NoMatch;
    return pinyinMatch(name, query);
}

const std::vector<std::uint32_t> &ChannelFinder::find(std::string_view typed) {
    const std::u16string query = foldForSearch(typed);
    while (!m_steps.empty() && !query.starts_with(m_steps.back().query))
        m_steps.pop_back();
    m_ranked.clear();
    if (query.empty())
        return m_ranked;

    // Each kind, and in it a number cut short or not, is a bucket; buckets keep list order.
    constexpr std::size_t kBuckets = static_cast<std::size_t>(MatchKind::NoMatch) * 2;
    std::array<std::vector<std::uint32_t>, kBuckets> buckets;
    std::vector<std::uint32_t> matched;
    const auto consider = [&](std::uint32_t row) {
        bool split = false;
        const MatchKind kind = matchKind(*m_index, row, query, &split);
        if (kind == MatchKind::NoMatch)
            return;
        matched.push_back(row);
        buckets[static_cast<std::size_t>(kind) * 2 + (split ? 1 : 0)].push_back(row);
    };
    if (!m_steps.empty() && m_steps.back().query == query) {
        for (std::uint32_t row : m_steps.back().rows)
            consider(row);
        m_steps.pop_back();
    } else if (m_steps.empty()) {
        for (std::uint32_t row = 0; row < m_index->size(); ++row)
            consider(row);
    } else {
        // Whatever matches more text matched its beginning too.
        for (std::uint32_t row : m_steps.back().rows)
            consider(row);
    }
    m_ranked.reserve(matched.size());
    for (const auto &bucket : buckets)
        m_ranked.insert(m_ranked.end(), bucket.begin(), bucket.end());
    m_steps.push_back({query, std::move(matched)});
    return m_ranked;
}

} // namespace zentavi
