#pragma once
// Replaces list files all together or not at all, as far as a folder allows: each new file is
// written in full to a temporary file beside its target first, and only when all of them are
// there are they renamed into place. A failure before the renames leaves every old file as it
// was; a rename that fails is reported with what had been replaced before it.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zentavi::import {

struct FileError {
    std::string path;
    int errorNumber = 0;
};

struct CommitResult {
    std::vector<std::string> replaced;    // file names, in order
    std::vector<std::string> notReplaced; // from the one that failed on
    std::optional<FileError> error;
};

class ListFileReplacement {
  public:
    using RenameFunction = std::function<int(const char *from, const char *to)>;

    explicit ListFileReplacement(std::string folder);
    ~ListFileReplacement(); // removes the temporary files that were not renamed
    ListFileReplacement(const ListFileReplacement &) = delete;
    ListFileReplacement &operator=(const ListFileReplacement &) = delete;

    // Writes bytes to a temporary file that is to become fileName in the folder. The new file
    // gets the old one's permissions, else the usual ones for a new file.
    std::optional<FileError> prepare(const std::string &fileName, std::string_view bytes);

    // Renames the prepared files into place in the order they were prepared; stops at the
    // first that fails.
    CommitResult commit(const RenameFunction &rename = ::rename);

  private:
    struct Prepared {
        std::string fileName;
        std::string temporaryPath;
    };

    std::string pathOf(const std::string &fileName) const;
    void removeTemporaries();

    std::string m_folder;
    std::vector<Prepared> m_prepared;
};

} // namespace zentavi::import
