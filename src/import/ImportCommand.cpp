#include "ImportCommand.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ChannelListFile.h"
#include "CommandLine.h"
#include "CopyHint.h"
#include "ImportPlan.h"
#include "ImportSummary.h"
#include "InputText.h"
#include "ListFileBytes.h"
#include "ListFileReplacement.h"
#include "PlaylistFormat.h"

namespace zentavi::import {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view programName = "zentavi-import";

// Signals a failure that has been reported; nothing was changed.
struct Failed {};

class Import {
  public:
    Import(std::span<const std::string_view> arguments, const CommandLine &line, std::ostream &out,
           std::ostream &err, const ListFolderHook &onListFolder)
        : arguments_(arguments), line_(line), out_(out), err_(err), onListFolder_(onListFolder) {}

    int run() {
        try {
            readInputs();
            folder_ = listFolder();
            if (onListFolder_)
                onListFolder_(folder_, line_.inputs);
            const std::array<bool, 3> present = presentLists();
            const ImportPlan plan = planImport(entries_, line_.settings, existingLists(present));
            if (plan.addedCount() == 0) {
                out_ << formatSummary(inputs_, plan, {}, folder_);
                fail(
                    "no channel with a usable address to import; the lists were left as they were");
            }
            return write(plan, present);
        } catch (const Failed &) {
            return 1;
        } catch (const std::exception &error) {
            // Out of memory, or no GB18030 converter: before the renames, so nothing changed.
            err_ << programName << ": " << error.what() << "; the lists were left as they were\n";
            return 1;
        }
    }

  private:
    [[noreturn]] void fail(const std::string &message) {
        err_ << programName << ": " << message << "\n";
        throw Failed{};
    }

    static std::string errorText(int errorNumber) { return std::strerror(errorNumber); }

    // --- the playlists ------------------------------------------------------------------

    static bool readWhole(const std::string &path, std::string &bytes, int &errorNumber) {
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (descriptor < 0) {
            errorNumber = errno;
            return false;
        }
        char buffer[1 << 16];
        bool ok = true;
        for (;;) {
            const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
            if (count == 0)
                break;
            if (count < 0) {
                if (errno == EINTR)
                    continue;
                errorNumber = errno;
                ok = false;
                break;
            }
            bytes.append(buffer, static_cast<std::size_t>(count));
        }
        ::close(descriptor);
        return ok;
    }

    void readInputs() {
        for (const std::string &path : line_.inputs) {
            std::string bytes;
            int errorNumber = 0;
            if (!readWhole(path, bytes, errorNumber))
                fail("cannot read " + path + ": " + errorText(errorNumber));
            const InputText input = decodeInputText(bytes);
            const PlaylistFormat format = detectPlaylistFormat(input.text);
            if (format == PlaylistFormat::Unknown)
                fail(path + ": not a channel list this tool knows (M3U with #EXTM3U/#EXTINF "
                            "lines, or TXT with \"name,address\" lines)");
            ParsedPlaylist playlist = parsePlaylist(input.text, format);
            inputs_.push_back({path, format, input.encoding, input.byteOrderMark,
                               playlist.entries.size(), playlist.unreadableLines,
                               playlist.firstUnreadableLine});
            entries_.insert(entries_.end(), std::make_move_iterator(playlist.entries.begin()),
                            std::make_move_iterator(playlist.entries.end()));
        }
    }

    // --- the Database folder ------------------------------------------------------------

    std::string listFolder() {
        if (line_.database) {
            const std::string &folder = *line_.database;
            if (::mkdir(folder.c_str(), 0777) == 0)
                out_ << "Created " << folder << "\n";
            else if (errno != EEXIST)
                fail("cannot create the folder " + folder + ": " + errorText(errno));
            struct stat status {};
            if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
                fail(folder + " is not a folder");
            return folder;
        }
        std::error_code error;
        const fs::path program = fs::read_symlink("/proc/self/exe", error);
        const std::string folder = (program.parent_path() / "Database").string();
        if (error || !fs::is_directory(folder, error))
            fail("there is no Database folder beside the program (" + folder +
                 "); give the one to write with --database DIR");
        return folder;
    }

    std::string listPath(Region region) const {
        return folder_ + "/" + std::string(regionFileName(region));
    }

    std::array<bool, 3> presentLists() {
        std::array<bool, 3> present{};
        std::string existing;
        for (Region region : allRegions) {
            struct stat status {};
            if (::stat(listPath(region).c_str(), &status) != 0) {
                if (errno != ENOENT)
                    fail("cannot look at " + listPath(region) + ": " + errorText(errno));
                continue;
            }
            if (!S_ISREG(status.st_mode))
                fail(listPath(region) + " is there but is not a file; it was left as it was");
            present[regionIndex(region)] = true;
            existing += (existing.empty() ? "" : ", ") + std::string(regionFileName(region));
        }
        if (!existing.empty() && line_.existing == ExistingLists::Refuse)
            fail(folder_ + " already holds " + existing +
                 "; add --replace to replace the lists or --append to add to them");
        return present;
    }

    RegionLists existingLists(const std::array<bool, 3> &present) {
        RegionLists lists;
        if (line_.existing != ExistingLists::Append)
            return lists;
        for (Region region : allRegions) {
            if (!present[regionIndex(region)])
                continue;
            const std::string path = listPath(region);
            const int probe = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            if (probe < 0)
                fail("cannot read " + path + " to add to it: " + errorText(errno));
            ::close(probe);
            ChannelList list = loadChannelList(path);
            if (list.status != ChannelReadStatus::Complete)
                fail("cannot read " + path + " to add to it");
            // The program pairs names and addresses by position; so does the copy.
            const std::size_t pairs = std::min(list.names.size(), list.addresses.size());
            for (std::size_t i = 0; i < pairs; ++i)
                lists[regionIndex(region)].push_back(
                    {std::string(list.names[i]), std::string(list.addresses[i])});
            unpairedNames_[regionIndex(region)] = list.names.size() - pairs;
        }
        return lists;
    }

    // --- writing ------------------------------------------------------------------------

    int write(const ImportPlan &plan, const std::array<bool, 3> &present) {
        std::array<ListFileReport, 3> reports{};
        ListFileReplacement replacement(folder_);
        for (Region region : allRegions) {
            const RegionOutcome &outcome = plan.regions[regionIndex(region)];
            ListFileReport &report = reports[regionIndex(region)];
            // Appending nothing leaves a list exactly as it is.
            if (line_.existing == ExistingLists::Append && present[regionIndex(region)] &&
                outcome.added.empty())
                continue;
            std::vector<ListRecord> records = outcome.kept;
            records.insert(records.end(), outcome.added.begin(), outcome.added.end());
            const ListFileBytes file = listFileBytes(records, line_.encoding);
            if (const auto error =
                    replacement.prepare(std::string(regionFileName(region)), file.bytes))
                failToWrite(*error);
            report.written = true;
            report.encoding = file.encoding;
            report.utf8Instead = file.utf8Instead;
            report.namesWithoutAddress = unpairedNames_[regionIndex(region)];
        }
        const CommitResult result = replacement.commit();
        if (result.error) {
            err_ << programName << ": cannot put " << result.error->path
                 << " in place: " << errorText(result.error->errorNumber) << "\n"
                 << "  replaced: " << joined(result.replaced) << "\n"
                 << "  not replaced, still as they were: " << joined(result.notReplaced) << "\n";
            return 1;
        }
        out_ << formatSummary(inputs_, plan, reports, folder_);
        return 0;
    }

    static std::string joined(const std::vector<std::string> &names) {
        std::string text;
        for (const std::string &name : names)
            text += (text.empty() ? "" : ", ") + name;
        return text.empty() ? "none" : text;
    }

    [[noreturn]] void failToWrite(const FileError &error) {
        const bool denied =
            error.errorNumber == EACCES || error.errorNumber == EPERM || error.errorNumber == EROFS;
        if (error.path != folder_ || !denied)
            fail("cannot write " + error.path + ": " + errorText(error.errorNumber) +
                 "; the lists were left as they were");
        err_ << programName << ": cannot write in " << folder_ << ": "
             << errorText(error.errorNumber) << "; the lists were left as they were.\n"
             << copyHint(folder_, arguments_);
        throw Failed{};
    }

    std::span<const std::string_view> arguments_;
    const CommandLine &line_;
    std::ostream &out_;
    std::ostream &err_;
    const ListFolderHook &onListFolder_;
    std::vector<InputReport> inputs_;
    std::vector<PlaylistEntry> entries_;
    std::string folder_;
    std::array<std::size_t, 3> unpairedNames_{};
};

} // namespace

int runImport(std::span<const std::string_view> arguments, std::ostream &out, std::ostream &err,
              const ListFolderHook &onListFolder) {
    const CommandLineResult parsed = parseCommandLine(arguments);
    if (!parsed.commandLine) {
        err << programName << ": " << parsed.error << "\n"
            << "Try '" << programName << " --help'.\n";
        return 2;
    }
    if (parsed.commandLine->help) {
        out << usageText;
        return 0;
    }
    return Import(arguments, *parsed.commandLine, out, err, onListFolder).run();
}

} // namespace zentavi::import
