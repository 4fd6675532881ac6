/*
 * Turns playlist text into entries, line by line, and hands each to a sink as soon as it is
 * complete. An #EXTINF line is parsed into a pending entry that waits for its address; group and
 * option lines are held beside it until an entry goes out. Every entry leaves through the add
 * lambda in parseM3u, which fills in the group, clears what was held, and marks repeats. An
 * #EXTINF without an address is still reported, when the next one or the end of the text comes.
 */
#include "M3uParser.h"

#include "AsciiCase.h"

#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "HeaderDirectives.h"
#include "NameLength.h"
#include "PlaylistLines.h"
#include "TextDecoding.h"

namespace zentavi::import {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t';
}

// Views into the line: a title of megabytes is not copied before it is cut.
struct ExtInf {
    std::string_view title;
    std::string_view tvgName;
    std::string_view groupTitle;
    std::string_view tvgId;
    std::string_view tvgCountry;
    std::vector<RequestHeader> headers; // http-user-agent, http-referrer
};

// "#EXTINF:-1 tvg-name="A, B" group-title='x',Title, with commas": the duration, then
// key=value attributes whose quoted values may hold commas, then the title after the first
// comma outside quotes.
ExtInf parseExtInf(std::string_view line) {
    ExtInf info;
    // The caller has checked the "#EXTINF:" prefix, so the colon is there.
    std::size_t pos = line.find(':') + 1;
    while (pos < line.size() && !isSpace(line[pos]) && line[pos] != ',')
        ++pos; // the duration
    // Each round skips blanks, then either ends at the comma before the title or takes one word or
    // attribute. A line without a comma outside quotes ends with an empty title.
    for (;;) {
        while (pos < line.size() && isSpace(line[pos]))
            ++pos;
        if (pos >= line.size())
            return info;
        if (line[pos] == ',') {
            info.title = trimBlanks(line.substr(pos + 1));
            return info;
        }
        const std::size_t keyStart = pos;
        while (pos < line.size() && line[pos] != '=' && line[pos] != ',' && !isSpace(line[pos]))
            ++pos;
        const std::string_view key = line.substr(keyStart, pos - keyStart);
        // In "-1 live tvg-id=a,News" the word "live" stops at a blank; the next round goes on from
        // there with tvg-id.
        if (pos >= line.size() || line[pos] != '=')
            continue; // a bare word: passed over
        ++pos;
        std::string_view value;
        if (pos < line.size() && (line[pos] == '"' || line[pos] == '\'')) {
            const char quote = line[pos++];
            // Only the same kind of quote closes the value, so "Bob's" in double quotes stays
            // whole. An unclosed one runs to the end of the line, leaving no title.
            const std::size_t close = line.find(quote, pos);
            const std::size_t end = close == std::string_view::npos ? line.size() : close;
            value = line.substr(pos, end - pos);
            pos = close == std::string_view::npos ? line.size() : close + 1;
        } else {
            const std::size_t valueStart = pos;
            while (pos < line.size() && line[pos] != ',' && !isSpace(line[pos]))
                ++pos;
            value = line.substr(valueStart, pos - valueStart);
        }
        if (asciiEqualsNoCase(key, "tvg-name"))
            info.tvgName = value;
        else if (asciiEqualsNoCase(key, "group-title"))
            info.groupTitle = value;
        else if (asciiEqualsNoCase(key, "tvg-id"))
            info.tvgId = value;
        else if (asciiEqualsNoCase(key, "tvg-country"))
            info.tvgCountry = value;
        else if (const std::string_view header = vlcHeaderName(key); !header.empty())
            info.headers.push_back({std::string(header), headerValue(trimBlanks(value))});
    }
}

// "#EXTINF:-1 ,#EXTVLCOPT:http-user-agent=…": a directive where the title goes is read as the
// directive, for this entry; its text is never a name.
void readDirectiveTitle(ExtInf &info) {
    const std::string_view title = info.title;
    if (asciiStartsWithNoCase(title, "#EXTVLCOPT:")) {
        // 11 is the length of "#EXTVLCOPT:"; the other branches cut off their prefixes likewise.
        if (auto header = vlcOptionHeader(title.substr(11)))
            info.headers.push_back(std::move(*header));
    } else if (asciiStartsWithNoCase(title, "#EXTHTTP:")) {
        for (RequestHeader &header : extHttpHeaders(title.substr(9)))
            info.headers.push_back(std::move(header));
    } else if (asciiStartsWithNoCase(title, "#EXTGRP:")) {
        // A group-title attribute wins over a group given in the title's place.
        if (info.groupTitle.empty())
            info.groupTitle = title.substr(8);
    } else if (!asciiStartsWithNoCase(title, "#EXT")) {
        // An ordinary title stays, even one such as "#1 Hits". Any other #EXT directive falls
        // through and is cleared with the rest, so that the name comes from tvg-name.
        return;
    }
    info.title = {};
}

} // namespace

// Expects a line already trimmed; a leading blank would make it fail.
bool isM3uMarkerLine(std::string_view trimmedLine) {
    return asciiStartsWithNoCase(trimmedLine, "#EXTM3U") ||
           asciiStartsWithNoCase(trimmedLine, "#EXTINF:");
}

ParsedPlaylist parseM3u(std::string_view text) {
    return collectEntries([&](const PlaylistEntrySink &sink) { return parseM3u(text, sink); });
}

PlaylistCounts parseM3u(std::string_view text, const PlaylistEntrySink &sink) {
    PlaylistCounts playlist;
    std::string previousName, previousGroup; // of the entry before, for repeats
    bool hasPrevious = false;
    std::optional<PlaylistEntry> pending; // an #EXTINF waiting for its address
    std::string pendingGroupLine;         // #EXTGRP, for an #EXTINF without group-title
    bool pendingGroupCut = false;
    std::vector<RequestHeader> options; // #EXTVLCOPT and #EXTHTTP, for the next address

    const auto add = [&](PlaylistEntry entry) {
        // The held group serves only an entry without its own, but is cleared either way, so it
        // cannot reach a later one.
        if (entry.group.empty()) {
            entry.group = std::move(pendingGroupLine);
            entry.namesCut += pendingGroupCut;
        }
        pendingGroupLine.clear();
        pendingGroupCut = false;
        options.clear(); // they went with this entry, even one without an address
        // Compared after the group is filled in, so an #EXTGRP group counts too. Entries without a
        // name are never repeats.
        entry.repeatsPrevious = !entry.name.empty() && hasPrevious && previousName == entry.name &&
                                previousGroup == entry.group;
        ++playlist.entries;
        sink(entry);
        hasPrevious = true;
        previousName = std::move(entry.name);
        previousGroup = std::move(entry.group);
    };
    const auto finishPending = [&] {
        // Moving from the entry leaves the optional engaged; without the reset the same entry
        // would go out again, emptied.
        if (pending)
            add(std::move(*pending));
        pending.reset();
    };

    PlaylistLines lines(text);
    std::string_view rawLine;
    std::size_t number = 0;
    while (lines.next(rawLine, number)) {
        const std::string_view line = trimBlanks(rawLine);
        if (line.empty())
            continue;
        if (asciiStartsWithNoCase(line, "#EXTINF:")) {
            // Must come before the new entry is set up. It also drops option lines standing
            // between the two #EXTINF lines, as they belonged to the first.
            finishPending(); // the one before had no address
            ExtInf info = parseExtInf(line);
            readDirectiveTitle(info);
            pending.emplace();
            // The title is preferred; tvg-name names the entry only when there is none.
            const BoundedName name = boundedName(info.title.empty() ? info.tvgName : info.title);
            const BoundedName group = boundedName(info.groupTitle);
            pending->name = name.text;
            pending->group = group.text;
            pending->namesCut = name.cut + group.cut;
            pending->tvgId = info.tvgId;
            pending->tvgName = info.tvgName;
            pending->tvgCountry = info.tvgCountry;
            pending->headers = std::move(info.headers);
            // An entry is placed at its #EXTINF line, or at its address line when it has no
            // #EXTINF.
            pending->line = number;
        } else if (asciiStartsWithNoCase(line, "#EXTGRP:")) {
            const BoundedName group = boundedName(line.substr(8));
            pendingGroupLine = group.text;
            pendingGroupCut = group.cut;
        } else if (asciiStartsWithNoCase(line, "#EXTVLCOPT:")) {
            if (auto header = vlcOptionHeader(line.substr(11)))
                options.push_back(std::move(*header));
        } else if (asciiStartsWithNoCase(line, "#EXTHTTP:")) {
            for (RequestHeader &header : extHttpHeaders(line.substr(9)))
                options.push_back(std::move(header));
        } else if (line.front() == '#') {
            continue; // #EXTM3U, other directives, comments
        } else {
            // A bare address is an entry too: it has no name, but still takes a held group and
            // held options.
            PlaylistEntry entry;
            if (pending)
                entry = std::move(*pending);
            else
                entry.line = number;
            pending.reset();
            // The untrimmed line is kept; trimming above served only to tell what kind of line it
            // is.
            entry.address = rawLine;
            // After the #EXTINF attributes: an option line is meant for this address alone.
            entry.headers.insert(entry.headers.end(), std::make_move_iterator(options.begin()),
                                 std::make_move_iterator(options.end()));
            add(std::move(entry));
        }
    }
    // The text may end on an #EXTINF, which would otherwise be lost from both the sink and the
    // count.
    finishPending();
    return playlist;
}

} // namespace zentavi::import
