// What zentavi-import does to the files around it: existing lists it must not damage, folders it
// may not write, and lists that the program's own reader must read back as they were meant.
#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AddressLine.h"
#include "ChannelListFile.h"
#include "ImportFixture.h"
#include "ListFileReplacement.h"

namespace zentavi::import {
namespace {

using namespace testing_support;
using Lists = std::array<std::optional<std::string>, 3>;
using Entries = std::vector<std::string>;

// The path is set by the build. The tests run the real program as a process of its own and judge
// it by exit status, output and files.
constexpr const char *importProgram = ZENTAVI_IMPORT_PROGRAM;

// The group 央视 sends this channel to region 0, so a successful import with it fills 0.dat and
// leaves the other two lists empty.
const std::string oneChannel = "#EXTM3U\n#EXTINF:-1 group-title=\"央视\",CCTV-1\nhttp://a/1\n";

// Lists holds the contents of 0.dat, 1.dat and 2.dat in that order, with nullopt for a file that
// does not exist. That keeps an empty list apart from a missing one.
class ImportFiles : public ImportFolderTest {
  protected:
    // Lists in all three places, so that whatever is written shows.
    Lists writeOldLists() {
        // The three differ in text and line ends, so a list that was rewritten, or swapped with
        // another, no longer compares equal byte for byte.
        const Lists old = {gb("旧台\r\nhttp://old/0\r\n"), "Old\nhttp://old/1\n",
                           "Old\r\nhttp://old/2\r\n"};
        for (int region = 0; region < 3; ++region)
            writeList(region, *old[region]);
        return old;
    }
};

TEST_F(ImportFiles, ExistingListsNeedReplaceOrAppend) {
    writeList(1, "Old\nhttp://old/1\n");
    const RunResult result = importHere({writeInput("a.m3u", oneChannel)});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("1.dat"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("--replace"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("--append"), std::string::npos) << result.err;
    // The channel belongs in 0.dat, which was free, but one existing list is enough to refuse the
    // whole import. The two missing lists are not created either.
    EXPECT_EQ(lists(), (Lists{std::nullopt, "Old\nhttp://old/1\n", std::nullopt}));
}

TEST_F(ImportFiles, BadInputChangesNothing) {
    const Lists old = writeOldLists();
    fs::create_directory(folder_ / "a-folder");
    // Status 1 means the input could not be used, 2 that the command line itself is wrong. The
    // playlists are written while this array is built, so they all exist before the first run.
    const struct {
        const char *label;
        std::vector<std::string> arguments;
        int status;
        std::string message;
    } cases[] = {
        {"missing", {"--replace", (folder_ / "missing.m3u").string()}, 1, "missing.m3u"},
        {"folder", {"--replace", (folder_ / "a-folder").string()}, 1, "a-folder"},
        {"unknown format",
         {"--replace", writeInput("page.html", "<html><body>404</body></html>\n")},
         1,
         "not a channel list"},
        {"one good file, one bad",
         {"--replace", writeInput("good.m3u", oneChannel), writeInput("bad.txt", "hello\n")},
         1,
         "bad.txt"},
        {"nothing usable",
         {"--replace", writeInput("refused.m3u", "#EXTM3U\n#EXTINF:-1,A\nav://lavfi:testsrc\n")},
         1,
         "no channel"},
        {"region out of range", {"--region", "3", writeInput("a.m3u", oneChannel)}, 2, "--region"},
        {"replace and append",
         {"--replace", "--append", writeInput("a.m3u", oneChannel)},
         2,
         "exclude"},
        {"region with map",
         {"--region", "1", "--map", "A=2", writeInput("a.m3u", oneChannel)},
         2,
         "--map"},
        {"no playlist", {"--replace"}, 2, "no channel list"},
        {"unknown option", {"--force", writeInput("a.m3u", oneChannel)}, 2, "--force"},
    };
    for (const auto &badCase : cases) {
        SCOPED_TRACE(badCase.label);
        const RunResult result = importHere(badCase.arguments);
        EXPECT_EQ(result.status, badCase.status);
        EXPECT_NE(result.err.find(badCase.message), std::string::npos) << result.err;
        // The old lists are written once for all the cases, so a case that changes one also fails
        // those after it; the label in the trace shows where it began.
        EXPECT_EQ(lists(), old);
        EXPECT_EQ(strayFiles(), Entries());
    }
}

TEST_F(ImportFiles, ReadOnlyFolderKeepsItsListsAndTellsHowToUseACopy) {
    const Lists old = writeOldLists();
    const std::string playlist = writeInput("a.m3u", oneChannel);
    const std::vector<std::string> arguments = {"--database", database().string(), "--replace",
                                                playlist};
    RunResult result;
    if (::geteuid() == 0) {
        // Root writes anywhere: the folder stays root's, the import runs as someone else.
        result = runTool(importProgram, arguments, "nobody");
    } else {
        // Read and execute remain, so the tool can still enter the folder and see the lists; only
        // creating and renaming files in it fails.
        fs::permissions(database(), fs::perms::owner_read | fs::perms::owner_exec);
        result = runTool(importProgram, arguments);
        // Given back before anything is checked, so that a failed check does not leave a folder
        // that cannot be written or cleared.
        fs::permissions(database(), fs::perms::owner_all);
    }
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("cannot write in " + database().string()), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("~/zentavi/zentavi"), std::string::npos) << result.err;
    // The advice is a command ready to use: the user's own option and playlist come back, with
    // only the database path changed.
    EXPECT_NE(result.err.find("--database ~/zentavi/Database --replace " + playlist),
              std::string::npos)
        << result.err;
    EXPECT_EQ(lists(), old);
    EXPECT_EQ(strayFiles(), Entries());
}

TEST_F(ImportFiles, AListThatIsNotAFileStopsEverythingBeforeAnyRename) {
    const Lists old = writeOldLists();
    fs::remove(listPath(1));
    // A folder in place of 1.dat makes the middle one of three replacements impossible. Were this
    // noticed only on reaching it, 0.dat would already be new.
    fs::create_directory(listPath(1));
    const RunResult result = importHere({"--replace", writeInput("a.m3u", oneChannel)});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(listPath(1)), std::string::npos) << result.err;
    // Read one by one, since the middle path is no longer a file whose contents could be compared.
    EXPECT_EQ(readFile(listPath(0)), old[0]);
    EXPECT_EQ(readFile(listPath(2)), old[2]);
    EXPECT_TRUE(fs::is_directory(listPath(1)));
}

TEST_F(ImportFiles, FailedRenameLeavesTheRestAndSaysWhichWereReplaced) {
    const Lists old = writeOldLists();
    // A mode unlike the usual default, so that the check after the commit shows whether the new
    // file took over the old one's permissions.
    fs::permissions(listPath(0),
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    {
        ListFileReplacement replacement(database().string());
        // prepare returns an error or nothing, so false means success. No list changes until
        // commit.
        for (const char *name : {"0.dat", "1.dat", "2.dat"})
            ASSERT_FALSE(replacement.prepare(name, std::string("new ") + name));
        int renames = 0;
        // Stands in for rename: the first call is real, the second fails with EIO. This gives a
        // failure halfway without needing a faulty disk.
        const CommitResult result = replacement.commit([&](const char *from, const char *to) {
            if (++renames == 2) {
                errno = EIO;
                return -1;
            }
            return ::rename(from, to);
        });
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->path, listPath(1));
        EXPECT_EQ(result.error->errorNumber, EIO);
        EXPECT_EQ(result.replaced, Entries{"0.dat"});
        // The list whose rename failed counts as not replaced, along with the one after it.
        EXPECT_EQ(result.notReplaced, (Entries{"1.dat", "2.dat"}));
    }
    // There is no way back for 0.dat: it keeps its new contents after the failure, which is why
    // the result has to name what was replaced and what was not.
    EXPECT_EQ(lists(), (Lists{"new 0.dat", old[1], old[2]}));
    EXPECT_EQ(fs::status(listPath(0)).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Checked after the block, because what was prepared and not renamed must be gone once the
    // replacement object is destroyed.
    EXPECT_EQ(strayFiles(), Entries());

    // Prepared but never committed: nothing changes and nothing is left behind.
    {
        ListFileReplacement replacement(database().string());
        ASSERT_FALSE(replacement.prepare("1.dat", "never"));
    }
    EXPECT_EQ(readFile(listPath(1)), old[1]);
    EXPECT_EQ(strayFiles(), Entries());
}

TEST_F(ImportFiles, TheProgramsReaderReadsBackWhatWasMeant) {
    const std::string playlist = "#EXTM3U\n"
                                 "#EXTINF:-1 group-title=\"央视\",CCTV-1 综合\nhttp://a/1\n"
                                 "#EXTINF:-1 group-title=\"央视\",中央电视台\nhttp://a/中文.m3u8\n"
                                 "#EXTINF:-1,专业\nhttp://f/1\n"
                                 "#EXTINF:-1,Ünïcode ☃ 𠀀\nhttp://f/2\n"
                                 "#EXTINF:-1 group-title=\"港澳台\",翡翠台\nhttp://h/1\n"
                                 "#EXTINF:-1 group-title=\"台湾\",专业\nhttp://h/2\n";
    // Names and addresses by region. 央视 goes to region 0, entries without a group to 1, and both
    // 港澳台 and 台湾 to 2. The name 专业 occurs in two regions and must stay apart in them.
    const std::array<std::pair<Entries, Entries>, 3> expected = {{
        {{"CCTV-1 综合", "中央电视台"}, {"http://a/1", "http://a/中文.m3u8"}},
        {{"专业", "Ünïcode ☃ 𠀀"}, {"http://f/1", "http://f/2"}},
        {{"翡翠台", "专业"}, {"http://h/1", "http://h/2"}},
    }};
    // The empty string stands for a run without the option and must not be passed on, as it would
    // be an argument of its own.
    for (const char *encoding : {"", "--utf8"}) {
        SCOPED_TRACE(encoding);
        // The second round finds the lists of the first, so without --replace it would be refused.
        std::vector<std::string> arguments = {"--replace", writeInput("a.m3u", gb(playlist))};
        if (*encoding)
            arguments.push_back(encoding);
        const RunResult result = importHere(arguments);
        ASSERT_EQ(result.status, 0) << result.err;
        for (int region = 0; region < 3; ++region) {
            SCOPED_TRACE(region);
            const ChannelList list = loadChannelList(listPath(region));
            EXPECT_EQ(list.status, ChannelReadStatus::Complete);
            EXPECT_EQ(list.names, expected[region].first);
            EXPECT_EQ(list.addresses, expected[region].second);
        }
    }

    // A lone name whose GB18030 bytes are valid UTF-8 too.
    const RunResult result =
        importHere({"--replace", writeInput("b.m3u", "#EXTINF:-1,专业\nhttp://f/1\n")});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(loadChannelList(listPath(1)).names, Entries{"专业"});
    // No option asked for UTF-8 here. Bytes that are valid in both encodings could be read back as
    // another name, so the tool chooses UTF-8 by itself and says so.
    EXPECT_NE(result.out.find("written in UTF-8"), std::string::npos) << result.out;
}

TEST_F(ImportFiles, ThePlayerReadsTheWrittenAddressLineAsTheListMeantIt) {
    // Holds the characters that separate parts of an address line, such as &, |, # and $, and the
    // % used for escaping. Unless they are escaped on writing, the header would break apart when
    // read back.
    const std::string agent = "Mozilla/5.0 (X11) a&b|c#d$e%f 中文";
    const std::string playlist =
        "#EXTM3U\n"
        "#EXTINF:-1 group-title=\"央视\" http-referrer=\"http://p/?a=1&b=2#top\",CCTV-1\n"
        "#EXTHTTP:{\"User-Agent\":\"" +
        agent +
        "\"}\n"
        "http://a/1.m3u8$线路1#rtmp://b/live|Cookie=k%3Dv%26w\n"
        "#EXTINF:-1 group-title=\"央视\",CCTV-1\n"
        "udp://@239.0.0.1:1234\n";
    // Both headers belong to the entry and so apply to each address on its line, the one after the
    // # included.
    const std::vector<RequestHeader> headers = {{"Referer", "http://p/?a=1&b=2#top"},
                                                {"User-Agent", agent}};
    std::vector<RequestHeader> withCookie = headers;
    // The cookie is written after the second address and belongs to that one only. Its k%3Dv%26w
    // is decoded to k=v&w.
    withCookie.push_back({"Cookie", "k=v&w"});
    // The label 线路1 after the $ is not part of the address. The last address comes from the second
    // entry, and the headers of the first must not carry over to it.
    const std::vector<AddressAlternative> meant = {
        {"http://a/1.m3u8", headers}, {"rtmp://b/live", withCookie}, {"udp://@239.0.0.1:1234", {}}};

    const RunResult result = importHere({writeInput("a.m3u", gb(playlist))});
    ASSERT_EQ(result.status, 0) << result.err;
    const ChannelList list = loadChannelList(listPath(0));
    // Two entries with the same name become one channel whose single line holds all the
    // alternatives.
    ASSERT_EQ(list.addresses.size(), 1u);
    EXPECT_EQ(list.names, Entries{"CCTV-1"});
    EXPECT_EQ(parseAddressLine(list.addresses[0]), meant) << list.addresses[0];
}

TEST_F(ImportFiles, WithoutDatabaseTheProgramsOwnFolderIsWritten) {
    const fs::path program = folder_ / "zentavi-import";
    // The tool looks for the lists beside itself, so it is copied into the test folder; run from
    // the build folder it would write there.
    fs::copy_file(importProgram, program);
    const std::string playlist = writeInput("a.m3u", oneChannel);

    RunResult result = runTool(program.string(), {playlist});
    ASSERT_EQ(result.status, 0) << result.err;
    // Regions that get no channel still get a file, an empty one, and lines end in CR LF although
    // the playlist used LF.
    EXPECT_EQ(lists(), (Lists{"CCTV-1\r\nhttp://a/1\r\n", "", ""}));
    EXPECT_NE(result.out.find("0.dat 国内: 1 channel"), std::string::npos) << result.out;

    fs::remove_all(database());
    result = runTool(program.string(), {playlist});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("--database"), std::string::npos) << result.err;
    // Without --database a missing folder is an error and is not created, so a program in the
    // wrong place leaves nothing behind.
    EXPECT_FALSE(fs::exists(database()));
}

// All addresses of a multicast list are igmp://, which the player refuses.
const std::string multicastList = "#EXTM3U\n"
                                  "#EXTINF:-1,CCTV-1\nigmp://239.3.1.129:8008\n"
                                  "#EXTINF:-1,CCTV-2\nigmp://239.3.1.130:8008\n";

TEST_F(ImportFiles, AFailedImportLeavesNoFolderItWouldHaveMade) {
    // The built program, confined as it is when used.
    const fs::path program = folder_ / "zentavi-import";
    fs::copy_file(importProgram, program);
    const std::string refused = writeInput("multicast.m3u", multicastList);
    const std::string good = writeInput("a.m3u", oneChannel);
    const fs::path fresh = folder_ / "Fresh";
    // The last member is the topmost folder the run would create, not the one holding the lists,
    // so a leftover parent folder is noticed too.
    const struct {
        const char *label;
        std::vector<std::string> arguments;
        std::optional<std::string> dataHome;
        fs::path made;
    } cases[] = {
        {"--database", {"--database", fresh.string()}, std::nullopt, fresh},
        {"installed", {}, (folder_ / "data").string(), folder_ / "data"},
    };
    // The marker holds the program's own folder, as a canonical path and a newline, and makes it
    // act as installed. The first case runs with it as well, and there --database decides.
    writeFile(folder_ / "zentavi.installed", fs::canonical(folder_).string() + "\n");
    for (const auto &row : cases) {
        SCOPED_TRACE(row.label);
        std::vector<std::string> arguments = row.arguments;
        arguments.push_back(refused);
        RunResult result = runTool(program.string(), arguments, nullptr, row.dataHome);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("no channel with a usable address"), std::string::npos)
            << result.err;
        EXPECT_FALSE(fs::exists(row.made));

        // Only the playlist changes between the two runs. The good one proves that the folder was
        // missing because of the failure and not because of the other arguments.
        arguments.back() = good;
        result = runTool(program.string(), arguments, nullptr, row.dataHome);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.out.find("Created"), std::string::npos) << result.out;
        EXPECT_TRUE(fs::exists(row.made));
    }
}

TEST_F(ImportFiles, InstalledItWritesTheUsersDataFolderAndNeverItsOwn) {
    // The program's folder as the package installs it: the marker and the installed lists.
    const Lists installed = writeOldLists();
    const fs::path program = folder_ / "zentavi-import";
    fs::copy_file(importProgram, program);
    writeFile(folder_ / "zentavi.installed", fs::canonical(folder_).string() + "\n");
    const std::string playlist = writeInput("a.m3u", oneChannel);
    // Without a data home the lists go under .local/share in the home folder; with one they go
    // below it.
    const struct {
        const char *label;
        std::optional<std::string> dataHome;
        fs::path written;
    } cases[] = {
        {"default", std::nullopt, home() / ".local/share/zentavi/Database"},
        {"XDG_DATA_HOME", (folder_ / "data").string(), folder_ / "data/zentavi/Database"},
    };
    // Missing files come out as nullopt, which the append check below relies on.
    const auto userLists = [](const fs::path &folder) {
        return Lists{readFile(folder / "0.dat"), readFile(folder / "1.dat"),
                     readFile(folder / "2.dat")};
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.label);
        RunResult result =
            runTool(program.string(), {(folder_ / "missing.m3u").string()}, nullptr, row.dataHome);
        EXPECT_EQ(result.status, 1);
        EXPECT_FALSE(fs::exists(row.written)) << "a failed import made the folder";

        result = runTool(program.string(), {playlist}, nullptr, row.dataHome);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.out.find(row.written.string()), std::string::npos) << result.out;
        // No --replace was needed, although installed lists exist: only the user's own count as
        // existing. Nor are the installed channels copied into the new lists.
        EXPECT_EQ(userLists(row.written), (Lists{"CCTV-1\r\nhttp://a/1\r\n", "", ""}));
        EXPECT_EQ(lists(), installed);

        // Adding to a list the user has none of yet starts from the installed one; the lists
        // nothing is added to stay the installed ones.
        fs::remove_all(row.written);
        result = runTool(program.string(), {"--append", playlist}, nullptr, row.dataHome);
        ASSERT_EQ(result.status, 0) << result.err;
        // 0.dat is the installed list with the new channel at its end. The other two are not
        // created, as a copy there would hide later changes to the installed lists.
        EXPECT_EQ(userLists(row.written),
                  (Lists{gb("旧台\r\nhttp://old/0\r\nCCTV-1\r\nhttp://a/1\r\n"), std::nullopt,
                         std::nullopt}));
        EXPECT_EQ(lists(), installed);
        EXPECT_EQ(strayFiles(), Entries());
    }
}

TEST_F(ImportFiles, TheGuideFilesComeFromTheHeaderAndIdsAndKeepWhatIsThere) {
    // Reads the raw bytes. A missing file gives an empty string, so it fails the comparison
    // instead of stopping the test.
    const auto read = [&](const char *name) {
        std::ifstream file(database() / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    // An iptv-org style list: two guides in the header, ids on the entries.
    const std::string playlist = writeInput(
        "cn.m3u", "#EXTM3U x-tvg-url=\"https://epg.example.cn/e.xml.gz,http://epg.example.top/"
                  "e1.xml\"\n"
                  "#EXTINF:-1 tvg-id=\"CCTV1.cn\" group-title=\"General\",CCTV-1 (720p)\n"
                  "http://example.com/cctv1.m3u8\n"
                  "#EXTINF:-1 tvg-id=\"HunanTV.cn\" group-title=\"Entertainment\",湖南卫视\n"
                  "http://example.com/hunan.m3u8\n"
                  "#EXTINF:-1 tvg-name=\"湖南卫视\" group-title=\"Entertainment\",湖南卫视\n"
                  "http://example.com/hunan2.m3u8\n"
                  "#EXTINF:-1 tvg-id=\"Same\" group-title=\"News\",Same\n"
                  "http://example.com/same.m3u8\n");
    ASSERT_EQ(importHere({playlist}).status, 0);
    // The header's value is split at the comma, giving one address per line in the order given.
    EXPECT_EQ(read("guide"), "https://epg.example.cn/e.xml.gz\nhttp://epg.example.top/e1.xml\n");
    // Each line is a channel name, a tab and its id. The second 湖南卫视 has no id and adds no line,
    // and "Same" is left out because its id equals its name.
    EXPECT_EQ(read("guide-ids"), "CCTV-1 (720p)\tCCTV1.cn\n湖南卫视\tHunanTV.cn\n");

    // Kept, with --guide added; a hand-written comment stays.
    std::ofstream(database() / "guide", std::ios::app) << "# mine\n";
    const RunResult appended =
        importHere({"--append", "--guide", "/srv/guide.xml",
                    writeInput("more.m3u", "#EXTM3U url-tvg=\"http://epg.example.top/e1.xml\"\n"
                                           "#EXTINF:-1,四川卫视\nhttp://example.com/sc.m3u8\n")});
    ASSERT_EQ(appended.status, 0) << appended.err;
    // The address in the new header is already there and is not repeated; the one from --guide
    // goes below the comment.
    EXPECT_EQ(read("guide"), "https://epg.example.cn/e.xml.gz\nhttp://epg.example.top/e1.xml\n"
                             "# mine\n/srv/guide.xml\n");
    // --replace starts the guide file over too.
    ASSERT_EQ(importHere({"--replace", "--guide", "http://other.example/e.xml",
                          writeInput("plain.m3u", oneChannel)})
                  .status,
              0);
    // The old addresses go, but the hand-written comment outlives even --replace. This playlist
    // names no guide, so the only address is the one from --guide.
    EXPECT_EQ(read("guide"), "# mine\nhttp://other.example/e.xml\n");
}

} // namespace
} // namespace zentavi::import
