/*
 * Parses the arguments in one pass from left to right into a CommandLine, and holds the help text.
 * Arguments that are not options are collected as inputs; options fill in the rest, taking a value
 * from behind '=' or from the next argument. The first mistake ends the parse with a message and
 * no CommandLine, so a caller never gets a half-filled one. Whether --region met --map, and
 * whether there is an input at all, is checked after the loop, when the order of the arguments no
 * longer matters.
 */
#include "CommandLine.h"

#include "TextDecoding.h"

namespace zentavi::import {

// The extern declaration in the header gives this external linkage; a const at namespace scope
// would otherwise be local to this file. Nothing ties the text to the parser, so a changed option
// has to be changed here too.
const std::string_view usageText =
    R"(Usage: zentavi-import [OPTIONS] LIST...
Turns M3U/M3U8 and TXT channel lists (UTF-8, GB18030, or UTF-16 with a byte order
mark) into the program's lists 0.dat (国内), 1.dat (国外) and 2.dat (港台). A LIST is
a file, an http:// or https:// address to download, or - for standard input.

  --database DIR  the Database folder to write (default: the one the program reads:
                  $XDG_DATA_HOME/zentavi/Database when installed, else the one beside
                  the program)
  --replace       replace the lists that are there (and the guide files' lines)
  --append        keep what the lists hold and add the new channels after it
  --region N      put every channel in list N (0 国内, 1 国外, 2 港台)
  --map GROUP=N   put the channels of GROUP in list N (may be given more than once)
  --first         of a channel's addresses (backups joined by '#'), keep only the first
                  usable one
  --split         write each address of a line as a channel of its own (名称, 名称 (2), …)
                  and keep a channel listed again right after itself apart
  --guide ADDRESS add a programme guide (XMLTV, http(s) or a file) to Database/guide;
                  M3U lists' x-tvg-url/url-tvg guides are added by themselves (may be
                  given more than once)
  --utf8          write UTF-8 instead of GB18030
  --insecure      download without checking the server's certificate
  -h, --help      show this text
  --version       show the version

A download follows up to 5 redirects, takes proxies from http_proxy, https_proxy
and no_proxy, and gives up when it cannot connect within 15 s, receives nothing
for 30 s, averages under 1024 bytes/s after its first 30 s or takes over 10 min.
A list may be at most 256 MiB. On any failure nothing is written.
)";

namespace {

// Matches the exact text, so "01" or "1 " is no region; the callers turn the empty result into
// their own message.
std::optional<Region> regionArgument(std::string_view text) {
    if (text == "0")
        return Region::Domestic;
    if (text == "1")
        return Region::Foreign;
    if (text == "2")
        return Region::HongKongTaiwan;
    return std::nullopt;
}

CommandLineResult failure(std::string error) {
    return {std::nullopt, std::move(error)};
}

} // namespace

CommandLineResult parseCommandLine(std::span<const std::string_view> arguments) {
    CommandLine line;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string_view argument = arguments[i];
        // A lone "-" is standard input and so no option. After "--" even "--first" is an input,
        // which lets a file name begin with a dash.
        if (optionsEnded || !argument.starts_with('-') || argument == "-") {
            line.inputs.emplace_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // "--name=value" or "--name value"
        std::string_view name = argument;
        std::optional<std::string_view> inlineValue;
        // Split at the first '=', so later ones stay in the value: "--map=News=1" gives the name
        // "--map" and the value "News=1".
        if (const std::size_t equals = argument.find('='); equals != std::string_view::npos) {
            name = argument.substr(0, equals);
            inlineValue = argument.substr(equals + 1);
        }
        // Called once, and only for options that need a value: without an inline value it moves i
        // on, so that the loop passes over the argument taken. That argument is taken whatever it
        // looks like: "--guide --utf8" makes "--utf8" the address.
        const auto value = [&]() -> std::optional<std::string_view> {
            if (inlineValue)
                return inlineValue;
            if (i + 1 < arguments.size())
                return arguments[++i];
            return std::nullopt;
        };
        if (name == "-h" || name == "--help") {
            line.help = true;
        } else if (name == "--version") {
            line.version = true;
        } else if (name == "--insecure") {
            if (inlineValue)
                return failure("--insecure takes no value");
            line.insecure = true;
        } else if (name == "--replace" || name == "--append") {
            const ExistingLists wanted =
                name == "--replace" ? ExistingLists::Replace : ExistingLists::Append;
            if (inlineValue)
                return failure(std::string(name) + " takes no value");
            // Refuse means that neither option came before. Repeating the same one passes, the
            // other one fails in either order.
            if (line.existing != ExistingLists::Refuse && line.existing != wanted)
                return failure("--replace and --append exclude each other");
            line.existing = wanted;
        } else if (name == "--first") {
            if (inlineValue)
                return failure("--first takes no value");
            line.settings.firstAddressOnly = true;
        } else if (name == "--split") {
            if (inlineValue)
                return failure("--split takes no value");
            line.settings.split = true;
        } else if (name == "--utf8") {
            if (inlineValue)
                return failure("--utf8 takes no value");
            line.encoding = TextEncoding::Utf8;
        } else if (name == "--guide") {
            const auto address = value();
            if (!address || address->empty())
                return failure("--guide needs an address");
            line.guides.emplace_back(*address);
        } else if (name == "--database") {
            const auto folder = value();
            if (!folder || folder->empty())
                return failure("--database needs a folder");
            line.database = std::string(*folder);
        } else if (name == "--region") {
            const auto text = value();
            const auto region = text ? regionArgument(*text) : std::nullopt;
            if (!region)
                return failure("--region needs 0, 1 or 2");
            line.settings.region = region;
        } else if (name == "--map") {
            const auto text = value();
            // Split at the last '=', so a group name may hold one itself: "A=B=2" puts the group
            // "A=B" in list 2. With no value or no '=' there is no region, and the return below
            // comes before text is used again.
            const std::size_t equals = text ? text->rfind('=') : std::string_view::npos;
            const auto region = equals == std::string_view::npos
                                    ? std::nullopt
                                    : regionArgument(text->substr(equals + 1));
            if (!region)
                return failure("--map needs GROUP=N with N 0, 1 or 2");
            line.settings.groupRegions[std::string(trimBlanks(text->substr(0, equals)))] = *region;
        } else {
            return failure("unknown option " + std::string(argument));
        }
    }
    // Help and version need no input, so they come before the checks below. A bad option has
    // already returned by then: "--help --bogus" still fails.
    if (line.help || line.version)
        return {std::move(line), {}};
    if (line.settings.region && !line.settings.groupRegions.empty())
        return failure("--region puts everything in one list; it cannot go with --map");
    if (line.inputs.empty())
        return failure("no channel list given");
    return {std::move(line), {}};
}

} // namespace zentavi::import
