/*
 * Tells the kind of a playlist from its lines and hands the text to the parser for that kind.
 * Parsing takes the format as given and does no detecting itself. Both parsers push entries into a
 * sink; the overload that returns a ParsedPlaylist runs the sink one through collectEntries.
 */
#include "PlaylistFormat.h"

#include "M3uParser.h"
#include "PlaylistLines.h"
#include "TextDecoding.h"
#include "TxtParser.h"

namespace zentavi::import {

// Lines that fit neither kind are stepped over, so a text with no typical line is read to its end.
PlaylistFormat detectPlaylistFormat(std::string_view text) {
    PlaylistLines lines(text);
    std::string_view rawLine;
    std::size_t number = 0;
    while (lines.next(rawLine, number)) {
        const std::string_view line = trimBlanks(rawLine);
        if (isM3uMarkerLine(line))
            return PlaylistFormat::M3u;
        if (isTxtLine(line))
            return PlaylistFormat::Txt;
    }
    return PlaylistFormat::Unknown;
}

std::string_view playlistFormatName(PlaylistFormat format) {
    switch (format) {
    case PlaylistFormat::M3u:
        return "M3U";
    case PlaylistFormat::Txt:
        return "TXT";
    case PlaylistFormat::Unknown:
        break;
    }
    return "unknown";
}

PlaylistCounts parsePlaylist(std::string_view text, PlaylistFormat format,
                             const PlaylistEntrySink &sink) {
    switch (format) {
    case PlaylistFormat::M3u:
        return parseM3u(text, sink);
    case PlaylistFormat::Txt:
        return parseTxt(text, sink);
    case PlaylistFormat::Unknown:
        break;
    }
    return {};
}

ParsedPlaylist parsePlaylist(std::string_view text, PlaylistFormat format) {
    return collectEntries(
        [&](const PlaylistEntrySink &sink) { return parsePlaylist(text, format, sink); });
}

ParsedPlaylist
collectEntries(const std::function<PlaylistCounts(const PlaylistEntrySink &)> &parse) {
    ParsedPlaylist playlist;
    // The cast fills only the base's counts: the derived entries vector hides the base's number of
    // the same name, and the sink has filled it by then.
    static_cast<PlaylistCounts &>(playlist) =
        parse([&](const PlaylistEntry &entry) { playlist.entries.push_back(entry); });
    return playlist;
}

} // namespace zentavi::import
