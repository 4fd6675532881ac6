#pragma once
// zentavi-import from its arguments to its exit status: reads the playlists, plans the lists,
// writes them, and reports.

#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ListFolders.h"

namespace zentavi::import {

// 0: done; 1: nothing was changed (or, for a failed rename, exactly what is reported); 2: usage.
// Without --database the lists go where the program reads them, as `folders` says (worked out
// by the entry). onListFolder runs once the folder to write is known, with the folder it may
// write in (that one, or when it is still to be made the nearest one above it there is) and the
// inputs: the program confines itself there.
using ListFolderHook =
    std::function<void(const std::string &folder, const std::vector<std::string> &inputs)>;
int runImport(std::span<const std::string_view> arguments, std::ostream &out, std::ostream &err,
              const ListFolders &folders, const ListFolderHook &onListFolder = {});

} // namespace zentavi::import
