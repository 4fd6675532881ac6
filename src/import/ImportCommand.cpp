/*
 * Runs one import from its arguments to an exit code: 2 for a bad command line, 1 for a failed
 * import. Import::run goes through fixed stages that pass their results on in its members: read
 * and recognise the playlists, choose the folder, look at the lists there, plan, make missing
 * folders, write. No folder is made and no list written until the plan has at least one channel to
 * add. The new lists are all prepared before they are put in place, and the guide files follow.
 * Most failures are reported and thrown as Failed, which run catches to remove the folders it
 * made.
 */
#include "ImportCommand.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ChannelListFile.h"
#include "CommandLine.h"
#include "CopyHint.h"
#include "GuideSources.h"
#include "ImportPlan.h"
#include "ImportSummary.h"
#include "InputText.h"
#include "ListFileBytes.h"
#include "ListFileReplacement.h"
#include "ListFolders.h"
#include "ListInput.h"
#include "PlaylistFormat.h"
#include "TextDecoding.h"
#include "Version.h"

namespace zentavi::import {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view programName = "zentavi-import";

// Signals a failure that has been reported; nothing was changed.
struct Failed {};

// Keeps references to the command line, the streams, the folders and the hook, so all of them must
// outlive it. One object serves one run: later stages read the members that earlier ones filled,
// and nothing resets them.
class Import {
  public:
    Import(std::span<const std::string_view> arguments, const CommandLine &line, std::ostream &out,
           std::ostream &err, const ListFolders &folders, const ListFolderHook &onListFolder)
        : m_arguments(arguments), m_line(line), m_out(out), m_err(err), m_folders(folders),
          m_onListFolder(onListFolder) {}

    // The order matters. A bad playlist fails before any folder is looked at; listFolder has to
    // fill m_missingFolders and m_installedFolder before the hook and existingLists use them;
    // folders are made only when the plan is known to be worth writing.
    int run() {
        try {
            readInputs();
            m_folder = listFolder();
            // A folder still to be made is made only once there is something to write in it,
            // inside the nearest one there is: a failed import leaves no folder behind.
            if (m_onListFolder)
                m_onListFolder(m_missingFolders.empty()
                                   ? m_folder
                                   : m_missingFolders.front().parent_path().string(),
                               m_line.inputs);
            const std::array<bool, 3> present = presentLists();
            const ImportPlan plan = planInputs(existingLists(present));
            // The texts are gone by now, but planInputs has put its counts into m_inputs, so the
            // summary can still say what each playlist held.
            if (plan.addedCount() == 0) {
                m_out << formatSummary(m_inputs, plan, {}, m_folder);
                fail(
                    "no channel with a usable address to import; the lists were left as they were");
            }
            makeMissingFolders();
            return write(plan);
        } catch (const Failed &) {
            removeCreatedFolders();
            return 1;
        } catch (const std::exception &error) {
            // Out of memory, or no GB18030 converter: before the renames, so nothing changed.
            m_err << programName << ": " << error.what() << "; the lists were left as they were\n";
            removeCreatedFolders();
            return 1;
        }
    }

  private:
    // Reports first and then throws, so callers need no check after it. Failed carries nothing, as
    // run only has to clean up and return 1.
    [[noreturn]] void fail(const std::string &message) {
        m_err << programName << ": " << message << "\n";
        throw Failed{};
    }

    static std::string errorText(int errorNumber) { return std::strerror(errorNumber); }

    // --- the playlists ------------------------------------------------------------------

    void readInputs() {
        const ListInputSettings settings{m_line.insecure, ::isatty(STDERR_FILENO) == 1};
        // One playlist that cannot be read or recognised ends the whole import, even when the
        // others could be used.
        for (const std::string &path : m_line.inputs) {
            ListInput read = readListInput(path, settings);
            if (read.error)
                fail((isWebAddress(path) ? "cannot download " : "cannot read ") + path + ": " +
                     *read.error + "; the lists were left as they were");
            InputText input = decodeInputText(std::move(read.bytes));
            const PlaylistFormat format = detectPlaylistFormat(input.text);
            if (format == PlaylistFormat::Unknown)
                fail(path + ": not a channel list this tool knows (M3U with #EXTM3U/#EXTINF "
                            "lines, or TXT with \"name,address\" lines)");
            // m_inputs and m_texts grow together, and planInputs pairs them by index. The three
            // zeros are counts that it sets after parsing.
            m_inputs.push_back({path, format, input.encoding, input.byteOrderMark, 0, 0, 0});
            m_texts.push_back(std::move(input.text));
        }
    }

    // Each playlist's entries go to the plan as they are read, never held all at once; the
    // texts go when the plan is made.
    ImportPlan planInputs(RegionLists existing) {
        ImportPlanner planner(m_line.settings, std::move(existing));
        for (std::size_t i = 0; i < m_texts.size(); ++i) {
            InputReport &report = m_inputs[i];
            planner.startList(report.path);
            // Guide addresses are looked for only in the header line of an M3U list. They wait in
            // m_guides until writeGuideFiles, which runs only once the lists are in place.
            if (report.format == PlaylistFormat::M3u)
                for (std::string &address : guide::headerGuideAddresses(headerLine(m_texts[i])))
                    m_guides.push_back(std::move(address));
            const PlaylistCounts counts =
                parsePlaylist(m_texts[i], report.format, [&](const PlaylistEntry &entry) {
                    planner.add(entry);
                    linkToGuide(entry);
                });
            report.entries = counts.entries;
            report.unreadableLines = counts.unreadableLines;
            report.firstUnreadableLine = counts.firstUnreadableLine;
        }
        ImportPlan plan = planner.finish();
        m_texts = {};
        return plan;
    }

    // --- the Database folder ------------------------------------------------------------

    // The folder to write: --database, else the one the program reads its lists from.
    std::string listFolder() {
        // --database goes before everything else, and at most its last folder is made. The user's
        // own folder may be made with all its parents, while the one beside the program has to be
        // there already.
        if (m_line.database)
            return folderToWrite(*m_line.database, false);
        if (m_folders.installed) {
            if (m_folders.user.empty())
                fail("there is no home folder to keep your lists in; give the folder to write "
                     "with --database DIR");
            // Appending to a list the user has no copy of yet starts from the installed one.
            m_installedFolder = m_folders.program + "/Database";
            return folderToWrite(m_folders.user + "/Database", true);
        }
        const std::string folder = m_folders.program + "/Database";
        std::error_code error;
        // With an empty program folder the path would be "/Database", at the root of the file
        // system, so that case is ruled out first.
        if (m_folders.program.empty() || !fs::is_directory(folder, error))
            fail("there is no Database folder beside the program (" + folder +
                 "); give the one to write with --database DIR");
        return folder;
    }

    // The folder, and which of it and its parents (when asked) are still to be made.
    std::string folderToWrite(const std::string &folder, bool withParents) {
        std::error_code error;
        fs::path path = folder;
        // Walks up to the nearest folder that is there and puts each missing one in front, so
        // parents come before children. For /home/u/.local/share/zentavi/Database with no zentavi
        // yet, the list becomes .../zentavi, then .../zentavi/Database. Without withParents it
        // stops after one.
        for (; !path.empty() && path != path.root_path() &&
               !fs::exists(fs::symlink_status(path, error));
             path = path.parent_path()) {
            m_missingFolders.insert(m_missingFolders.begin(), path);
            if (!withParents)
                break;
        }
        const fs::path existing =
            m_missingFolders.empty() ? fs::path(folder) : m_missingFolders.front().parent_path();
        struct stat status {};
        if (::stat(existing.c_str(), &status) != 0)
            fail("cannot create the folder " + m_missingFolders.front().string() + ": " +
                 errorText(errno));
        if (!S_ISDIR(status.st_mode))
            fail(existing.string() + " is not a folder");
        return folder;
    }

    // mkdir makes one level at a time, so this relies on the outermost folder coming first. A
    // folder is noted only once it has been made: if a later one fails, just the noted ones are
    // removed, and one that somebody else made in the meantime fails with EEXIST and is left
    // alone.
    void makeMissingFolders() {
        for (const fs::path &path : m_missingFolders) {
            // The base directory rules: folders of the user's own data are the user's alone.
            if (::mkdir(path.c_str(), m_line.database ? 0777 : 0700) != 0)
                fail("cannot create the folder " + path.string() + ": " + errorText(errno));
            m_createdFolders.push_back(path);
        }
        if (!m_missingFolders.empty())
            m_out << "Created " << m_folder << "\n";
    }

    // A failed import leaves no trace, not even the folders it made for the lists.
    void removeCreatedFolders() {
        // Innermost first, since rmdir removes only empty folders. One that holds something stays,
        // and the failed rmdir is ignored.
        for (auto path = m_createdFolders.rbegin(); path != m_createdFolders.rend(); ++path)
            ::rmdir(path->c_str());
    }

    std::string listPath(Region region) const {
        return m_folder + "/" + std::string(regionFileName(region));
    }

    std::array<bool, 3> presentLists() {
        std::array<bool, 3> present{};
        std::string existing;
        for (Region region : allRegions) {
            struct stat status {};
            if (::stat(listPath(region).c_str(), &status) != 0) {
                // A folder that is still to be made gives ENOENT too, so its lists count as
                // absent. Any other error stops the import, because a list might be there without
                // being seen.
                if (errno != ENOENT)
                    fail("cannot look at " + listPath(region) + ": " + errorText(errno));
                continue;
            }
            if (!S_ISREG(status.st_mode))
                fail(listPath(region) + " is there but is not a file; it was left as it was");
            present[regionIndex(region)] = true;
            existing += (existing.empty() ? "" : ", ") + std::string(regionFileName(region));
        }
        // One list is enough to stop the import, even if none of the new channels would go into
        // it.
        if (!existing.empty() && m_line.existing == ExistingLists::Refuse)
            fail(m_folder + " already holds " + existing +
                 "; add --replace to replace the lists or --append to add to them");
        return present;
    }

    // The list that appending adds to: the one there, else the installed one the program shows.
    std::optional<std::string> appendedList(Region region, bool present) const {
        if (present)
            return listPath(region);
        // No list to start from is not an error: the new channels then make up the whole list.
        if (m_installedFolder.empty())
            return std::nullopt;
        const std::string installed = m_installedFolder + "/" + std::string(regionFileName(region));
        struct stat status {};
        if (::stat(installed.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
            return std::nullopt;
        return installed;
    }

    RegionLists existingLists(const std::array<bool, 3> &present) {
        RegionLists lists;
        // Empty lists for --replace mean that the plan keeps nothing of the old ones. Refuse gets
        // here too, but then presentLists has found none.
        if (m_line.existing != ExistingLists::Append)
            return lists;
        for (Region region : allRegions) {
            const std::optional<std::string> appended =
                appendedList(region, present[regionIndex(region)]);
            if (!appended)
                continue;
            m_appendedTo[regionIndex(region)] = true;
            const std::string &path = *appended;
            ListRecords &records = lists[regionIndex(region)];
            // loadChannelList leaves only a status to go by here, so the file is opened once
            // beforehand to have an errno for the message. O_NONBLOCK keeps open from waiting,
            // should the path have become a FIFO.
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
                records.add(list.names[i], list.addresses[i]);
            m_unpairedNames[regionIndex(region)] = list.names.size() - pairs;
        }
        return lists;
    }

    // --- the guide ----------------------------------------------------------------------

    static std::string_view headerLine(std::string_view text) {
        while (!text.empty() && (text.front() == '\n' || text.front() == '\r' ||
                                 text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
        // Without a newline find returns npos, so the cap of 65536 bytes is the smaller one, and
        // substr stops at the end of a shorter text.
        return text.substr(0, std::min(text.find('\n'), std::size_t{64 * 1024}));
    }

    // A guide keyed by id (tvg-id), or naming the channel otherwise than its title (tvg-name),
    // finds it through this link.
    void linkToGuide(const PlaylistEntry &entry) {
        const std::string_view key = !entry.tvgId.empty() ? entry.tvgId : entry.tvgName;
        const std::string_view id = trimBlanks(key);
        // An id equal to the name needs no link, and one over 256 bytes is passed over. The first
        // link of a name stays: once "News" is linked to "news.one", a later "news.two" is
        // ignored.
        if (entry.name.empty() || id.empty() || id == entry.name || id.size() > 256 ||
            m_linked.contains(entry.name))
            return;
        m_linked.insert(entry.name);
        m_links.push_back({entry.name, std::string(id)});
    }

    // After the lists: the guide files keep what they hold unless --replace.
    void writeGuideFiles() {
        std::vector<std::string> addresses = m_guides;
        addresses.insert(addresses.end(), m_line.guides.begin(), m_line.guides.end());
        const bool replace = m_line.existing == ExistingLists::Replace;
        // With nothing new to write the guide files stay untouched, even with --replace.
        if (addresses.empty() && m_links.empty())
            return;
        ListFileReplacement replacement(m_folder);
        const auto existing = [&](std::string_view name) {
            // A file that is not there fails to open and reads as empty text, so the first import
            // merges into nothing.
            std::ifstream file(m_folder + "/" + std::string(name), std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(file), {});
        };
        std::size_t written = 0;
        if (!addresses.empty()) {
            const std::string text = guide::mergeGuideFile(existing("guide"), addresses, replace);
            if (const auto error = replacement.prepare("guide", text))
                failToWrite(*error);
            // Counted in the merged text, so addresses kept from before are included.
            written = guide::readGuideAddresses(text).size();
        }
        if (!m_links.empty()) {
            if (const auto error = replacement.prepare(
                    "guide-ids", guide::mergeGuideIdFile(existing("guide-ids"), m_links, replace)))
                failToWrite(*error);
        }
        const CommitResult result = replacement.commit();
        // The lists are in place by now, so a failed commit of the guide files is only reported
        // and the exit code stays 0.
        if (result.error) {
            m_err << programName << ": cannot put " << result.error->path
                  << " in place: " << errorText(result.error->errorNumber) << "\n";
            return;
        }
        if (written > 0)
            m_out << "Programme guides in " << m_folder << "/guide: " << written << "\n";
    }

    // --- writing ------------------------------------------------------------------------

    int write(const ImportPlan &plan) {
        std::array<ListFileReport, 3> reports{};
        ListFileReplacement replacement(m_folder);
        for (Region region : allRegions) {
            const RegionOutcome &outcome = plan.regions[regionIndex(region)];
            ListFileReport &report = reports[regionIndex(region)];
            // Appending nothing leaves a list exactly as it is.
            if (m_line.existing == ExistingLists::Append && m_appendedTo[regionIndex(region)] &&
                outcome.added.empty())
                continue;
            // A list that is not skipped above is written even when no channel goes into it.
            const ListFileBytes file = listFileBytes(outcome.kept, outcome.added, m_line.encoding);
            // All lists are prepared before the one commit, so an error on the third still leaves
            // the first two unreplaced.
            if (const auto error =
                    replacement.prepare(std::string(regionFileName(region)), file.bytes))
                failToWrite(*error);
            report.written = true;
            report.encoding = file.encoding;
            report.utf8Instead = file.utf8Instead;
            report.namesWithoutAddress = m_unpairedNames[regionIndex(region)];
        }
        const CommitResult result = replacement.commit();
        // Some lists may already be replaced here, so this names both groups and returns 1 itself;
        // the messages that go through fail speak of unchanged lists.
        if (result.error) {
            m_err << programName << ": cannot put " << result.error->path
                  << " in place: " << errorText(result.error->errorNumber) << "\n"
                  << "  replaced: " << joined(result.replaced) << "\n"
                  << "  not replaced, still as they were: " << joined(result.notReplaced) << "\n";
            return 1;
        }
        m_out << formatSummary(m_inputs, plan, reports, m_folder);
        writeGuideFiles();
        return 0;
    }

    static std::string joined(const std::vector<std::string> &names) {
        std::string text;
        for (const std::string &name : names)
            text += (text.empty() ? "" : ", ") + name;
        return text.empty() ? "none" : text;
    }

    [[noreturn]] void failToWrite(const FileError &error) {
        // The copy hint fits only when the folder itself turns the user away, for lack of
        // permission (EACCES, EPERM) or on a read-only file system (EROFS). A full disk, or an
        // error on a single file, gets the plain message.
        const bool denied =
            error.errorNumber == EACCES || error.errorNumber == EPERM || error.errorNumber == EROFS;
        if (error.path != m_folder || !denied)
            fail("cannot write " + error.path + ": " + errorText(error.errorNumber) +
                 "; the lists were left as they were");
        m_err << programName << ": cannot write in " << m_folder << ": "
              << errorText(error.errorNumber) << "; the lists were left as they were.\n"
              << copyHint(m_folder, m_arguments);
        throw Failed{};
    }

    std::span<const std::string_view> m_arguments;
    const CommandLine &m_line;
    std::ostream &m_out;
    std::ostream &m_err;
    const ListFolders &m_folders;
    const ListFolderHook &m_onListFolder;
    std::vector<InputReport> m_inputs;
    std::vector<std::string> m_texts;       // of the playlists, until they are planned
    std::vector<fs::path> m_missingFolders; // outermost first
    std::vector<fs::path> m_createdFolders;
    std::string m_folder;
    std::string m_installedFolder; // never written; empty when not installed or with --database
    // This and m_unpairedNames are indexed by regionIndex and keep their zero values unless
    // --append finds a list to add to. write leaves a list alone only where m_appendedTo is set
    // and nothing was added.
    std::array<bool, 3> m_appendedTo{};
    std::array<std::size_t, 3> m_unpairedNames{};
    std::vector<std::string> m_guides; // from the M3U headers
    std::vector<guide::GuideIdLink> m_links;
    std::unordered_set<std::string> m_linked;
};

} // namespace

int runImport(std::span<const std::string_view> arguments, std::ostream &out, std::ostream &err,
              const ListFolders &folders, const ListFolderHook &onListFolder) {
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
    if (parsed.commandLine->version) {
        out << programName << " " << kVersion << "\n";
        return 0;
    }
    // The temporary Import lives until run returns, and parsed outlives it, so its reference to
    // the command line stays valid throughout.
    return Import(arguments, *parsed.commandLine, out, err, folders, onListFolder).run();
}

} // namespace zentavi::import
