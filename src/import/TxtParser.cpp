#include "TxtParser.h"

#include "AddressPolicy.h"
#include "AsciiCase.h"
#include "NameLength.h"
#include "PlaylistLines.h"
#include "TextDecoding.h"

namespace zentavi::import {

namespace {

constexpr std::string_view genreMark = "#genre#";

// A scheme is short: looking further would make a line of many commas quadratic.
constexpr std::size_t schemeLookahead = 32;

bool startsLikeAnAddress(std::string_view text) {
    text = trimBlanks(text.substr(0, schemeLookahead + 3));
    return !addressScheme(text).empty() || text.starts_with('/');
}

// Between name and address: ',' or the full-width '，' of a Chinese input method.
constexpr std::string_view fullWidthComma = "\xEF\xBC\x8C";

struct Separator {
    std::size_t at = std::string_view::npos;
    std::size_t size = 0;
};

Separator nextSeparator(std::string_view line, std::size_t from) {
    for (std::size_t at = line.find_first_of(",\xEF", from); at != std::string_view::npos;
         at = line.find_first_of(",\xEF", at + 1)) {
        if (line[at] == ',')
            return {at, 1};
        if (line.substr(at).starts_with(fullWidthComma))
            return {at, fullWidthComma.size()};
    }
    return {};
}

// Where the name ends: at the first separator that an address follows, so that a name may hold
// commas; failing that, at the last separator (what follows is then refused as an address).
Separator nameEnd(std::string_view line) {
    Separator last;
    for (Separator separator = nextSeparator(line, 0); separator.at != std::string_view::npos;
         separator = nextSeparator(line, separator.at + separator.size)) {
        if (startsLikeAnAddress(line.substr(separator.at + separator.size)))
            return separator;
        last = separator;
    }
    return last;
}

// For "分类,#genre#" the group's name; else nothing.
bool groupName(std::string_view line, std::string_view &name) {
    std::string_view rest = trimBlanks(line);
    if (rest.size() < genreMark.size() ||
        !asciiEqualsNoCase(rest.substr(rest.size() - genreMark.size()), genreMark))
        return false;
    rest = trimBlanks(rest.substr(0, rest.size() - genreMark.size()));
    if (rest.ends_with(','))
        rest.remove_suffix(1);
    else if (rest.ends_with(fullWidthComma))
        rest.remove_suffix(fullWidthComma.size());
    else
        return false;
    name = trimBlanks(rest);
    return true;
}

} // namespace

bool isTxtLine(std::string_view trimmedLine) {
    std::string_view group;
    if (groupName(trimmedLine, group))
        return true;
    const Separator separator = nameEnd(trimmedLine);
    return separator.at != std::string_view::npos &&
           startsLikeAnAddress(trimmedLine.substr(separator.at + separator.size));
}

ParsedPlaylist parseTxt(std::string_view text) {
    return collectEntries([&](const PlaylistEntrySink &sink) { return parseTxt(text, sink); });
}

PlaylistCounts parseTxt(std::string_view text, const PlaylistEntrySink &sink) {
    PlaylistCounts playlist;
    PlaylistEntry entry;
    std::string group;
    bool groupCut = false;
    std::string previousName; // trimmed; empty after a group line

    PlaylistLines lines(text);
    std::string_view rawLine;
    std::size_t number = 0;
    while (lines.next(rawLine, number)) {
        const std::string_view line = trimBlanks(rawLine);
        if (line.empty() || line.starts_with('#') || line.starts_with("//"))
            continue;
        std::string_view newGroup;
        if (groupName(line, newGroup)) {
            const BoundedName bounded = boundedName(newGroup);
            group = bounded.text;
            groupCut = bounded.cut;
            previousName.clear();
            continue;
        }
        const Separator separator = nameEnd(line);
        if (separator.at == std::string_view::npos) {
            if (playlist.unreadableLines++ == 0)
                playlist.firstUnreadableLine = number;
            continue;
        }
        // One entry reused: its strings keep their room from line to line.
        const BoundedName bounded = boundedName(line.substr(0, separator.at));
        const std::string_view name = bounded.text;
        entry.name.assign(name);
        entry.namesCut = bounded.cut + groupCut;
        groupCut = false; // counted once
        // Lists give each source of a channel a line of its own, one after the other.
        entry.repeatsPrevious = !name.empty() && name == previousName;
        previousName.assign(name);
        entry.group.assign(group);
        entry.line = number;
        entry.address = line.substr(separator.at + separator.size);
        ++playlist.entries;
        sink(entry);
    }
    return playlist;
}

} // namespace zentavi::import
