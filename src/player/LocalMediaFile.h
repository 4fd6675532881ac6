#pragma once
// Local-file channels: the player opens the file itself and hands the decoder the open file, so a
// decoder reads no folder of the user's. Only regular files inside the media folders are opened,
// whatever a list names, and links are followed before that is judged.

#include <string>
#include <vector>

namespace zentavi {

// The resolved path, when `path` names a regular file inside one of `folders`; empty otherwise.
std::string mediaFileInside(const std::string &path, const std::vector<std::string> &folders);
// The file opened for reading (close-on-exec), or -1.
int openMediaFile(const std::string &path, const std::vector<std::string> &folders);

} // namespace zentavi
