#pragma once
// zentavi-import from its arguments to its exit status: reads the playlists, plans the lists,
// writes them, and reports.

#include <ostream>
#include <span>
#include <string_view>

namespace zentavi::import {

// 0: done; 1: nothing was changed (or, for a failed rename, exactly what is reported); 2: usage.
int runImport(std::span<const std::string_view> arguments, std::ostream &out, std::ostream &err);

} // namespace zentavi::import
