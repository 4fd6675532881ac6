#include "PlaylistFormat.h"

#include "M3uParser.h"
#include "PlaylistLines.h"
#include "TextDecoding.h"
#include "TxtParser.h"

namespace zentavi::import {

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

ParsedPlaylist parsePlaylist(std::string_view text, PlaylistFormat format) {
    switch (format) {
    case PlaylistFormat::M3u:
        return parseM3u(text);
    case PlaylistFormat::Txt:
        return parseTxt(text);
    case PlaylistFormat::Unknown:
        break;
    }
    return {};
}

} // namespace zentavi::import
