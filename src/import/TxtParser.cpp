#include "TxtParser.h"

#include "AddressPolicy.h"
#include "PlaylistLines.h"
#include "TextDecoding.h"

namespace zentavi::import {

namespace {

constexpr std::string_view genreMark = "#genre#";

bool equalsNoCase(std::string_view text, std::string_view lowerCase) {
    if (text.size() != lowerCase.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != lowerCase[i])
            return false;
    }
    return true;
}

bool startsLikeAnAddress(std::string_view text) {
    text = trimBlanks(text);
    return !addressScheme(text).empty() || text.starts_with('/');
}

// Where the name ends: at the first comma that an address follows, so that a name may hold
// commas; failing that, at the last comma (what follows is then refused as an address).
std::size_t nameEnd(std::string_view line) {
    for (std::size_t comma = line.find(','); comma != std::string_view::npos;
         comma = line.find(',', comma + 1)) {
        if (startsLikeAnAddress(line.substr(comma + 1)))
            return comma;
    }
    return line.rfind(',');
}

// For "分类,#genre#" the group's name; else nothing.
bool groupName(std::string_view line, std::string_view &name) {
    const std::size_t comma = line.rfind(',');
    if (comma == std::string_view::npos ||
        !equalsNoCase(trimBlanks(line.substr(comma + 1)), genreMark))
        return false;
    name = trimBlanks(line.substr(0, comma));
    return true;
}

} // namespace

bool isTxtLine(std::string_view trimmedLine) {
    std::string_view group;
    if (groupName(trimmedLine, group))
        return true;
    const std::size_t comma = nameEnd(trimmedLine);
    return comma != std::string_view::npos && startsLikeAnAddress(trimmedLine.substr(comma + 1));
}

ParsedPlaylist parseTxt(std::string_view text) {
    return collectEntries([&](const PlaylistEntrySink &sink) { return parseTxt(text, sink); });
}

PlaylistCounts parseTxt(std::string_view text, const PlaylistEntrySink &sink) {
    PlaylistCounts playlist;
    PlaylistEntry entry;
    std::string group;
    PlaylistLines lines(text);
    std::string_view rawLine;
    std::size_t number = 0;
    while (lines.next(rawLine, number)) {
        const std::string_view line = trimBlanks(rawLine);
        if (line.empty() || line.starts_with('#') || line.starts_with("//"))
            continue;
        std::string_view newGroup;
        if (groupName(line, newGroup)) {
            group = newGroup;
            continue;
        }
        const std::size_t comma = nameEnd(line);
        if (comma == std::string_view::npos) {
            if (playlist.unreadableLines++ == 0)
                playlist.firstUnreadableLine = number;
            continue;
        }
        // One entry reused: its strings keep their room from line to line.
        entry.name.assign(line.substr(0, comma));
        entry.group.assign(group);
        entry.line = number;
        entry.address = line.substr(comma + 1);
        ++playlist.entries;
        sink(entry);
    }
    return playlist;
}

} // namespace zentavi::import
