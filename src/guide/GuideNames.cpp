/*
 * Matches the channels of a guide to rows of a playlist although the two write names differently.
 * guideNameKey reduces a name to a key by dropping bracketed notes, folding it, then stripping
 * quality and category words from its end. GuideMatcher files every row under its keys and linked
 * id when built, and lookups put the guide's name through the same function, so a change to the
 * rules affects both sides alike.
 */
#include "GuideNames.h"

#include "ChannelSearch.h"

#include <array>

namespace zentavi::guide {

namespace {

// Opening and closing brackets whose contents lists add: (), [], their full-width forms, 【】.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kBrackets{{
    {"(", ")"},
    {"[", "]"},
    {"\xEF\xBC\x88", "\xEF\xBC\x89"}, // （）
    {"\xE3\x80\x90", "\xE3\x80\x91"}, // 【】
}};

// Outside brackets, with a plus spelled out (folding drops punctuation, and CCTV-5+ is not CCTV-5).
std::string withoutNotes(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    // One depth serves all bracket kinds, so "(" may be closed by "]". A stray closing bracket
    // leaves it at 0; an opening one never closed drops the rest of the name.
    int depth = 0;
    while (!name.empty()) {
        bool bracket = false;
        for (const auto &[open, close] : kBrackets) {
            if (name.starts_with(open)) {
                ++depth;
                name.remove_prefix(open.size());
                bracket = true;
                break;
            }
            if (name.starts_with(close)) {
                depth = depth > 0 ? depth - 1 : 0;
                name.remove_prefix(close.size());
                out.push_back(' ');
                bracket = true;
                break;
            }
        }
        if (bracket)
            continue;
        if (depth == 0) {
            if (name.starts_with("+"))
                out += " plus ";
            else if (name.starts_with("\xEF\xBC\x8B")) // ＋
                out += " plus ";
            else
                out.push_back(name.front());
        }
        // Moves on one byte at a time. In UTF-8 a continuation byte never looks like the start of
        // a character, so no bracket or plus is found in the middle of one.
        name.remove_prefix(name.starts_with("\xEF\xBC\x8B") ? 3 : 1);
    }
    return out;
}

bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
bool isLatin(char16_t c) {
    return c >= u'a' && c <= u'z';
}

// Folded quality words. "4k" only after Han text: CCTV-4K is a channel of its own.
constexpr std::u16string_view kQualities[] = {u"1080p", u"720p", u"2160p", u"uhd",  u"fhd",
                                              u"hd",    u"高清", u"超清",  u"标清", u"蓝光"};
// Folded category words that follow a channel's number.
constexpr std::u16string_view kCategories[] = {
    u"综合",     u"财经", u"综艺",   u"中文国际", u"体育",     u"体育赛事", u"电影",
    u"国防军事", u"军事", u"电视剧", u"纪录",     u"科教",     u"戏曲",     u"社会与法",
    u"新闻",     u"少儿", u"音乐",   u"农业农村", u"奥林匹克", u"法治",     u"文艺",
    u"娱乐",     u"生活", u"影视",   u"公共",     u"少儿动画", u"新闻综合", u"都市"};

// Tells a category word that only describes a numbered channel from one that is its name: 体育 goes
// from "cctv5plus体育" but stays in "北京体育".
bool endsAfterNumber(std::u16string_view rest) {
    return (!rest.empty() && isDigit(rest.back())) || rest.ends_with(u"plus");
}

// Removes at most one word from the end and tells whether it did. The word must be shorter than
// the key, so a key is never emptied, and rest.back() below always has a character.
bool stripOnce(std::u16string &key) {
    for (std::u16string_view word : kQualities) {
        if (key.size() > word.size() && key.ends_with(word)) {
            const std::u16string_view rest(key.data(), key.size() - word.size());
            // "hd" after a letter may be part of a word only when the word is all letters.
            if (isLatin(word.front()) && isLatin(rest.back()) && word != u"hd")
                continue;
            key.resize(rest.size());
            return true;
        }
    }
    // The length check keeps the index of the character before "4k" valid. "湖南卫视4k" loses it,
    // "cctv4k" does not.
    if (key.size() > 2 && key.ends_with(u"4k") && !isLatin(key[key.size() - 3]) &&
        !isDigit(key[key.size() - 3])) {
        key.resize(key.size() - 2);
        return true;
    }
    for (std::u16string_view word : kCategories) {
        if (key.size() > word.size() && key.ends_with(word) &&
            endsAfterNumber(std::u16string_view(key.data(), key.size() - word.size()))) {
            key.resize(key.size() - word.size());
            return true;
        }
    }
    return false;
}

} // namespace

std::u16string guideNameKey(std::string_view name) {
    std::u16string key = foldForSearch(withoutNotes(name));
    if (key.empty()) // all of it in brackets: the note is the name
        key = foldForSearch(name);
    // Words come off from the end inwards: "cctv1综合高清" loses 高清, which brings 综合 behind the digit,
    // and ends as "cctv1". Each round shortens the key, so the loop ends.
    while (stripOnce(key)) {
    }
    return key;
}

GuideMatcher::GuideMatcher(const std::vector<std::string> &names,
                           const std::vector<GuideIdLink> &links)
    : m_rowCount(names.size()) {
    std::unordered_map<std::string_view, std::string_view> idOfName;
    // emplace keeps the first link when a name occurs twice. The views point into links and are
    // used only within the constructor.
    for (const GuideIdLink &link : links)
        idOfName.emplace(link.name, link.id);
    for (std::uint32_t row = 0; row < names.size(); ++row) {
        std::u16string key = guideNameKey(names[row]);
        if (const auto link = idOfName.find(names[row]); link != idOfName.end()) {
            m_byId[std::string(link->second)].push_back(row);
            // A tvg-name is a guide's name for the channel rather than an id.
            std::u16string linked = guideNameKey(link->second);
            // Equal keys are skipped so that the row is not listed twice under one key. The
            // comparison needs key intact, so key is moved from only afterwards.
            if (!linked.empty() && linked != key)
                m_byKey[std::move(linked)].push_back(row);
        }
        if (!key.empty())
            m_byKey[std::move(key)].push_back(row);
    }
}

// Ids are compared exactly, without folding. The result points into the matcher and must not
// outlive it; null means no row.
const std::vector<std::uint32_t> *GuideMatcher::rowsForId(std::string_view id) const {
    const auto found = m_byId.find(std::string(id));
    return found == m_byId.end() ? nullptr : &found->second;
}

const std::vector<std::uint32_t> *GuideMatcher::rowsForName(std::string_view displayName) const {
    const std::u16string key = guideNameKey(displayName);
    // Empty keys are never filed by the constructor either, so names that fold to nothing do not
    // match each other.
    if (key.empty())
        return nullptr;
    const auto found = m_byKey.find(key);
    return found == m_byKey.end() ? nullptr : &found->second;
}

} // namespace zentavi::guide
