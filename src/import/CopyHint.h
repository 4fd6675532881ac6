#pragma once
// What to tell someone whose lists are not writable for them (the installed ones): the commands
// that run the program on a copy of its folder, and this import into that copy.

#include <span>
#include <string>
#include <string_view>

namespace zentavi::import {

// listFolder: the Database folder that could not be written; arguments: the import's own,
// repeated with the copy's folder instead of any --database.
std::string copyHint(const std::string &listFolder, std::span<const std::string_view> arguments);

} // namespace zentavi::import
