/*
 * Builds the shell commands that copy the program and its lists to ~/zentavi and repeat the import
 * there, with the inserted paths and arguments passed through shellQuoted.
 */
#include "CopyHint.h"

#include <filesystem>

namespace zentavi::import {

namespace {

// Shown to be pasted into a shell, so every path and argument is quoted where it needs it.
std::string shellQuoted(std::string_view text) {
    constexpr std::string_view plainCharacters = "abcdefghijklmnopqrstuvwxyz"
                                                 "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                 "0123456789_./+-:=,@%";
    if (!text.empty() && text.find_first_not_of(plainCharacters) == std::string_view::npos)
        return std::string(text);
    std::string quoted = "'";
    // A quote cannot stand inside single quotes, so each one closes them, adds \' and opens them
    // again: it's becomes 'it'\''s'.
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

} // namespace

std::string copyHint(const std::string &listFolder, std::span<const std::string_view> arguments) {
    const std::string programFolder = std::filesystem::path(listFolder).parent_path().string();
    std::string command = "zentavi-import --database ~/zentavi/Database";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // The folder is the next argument in this form, so both are passed over; "--database=DIR"
        // is a single argument and is dropped below.
        if (arguments[i] == "--database") {
            ++i;
            continue;
        }
        if (!arguments[i].starts_with("--database="))
            command += " " + shellQuoted(arguments[i]);
    }
    std::string hint =
        "These lists are not yours to change. Run the program on a copy of its folder:\n";
    hint += "  mkdir -p ~/zentavi/Database\n";
    hint += "  cp " + shellQuoted(programFolder + "/zentavi") + " ~/zentavi/\n";
    // The *.dat stays outside the quotes, or the shell would not expand it.
    hint += "  cp " + shellQuoted(listFolder) + "/*.dat ~/zentavi/Database/\n";
    hint += "  " + command + "\n";
    hint += "  ~/zentavi/zentavi\n";
    return hint;
}

} // namespace zentavi::import
